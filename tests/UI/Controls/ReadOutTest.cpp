// The read-out over the editor parameter fixture: its children, the shown
// text, typed values and the mouse, read back on the audio side and in its
// undo history. Tree: "ReadOut.xml".

#include "Core/CSharedAttribute.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Views/CHIDInfo.h"
#include "UI/Windows/CWindowSharedData.h"
#include "UI/Windows/WindowFixture.h"
#include "support/EditorParamFixture.h"
#include "support/EventRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zel::test {
namespace {

inline const CCreatorRecord kReadOutClasses[] = {
    {CGlobalSettings::kTag, &CGlobalSettings::create, &CGlobalSettings::bindClass},
    {CReadOut::kTag, &CReadOut::create, &CReadOut::bindClass},
    {CUIParamController::kTag, &CUIParamController::create, &CUIParamController::bindClass},
};

class ReadOut : public EditorParamTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kWindowClasses);
        registerMissingClasses(kReadOutClasses);
        startupListItemTexts();
        EditorParamTest::SetUp();
        loadEditorTree("ReadOut.xml");
        drain();
        gain = readout("gain");
        ASSERT_NE(gain, nullptr);
        panel = dynamic_cast<CView*>(ui->findObject(CString("ui.panel")));
        ASSERT_NE(panel, nullptr);
        clearSent();
    }
    void TearDown() override
    {
        EditorParamTest::TearDown();
        shutdownListItemTexts();
    }

    CReadOut* readout(const char* name)
    {
        return dynamic_cast<CReadOut*>(ui->findObject(CString((std::string("ui.panel.") + name).c_str())));
    }
    static std::string title(CObject* view) { return view->getAttrString(CString("title")).toStdString(); }
    static std::vector<std::string> childNames(CObject* object)
    {
        std::vector<std::string> names;
        for (CObject* child : object->getChildren())
            names.push_back(child->getName().toStdString());
        return names;
    }
    // The edit box's end with the typed text, as the text view receives it.
    void type(CReadOut* view, const char* text)
    {
        CAttrMap args;
        args.get("text").setText(text);
        EXPECT_OK(view->runEvent(CString(CTextView::kEditboxTextChangedEvent), args));
        drain();
    }
    // The audio side keeps the gain as a factor.
    double gainDb(int32_t element = 0) { return 20.0 * std::log10(audioValue(audioParam(kGain), 0, element)); }
    std::vector<std::string> history() { return undoHistory(*base); }
    CHIDInfo& hid() { return panel->getWindowSharedData()->getHIDInfo(); }
    void pointerAt(double x, double y)
    {
        hid().eventX = hid().pointerX = x;
        hid().eventY = hid().pointerY = y;
    }
    CError* mouse(CReadOut* view, const char* event, bool isShift = false, double delta = 0.0)
    {
        CAttrMap args;
        args.get("x").setDouble(hid().eventX);
        args.get("y").setDouble(hid().eventY);
        args.get("is-shift").setInt(isShift ? 1 : 0);
        if (delta != 0.0)
            args.get("delta").setDouble(delta);
        return view->runEvent(CString(event), args);
    }

    CReadOut* gain = nullptr;
    CView* panel = nullptr;
};

// The children each kind of read-out makes, in order, and what the
// controller is told.
TEST_F(ReadOut, MakesItsChildrenByKind)
{
    EXPECT_EQ(childNames(gain), (std::vector<std::string>{"ui-param", "ui-param-controller"}));
    EXPECT_EQ(childNames(readout("with-def")),
              (std::vector<std::string>{"ui-param", "ui-param-controller", "ui-param-def"}));
    EXPECT_EQ(childNames(readout("level")), (std::vector<std::string>{"ui-param"}));
    EXPECT_TRUE(childNames(readout("plain")).empty());
    CUIParamController* controller = gain->getController();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->getAttrBool(CString("is-vertical")));
    EXPECT_EQ(controller->getAttrString(CString("ui-param")), gain->getUIParam()->getFullName());
    EXPECT_EQ(controller->getUpdateTimer(), nullptr);
    EXPECT_NE(readout("dragged")->getController()->getUpdateTimer(), nullptr);
    EXPECT_EQ(readout("with-def")->getDefaultUIParam()->getBridge(), bridge("gain-bridge"));
    // On the shared attribute: a live reference to its "value".
    CUIParam* level = readout("level")->getUIParam();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->getAttrString(CString("shared-attribute-value")).toStdString(), "0.25");
}

// Without a parameter a typed text simply becomes the title.
TEST_F(ReadOut, WithoutAParameterTypingChangesOnlyTheText)
{
    CReadOut* plain = readout("plain");
    EXPECT_EQ(plain->getUIParam(), nullptr);
    EXPECT_EQ(title(plain), "x");
    type(plain, "hello");
    EXPECT_EQ(title(plain), "hello");
    EXPECT_TRUE(sent().empty()) << ::testing::PrintToString(sent());
}

