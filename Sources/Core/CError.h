#pragma once
// Error records: a failure travels as a CError*, null meaning success. A record
// holds the message of the failure (or an empty line) followed by one location
// line per layer that created it or passed it on. Whoever receives a record
// owns it: report and release it, or pass it on with its own location.

#include "Core/CMemPool.h"
#include "Core/CStringArray.h"

namespace zel {

class CError : public CZelMemAllocator {
public:
    CStringArray lines;

    // Adds to `previous` (a new record when null): the message, when not
    // empty, with its "@zelstr_..." identifier dropped and %1..%5 filled from
    // the arguments; then the location line "<source>( <line> )", or
    // "<source>( <line> ) // <detail>" when a detail is given.
    static CError* add(CError* previous, const char* path, int32_t line, const CString& detail, const CString& message,
                       const CString& a1 = CString::empty(), const CString& a2 = CString::empty(),
                       const CString& a3 = CString::empty(), const CString& a4 = CString::empty(),
                       const CString& a5 = CString::empty());
    static CError* add(CError* previous, const char* path, int32_t line, const CString& detail, const char* message,
                       const CString& a1 = CString::empty(), const CString& a2 = CString::empty(),
                       const CString& a3 = CString::empty(), const CString& a4 = CString::empty(),
                       const CString& a5 = CString::empty());
    // Passes a received record on with a location line only.
    static CError* add(CError* previous, const char* path, int32_t line, const CString& detail = CString::empty());

    // Writes every line to the debug log (each cut to 1023 bytes); the record
    // is not released.
    static void log(const CError* error);
    // Writes a line feed and every line (UTF-8) to standard output.
    static void print(const CError* error);
    // Every line followed by a line feed.
    static CString getText(const CError* error);
    // Clears `target`; for a record, puts its first line (or every line) with
    // line feeds into it, releases the record and returns true.
    static bool extractText(CError* error, CString& target, bool allLines);
    static void release(CError* error);
    // Logs and releases; for places where an error ends (timers, destructors,
    // background tasks).
    static void logAndRelease(CError* error)
    {
        log(error);
        release(error);
    }

    const CString& message() const { return lines[0]; }

    // "Core/CThread" from a compiler file name ".../Sources/Core/CThread.cpp".
    static CString sourceName(const char* path);
};

} // namespace zel

// The source location of the calling line, for CError::add.
#define ZEL_HERE __FILE__, __LINE__
