/*
 * Hands RGB pixels to the shared PNG writer and turns a failure reason given as text into a
 * CError, with null meaning success.
 */
#include "PngWriter.h"

#include "Core/CString.h"
#include "common/PngFile.h"

namespace zel::tools {

CError* writeRgbPng(const std::string& path, const uint8_t* rgb, int32_t width, int32_t height)
{
    // Checked before the casts below, where -1 would become 4294967295.
    if (width < 0 || height < 0)
        return CError::add(nullptr, ZEL_HERE, CString::empty(), "@zelstr_zelimgset_png Unable to write '%1' (%2).",
                           CString::fromUtf8(path), CString::fromUtf8("a negative image size"));
    const std::string reason = png::writeRgbFile(path, rgb, uint32_t(width), uint32_t(height));
    // An empty reason means the file was written.
    if (!reason.empty())
        return CError::add(nullptr, ZEL_HERE, CString::empty(), "@zelstr_zelimgset_png Unable to write '%1' (%2).",
                           CString::fromUtf8(path), CString::fromUtf8(reason));
    return nullptr;
}

} // namespace zel::tools
