#pragma once
// Collects what the debug log writes while a test runs.

#include "Core/CError.h"
#include "Core/CLog.h"

#include <string>
#include <vector>

namespace zel::test {

class LogCapture : public CConsole {
public:
    LogCapture();
    ~LogCapture() override;
    void clear() override;
    void write(const CString& text) override;

    std::vector<std::string> texts;

private:
    CConsole* previous_;
};

// The lines of an error record (none for null).
inline std::vector<std::string> errorLines(const CError* e)
{
    std::vector<std::string> out;
    if (e != nullptr)
        for (const CString& line : e->lines)
            out.push_back(line.toStdString());
    return out;
}

} // namespace zel::test
