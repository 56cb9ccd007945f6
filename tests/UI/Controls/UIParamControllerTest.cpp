// The UI-parameter controller over the editor parameter fixture: drags
// driven through the input state record's pointer position, wheel steps
// and resets, read back as normalised values, as the messages the client
// sent and as the audio side's undo history. Tree: "UIParamController.xml".

#include "UI/Controls/CControlSurfaceExtern.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/Params/CUIParamUpdateHandler.h"
#include "UI/Params/CValueList.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Views/CHIDInfo.h"
#include "UI/Views/CViewArea.h"
#include "UI/Windows/CWindowSharedData.h"
#include "UI/Windows/WindowFixture.h"
#include "support/EditorParamFixture.h"
#include "support/SystemHeapCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {
namespace {

// A value control as the controller sees it: a view owning a UI parameter.
class CTestParamControl : public CView, public CUIParamUpdateHandler {
public:
    static CObject* create() { return new CTestParamControl(); }
};

// An external control surface that refuses scale changes of one element
// and asks for timed updates through its "update-fps".
class CTestSurface : public CObject, public CControlSurfaceExtern {
public:
    static CObject* create() { return new CTestSurface(); }
    // Returning false vetoes the scale change for that one element. The answer depends on the
    // element index alone, so one surface could serve several parameters.
    bool acceptScaleChange(CUIParam* /*param*/, int32_t element) override { return element != refused; }
    // Element 1 is the middle one of the three-element gain parameter, so a veto shows up as 0.4
    // staying put while its neighbours at 0.2 and 0.8 move.
    int32_t refused = 1;
};

// Tag, factory and attribute binder for each class the tests create by tag. The two test classes
// add no binder of their own and reuse those of their bases, so they take the same attributes and
// events as a plain object or view.
inline const CCreatorRecord kControllerClasses[] = {
    {"test:control-surface", &CTestSurface::create, &CObject::bindClass},
    {"test:param-control", &CTestParamControl::create, &CView::bindClass},
    {CGlobalSettings::kTag, &CGlobalSettings::create, &CGlobalSettings::bindClass},
    {CUIParamController::kTag, &CUIParamController::create, &CUIParamController::bindClass},
};

// For values that should come out exactly but for floating-point noise, such as an end of the
// range or an untouched element. Values reached through several drag steps are compared with 1e-6
// instead.
constexpr double kTol = 1e-9;

// Gives each test a freshly loaded tree with a vertical knob on a three-element gain parameter and
// a horizontal slider with timed updates. Tests move a fake pointer, call the controller directly
// and then call drain() before looking at the audio side. Unless a test changes the settings, one
// point of drag is 0.05 of the normalised range and one wheel step is 0.2.
class UIParamController : public EditorParamTest {
protected:
    void SetUp() override
    {
        // Both class tables go in before the tree is loaded, because the controllers looked up
        // below are created from their tags during that load.
        registerMissingClasses(kWindowClasses);
        registerMissingClasses(kControllerClasses);
        startupListItemTexts();
        EditorParamTest::SetUp();
        loadEditorTree("UIParamController.xml");
        // Messages caused by the load are worked through here, so that they don't turn up later in
        // a test's own history or message counts.
        drain();
        knob = controller("knob");
        slider = controller("slider");
        ASSERT_NE(knob, nullptr);
        ASSERT_NE(slider, nullptr);
        settings = dynamic_cast<CGlobalSettings*>(ui->findObject(CString("ui.global-settings")));
        ASSERT_NE(settings, nullptr);
        panel = dynamic_cast<CView*>(ui->findObject(CString("ui.panel")));
        ASSERT_NE(panel, nullptr);
        // Tests count messages from zero. Whatever the load sent is dropped last, after the
        // lookups.
        clearSent();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the tree goes first, then the list item texts that were started
        // before it.
        EditorParamTest::TearDown();
        shutdownListItemTexts();
    }

    CUIParamController* controller(const char* control)
    {
        // Gives null when the path leads nowhere and also when the object there has another class,
        // so callers assert on the result before using it.
        return dynamic_cast<CUIParamController*>(
            ui->findObject(CString((std::string("ui.panel.") + control + ".ui-param-controller").c_str())));
    }
    // The record is shared by the window, so a position written through the panel is what the
    // controllers on the knob and the slider both read.
    CHIDInfo& hid() { return panel->getWindowSharedData()->getHIDInfo(); }
    void pointerAt(double x, double y)
    {
        // Event and pointer position are kept equal, as they would be right after a real mouse
        // event. Setting one alone would leave the controller with two different positions to
        // measure from.
        hid().eventX = hid().pointerX = x;
        hid().eventY = hid().pointerY = y;
    }
    // Moves from the last event position, so steps add up: after pointerAt(50, 50), three calls
    // with dy = -1 leave the pointer at y = 47. Up is negative y, which raises a vertical control.
    void pointerBy(double dx, double dy) { pointerAt(hid().eventX + dx, hid().eventY + dy); }
    void setBackingFactor(double factor) { panel->getArea()->setScales(factor, factor); }
    // A press at (50, 50), steps of (dx, dy) points, each applied.
    void drag(CUIParamController* c, int steps, double dx, double dy, bool isShift = false)
    {
        // The press position must be set before beginDrag, which takes the pointer as it stands as
        // the origin of the drag.
        pointerAt(50, 50);
        // Element 0, one element, no master. With the fifth argument false the direction is the
        // controller's own, which is why the knob answers to dy and the slider to dx. The gesture
        // is left open on purpose: callers inspect it and then call endDrag themselves.
        c->beginDrag(CUIParamController::Mode::Shift, 0, 1, nullptr, false, false);
        for (int i = 0; i < steps; ++i) {
            pointerBy(dx, dy);
            c->applyDrag(isShift, false, true);
        }
    }
    // The control's parameter, which the controller binds at its first use.
    static CUIParam* paramOf(CUIParamController* c)
    {
        // Goes through the parent and not through getUIParam(), which has nothing to give until
        // the controller has bound its parameter. Controllers made beside the knob therefore
        // report the same parameter as the knob. The result is null once the parameter is
        // destroyed, and norm() must not be called then.
        return dynamic_cast<CUIParam*>(c->getParent()->findChild(CString("ui-param")));
    }
    double norm(CUIParamController* c, int32_t element = 0, int32_t group = CUIParam::kCurrentGroup)
    {
        // Reads the first value component only; parameters with more components are read through
        // getValue() in their own tests.
        return paramOf(c)->getNormValue(element, group)[0];
    }
    // The newest change is the last line but one. With 5 lines it has index 3, and
    // setHistoryPos(2), written as size() - 3 in the tests, goes back to the state before it.
    std::vector<std::string> history() { return undoHistory(*base); }
    // A second controller on the knob's parameter, with `option` "true".
    CUIParamController* knobController(const char* name, const char* option)
    {
        // Stays null if the creation fails, and the cast then passes the null on to the caller's
        // assertion. EXPECT is used here because the ASSERT macros can't be used in a function
        // that returns a value.
        CObject* made = nullptr;
        EXPECT_OK(create(knob->getParent(), CUIParamController::kTag, name,
                         {{"ui-param", "^ui-param"}, {option, "true"}}, &made));
        return dynamic_cast<CUIParamController*>(made);
    }
    size_t countSent(const char* name) const
    {
        // Counts what was sent since the last clearSent(), so a test that forgets to clear also
        // counts the messages of its preparation.
        size_t n = 0;
        for (const LoggedMessage& m : sentMessages())
            n += m.name == name ? 1 : 0;
        return n;
    }

