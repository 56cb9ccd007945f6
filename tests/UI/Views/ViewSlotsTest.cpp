// The drawing slots of a view: pixel snapping, clipping, the area update of
// the slots, and the plain slot fill and highlight.

#include "Graphics/CLinearBitmapDC.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CViewSlot.h"
#include "ViewColorsFixture.h"

#include <array>
#include <cstring>

namespace zel::test {
namespace {

TEST(ViewSlotSnap, EdgesRoundToSubPixelsThenToWholePixelsHalfAway)
{
    // The position and size given, and the whole pixels expected for them. The size comes from the
    // two rounded edges, not from rounding the width: -0.5 with width 1 has its edges at -0.5 and
    // 0.5, which become -1 and 1, so the width is 2.
    struct Row {
        double x, width;
        int32_t x0, width0;
    };
    const Row rows[] = {
        {2.4999999, 10.0, 3, 10}, // 1/128 first: 2.5, then away from zero
        {2.49, 10.0, 2, 10},      {-0.5, 1.0, -1, 2},   {-0.4, 0.8, 0, 0},
        {0.4, 0.2, 0, 1},         {1.5, 1.0, 2, 1},     {-1.5, 1.0, -2, 1},
    };
    for (const Row& row : rows) {
        // The same numbers serve for x and y, so one row checks both axes.
        const CPixelRect r = CViewSlot::snap(CViewRect{row.x, row.x, row.width, row.width});
        EXPECT_EQ(r, (CPixelRect{row.x0, row.x0, row.width0, row.width0})) << row.x << " " << row.width;
    }
}

TEST(ViewSlotSnap, ClipKeepsTheOriginWhenNothingIsLeft)
{
    const CPixelRect bounds{0, 0, 10, 10};
    // The rectangle runs from 5 to 15 and the bounds end at 10, which leaves 5 on each axis.
    EXPECT_EQ(CViewSlot::clip(CPixelRect{5, 5, 10, 10}, bounds), (CPixelRect{5, 5, 5, 5}));
    EXPECT_EQ(CViewSlot::clip(CPixelRect{20, -7, 4, 4}, bounds), (CPixelRect{20, -7, 0, 0}));
    // Only the x axis is empty here, as y from 0 to 4 lies inside. The height still becomes 0, so
    // an empty result has no size on either axis.
    EXPECT_EQ(CViewSlot::clip(CPixelRect{10, 0, 4, 4}, bounds), (CPixelRect{10, 0, 0, 0})) << "edges touching";
}

class ViewSlotsTest : public ViewColorsTest {
protected:
    void SetUp() override
    {
        ViewColorsTest::SetUp();
        button = view("ui.main.button");
        ASSERT_NE(button, nullptr);
        // A view starts with two slots, 0 for its clip and 1 for its frame. The first added slot
        // is therefore number 2, and the tests rely on that.
        part = button->addSlot();
        ASSERT_EQ(part, 2);
    }
    // What the layout does with new rectangles.
    void update(const CViewRect& frame, const CViewRect& clip)
    {
        button->getArea()->setFrameRect(frame);
        button->getArea()->setClipRect(clip);
        // A failed assertion leaves this helper alone, and the calling test goes on with the old
        // slots.
        ASSERT_OK(button->handleViewAreaUpdate(frame, clip));
    }
    const CViewSlot& slot(int32_t i) const { return *button->getSlot(i); }

