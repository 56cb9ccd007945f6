// The knob under real mouse input (KnobFixture.h): hit geometry, linear
// and radial drags, resets, the element, Alt and "adjust-value" over the
// active groups, linked knobs, wheel steps, value updates and undo counts.
// Hover, fade and labels are in KnobHoverTest.cpp.

#include "UI/Controls/KnobFixture.h"

#include <cmath>
#include <numbers>

namespace zel::test {
namespace {

constexpr double kKnobTol = 1e-4;

// The binding: the view's entries, then "element" and five events, only
// "adjust-value" with data.
TEST(KnobBinding, AddsTheElementAndTheKnobEvents)
{
    CClassInfo view;
    CView::bindClass(view);
    CClassInfo info;
    CKnob::bindClass(info);
    EXPECT_EQ(info.attrs.count(), view.attrs.count() + 1);
    EXPECT_NE(info.attrs.find(CString("element")), nullptr);
    std::vector<std::string> withArgs;
    std::vector<std::string> without;
    for (auto& entry : info.events) {
        if (view.events.find(entry.key) != nullptr)
            continue;
        (entry.value.withArgs ? withArgs : without).push_back(entry.key.toStdString());
    }
    EXPECT_EQ(withArgs, (std::vector<std::string>{"adjust-value"}));
    EXPECT_EQ(without, (std::vector<std::string>{"knob-label-values-change", "readout-enter", "readout-exit",
                                                 "window-render"}));
}

// The angle fraction grows clockwise from 0.5 on the right; the live arc
// runs from 0.89 (value 0) over the top to 0.60 (value 1).
TEST(KnobRadialMapping, MapsTheProductZones)
{
    struct Case {
        const char* what;
        double a;
        double expected;
    };
    const Case cases[] = {
        {"straight up", 0.25, 0.36 / 0.71},
        {"left", 1.0, 0.11 / 0.71},
        {"left, from below", 0.0, 0.11 / 0.71},
        {"right", 0.5, 0.61 / 0.71},
        {"zone start", 0.89, 0.0},
        {"zone end", 0.60, 1.0},
        {"straight down, above the dead zone's middle", 0.75, 0.0},
        {"just right of the bottom", 0.74, 1.0},
        {"the dead zone's middle", 0.745, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(CKnob::radialValue(c.a, 0.89, 0.60), c.expected, 1e-12);
    }
    EXPECT_NEAR(CKnob::radialValue(0.25, 0.89, 0.60), 0.50704, 1e-5);
}

TEST_F(KnobTest, TheGeometryFollowsTheArea)
{
    CKnob* knob = addKnob("lo", 100, 40);
    ASSERT_NE(knob, nullptr);
    // 88 points at a backing factor of 2.
    EXPECT_DOUBLE_EQ(knob->getCenterX(), 2 * 44.0);
    EXPECT_DOUBLE_EQ(knob->getCenterY(), 2 * 35.2);
    EXPECT_DOUBLE_EQ(knob->getInnerRadius(), 2 * 17.6);
    EXPECT_DOUBLE_EQ(knob->getOuterRadius(), 2 * 33.44);
    EXPECT_TRUE(knob->isIntercepting());
    EXPECT_FALSE(knob->isDisabled());
    EXPECT_NEAR(knob->getCachedValue(), norm(knob), 1e-12);
}

TEST_F(KnobTest, APressStartsALinearOrRadialDragByWhereItLands)
{
    CKnob* knob = addKnob("lo", 100, 40);
    ASSERT_NE(knob, nullptr);
    struct Case {
        const char* what;
        double dx;
        bool radial;
        CKnob::GestureMode mode;
    };
    const Case cases[] = {
        {"centre", 0, false, CKnob::GestureMode::Linear},
        {"centre, radial mode", 0, true, CKnob::GestureMode::Linear},
        {"ring", 20, false, CKnob::GestureMode::Linear},
        {"ring, radial mode", 20, true, CKnob::GestureMode::Radial},
        {"outside", 34, false, CKnob::GestureMode::None},
        {"outside, radial mode", 34, true, CKnob::GestureMode::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_OK(settings->setAttributeInt(CString("radial-knob-mode"), c.radial ? 1 : 0));
        press(fromCentre(knob, c.dx, 0));
        EXPECT_EQ(knob->getGestureMode(), c.mode);
        EXPECT_EQ(knob->getController()->isGestureActive(), c.mode != CKnob::GestureMode::None);
        release();
        EXPECT_EQ(knob->getGestureMode(), CKnob::GestureMode::None);
        EXPECT_FALSE(knob->getController()->isGestureActive());
    }
    // A level meter's press is inner wherever it lands.
    CAttrMap args;
    args.get("x").setDouble(knob->getCenterX() + 2 * 34);
    args.get("y").setDouble(knob->getCenterY());
    args.get("is-from-level-meter").setInt(1);
    ASSERT_OK(knob->runEvent(CString("mouse-press"), args));
    EXPECT_EQ(knob->getGestureMode(), CKnob::GestureMode::Linear);
    CAttrMap none;
    ASSERT_OK(knob->runEvent(CString("mouse-release"), none));
}

// With "radial-knob-mode" a ring press takes the value under the pointer's
// angle at once and follows the pointer; the whole gesture is one step.
TEST_F(KnobTest, ARadialPressSetsTheAngleValueAndFollowsThePointer)
{
    CKnob* knob = addKnob("lo", 100, 40);
    ASSERT_NE(knob, nullptr);
    ASSERT_OK(settings->setAttributeInt(CString("radial-knob-mode"), 1));
    auto onRing = [&](double a) {
        const double angle = (a - 0.5) * 2 * std::numbers::pi;
        return fromCentre(knob, 25 * std::cos(angle), 25 * std::sin(angle));
    };
    struct Case {
        const char* what;
        double a;
        double expected;
    };
    const Case cases[] = {
        {"up", 0.25, 0.50704},      {"left", 1.0, 0.15493},       {"right", 0.5, 0.85915},
        {"straight down", 0.75, 0}, {"right of the bottom", 0.74, 1}, {"lower left", 0.89, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drain();
        const size_t before = undoCount();
        press(onRing(c.a));
        EXPECT_NEAR(norm(knob), c.expected, kKnobTol);
        // Following the pointer to the top.
        move(onRing(0.25));
        EXPECT_NEAR(norm(knob), 0.50704, kKnobTol);
        release();
        drain();
        EXPECT_EQ(undoCount(), before + 1);
    }
}

TEST_F(KnobTest, ADragOfFourPointsUpMovesByATwentiethEachAsOneUndoEntry)
{
    CKnob* knob = addKnob("lo", 100, 40);
    ASSERT_NE(knob, nullptr);
    // Ring and centre drag alike with radial mode off.
    for (double dx : {0.0, 20.0}) {
        SCOPED_TRACE(dx);
        const double start = norm(knob);
        const size_t before = undoCount();
        dragUp(fromCentre(knob, dx, 0), 4);
        EXPECT_NEAR(norm(knob) - start, 0.20, kKnobTol);
        EXPECT_NEAR(knob->getCachedValue(), norm(knob), 1e-12);
        EXPECT_EQ(undoCount(), before + 1);
        EXPECT_EQ(platform.cursorHideDepth(), 0);
    }
}

TEST_F(KnobTest, ADoubleClickResetsAsOneActionAndStartsNoDrag)
{
    CKnob* knob = addKnob("lo", 100, 40);
    ASSERT_NE(knob, nullptr);
    const double def = norm(knob);
    dragUp(fromCentre(knob, 0, 0), 4);
    ASSERT_GT(norm(knob), def + 0.1);
    const size_t before = undoCount();
    press(fromCentre(knob, 0, 0), kButtonL, /*doubleClick=*/true);
    EXPECT_EQ(knob->getGestureMode(), CKnob::GestureMode::None);
    EXPECT_FALSE(knob->getController()->isGestureActive());
    moveBy(0, -1, 3);
    release();
    drain();
    EXPECT_NEAR(norm(knob), def, kKnobTol);
    EXPECT_EQ(undoCount(), before + 1);
}

// "element" -1 disables the knob: presses, drags and wheel steps change
// nothing; setting the same element again changes nothing either.
TEST_F(KnobTest, ANegativeElementDisablesTheKnob)
{
    CKnob* knob = addKnob("lo", 100, 40);
    ASSERT_NE(knob, nullptr);
    CUIParam* param = knob->getUIParam();
    const double value0 = param->getNormValue(0)[0];
    ASSERT_OK(knob->setAttributeInt(CString("element"), -1));
    EXPECT_TRUE(knob->isDisabled());
    drain();
    const size_t before = undoCount();
    dragUp(fromCentre(knob, 0, 0), 4);
    wheel(fromCentre(knob, 0, 0), 1);
    CAttrMap args;
    args.get("delta").setDouble(1.5);
    ASSERT_OK(knob->runEvent(CString("adjust-value"), args));
    drain();
    EXPECT_EQ(knob->getGestureMode(), CKnob::GestureMode::None);
    EXPECT_NEAR(param->getNormValue(0)[0], value0, 1e-12);
    EXPECT_EQ(undoCount(), before);
    clearSent();

    // Back to element 1: enabled, the value of element 1 cached and drawn.
    knob->clearDirty();
    ASSERT_OK(knob->setAttributeInt(CString("element"), 1));
    EXPECT_FALSE(knob->isDisabled());
    EXPECT_NEAR(knob->getCachedValue(), param->getNormValue(1)[0], 1e-12);
    EXPECT_TRUE(knob->isWholeViewDirty());
    knob->clearDirty();
    ASSERT_OK(knob->setAttributeInt(CString("element"), 1));
    EXPECT_FALSE(knob->isWholeViewDirty());
    dragUp(fromCentre(knob, 0, 0), 2);
    EXPECT_NEAR(param->getNormValue(1)[0] - knob->getCachedValue(), 0.0, 1e-12);
    EXPECT_NEAR(param->getNormValue(0)[0], value0, 1e-12);
}

// Alt on the per-group gain with groups 1 and 3 listed: both groups move by
// the same display difference in one undo entry. The Alt press shows the
// multi-change display, the release hides it; a press outside the knob
// still shows and hides it.
TEST_F(KnobTest, AltDragsEveryActiveGroupByTheSameDisplayDelta)
{
    CKnob* knob = addKnob("lo", 100, 40);
    ASSERT_NE(knob, nullptr);
    CUIParamController* controller = knob->getController();
    ASSERT_EQ(knob->getUIParam()->getCurrentGroup(), 1);
    const double g1 = display(knob, 1);
    const double g3 = display(knob, 3);
    const double g2 = display(knob, 2);
    const size_t before = undoCount();
    auto* panel = dynamic_cast<CMultiChangeDisplay*>(knob->findChild(CString("multichange-display")));
    ASSERT_NE(panel, nullptr);
    mods.alt = true;
    press(fromCentre(knob, 0, 0));
    EXPECT_TRUE(panel->isShown());
    EXPECT_TRUE(controller->isMultiChangeActive());
    moveBy(0, -1, 4);
    // The panel lists both groups with the element's value texts.
    CObject* items = panel->findChild(CString("items"));
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->getChildCount(), 2);
    EXPECT_EQ(items->getChild(0)->getAttrString(CString("group-name")).toStdString(), "G1");
    EXPECT_EQ(items->getChild(1)->getAttrString(CString("group-name")).toStdString(), "G3");
    EXPECT_EQ(items->getChild(1)->getAttrString(CString("value")).toStdString(),
              knob->getUIParam()->getValueText(0, 0, 3).toStdString());
    release();
    EXPECT_FALSE(panel->isShown());
    drain();
    EXPECT_FALSE(controller->isMultiChangeActive());
    const double delta = display(knob, 1) - g1;
    EXPECT_GT(delta, 1.0);
    EXPECT_NEAR(display(knob, 3) - g3, delta, 1e-6);
    EXPECT_NEAR(display(knob, 2), g2, 1e-9);
    EXPECT_EQ(undoCount(), before + 1);

    press(fromCentre(knob, 34, 0));
    EXPECT_EQ(knob->getGestureMode(), CKnob::GestureMode::None);
    EXPECT_TRUE(controller->isMultiChangeActive());
    release();
    EXPECT_FALSE(controller->isMultiChangeActive());
    mods.alt = false;
    press(fromCentre(knob, 0, 0));
    EXPECT_FALSE(controller->isMultiChangeActive());
    release();
}

TEST_F(KnobTest, AdjustValueLowersEveryActiveGroupInOneEntry)
{
    CKnob* knob = addKnob("lo", 100, 40);
    ASSERT_NE(knob, nullptr);
    auto adjust = [&](const char* delta) {
        CAttrMap args;
        args.get("delta").setText(CString(delta));
        EXPECT_OK(knob->runEvent(CString("adjust-value"), args));
        drain();
    };
    const double g1 = display(knob, 1);
    const double g3 = display(knob, 3);
    const double g0 = display(knob, 0);
    size_t before = undoCount();
    adjust("1.5");
    EXPECT_NEAR(display(knob, 1), g1 - 1.5, 1e-6);
    EXPECT_NEAR(display(knob, 3), g3 - 1.5, 1e-6);
    EXPECT_NEAR(display(knob, 0), g0, 1e-9);
    EXPECT_EQ(undoCount(), before + 1);

    // Nothing for a zero or a text that is no number.
    before = undoCount();
    for (const char* delta : {"0", "abc", ""}) {
        SCOPED_TRACE(delta);
        adjust(delta);
        EXPECT_NEAR(display(knob, 1), g1 - 1.5, 1e-6);
        EXPECT_EQ(undoCount(), before);
    }

    // Without the show-all-channels bridge only the current group.
    ASSERT_OK(knob->setAttribute(CString("show-all-channels-bridge"), CString("ui.no-such-bridge")));
    adjust("-1.0");
    EXPECT_NEAR(display(knob, 1), g1 - 0.5, 1e-6);
    EXPECT_NEAR(display(knob, 3), g3 - 1.5, 1e-6);
    EXPECT_EQ(undoCount(), before + 1);
}

// Ctrl pressed in the middle of a left drag: the linked knob joins from
// that moment with the same display delta; releasing Ctrl ends its part
// while this knob goes on. The whole drag is one undo entry.
TEST_F(KnobTest, CtrlInTheMiddleOfADragLinksFromThatMoment)
{
    CKnob* lo = addKnob("lo", 10, 40, {{"linked-knob", "hi"}});
    CKnob* hi = addKnob("hi", 110, 40, {{"element", "1"}});
    ASSERT_NE(lo, nullptr);
    ASSERT_NE(hi, nullptr);
    const double lo0 = display(lo);
    const double hi0 = display(hi);
    const size_t before = undoCount();
    press(fromCentre(lo, 0, 0));
    moveBy(0, -1, 2);
    EXPECT_NEAR(display(hi), hi0, 1e-9);
    const double loAtCtrl = display(lo);
    mods.ctrl = true;
    moveBy(0, -1, 2);
    EXPECT_TRUE(lo->isLinkedGestureRunning());
    EXPECT_EQ(hi->getGestureMode(), CKnob::GestureMode::Linear);
    const double joined = display(lo) - loAtCtrl;
    EXPECT_GT(joined, 0.5);
    EXPECT_NEAR(display(hi) - hi0, joined, 1e-6);
    mods.ctrl = false;
    moveBy(0, -1, 2);
    EXPECT_FALSE(lo->isLinkedGestureRunning());
    EXPECT_EQ(hi->getGestureMode(), CKnob::GestureMode::None);
    EXPECT_NEAR(display(hi) - hi0, joined, 1e-6);
    EXPECT_GT(display(lo) - loAtCtrl, joined + 0.5);
    release();
    drain();
    EXPECT_GT(display(lo), lo0);
    EXPECT_EQ(undoCount(), before + 1);
    EXPECT_EQ(platform.cursorHideDepth(), 0);
}

// A right-button drag links always: with the knob, against it with
// "is-link-inversed", and with it again when Ctrl was held at the press.
TEST_F(KnobTest, ARightButtonDragLinksWithOrAgainstTheKnob)
{
    struct Case {
        const char* what;
        const char* inversed;
        bool ctrl;
        double sign;
    };
    const Case cases[] = {
        {"plain", "false", false, 1},
        {"inversed", "true", false, -1},
        {"inversed, Ctrl at the press", "true", true, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string loName = "lo" + std::to_string(n);
        const std::string hiName = "hi" + std::to_string(n++);
        CKnob* lo = addKnob(loName.c_str(), 10, 40, {{"linked-knob", hiName}, {"is-link-inversed", c.inversed}});
        CKnob* hi = addKnob(hiName.c_str(), 110, 40, {{"element", "1"}});
        ASSERT_NE(lo, nullptr);
        ASSERT_NE(hi, nullptr);
        const double lo0 = display(lo);
        const double hi0 = display(hi);
        const size_t before = undoCount();
        mods.ctrl = c.ctrl;
        press(fromCentre(lo, 0, 0), kButtonR);
        mods.ctrl = false;
        moveBy(0, -1, 3);
        EXPECT_TRUE(lo->isLinkedGestureRunning());
        release(kButtonR);
        drain();
        const double delta = display(lo) - lo0;
        EXPECT_GT(delta, 0.5);
        EXPECT_NEAR(display(hi) - hi0, c.sign * delta, 1e-6);
        EXPECT_EQ(undoCount(), before + 1);
        CObject::destroy(lo->getParent());
        CObject::destroy(hi->getParent());
    }
}

// Ctrl-wheel steps every linked knob, each on its own element; a plain
// wheel step only this knob. The replacing wheel actions of one parameter
// merge into one entry.
TEST_F(KnobTest, CtrlWheelStepsTheLinkedKnobsOnTheirOwnElements)
{
    CKnob* lo = addKnob("lo", 10, 40, {{"linked-knob", "hi"}});
    CKnob* hi = addKnob("hi", 110, 40, {{"element", "2"}});
    ASSERT_NE(lo, nullptr);
    ASSERT_NE(hi, nullptr);
    CUIParam* param = lo->getUIParam();
    const double e0 = param->getNormValue(0)[0];
    const double e1 = param->getNormValue(1)[0];
    const double e2 = param->getNormValue(2)[0];
    size_t before = undoCount();
    wheel(fromCentre(lo, 0, 0), 1);
    drain();
    EXPECT_NEAR(param->getNormValue(0)[0] - e0, 0.2, kKnobTol);
    EXPECT_NEAR(param->getNormValue(2)[0], e2, 1e-12);
    EXPECT_EQ(undoCount(), before + 1);
    before = undoCount();
    mods.ctrl = true;
    wheel(fromCentre(lo, 0, 0), -1);
    drain();
    EXPECT_NEAR(param->getNormValue(0)[0], e0, kKnobTol);
    EXPECT_NEAR(param->getNormValue(2)[0] - e2, -0.2, kKnobTol);
    EXPECT_NEAR(param->getNormValue(1)[0], e1, 1e-12);
    EXPECT_EQ(undoCount(), before + 1);
}

// A knob whose UI parameter is handed the element as well (as the product's
// knob group does) still shows, wheels and resets its own element, read
// through a knob on element 0.
TEST_F(KnobTest, AKnobShowsAndEditsItsOwnElement)
{
    CKnob* lo = addKnob("lo", 10, 40);
    CKnob* mid = addKnob("mid", 110, 40, {{"element", "1"}});
    ASSERT_NE(lo, nullptr);
    ASSERT_NE(mid, nullptr);
    CUIParam* bridgeView = lo->getUIParam();
    const double e1 = bridgeView->getNormValue(1)[0];
    const double e2 = bridgeView->getNormValue(2)[0];
    EXPECT_NEAR(norm(mid), e1, 1e-12);
    wheel(fromCentre(mid, 0, 0), 1);
    drain();
    EXPECT_NEAR(bridgeView->getNormValue(1)[0] - e1, 0.2, 1e-9);
    EXPECT_NEAR(bridgeView->getNormValue(2)[0], e2, 1e-12);
    EXPECT_NEAR(mid->getCachedValue(), bridgeView->getNormValue(1)[0], 1e-12);
}

// A value update redraws only when the value moved beyond rounding; other
// elements' updates are ignored.
TEST_F(KnobTest, AValueUpdateRedrawsOnlyForAMovedValueOfItsElement)
{
    CKnob* knob = addKnob("lo", 100, 40);
    ASSERT_NE(knob, nullptr);
    CUIParam* param = knob->getUIParam();
    const double cached = knob->getCachedValue();
    knob->clearDirty();
    param->setNormValue(1, CUIParam::kCurrentGroup, CUIParamValue::of(0.9));
    drain();
    EXPECT_FALSE(knob->isWholeViewDirty());
    EXPECT_DOUBLE_EQ(knob->getCachedValue(), cached);
    // The whole parameter reported, unchanged.
    ASSERT_OK(knob->onUIParamUpdate(param, 0, 0));
    EXPECT_FALSE(knob->isWholeViewDirty());
    param->setNormValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(0.75));
    EXPECT_TRUE(knob->isWholeViewDirty());
    EXPECT_NEAR(knob->getCachedValue(), 0.75, 1e-9);
}

// The knob destroyed while Ctrl links the other: the linked knob's gesture
// ends first. A linked knob destroyed mid-drag leaves the drag, which goes
// on and commits as one entry.
TEST_F(KnobTest, DestroyedKnobsEndOrLeaveTheLinkedGesture)
{
    CKnob* lo = addKnob("lo", 10, 40, {{"linked-knob", "hi"}});
    CKnob* hi = addKnob("hi", 110, 40, {{"element", "1"}});
    ASSERT_NE(lo, nullptr);
    ASSERT_NE(hi, nullptr);
    mods.ctrl = true;
    press(fromCentre(lo, 0, 0));
    moveBy(0, -1, 2);
    ASSERT_EQ(hi->getGestureMode(), CKnob::GestureMode::Linear);
    CObject::destroy(lo->getParent());
    EXPECT_EQ(hi->getGestureMode(), CKnob::GestureMode::None);
    EXPECT_FALSE(hi->getController()->isGestureActive());
    release();
    mods.ctrl = false;
    drain();
    EXPECT_EQ(platform.cursorHideDepth(), 0);

    lo = addKnob("lo", 10, 40, {{"linked-knob", "hi"}});
    ASSERT_NE(lo, nullptr);
    const double lo0 = display(lo);
    const size_t before = undoCount();
    mods.ctrl = true;
    press(fromCentre(lo, 0, 0));
    moveBy(0, -1, 2);
    ASSERT_TRUE(lo->isLinkedGestureRunning());
    CObject::destroy(hi->getParent());
    moveBy(0, -1, 2);
    release();
    mods.ctrl = false;
    drain();
    EXPECT_GT(display(lo) - lo0, 1.0);
    EXPECT_EQ(undoCount(), before + 1);
}

} // namespace
} // namespace zel::test
