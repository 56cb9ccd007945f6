// The button under real mouse input: raw window events through the mouse
// dispatch of the headless desktop reach the buttons of "Buttons.xml" (the
// tree says what each holds), which set their states, step through their
// items and open their popup list.

#include "ButtonFixture.h"

#include "UI/Views/CViewArea.h"
#include "UI/Windows/InputFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zel::test {
namespace {

class ButtonInput : public InputTest {
protected:
    const char* treeFile() const override { return "Buttons.xml"; }

    void SetUp() override
    {
        registerMissingClasses(kButtonClasses);
        resultLog().clear();
        InputTest::SetUp();
        events.take();
    }
    void TearDown() override
    {
        InputTest::TearDown();
        resultLog().clear();
    }

    CButton* b(const char* name) const { return dynamic_cast<CButton*>(v(name)); }
    bool state(const char* name, const char* s) const { return b(name)->isStateSet(CString(s)); }
    int attr(const char* name, const char* a) const { return b(name)->getAttrInt(CString(a)); }
    std::vector<std::string> results() { return std::exchange(resultLog(), {}); }
    CGlobalSettings* settings() const
    {
        return dynamic_cast<CGlobalSettings*>(root->findObject(CString(CGlobalSettings::kPath)));
    }
    void click(const char* name, int32_t code = kButtonL)
    {
        const CUIPoint p = at(b(name), 5, 5);
        move(p);
        press(p, code);
        release(p, code);
    }
    CError* wheelEvent(const char* name, const char* delta)
    {
        CAttrMap args;
        if (delta != nullptr)
            args.get("delta").setText(CString(delta));
        return b(name)->runEvent(CString("mouse-wheel"), args);
    }
};

// A press pushes the button and hides its shadow; the release lets it go.
// Leaving the button while it is held drops "hover" and "pushed" together,
// coming back sets both again.
TEST_F(ButtonInput, APressPushesUntilTheReleaseAndHoverFollowsThePointer)
{
    const CUIPoint p = at(b("push"), 5, 5);
    move(p);
    EXPECT_TRUE(state("push", "hover"));
    EXPECT_EQ(attr("push", "is-shadow-hidden"), 0);
    press(p);
    EXPECT_TRUE(b("push")->isPushed());
    EXPECT_TRUE(state("push", "pushed"));
    EXPECT_EQ(attr("push", "is-shadow-hidden"), 1);
    EXPECT_FALSE(v("push.shadow-bottom")->getArea()->getOwnVisibility());

    const CUIPoint outside = at(b("push"), 5, 20);
    move(outside);
    EXPECT_FALSE(state("push", "hover"));
    EXPECT_FALSE(state("push", "pushed"));
    EXPECT_EQ(attr("push", "is-shadow-hidden"), 0);
    move(p);
    EXPECT_TRUE(state("push", "hover"));
    EXPECT_TRUE(state("push", "pushed"));

    release(p);
    EXPECT_FALSE(b("push")->isPushed());
    EXPECT_FALSE(state("push", "pushed"));
    EXPECT_EQ(attr("push", "is-shadow-hidden"), 0);
}

// The right button does nothing at all without "is-right-click-allowed".
TEST_F(ButtonInput, TheRightButtonPushesOnlyWhereAllowed)
{
    for (const char* name : {"push", "right"}) {
        const CUIPoint p = at(b(name), 5, 5);
        move(p);
        press(p, kButtonR);
        EXPECT_EQ(b(name)->isPushed(), std::string(name) == "right") << name;
        EXPECT_EQ(state(name, "pushed"), std::string(name) == "right") << name;
        release(p, kButtonR);
        EXPECT_FALSE(state(name, "pushed")) << name;
    }
}

// Active look: "active" shows the value, or its opposite with "is-inverse";
// an active push button loses its shadow, an active check box keeps it.
TEST_F(ButtonInput, TheActiveLookAndTheShadowFollowTheValue)
{
    struct Case {
        const char* name;
        bool activeState;
        int shadowHidden;
    } const cases[] = {{"push", true, 1}, {"check", true, 0}, {"inverse", false, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(state(c.name, "active"), !c.activeState) << c.name << " before";
        ASSERT_OK(b(c.name)->setAttribute(CString("is-active"), CString("true")));
        EXPECT_TRUE(b(c.name)->isActiveValue()) << c.name;
        EXPECT_EQ(state(c.name, "active"), c.activeState) << c.name;
        EXPECT_EQ(attr(c.name, "is-shadow-hidden"), c.shadowHidden) << c.name;
    }
    // The style hides every shadow.
    ASSERT_OK(b("check")->setAttribute(CString("ui-style-shadow-hidden"), CString("true")));
    EXPECT_EQ(attr("check", "is-shadow-hidden"), 1);
}

// A failing "mouse-press" command stops the press: the button is not
// pushed, and the error names the button's source and full name.
TEST_F(ButtonInput, AFailingPressCommandLeavesTheButtonUnpushed)
{
    events.failWith.insert("sink/mouse-enter");
    const CUIPoint p = at(b("commander"), 5, 5);
    move(p);
    CError* err = button(p, kButtonL, true);
    ASSERT_NE(err, nullptr);
    const std::string text = errorText(err);
    CError::release(err);
    EXPECT_NE(text.find("UI/Controls/CButtonInput"), std::string::npos) << text;
    EXPECT_NE(text.find("ui.main.commander"), std::string::npos) << text;
    EXPECT_FALSE(state("commander", "pushed"));
    EXPECT_FALSE(b("commander")->getAttrBool(CString("is-shadow-hidden")));
    release(p);
}

// A command that destroys the button: the press and the release stop after
// it and touch nothing of the button (the sanitizer watches).
TEST_F(ButtonInput, AButtonDestroyedByItsOwnCommandIsNotTouchedAfterwards)
{
    for (const char* event : {"mouse-enter", "mouse-exit"}) {
        ASSERT_NO_FATAL_FAILURE(reloadTree([&](CObject* r) {
            EXPECT_OK(r->setAttributePtr(CString("ParentWindow"), reinterpret_cast<void*>(uintptr_t(host))));
        }));
        ASSERT_NE(b("commander"), nullptr);
        const std::string wanted = std::string("sink/") + event;
        events.onEvent = [&](CView* view, const std::string& name) -> CError* {
            if (view->getName().toStdString() + "/" + name == wanted)
                CObject::destroy(b("commander"));
            return nullptr;
        };
        const CUIPoint p = at(b("commander"), 5, 5);
        move(p);
        press(p);
        release(p);
        EXPECT_EQ(b("commander"), nullptr) << event;
        events.onEvent = nullptr;
    }
}

// Hover does nothing while the button or an ancestor is disabled.
TEST_F(ButtonInput, ADisabledButtonTakesNoHover)
{
    ASSERT_OK(b("push")->setAttribute(CString("is-disabled"), CString("true")));
    ASSERT_TRUE(b("push")->isDisabled());
    move(at(b("push"), 5, 5));
    EXPECT_FALSE(state("push", "hover"));
    ASSERT_OK(b("push")->setAttribute(CString("is-disabled"), CString("false")));
    EXPECT_FALSE(b("push")->isDisabled());
}

// Drop-downs: with one or two items a press does nothing and a release
// chooses the next item (the same one again for a single item); with three
// a press opens the popup list (the button shows active and is no longer
// pushed) and a release chooses nothing.
TEST_F(ButtonInput, ADropDownStepsOnReleaseOrOpensItsPopupOnPress)
{
    struct Case {
        const char* name;
        bool opensPopup;
        std::vector<std::string> results;
    } const cases[] = {
        {"drop1", false, {"index=0"}},
        {"drop2", false, {"index=1"}},
        {"drop3", true, {}},
    };
    for (const Case& c : cases) {
        const CUIPoint p = at(b(c.name), 5, 5);
        move(p);
        press(p);
        EXPECT_EQ(results(), std::vector<std::string>{}) << c.name << " press";
        EXPECT_EQ(shared->getPopupWindow() != nullptr, c.opensPopup) << c.name;
        EXPECT_EQ(b(c.name)->hasOpenPopup(), c.opensPopup) << c.name;
        EXPECT_EQ(b(c.name)->isActiveValue(), c.opensPopup) << c.name;
        EXPECT_EQ(b(c.name)->isPushed(), !c.opensPopup) << c.name;
        release(p);
        EXPECT_EQ(results(), c.results) << c.name << " release";
    }
}

// The popup's own closing makes the drop-down inactive again; a second
// press while the popup is recorded open opens no second popup.
TEST_F(ButtonInput, AnOpenPopupListIsTheOnlyOneAndItsClosingDeactivates)
{
    const CUIPoint p = at(b("drop3"), 5, 5);
    move(p);
    press(p);
    release(p);
    CWindowRenderer* popup = shared->getPopupWindow();
    ASSERT_NE(popup, nullptr);
    const std::vector<std::string> before = windowList();
    CAttrMap args;
    args.get("popup-tag").setText(CString("test:popup-list"));
    ASSERT_OK(b("drop3")->runEvent(CString("popup-toggle-check-press"), args));
    EXPECT_EQ(windowList(), before);
    EXPECT_EQ(shared->getPopupWindow(), popup);

    ASSERT_OK(popup->getRootView()->runEvent(CString("close-window")));
    loop.advance(0.5);
    EXPECT_EQ(shared->getPopupWindow(), nullptr);
    EXPECT_FALSE(b("drop3")->isActiveValue());
    EXPECT_FALSE(b("drop3")->hasOpenPopup());
}

// Wheel and extra buttons step through the dynamic list "a, separator,
// [N/A]c, d (unavailable), e", wrapping at both ends and skipping what may
// not be chosen: a negative delta is the next item, any other the previous
// one. The button leaves "selected-item" to the result's receiver.
TEST_F(ButtonInput, TheWheelStepsThroughTheChoosableItems)
{
    struct Case {
        int selected;
        double delta;
        std::string result;
    } const cases[] = {
        {0, -1, "index=4 text=e combine=1"},
        {4, -1, "index=0 text=a combine=1"},
        {0, 1, "index=4 text=e combine=1"},
        {4, 1, "index=0 text=a combine=1"},
    };
    for (const Case& c : cases) {
        ASSERT_OK(b("stepper")->setAttributeInt(CString("selected-item"), c.selected));
        move(at(b("stepper"), 5, 5));
        wheel(at(b("stepper"), 5, 5), c.delta);
        EXPECT_EQ(results(), std::vector<std::string>{c.result}) << c.selected << " " << c.delta;
        EXPECT_EQ(attr("stepper", "selected-item"), c.selected);
    }
    // Deltas of 0, missing or not a number go back.
    for (const char* delta : {"0", "none", static_cast<const char*>(nullptr)}) {
        ASSERT_OK(b("stepper")->setAttributeInt(CString("selected-item"), 4));
        ASSERT_OK(wheelEvent("stepper", delta));
        EXPECT_EQ(results(), std::vector<std::string>{"index=0 text=a combine=1"})
            << (delta != nullptr ? delta : "missing");
    }
    // The extra buttons: 1 forward, 2 back, others nothing.
    ASSERT_OK(b("stepper")->setAttributeInt(CString("selected-item"), 0));
    const CUIPoint p = at(b("stepper"), 5, 5);
    move(p);
    for (int32_t xbutton : {1, 2, 3}) {
        EXPECT_OK(button(p, 0, true, false, xbutton));
        EXPECT_OK(button(p, 0, false, false, xbutton));
    }
    EXPECT_EQ(results(), (std::vector<std::string>{"index=4 text=e combine=1", "index=4 text=e combine=1"}));
}

// Nothing qualifies but the selected item itself: nothing is raised.
TEST_F(ButtonInput, TheWheelRaisesNothingWhenNoOtherItemQualifies)
{
    CObject* steps = root->findObject(CString("ui.steps"));
    ASSERT_OK(steps->setAttribute(CString("items"), CString("a;[N/A]b;c")));
    ASSERT_OK(steps->setAttribute(CString("unavailable"), CString("2")));
    ASSERT_OK(b("stepper")->setAttributeInt(CString("selected-item"), 0));
    for (const char* delta : {"-1", "1"})
        ASSERT_OK(wheelEvent("stepper", delta));
    EXPECT_EQ(results(), std::vector<std::string>{});
}

// The wheel is ignored when the global setting is off, without the global
// settings (the required reference logs the miss), and with
// "is-mouse-wheel-disabled" (the extra buttons too).
TEST_F(ButtonInput, TheWheelIsIgnoredWhereTheSettingsSayNo)
{
    ASSERT_OK(settings()->setAttribute(CString("is-mouse-wheel-on-lists"), CString("false")));
    ASSERT_OK(wheelEvent("stepper", "-1"));
    EXPECT_EQ(results(), std::vector<std::string>{});
    ASSERT_OK(settings()->setAttribute(CString("is-mouse-wheel-on-lists"), CString("true")));

    CAttrMap pending;
    pending.get("item-list").setText(CString("ui.steps"));
    pending.get("popup-result-target").setText(CString("ui.main.results"));
    pending.get("is-mouse-wheel-disabled").setText(CString("true"));
    CObject* made = nullptr;
    ASSERT_OK(rootOfMain()->createChild(&made, CString("ui:button"), CString("still"), true, &pending, nullptr));
    ASSERT_OK(wheelEvent("still", "-1"));
    CAttrMap x;
    x.get("xbutton").setInt(CButton::kXButtonNext);
    ASSERT_OK(b("still")->runEvent(CString("mouse-xbutton-release"), x));
    EXPECT_EQ(results(), std::vector<std::string>{});

    log.clear();
    CObject::destroy(settings());
    ASSERT_OK(wheelEvent("stepper", "-1"));
    EXPECT_EQ(results(), std::vector<std::string>{});
    EXPECT_FALSE(log.texts.empty());
}

// Hovering across the row repaints only the two buttons whose hover
// changed.
TEST_F(ButtonInput, HoveringAcrossARowRepaintsOnlyTheButtonsItChanges)
{
    const char* const row[] = {"push", "check", "inverse", "right"};
    move(at(b("push"), 5, 5));
    loop.advance(0.5);
    for (const char* name : row)
        ASSERT_FALSE(b(name)->isWholeViewDirty()) << name;
    move(at(b("check"), 5, 5));
    std::vector<std::string> dirty;
    for (const char* name : row)
        if (b(name)->isWholeViewDirty())
            dirty.push_back(name);
    EXPECT_EQ(dirty, (std::vector<std::string>{"push", "check"}));
}

} // namespace
} // namespace zel::test