    CView* button = nullptr;
    int32_t part = 0;
};

TEST_F(ViewSlotsTest, AreaUpdateSnapsClipAndFrameAndReclipsTheParts)
{
    update(CViewRect{10.25, 20.5, 40.0, 20.0}, CViewRect{10.25, 20.5, 30.0, 20.0});
    // The clip has its edges at 10.25 and 40.25, so x is 10 and the width 30. Its top at 20.5
    // rounds away from zero to 21, its bottom at 40.5 to 41, and the height stays 20.
    EXPECT_EQ(slot(0).rect, (CPixelRect{10, 21, 30, 20}));
    EXPECT_EQ(slot(1).baseRect, (CPixelRect{10, 21, 40, 20}));
    EXPECT_EQ(slot(1).rect, (CPixelRect{10, 21, 30, 20}));

    // A part relative to the frame origin, cut by the clip.
    button->setSlotRect(part, 25.0, 2.0, 10.0, 4.0);
    // The unrounded frame origin is added before snapping: 10.25 + 25 = 35.25 gives 35, and 20.5 +
    // 2 = 22.5 gives 23. The clip ends at 40, which leaves 5 of the 10 pixels in rect, while
    // baseRect keeps the full size for later clips.
    EXPECT_EQ(slot(part).baseRect, (CPixelRect{35, 23, 10, 4}));
    EXPECT_EQ(slot(part).rect, (CPixelRect{35, 23, 5, 4}));
    // The clip grows back: the part is whole again; it shrinks away: width
    // and height 0 at the part's own origin.
    update(CViewRect{10.25, 20.5, 40.0, 20.0}, CViewRect{10.25, 20.5, 40.0, 20.0});
    EXPECT_EQ(slot(part).rect, (CPixelRect{35, 23, 10, 4}));
    update(CViewRect{10.25, 20.5, 40.0, 20.0}, CViewRect{10.25, 20.5, 10.0, 20.0});
    EXPECT_EQ(slot(part).rect, (CPixelRect{35, 23, 0, 0}));
}

TEST_F(ViewSlotsTest, SetSlotRectIgnoresTheClipAndFrameSlots)
{
    update(CViewRect{0, 0, 40, 20}, CViewRect{0, 0, 40, 20});
    button->setSlotRect(0, 5, 5, 1, 1);
    button->setSlotRect(1, 5, 5, 1, 1);
    // Number 7 does not exist in this view, and the call must simply return.
    button->setSlotRect(7, 5, 5, 1, 1);
    EXPECT_EQ(slot(0).rect, (CPixelRect{0, 0, 40, 20}));
    EXPECT_EQ(slot(1).rect, (CPixelRect{0, 0, 40, 20}));
}

TEST_F(ViewSlotsTest, OpaqueRectangleFromTheOpaqueBorder)
{
    // No opaque border: none.
    update(CViewRect{0, 0, 40, 20}, CViewRect{0, 0, 40, 20});
    EXPECT_FALSE(slot(1).hasOpaqueRect);

    set(button, "opaque-border", "2");
    update(CViewRect{0.5, 0, 40, 20}, CViewRect{0, 0, 30, 20});
    ASSERT_TRUE(slot(1).hasOpaqueRect);
    // Inner (2.5, 2; 36 x 16) cut to the clip: (2.5, 2; 27.5 x 16), floor
    // and ceil.
    EXPECT_EQ(slot(1).opaqueRect, (CPixelRect{2, 2, 28, 16}));
    CTileContext tile;
    tile.originX = 1;
    tile.originY = 2;
    CPixelRect r;
    // The result is relative to the tile: 2 - 1 = 1 and 2 - 2 = 0.
    EXPECT_TRUE(button->getOpaqueRect(1, tile, r));
    EXPECT_EQ(r, (CPixelRect{1, 0, 28, 16}));
    EXPECT_FALSE(button->getOpaqueRect(0, tile, r));

    // The clip leaves less than 1e-5 of it: none.
    update(CViewRect{0, 0, 40, 20}, CViewRect{0, 0, 2.000001, 20});
    EXPECT_FALSE(slot(1).hasOpaqueRect);
}

// A 16 x 8 tile at window (100, 50) with a recognisable background.
class ViewSlotsDrawTest : public ViewSlotsTest {
protected:
    void SetUp() override
    {
        ViewSlotsTest::SetUp();
        ASSERT_OK(bitmap.resize(16, 8, CLinearBitmap::NewPixels::Cleared));
        // The bytes rise by 7 and wrap at 256, so neighbouring pixels differ and a fill that lands
        // one pixel off shows up in the comparison.
        for (int32_t i = 0; i < 16 * 8 * 4; ++i)
            bitmap.pixels()[i] = uint8_t(i * 7);
        tile.bitmap = &bitmap;
        tile.originX = 100;
        tile.originY = 50;
        tile.clip = CPixelRect{0, 0, 16, 8};
        // In the tile the frame starts at (104 - 100, 52 - 50) = (4, 2). The part lies 1 further
        // on each axis, at (5, 3), and is 2 x 2 pixels.
        update(CViewRect{104, 52, 8, 4}, CViewRect{104, 52, 8, 4});
        button->setSlotRect(part, 1, 1, 2, 2);
        // The snapshot comes last in the set-up, so it is the tile just before the drawing that a
        // test does.
        std::memcpy(expected.data(), bitmap.pixels(), expected.size());
    }
    // The tile as it must be after filling rect with the colour the way a
    // fill at that opacity does.
    void expectFilled(const CPixelRect& rect, const CColor* color, double opacity)
    {
        // Fills a copy of the snapshot and compares the complete tile, so pixels changed outside
        // the rectangle fail as well. The snapshot itself is not updated: the check fits one fill
        // on the untouched background.
        CLinearBitmapDC reference;
        ASSERT_OK(reference.resize(16, 8, CLinearBitmap::NewPixels::Cleared));
        std::memcpy(reference.pixels(), expected.data(), expected.size());
        CLinearBitmapDC::fillRect(reference, rect, *color, 255, opacity);
        EXPECT_EQ(0, std::memcmp(reference.pixels(), bitmap.pixels(), expected.size()));
    }

