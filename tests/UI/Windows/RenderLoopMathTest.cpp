// The render loop's arithmetic: snapping to whole points, pixels to view
// points, and the number of extra render threads.

#include "UI/Windows/RenderLoopMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zel::test {
namespace {

using namespace RenderLoopMath;

TEST(RenderLoopMath, DirtyRectanglesGrowOutwardToWholePointsAndAreClippedToTheGrid)
{
    const CPixelRect grid{0, 0, 400, 300};
    struct Case {
        CViewRect dirty;
        double ratio;
        CPixelRect snapped;
        CUIRect points;
    };
    const Case cases[] = {
        {{10.2, 3.0, 5.0, 5.0}, 2.0, {10, 2, 6, 6}, {5, 1, 3, 3}},
        {{10.2, 3.0, 5.0, 5.0}, 1.0, {10, 3, 6, 5}, {10, 3, 6, 5}},
        // 1.5 pixels per point: edges land on multiples of 1.5, rounded.
        {{1.0, 1.0, 1.0, 1.0}, 1.5, {0, 0, 3, 3}, {0, 0, 2, 2}},
        // Partly outside: clipped to the grid.
        {{390.0, -7.0, 30.0, 10.0}, 1.0, {390, 0, 10, 3}, {390, 0, 10, 3}},
        // Wholly outside, empty or not a number: nothing to redraw.
        {{500.0, 10.0, 20.0, 20.0}, 1.0, {}, {}},
        {{-50.0, 10.0, 20.0, 20.0}, 2.0, {}, {}},
        {{NAN, 10.0, 20.0, 20.0}, 1.0, {}, {}},
    };
    for (const Case& c : cases) {
        const CPixelRect snapped = snapToPoints(c.dirty, c.ratio, grid);
        EXPECT_EQ(snapped, c.snapped) << c.dirty.x << "," << c.dirty.y << " @ " << c.ratio;
        EXPECT_EQ(toViewPoints(snapped, 1.0, 1.0, 1.0 / c.ratio), c.points) << c.dirty.x << " @ " << c.ratio;
    }
}

TEST(RenderLoopMath, ExtraThreadsFollowTheWorkAndAreCappedByTheProcessors)
{
    const struct {
        uint32_t processors;
        int32_t cap;
    } caps[] = {{1, 0}, {2, 0}, {3, 1}, {4, 1}, {8, 2}, {16, 5}, {24, 8}, {64, 8}, {0, 0}};
    for (const auto& c : caps)
        EXPECT_EQ(maxExtraThreads(c.processors), c.cap) << c.processors;

    // 3 views over 400 x 300 pixels: W = 121200, rounds to 0.
    EXPECT_EQ(extraThreads(3, 400 * 300, 8), 0);
    // The same over 2,000,000 pixels: 3 wanted, capped at 2.
    EXPECT_EQ(extraThreads(3, 2000000, 8), 2);
    EXPECT_EQ(extraThreads(3, 2000000, 24), 3);
    EXPECT_EQ(extraThreads(3, 2000000, 2), 0);
    // Half a thread's work rounds up.
    EXPECT_EQ(extraThreads(0, 300000, 8), 1);
}

TEST(RenderLoopMath, TheProcessorCountCanBeSetAndRestored)
{
    const uint32_t platform = processorCount();
    EXPECT_GE(platform, 1u);
    setProcessorCountOverride(16);
    EXPECT_EQ(processorCount(), 16u);
    setProcessorCountOverride(0);
    EXPECT_EQ(processorCount(), platform);
}

} // namespace
} // namespace zel::test
