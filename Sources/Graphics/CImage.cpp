/*
 * Keeps a list of owned layers and moves it to and from a stream, each layer handling its own
 * record.
 */
#include "Graphics/CImage.h"

#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Graphics/CImageLayer.h"

namespace zel {

CImage::~CImage()
{
    clear();
}

void CImage::clear()
{
    for (CImageLayer* layer : layers)
        delete layer;
    layers.clear();
}

CError* CImage::read(CInputStream& in)
{
    clear();
    uint16_t value = 0;
    if (CError* error = in.readU16(value))
        return CError::add(error, ZEL_HERE);
    // The count is signed: stored bytes FF FF give -1, hence an empty image and no error.
    const int32_t count = int16_t(value);
    if (count < 1)
        return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        CImageLayer* layer = new CImageLayer();
        // Added before it is read, so that the image already owns the layer if the read fails and
        // clear will delete it.
        layers.add(layer);
        if (CError* error = layer->read(in))
            return CError::add(error, ZEL_HERE);
    }
    return nullptr;
}

CError* CImage::write(COutputStream& out) const
{
    CError* error = out.writeU16(uint16_t(layers.count()));
    for (int32_t i = 0; error == nullptr && i < layers.count(); ++i)
        error = layers[i]->write(out);
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

} // namespace zel
