/*
 * Loads and saves a glyph set followed by its metrics, leaving the glyph part to the image-set
 * base class.
 */
#include "Graphics/CFont.h"

#include "Core/CCompressedBlock.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace zel {

CFont::CFont() = default;

uint32_t CFont::getTypeCode() const
{
    return blockId("font");
}

CError* CFont::read(CInputStream& in)
{
    uint32_t version = 0;
    if (CError* error = in.readU32(version))
        return CError::add(error, ZEL_HERE);
    // The stream is left just behind the version here, and no error tells the caller that nothing
    // was loaded.
    if (version != kVersion)
        return nullptr;
    if (CError* error = CImageSet::read(in))
        return CError::add(error, ZEL_HERE);
    // Collected locally first, so a failure halfway leaves the old metrics whole, although the
    // glyphs have already been replaced.
    double metrics[4] = {};
    for (double& metric : metrics)
        if (CError* error = in.readF64(metric))
            return CError::add(error, ZEL_HERE);
    ascent = metrics[0];
    descent = metrics[1];
    lineGap = metrics[2];
    height = metrics[3];
    return nullptr;
}

CError* CFont::write(COutputStream& out)
{
    CError* error = out.writeU32(kVersion);
    if (error == nullptr)
        error = CImageSet::write(out);
    for (double metric : {ascent, descent, lineGap, height})
        if (error == nullptr)
            error = out.writeF64(metric);
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

} // namespace zel