    CLinearBitmapDC bitmap;
    CTileContext tile;
    std::array<uint8_t, 16 * 8 * 4> expected{};
};

TEST_F(ViewSlotsDrawTest, FillSlotFillsThePartInsideTheTile)
{
    const CColor* color = named("Button");
    button->fillSlot(tile, part, color, 255);
    expectFilled(CPixelRect{5, 3, 2, 2}, color, 1.0);
    // Checks one pixel against the colour directly, independently of the reference fill, which a
    // fault shared by both would pass.
    const CColor::Shade& shade = color->shades()[255];
    const uint8_t* px = bitmap.pixelAt(5, 3);
    EXPECT_EQ((std::array<uint8_t, 3>{px[0], px[1], px[2]}), (std::array<uint8_t, 3>{shade.red, shade.green, shade.blue}));
}

TEST_F(ViewSlotsDrawTest, FillSlotOneFillsTheTilesClip)
{
    // The clip is set to the place of the frame in the tile, which is smaller than the tile, so
    // the border around it must stay untouched.
    tile.clip = CPixelRect{4, 2, 8, 4};
    button->fillSlot(tile, 1, named("Button"), 255);
    expectFilled(CPixelRect{4, 2, 8, 4}, named("Button"), 1.0);
}

TEST_F(ViewSlotsDrawTest, FillSlotOutsideTheTileDrawsNothing)
{
    // With this origin the part starts at 105 - 200 = -95, far to the left of the tile.
    tile.originX = 200;
    button->fillSlot(tile, part, named("Button"), 255);
    EXPECT_EQ(0, std::memcmp(expected.data(), bitmap.pixels(), expected.size()));
}

TEST_F(ViewSlotsDrawTest, FillSlotUsesDisabledColourAndDrawOpacity)
{
    set(button, "draw-opacity", "0.5");
    ASSERT_DOUBLE_EQ(button->getCumulativeDrawOpacity(), 0.5);
    // A disabled view replaces the colour it is given: "Button" goes in, "Disabled" is drawn, and
    // the draw opacity applies to it all the same.
    button->setDrawDisabled(true);
    button->fillSlot(tile, part, named("Button"), 255);
    expectFilled(CPixelRect{5, 3, 2, 2}, named("Disabled"), 0.5);
}

TEST_F(ViewSlotsDrawTest, HighlightXorsWholePixelsAndTwiceRestores)
{
    button->drawSlotHighlight(tile, part);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const bool inside = x >= 5 && x < 7 && y >= 3 && y < 5;
            const uint8_t* was = expected.data() + (y * 16 + x) * 4;
            const uint8_t* px = bitmap.pixelAt(x, y);
            // The third byte flips a single bit and the others flip completely. As it is an
            // exclusive or, the second call brings the old bytes back without any stored copy.
            const uint8_t mask[4] = {0xFF, 0xFF, 0x40, 0xFF};
            for (int b = 0; b < 4; ++b)
                ASSERT_EQ(px[b], uint8_t(was[b] ^ (inside ? mask[b] : 0))) << x << "," << y << " byte " << b;
        }
    button->drawSlotHighlight(tile, part);
    EXPECT_EQ(0, std::memcmp(expected.data(), bitmap.pixels(), expected.size()));
}

} // namespace
} // namespace zel::test
