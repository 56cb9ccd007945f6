#pragma once
// Where the debug log can mirror its text: every logged text goes to `write`,
// clearing the log calls `clear`.

#include "Core/CCheckedObject.h"
#include "Core/CString.h"

namespace zel {

class CConsole : public CCheckedObject {
public:
    ~CConsole() override;

    virtual void clear() = 0;
    virtual void write(const CString& text) = 0;
};

} // namespace zel
