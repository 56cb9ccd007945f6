// The button on the parameter stack: the tree "ButtonParams.xml" over the
// editor parameter fixture. A click of the bypass-style button writes its
// boolean parameter as one undo step, an update from the audio side only
// changes the look; the rounding of parameter values, the active look and
// its event, the item-list and disabled states and the shared-attribute
// toggle.

#include "ButtonFixture.h"

#include "UI/Windows/WindowFixture.h"
#include "support/EditorParamFixture.h"

#include <string>
#include <vector>

namespace zel::test {
namespace {

class ButtonParam : public EditorParamTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kWindowClasses);
        startupListItemTexts();
        EditorParamTest::SetUp();
        // After the fixture's own table, which is refused whole when one of
        // its tags is known already.
        registerMissingClasses(kButtonClasses);
        loadEditorTree("ButtonParams.xml");
        drain();
        buttons = dynamic_cast<CView*>(ui->findObject(CString("ui.buttons")));
        ASSERT_NE(buttons, nullptr);
        clearSent();
    }
    void TearDown() override
    {
        EditorParamTest::TearDown();
        shutdownListItemTexts();
    }

    CButton* b(const char* name) const
    {
        return dynamic_cast<CButton*>(ui->findObject(CString((std::string("ui.buttons.") + name).c_str())));
    }
    CButton* add(const char* name, const Attrs& attrs)
    {
        Attrs all = {{"has-view-states", "true"}, {"dynlist-value-list-tag", "ui:dynlist-value-list"}};
        all.insert(all.end(), attrs.begin(), attrs.end());
        CObject* made = nullptr;
        EXPECT_OK(create(buttons, CButton::kTag, name, all, &made));
        return dynamic_cast<CButton*>(made);
    }
    CStateCounter* counter(CButton* button)
    {
        CObject* made = nullptr;
        EXPECT_OK(create(ui, "test:state-counter", (button->getName().toStdString() + "-counter").c_str(), {}, &made));
        auto* c = dynamic_cast<CStateCounter*>(made);
        c->watch(button);
        return c;
    }
    static CError* click(CButton* button)
    {
        CAttrMap none;
        if (CError* err = button->runEvent(CString("mouse-press"), none))
            return err;
        return button->runEvent(CString("mouse-release"), none);
    }
    double pairValue() { return audioValue(audioParam(kPair)); }

    CView* buttons = nullptr;
};

// The bypass-style button: each click toggles the parameter and the look,
// one undo entry per click; host automation flips the look without an
// entry and without writing back.
TEST_F(ButtonParam, AClickTogglesTheParameterAsOneUndoStep)
{
    CButton* bypass = b("bypass");
    ASSERT_NE(bypass->getActivityParam(), nullptr);
    // "Pair" starts at 1: on.
    EXPECT_TRUE(bypass->isActiveValue());
    EXPECT_TRUE(bypass->isStateSet(CString("active")));
    const std::vector<std::string> start = undoHistory(*base);

    ASSERT_OK(click(bypass));
    EXPECT_FALSE(bypass->isActiveValue());
    EXPECT_FALSE(bypass->isStateSet(CString("active")));
    EXPECT_EQ(bypass->getActivityParam()->getValue(0)[0], 0.0);
    std::vector<std::string> history = undoHistory(*base);
    EXPECT_EQ(history.size(), start.size() + 1) << ::testing::PrintToString(history);
    drain();
    EXPECT_EQ(pairValue(), 0.0);

    ASSERT_OK(click(bypass));
    EXPECT_TRUE(bypass->isActiveValue());
    EXPECT_EQ(undoHistory(*base).size(), start.size() + 2) << ::testing::PrintToString(undoHistory(*base));
    drain();
    EXPECT_EQ(pairValue(), 1.0);

    // Automation: the audio side sets 0, the button follows with its look
    // and its attribute, and sends nothing back.
    clearSent();
    const std::vector<std::string> before = undoHistory(*base);
    setAudioValues(audioParam(kPair), 0, {0.0, 2.0});
    drain();
    EXPECT_FALSE(bypass->isActiveValue());
    EXPECT_FALSE(bypass->isStateSet(CString("active")));
    EXPECT_EQ(bypass->getAttrInt(CString("is-active")), 0);
    EXPECT_EQ(undoHistory(*base), before);
    EXPECT_EQ(sent(), std::vector<std::string>{});
}

