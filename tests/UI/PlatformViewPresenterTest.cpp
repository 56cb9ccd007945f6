// A window's tiles reach the platform view: drawToView through the
// presenter copies the tile's pixels into the headless framebuffer, at
// scale 1 unscaled and at scale 2 into the view points the tile covers.
#include "Graphics/CLinearBitmapDC.h"
#include "UI/CPlatformViewPresenter.h"
#include "support/HeadlessDesktop.h"
#include "support/RecordingViewClient.h"
#include "support/WindowCapture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zel;
using namespace zel::test;

namespace {

// Paints by drawing its tile through the presenter.
class TileClient : public RecordingViewClient {
public:
    CLinearBitmapDC* dc = nullptr;
    void onPaint(const CUIRect& dirty) override
    {
        paints.push_back(dirty);
        CPlatformViewPresenter presenter(view);
        double s = dc->scale;
        dc->drawToView(&presenter, CPixelRect{int32_t(dirty.x * s), int32_t(dirty.y * s), int32_t(dirty.width * s),
                                              int32_t(dirty.height * s)});
    }
};

void fillTile(CLinearBitmapDC& dc, uint8_t value)
{
    for (int32_t y = 0; y < dc.height(); ++y)
        std::memset(dc.pixels() + size_t(y) * size_t(dc.stride()), value, size_t(dc.width()) * 4);
}

TEST(PlatformViewPresenter, TilesArePresentedAtTheirPlaceOnBothScales)
{
    for (double scale : {1.0, 2.0}) {
        HeadlessDesktop desktop;
        desktop.ui.setScreens({CScreenInfo{{0, 0, 200, 100}, {0, 0, 200, 100}, scale}});
        CLinearBitmapDC dc;
        ASSERT_EQ(dc.resize(int32_t(20 * scale), int32_t(10 * scale), CLinearBitmap::NewPixels::Uncleared), nullptr);
        fillTile(dc, 180);
        dc.scale = scale;
        // The tile covers window points (10, 5, 20, 10).
        dc.tile = CPixelRect{int32_t(10 * scale), int32_t(5 * scale), int32_t(20 * scale), int32_t(10 * scale)};
        TileClient client;
        client.dc = &dc;
        client.view = desktop.ui.createWindow(CWindowOptions{WindowKind::Main, {0, 0, 40, 20}, false}, &client);
        desktop.ui.show(client.view);
        desktop.pump();
        CPixelView v = windowPixels(desktop.ui, client.view);
        ASSERT_EQ(v.width, int32_t(40 * scale));
        for (int32_t y = 0; y < v.height; ++y)
            for (int32_t x = 0; x < v.width; ++x) {
                bool covered = x >= 10 * scale && x < 30 * scale && y >= 5 * scale && y < 15 * scale;
                EXPECT_EQ(v.pixels[size_t(y) * size_t(v.stride) + size_t(x) * 4], covered ? 180 : 0)
                    << "scale " << scale << " at " << x << "," << y;
            }
    }
}

} // namespace
