/*
 * Sends lines of text through a buffered stream into a file. open or inherit binds out_ to file_,
 * writeLine fills the buffer, and flush or close hands it on. A failing step returns at once with
 * its location added, so the steps after it don't run.
 */
#include "Core/CTextWriter.h"

namespace zel {

CTextWriter::CTextWriter() : lineEnd_("\n")
{
}

CTextWriter::~CTextWriter()
{
    CError::logAndRelease(out_.flush());
}

CError* CTextWriter::open(const CString& path)
{
    // Pending output belongs to the file used so far, so it must leave before file_ is switched.
    if (CError* err = out_.flush())
        return CError::add(err, ZEL_HERE);
    if (CError* err = file_.open(path, /*append=*/false))
        return CError::add(err, ZEL_HERE);
    if (CError* err = out_.open(&file_))
        return CError::add(err, ZEL_HERE);
    return nullptr;
}

CError* CTextWriter::inherit(CFileBase& other)
{
    if (CError* err = out_.flush())
        return CError::add(err, ZEL_HERE);
    if (CError* err = file_.inherit(other))
        return CError::add(err, ZEL_HERE);
    if (CError* err = out_.open(&file_))
        return CError::add(err, ZEL_HERE);
    return nullptr;
}

CError* CTextWriter::writeText(const CString& text)
{
    CError* err = text.isWide() ? out_.writeText(text.data32(), false) : out_.writeText(text.c_str(), false);
    return err ? CError::add(err, ZEL_HERE) : nullptr;
}

CError* CTextWriter::writeLine(const CString& text, bool addLineEnd)
{
    if (CError* err = writeText(text))
        return CError::add(err, ZEL_HERE);
    // Without the line end the next call continues the line: "a" with false, then "b" with true,
    // gives "ab\n".
    if (addLineEnd)
        if (CError* err = writeText(lineEnd_))
            return CError::add(err, ZEL_HERE);
    return nullptr;
}

CError* CTextWriter::flush()
{
    if (CError* err = out_.flush())
        return CError::add(err, ZEL_HERE);
    return nullptr;
}

CError* CTextWriter::close(bool truncate)
{
    // The flush comes before the cut, which falls at the written end and would miss bytes still
    // buffered.
    if (CError* err = out_.flush())
        return CError::add(err, ZEL_HERE);
    if (truncate)
        if (CError* err = file_.truncate())
            return CError::add(err, ZEL_HERE);
    if (CError* err = file_.close())
        return CError::add(err, ZEL_HERE);
    return nullptr;
}

} // namespace zel