// Parameter values round half away from zero; an update never writes the
// parameter back (the simple attribute keeps its text).
TEST_F(ButtonParam, ParameterUpdatesRoundHalfAwayFromZero)
{
    CButton* simple = b("simple");
    CUIParam* param = simple->getActivityParam();
    ASSERT_NE(param, nullptr);
    struct Case {
        const char* value;
        bool on;
    } const cases[] = {{"0.4", false}, {"0.5", true}, {"-0.5", true}, {"-0.49", false},
                       {"0", false},   {"1", true},   {"-1", true},   {"0.49999", false}};
    for (const Case& c : cases) {
        ASSERT_OK(param->setAttribute(CString(CUIParam::kValueAttr), CString(c.value)));
        EXPECT_EQ(simple->isActiveValue(), c.on) << c.value;
        EXPECT_EQ(simple->getAttrInt(CString("is-active")), c.on ? 1 : 0) << c.value;
        // "is-inverse": the state shows the opposite.
        EXPECT_EQ(simple->isStateSet(CString("active")), !c.on) << c.value;
        EXPECT_EQ(param->getValueString().toStdString(), c.value);
    }
}

// "is-active": a change sets the look (inverted with "is-inverse") and
// raises "state-changed" once; the same value again does nothing.
TEST_F(ButtonParam, SettingTheSameActiveValueRaisesNothing)
{
    CButton* plain = add("plain", {});
    CButton* inverse = add("inverse", {{"is-inverse", "true"}});
    for (CButton* button : {plain, inverse}) {
        CStateCounter* raised = counter(button);
        const bool inverted = button == inverse;
        ASSERT_OK(button->setAttribute(CString("is-active"), CString("true")));
        EXPECT_EQ(button->isStateSet(CString("active")), !inverted);
        EXPECT_EQ(raised->count, 1);
        ASSERT_OK(button->setAttribute(CString("is-active"), CString("true")));
        EXPECT_EQ(raised->count, 1);
        ASSERT_OK(button->setAttribute(CString("is-active"), CString("false")));
        EXPECT_EQ(button->isStateSet(CString("active")), inverted);
        EXPECT_EQ(raised->count, 2);
    }
    // No parameter: nothing is sent.
    EXPECT_EQ(sent(), std::vector<std::string>{});
}

// The item list: no items or the single "---" make the list empty, the
// value undefined and the button disabled; a title "?" or "---" makes the
// value undefined only.
TEST_F(ButtonParam, TheItemListDecidesEmptinessAndTheUndefinedValue)
{
    struct Case {
        const char* name;
        const char* list;
        const char* title;
        int empty, undefined;
        bool disabled;
    } const cases[] = {
        {"no-list", nullptr, "X", 0, 0, false},       {"empty", "ui.empty-list", "X", 1, 1, true},
        {"dash", "ui.dash-list", "X", 1, 1, true},    {"dashes", "ui.dashes-list", "X", 0, 0, false},
        {"unknown", "ui.two-list", "?", 0, 1, false}, {"none", "ui.two-list", "---", 0, 1, false},
        {"two", "ui.two-list", "A", 0, 0, false},
    };
    for (const Case& c : cases) {
        Attrs attrs = {{"title", c.title}};
        if (c.list != nullptr)
            attrs.push_back({"item-list", c.list});
        CButton* button = add(c.name, attrs);
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_EQ(button->getAttrInt(CString("is-item-list-empty")), c.empty) << c.name;
        EXPECT_EQ(button->getAttrInt(CString("is-value-undefined")), c.undefined) << c.name;
        EXPECT_EQ(button->isDisabled(), c.disabled) << c.name;
    }
    // A title set later counts too.
    CButton* two = b("two");
    ASSERT_OK(two->setAttribute(CString("title"), CString("?")));
    EXPECT_EQ(two->getAttrInt(CString("is-value-undefined")), 1);
    ASSERT_OK(two->setAttribute(CString("title"), CString("B")));
    EXPECT_EQ(two->getAttrInt(CString("is-value-undefined")), 0);
}

