// The mouse-move notifier between recording views: every pointer event
// handed on to the parent unchanged, only the configured events run on the
// target, the parameters kept, and a failure of the parent stopping the
// forwarding.

#include "OverlaysFixture.h"

#include "UI/Controls/CMouseMoveNotifier.h"
#include "support/EventLogView.h"

namespace zel::test {
namespace {

// Runs pointer events by name on a notifier that sits beside a target view under one parent, and
// compares what reached those two with a shared event log. The log views find that log through a
// global pointer, which is set before they are created and cleared when the test ends. Each log
// line names the view and the event, followed by the parameters if there are any. Taking the lines
// also empties the log, so every comparison starts from the previous take.
inline const CCreatorRecord kNotifierClasses[] = {
    {CMouseMoveNotifier::kTag, &CMouseMoveNotifier::create, &CMouseMoveNotifier::bindClass},
    {CEventLogView::kTag, &CEventLogView::create, &CEventLogView::bindClass},
};

using Lines = std::vector<std::string>;
using Pointer = CMouseMoveNotifier::Pointer;

// The notifier "n" and "target" are siblings, which is why the tests reach the target as
// "^.target": up to the parent, then down.
class MouseMoveNotifierTest : public FramesTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kNotifierClasses);
        FramesTest::SetUp();
        CViewEventLog::current() = &events;
        parent = addView(main, "parent", {}, nullptr, CEventLogView::kTag);
        addView(parent, "target", {}, nullptr, CEventLogView::kTag);
    }
    void TearDown() override
    {
        // The log is a member of this fixture, so the global pointer must not outlive the test.
        CViewEventLog::current() = nullptr;
        FramesTest::TearDown();
    }
    CMouseMoveNotifier* notifier(const Attrs& attrs)
    {
        std::vector<std::pair<std::string, std::string>> all(attrs.begin(), attrs.end());
        auto* n = dynamic_cast<CMouseMoveNotifier*>(addView(parent, "n", all, nullptr, CMouseMoveNotifier::kTag));
        EXPECT_NE(n, nullptr);
        // Drops whatever was logged while the notifier was being made, so tests see only the
        // events they send.
        events.take();
        return n;
    }
    // Relies on the enum's order: kMove and the values after it carry parameters, those before it
    // do not. A new value has to be placed on the right side of kMove.
    static bool hasData(Pointer p) { return int32_t(p) >= int32_t(Pointer::kMove); }
    static CError* send(CObject* n, Pointer p, CAttrMap& args)
    {
        const CString event(CMouseMoveNotifier::eventName(p));
        return hasData(p) ? n->runEvent(event, args) : n->runEvent(event);
    }
    static CAttrMap pointerArgs()
    {
        CAttrMap args;
        args.get("x").setDouble(12.5);
        args.get("y").setDouble(7);
        // The negative delta and the fractional x would expose a lost sign or a rounding to whole
        // numbers on the way.
        args.get("delta").setDouble(-3);
        return args;
    }

    CViewEventLog events;
    CView* parent = nullptr;
};

TEST_F(MouseMoveNotifierTest, TheParentReceivesEveryPointerEventAsItCame)
{
    CMouseMoveNotifier* n = notifier({{"is-send-to-parent", "true"}});
    Lines expected;
    for (int32_t i = 0; i < CMouseMoveNotifier::kPointerCount; ++i) {
        const auto p = Pointer(i);
        // A fresh map for each event, so that a change made to one cannot leak into the next.
        CAttrMap args = pointerArgs();
        ASSERT_OK(send(n, p, args));
        // The log prints delta, x, y, which is not the order in which pointerArgs sets them.
        expected.push_back(std::string("parent/") + CMouseMoveNotifier::eventName(p) +
                           (hasData(p) ? " delta=-3.0000 x=12.5000 y=7.0000" : ""));
    }
    EXPECT_EQ(events.take(), expected);
}

TEST_F(MouseMoveNotifierTest, OnlyTheConfiguredEventsRunOnTheTarget)
{
    // Sending to the parent is not switched on here, so the log holds no parent lines at all.
    CMouseMoveNotifier* n = notifier({{"target-view", "^.target"},
                                      {"mouse-enter-event", "mouse-enter"},
                                      {"mouse-exit-event", "mouse-exit"}});
    for (int32_t i = 0; i < CMouseMoveNotifier::kPointerCount; ++i) {
        CAttrMap args = pointerArgs();
        ASSERT_OK(send(n, Pointer(i), args));
    }
    EXPECT_EQ(events.take(), (Lines{"target/mouse-enter", "target/mouse-exit"}));
}

TEST_F(MouseMoveNotifierTest, AForwardedWheelKeepsItsDelta)
{
    CMouseMoveNotifier* n =
        notifier({{"is-send-to-parent", "true"}, {"target-view", "^.target"}, {"mouse-wheel-event", "mouse-wheel"}});
    CAttrMap args = pointerArgs();
    ASSERT_OK(send(n, Pointer::kWheel, args));
    // The parent comes first and the target second, both with the same parameters.
    EXPECT_EQ(events.take(), (Lines{"parent/mouse-wheel delta=-3.0000 x=12.5000 y=7.0000", "target/mouse-wheel delta=-3.0000 x=12.5000 y=7.0000"}));
}

TEST_F(MouseMoveNotifierTest, AFailureStopsTheForwardingAndReachesTheCaller)
{
    CMouseMoveNotifier* n = notifier(
        {{"is-send-to-parent", "true"}, {"target-view", "^.target"}, {"mouse-press-event", "mouse-press"},
         {"mouse-release-event", "no-such-event"}});
    // The parent logs the press and then fails it, so its line appears while the target's does
    // not.
    events.failWith = {"parent/mouse-press"};
    CAttrMap args = pointerArgs();
    EXPECT_NE(takeMessage(send(n, Pointer::kPress, args)).find("failed: parent/mouse-press"), std::string::npos);
    EXPECT_EQ(events.take(), (Lines{"parent/mouse-press delta=-3.0000 x=12.5000 y=7.0000"}));

    events.failWith.clear();
    // The parent now succeeds, and the error comes from the target, which does not know the
    // configured event name; it reaches the caller in the same way.
    EXPECT_NE(takeMessage(send(n, Pointer::kRelease, args)).find("Unknown event 'no-such-event'."), std::string::npos);
}

TEST_F(MouseMoveNotifierTest, ATargetThatDoesNotResolveMeansNoConfiguredEvents)
{
    CMouseMoveNotifier* n = notifier({{"target-view", "^.nowhere"}, {"mouse-enter-event", "mouse-enter"}});
    // An unresolved target is not an error: the event succeeds and runs nothing.
    ASSERT_OK(n->runEvent(CString("mouse-enter")));
    EXPECT_EQ(events.take(), Lines{});
}

} // namespace
} // namespace zel::test
