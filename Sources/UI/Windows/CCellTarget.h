#pragma once
// Where the rendering of a cell goes: the cell's own tile, static cache and
// working storage, or memory of the main thread's own, for a cell a render
// worker began and the main thread renders beside it (CCellTakeover).

#include "Core/CArray.h"
#include "Graphics/CLinearBitmapDC.h"
#include "Graphics/CPixelRect.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CTileContext.h"

namespace zel {

struct CCellTarget {
    CLinearBitmapDC* tile = nullptr;
    // Read when `cached`, else written: what the cell's cache becomes.
    CLinearBitmap* staticCache = nullptr;
    CSectorMap::CViewList* cachedList = nullptr;
    CLinearBitmapDC* scratch = nullptr;              // CTileContext::kScratchCount of them
    CArray<CPixelRect, 4>* occlusionRects = nullptr; // two lists
    // The cell's cache held its views when the cell was taken.
    bool cached = false;

    // The cell's own memory, its cache as it is now.
    static CCellTarget ofCell(CSectorMap::CCell& cell)
    {
        CCellTarget target;
        target.tile = &cell.tile;
        target.staticCache = &cell.staticCache;
        target.cachedList = &cell.cachedList;
        target.scratch = cell.layers;
        target.occlusionRects = cell.occlusionRects;
        target.cached = !cell.cachedList.isEmpty();
        return target;
    }
};

} // namespace zel
