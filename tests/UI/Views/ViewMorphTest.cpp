// State morphing: the easing, the look morph with its periods and
// hand-overs, the attribute morphs of "opacity" and "width", the timer on
// the window's render events and "state-ready" once everything has arrived.

#include "UI/Views/CViewColors.h"
#include "UI/Views/ViewBehaviourFixture.h"

#include <cmath>

namespace zel::test {
namespace {

// Drives morphs by hand: the tests set the shared clock and raise the window's render event
// themselves, so each step happens at an exact time and nothing waits. Finished morphs are counted
// through the trace, where "state-ready" shows up as a line of the target.
class ViewMorphs : public ViewBehaviourTest {
protected:
    void SetUp() override
    {
        // The base has to run first, because the object lookup and the recorder used below depend
        // on what it sets up.
        ViewBehaviourTest::SetUp();
        clock = dynamic_cast<CWindowSharedData*>(object("ui.window-shared-data"));
        // The fixture's recorder plays the part of the window: render events are raised on it, and
        // the morphs listen there.
        window = recorder;
        ASSERT_NE(clock, nullptr);
        ASSERT_NE(window, nullptr);
        start = clock->getCurrentTime();
    }
    // One render event of the window at `seconds` after the start.
    void renderAt(double seconds)
    {
        // The clock has to be set before the event is raised, because the listeners work out their
        // position from the time they find then.
        clock->setCurrentTime(start + seconds);
        ASSERT_OK(window->raiseEvent(CString("render")));
    }
    // A view under main with "state-ready" recorded as "target.show" and
    // one state "s" laying `stateAttrs` over it.
    CView* morphing(const char* name, ViewAttrs own, ViewAttrs stateAttrs)
    {
        auto* v = static_cast<CView*>(make(main, "ui:view", name, own));
        make(v, "ui:view-state", "s", stateAttrs);
        command(v, "ready", {{"on-event", "state-ready"}, {"run-event", "show"}, {"run-event-target", "ui.target"}});
        return v;
    }
    // This counts over the whole trace and not for one view. A test with several views has to
    // compare against the count it had before.
    size_t readyCount() const { return size_t(std::count(trace().begin(), trace().end(), "target.show")); }

