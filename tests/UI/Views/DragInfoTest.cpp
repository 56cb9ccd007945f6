/*
 * Drives drags with scripted pointer moves and checks the step record after each update. A move
 * writes the event position into the window's input record; the next update turns the change since
 * the last position into device pixels and applies the shift factor and any limits, while a
 * follower takes its master's step instead. Limits have to be set after beginDrag, because
 * beginning a drag clears them. Drags on one window share its input record and its list of update
 * handlers, and a local drag leaves that list in its destructor, before TearDown destroys the
 * editor.
 */
#include "DragFixture.h"
#include "support/SystemHeapCounter.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace zel {
namespace {

using Axis = CDragInfo::Axis;
using test::ulpsBetween;


// The helpers work on the window's one input record, so moving one drag's pointer moves it for
// every other drag in the test. Offsets are screen points from the current event position, so
// successive moves add up.
class DragInfo : public test::DragTest {
protected:
    // Begins a plain drag (no cursor hiding) at the current pointer.
    void begin(CDragInfo& drag, Axis axis = Axis::Horizontal, CDragInfo* source = nullptr)
    {
        EXPECT_OK(drag.beginDrag(window, source, axis, false, false));
    }
    // Moves the pointer by (dx, dy) points and updates the drag.
    void move(CDragInfo& drag, double dx, double dy, bool shift = false)
    {
        // The pointer has to move first: update compares the event position with the last one
        // seen, so in the other order the motion would arrive one step late.
        pointerBy(dx, dy);
        drag.update(shift, true);
    }
    int32_t registrations(const CDragInfo& drag)
    {
        // Counts matches instead of stopping at the first, so a drag entered twice gives 2 and
        // can't pass for a single registration.
        int32_t n = 0;
        for (CHIDInfoUpdateHandler* h : hid().updateHandlers)
            n += h == &drag ? 1 : 0;
        return n;
    }
};

// The default precision of 0.5 gives a factor of about 0.2582, so 10 pixels become 2.58. The next
// step without shift is a plain 10: the distance held back by shift is not made up later. At
// precision 1 the factor is 0.1 and the same move gives 1.
TEST_F(DragInfo, ShiftScalesTheStepByTheShiftFactor)
{
    pointerAt(100, 100);
    CDragInfo drag;
    begin(drag);
    move(drag, 10, 0, true);
    EXPECT_LE(ulpsBetween(drag.getStep().dx, 2.581988897471611), 2) << drag.getStep().dx;
    move(drag, 10, -4, false);
    EXPECT_EQ(drag.getStep().dx, 10.0);
    EXPECT_EQ(drag.getStep().dy, -4.0);

    // The setting is read at every step.
    setShared("shift-key-precision", "1");
    move(drag, 10, 0, true);
    EXPECT_LE(ulpsBetween(drag.getStep().dx, 1.0), 2) << drag.getStep().dx;
}

TEST_F(DragInfo, DragCoordinatesAreDevicePixels)
{
    setBackingFactor(2.0);
    pointerAt(40, 30);
    CDragInfo drag;
    begin(drag, Axis::Vertical);
    EXPECT_EQ(drag.getStart().x, 80.0);
    EXPECT_EQ(drag.getStart().y, 60.0);
    move(drag, 0, 5);
    EXPECT_EQ(drag.getStep().dy, 10.0);
    EXPECT_EQ(drag.getStep().y, 10.0);
    move(drag, 3, 4);
    // The moves add up to (3, 9) points, or (6, 18) pixels. Distance is the straight line from the
    // start, about 18.97, and not the path length, which would be 10 + 10 = 20.
    EXPECT_DOUBLE_EQ(drag.getDistance(), std::sqrt(6.0 * 6.0 + 18.0 * 18.0));
    EXPECT_EQ(drag.getPointerPos().x, 86.0);
    EXPECT_EQ(drag.getPointerPos().y, 78.0);
}

// The two kinds of limit differ in what happens to the overshoot. A clamp drops it: at 3 after raw
// 4, a step of -1 gives 2 at once, and the delivered step stays the unclamped one. A range
// remembers it: raw positions 8, 13, 14, 11, 8 in 0..10 give 8, 10, 10, 10, 8, and the delivered
// steps are the differences between those, 8, 2, 0, 0, -2.
TEST_F(DragInfo, LimitsClampThePositionOrKeepItUnderThePointer)
{
    struct Case {
        const char* label;
        Axis axis;
        void (*limit)(CDragInfo&);
        std::vector<double> steps;
        std::vector<double> delivered;
        std::vector<double> positions;
    };
    const Case cases[] = {
        {"clamp, high limit 3",
         Axis::Horizontal,
         // Bounds 0..10 and an item at 7, 1 wide: x from -8 to 3.
         [](CDragInfo& d) { d.setLimitsFromRects({0, 0, 10, 10}, {7, 0, 1, 1}); },
         {2, 2, -1},
         {2, 2, -1},
         {2, 3, 2}},
        {"range 0..10",
         Axis::Horizontal,
         [](CDragInfo& d) { d.setLimits(0, 10); },
         {8, 5, 1, -3, -3},
         {8, 2, 0, 0, -2},
         {8, 10, 10, 10, 8}}, // back under the pointer once it is back inside
        {"range 0..10 below the low limit",
         Axis::Horizontal,
         [](CDragInfo& d) { d.setLimits(0, 10); },
         {-4, 3, 2, 1},
         {0, 0, 1, 1},
         {0, 0, 1, 2}},
        {"range -5..5 on the vertical axis",
         Axis::Vertical,
         [](CDragInfo& d) { d.setLimits(-5, 5); },
         {-7, 1, 3, 20},
         {-5, 0, 2, 8},
         {-5, -5, -3, 5}},
        {"no limits", Axis::Horizontal, [](CDragInfo&) {}, {-7, 30}, {-7, 30}, {-7, 23}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pointerAt(500, 500);
        CDragInfo drag;
        begin(drag, c.axis);
        c.limit(drag);
        double raw = 0;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const bool vertical = c.axis == Axis::Vertical;
            move(drag, vertical ? 0 : c.steps[i], vertical ? c.steps[i] : 0);
            raw += c.steps[i];
            const CDragInfo::CStep& s = drag.getStep();
            EXPECT_EQ(vertical ? s.dy : s.dx, c.delivered[i]);
            EXPECT_EQ(vertical ? s.y : s.x, c.positions[i]);
            // The raw position is the plain sum of the steps in both modes, whatever the limits
            // did to the position.
            EXPECT_EQ(vertical ? s.rawY : s.rawX, raw);
            EXPECT_EQ(vertical ? s.dx : s.dy, 0.0); // the other axis stays still
        }
    }
}

// The side follows from the sign of the current position: zero or below sets a low limit there,
// above zero a high one. The row at 0.0 pins the boundary case to the low side.
TEST_F(DragInfo, OneSidedLimitSitsAtThePositionOnTheDragAxis)
{
    const struct {
        Axis axis;
        double at;
        bool low;
    } cases[] = {
        {Axis::Horizontal, -0.3, true},
        {Axis::Horizontal, 0.0, true},
        {Axis::Horizontal, 2.5, false},
        {Axis::Vertical, 4.0, false},
        {Axis::Vertical, -1.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.at) + (c.axis == Axis::Vertical ? " vertical" : " horizontal"));
        pointerAt(0, 0);
        CDragInfo drag;
        begin(drag, c.axis);
        // A two-sided range is set first so that the checks below show both its ends and its range
        // mode gone.
        drag.setLimits(-100, 100); // replaced whole
        const bool vertical = c.axis == Axis::Vertical;
        move(drag, vertical ? 0 : c.at, vertical ? c.at : 0);
        drag.setOneSidedLimit();
        EXPECT_FALSE(drag.isRangeMode());
        const bool lowOn = vertical ? drag.isLimitLowY() : drag.isLimitLowX();
        const bool highOn = vertical ? drag.isLimitHighY() : drag.isLimitHighX();
        EXPECT_EQ(lowOn, c.low);
        EXPECT_EQ(highOn, !c.low);
        EXPECT_EQ(c.low ? (vertical ? drag.limitLowY() : drag.limitLowX())
                        : (vertical ? drag.limitHighY() : drag.limitHighX()),
                  c.at);
        // Nothing on the other axis.
        EXPECT_FALSE(vertical ? drag.isLimitLowX() || drag.isLimitHighX() : drag.isLimitLowY() || drag.isLimitHighY());

        // Further on accumulates nothing; back acts at once.
        const double further = c.low ? -5 : 5;
        move(drag, vertical ? 0 : further, vertical ? further : 0);
        EXPECT_EQ(vertical ? drag.getStep().y : drag.getStep().x, c.at);
        // From -0.3 the move of -5 is dropped, so +5 leads to 4.7. Had the overshoot been kept,
        // the position would only be back at -0.3.
        move(drag, vertical ? 0 : -further, vertical ? -further : 0);
        EXPECT_NEAR(vertical ? drag.getStep().y : drag.getStep().x, c.at - further, 1e-12);
    }
}

