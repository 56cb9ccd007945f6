// The knob's hover (KnobFixture.h): the glow fade on the window's "render",
// the labels child, the multi-change display's offset and the label texts.

#include "UI/Controls/KnobFixture.h"

namespace zel::test {
namespace {

constexpr double kTol = 1e-9;

class KnobHoverTest : public KnobTest {};

// Hovering in and out quickly: the glow reverses from its current level.
// The knob listens to "render" only while the fade runs.
TEST_F(KnobHoverTest, TheGlowFadesAndReversesFromItsLevel)
{
    CKnob* knob = addKnob("lo", 100, 40);
    ASSERT_NE(knob, nullptr);
    EXPECT_FALSE(knob->isListeningForRender());
    setTime(10.0);
    move(fromCentre(knob, 0, 0));
    EXPECT_TRUE(knob->isHovered());
    EXPECT_TRUE(knob->isListeningForRender());
    EXPECT_NEAR(knob->getHoverLevel(), 0.0, kTol);
    setTime(10.06);
    ASSERT_OK(renderTick());
    EXPECT_NEAR(knob->getHoverLevel(), 0.4, kTol);
    // Out of the ring, still over the view: the target drops.
    move(fromCentre(knob, 34, 0));
    EXPECT_FALSE(knob->isHovered());
    EXPECT_NEAR(knob->getFadeStart(), 10.06 - 0.09, kTol);
    EXPECT_NEAR(knob->getHoverLevel(), 0.4, kTol);
    setTime(10.09);
    ASSERT_OK(renderTick());
    EXPECT_NEAR(knob->getHoverLevel(), 0.2, kTol);
    setTime(10.30);
    ASSERT_OK(renderTick());
    EXPECT_NEAR(knob->getHoverLevel(), 0.0, kTol);
    EXPECT_FALSE(knob->isFadeRunning());
    EXPECT_FALSE(knob->isListeningForRender());
}

// An idle knob costs nothing per tick: no "render" listen once the fade
// has ended, and no repaint without a change of value or hover.
TEST_F(KnobHoverTest, AnIdleKnobIsNotCalledOrRepaintedOnRenderTicks)
{
    CKnob* knob = addKnob("lo", 100, 40);
    ASSERT_NE(knob, nullptr);
    setTime(20.0);
    move(fromCentre(knob, 0, 0));
    setTime(20.5);
    ASSERT_OK(renderTick());
    ASSERT_NEAR(knob->getHoverLevel(), 1.0, kTol);
    ASSERT_FALSE(knob->isListeningForRender());
    EXPECT_EQ(knob->getListenMap().find(window->getFullName()), nullptr);
    knob->clearDirty();
    for (int i = 0; i < 100; ++i) {
        setTime(20.5 + 0.025 * i);
        ASSERT_OK(renderTick());
    }
    EXPECT_FALSE(knob->isWholeViewDirty());
    EXPECT_TRUE(knob->getDirtyRects().isEmpty());
    EXPECT_NEAR(knob->getHoverLevel(), 1.0, kTol);
}

// Destroyed while the fade runs: no listen is left behind (a later render
// reaches nothing).
TEST_F(KnobHoverTest, AKnobDestroyedWhileFadingLeavesNoListen)
{
    CKnob* knob = addKnob("lo", 100, 40);
    ASSERT_NE(knob, nullptr);
    setTime(30.0);
    move(fromCentre(knob, 0, 0));
    ASSERT_TRUE(knob->isListeningForRender());
    move(at(mainView, 2, 2));
    CObject::destroy(knob->getParent());
    loop.runPending();
    setTime(30.05);
    ASSERT_OK(renderTick());
}

// Labels exist while the knob or its read-out is hovered, centred on the
// knob in whole points: a 120-point view on the 88-point knob at x 100
// sits 16 points left of it.
TEST_F(KnobHoverTest, LabelsAreMadeOnHoverCentredAndReleasedAfter)
{
    CKnob* knob = addKnob("lo", 100, 40);
    ASSERT_NE(knob, nullptr);
    move(fromCentre(knob, 0, 0));
    ASSERT_TRUE(knob->isLabelsShown());
    auto* labels = dynamic_cast<CKnobLabels*>(knob->findChild(CString(CKnob::kLabelsName)));
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(labels->getAttrString(CString("bridge")).toStdString(), "ui.gain-bridge");
    ASSERT_OK(mainView->updateLayout());
    const double ratio = window->getPixelRatio();
    EXPECT_DOUBLE_EQ((labels->getPlacedRect().x - knob->getPlacedRect().x) / ratio, -16.0);
    EXPECT_DOUBLE_EQ((labels->getPlacedRect().y - knob->getPlacedRect().y) / ratio, -6.0);
    EXPECT_EQ(labels->getAttrInt(CString("knob-label-count")), 7);
    EXPECT_EQ(labels->getAttrString(CString("group-selector")).toStdString(), "ui.groupsel");

    // The read-out keeps them while the knob is left.
    ASSERT_OK(knob->runEvent(CString("readout-enter")));
    move(at(mainView, 2, 2));
    EXPECT_FALSE(knob->isHovered());
    EXPECT_TRUE(knob->isLabelsShown());
    ASSERT_OK(knob->runEvent(CString("readout-exit")));
    EXPECT_FALSE(knob->isLabelsShown());
    // Released through the bridge: gone once it runs.
    loop.runPending();
    EXPECT_EQ(knob->findChild(CString(CKnob::kLabelsName)), nullptr);

    // Without the global switch none are made.
    ASSERT_OK(settings->setAttributeInt(CString("show-knob-labels"), 0));
    move(fromCentre(knob, 0, 0));
    EXPECT_TRUE(knob->isHovered());
    EXPECT_FALSE(knob->isLabelsShown());
    EXPECT_EQ(knob->findChild(CString(CKnob::kLabelsName)), nullptr);
}

// "readout-enter" drops the glow target while the knob stays hovered.
TEST_F(KnobHoverTest, TheReadoutDropsTheGlowTarget)
{
    CKnob* knob = addKnob("lo", 100, 40);
    ASSERT_NE(knob, nullptr);
    setTime(40.0);
    move(fromCentre(knob, 0, 0));
    setTime(40.5);
    ASSERT_OK(renderTick());
    ASSERT_NEAR(knob->getHoverLevel(), 1.0, kTol);
    ASSERT_OK(knob->runEvent(CString("readout-enter")));
    EXPECT_TRUE(knob->isFadeRunning());
    setTime(40.65);
    ASSERT_OK(renderTick());
    EXPECT_NEAR(knob->getHoverLevel(), 0.0, kTol);
}

// Shown, the multi-change display floats 62 points above the knob with the
// labels switched on, else 50.
TEST_F(KnobHoverTest, TheDisplayOffsetFollowsTheLabelSwitch)
{
    CKnob* knob = addKnob("lo", 100, 40);
    ASSERT_NE(knob, nullptr);
    auto* display = dynamic_cast<CMultiChangeDisplay*>(knob->findChild(CString("multichange-display")));
    ASSERT_NE(display, nullptr);
    mods.alt = true;
    for (bool labelsOn : {true, false}) {
        SCOPED_TRACE(labelsOn);
        ASSERT_OK(settings->setAttributeInt(CString("show-knob-labels"), labelsOn ? 1 : 0));
        press(fromCentre(knob, 0, 0));
        EXPECT_EQ(display->getOffsetY(), labelsOn ? -62 : -50);
        EXPECT_TRUE(display->isShown());
        release();
    }
}

// The two items of the value list become the texts of the minimum and
// maximum labels; any other count changes nothing.
TEST_F(KnobHoverTest, TwoListItemsBecomeTheMinimumAndMaximumLabels)
{
    CKnob* knob = addKnob("lo", 100, 40);
    ASSERT_NE(knob, nullptr);
    CObject* wrapper = knob->getParent();
    CObject* values = wrapper->findObject(CString(".labels.values"));
    CObject* min = wrapper->findObject(CString(".labels.label-min"));
    CObject* max = wrapper->findObject(CString(".labels.label-max"));
    ASSERT_NE(min, nullptr);
    ASSERT_NE(max, nullptr);
    setListItems(values, {"-3 dB", "+9 dB"});
    EXPECT_EQ(min->getAttrString(CString("title")).toStdString(), "-3 dB");
    EXPECT_EQ(max->getAttrString(CString("title")).toStdString(), "+9 dB");
    setListItems(values, {"a", "b", "c"});
    setListItems(values, {"a"});
    EXPECT_EQ(min->getAttrString(CString("title")).toStdString(), "-3 dB");
    EXPECT_EQ(max->getAttrString(CString("title")).toStdString(), "+9 dB");
}

} // namespace
} // namespace zel::test
