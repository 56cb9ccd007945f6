#pragma once
// Collects what the debug log writes while a test runs.

#include "Core/CLog.h"

#include <string>
#include <vector>

namespace zel::test {

class LogCapture : public CConsole {
public:
    LogCapture() : previous_(logConsole()) { setLogConsole(this); }
    ~LogCapture() override { setLogConsole(previous_); }
    void clear() override { texts.clear(); }
    void write(const CString& text) override { texts.push_back(text.toStdString()); }

    std::vector<std::string> texts;

private:
    CConsole* previous_;
};

} // namespace zel::test