// The limits are offsets from the item's starting place. The low ones let its far edge reach the
// near edge of the bounds (x: 10 - 30 - 16 = -36), the high ones let its near edge reach the far
// edge (y: 20 + 50 - 40 = 30). Both axes are limited, although the drag axis is horizontal.
TEST_F(DragInfo, LimitsFromRectsLetTheItemMoveUntilItsEdgeTouches)
{
    pointerAt(0, 0);
    CDragInfo drag;
    begin(drag);
    drag.setLimits(0, 1);
    drag.setLimitsFromRects({10, 20, 100, 50}, {30, 40, 16, 8});
    EXPECT_FALSE(drag.isRangeMode());
    EXPECT_TRUE(drag.isLimitLowX() && drag.isLimitLowY() && drag.isLimitHighX() && drag.isLimitHighY());
    EXPECT_EQ(drag.limitLowX(), 10 - 30 - 16);
    EXPECT_EQ(drag.limitLowY(), 20 - 40 - 8);
    EXPECT_EQ(drag.limitHighX(), 10 + 100 - 30);
    EXPECT_EQ(drag.limitHighY(), 20 + 50 - 40);
    move(drag, -1000, 1000);
    EXPECT_EQ(drag.getStep().x, -36.0);
    EXPECT_EQ(drag.getStep().y, 30.0);
}