    // Borrowed pointers into the tree. A test that destroys one of these objects must set the
    // field to null, because nothing else resets it.
    CUIParamController* knob = nullptr;
    CUIParamController* slider = nullptr;
    CGlobalSettings* settings = nullptr;
    CView* panel = nullptr;
};

// The binding: the view's entries, then "update-fps" and the eight events,
// five of them with parameters.
TEST(UIParamControllerBinding, AddsTheRateAndTheGestureEvents)
{
    // The view's own binding serves as the baseline, so entries added to CView later change both
    // sides alike and don't break this test.
    CClassInfo view;
    CView::bindClass(view);
    CClassInfo info;
    CUIParamController::bindClass(info);
    // Exactly one more than the view: a second new attribute would fail here even though the
    // lookup by name still succeeds.
    EXPECT_EQ(info.attrs.count(), view.attrs.count() + 1);
    EXPECT_NE(info.attrs.find(CString("update-fps")), nullptr);
    std::vector<std::string> withArgs;
    std::vector<std::string> without;
    for (auto& entry : info.events) {
        // Inherited events are left out, so the two lists hold what the controller itself adds.
        if (view.events.find(entry.key) != nullptr)
            continue;
        (entry.value.withArgs ? withArgs : without).push_back(entry.key.toStdString());
    }
    // The vectors are compared in order, so this also relies on the event map being walked in key
    // order.
    EXPECT_EQ(withArgs,
              (std::vector<std::string>{"advance-scale", "advance-shift", "scale", "start-scale", "start-shift"}));
    EXPECT_EQ(without, (std::vector<std::string>{"finish-scale", "finish-shift", "update-timer"}));
}

TEST_F(UIParamController, AxisZeroCentresOnTheDisplayZero)
{
    CUIParamController* axis = knobController("axis-zero", "is-axis-zero");
    ASSERT_NE(axis, nullptr);
    pointerAt(50, 50);
    // kAll for both the first element and the count takes in the whole parameter. The centre is
    // worked out at the start of a scale gesture, so it can be read without a single drag step.
    axis->beginDrag(CUIParamController::Mode::Scale, CUIParamController::kAll, CUIParamController::kAll, nullptr, false,
                    false);
    // 0 dB on the -3 .. 9 dB range.
    EXPECT_NEAR(paramOf(knob)->normToDisplay(0, axis->getScaleCentre()), 0.0, 1e-6);
    // The centre is checked through the display conversion above, which holds whatever curve lies
    // between normalised and display values. This line adds that it is not simply the bottom of
    // the range.
    EXPECT_GT(axis->getScaleCentre(), 0.0);
    axis->endDrag();
}

TEST_F(UIParamController, ShiftDragMovesByTheDragScaleInPointsAtEveryBackingFactor)
{
    // Each case moves 4 points, worth 4 x 0.05 = 0.20 of the range. Shift divides the movement by
    // 1.5, which gives about 0.133. The backing factor of 2 leaves the result unchanged because
    // the pointer position is in points, not in pixels.
    struct Case {
        const char* what;
        bool vertical;
        double backing;
        double dx, dy;
        bool shift;
        double expected;
    };
    const Case cases[] = {
        {"up 4 points, backing 1", true, 1.0, 0, -1, false, 0.20},
        {"up 4 points, backing 2", true, 2.0, 0, -1, false, 0.20},
        {"down 4 points", true, 1.0, 0, 1, false, -0.20},
        {"right 4 points, horizontal", false, 1.0, 1, 0, false, 0.20},
        {"left 4 points, horizontal", false, 1.0, -1, 0, false, -0.20},
        {"up 4 points with Shift", true, 1.0, 0, -1, true, 0.20 / 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the press, so the whole gesture runs at one scale.
        setBackingFactor(c.backing);
        CUIParam* param = paramOf(knob);
        pointerAt(50, 50);
        // With the fifth argument true, the sixth decides the direction in place of the knob's own
        // setting. That is how the vertical knob can be dragged sideways here.
        knob->beginDrag(CUIParamController::Mode::Shift, 0, 1, nullptr, true, c.vertical);
        const double start = param->getNormValue(0)[0];
        for (int i = 0; i < 4; ++i) {
            pointerBy(c.dx, c.dy);
            knob->applyDrag(c.shift, false, true);
        }
        EXPECT_NEAR(param->getNormValue(0)[0] - start, c.expected, 1e-6);
        knob->endDrag();
        // Each case starts from the default again. Without this the moves would add up over the
        // table and could run into an end of the range, where the difference from the start falls
        // short.
        knob->resetToDefault(0, 1);
    }
}

TEST_F(UIParamController, FinerPrecisionGivesTheFactorsOfTheSetting)
{
    // The precision is an index given as text, and the settings object turns it into one factor
    // for drags and another for the wheel.
    ASSERT_OK(settings->setAttribute(CString("drag-precision"), CString("1")));
    ASSERT_OK(settings->setAttribute(CString("mouse-wheel-precision"), CString("1")));
    EXPECT_NEAR(settings->dragFactor(), 0.001, kTol);
    EXPECT_NEAR(settings->wheelFactor(), 0.005, kTol);
    const double start = norm(knob);
    drag(knob, 10, 0, -1);
    // 10 points x 0.001 = 0.010.
    EXPECT_NEAR(norm(knob) - start, 0.010, 1e-6);
    // The drag has to be closed first, since a wheel turn during a drag is ignored.
    knob->endDrag();
    knob->applyWheel(0, 1, false, 2.0);
    // The wheel adds 2.0 x 0.005 = 0.010 to the 0.010 of the drag.
    EXPECT_NEAR(norm(knob) - start, 0.020, 1e-6);
}

TEST_F(UIParamController, OneDragIsOneUndoEntryWhateverItsSteps)
{
    // An empty gesture comes first, so the knob's first-use binding is over before the log is
    // cleared and the history is counted.
    const double start = [&] {
        pointerAt(50, 50);
        knob->beginDrag(CUIParamController::Mode::Shift, 0, 1, nullptr, false, false);
        return norm(knob);
    }();
    knob->endDrag();
    drain();
    const std::vector<std::string> before = history();
    log.clear();
    drag(knob, 5, 0, -1);
    // The group opens with the first step that changes a value, not at the press, and stays open
    // until the release.
    EXPECT_TRUE(knob->isChangeGroupOpen());
    knob->endDrag();
    drain();
    EXPECT_FALSE(knob->isChangeGroupOpen());
    // 5 points x 0.05 = 0.25.
    EXPECT_NEAR(norm(knob) - start, 0.25, 1e-6);
    // Nothing has been cleared since SetUp, so this count covers both gestures: the one without
    // steps submitted nothing, and the five steps of the other share a single submission.
    EXPECT_EQ(countSent(basemsg::kSubmitUndoData), 1u);
    const std::vector<std::string> after = history();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after[after.size() - 2], "Gain change (G0)");
    // The optional lookups with empty attributes log nothing.
    EXPECT_TRUE(log.texts.empty()) << ::testing::PrintToString(log.texts);
}

TEST_F(UIParamController, ALinkedControllerOnTheSameParameterJoinsTheMastersStep)
{
    CObject* made = nullptr;
    // The sensitivity of 3 is there to be ignored. If it counted for the follower, element 1 would
    // move by 0.30 and not by 0.10.
    ASSERT_OK(create(knob->getParent(), CUIParamController::kTag, "linked",
                     {{"ui-param", "^ui-param"}, {"is-vertical", "true"}, {"sensitivity", "3"}}, &made));
    auto* linked = dynamic_cast<CUIParamController*>(made);
    ASSERT_NE(linked, nullptr);
    drain();
    const size_t before = history().size();
    const double start0 = norm(knob, 0);
    const double start1 = norm(knob, 1);
    pointerAt(50, 50);
    knob->beginDrag(CUIParamController::Mode::Shift, 0, 1, nullptr, false, false);
    // Passing the knob as master makes this controller follow the knob's tracker. It works on
    // element 1, so the two controllers don't write the same value.
    linked->beginDrag(CUIParamController::Mode::Shift, 1, 1, knob, false, false);
    for (int i = 0; i < 2; ++i) {
        pointerBy(0, -1);
        // The master goes first in each round: it takes in the new pointer position and opens the
        // change group that the follower's change then falls into.
        knob->applyDrag(false, false, true);
        linked->applyDrag(false, false, true);
    }
    EXPECT_TRUE(knob->isChangeGroupOpen());
    // The group belongs to the master alone. A second open group on the follower would give the
    // drag two history entries.
    EXPECT_FALSE(linked->isChangeGroupOpen());
    // The follower lets go while the master's group is still open. The master's endDrag then
    // submits the changes of both as one entry.
    linked->endDrag();
    knob->endDrag();
    drain();
    // The master's sensitivity (1) drives both.
    EXPECT_NEAR(norm(knob, 0) - start0, 0.10, 1e-6);
    EXPECT_NEAR(norm(knob, 1) - start1, 0.10, 1e-6);
    EXPECT_EQ(history().size(), before + 1);
}

// The master destroyed while its follower drags: the follower followed the
// master's tracker, so its drag ends there and goes no further (on the
// same bridge its changes were part of the master's step).
TEST_F(UIParamController, AFollowerWhoseMasterIsDestroyedEndsItsDrag)
{
    // A separate master beside the knob, so that the test can destroy it and leave the fixture's
    // own pointers valid.
    CUIParamController* master = knobController("master", "is-vertical");
    ASSERT_NE(master, nullptr);
    CObject* made = nullptr;
    // Created under the slider's parent, so "^ui-param" is the slider's parameter: master and
    // follower change different parameters here.
    ASSERT_OK(create(slider->getParent(), CUIParamController::kTag, "follower",
                     {{"ui-param", "^ui-param"}, {"is-vertical", "true"}, {"interface-client", "ui.interface-client"}},
                     &made));
    auto* follower = dynamic_cast<CUIParamController*>(made);
    ASSERT_NE(follower, nullptr);
    drain();
    const double start = norm(follower);
    pointerAt(50, 50);
    master->beginDrag(CUIParamController::Mode::Shift, 0, 1, nullptr, false, false);
    follower->beginDrag(CUIParamController::Mode::Shift, 0, 1, master, false, false);
    pointerBy(0, -1);
    master->applyDrag(false, false, true);
    follower->applyDrag(false, false, true);
    // One point of the master's movement reaches the follower as 0.05.
    EXPECT_NEAR(norm(follower) - start, 0.05, 1e-6);
    CObject::destroy(master);
    pointerBy(0, -1);
    // The pointer has moved another point, but there is no tracker left to take it from. By the
    // time this call returns the gesture must be over, with the value still at 0.05 and not at
    // 0.10.
    follower->applyDrag(false, false, true);
    EXPECT_FALSE(follower->isGestureActive());
    EXPECT_FALSE(follower->getDragInfo().isCursorHiddenByDrag());
    EXPECT_NEAR(norm(follower) - start, 0.05, 1e-6);
    // Ending a gesture that has already ended must be harmless, since the owner of the control
    // will still report the mouse release.
    follower->endDrag();
}

TEST_F(UIParamController, ReanchoredDragActsAtOnceWhenReversed)
{
    pointerAt(50, 50);
    knob->beginDrag(CUIParamController::Mode::Shift, 0, 1, nullptr, false, false);
    const double start = norm(knob);
    // Far past the top: (1 - start) / 0.05 points and 6 more (0.3).
    const int toTop = int(std::ceil((1.0 - start) / 0.05));
    // With a start of 0.5 this is 10 steps to reach the top and 6 beyond it. The third argument of
    // applyDrag is what makes the drag re-anchor at the stop instead of saving up the surplus.
    for (int i = 0; i < toTop + 6; ++i) {
        pointerBy(0, -1);
        knob->applyDrag(false, false, true);
    }
    const double top = norm(knob);
    EXPECT_NEAR(top, 1.0, 1e-6);
    pointerBy(0, 1);
    knob->applyDrag(false, false, true);
    // One point back lowers the value by about 0.05. Measured from the press, the pointer would
    // still be at least 0.25 beyond the top, and the value would not move at all.
    EXPECT_LT(norm(knob), top - 0.01);
    knob->endDrag();
}

TEST_F(UIParamController, WheelStepsAreOneUndoActionEachAndStopAtTheEnds)
{
    drain();
    // The submissions are counted further down, so the messages sent so far are dropped.
    clearSent();
    const size_t before = history().size();
    const double start = norm(knob);
    knob->applyWheel(0, 1, false, 1.0);
    // One full wheel step is 0.2 of the range; the next one, with Shift, is 0.2 / 1.5, or about
    // 0.133.
    EXPECT_NEAR(norm(knob) - start, 0.2, 1e-6);
    knob->applyWheel(0, 1, true, 1.0);
    EXPECT_NEAR(norm(knob) - start, 0.2 + 0.2 / 1.5, 1e-6);
    drain();
    // Each step submits its own action; steps on the same element replace
    // the one before in the history, as a knob's wheel steps should.
    EXPECT_EQ(countSent(basemsg::kSubmitUndoData), 2u);
    EXPECT_EQ(history().size(), before + 1);
    // Another element is another entry.
    knob->applyWheel(1, 1, false, 1.0);
    drain();
    EXPECT_EQ(history().size(), before + 2);
    // Ten steps of 0.2 are twice the range, so the end is reached from any start and the remaining
    // steps must leave the value there. The same holds for the way down.
    for (int i = 0; i < 10; ++i)
        knob->applyWheel(0, 1, false, 1.0);
    EXPECT_NEAR(norm(knob), 1.0, kTol);
    for (int i = 0; i < 10; ++i)
        knob->applyWheel(0, 1, false, -1.0);
    EXPECT_NEAR(norm(knob), 0.0, kTol);
}

// Consecutive wheel steps on one element merge into one history entry,
// which one undo takes back whole; a step on another element in between
// starts a new entry.
TEST_F(UIParamController, ConsecutiveWheelStepsOnOneElementAreOneEntry)
{
    drain();
    // Read on the audio side, because the undo below acts there and not on the UI parameter.
    const double audioStart = audioValue(audioParam(kGain));
    const size_t before = history().size();
    // The middle step is taken with Shift. The steps are 0.1, 0.067 and 0.1, and the different
    // sizes must not keep them from merging.
    for (int i = 0; i < 3; ++i)
        knob->applyWheel(0, 1, i == 1, 0.5);
    drain();
    const std::vector<std::string> after = history();
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_NE(audioValue(audioParam(kGain)), audioStart);
    // One position back. If the three steps had stayed separate entries, the audio value would
    // still be short of where it began.
    base->setHistoryPos(int32_t(after.size()) - 3, true);
    drain();
    EXPECT_NEAR(audioValue(audioParam(kGain)), audioStart, 1e-9);
    // The second step on element 0 does not merge across the one on element 1, so this sequence
    // makes three entries. The total is counted from before the three merged steps, which have
    // just been undone.
    for (uint32_t element : {0u, 1u, 0u})
        knob->applyWheel(element, 1, false, 1.0);
    drain();
    EXPECT_EQ(history().size(), before + 3);
}

TEST_F(UIParamController, WheelDuringADragDoesNothingAndADragGoesOnFromAWheelStep)
{
    // One applied step, so the gesture already has a value of its own when the wheel turns.
    drag(knob, 1, 0, -1);
    const double during = norm(knob);
    knob->applyWheel(0, 1, false, 1.0);
    EXPECT_NEAR(norm(knob), during, kTol);
    knob->endDrag();

    // A wheel step before the first drag value moves the start values.
    pointerAt(50, 50);
    // The same gesture without an applied step. Here the wheel is still let through, and the drag
    // has to start from the value it leaves behind.
    knob->beginDrag(CUIParamController::Mode::Shift, 0, 1, nullptr, false, false);
    const double start = norm(knob);
    knob->applyWheel(0, 1, false, -1.0);
    pointerBy(0, -1);
    knob->applyDrag(false, false, true);
    // The wheel takes off 0.2 and the single point adds 0.05, so the result is 0.15 below the
    // start. Had the drag kept the values from the press, it would end 0.05 above it.
    EXPECT_NEAR(norm(knob), start - 0.2 + 0.05, 1e-6);
    knob->endDrag();
}

TEST_F(UIParamController, ResetIsOneActionPerElement)
{
    // Moves the three elements away from their values first, so that the reset has something to
    // undo. The history is counted after this step.
    knob->applyWheel(0, 3, false, 1.0);
    drain();
    const size_t before = history().size();
    knob->resetToDefault(CUIParamController::kAll, CUIParamController::kAll);
    drain();
    const std::vector<std::string> after = history();
    // Resets are not merged across elements: three elements give three entries, unlike a drag over
    // several elements, which gives one.
    ASSERT_EQ(after.size(), before + 3);
    EXPECT_EQ(after[after.size() - 2], "Gain reset (G0)");
    for (int32_t e = 0; e < 3; ++e)
        EXPECT_NEAR(paramOf(knob)->getValue(e)[0], paramOf(knob)->getDefaultValue(e), 1e-9) << e;
}

// Without the global settings a drag and a wheel turn have no precision:
// they do nothing and the missing target is logged; a reset needs none.
TEST_F(UIParamController, WithoutGlobalSettingsOnlyResetsWork)
{
    // Run while the settings still exist. It binds the parameter and moves the value off its
    // start, so the reset at the end has a visible effect.
    knob->applyWheel(0, 1, false, 1.0);
    drain();
    CObject::destroy(settings);
    settings = nullptr;
    log.clear();
    clearSent();
    const double start = norm(knob);
    // Three drag steps, none of which may move the value or send a change.
    drag(knob, 3, 0, -1);
    knob->endDrag();
    knob->applyWheel(0, 1, false, 1.0);
    drain();
    EXPECT_NEAR(norm(knob), start, kTol);
    EXPECT_FALSE(knob->isGestureActive());
    EXPECT_EQ(countSent(basemsg::kChangeParam), 0u);
    size_t misses = 0;
    for (const std::string& line : log.texts)
        misses += line.find("Target object not found: ui.global-settings") != std::string::npos ? 1 : 0;
    // One miss for the whole drag and one for the wheel turn. A drag that looked the settings up
    // again at each step would log more.
    EXPECT_EQ(misses, 2u) << ::testing::PrintToString(log.texts);

    const size_t before = history().size();
    // A reset takes its value from the parameter's defaults and scales nothing, so it still works
    // and makes its usual history entry.
    knob->resetToDefault(0, 1);
    drain();
    EXPECT_NEAR(paramOf(knob)->getValue(0)[0], paramOf(knob)->getDefaultValue(0), 1e-9);
    EXPECT_EQ(history().size(), before + 1);
}

TEST_F(UIParamController, ResetsTakeTheFirstDefaultOrEveryListedGroupWhenAsked)
{
    CUIParamController* first = knobController("first-reset", "use-first-element-reset");
    ASSERT_NE(first, nullptr);
    CUIParam* param = paramOf(knob);
    first->resetToDefault(CUIParamController::kAll, CUIParamController::kAll);
    drain();
    // Each of the three elements is compared with the default of element 0, not with its own.
    for (int32_t e = 0; e < 3; ++e)
        EXPECT_NEAR(param->getValue(e)[0], param->getDefaultValue(0), 1e-9) << e;

    // The groups of the last change group: here those of a wheel step.
    auto* groups = dynamic_cast<CValueList*>(ui->findObject(CString("ui.active-groups")));
    ASSERT_NE(groups, nullptr);
    // The number after the semicolon is the group counted from one: "A;1" is group 0 and "B;3" is
    // group 2, as the messages below show.
    CStringArray items;
    items.add(CString("A;1"));
    items.add(CString("B;3"));
    ASSERT_OK(groups->setValues(items));
    knob->setMultiChangeActive(true);
    // With multi-change on, this step determines the set of groups that the following reset uses.
    knob->applyWheel(1, 1, false, 1.0);
    drain();
    clearSent();
    knob->resetToDefault(1, 1);
    // Compared as a complete, ordered list. Each group gets its own create, reset and submit, so
    // the two groups can be undone separately, and nothing else is sent in between.
    EXPECT_EQ(
        sent(),
        (std::vector<std::string>{"create-undo-data Gain reset (G0)", "reset-param g0 e1", "submit-undo-data ''",
                                  "create-undo-data Gain reset (G2)", "reset-param g2 e1", "submit-undo-data ''"}));
}

TEST_F(UIParamController, ElementsBeyondTheCountAreLeftAlone)
{
    clearSent();
    // The parameter has elements 0 to 2, so index 5 is out of range for the wheel, the reset and
    // the drag alike. Each must leave without a message, and none may make the parameter grow.
    knob->applyWheel(5, 1, false, 1.0);
    knob->resetToDefault(5, 1);
    pointerAt(50, 50);
    knob->beginDrag(CUIParamController::Mode::Shift, 5, 1, nullptr, false, false);
    pointerBy(0, -3);
    knob->applyDrag(false, false, true);
    knob->endDrag();
    EXPECT_EQ(countSent(basemsg::kChangeParam), 0u);
    EXPECT_EQ(countSent(basemsg::kResetParam), 0u);
    EXPECT_EQ(paramOf(knob)->getElementCount(), 3);
}

TEST_F(UIParamController, MultiChangeMovesEveryListedGroupInOneStep)
{
    auto* groups = dynamic_cast<CValueList*>(ui->findObject(CString("ui.active-groups")));
    ASSERT_NE(groups, nullptr);
    CStringArray items;
    items.add(CString("A;1"));
    items.add(CString("B;3"));
    // "x" is no number and 0 is no group when counting starts at one, so these two entries drop
    // out and two active groups remain.
    items.add(CString("C;x"));
    items.add(CString("D;0"));
    ASSERT_OK(groups->setValues(items));
    knob->setMultiChangeActive(true);
    drain();
    const size_t before = history().size();
    // Groups are passed counted from zero: 2 is the listed "B;3", while 1 appears nowhere in the
    // list and serves as the control.
    const double g2 = norm(knob, 0, 2);
    const double g1 = norm(knob, 0, 1);
    drag(knob, 2, 0, -1);
    knob->endDrag();
    drain();
    EXPECT_EQ(knob->getActiveGroups().count(), 2);
    // 2 points x 0.05 = 0.10, applied to the group that isn't the current one.
    EXPECT_NEAR(norm(knob, 0, 2) - g2, 0.10, 1e-6);
    EXPECT_NEAR(norm(knob, 0, 1), g1, kTol);
    EXPECT_EQ(history().size(), before + 1);
}

// A drag past the top without re-anchoring, with groups 1 and 3 edited
// together: the clamp keeps the other group in step with the current one,
// which the bridge stops at 1. Unclamped, each step past the end moves the
// other group by the value's distance from the stopped current one.
TEST_F(UIParamController, TheMinMaxClampKeepsTheOtherGroupsInStep)
{
    auto* groups = dynamic_cast<CValueList*>(ui->findObject(CString("ui.active-groups")));
    ASSERT_NE(groups, nullptr);
    CStringArray items;
    items.add(CString("A;1"));
    items.add(CString("B;3"));
    ASSERT_OK(groups->setValues(items));
    // The drag runs from 0.9 through 0.95, 1.0, 1.05 and 1.10. Clamped, it stops at 1.0, so the
    // other group gains 0.1 and ends at 0.6. Unclamped, it gains the distance from the current
    // value at each step, 0.05 + 0.05 + 0.05 + 0.10 = 0.25, and ends at 0.75.
    const struct {
        const char* isEnabled;
        double expectedOther;
    } cases[] = {{"true", 0.6}, {"false", 0.75}};
    for (const auto& c : cases) {
        CObject* made = nullptr;
        // A controller of its own for each case, named after the setting, so the two can sit side
        // by side under the same control.
        ASSERT_OK(create(knob->getParent(), CUIParamController::kTag, (std::string("clamp-") + c.isEnabled).c_str(),
                         {{"ui-param", "^ui-param"},
                          {"is-vertical", "true"},
                          {"is-param-min-max-enabled", c.isEnabled},
                          {"interface-client", "ui.interface-client"},
                          {"active-audio-groups", "ui.active-groups"}},
                         &made));
        auto* clamping = dynamic_cast<CUIParamController*>(made);
        ASSERT_NE(clamping, nullptr);
        clamping->setMultiChangeActive(true);
        CUIParam* param = paramOf(knob);
        // Both groups are put at known values before each case, since the case before has moved
        // them.
        param->setNormValue(0, 0, CUIParamValue::of(0.9));
        param->setNormValue(0, 2, CUIParamValue::of(0.5));
        drain();
        pointerAt(50, 50);
        clamping->beginDrag(CUIParamController::Mode::Shift, 0, 1, nullptr, false, false);
        for (int i = 0; i < 4; ++i) {
            pointerBy(0, -1);
            // False keeps the origin at the press. With re-anchoring the surplus beyond the top
            // would be dropped, and the two cases could not differ.
            clamping->applyDrag(false, false, false);
        }
        clamping->endDrag();
        drain();
        // The current group ends at 1 either way, so the difference between the cases shows in the
        // other group alone.
        EXPECT_NEAR(norm(knob, 0, 0), 1.0, kTol) << c.isEnabled;
        EXPECT_NEAR(norm(knob, 0, 2), c.expectedOther, 1e-6) << c.isEnabled;
    }
}

TEST_F(UIParamController, TimedUpdatesApplyOnTicksAndAtTheRelease)
{
    ASSERT_NE(slider->getUpdateTimer(), nullptr);
    const double start = norm(slider);
    clearSent();
    drag(slider, 3, 1, 0);
    // Three steps on one element leave one pending value: a later step replaces the value waiting
    // there instead of queueing behind it.
    EXPECT_EQ(slider->getPendingCount(), 1);
    EXPECT_EQ(countSent(basemsg::kChangeParam), 0u);
    EXPECT_NEAR(norm(slider), start, kTol);
    // Released between two ticks: the last value still applies.
    slider->endDrag();
    // 3 points x 0.05 = 0.15, sent as a single change at the release.
    EXPECT_NEAR(norm(slider) - start, 0.15, 1e-6);
    EXPECT_EQ(countSent(basemsg::kChangeParam), 1u);

    // On the main loop's clock: one tick of 15 a second applies the value.
    drag(slider, 2, 1, 0);
    EXPECT_NEAR(norm(slider) - start, 0.15, 1e-6);
    // At 15 ticks a second a tick comes about every 0.067 s, so 0.1 s passes exactly one of them.
    // The two waiting points then add 0.10 to the 0.15.
    loop.advance(0.1);
    EXPECT_NEAR(norm(slider) - start, 0.25, 1e-6);
    slider->endDrag();

    // A rate of 0 removes the timer, and the step below applies at once without a tick or a
    // release.
    ASSERT_OK(slider->setAttribute(CString("update-fps"), CString("0")));
    EXPECT_EQ(slider->getUpdateTimer(), nullptr);
    drag(slider, 1, 1, 0);
    EXPECT_NEAR(norm(slider) - start, 0.30, 1e-6);
    slider->endDrag();
}

TEST_F(UIParamController, ScaleDragScalesAroundTheMiddleAndShowsThePercentage)
{
    CUIParam* param = paramOf(knob);
    // The lowest and highest of these are 0.2 and 0.8, so the scale centre is their middle, 0.5.
    const double values[] = {0.2, 0.4, 0.8};
    for (int32_t e = 0; e < 3; ++e)
        param->setNormValue(e, CUIParam::kCurrentGroup, CUIParamValue::of(values[e]));
    drain();
    CObject* readout = ui->findObject(CString("ui.readout-box.readout"));
    ASSERT_NE(readout, nullptr);
    pointerAt(50, 50);
    CAttrMap start;
    // The map is empty, so the event falls back on its defaults, which take in the three elements.
    ASSERT_OK(knob->runEvent(CString("start-scale"), start));
    EXPECT_EQ(readout->getAttrString(CString("title")).toStdString(), "100%");
    EXPECT_EQ(readout->getParent()->getAttrInt(CString("is-hidden")), 0);
    EXPECT_NEAR(knob->getScaleCentre(), 0.5, kTol);
    CAttrMap advance;
    for (int i = 0; i < 4; ++i) {
        pointerBy(0, -1);
        ASSERT_OK(knob->runEvent(CString("advance-scale"), advance));
    }
    // 4 points x 0.05 make a scale of 1.2. Each value keeps its side of the centre: 0.5 + (0.2 -
    // 0.5) x 1.2 = 0.14, and likewise 0.4 gives 0.38 and 0.8 gives 0.86.
    const double expected[] = {0.14, 0.38, 0.86};
    for (int32_t e = 0; e < 3; ++e)
        EXPECT_NEAR(norm(knob, e), expected[e], 1e-6) << e;
    EXPECT_EQ(readout->getAttrString(CString("title")).toStdString(), "120%");
    ASSERT_OK(knob->runEvent(CString("finish-scale")));
    EXPECT_EQ(readout->getParent()->getAttrInt(CString("is-hidden")), 1);
    EXPECT_FALSE(knob->isGestureActive());

    // The "scale" event: once, around the middle again, one undo entry.
    drain();
    const size_t before = history().size();
    CAttrMap once;
    once.get("scale").setText("0.5");
    ASSERT_OK(knob->runEvent(CString("scale"), once));
    drain();
    // The values now run from 0.14 to 0.86, so the middle is 0.5 again. Halving the distances
    // gives 0.5 - 0.36 x 0.5 = 0.32, then 0.44 and 0.68.
    const double halved[] = {0.32, 0.44, 0.68};
    for (int32_t e = 0; e < 3; ++e)
        EXPECT_NEAR(norm(knob, e), halved[e], 1e-6) << e;
    EXPECT_EQ(history().size(), before + 1);
}

TEST_F(UIParamController, TimedStepsAllocateNothingAndSendOneChangePerTick)
{
    pointerAt(50, 50);
    slider->beginDrag(CUIParamController::Mode::Shift, 0, 1, nullptr, false, false);
    // One step is taken before counting begins, so whatever the gesture sets up at its first step
    // stays out of the measurement.
    pointerBy(1, 0);
    slider->applyDrag(false, false, true);
    clearSent();
    SystemHeapCounter::begin();
    // Steps between two ticks may only overwrite the waiting value. These eight quarter points
    // must not touch the heap or send a message.
    for (int i = 0; i < 8; ++i) {
        pointerBy(0.25, 0);
        slider->applyDrag(false, false, true);
    }
    EXPECT_EQ(SystemHeapCounter::end(), 0);
    EXPECT_EQ(countSent(basemsg::kChangeParam), 0u);
    // The event is run directly in place of the clock, so the test decides exactly when a tick
    // happens.
    ASSERT_OK(slider->runEvent(CString("update-timer")));
    EXPECT_EQ(countSent(basemsg::kChangeParam), 1u);
    // Nothing has moved since the tick before, so this one finds nothing waiting and sends
    // nothing.
    ASSERT_OK(slider->runEvent(CString("update-timer")));
    EXPECT_EQ(countSent(basemsg::kChangeParam), 1u);
    for (int i = 0; i < 4; ++i) {
        pointerBy(0.25, 0);
        slider->applyDrag(false, false, true);
    }
    ASSERT_OK(slider->runEvent(CString("update-timer")));
    EXPECT_EQ(countSent(basemsg::kChangeParam), 2u);
    slider->endDrag();
}

TEST_F(UIParamController, DestroyedDuringADragEndsItWithoutAStep)
{
    drain();
    const size_t before = history().size();
    drag(knob, 3, 0, -1);
    ASSERT_TRUE(knob->isChangeGroupOpen());
    // Fetched while the knob still exists, because paramOf() goes through the controller.
    CUIParam* param = paramOf(knob);
    CObject::destroy(knob);
    knob = nullptr;
    drain();
    // The edit that the drag opened on the parameter must be closed again, or the parameter would
    // stay in editing after its controller is gone.
    EXPECT_EQ(param->getEditDepth(), 0u);
    // The controller's destruction submits no undo step for the drag. This differs from losing the
    // parameter, where the changes already sent become an entry.
    EXPECT_EQ(history().size(), before);
    EXPECT_EQ(countSent(basemsg::kSubmitUndoData), 0u);
}

// A parameter whose first converter is discrete: 0..10 in whole steps,
// default 5, with a vertical control "stepper" on it.
class UIParamControllerDiscrete : public UIParamController {
protected:
    void SetUp() override
    {
        UIParamController::SetUp();
        // Order matters from here on: the converter exists before the definition that names it,
        // the definition before the bridge, and the bridge before the UI parameter that refers to
        // it by path.
        product("audio:cvt-real", "steps", {{"is-discrete", "true"}, {"decimals", "0"}});
        define(audio->findChild(CString("ui-test")), "plugin.steps", "steps",
               {{"element-size", "1"},
                {"converter", "shared::audio.paramcvt.steps"},
                {"min-values", "0"},
                {"max-values", "10"},
                {"def-values", "5"},
                {"visual-name", "Steps"},
                {"is-storable", "true"}});
        ASSERT_OK(create(ui, "ui:param-bridge", "steps-bridge",
                         {{"interface-client", "ui.interface-client"}, {"param", "plugin.steps"}}));
        CObject* control = nullptr;
        ASSERT_OK(create(panel, "test:param-control", "stepper", {}, &control));
        ASSERT_OK(
            create(control, CUIParam::kTag, "ui-param", {{"bridge", "ui.steps-bridge"}, {"group-selector", "0"}}));
        ASSERT_OK(
            create(control, CUIParamController::kTag, "ui-param-controller",
                   {{"ui-param", "^ui-param"}, {"is-vertical", "true"}, {"interface-client", "ui.interface-client"}}));
        drain();
        stepper = controller("stepper");
        ASSERT_NE(stepper, nullptr);
        // Checked after drain(), because the bridge gets its description by message. Without one,
        // the tests would read values that don't come from the definition.
        ASSERT_TRUE(bridge("steps-bridge")->hasDescription());
    }
    // The value in the parameter's own units, 0 to 10, so whole steps can be compared exactly.
    double plain() { return paramOf(stepper)->getValue(0)[0]; }

