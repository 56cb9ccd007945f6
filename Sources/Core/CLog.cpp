#include "Core/CLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace zel {

namespace {

std::recursive_mutex& logMutex()
{
    static std::recursive_mutex m;
    return m;
}

std::atomic<CConsole*> gConsole{nullptr};
std::atomic<bool> gHasFile{false};
bool gRestartPending = false;
std::string& logFileName()
{
    static std::string name;
    return name;
}

} // namespace

void setLogConsole(CConsole* console)
{
    gConsole.store(console, std::memory_order_release);
}

CConsole* logConsole()
{
    return gConsole.load(std::memory_order_acquire);
}

void setLogFileName(const char* path)
{
    std::lock_guard<std::recursive_mutex> lock(logMutex());
    logFileName() = path ? path : "";
    gHasFile.store(!logFileName().empty(), std::memory_order_release);
}

void logMessage(const char* text, bool newline)
{
    if (CConsole* console = gConsole.load(std::memory_order_acquire))
        console->write(CString(text));
    if (!gHasFile.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::recursive_mutex> lock(logMutex());
    const std::string& name = logFileName();
    if (name.empty())
        return;
    // Written to a file of our own rather than by reopening standard error, so
    // that a configured log never takes over the host's error stream.
    FILE* f = std::fopen(name.c_str(), gRestartPending ? "wb" : "ab");
    gRestartPending = false;
    if (f == nullptr)
        return;
    std::fputs(text, f);
    if (newline)
        std::fputc('\n', f);
    std::fflush(f);
    std::fclose(f);
}

void logFormat(const char* format, ...)
{
    char buffer[1280];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    logMessage(buffer, true);
}

void clearLog()
{
    if (CConsole* console = gConsole.load(std::memory_order_acquire))
        console->clear();
    std::lock_guard<std::recursive_mutex> lock(logMutex());
    gRestartPending = true;
}

void CStderrConsole::write(const CString& text)
{
    std::string line = text.toStdString();
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void installDebugLogConsole()
{
#if defined(ZEL_DEBUG)
    static CStderrConsole console;
    setLogConsole(&console);
#endif
}

} // namespace zel