TEST_F(DragInfo, AFollowerCopiesItsMastersStepThenAppliesItsOwnLimits)
{
    pointerAt(200, 100);
    CDragInfo master, follower;
    begin(master);
    pointerAt(0, 0); // the follower starts where its master started
    begin(follower, Axis::Horizontal, &master);
    EXPECT_EQ(follower.getStart().x, 200.0);
    EXPECT_EQ(follower.getStart().y, 100.0);
    follower.setLimits(0, 5);

    // Puts the pointer back where the master began; otherwise the master's first step would
    // include the jump to (0, 0).
    pointerAt(200, 100);
    const double steps[] = {3, 4, -1, -9};
    const double followerSteps[] = {3, 2, 0, -5};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        move(master, steps[i], 0.5);
        // The master has to be updated first, since the follower reads the step it just made.
        // Master positions 3, 7, 6, -3 fall in the follower's range 0..5 as 3, 5, 5, 0, hence the
        // steps 3, 2, 0, -5.
        follower.update(true, true); // its own shift switch plays no part
        EXPECT_EQ(follower.getLast().x, master.getLast().x);
        EXPECT_EQ(follower.getStep().rawX, master.getStep().x);
        EXPECT_EQ(follower.getStep().dx, followerSteps[i]);
        EXPECT_EQ(follower.getStep().dy, 0.5);
    }
    EXPECT_EQ(follower.getStep().x, 0.0);
}

TEST_F(DragInfo, AProgramCursorMoveCountsAsNoMotion)
{
    pointerAt(100, 100);
    CDragInfo drag;
    begin(drag);
    move(drag, 6, 0);
    EXPECT_EQ(drag.getStep().x, 6.0);
    // What the window does when it moves the cursor itself.
    pointerAt(900, 700);
    // The handler makes the drag take the new event position as its last one. Without this call
    // the update below would see a step of 794 from 106 to 900.
    for (CHIDInfoUpdateHandler* handler : hid().updateHandlers)
        handler->onHIDInfoUpdate();
    drag.update(false, true);
    EXPECT_EQ(drag.getStep().dx, 0.0);
    EXPECT_EQ(drag.getStep().x, 6.0);
    move(drag, 1, 0);
    EXPECT_EQ(drag.getStep().x, 7.0);
}

