/*
 * Sends control events to views and checks which attached commands run, how the hover state
 * changes and which errors come back. One table of events drives both the check of the class's
 * event table and the check of the commands, so the two cannot drift apart. The hover tests rely
 * on the order inside an event: commands first, then the state, with a failing command ending the
 * event before the state changes. Commands report through the shared trace, which tests clear
 * between steps. The last tests cover the flags read from attributes and the message sent to the
 * window when focus is released.
 */
#include "UI/Views/ViewBehaviourFixture.h"

namespace zel::test {
namespace {

using ControlEvents = ViewBehaviourTest;

// The nineteen control events: whether they take the event's arguments and
// whether the base runs the commands attached to them.
const struct {
    const char* event;
    // Independent of the flag after it: "focus" takes arguments but runs no commands, while
    // "mouse-enter" runs commands without taking arguments.
    bool withArgs;
    bool runsCommands;
} kControlEvents[] = {
    {"blur", false, false},
    {"focus", true, false},
    {"key-press", true, false},
    {"key-release", true, false},
    {"mouse-cancel", false, true},
    {"mouse-cancel-r", false, true},
    {"mouse-enter", false, true},
    {"mouse-enter-top", false, false},
    {"mouse-exit", false, true},
    {"mouse-exit-top", false, false},
    {"mouse-top-exit", false, false},
    {"mouse-move", true, true},
    {"mouse-press", true, true},
    {"mouse-press-r", true, true},
    {"mouse-release", true, true},
    {"mouse-release-r", true, true},
    {"mouse-wheel", true, false},
    {"mouse-xbutton-press", true, false},
    {"mouse-xbutton-release", true, false},
};

TEST_F(ControlEvents, EveryViewHasTheNineteenEventsAndTheClickThroughAttribute)
{
    const CEventTable* events = main->getClassEventTable();
    ASSERT_NE(events, nullptr);
    for (const auto& e : kControlEvents) {
        SCOPED_TRACE(e.event);
        const CEventEntry* entry = events->lookup(CString(e.event));
        ASSERT_NE(entry, nullptr);
        // The entry's field is compared with zero first, so that any nonzero value counts as true.
        EXPECT_EQ(entry->withArgs != 0, e.withArgs);
    }
    EXPECT_NE(main->getClassAttrTable()->lookup(CString("is-click-through")), nullptr);
}

TEST_F(ControlEvents, TheMouseEventsRunTheirCommandsWithTheirArgumentsAndTheOthersRunNone)
{
    CView* button = view("ui.main.button");
    // All commands are attached before the first event is sent, so an event that set off another
    // one's command would show up in its trace.
    for (const auto& e : kControlEvents)
        command(button, e.event,
                {{"on-event", e.event},
                 {"run-event", "select"},
                 {"run-event-target", "ui.target"},
                 {"run-event-forward-params", "x"}});
    for (const auto& e : kControlEvents) {
        SCOPED_TRACE(e.event);
        trace().clear();
        CAttrMap args;
        args.get("x").setText("5");
        EXPECT_OK(button->runEvent(CString(e.event), args));
        Trace expected;
        // Every event is sent with x=5, but one that takes no arguments has nothing to forward, so
        // its command arrives without the x.
        if (e.runsCommands)
            expected.push_back(e.withArgs ? "target.select x=5" : "target.select");
        EXPECT_EQ(trace(), expected);
    }
}

TEST_F(ControlEvents, EnteringAndLeavingRunTheCommandsBeforeTheHoverState)
{
    CView* button = view("ui.main.button");
    // Each runs only while "hover" still has its value from before.
    command(button, "enter",
            {{"on-event", "mouse-enter"},
             {"condition-state-unset", "hover"},
             {"run-event", "show"},
             {"run-event-target", "ui.target"}});
    // The two conditions are opposites: entering needs "hover" unset, leaving needs it set. If the
    // state changed before the commands ran, neither condition would hold and the trace would stay
    // empty.
    command(button, "exit",
            {{"on-event", "mouse-exit"},
             {"condition-state-set", "hover"},
             {"run-event", "open"},
             {"run-event-target", "ui.target"}});
    EXPECT_OK(button->runEvent(CString("mouse-enter")));
    settle();
    EXPECT_TRUE(button->isStateSet(CString("hover")));
    EXPECT_EQ(look(button), "hover|Hover|");
    EXPECT_OK(button->runEvent(CString("mouse-exit")));
    settle();
    EXPECT_FALSE(button->isStateSet(CString("hover")));
    EXPECT_EQ(look(button), "||");
    EXPECT_EQ(trace(), Trace({"target.show", "target.open"}));
}

TEST_F(ControlEvents, AFailingEnterCommandLeavesTheHoverStateAlone)
{
    CView* button = view("ui.main.button");
    command(button, "enter", {{"on-event", "mouse-enter"}, {"run-event", "fail"}, {"run-event-target", "ui.target"}});
    EXPECT_EQ(message(button->runEvent(CString("mouse-enter"))), "Refused.");
    EXPECT_FALSE(button->isStateSet(CString("hover")));

    // The second argument is not the new value of the state: this call sets "hover", which the
    // failed exit below must then leave set.
    ASSERT_OK(button->setState(CString("hover"), false));
    command(button, "exit", {{"on-event", "mouse-exit"}, {"run-event", "fail"}, {"run-event-target", "ui.target"}});
    EXPECT_EQ(message(button->runEvent(CString("mouse-exit"))), "Refused.");
    EXPECT_TRUE(button->isStateSet(CString("hover")));
}

TEST_F(ControlEvents, AViewWithoutRecordGetsNoHoverState)
{
    CView* plain = view("ui.main.plain");
    EXPECT_OK(plain->runEvent(CString("mouse-enter")));
    CAttrMap args;
    EXPECT_OK(plain->runEvent(CString("mouse-press"), args));
    // Neither event creates a record for a view that has none; both just succeed.
    EXPECT_EQ(data(plain), nullptr);
    EXPECT_TRUE(trace().empty());
}

// The command destroys the view whose event is still running, so the event has to stop there,
// without touching the hover state, and still return no error.
TEST_F(ControlEvents, AnEnterCommandThatDestroysTheViewEndsTheEvent)
{
    CView* closer = view("ui.main.closer");
    command(closer, "leave",
            {{"on-event", "mouse-enter"},
             {"run-event", "destroy"},
             {"run-event-target", "ui.target"},
             {"run-event-params", "^.params"}});
    EXPECT_OK(closer->runEvent(CString("mouse-enter")));
    // Looked up again by path, because the pointer in closer no longer refers to a living view.
    EXPECT_EQ(object("ui.main.closer"), nullptr);
}

TEST_F(ControlEvents, TheFlagsAreReadAtInitAndOnlyClickThroughFollowsLaterChanges)
{
    const char* flags[] = {"is-click-through", "is-focusable", "is-intercepting", "is-intercepting-allow-childs",
                           "is-intercepting-hover-other"};
    // The results are compared by position, so the getters must stay in the same order as the
    // names in flags.
    const auto read = [](CView* v) {
        return std::vector<bool>{v->isClickThrough(), v->isFocusable(), v->isIntercepting(),
                                 v->isInterceptingAllowChilds(), v->isInterceptingHoverOther()};
    };
    for (size_t i = 0; i < std::size(flags); ++i) {
        SCOPED_TRACE(flags[i]);
        auto* v = static_cast<CView*>(make(main, "ui:view", "flags", {{flags[i], "true"}}));
        std::vector<bool> expected(std::size(flags), false);
        // Only the flag given at creation may be true, which also shows that no getter reads a
        // neighbouring attribute.
        expected[i] = true;
        EXPECT_EQ(read(v), expected);
        // The next round makes a view of the same name under the same parent, so this one has to
        // go first.
        CObject::destroy(v);
    }
    auto* v = static_cast<CView*>(make(main, "ui:view", "flags", {{"is-intercepting", "nonsense"}}));
    EXPECT_EQ(read(v), std::vector<bool>(std::size(flags), false));
    for (const char* flag : flags)
        ASSERT_OK(v->setAttribute(CString(flag), CString("true")));
    // All five attributes are now "true", yet only the first getter follows; the other four keep
    // what was read at creation.
    EXPECT_EQ(read(v), std::vector<bool>({true, false, false, false, false}));
    // Text that is not a boolean counts as false, so it switches the flag off again instead of
    // leaving it on.
    ASSERT_OK(v->setAttribute(CString("is-click-through"), CString("nonsense")));
    EXPECT_FALSE(v->isClickThrough());
}

TEST_F(ControlEvents, ReleasingTheFocusTellsTheWindowOfTheTree)
{
    CView* inner = view("ui.main.panel.inner");
    EXPECT_OK(inner->releaseFocus()); // the recording window
    ASSERT_OK(main->setAttribute(CString("window"), CString("ui.window")));
    EXPECT_OK(inner->releaseFocus());
    // Two releases but one entry: the first went to the recording window, which does not write to
    // this trace.
    EXPECT_EQ(trace(), Trace({"window.focus-lost"}));

    trace().clear();
    // An empty path and one that leads to no object both mean there is no window to tell, which is
    // not an error.
    for (const char* window : {"", "ui.nowhere"}) {
        ASSERT_OK(main->setAttribute(CString("window"), CString(window)));
        EXPECT_OK(inner->releaseFocus());
    }
    EXPECT_TRUE(trace().empty());

    // A window without the handler: its error comes back.
    ASSERT_OK(main->setAttribute(CString("window"), CString("ui.main")));
    EXPECT_EQ(message(inner->releaseFocus()), "Unknown event 'focus-lost'.");
}

} // namespace
} // namespace zel::test