    CUIParamController* stepper = nullptr;
};

TEST_F(UIParamControllerDiscrete, DragValuesRoundToWholeSteps)
{
    ASSERT_DOUBLE_EQ(plain(), 5.0);
    // One point up is half a step (0.05 of 0..10): 5.5 rounds away to 6;
    // three points are 6.5, rounded to 7; back to two points, exactly 6.
    const struct {
        // Movement of this one step, not the distance from the press. The table adds up to 1, 2, 3
        // and then 2 points up.
        double dy;
        double expected;
    } steps[] = {{-1, 6.0}, {-1, 6.0}, {-1, 7.0}, {1, 6.0}};
    pointerAt(50, 50);
    stepper->beginDrag(CUIParamController::Mode::Shift, 0, 1, nullptr, false, false);
    for (const auto& step : steps) {
        pointerBy(0, step.dy);
        // The drag keeps its unrounded value between steps. After 5.5 was shown as 6, the second
        // point gives 6.0 and stays at 6; going on from the rounded 6 would give 6.5 and jump to
        // 7.
        stepper->applyDrag(false, false, true);
        EXPECT_DOUBLE_EQ(plain(), step.expected) << step.dy;
    }
    stepper->endDrag();
}

TEST_F(UIParamControllerDiscrete, AWheelTurnIsOneStepWhateverThePrecision)
{
    const struct {
        double delta;
        bool isShift;
        const char* precision;
        double expected;
    } turns[] = {
        {1.0, false, "0", 6.0},  {0.02, true, "0", 7.0}, {0.01, false, "0", 6.0},
        {-3.0, false, "2", 5.0}, {5.0, false, "2", 6.0},
    };
    for (const auto& turn : turns) {
        // The setting changes between turns while the stepper keeps its value, so each turn starts
        // from where the one before ended.
        ASSERT_OK(settings->setAttribute(CString("mouse-wheel-precision"), CString(turn.precision)));
        stepper->applyWheel(0, 1, turn.isShift, turn.delta);
        EXPECT_DOUBLE_EQ(plain(), turn.expected) << turn.delta;
    }
}

// Parameters of two and three value components. With exactly two, the
// controller reads and writes the second component; with two or more, the
// display zero of the second component is the axis-zero centre (clamped
// into its range), whatever component the values come from.
class UIParamControllerComponents : public UIParamController {
protected:
    // A one-element parameter `name` with the given limits and defaults,
    // its bridge and a control with a UI parameter and an axis-zero
    // controller; the controller.
    CUIParamController* addParam(const char* name, int32_t components, const char* minValues, const char* maxValues,
                                 const char* defValues)
    {
        const std::string fullName = std::string("plugin.") + name;
        // Owns the texts for the rest of the function. The attribute list built from it further
        // down takes plain character pointers, so this vector must be complete before that list is
        // made.
        std::vector<std::pair<std::string, std::string>> attrs = {{"element-size", std::to_string(components)},
                                                                  {"min-values", minValues},
                                                                  {"max-values", maxValues},
                                                                  {"def-values", defValues},
                                                                  {"visual-name", name},
                                                                  {"is-storable", "true"}};
        // One converter for each component. The first attribute has no number and the others count
        // from 2: three components give "converter", "converter2" and "converter3".
        for (int32_t c = 0; c < components; ++c)
            attrs.emplace_back(c == 0 ? "converter" : "converter" + std::to_string(c + 1),
                               "shared::audio.paramcvt.real");
        Attrs defAttrs;
        for (const auto& [key, text] : attrs)
            defAttrs.push_back({key.c_str(), text.c_str()});
        define(audio->findChild(CString("ui-test")), fullName.c_str(), name, defAttrs);
        const std::string bridgeName = std::string(name) + "-bridge";
        EXPECT_OK(create(ui, "ui:param-bridge", bridgeName.c_str(),
                         {{"interface-client", "ui.interface-client"}, {"param", fullName.c_str()}}));
        CObject* control = nullptr;
        EXPECT_OK(create(panel, "test:param-control", name, {}, &control));
        const std::string bridgePath = "ui." + bridgeName;
        EXPECT_OK(
            create(control, CUIParam::kTag, "ui-param", {{"bridge", bridgePath.c_str()}, {"group-selector", "0"}}));
        EXPECT_OK(create(control, CUIParamController::kTag, "ui-param-controller",
                         {{"ui-param", "^ui-param"},
                          {"is-vertical", "true"},
                          {"is-axis-zero", "true"},
                          {"interface-client", "ui.interface-client"}}));
        drain();
        EXPECT_TRUE(bridge(bridgeName.c_str())->hasDescription()) << name;
        // Found by path, which works because the control was created under the panel with this
        // same name.
        return controller(name);
    }
};

TEST_F(UIParamControllerComponents, TheAxisZeroCentreComesFromTheSecondComponent)
{
    // Each case drags 4 points up, a scale of 1.2 around the centre. "lifted" starts at 15 of
    // 10..20, which is 0.5, and around 0 becomes 0.6, or 16. "triple" starts at 20 of 0..100,
    // which is 0.2, and around 0.5 becomes 0.14, or 14.
    const struct {
        const char* name;
        int32_t components;
        const char* minValues;
        const char* maxValues;
        const char* defValues;
        double centre;
        int32_t component; // the one the drag writes
        double plainAfter;
        double defaults[3];
    } cases[] = {
        // 10 of -50..50 is 0.6: (0.6 - 0.5) x 1.2 + 0.5 = 0.62, 12.
        {"span", 2, "0 -50", "100 50", "20 10", 0.5, 1, 12.0, {20, 10}},
        // Display 0 lies below 10..20: the centre is its start.
        {"lifted", 2, "0 10", "100 20", "20 15", 0.0, 1, 16.0, {20, 15}},
        // Three components: the first is written, around the second's zero.
        {"triple", 3, "0 -50 0", "100 50 100", "20 10 30", 0.5, 0, 14.0, {20, 10, 30}},
    };
    for (const auto& c : cases) {
        CUIParamController* axis = addParam(c.name, c.components, c.minValues, c.maxValues, c.defValues);
        ASSERT_NE(axis, nullptr) << c.name;
        pointerAt(50, 50);
        axis->beginDrag(CUIParamController::Mode::Scale, CUIParamController::kAll, CUIParamController::kAll, nullptr,
                        false, false);
        EXPECT_NEAR(axis->getScaleCentre(), c.centre, 1e-9) << c.name;
        for (int i = 0; i < 4; ++i) {
            pointerBy(0, -1);
            axis->applyDrag(false, false, false);
        }
        axis->endDrag();
        drain();
        const CUIParamValue plain = paramOf(axis)->getValue(0);
        EXPECT_NEAR(plain[c.component], c.plainAfter, 1e-6) << c.name;
        // The other components are untouched.
        for (int32_t k = 0; k < c.components; ++k) {
            // A controller that wrote the wrong component could still pass the check above if only
            // that one were read, so the rest are compared with their defaults.
            if (k != c.component) {
                EXPECT_NEAR(plain[k], c.defaults[k], 1e-9) << c.name << " " << k;
            }
        }
    }
}

// "ui-param-count": a second UI parameter's rounded value is the number
// of elements that "all" covers; a path to an object of another class is
// logged at each use and the parameter's own count stands.
TEST_F(UIParamController, TheCountParameterLimitsAllElements)
{
    // A parameter backed by a plain attribute, without a bridge. Its value of 1.6 lies between two
    // counts on purpose: rounding gives 2, cutting off would give 1.
    CUIParam* count = addUIParam(knob->getParent(), "count",
                                 {{"is-simple-attr", "true"},
                                  {"simple-min-value", "0"},
                                  {"simple-max-value", "10"},
                                  {"shared-attribute-value", "1.6"}});
    ASSERT_NE(count, nullptr);
    const struct {
        const char* path;
        int32_t expected;
        size_t logged;
    } cases[] = {{"^count", 2, 0}, {"ui.readout-box", 3, 1}};
    for (const auto& c : cases) {
        CObject* made = nullptr;
        ASSERT_OK(create(knob->getParent(), CUIParamController::kTag, (std::string("counted") + c.path).c_str(),
                         {{"ui-param", "^ui-param"}, {"ui-param-count", c.path}}, &made));
        auto* counted = dynamic_cast<CUIParamController*>(made);
        ASSERT_NE(counted, nullptr);
        log.clear();
        pointerAt(50, 50);
        // Radial mode with kAll is enough to have the element count worked out, and it changes no
        // value until setAbsoluteValue() is called.
        counted->beginDrag(CUIParamController::Mode::Radial, CUIParamController::kAll, CUIParamController::kAll,
                           nullptr, false, false);
        // "^count" limits the gesture to 2 elements. The readout box is a view and no parameter,
        // so the gain's own 3 elements stand and one mismatch is logged.
        EXPECT_EQ(counted->getElementCount(), c.expected) << c.path;
        size_t mismatches = 0;
        for (const std::string& line : log.texts)
            mismatches += line.find("incompatible type") != std::string::npos ? 1 : 0;
        EXPECT_EQ(mismatches, c.logged) << c.path << ::testing::PrintToString(log.texts);
        counted->endDrag();
    }
}

// Radial mode: every element of the gesture takes the caller's value, the
// whole gesture one undo entry; drag steps do nothing in it.
TEST_F(UIParamController, RadialGesturesSetAbsoluteValues)
{
    drain();
    const size_t before = history().size();
    // Element 2 lies outside the gesture, which covers elements 0 and 1, and must come through
    // unchanged.
    const double third = norm(knob, 2);
    pointerAt(50, 50);
    knob->beginDrag(CUIParamController::Mode::Radial, 0, 2, nullptr, false, false);
    pointerBy(0, -5);
    knob->applyDrag(false, false, true);
    // The pointer movement changed nothing, so no change group has been opened yet. The first
    // absolute value does that.
    EXPECT_FALSE(knob->isChangeGroupOpen());
    for (double v : {0.25, 0.75}) {
        knob->setAbsoluteValue(v);
        EXPECT_NEAR(norm(knob, 0), v, kTol);
        EXPECT_NEAR(norm(knob, 1), v, kTol);
    }
    EXPECT_NEAR(norm(knob, 2), third, kTol);
    knob->endDrag();
    drain();
    EXPECT_EQ(history().size(), before + 1);
    // Outside a radial gesture an absolute value changes nothing.
    knob->setAbsoluteValue(0.1);
    // Still the 0.75 from the gesture, not the 0.1 just passed.
    EXPECT_NEAR(norm(knob, 0), 0.75, kTol);
}

// A control surface: its rate replaces the controller's own (which is then
// ignored), and a scale drag leaves the element it refuses alone.
TEST_F(UIParamController, AControlSurfaceRefusesElementsAndSetsTheRate)
{
    // The rate is given to the surface and not to the controller, which is created below without
    // an "update-fps" of its own.
    ASSERT_OK(create(ui, "test:control-surface", "surface", {{"update-fps", "15"}}));
    CObject* made = nullptr;
    ASSERT_OK(create(knob->getParent(), CUIParamController::kTag, "surfaced",
                     {{"ui-param", "^ui-param"},
                      {"is-vertical", "true"},
                      {"control-surface", "ui.surface"},
                      {"timer-tag", "ui:update-timer"},
                      {"interface-client", "ui.interface-client"}},
                     &made));
    auto* surfaced = dynamic_cast<CUIParamController*>(made);
    ASSERT_NE(surfaced, nullptr);
    CUIParam* param = paramOf(knob);
    const double values[] = {0.2, 0.4, 0.8};
    for (int32_t e = 0; e < 3; ++e)
        param->setNormValue(e, CUIParam::kCurrentGroup, CUIParamValue::of(values[e]));
    drain();
    pointerAt(50, 50);
    surfaced->beginDrag(CUIParamController::Mode::Scale, CUIParamController::kAll, CUIParamController::kAll, nullptr,
                        false, false);
    // The timer is expected once the gesture has begun, since the controller looks its surface up
    // when it is used.
    ASSERT_NE(surfaced->getUpdateTimer(), nullptr);
    ASSERT_OK(surfaced->setAttribute(CString("update-fps"), CString("0")));
    // A rate of 0 removes the timer of a controller without a surface. Here the surface's 15 still
    // rules, so the timer stays.
    EXPECT_NE(surfaced->getUpdateTimer(), nullptr);
    for (int i = 0; i < 4; ++i) {
        pointerBy(0, -1);
        surfaced->applyDrag(false, false, false);
    }
    // Three elements take part, but the surface refuses element 1, so two values wait for the next
    // tick.
    EXPECT_EQ(surfaced->getPendingCount(), 2);
    surfaced->endDrag();
    // The refused element still counts for the centre of 0.5, so 0.2 and 0.8 go to 0.14 and 0.86
    // as without a surface, while 0.4 stays.
    const double expected[] = {0.14, 0.4, 0.86};
    for (int32_t e = 0; e < 3; ++e)
        EXPECT_NEAR(norm(knob, e), expected[e], 1e-6) << e;
}

// The parameter destroyed from outside during a drag: the gesture ends
// without touching it, what its bridge sent becomes the drag's one undo
// step, and a new parameter at the same path is bound at the next use.
TEST_F(UIParamController, AParameterDestroyedDuringADragIsLetGo)
{
    drain();
    const size_t before = history().size();
    const double audioBefore = audioValue(audioParam(kGain));
    drag(knob, 3, 0, -1);
    ASSERT_TRUE(knob->isChangeGroupOpen());
    CObject::destroy(paramOf(knob));
    pointerBy(0, -1);
    // The first call after the loss. When it returns, the binding, the gesture, the change group
    // and the hidden cursor must all be let go.
    knob->applyDrag(false, false, true);
    EXPECT_EQ(knob->getUIParam(), nullptr);
    EXPECT_FALSE(knob->isGestureActive());
    EXPECT_FALSE(knob->isChangeGroupOpen());
    EXPECT_FALSE(knob->getDragInfo().isCursorHiddenByDrag());
    // The release, a wheel turn and a reset with no parameter to work on. None of them may add to
    // the history, which is why the count below rises by one and not more.
    knob->endDrag();
    knob->applyWheel(0, 1, false, 1.0);
    knob->resetToDefault(0, 1);
    drain();
    const std::vector<std::string> after = history();
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_EQ(after[after.size() - 2], "Gain change (G0)");
    // The three steps sent before the loss can be undone.
    EXPECT_NE(audioValue(audioParam(kGain)), audioBefore);
    // One position back must undo the three steps together, back to the value from before the
    // press.
    base->setHistoryPos(int32_t(after.size()) - 3, true);
    drain();
    EXPECT_NEAR(audioValue(audioParam(kGain)), audioBefore, 1e-9);

    CObject* made = nullptr;
    // Same parent and same name as the lost parameter, so the controller's "^ui-param" path leads
    // to it without being set again.
    ASSERT_OK(create(knob->getParent(), CUIParam::kTag, "ui-param",
                     {{"bridge", "ui.gain-bridge"}, {"group-selector", "0"}}, &made));
    drain();
    const double start = norm(knob);
    knob->applyWheel(0, 1, false, 1.0);
    drain();
    EXPECT_EQ(knob->getUIParam(), made);
    EXPECT_NEAR(norm(knob) - start, 0.2, 1e-6);
    EXPECT_EQ(history().size(), before + 1);
}

// A linked knob's parameter joins the drag's step through addToChangeSet
// and is destroyed before the release: the set never touches it again, and
// what it sent stays in the drag's one step (an undo takes back both).
TEST_F(UIParamController, ALinkedParameterDestroyedDuringTheDragStaysInItsStep)
{
    CObject* control = nullptr;
    ASSERT_OK(create(panel, "test:param-control", "pair-knob", {}, &control));
    // Sits on another bridge than the gain, so its change reaches the drag's undo step through the
    // change set and not through a shared bridge.
    CUIParam* linked = addUIParam(control, "ui-param", {{"bridge", "ui.pair-bridge"}, {"group-selector", "0"}});
    ASSERT_NE(linked, nullptr);
    drain();
    const size_t before = history().size();
    const double gainBefore = audioValue(audioParam(kGain));
    const double pairBefore = audioValue(audioParam(kPair));
    // Before the change group opens, the linked parameter is not taken.
    pointerAt(50, 50);
    knob->beginDrag(CUIParamController::Mode::Shift, 0, 1, nullptr, false, false);
    // Called before a step has been applied, so there is no open group to join and the call has no
    // effect. The call after the steps is the one that counts.
    knob->addToChangeSet(linked);
    for (int i = 0; i < 2; ++i) {
        pointerBy(0, -1);
        knob->applyDrag(false, false, true);
    }
    ASSERT_TRUE(knob->isChangeGroupOpen());
    knob->addToChangeSet(linked);
    linked->beginEdit(false, CParamBridge::kNoMergeId, nullptr, true);
    // The value is read first and changed in its first component only, so the other component is
    // written back as it was.
    CUIParamValue value = linked->getNormValue(0);
    value[0] = 0.5;
    linked->setNormValue(0, CUIParam::kCurrentGroup, value);
    linked->endEdit(false);
    // The linked parameter goes with its control, and the pointer to it must not be used from here
    // on. The drag goes on for one more step and has to close its set without it.
    CObject::destroy(control);
    pointerBy(0, -1);
    knob->applyDrag(false, false, true);
    knob->endDrag();
    drain();
    const std::vector<std::string> after = history();
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_EQ(after[after.size() - 2], "Gain change (G0)");
    // The normalised 0.5 arrived on the audio side as 50, so the change was sent before its
    // parameter was destroyed.
    EXPECT_NEAR(audioValue(audioParam(kPair)), 50.0, 1e-9);
    EXPECT_NE(audioValue(audioParam(kGain)), gainBefore);
    // A single step back restores gain and pair together, which shows that both changes were in
    // the same entry.
    base->setHistoryPos(int32_t(after.size()) - 3, true);
    drain();
    EXPECT_NEAR(audioValue(audioParam(kGain)), gainBefore, 1e-9);
    EXPECT_NEAR(audioValue(audioParam(kPair)), pairBefore, 1e-9);
}

// The timer destroyed from outside during a timed drag: the values it held
// back still apply at the release, later steps apply at once, and a new
// rate makes one new timer.
TEST_F(UIParamController, ATimerDestroyedFromOutsideIsForgotten)
{
    const double start = norm(slider);
    drag(slider, 3, 1, 0);
    ASSERT_EQ(slider->getPendingCount(), 1);
    // Destroyed while a value is still waiting, so no tick will come to apply it. The release has
    // to do that.
    CObject::destroy(slider->getUpdateTimer());
    EXPECT_EQ(slider->getUpdateTimer(), nullptr);
    slider->endDrag();
    EXPECT_NEAR(norm(slider) - start, 0.15, 1e-6);

    // The rate was not changed, but without a timer nothing is held back: the point is applied
    // before endDrag.
    drag(slider, 1, 1, 0);
    EXPECT_NEAR(norm(slider) - start, 0.20, 1e-6);
    slider->endDrag();

    // Setting the rate again is what brings the timer back; starting a drag alone did not.
    ASSERT_OK(slider->setAttribute(CString("update-fps"), CString("15")));
    ASSERT_NE(slider->getUpdateTimer(), nullptr);
    int timers = 0;
    // Counted by name among the children, because getUpdateTimer() returns a single object and
    // would not reveal a second timer beside it.
    for (CObject* child : slider->getChildren())
        timers += child->getName() == CString(CUIParamController::kTimerName) ? 1 : 0;
    EXPECT_EQ(timers, 1);
    drag(slider, 1, 1, 0);
    // Still at 0.20 although a step was made, so the new timer holds values back again. The tick
    // below brings it to 0.25.
    EXPECT_NEAR(norm(slider) - start, 0.20, 1e-6);
    loop.advance(0.1);
    EXPECT_NEAR(norm(slider) - start, 0.25, 1e-6);
    slider->endDrag();
}

TEST_F(UIParamController, WithoutAParameterNothingHappens)
{
    log.clear();
    CObject* made = nullptr;
    // The path leads to nothing, yet the creation succeeds: the lookup is left to the first use.
    ASSERT_OK(create(panel, CUIParamController::kTag, "lonely", {{"ui-param", "^no-such-param"}}, &made));
    auto* lonely = dynamic_cast<CUIParamController*>(made);
    ASSERT_NE(lonely, nullptr);
    clearSent();
    lonely->applyWheel(0, 1, false, 1.0);
    lonely->resetToDefault(0, 1);
    // A release without a press. It needs no parameter and looks none up, so the two misses below
    // come from the wheel turn and the reset.
    lonely->endDrag();
    EXPECT_EQ(lonely->getUIParam(), nullptr);
    EXPECT_TRUE(sent().empty());
    size_t misses = 0;
    for (const std::string& line : log.texts)
        misses += line.find("refers to a non-existent object") != std::string::npos ? 1 : 0;
    // Looked up again at each use while missing, logged each time.
    EXPECT_EQ(misses, 2u);
}

} // namespace
} // namespace zel::test
