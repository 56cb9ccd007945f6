// The timing of paging and step scrolling, in virtual time: what the
// offset does on each timer tick.

#include "UI/Controls/CScrollerTimedScroll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace zel::test {
namespace {

using Kind = CScrollerTimedScroll::Kind;

struct CJump {
    double time, offset;
};

// Runs the timed scroll on a timer of `tickSeconds` from time 0 to `until`,
// moving an offset (kept inside [0, 1 - ratio]); the offsets after each jump.
std::vector<CJump> run(CScrollerTimedScroll& scroll, double& offset, double ratio, double tickSeconds,
                       double until)
{
    std::vector<CJump> jumps;
    for (int k = 1; k * tickSeconds <= until + 1e-9; ++k) {
        const double now = k * tickSeconds;
        double step = 0.0;
        if (!scroll.due(now, offset, ratio, step))
            continue;
        offset = std::clamp(offset + step, 0.0, 1.0 - ratio);
        scroll.commit(now);
        jumps.push_back({now, offset});
    }
    return jumps;
}

// Frame size 1, step 0.1, hold 0.3 s, 10 pages a second; ratio 0.2 from
// offset 0, pressed at 0.9 of the track, on a 16 ms timer.
TEST(ScrollerTimedScrollTest, PagingJumpsAFrameThenRepeatsUntilTheThumbCoversThePoint)
{
    CScrollerTimedScroll scroll;
    const CScrollerTimedScroll::CSettings settings{0.1, 1.0, 0.0, 0.3, 10.0};
    double first = 0.0;
    ASSERT_TRUE(scroll.start(settings, Kind::Paging, 1.0, 0.9, 0.2, 0.016, 0.0, first));
    EXPECT_DOUBLE_EQ(first, 0.2);
    double offset = first;
    const std::vector<CJump> jumps = run(scroll, offset, 0.2, 0.016, 2.0);
    ASSERT_EQ(jumps.size(), 3u);
    const CJump expected[] = {{0.304, 0.4}, {0.416, 0.6}, {0.528, 0.8}};
    for (size_t i = 0; i < 3; ++i) {
        // The first tick after the hold, then at least 0.1 s apart.
        EXPECT_NEAR(jumps[i].time, expected[i].time, 1e-9) << i;
        EXPECT_NEAR(jumps[i].offset, expected[i].offset, 1e-9) << i;
    }
    EXPECT_TRUE(scroll.isActive());
}

TEST(ScrollerTimedScrollTest, MovingBeforeTheThumbReversesPaging)
{
    CScrollerTimedScroll scroll;
    const CScrollerTimedScroll::CSettings settings{0.1, 1.0, 0.0, 0.3, 10.0};
    double first = 0.0;
    ASSERT_TRUE(scroll.start(settings, Kind::Paging, 1.0, 0.9, 0.2, 0.01, 0.0, first));
    double offset = 0.6;
    scroll.aimAt(/*beforeBody=*/true, 0.1);
    const std::vector<CJump> jumps = run(scroll, offset, 0.2, 0.01, 2.0);
    ASSERT_EQ(jumps.size(), 3u);
    EXPECT_NEAR(offset, 0.0, 1e-9);
}

TEST(ScrollerTimedScrollTest, PagingWithoutARateJumpsOnceMoreAfterTheHold)
{
    CScrollerTimedScroll scroll;
    const CScrollerTimedScroll::CSettings settings{0.1, 1.0, 0.0, 0.3, 0.0};
    double first = 0.0;
    ASSERT_TRUE(scroll.start(settings, Kind::Paging, 1.0, 0.95, 0.1, 0.01, 0.0, first));
    double offset = first;
    const std::vector<CJump> jumps = run(scroll, offset, 0.1, 0.01, 5.0);
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_NEAR(offset, 0.2, 1e-9);
}

// "scroll-start" on a 25 ms timer, 2 screens a second, step 0.05: one step
// at once and one on every tick after the hold, until stopped.
TEST(ScrollerTimedScrollTest, SteppingMovesOneStepPerTickAfterTheHold)
{
    CScrollerTimedScroll scroll;
    const CScrollerTimedScroll::CSettings settings{0.05, 0.0, 2.0, 0.1, 0.0};
    const double ratio = 0.1;
    double first = 0.0;
    ASSERT_TRUE(scroll.start(settings, Kind::Stepping, 1.0, CScrollerTimedScroll::kNoTarget, ratio, 0.025, 0.0,
                             first));
    EXPECT_DOUBLE_EQ(first, 0.05 * ratio);
    double offset = first;
    const std::vector<CJump> jumps = run(scroll, offset, ratio, 0.025, 0.2);
    // Ticks at 0.125, 0.15, 0.175 and 0.2.
    ASSERT_EQ(jumps.size(), 4u);
    EXPECT_NEAR(jumps.front().time, 0.125, 1e-9);
    EXPECT_NEAR(offset, 5 * 0.05 * ratio, 1e-12);
    scroll.stop();
    EXPECT_TRUE(run(scroll, offset, ratio, 0.025, 1.0).empty());
}

// Settings that give no whole step start nothing (no jump either) rather
// than dividing by zero.
TEST(ScrollerTimedScrollTest, SettingsWithoutAStepStartNothing)
{
    struct Case {
        CScrollerTimedScroll::CSettings settings;
        Kind kind;
        const char* label;
    };
    const Case cases[] = {
        {{0.0, 1.0, 2.0, 0.3, 10.0}, Kind::Paging, "no step size"},
        {{-0.1, 1.0, 2.0, 0.3, 10.0}, Kind::Stepping, "negative step size"},
        {{0.1, 0.04, 2.0, 0.3, 10.0}, Kind::Paging, "frame rounds to no step"},
        {{0.1, 1.0, 0.5, 0.3, 10.0}, Kind::Stepping, "speed rounds to no step"},
    };
    for (const Case& c : cases) {
        CScrollerTimedScroll scroll;
        double first = 1.0;
        EXPECT_FALSE(scroll.start(c.settings, c.kind, 1.0, 0.5, 0.2, 0.025, 0.0, first)) << c.label;
        EXPECT_EQ(first, 0.0) << c.label;
        EXPECT_FALSE(scroll.isActive()) << c.label;
    }
}

} // namespace
} // namespace zel::test