// "is-temp-pushed" sets and unsets the state "temp-pushed" on a change.
TEST_F(ButtonParam, TempPushedFollowsItsAttribute)
{
    CButton* plain = add("plain", {});
    for (const char* value : {"true", "true", "false", "true"}) {
        ASSERT_OK(plain->setAttribute(CString("is-temp-pushed"), CString(value)));
        EXPECT_EQ(plain->isStateSet(CString("temp-pushed")), std::string(value) == "true") << value;
    }
    EXPECT_FALSE(plain->isPushed());
}

// "is-disabled" false leaves a button with an inactive activity parameter
// disabled; without a parameter it becomes enabled.
TEST_F(ButtonParam, AnInactiveActivityParameterKeepsTheButtonDisabled)
{
    CButton* orphan = b("orphan");
    CButton* plain = add("plain", {});
    ASSERT_NE(orphan->getActivityParam(), nullptr);
    ASSERT_FALSE(orphan->getActivityParam()->isActive());
    for (CButton* button : {orphan, plain}) {
        ASSERT_OK(button->setAttribute(CString("is-disabled"), CString("true")));
        EXPECT_TRUE(button->isDisabled());
        ASSERT_OK(button->setAttribute(CString("is-disabled"), CString("false")));
        EXPECT_EQ(button->isDisabled(), button == orphan);
    }
}

// The activity is looked at only when "is-disabled" or
// "is-item-list-empty" is set: a parameter turning inactive alone leaves
// the button as it was.
TEST_F(ButtonParam, ALaterInactivityAloneDoesNotDisable)
{
    CButton* bypass = b("bypass");
    CUIParam* param = bypass->getActivityParam();
    ASSERT_NE(param, nullptr);
    EXPECT_FALSE(bypass->isDisabled());
    // A bridge the audio side has no parameter for: never described.
    ASSERT_OK(create(ui, "ui:param-bridge", "dead-bridge",
                     {{"interface-client", "ui.interface-client"}, {"param", "plugin.nowhere"}}));
    drain();
    ASSERT_OK(param->setAttribute(CString("bridge"), CString("ui.dead-bridge")));
    ASSERT_FALSE(param->isActive());
    EXPECT_FALSE(bypass->isDisabled());
    ASSERT_OK(bypass->setAttribute(CString("is-disabled"), CString("false")));
    EXPECT_TRUE(bypass->isDisabled());
}

// "shared-attr-toggle": a true value becomes "false", anything else
// (false, no boolean, empty) "true"; "is-active" follows through its binding.
TEST_F(ButtonParam, TheSharedAttributeToggleWritesTheOppositeBoolean)
{
    CButton* toggler = b("toggler");
    CObject* flag = ui->findObject(CString("ui.flag"));
    ASSERT_NE(flag, nullptr);
    struct Case {
        const char* before;
        const char* after;
    } const cases[] = {{"true", "false"}, {"false", "true"}, {"maybe", "true"}, {"", "true"}, {"1", "false"}};
    for (const Case& c : cases) {
        ASSERT_OK(flag->setAttribute(CString("value"), CString(c.before)));
        ASSERT_OK(toggler->runEvent(CString("shared-attr-toggle")));
        drain();
        EXPECT_EQ(flag->getAttrString(CString("value")).toStdString(), c.after) << c.before;
        EXPECT_EQ(toggler->isActiveValue(), std::string(c.after) == "true") << c.before;
    }
}

} // namespace
} // namespace zel::test
