#pragma once
// Main thread only.
//
// How the backends' file dialogs hand back their results: through the main
// loop, so that a completion never runs inside the caller's request nor
// inside a D-Bus dispatch or a loop-host callback. `dropAll` forgets every
// completion posted so far (the dialogs were closed, or their owner went
// away).

#include "Platform/PlatformUITypes.h"

#include <cstdint>
#include <memory>

namespace zel {

class CFileDialogCompletion {
public:
    CFileDialogCompletion();
    ~CFileDialogCompletion();
    CFileDialogCompletion(const CFileDialogCompletion&) = delete;
    CFileDialogCompletion& operator=(const CFileDialogCompletion&) = delete;

    void post(FileDialogDone done, CFileDialogResult result);
    static CFileDialogResult cancelled(std::string notice = {});
    void dropAll();

private:
    std::shared_ptr<uint64_t> generation_;
};

} // namespace zel
