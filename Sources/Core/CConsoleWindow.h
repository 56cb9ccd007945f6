#pragma once
// A console for the debug log on a thread of its own: it keeps the last 250
// lines written to it. There is no visible window; displayText composes what
// one would show. Whoever creates a console starts its thread (runThread) and
// sets it as the log's console (setLogConsole); the plug-in does neither.

#include "Core/CConsole.h"
#include "Core/CStringArray.h"
#include "Core/CThread.h"

#include <mutex>

namespace zel {

class CConsoleWindow : public CConsole, public CThread {
public:
    static constexpr int32_t kMaxLines = 250;

    CConsoleWindow();
    ~CConsoleWindow() override;

    // Any thread: appends the text as a line, dropping the oldest beyond 250.
    void write(const CString& text) override;
    void clear() override;
    // Starts when whoever holds the lines has released them, then idles on
    // the thread's signal until it is stopped.
    CError* run() override;

    // A copy of the kept lines, oldest first.
    CStringArray lines() const;
    // Every kept line followed by a carriage return, then one more.
    CString displayText() const;

private:
    mutable std::recursive_mutex mutex_;
    CStringArray lines_;
};

} // namespace zel
