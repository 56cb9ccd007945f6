/*
 * Builds and reports error records that travel up through a chain of calls as one heap object. The
 * function that meets a failure calls add with a null record and a message; a caller passing it on
 * hands the same pointer back to add, which appends a location line. At the end the record is
 * logged, printed or turned into text and then released. extractText does that release itself,
 * while log, print and getText leave the record with the caller.
 */
#include "Core/CError.h"

#include "Core/CLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace zel {

// Example: "/x/Sources/Core/CThread.cpp" starts 8 characters after the last "Sources/" and ends at
// the final dot, giving "Core/CThread". Without that folder, "/x/tests/unit/a.cpp" gives "unit/a".
CString CError::sourceName(const char* path)
{
    if (path == nullptr)
        return CString();
    const char* start = path;
    if (const char* s = std::strstr(path, "Sources/")) {
        // the last "Sources/" in the path
        for (const char* t = s; t != nullptr; t = std::strstr(t + 1, "Sources/"))
            s = t;
        start = s + 8;
    } else {
        // elsewhere (tools, tests): the parent folder and the file
        const char* last = std::strrchr(path, '/');
        if (last != nullptr) {
            start = last;
            while (start > path && start[-1] != '/')
                --start;
            if (start == last) // "/file" at the very start
                start = last + 1;
        }
    }
    const char* end = std::strrchr(start, '.');
    const char* slash = std::strrchr(start, '/');
    // A dot before the last slash belongs to a folder name, as in "v1.2/a", so the name then runs
    // to its end.
    if (end == nullptr || (slash != nullptr && end < slash))
        end = start + std::strlen(start);
    return CString(start, uint32_t(end - start));
}

// Callers pass errno copied right after the failing call, because building the message may
// overwrite it. Only ENOENT needs the path: for "/data/in/a.txt" the folder "/data/in" is looked
// up, and the result is NotFound if it is a directory, NoFolder if not.
CError::Kind CError::kindOfOpenFailure(int errnoValue, const char* path)
{
    switch (errnoValue) {
    case EACCES:
    case EPERM:
    case EROFS:
        return Kind::NoPermission;
    case ENOTDIR:
        return Kind::NoFolder;
    case ENOSPC:
    case EDQUOT:
        return Kind::DiskFull;
    case ENOENT: {
        // Missing: the file, or the folder it is in.
        const char* slash = path != nullptr ? std::strrchr(path, '/') : nullptr;
        // No slash means the current folder and a single leading one the root, so there is no
        // separate folder to check.
        if (slash == nullptr || slash == path)
            return Kind::NotFound;
        const std::string folder(path, size_t(slash - path));
        struct stat st {};
        return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? Kind::NotFound : Kind::NoFolder;
    }
    default:
        return Kind::Unknown;
    }
}

CError* CError::add(CError* previous, const char* path, int32_t line, const CString& detail, const CString& message,
                    const CString& a1, const CString& a2, const CString& a3, const CString& a4, const CString& a5)
{
    CError* error = previous ? previous : new CError();
    if (!message.isEmpty()) {
        CStringArray args;
        args.add(a1);
        args.add(a2);
        args.add(a3);
        args.add(a4);
        args.add(a5);
        int32_t blank = message.at(0) == '@' ? message.findChar(' ') : -1;
        const CString tmpl = blank >= 0 ? message.substring(blank + 1) : message;
        error->lines.add(formatMessage(tmpl, args));
    } else if (error->lines.isEmpty()) {
        // A new record without a message gets an empty line first, so lines[0] stays the message
        // slot that message() and extractText read.
        error->lines.addEmpty();
    }
    CString location = sourceName(path);
    location.append("( ");
    location.append(CString::fromInt(line));
    if (detail.isEmpty()) {
        location.append(" )");
    } else {
        location.append(" ) // ");
        location.append(detail);
    }
    error->lines.add(location);
    return error;
}

CError* CError::add(CError* previous, const char* path, int32_t line, const CString& detail, const char* message,
                    const CString& a1, const CString& a2, const CString& a3, const CString& a4, const CString& a5)
{
    return add(previous, path, line, detail, CString(message), a1, a2, a3, a4, a5);
}

CError* CError::add(CError* previous, const char* path, int32_t line, const CString& detail)
{
    return add(previous, path, line, detail, CString::empty());
}

void CError::log(const CError* error)
{
    if (error == nullptr)
        return;
    char buffer[1024];
    for (const CString& line : error->lines) {
        // At most 1023 characters are copied, which leaves the last of the 1024 bytes for the
        // terminating zero.
        const uint32_t n = line.length() < 1023 ? line.length() : 1023;
        for (uint32_t i = 0; i < n; ++i)
            buffer[i] = char(uint8_t(line.at(i)));
        buffer[n] = 0;
        logMessage(buffer, true);
    }
}

void CError::print(const CError* error)
{
    if (error == nullptr)
        return;
    std::fputc('\n', stdout);
    for (const CString& line : error->lines) {
        std::string text = line.toStdString();
        std::fputs(text.c_str(), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

CString CError::getText(const CError* error)
{
    CString text;
    if (error == nullptr)
        return text;
    for (const CString& line : error->lines) {
        text.append(line);
        text.appendChar('\n');
    }
    return text;
}

bool CError::extractText(CError* error, CString& target, bool allLines)
{
    target.clear();
    if (error == nullptr)
        return false;
    if (allLines) {
        target = getText(error);
    } else {
        target.append(error->lines[0]);
        target.appendChar('\n');
    }
    // The text is already copied into target, so the record can go; the caller must not use error
    // after this.
    release(error);
    return true;
}

void CError::release(CError* error)
{
    delete error;
}

} // namespace zel
