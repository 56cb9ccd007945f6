#include "Core/CLog.h"

#include "Core/CNeverDestroyed.h"

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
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
// Plain storage, so that it is still there for the library's last messages
// at process exit. A longer path could not be opened anyway.
char gLogFileName[PATH_MAX] = {};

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
    const size_t length = path != nullptr ? std::strlen(path) : 0;
    if (length >= sizeof gLogFileName) {
        gLogFileName[0] = '\0';
    } else {
        std::memcpy(gLogFileName, path, length);
        gLogFileName[length] = '\0';
    }
    gHasFile.store(gLogFileName[0] != '\0', std::memory_order_release);
}

void logMessage(const char* text, bool newline)
{
    if (CConsole* console = gConsole.load(std::memory_order_acquire))
        console->write(CString(text));
    if (!gHasFile.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::recursive_mutex> lock(logMutex());
    if (gLogFileName[0] == '\0')
        return;
    // Written to a file of our own rather than by reopening standard error, so
    // that a configured log never takes over the host's error stream.
    FILE* f = std::fopen(gLogFileName, gRestartPending ? "wb" : "ab");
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
    // Never destroyed: the teardown at process exit still logs through it.
    static CNeverDestroyed<CStderrConsole> console;
    setLogConsole(&console.get());
#endif
}

} // namespace zel