// The parameter's text of the element; element -1 disables and shows the
// default value; the same element again changes nothing; an inactive
// parameter disables.
TEST_F(ReadOut, ShowsTheElementAndFollowsItsState)
{
    EXPECT_FALSE(gain->isDisabled());
    const std::string shown = title(gain);
    EXPECT_EQ(shown, gain->getUIParam()->getValueText(0).toStdString());
    EXPECT_NE(shown, title(readout("dragged")));

    ASSERT_OK(gain->setAttributeInt(CString("element"), -1));
    EXPECT_TRUE(gain->isDisabled());
    EXPECT_EQ(title(gain), "2");
    ASSERT_OK(gain->setAttribute(CString("title"), CString("stale")));
    ASSERT_OK(gain->setAttributeInt(CString("element"), -1));
    EXPECT_EQ(title(gain), "stale");
    ASSERT_OK(gain->setAttributeInt(CString("element"), 0));
    EXPECT_FALSE(gain->isDisabled());
    EXPECT_EQ(title(gain), shown);

    // A bridge that never gets its description leaves the parameter
    // inactive.
    ASSERT_OK(create(ui, "ui:param-bridge", "nowhere-bridge",
                     {{"interface-client", "ui.interface-client"}, {"param", "plugin.nowhere"}}));
    CObject* made = nullptr;
    ASSERT_OK(create(panel, CReadOut::kTag, "orphan",
                     {{"bridge", "ui.nowhere-bridge"}, {"element", "0"}, {"ui-param-tag", "ui:ui-param"}}, &made));
    drain();
    auto* orphan = dynamic_cast<CReadOut*>(made);
    ASSERT_NE(orphan, nullptr);
    EXPECT_TRUE(orphan->isDisabled());
}

// A typed value is one undo step on the audio side and the box shows the
// parameter's own text; the text already shown records nothing; an empty
// text applies the default value.
TEST_F(ReadOut, ATypedValueIsOneUndoStep)
{
    const size_t before = history().size();
    type(gain, "3.5");
    EXPECT_NEAR(gainDb(), 3.5, 1e-6);
    EXPECT_EQ(history().size(), before + 1);
    EXPECT_EQ(title(gain), gain->getUIParam()->getValueText(0).toStdString());

    type(gain, title(gain).c_str());
    EXPECT_EQ(history().size(), before + 1);

    type(gain, "");
    EXPECT_NEAR(gainDb(), 2.0, 1e-6);
    EXPECT_EQ(history().size(), before + 2);
    // Element 1 is untouched.
    EXPECT_NEAR(gainDb(1), 2.0, 1e-6);
}

// Drag disabled (every read-out of the product): press and moves change
// nothing; the wheel moves one wheel step, Shift the fine step.
TEST_F(ReadOut, WithDragsDisabledOnlyTheWheelChangesTheValue)
{
    CUIParam* param = gain->getUIParam();
    const double start = param->getNormValue(0)[0];
    pointerAt(20, 8);
    ASSERT_OK(mouse(gain, "mouse-press"));
    for (int i = 0; i < 4; ++i) {
        pointerAt(20, 7 - i);
        ASSERT_OK(mouse(gain, "mouse-move"));
    }
    ASSERT_OK(mouse(gain, "mouse-release"));
    drain();
    EXPECT_NEAR(param->getNormValue(0)[0], start, 1e-12);
    EXPECT_FALSE(gain->getController()->isGestureActive());

    const size_t before = history().size();
    ASSERT_OK(mouse(gain, "mouse-wheel", false, 1.0));
    drain();
    EXPECT_NEAR(param->getNormValue(0)[0] - start, 0.2, 1e-9);
    EXPECT_EQ(history().size(), before + 1);
    ASSERT_OK(mouse(gain, "mouse-wheel", true, -1.0));
    drain();
    EXPECT_NEAR(param->getNormValue(0)[0] - start, 0.2 - 0.2 / 1.5, 1e-9);
    EXPECT_EQ(title(gain), param->getValueText(0).toStdString());
}

// Drags allowed: press, moves and release drive the controller in shift
// mode for the read-out's element; one drag is one undo entry.
TEST_F(ReadOut, WithDragsAllowedTheMouseDragsTheElement)
{
    CReadOut* dragged = readout("dragged");
    CUIParam* param = dragged->getUIParam();
    const double start1 = param->getNormValue(1)[0];
    const double start0 = param->getNormValue(0)[0];
    const size_t before = history().size();
    pointerAt(20, 30);
    ASSERT_OK(mouse(dragged, "mouse-press"));
    EXPECT_TRUE(dragged->getController()->isGestureActive());
    for (int i = 1; i <= 4; ++i) {
        pointerAt(20, 30 - i);
        ASSERT_OK(mouse(dragged, "mouse-move"));
    }
    ASSERT_OK(mouse(dragged, "mouse-release"));
    drain();
    EXPECT_NEAR(param->getNormValue(1)[0] - start1, 0.2, 1e-9);
    EXPECT_NEAR(param->getNormValue(0)[0], start0, 1e-12);
    EXPECT_EQ(history().size(), before + 1);
    EXPECT_EQ(title(dragged), param->getValueText(1).toStdString());
}

// Idle: over 100 ticks in which only other elements of its parameter
// change, the read-out sets no new title (a new title is what lays the
// text out again, redraws it and raises "title-changed"); a change of its
// own element does.
TEST_F(ReadOut, AnUnchangedElementSetsNoTitle)
{
    CEventRecorder* recorder = addEventRecorder(ui);
    ASSERT_NE(recorder, nullptr);
    recorder->watch(gain, CTextView::kTitleChangedEvent);
    CUIParam* other = readout("with-def")->getUIParam();
    for (int tick = 0; tick < 100; ++tick) {
        other->setNormValue(2, CUIParam::kCurrentGroup, CUIParamValue::of(tick % 2 == 0 ? 0.3 : 0.7));
        drain();
    }
    EXPECT_TRUE(recorder->take().empty());
    gain->getUIParam()->setNormValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(0.9));
    drain();
    EXPECT_EQ(recorder->take(), Lines({"gain/title-changed"}));
}

} // namespace
} // namespace zel::test
