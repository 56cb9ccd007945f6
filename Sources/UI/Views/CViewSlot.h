#pragma once
// Main thread only (positions); drawing reads them.
//
// One drawing slot of a view: a rectangle in whole window pixels. Slot 0 is
// the view's clip rectangle, slot 1 its frame rectangle clipped to slot 0;
// further slots are parts of the view placed relative to it, clipped to
// slot 0 (their parent).

#include "Core/CMemPool.h"
#include "Graphics/CPixelRect.h"
#include "UI/Views/CViewRect.h"

#include <cstdint>

namespace zel {

struct CViewSlot : public CZelMemAllocator {
    // Slot 1 only: opaqueRect is valid.
    bool hasOpaqueRect = false;
    // Slot 0 for every slot but slot 0 itself.
    CViewSlot* parent = nullptr;
    CPixelRect opaqueRect;
    // baseRect clipped to the parent's rect.
    CPixelRect rect;
    // As set, before clipping.
    CPixelRect baseRect;

    // rect := baseRect, clipped to the parent's rect (slot 0 keeps it).
    void clipToParent();

    // Each edge rounded to 1/128 pixel first, which absorbs the layout's
    // arithmetic noise, then to a whole pixel; halves away from zero both
    // times.
    static CPixelRect snap(const CViewRect& r);
    // The common part of r and bounds; when they do not meet, r with width
    // and height 0 (its origin stays).
    static CPixelRect clip(const CPixelRect& r, const CPixelRect& bounds);
};

} // namespace zel
