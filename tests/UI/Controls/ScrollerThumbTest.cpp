// The scroller bar's offset and ratio model and the placement of its parts,
// without a view.

#include "UI/Controls/CScrollerLayout.h"
#include "UI/Controls/CScrollerThumb.h"

#include <gtest/gtest.h>

#include <random>

namespace zel::test {
namespace {

using Mode = CScrollerThumb::ResizeMode;

// Slack for sums such as offset + ratio, which rounding can carry just past 1. The layout tests
// work in pixels and use a coarser 1e-9.
constexpr double kTolerance = 1e-12;

// A thumb showing its real range (no minimum-length effect).
CScrollerThumb thumbAt(double offset, double ratio)
{
    CScrollerThumb thumb;
    // Real and drawn range start out equal, so a test sees them part only through its own calls.
    thumb.reset(offset, ratio, offset, ratio);
    return thumb;
}

// The whole ratio change as the bar runs it: ratio, offset request, drawn thumb.
bool resize(CScrollerThumb& thumb, Mode mode, double ratio, double minRatio, double minThumb)
{
    // The order matters: beginResize settles the new ratio and may ask for an offset, setOffset
    // applies that offset against the new ratio, and finishResize places the drawn thumb last.
    // Shrinking 0.5 at offset 0.25 to 0.25 around the centre asks for 0.375.
    const CScrollerThumb::CResize r = thumb.beginResize(mode, ratio, minRatio);
    // An unchanged ratio leaves before finishResize, so neither the offset nor the drawn thumb
    // moves.
    if (!r.changed)
        return false;
    // The drawn thumb is held back here because finishResize places it by mode; moving it now as
    // well would count the change twice.
    if (r.hasOffsetRequest)
        thumb.setOffset(r.offsetRequest, /*moveDisplay=*/false);
    thumb.finishResize(mode, minThumb);
    return true;
}

// What the bar does when it reads the scrolled view's state.
void sync(CScrollerThumb& thumb, double offset, double ratio, double minThumb)
{
    // The offset is set twice because this first call is still limited by the old ratio and the
    // resize then shifts it. From ratio 1, a request for 0.3 is clamped to 0, the centred change
    // to ratio 0.2 moves it to 0.4, and only the last call gives 0.3.
    thumb.setOffset(offset, true);
    resize(thumb, Mode::KeepCentre, ratio, 0.0001, minThumb);
    thumb.setOffset(offset, true);
}

TEST(ScrollerThumbTest, OffsetIsKeptInsideTheContent)
{
    struct Case {
        double ratio, offset, request, expected;
        bool changed;
        const char* label;
    };
    // The upper limit is 1 - ratio, so at ratio 0.25 a request for 0.9 ends at 0.75. The result of
    // setOffset compares the clamped value: at ratio 1 the limit is 0, and a request for 0.5 lands
    // on the 0 already held and reports no change.
    const Case cases[] = {
        {0.25, 0.5, -0.3, 0.0, true, "negative gives 0"},
        {0.25, 0.0, 0.9, 0.75, true, "past the end gives 1 - ratio"},
        {0.25, 0.4, 0.4, 0.4, false, "the same value changes nothing"},
        {0.25, 0.4, 0.4 + 1e-17, 0.4, false, "within rounding counts as unchanged"},
        {1.0, 0.0, 0.5, 0.0, false, "everything visible: no room to move"},
        {0.2, 0.1, 0.35, 0.35, true, "inside"},
    };
    for (const Case& c : cases) {
        CScrollerThumb thumb = thumbAt(c.offset, c.ratio);
        EXPECT_EQ(thumb.setOffset(c.request, true), c.changed) << c.label;
        EXPECT_NEAR(thumb.getOffset(), c.expected, kTolerance) << c.label;
        // With the real range drawn, the drawn thumb is the range.
        EXPECT_NEAR(thumb.getDisplayedOffset(), c.expected, kTolerance) << c.label;
    }
}

TEST(ScrollerThumbTest, RatioChangesKeepTheEdgeOfTheirMode)
{
    struct Case {
        Mode mode;
        double ratio, offset, request, minRatio, expectedRatio, expectedOffset;
        const char* label;
    };
    // Growing around the centre has a special case at the end. From 0.6 with ratio 0.25 the centre
    // is 0.725 and would give 0.475, but 0.6 lies more than 0.01 past the new last start of 0.5,
    // so the range sticks to the end. From 0.505 it is only 0.005 past, and the centre 0.63 gives
    // 0.38. The handle modes limit the ratio instead: with the end fixed at 0.4, a request for 0.6
    // gives 0.4.
    const Case cases[] = {
        {Mode::KeepCentre, 0.5, 0.25, 0.25, 0.0001, 0.25, 0.375, "shrinking keeps the centre"},
        {Mode::KeepCentre, 0.25, 0.6, 0.5, 0.0001, 0.5, 0.5, "growing near the end sticks to the end"},
        {Mode::KeepCentre, 0.25, 0.3, 0.5, 0.0001, 0.5, 0.175, "growing keeps the centre"},
        {Mode::KeepCentre, 0.25, 0.505, 0.5, 0.0001, 0.5, 0.38, "within 0.01 past the last start: the centre"},
        {Mode::KeepCentre, 0.25, 0.1, 0.5, 0.0001, 0.5, 0.0, "growing near the start stops at 0"},
        {Mode::KeepCentre, 0.5, 0.0, 0.01, 0.05, 0.05, 0.225, "below the minimum ratio gives the minimum"},
        {Mode::KeepCentre, 0.5, 0.2, 1.5, 0.0001, 1.0, 0.0, "above 1 gives 1"},
        {Mode::KeepEnd, 0.5, 0.2, 0.3, 0.0001, 0.3, 0.4, "start handle shrinking: the end stays"},
        {Mode::KeepEnd, 0.3, 0.3, 0.5, 0.0001, 0.5, 0.1, "start handle growing: the end stays"},
        {Mode::KeepEnd, 0.3, 0.1, 0.6, 0.0001, 0.4, 0.0, "start handle growing stops at the start"},
        {Mode::KeepStart, 0.5, 0.2, 0.3, 0.0001, 0.3, 0.2, "end handle shrinking: only the ratio"},
        {Mode::KeepStart, 0.3, 0.5, 0.8, 0.0001, 0.5, 0.5, "end handle growing stops at the end"},
    };
    for (const Case& c : cases) {
        CScrollerThumb thumb = thumbAt(c.offset, c.ratio);
        // The minimum thumb of 0.01 is below every expected ratio, so the drawn thumb must match
        // the real range in the last two checks.
        EXPECT_TRUE(resize(thumb, c.mode, c.request, c.minRatio, 0.01)) << c.label;
        EXPECT_NEAR(thumb.getRatio(), c.expectedRatio, kTolerance) << c.label;
        EXPECT_NEAR(thumb.getOffset(), c.expectedOffset, kTolerance) << c.label;
        EXPECT_LE(thumb.getOffset() + thumb.getRatio(), 1.0 + kTolerance) << c.label;
        EXPECT_NEAR(thumb.getDisplayedOffset(), thumb.getOffset(), kTolerance) << c.label;
        EXPECT_NEAR(thumb.getDisplayedLength(), thumb.getRatio(), kTolerance) << c.label;
    }
}

TEST(ScrollerThumbTest, RepeatingTheSameRatioChangesNothing)
{
    for (Mode mode : {Mode::KeepEnd, Mode::KeepCentre, Mode::KeepStart}) {
        CScrollerThumb thumb = thumbAt(0.3, 0.4);
        EXPECT_FALSE(resize(thumb, mode, 0.4, 0.0001, 0.2));
        // Compared exactly, since a refused resize must not even recompute the offset.
        EXPECT_EQ(thumb.getOffset(), 0.3);
        // A request below the minimum ratio that already holds it.
        CScrollerThumb atMinimum = thumbAt(0.3, 0.05);
        // The request is raised to the minimum before it is compared: 0.01 becomes 0.05, which the
        // thumb already has.
        EXPECT_FALSE(resize(atMinimum, mode, 0.01, 0.05, 0.2));
    }
}

TEST(ScrollerThumbTest, MinimumThumbFollowsTheWindowScale)
{
    // The minimum is 40 pixels times the scale, as a share of the bar: 40 / 200 is 0.2, and 80 /
    // 200 is 0.4. A 30-pixel bar would need more than its whole length and is capped at 1, which
    // is also the answer for a bar of length 0.
    EXPECT_DOUBLE_EQ(CScrollerThumb::minimumThumb(200.0, 1.0), 0.2);
    EXPECT_DOUBLE_EQ(CScrollerThumb::minimumThumb(200.0, 2.0), 0.4);
    EXPECT_DOUBLE_EQ(CScrollerThumb::minimumThumb(30.0, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(CScrollerThumb::minimumThumb(0.0, 1.0), 1.0);
}

// Content 100 times the visible size on a 200-pixel bar at scale 1: the thumb
// is drawn 40 pixels long, and however the offset walks from 0 to 0.99 the
// drawn thumb keeps the real range inside it and ends at 0.8.
TEST(ScrollerThumbTest, ShortRangeIsDrawnAtTheMinimumThumbAndStaysInsideIt)
{
    const double m = CScrollerThumb::minimumThumb(200.0, 1.0);
    struct Walk {
        double step;
        const char* label;
    };
    for (const Walk& walk : {Walk{0.99, "one jump"}, Walk{0.01, "small steps"}, Walk{0.0037, "odd steps"}}) {
        CScrollerThumb thumb;
        sync(thumb, 0.0, 0.01, m);
        EXPECT_NEAR(thumb.getRatio(), 0.01, kTolerance);
        EXPECT_NEAR(thumb.getDisplayedLength(), 0.2, kTolerance);
        EXPECT_NEAR(thumb.getDisplayedOffset(), 0.0, kTolerance);
        double previous = 0.0;
        // The bound lets the last request reach or pass 0.99 whatever the step, and setOffset
        // clamps it to 1 - 0.01. All three walks therefore finish at the same offset.
        for (double at = walk.step; at < 0.99 + walk.step; at += walk.step) {
            thumb.setOffset(at, true);
            const double start = thumb.getDisplayedOffset();
            // While the offset only grows, the drawn thumb must not jump back. The next two checks
            // keep the real range between its drawn ends.
            ASSERT_GE(start, previous - kTolerance) << walk.label << " at " << at;
            ASSERT_LE(start, thumb.getOffset() + kTolerance) << walk.label << " at " << at;
            ASSERT_GE(start + thumb.getDisplayedLength(), thumb.getOffset() + thumb.getRatio() - kTolerance)
                << walk.label << " at " << at;
            previous = start;
        }
        EXPECT_NEAR(thumb.getOffset(), 0.99, kTolerance) << walk.label;
        // A drawn length of 0.2 leaves 0.8 as the last possible start.
        EXPECT_NEAR(thumb.getDisplayedOffset(), 0.8, kTolerance) << walk.label;
        // And back to the start.
        thumb.setOffset(0.0, true);
        EXPECT_NEAR(thumb.getDisplayedOffset(), 0.0, kTolerance) << walk.label;
    }
}

// The drawn thumb moves at half the offset's speed, pushed only as far as
// the range must stay inside it.
TEST(ScrollerThumbTest, ThumbAtMinimumLagsTheRange)
{
    const double m = CScrollerThumb::minimumThumb(200.0, 1.0);
    CScrollerThumb thumb;
    sync(thumb, 0.0, 0.01, m);
    struct Step {
        double offset, displayed;
        const char* label;
    };
    // Each step starts from the drawn position the one before left, so the order counts. Going to
    // 0.5, half of the move gives 0.25, but the range ends at 0.51 and pushes the thumb to 0.31.
    // Going back to 0.2 takes off 0.15 and gives 0.16. Going to 0.1 would give 0.11, past the
    // range's start, so the thumb is pushed to 0.1.
    const Step steps[] = {
        {0.1, 0.05, "half of the move"},
        {0.5, 0.31, "pushed: the range ends at the thumb's end"},
        {0.2, 0.16, "back: half of the move"},
        {0.1, 0.1, "pushed: the range starts at the thumb's start"},
    };
    for (const Step& s : steps) {
        thumb.setOffset(s.offset, true);
        EXPECT_NEAR(thumb.getDisplayedOffset(), s.displayed, kTolerance) << s.label;
    }
}

TEST(ScrollerThumbTest, HandleDragsBelowTheMinimumThumbKeepTheDrawnEdge)
{
    const double m = 0.2;
    // Start handle: the drawn end stays while the ratio shrinks below m.
    CScrollerThumb start = thumbAt(0.5, 0.3);
    resize(start, Mode::KeepEnd, 0.1, 0.0001, m);
    // The range ended at 0.8, so a ratio of 0.1 starts at 0.7, while the drawn thumb covers 0.6 to
    // 0.8.
    EXPECT_NEAR(start.getOffset(), 0.7, kTolerance);
    EXPECT_NEAR(start.getDisplayedLength(), m, kTolerance);
    EXPECT_NEAR(start.getDisplayedOffset() + start.getDisplayedLength(), 0.8, kTolerance);
    // End handle: the drawn start stays while the ratio shrinks below m ...
    CScrollerThumb end = thumbAt(0.5, 0.3);
    resize(end, Mode::KeepStart, 0.1, 0.0001, m);
    EXPECT_NEAR(end.getOffset(), 0.5, kTolerance);
    EXPECT_NEAR(end.getDisplayedOffset(), 0.5, kTolerance);
    EXPECT_NEAR(end.getDisplayedLength(), m, kTolerance);
    // ... and is pushed when the growing range would leave the drawn thumb.
    CScrollerThumb pushed;
    // The real range is 0.5 to 0.55 inside a thumb drawn from 0.4 to 0.6. Growing to 0.15 moves
    // the range's end to 0.65, and a thumb 0.2 long must then start at 0.45.
    pushed.reset(0.5, 0.05, 0.4, m);
    resize(pushed, Mode::KeepStart, 0.15, 0.0001, m);
    EXPECT_NEAR(pushed.getDisplayedOffset(), 0.45, kTolerance);
}

// Whatever is asked, in any order, the invariants hold.
TEST(ScrollerThumbTest, RandomOperationsKeepTheInvariants)
{
    // The fixed seed makes a failure repeatable with the same standard library, and the printed
    // index tells which operation broke the invariant.
    std::mt19937 random(83);
    // Reaches past both 0 and 1, so the clamps are exercised as well as ordinary values.
    std::uniform_real_distribution<double> value(-0.5, 1.5);
    std::uniform_int_distribution<int> pick(0, 4);
    for (double m : {0.05, 0.2, 1.0}) {
        // One thumb goes through all 2000 operations, so each starts from whatever state the
        // earlier ones left.
        CScrollerThumb thumb;
        for (int i = 0; i < 2000; ++i) {
            // 0 and 1 set the offset with and without moving the drawn thumb; 2 to 4 resize with
            // the mode values -1, 0 and 1.
            const int op = pick(random);
            if (op == 0)
                thumb.setOffset(value(random), true);
            else if (op == 1)
                thumb.setOffset(value(random), false);
            else
                resize(thumb, Mode(op - 3), value(random), 0.001, m);
            // The single values are clamped and checked exactly; only the sums need the tolerance.
            ASSERT_GE(thumb.getOffset(), 0.0) << i;
            ASSERT_LE(thumb.getRatio(), 1.0) << i;
            ASSERT_LE(thumb.getOffset() + thumb.getRatio(), 1.0 + kTolerance) << i;
            ASSERT_GE(thumb.getDisplayedOffset(), 0.0) << i;
            ASSERT_LE(thumb.getDisplayedOffset() + thumb.getDisplayedLength(), 1.0 + kTolerance) << i;
        }
    }
}

TEST(ScrollerLayoutTest, SnapRoundsToAPixelHalvesAwayFromZero)
{
    struct Case {
        double in, out;
    };
    // 2.4999 already rounds up while 2.49 does not, so a value a hair short of a half counts as a
    // half.
    for (const Case c : {Case{2.5, 3.0}, Case{-2.5, -3.0}, Case{2.4999, 3.0}, Case{2.49, 2.0}, Case{7.0, 7.0}})
        EXPECT_EQ(CScrollerLayout::snap(c.in), c.out) << c.in;
}

TEST(ScrollerLayoutTest, ResizeableBarPlacesCapsHandlesAndZonesAtTheThumbEnds)
{
    CScrollerLayout::CInput in;
    in.length = 200.0;
    in.displayedOffset = 0.2525; // thumb 50.5 .. 150.5
    in.displayedLength = 0.5;
    in.offset = 0.3;
    in.ratio = 0.1;
    in.isResizeable = true;
    // By the expected spans, 3 and 5 are the end and start caps, 7 and 10 the end and start
    // handles. The body's length comes from the room between the caps and not from its image.
    in.imageLengths = {4.0, 3.0, 5.0, 7.0, 10.0};
    CScrollerLayout layout;
    ASSERT_TRUE(layout.compute(in));
    using L = CScrollerLayout;
    struct Expect {
        L::CSpan span, want;
        const char* label;
    };
    // Caps and body use snapped thumb ends, 51 and 151, so the body runs from 56 to 148. Handles
    // and zones use the unsnapped 50.5 and 150.5: the end handle starts at 150.5 - 7, and its zone
    // of 0.6 x 7 = 4.2 rounds to 4 and starts at 146.5.
    const Expect expects[] = {
        {layout.slots[L::kStartCap], {51.0, 5.0}, "start cap at the snapped start"},
        {layout.slots[L::kEndCap], {148.0, 3.0}, "end cap ends at the snapped end"},
        {layout.slots[L::kBody], {56.0, 92.0}, "body between the caps"},
        {layout.slots[L::kStartHandle], {50.5, 10.0}, "start handle"},
        {layout.slots[L::kEndHandle], {143.5, 7.0}, "end handle"},
        {layout.realRange, {60.0, 20.0}, "real range"},
        {layout.zones[L::kStartZone], {50.5, 6.0}, "start zone 0.6 x 10"},
        {layout.zones[L::kEndZone], {146.5, 4.0}, "end zone 0.6 x 7 rounded"},
        {layout.zones[L::kBodyZone], {56.5, 90.0}, "body zone between the handle zones"},
    };
    for (const Expect& e : expects) {
        EXPECT_NEAR(e.span.start, e.want.start, 1e-9) << e.label;
        EXPECT_NEAR(e.span.length, e.want.length, 1e-9) << e.label;
    }
}

TEST(ScrollerLayoutTest, FixedBarHasNoHandleZonesAndAShortBarNoLayout)
{
    // isResizeable keeps its default here. The handle images still have lengths, so the empty
    // handle slot and zones come from the bar being fixed, and the body zone takes the whole
    // thumb, 10 to 50.
    CScrollerLayout::CInput in;
    in.length = 100.0;
    in.displayedOffset = 0.1;
    in.displayedLength = 0.4;
    in.imageLengths = {4.0, 3.0, 5.0, 7.0, 10.0};
    CScrollerLayout layout;
    ASSERT_TRUE(layout.compute(in));
    EXPECT_DOUBLE_EQ(layout.zones[CScrollerLayout::kBodyZone].start, 10.0);
    EXPECT_DOUBLE_EQ(layout.zones[CScrollerLayout::kBodyZone].length, 40.0);
    EXPECT_DOUBLE_EQ(layout.zones[CScrollerLayout::kEndZone].length, 0.0);
    EXPECT_DOUBLE_EQ(layout.zones[CScrollerLayout::kStartZone].length, 0.0);
    EXPECT_DOUBLE_EQ(layout.slots[CScrollerLayout::kEndHandle].length, 0.0);
    // An empty zone contains no point, not even the thumb's end at 50.
    EXPECT_FALSE(layout.zones[CScrollerLayout::kEndZone].contains(50.0));

    // Only the length changes, so it alone makes compute return false.
    in.length = 0.09;
    CScrollerLayout tooShort;
    EXPECT_FALSE(tooShort.compute(in));
}

} // namespace
} // namespace zel::test
