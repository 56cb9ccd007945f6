/*
 * Moves whole files between disk and memory and turns failures into CError records. A null record
 * means success; any other travels up to a caller, which can end it with reportError.
 */
#include "ToolFiles.h"

#include "Core/CFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace zel::tools {

// Reads errno itself, so call it directly after the failed operation, before another library call
// can overwrite the reason.
CError* ioError(const std::string& path, const char* what)
{
    return CError::add(nullptr, ZEL_HERE, CString::empty(), "@zelstr_tools_io %1: cannot be %2 (%3).",
                       CString::fromUtf8(path), CString(what), CString(std::strerror(errno)));
}

CError* readWholeFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ioError(path, "read");
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
        return ioError(path, "read");
    return nullptr;
}

CError* writeWholeFile(const std::string& path, const void* data, size_t size)
{
    // CFileWriter::write is given an int32_t count, so a size above 2^31 - 1 would not survive the
    // cast.
    if (size > 0x7FFFFFFFu)
        return CError::add(nullptr, ZEL_HERE, CString::empty(), "@zelstr_tools_size %1: too large to write.",
                           CString::fromUtf8(path));
    CFileWriter file;
    CError* error = file.open(CString::fromUtf8(path), /*append=*/false);
    if (error == nullptr)
        error = file.write(data, int32_t(size));
    if (error != nullptr) {
        // The error of abandon is released, so that the first cause is the one returned.
        CError::release(file.abandon());
        return CError::add(error, ZEL_HERE);
    }
    if ((error = file.close()) != nullptr)
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

int reportError(CError* error, const char* prefix)
{
    const std::string text = CError::getText(error).toStdString();
    std::fprintf(stderr, "%s%s", prefix, text.c_str());
    CError::release(error);
    return 1;
}

std::vector<std::string> splitColons(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // "sine:440" yields "sine" up to index 4 and leaves "440" for the last push; "a:" ends with an
    // empty piece.
    for (size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1)
        parts.push_back(text.substr(start, colon - start));
    parts.push_back(text.substr(start));
    return parts;
}

} // namespace zel::tools
