#pragma once
// The process-wide debug log. It hands every text to the registered console,
// if any, and appends it to the log file when a log file name is configured.
// With neither, logging costs two tests.

#include "Core/CConsole.h"

namespace zel {

void logMessage(const char* text, bool newline = true);
// printf-style line, formatted into a 1280-byte buffer.
void logFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Clears the console and makes the next log-file write start a new file.
void clearLog();

// The module-wide console pointer; not owned. Null: no console.
void setLogConsole(CConsole* console);
CConsole* logConsole();
// Empty (the default): no log file.
void setLogFileName(const char* path);

// Console that copies the log to standard error (installed by debug builds).
class CStderrConsole : public CConsole {
public:
    void clear() override {}
    void write(const CString& text) override;
};

// Installs a CStderrConsole when this is a debug build; does nothing otherwise.
void installDebugLogConsole();

} // namespace zel
