#pragma once
// Main thread only (positions); drawing reads them.
//
// One drawing slot of a view: a rectangle in whole window pixels. Slot 0 is
// the view's clip rectangle, slot 1 its frame rectangle clipped to slot 0;
// further slots are parts of the view placed relative to it, clipped to
// slot 0 (their parent).

#include "Core/CMemPool.h"

#include <cstdint>

namespace zel {

struct CViewSlot : public CZelMemAllocator {
    struct CIntRect {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
    };

    // Slot 1 only: opaqueRect is valid.
    bool hasOpaqueRect = false;
    // Slot 0 for every slot but slot 0 itself.
    CViewSlot* parent = nullptr;
    CIntRect opaqueRect;
    // baseRect clipped to the parent's rect.
    CIntRect rect;
    // As set, before clipping.
    CIntRect baseRect;
};

} // namespace zel
