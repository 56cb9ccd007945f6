#pragma once
// Views drawn into a test tile as the layout and the tile renderer would
// draw them, without a window: a frame given to a view, then its layers
// prepared and the view rendered with the tile's clip narrowed to the
// view's clip.

#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Windows/CWindowSharedData.h"
#include "support/TestTile.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

namespace zel::test {

// Gives the view a frame (and clip) in window pixels, as the layout does.
inline void placeView(CView* v, const CViewRect& frame)
{
    v->getArea()->setFrameRect(frame);
    v->getArea()->setClipRect(frame);
    ASSERT_OK(v->handleViewAreaUpdate(frame, frame));
}

// What the tile renderer does with one view: its layers prepared and the
// queued ones resampled (which also hands the records back to the window's
// shared data for the next paint), the tile's clip narrowed to the view's
// clip rectangle while it renders.
inline void renderView(CView* v, CTestTile& tile, CWindowSharedData* shared)
{
    const CPixelRect whole = tile.context.clip;
    CPixelRect clip;
    if (!v->clipSlotToContext(0, tile.context, clip))
        return;
    if (!v->prepareLayers(tile.context))
        return;
    shared->prepareQueuedLayers(0);
    tile.context.clip = clip;
    v->renderInto(tile.context);
    tile.context.clip = whole;
}

} // namespace zel::test
