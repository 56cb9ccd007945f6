#include "Graphics/CImageLayer.h"

#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace zel {

CImageLayer::~CImageLayer()
{
    for (int32_t i = scaledCopies.count() - 1; i >= 0; --i)
        delete scaledCopies[i];
    scaledCopies.clear();
}

void CImageLayer::setProperties(const Properties& p)
{
    colorSlot = p.colorSlot;
    width = p.width;
    height = p.height;
    x = p.x;
    y = p.y;
    extraWidth = p.extraWidth;
    extraHeight = p.extraHeight;
    anchor = p.anchor;
    bytesPerPixel = p.bytesPerPixel;
    level = p.level >= 0 ? p.level : computeLevel(p.pixels, p.bitsPerPixel);
    scale = p.scale;
    invScale = 1.0 / p.scale;
    advance = p.advance;
    isRunForm = 0;
}

CError* CImageLayer::read(CInputStream& in)
{
    uint16_t slot = 0;
    if (CError* error = in.readU16(slot)) {
        reset();
        return CError::add(error, ZEL_HERE);
    }
    colorSlot = int16_t(slot);
    if (CError* error = CImageLayerData::read(in))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

CError* CImageLayer::write(COutputStream& out) const
{
    CError* error = out.writeU16(uint16_t(colorSlot));
    if (error == nullptr)
        error = CImageLayerData::write(out);
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

} // namespace zel
