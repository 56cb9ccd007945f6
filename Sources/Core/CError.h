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
    // What went wrong, where the layer that met the failure knows it in
    // words a user understands (a file's reader and writer); Unknown
    // otherwise. The outer layers pass it on untouched.
    enum class Kind : uint8_t {
        Unknown,
        NotFound,     // the file does not exist
        NoFolder,     // the folder it is in (or is to go in) does not exist
        NoPermission, // the system refused the access
        Incomplete,   // the file ends before its contents do
        Damaged,      // the contents do not check out
        WrongType,    // the file holds something else
        DiskFull,     // the storage device has no room left
        Busy,         // another writer holds the file
        Unreadable,   // the file exists and cannot be opened or read
        TooLarge,     // the contents would outgrow what the file can hold
    };

    CStringArray lines;
    Kind kind = Kind::Unknown;
    // The file `kind` is about, where the layer that gave the kind names one
    // that the message's file is not (a settings record); empty otherwise.
    CString subject;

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
    // Gives a record without a kind the kind `kind` (the innermost layer
    // that knows wins); returns the record.
    static CError* classify(CError* error, Kind kind)
    {
        if (error != nullptr && error->kind == Kind::Unknown)
            error->kind = kind;
        return error;
    }
    // The kind of a failed open (or creation, write or flush) of the file at
    // `path` from its errno: a missing folder, a missing file, a refusal, a
    // full disk.
    static Kind kindOfOpenFailure(int errnoValue, const char* path);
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