    CWindowSharedData* clock = nullptr;
    CObject* window = nullptr;
    double start = 0.0;
};

TEST(ViewMorphEasing, SineEasedPositionsOfAPeriod)
{
    struct Row {
        double now, expected;
    };
    // The values follow (1 - cos(pi t)) / 2: a quarter of the way gives (1 - 0.7071) / 2 = 0.1464,
    // and half gives 0.5. Times before and after the period are held at 0 and 1.
    for (const Row& row : {Row{10.0, 0.0}, Row{10.25, 0.1464466094}, Row{10.5, 0.5}, Row{10.75, 0.8535533906},
                           Row{11.0, 1.0}, Row{9.0, 0.0}, Row{12.0, 1.0}})
        EXPECT_NEAR(CViewBaseState::easedPosition(10.0, 11.0, row.now), row.expected, 1e-9) << row.now;
    // A period that is empty or runs backwards counts as finished, even at a time before its
    // start. This also keeps the division by its length from being reached with zero.
    EXPECT_EQ(CViewBaseState::easedPosition(10.0, 10.0, 5.0), 1.0) << "an empty period";
    EXPECT_EQ(CViewBaseState::easedPosition(10.0, 9.0, 5.0), 1.0);
}

TEST_F(ViewMorphs, AZeroLengthLookMorphHandsOverAtOnceAndEndsOnTheNextRender)
{
    CView* button = view("ui.main.button");
    command(button, "ready", {{"on-event", "state-ready"}, {"run-event", "show"}, {"run-event-target", "ui.target"}});
    EXPECT_OK(button->setState(CString("hover"), false));
    // The look has changed already, but the morph still counts as running. Only a render event
    // ends it and lets "state-ready" out, even when the length is zero.
    EXPECT_EQ(look(button), "hover|Hover|");
    EXPECT_TRUE(data(button)->isLookMorphing);
    EXPECT_EQ(readyCount(), 0u);
    renderAt(0.0);
    EXPECT_FALSE(data(button)->isLookMorphing);
    EXPECT_EQ(readyCount(), 1u);
    renderAt(0.1);
    EXPECT_EQ(readyCount(), 1u) << "no longer listening";
}

TEST_F(ViewMorphs, AskingForTheShownLookWhileIdleEndsAtOnce)
{
    CView* button = view("ui.main.button");
    command(button, "ready", {{"on-event", "state-ready"}, {"run-event", "show"}, {"run-event-target", "ui.target"}});
    EXPECT_OK(button->applyStates(false));
    EXPECT_FALSE(data(button)->isLookMorphing);
    // No render has been raised yet, so the event must have come out of applyStates itself. The
    // render after it must not add another.
    EXPECT_EQ(readyCount(), 1u);
    renderAt(0.1);
    EXPECT_EQ(readyCount(), 1u);
}

TEST_F(ViewMorphs, ALookAskedForDuringAPeriodIsTheNextPeriodsTarget)
{
    auto* v = static_cast<CView*>(make(main, "ui:view", "fader", {{"color-state", "Base"}, {"morph-duration", "1"}}));
    // The colour state of this state is added to the view's own, which gives "BaseA". The one of
    // "b" starts with a slash and replaces it, which gives just "B".
    make(v, "ui:view-state", "a", {{"state-name", "a"}, {"state-attrs", "color-state"}, {"color-state", "A"},
                                   {"morph-duration", "1"}});
    make(v, "ui:view-state", "b", {{"state-name", "b"}, {"state-attrs", "color-state"}, {"color-state", "/B"},
                                   {"morph-duration", "1"}});
    clock->setCurrentTime(start);
    EXPECT_OK(v->setState(CString("a"), false));
    EXPECT_EQ(str(data(v)->targetLook.colorState), "BaseA");
    renderAt(0.5);
    EXPECT_NEAR(data(v)->morphPosition, 0.5, 1e-9);
    clock->setCurrentTime(start + 0.5);
    // Both changes fall into the running period. They do not bend it towards a new target; what
    // the states ask for is picked up at the hand-over.
    EXPECT_OK(v->unsetState(CString("a"), false));
    EXPECT_OK(v->setState(CString("b"), false));
    EXPECT_EQ(str(data(v)->targetLook.colorState), "BaseA") << "the running period goes on";
    EXPECT_EQ(str(data(v)->currentLook.colorState), "Base");

    // easedPosition gives 0.9455 at 0.85 and 0.9524 at 0.86, so the hand-over comes between these
    // two and well before the end of the period at 1.0.
    renderAt(0.85);
    EXPECT_EQ(str(data(v)->currentLook.colorState), "Base") << "0.85 is below the hand-over";
    renderAt(0.86);
    EXPECT_EQ(str(data(v)->currentLook.colorState), "BaseA");
    EXPECT_EQ(str(data(v)->targetLook.colorState), "B");
    // The next period starts at the render that handed over and not at the planned end of the
    // first one, and it runs its full second from there: 0.86 to 1.86.
    EXPECT_EQ(data(v)->morphStart, start + 0.86);
    EXPECT_EQ(data(v)->morphEnd, start + 1.86);
    EXPECT_EQ(data(v)->morphPosition, 0.0);

    renderAt(1.86);
    EXPECT_EQ(str(data(v)->currentLook.colorState), "B");
    // At exactly the end the look has arrived, yet the morph still counts as running. It takes one
    // more render, at 1.9, to end it.
    EXPECT_TRUE(data(v)->isLookMorphing);
    renderAt(1.9);
    EXPECT_FALSE(data(v)->isLookMorphing);
}

TEST_F(ViewMorphs, OpacityRisesAlongTheCurveAndFallsAtOnce)
{
    CView* v = morphing("fader", {{"opacity", "0.0"}},
                        {{"state-name", "s"}, {"state-attrs", "opacity"}, {"opacity", "1.0"}, {"duration", "0.2"}});
    clock->setCurrentTime(start);
    EXPECT_OK(v->setState(CString("s"), false));
    // Starting the morph does not move the value; the first render does.
    EXPECT_DOUBLE_EQ(v->getOwnOpacity(), 0.0);
    struct Row {
        double at, opacity;
    };
    // The times are quarters of the 0.2 s, so the expected values are those of the sine curve at
    // 0.25, 0.5, 0.75 and 1.
    for (const Row& row : {Row{0.05, 0.1464466094}, Row{0.1, 0.5}, Row{0.15, 0.8535533906}, Row{0.2, 1.0}}) {
        renderAt(row.at);
        EXPECT_NEAR(v->getOwnOpacity(), row.opacity, 1e-4) << row.at; // kept to four digits
    }
    // At 0.2 the opacity has its final value, but the morph ends only when a render finds the
    // clock beyond the end, which happens at 0.25.
    EXPECT_EQ(readyCount(), 0u) << "the clock has not passed the end";
    renderAt(0.25);
    EXPECT_TRUE(data(v)->opacityMorph.isFinished);
    EXPECT_EQ(readyCount(), 1u);
    renderAt(0.3);
    EXPECT_EQ(readyCount(), 1u) << "no longer listening";

    clock->setCurrentTime(start + 1.0);
    EXPECT_OK(v->unsetState(CString("s"), false));
    // The duration came with the state, and the view's own attributes name none. The way back is
    // therefore checked without a render in between.
    EXPECT_DOUBLE_EQ(v->getOwnOpacity(), 0.0) << "written at the first step";
}

TEST_F(ViewMorphs, WidthMorphsInPercentAndNumbersAndKeepsKeywords)
{
    struct Row {
        const char* from;
        const char* to;
        const char* atHalf; // after 0.5 s of 1 s
        const char* back;   // at once after unsetting
    };
    // Two percentages meet in the middle, (50 + 80) / 2 = 65. A keyword counts as 0 on the way to
    // a number, so half of 22 is 11, and it comes back as the keyword itself. A percentage and a
    // number cannot be mixed, so the target of 22 holds from the first step.
    const Row rows[] = {
        {"50%", "80%", "65.0000%", "50.0000%"},
        {"compact", "22", "11", "compact"},
        {"50%", "22", "22", "50.0000%"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.from) + " -> " + row.to);
        const std::string name = "w" + std::to_string(n++);
        CView* v = morphing(name.c_str(), {{"width", row.from}},
                            {{"state-name", "s"}, {"state-attrs", "width"}, {"width", row.to}, {"duration", "1"}});
        clock->setCurrentTime(start);
        EXPECT_OK(v->setState(CString("s"), false));
        renderAt(0.5);
        const std::string half = attr(v, "width");
        // A value with decimals is cut to the length of the expected text, so "11.0000" would
        // match "11". One without a point is compared whole.
        EXPECT_EQ(half.substr(0, half.find('.') == std::string::npos ? half.size() : std::string(row.atHalf).size()),
                  row.atHalf);
        renderAt(2.0);
        renderAt(2.1);
        clock->setCurrentTime(start + 3.0);
        EXPECT_OK(v->unsetState(CString("s"), false));
        const std::string back = attr(v, "width");
        if (std::string(row.back) == "compact")
            EXPECT_EQ(back, "compact");
        else
            EXPECT_EQ(back.substr(0, std::string(row.back).size()), row.back);
        // These renders take the clock more than a second past the unset at 3.0, before the next
        // row turns it back to the start.
        renderAt(3.5);
        renderAt(4.1);
        renderAt(4.2);
    }
}

// A view that animates its gradient and morphs at once ticks both on the
// window's render events, whichever began first, and either may end first.
TEST_F(ViewMorphs, AGradientAnimationAndAMorphOnOneViewBothRun)
{
    // In the third order the gradient starts first and is stopped once the morph is running.
    // Stopping it must not take the morph off the render events as well.
    enum class Order { GradientFirst, MorphFirst, GradientStoppedAtOnce };
    const struct {
        const char* name;
        Order order;
    } cases[] = {{"gradient-first", Order::GradientFirst},
                 {"morph-first", Order::MorphFirst},
                 {"gradient-stopped", Order::GradientStoppedAtOnce}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CView* v = morphing(c.name, {{"opacity", "0.0"}, {"color", "Button"}},
                            {{"state-name", "s"}, {"state-attrs", "opacity"}, {"opacity", "1.0"}, {"duration", "0.2"}});
        ASSERT_NE(v->getColors(), nullptr);
        // The earlier rounds have left their own lines in the trace, so only the difference
        // counts.
        const size_t readyBefore = readyCount();
        clock->setCurrentTime(start);
        const auto animate = [&](const char* on) {
            EXPECT_OK(v->setAttribute(CString("is-gradient-animated"), CString(on)));
        };
        if (c.order != Order::MorphFirst)
            animate("true");
        EXPECT_OK(v->setState(CString("s"), false));
        if (c.order == Order::MorphFirst)
            animate("true");
        if (c.order == Order::GradientStoppedAtOnce)
            animate("false");
        const bool gradient = c.order != Order::GradientStoppedAtOnce;

        renderAt(0.1);
        EXPECT_NEAR(v->getOwnOpacity(), 0.5, 1e-4);
        const double phase = v->getColors()->getGradientPhase();
        // Doubles as the check that a stopped gradient has not moved: the phase is above zero
        // exactly when the animation is on.
        EXPECT_EQ(phase > 0.0, gradient);
        // The morph ends; the gradient goes on.
        renderAt(0.25);
        EXPECT_EQ(readyCount(), readyBefore + 1);
        renderAt(0.3);
        if (gradient) {
            // The morph ended at the render before this one, so a phase that still grows shows
            // that the gradient kept its own place on the render events.
            EXPECT_GT(v->getColors()->getGradientPhase(), phase);
        } else {
            EXPECT_EQ(v->getColors()->getGradientPhase(), 0.0);
        }
        EXPECT_EQ(readyCount(), readyBefore + 1) << "state-ready once";
        animate("false");
        renderAt(0.35);
        // Stopping the animation puts the phase back to 0 and does not freeze it where it was, and
        // the render after the stop must not move it again.
        EXPECT_EQ(v->getColors()->getGradientPhase(), 0.0);
    }
}

TEST_F(ViewMorphs, EachRunningStartAddsARenderOfStateReady)
{
    CView* v = morphing("fader", {{"opacity", "0.0"}},
                        {{"state-name", "s"}, {"state-attrs", "opacity"}, {"opacity", "1.0"}, {"duration", "1"}});
    clock->setCurrentTime(start);
    EXPECT_OK(v->setState(CString("s"), false));
    clock->setCurrentTime(start + 0.5);
    // The morph is still running when the states are applied again, which registers for the render
    // events a second time. Each registration brings one "state-ready", so after the end the event
    // comes on two renders, at 2.0 and 2.1, and then no more.
    EXPECT_OK(v->applyStates(false));
    renderAt(1.0);
    EXPECT_EQ(readyCount(), 0u);
    renderAt(2.0);
    EXPECT_EQ(readyCount(), 1u) << "the morph ends";
    renderAt(2.1);
    EXPECT_EQ(readyCount(), 2u) << "the second registration";
    renderAt(2.2);
    EXPECT_EQ(readyCount(), 2u) << "no longer listening";
}

TEST_F(ViewMorphs, WithoutAWindowMorphsShowTheirEndAtOnce)
{
    // This root stands beside main and has no window, so no render event will ever reach its
    // children.
    auto* lonely = static_cast<CView*>(
        make(object("ui"), "ui:view", "lonely", {{"is-root-view", "true"}, {"width", "100"}, {"height", "50"}}));
    CView* v = static_cast<CView*>(make(lonely, "ui:view", "fader", {{"opacity", "0.0"}}));
    make(v, "ui:view-state", "s",
         {{"state-name", "s"}, {"state-attrs", "opacity color-state"}, {"opacity", "1.0"}, {"duration", "1"},
          {"color-state", "On"}, {"morph-duration", "1"}});
    command(v, "ready", {{"on-event", "state-ready"}, {"run-event", "show"}, {"run-event-target", "ui.target"}});
    clock->setCurrentTime(start);
    // The change is not immediate and both morphs have a length of 1 s. Without a window nothing
    // would move them, and the view would stay at opacity 0.0, so both have to jump to their end
    // inside this call.
    EXPECT_OK(v->setState(CString("s"), false));
    EXPECT_DOUBLE_EQ(v->getOwnOpacity(), 1.0);
    EXPECT_FALSE(data(v)->isAttrMorphing);
    EXPECT_FALSE(data(v)->isLookMorphing);
    EXPECT_EQ(str(data(v)->currentLook.colorState), "On");
    // Only the lower bound is fixed: the opacity and the look both end during the call, and the
    // test leaves open how many events that gives.
    EXPECT_GE(readyCount(), 1u);
}

} // namespace
} // namespace zel::test
