/*
 * Keeps a bounded list of lines under one mutex while the object's own thread merely waits to be
 * stopped.
 */
#include "Core/CConsoleWindow.h"

namespace zel {

CConsoleWindow::CConsoleWindow() : CThread("console")
{
}

CConsoleWindow::~CConsoleWindow()
{
    // The body takes mutex_: it must have ended before the mutex goes.
    stopThread();
}

void CConsoleWindow::write(const CString& text)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    lines_.add(text);
    // A call adds one line, so removing one suffices: 251 become 250.
    if (lines_.count() > kMaxLines)
        lines_.removeAt(0);
}

void CConsoleWindow::clear()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    lines_.clear();
}

CError* CConsoleWindow::run()
{
    {
        // Released before the wait, or writers would block until the thread stops.
        std::lock_guard<std::recursive_mutex> lock(mutex_);
    }
    while (waitSignal()) {}
    return nullptr;
}

CStringArray CConsoleWindow::lines() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return lines_;
}

CString CConsoleWindow::displayText() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    CString text;
    for (const CString& line : lines_) {
        text.append(line);
        text.appendChar('\r');
    }
    // Lines a and b give a\rb\r\r, an empty list one \r.
    text.appendChar('\r');
    return text;
}

} // namespace zel