// Beginning a running drag again keeps its single entry and its place in the list, and ending one
// removes that entry alone.
TEST_F(DragInfo, ARunningDragIsRegisteredOnce)
{
    pointerAt(10, 10);
    CDragInfo first, second;
    begin(first);
    begin(second);
    begin(first); // again while it runs
    ASSERT_EQ(hid().updateHandlers.count(), 2);
    EXPECT_EQ(hid().updateHandlers[0], &first);
    EXPECT_EQ(hid().updateHandlers[1], &second);

    first.endDrag();
    EXPECT_FALSE(first.isActive());
    EXPECT_EQ(registrations(first), 0);
    EXPECT_EQ(registrations(second), 1);
    first.endDrag(); // nothing runs: nothing happens
    // An ended drag ignores updates, so its step stays at zero even though the pointer moves.
    move(first, 5, 5);
    EXPECT_EQ(first.getStep().dx, 0.0);
    {
        CDragInfo third;
        begin(third);
        EXPECT_EQ(hid().updateHandlers.count(), 2);
    } // the destructor ends its drag
    ASSERT_EQ(hid().updateHandlers.count(), 1);
    EXPECT_EQ(hid().updateHandlers[0], &second);
}

// Scale and limits last for one drag: a new one starts at scale 1 without limits, from the current
// pointer at (4, 2).
TEST_F(DragInfo, BeginAndEndStartFromAFreshStepRecord)
{
    pointerAt(0, 0);
    CDragInfo drag;
    begin(drag);
    drag.scale = 3.0;
    drag.setLimits(-1, 1);
    move(drag, 4, 2);
    drag.endDrag();
    EXPECT_EQ(drag.getStep().x, 0.0);
    EXPECT_EQ(drag.getStep().rawX, 0.0);
    EXPECT_EQ(drag.getSource(), nullptr);
    begin(drag);
    EXPECT_EQ(drag.scale, 1.0);
    EXPECT_FALSE(drag.isRangeMode());
    EXPECT_FALSE(drag.isLimitLowX() || drag.isLimitHighX());
    EXPECT_EQ(drag.getStart().x, 4.0);
    EXPECT_EQ(drag.getStart().y, 2.0);
}

TEST_F(DragInfo, WithoutGlobalSettingsTheMissingObjectIsLoggedOnceAndShiftIsIgnored)
{
    // A second editor without "ui.global-settings".
    CObject* ui = test::addInitialised(root, "core:object", "ui");
    CView* bare = addWindow(ui);
    ASSERT_NE(bare, nullptr);
    CHIDInfo& bareHid = bare->getWindowSharedData()->getHIDInfo();
    log.clear();

    CDragInfo drag;
    EXPECT_OK(drag.beginDrag(bare, nullptr, Axis::Horizontal, true, true));
    size_t notFound = 0, nullUse = 0;
    for (const std::string& line : log.texts) {
        notFound += line.find("Target object not found: ui.global-settings") != std::string::npos;
        nullUse += line.find("NULL pointer usage detected!") != std::string::npos;
    }
    EXPECT_EQ(notFound, 1u);
    EXPECT_EQ(nullUse, 1u);

    log.clear();
    // Setting the event position alone is enough to move the drag; the pointer position is left as
    // it was.
    bareHid.eventX = 10;
    drag.update(true, true);
    EXPECT_EQ(drag.getStep().dx, 10.0);
    drag.endDrag();
    // The streamed text is evaluated on failure, when there is a line, so front() is not reached
    // on an empty list.
    EXPECT_TRUE(log.texts.empty()) << log.texts.front();
}

TEST_F(DragInfo, UpdateAllocatesNothing)
{
    // Without a working counter, a result of 0 would prove nothing.
    ASSERT_TRUE(test::SystemHeapCounter::isAvailable());
    pointerAt(0, 0);
    CDragInfo master, follower;
    begin(master);
    begin(follower, Axis::Horizontal, &master);
    master.setLimits(-50, 50);
    follower.setOneSidedLimit();
    pointerAt(3, 1);
    test::SystemHeapCounter::begin();
    // Shift alternates from step to step, so both the scaled and the plain path are measured,
    // along with the range and the one-sided limit.
    for (int i = 0; i < 20; ++i) {
        pointerBy(i % 3 - 1, 1);
        master.update(i % 2 == 0, true);
        follower.update(false, true);
    }
    EXPECT_EQ(test::SystemHeapCounter::end(), 0);
}

} // namespace
} // namespace zel
