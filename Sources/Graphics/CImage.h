#pragma once
// Threads: read and written by the thread that loads it (the main thread);
// once loaded, drawing threads only read it.
//
// An image: an ordered stack of layers, drawn first to last, each tinted by
// its own colour slot of the drawing view. The image owns its layers.
//
// Image record: i16 layer count n (below 1: no layers), then n layer records
// (CImageLayer.h).

#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CMemPool.h"

#include <cstdint>

namespace zel {

class CError;
class CImageLayer;
class CInputStream;
class COutputStream;

class CImage : public CCheckedObject, public CZelMemAllocator {
public:
    CImage() = default;
    ~CImage() override;
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Replaces the layers with those of one image record. On a failure the
    // image keeps the layers read so far, the failed one last (reset: it
    // holds no pixels).
    CError* read(CInputStream& in);
    CError* write(COutputStream& out) const;

    // Destroys every layer, first to last.
    void clear();
    // Appends an owned layer.
    void addLayer(CImageLayer* layer) { layers.add(layer); }

    CArray<CImageLayer*, 8> layers;
};

} // namespace zel
