// The scroller bars drawn at scales 1 and 2, compared with their goldens.

#include "UI/Controls/ScrollerBarFixture.h"
#include "support/ImageCompare.h"

#include <string>
#include <vector>

namespace zel::test {
namespace {

// The golden: a resizeable horizontal bar with its body hovered and a fixed
// vertical bar showing a range shorter than its minimum thumb, with the
// real-range strip.
constexpr uint8_t kBarGround[3] = {24, 28, 36};

class ScrollerBarPicture : public ScrollerBarTest, public ::testing::WithParamInterface<int> {};

TEST_P(ScrollerBarPicture, BothBarsWithHoverAndRealRange)
{
    const int scale = GetParam();
    setScale(scale);
    CScrollerBar* across = bar("across", {{"is-resizeable", "true"}});
    CScrollerBar* down = bar("down", {{"is-vertical", "true"}, {"is-show-real-range", "true"}});
    ASSERT_NE(across, nullptr);
    ASSERT_NE(down, nullptr);
    placeUnits(across, CViewRect{4, 4, 150, 12});
    placeUnits(down, CViewRect{160, 4, 12, 120});
    ASSERT_OK(list->setAttributeDouble(CString("ratio-x"), 0.4));
    ASSERT_OK(list->setAttributeDouble(CString("offset-x"), 0.3));
    ASSERT_OK(list->setAttributeDouble(CString("ratio-y"), 0.02));
    ASSERT_OK(list->setAttributeDouble(CString("offset-y"), 0.5));
    ASSERT_OK(list->updateScroller());
    CAttrMap hover = pointer(75.0 * scale, 6.0 * scale);
    ASSERT_OK(across->runEvent(CString("mouse-move"), hover));
    ASSERT_EQ(across->getHoveredPart(), CScrollerLayout::kBodyZone);

    CTestTile tile(0, 0, 180 * scale, 130 * scale);
    tile.fill(kBarGround[0], kBarGround[1], kBarGround[2]);
    render(across, tile);
    render(down, tile);
    EXPECT_EQ(log.texts, std::vector<std::string>{});
    EXPECT_TRUE(matchesGoldenImage("scroller-bars-x" + std::to_string(scale), pixelView(tile.bitmap)));
}

INSTANTIATE_TEST_SUITE_P(Scales, ScrollerBarPicture, ::testing::Values(1, 2));

} // namespace
} // namespace zel::test
