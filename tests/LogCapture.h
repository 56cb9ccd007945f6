#pragma once
// Test helpers: a console that records what the debug log writes, and the
// lines of an error record as plain strings.

#include "Core/CError.h"
#include "Core/CLog.h"

#include <string>
#include <vector>

namespace zel {

class RecordingConsole : public CConsole {
public:
    void clear() override { ++clears; }
    void write(const CString& text) override { texts.push_back(text.toStdString()); }
    std::vector<std::string> texts;
    int clears = 0;
};

// Records the debug log while it lives; restores the previous console.
class LogCapture : public RecordingConsole {
public:
    LogCapture() : previous_(logConsole()) { setLogConsole(this); }
    ~LogCapture() override { setLogConsole(previous_); }

private:
    CConsole* previous_;
};

inline std::vector<std::string> linesOf(const CError* e)
{
    std::vector<std::string> out;
    if (e != nullptr)
        for (const CString& l : e->lines)
            out.push_back(l.toStdString());
    return out;
}

} // namespace zel
