// Drawing a tile into the view: the part of the dirty rectangle that the
// tile covers, widened to the grid unit, handed to the presenter at a point
// (scale 1) or into a rectangle of view points.
#include "Graphics/CLinearBitmapDC.h"
#include "Graphics/CTilePresenter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zel;

namespace {

// Keeps a copy of every presentation, so a test can check both how often the view was called and
// with what.
class CRecordingPresenter : public CTilePresenter {
public:
    void present(const CTilePresentation& tile) override { calls.push_back(tile); }
    std::vector<CTilePresentation> calls;
};

// The tile and the dirty rectangle are in view pixels, the source in pixels from the tile's
// corner, and the destination in view points, which are view pixels divided by the scale.
struct ViewCase {
    const char* name;
    double scale;
    int32_t gridUnit;
    CPixelRect tile;
    CPixelRect dirty;
    bool draws;
    CPixelRect source;
    CPixelRect destination;
    CTilePresentation::Mode mode;
};

using Mode = CTilePresentation::Mode;

TEST(DrawToView, SourceAndDestinationRectangles)
{
    // In the scale 1.5 case the dirty part starts at (7, 6) in the tile and ends at (17, 16).
    // Widened to multiples of 3 it runs from 6 to 18 both ways, so the source is {6, 6, 12, 12}.
    // The destination is 6 / 1.5 = 4 and (144 + 6) / 1.5 = 100, with sides of 12 / 1.5 = 8. The
    // grid counts from the view's origin, not the tile's: in the last case 101 to 111 widens to
    // 100 to 112, and the tile's edge cuts it back to 101, leaving 11 columns.
    const ViewCase cases[] = {
        {"inside, scale 1", 1.0, 1, {240, 144, 240, 144}, {250, 150, 20, 10}, true, {10, 6, 20, 10}, {250, 150, 20, 10},
         Mode::AtPoint},
        {"touching the right edge only", 1.0, 1, {0, 0, 240, 144}, {240, 0, 30, 30}, false, {}, {}, Mode::AtPoint},
        {"touching the bottom edge only", 1.0, 1, {0, 0, 240, 144}, {10, 144, 30, 30}, false, {}, {}, Mode::AtPoint},
        {"grid unit 2 from an odd x", 1.0, 2, {0, 0, 240, 144}, {11, 4, 6, 3}, true, {10, 4, 8, 4}, {10, 4, 8, 4},
         Mode::AtPoint},
        {"scale 2, the whole tile", 2.0, 2, {240, 0, 240, 144}, {0, 0, 1084, 416}, true, {0, 0, 240, 144},
         {120, 0, 120, 72}, Mode::Scaled},
        {"scale 1.5", 1.5, 3, {0, 144, 240, 144}, {7, 150, 10, 10}, true, {6, 6, 12, 12}, {4, 100, 8, 8},
         Mode::Scaled},
        {"the dirty part reaching past the tile", 1.0, 1, {100, 100, 50, 50}, {90, 120, 100, 5}, true,
         {0, 20, 50, 5}, {100, 120, 50, 5}, Mode::AtPoint},
        // Widening to the grid unit never reads outside the tile's pixels.
        {"a tile off the grid unit", 1.0, 2, {101, 0, 50, 50}, {101, 0, 10, 10}, true, {0, 0, 11, 10},
         {101, 0, 11, 10}, Mode::AtPoint},
    };
    for (const ViewCase& c : cases) {
        CLinearBitmapDC dc;
        dc.resize(c.tile.width, c.tile.height, CLinearBitmap::NewPixels::Uncleared);
        dc.scale = c.scale;
        dc.gridUnit = c.gridUnit;
        dc.tile = c.tile;
        CRecordingPresenter view;
        dc.drawToView(&view, c.dirty);
        // Has to be an ASSERT, because calls[0] is read below.
        ASSERT_EQ(view.calls.size(), c.draws ? 1u : 0u) << c.name;
        if (!c.draws)
            continue;
        const CTilePresentation& p = view.calls[0];
        // The presenter gets the start of the whole tile with its full size and stride; only the
        // source rectangle picks out the part to draw.
        EXPECT_EQ(p.pixels, dc.pixels()) << c.name;
        EXPECT_EQ(p.width, c.tile.width) << c.name;
        EXPECT_EQ(p.height, c.tile.height) << c.name;
        EXPECT_EQ(p.stride, 4 * c.tile.width) << c.name;
        EXPECT_EQ(p.source, c.source) << c.name;
        EXPECT_EQ(p.destination, c.destination) << c.name;
        EXPECT_EQ(p.mode, c.mode) << c.name;
    }
}

TEST(DrawToView, NothingWithoutAViewOrPixels)
{
    // One obstacle at a time: first no pixels, then no view, then a scale of 0, by which no
    // destination could be computed.
    CLinearBitmapDC dc;
    dc.tile = CPixelRect{0, 0, 10, 10};
    CRecordingPresenter view;
    dc.drawToView(&view, CPixelRect{0, 0, 10, 10});
    EXPECT_TRUE(view.calls.empty());
    dc.resize(10, 10, CLinearBitmap::NewPixels::Uncleared);
    dc.drawToView(nullptr, CPixelRect{0, 0, 10, 10});
    dc.scale = 0.0;
    dc.drawToView(&view, CPixelRect{0, 0, 10, 10});
    EXPECT_TRUE(view.calls.empty());
}

} // namespace
