#pragma once
// "test:fill-view": a view that fills its frame with its "rgb" ("r g b") and
// counts its preparations and draws; with a hold, each draw passes it first.
// Register it with
// {"test:fill-view", &CFillView::create, &CView::bindClass}.

#include "Core/CString.h"
#include "Graphics/CColor.h"
#include "Graphics/CLinearBitmapDC.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CView.h"
#include "support/WorkerHold.h"
#include "support/ZelTest.h"

#include <atomic>
#include <cstdio>

namespace zel::test {

class CFillView : public CView {
public:
    static CObject* create() { return new CFillView(); }

    bool prepareLayers(CTileContext&) override
    {
        ++prepares;
        int r = 0, g = 0, b = 0;
        std::sscanf(getAttrString(CString("rgb")).narrowCopy().c_str(), "%d %d %d", &r, &g, &b);
        color.buildUniform(CColor::Shade{uint8_t(r), uint8_t(g), uint8_t(b), 255});
        return true;
    }
    void draw(CTileContext& tile) override
    {
        draws.fetch_add(1, std::memory_order_relaxed);
        if (hold != nullptr)
            hold->pass();
        CLinearBitmapDC::fillRect(*tile.bitmap, tile.clip, color, 0, 1.0);
    }
    // A new colour, drawn at the next paint.
    void setRgb(const char* rgb)
    {
        EXPECT_OK(setAttribute(CString("rgb"), CString(rgb)));
        invalidate();
    }

    CColor color;
    int prepares = 0;
    std::atomic<int> draws{0};
    CWorkerHold* hold = nullptr;
};

} // namespace zel::test
