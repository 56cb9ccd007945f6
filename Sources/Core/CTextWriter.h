#pragma once
// Writes a text file line by line in UTF-8 through a buffered output stream.
// It opens a file by name for rewriting, or takes over a file that is already
// open (and possibly locked) elsewhere, so that a file can be read, rewritten
// in place and cut to its new length under one lock.

#include "Core/CError.h"
#include "Core/CFileWriter.h"
#include "Core/COutputBufStream.h"
#include "Core/CString.h"

namespace zel {

class CFileBase;

class CTextWriter {
public:
    CTextWriter();
    // Writes pending output; a failure goes to the debug log.
    ~CTextWriter();
    CTextWriter(const CTextWriter&) = delete;
    CTextWriter& operator=(const CTextWriter&) = delete;

    // The file created or emptied.
    CError* open(const CString& path);
    // Takes over another open, writable file with its lock and name; writing
    // starts at the beginning of the file.
    CError* inherit(CFileBase& other);
    CError* writeLine(const CString& text, bool addLineEnd);
    // Hands the pending output to the file.
    CError* flush();
    // Flushes, cuts the file at the written end when asked, closes it (which
    // also releases its lock).
    CError* close(bool truncate);

private:
    CError* writeText(const CString& text);

    CString lineEnd_;
    CFileWriter file_;
    COutputBufStream out_;
};

} // namespace zel
