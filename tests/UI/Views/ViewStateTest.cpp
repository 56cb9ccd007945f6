/*
 * Sets, unsets and toggles named states on views and checks the look that results: the set names,
 * the colour state and the attribute values written to the view. State children register
 * themselves in a record kept by their parent view, which also saves the base values that return
 * when a state is unset. Setting a name changes the set and then applies the states, in name
 * order, and commands listening for "state-ready" run during that application. The tests also
 * cover faulty, removed and replaced states, and views that are destroyed by their own commands.
 */
#include "UI/Views/ViewBehaviourFixture.h"
#include "support/SystemHeapCounter.h"

namespace zel::test {
namespace {

using ViewStates = ViewBehaviourTest;

TEST_F(ViewStates, AViewHasARecordFromItsOwnAttributesOrOnceAStateOrCommandRegisters)
{
    CView* lazy = static_cast<CView*>(make(main, "ui:view", "lazy", {}));
    const struct {
        CView* view;
        bool hasRecord;
        // Left empty where there is no record, because the look is read just for views that have
        // one.
        const char* baseLook;
    } cases[] = {
        {view("ui.main.plain"), false, ""},
        {view("ui.main.colored"), true, "|Base|"},
        {view("ui.main.ranged"), true, "||Off"},
        {view("ui.main.flagged"), true, "||"},
        {view("ui.main.button"), true, "||"}, // its states registered
        {view("ui.main.closer"), true, "||"}, // its commands registered
        {lazy, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(str(c.view->getFullName()));
        ASSERT_EQ(data(c.view) != nullptr, c.hasRecord);
        if (c.hasRecord) {
            EXPECT_EQ(look(c.view), c.baseLook);
        }
    }
    EXPECT_EQ(str(view("ui.main.colored")->getBaseColorState()), "Base");

    // Making the command child is enough: it registers with the view, which creates its record for
    // that purpose.
    command(lazy, "cmd", {{"on-event", "mouse-press"}});
    EXPECT_NE(data(lazy), nullptr);
}

TEST_F(ViewStates, WithoutARecordSettingUnsettingTogglingAndApplyingDoNothing)
{
    CView* plain = view("ui.main.plain");
    // All of these report success, so a caller need not ask first whether a view has states. None
    // of them creates the record as a side effect, and the name is not remembered either.
    EXPECT_OK(plain->setState(CString("a"), false));
    EXPECT_OK(plain->unsetState(CString("a"), false));
    EXPECT_OK(plain->toggleState(CString("a"), false));
    EXPECT_OK(plain->applyStates(false));
    EXPECT_OK(run(plain, "set-state", {{"state", "a"}}));
    EXPECT_EQ(data(plain), nullptr);
    EXPECT_FALSE(plain->isStateSet(CString("a")));
}

TEST_F(ViewStates, ButtonStatesCombineTheirColourStatesInNameOrder)
{
    CView* button = view("ui.main.button");
    // "hover" is set first, yet the look lists "active" first, because the names are ordered by
    // text and not by the time they were set.
    EXPECT_OK(button->setState(CString("hover"), false));
    EXPECT_OK(button->setState(CString("active"), false));
    settle();
    EXPECT_EQ(look(button), "active hover|ActiveHover|Active");

    EXPECT_OK(button->unsetState(CString("active"), false));
    settle();
    EXPECT_EQ(look(button), "hover|Hover|");
    EXPECT_OK(button->unsetState(CString("hover"), false));
    settle();
    EXPECT_EQ(look(button), "||");
}

// What drawing does with the look: the view's colour record selects its
// colour state, and colours and slot colours resolve with it.
TEST_F(ViewStates, TheColourStateOfTheLookSelectsTheColoursOfTheViewAndItsSlots)
{
    CView* button = view("ui.main.button");
    auto* palette = dynamic_cast<CDynamicPalette*>(object("ui.palette"));
    ASSERT_NE(palette, nullptr);
    const struct {
        const char* states;
        const char* color;
        const char* slotColor;
    } cases[] = {
        {"", "Button", "ButtonText"},
        {"hover", "Button_Hover", "ButtonText_Hover"},
        {"active", "Button_Active", "ButtonText_Active"},
        {"active hover", "Button_ActiveHover", "ButtonText_ActiveHover"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.states);
        // The cases share one button, so both states are taken off first. The first case then sets
        // an empty text, which adds no name and leaves the base colours.
        EXPECT_OK(button->unsetState(CString("active hover"), false));
        EXPECT_OK(button->setState(CString(c.states), false));
        settle();
        button->selectColorState(data(button)->currentLook.colorState);
        const CColor* color = palette->findColor(CString(c.color), 0.0);
        const CColor* slotColor = palette->findColor(CString(c.slotColor), 0.0);
        // A name the palette does not know yields the fallback colour. Without these two checks a
        // pair of missing names could compare equal below and prove nothing.
        ASSERT_NE(color, &palette->getFallbackColor());
        ASSERT_NE(slotColor, &palette->getFallbackColor());
        EXPECT_EQ(button->getColor(0), color);
        EXPECT_EQ(button->getSlotColor(2), slotColor);
    }
}

TEST_F(ViewStates, ALaterStateWinsAnAttributeAndASlashStartsTheColourStateAfresh)
{
    CView* spread = view("ui.main.spread");
    const struct {
        // The first two cases set the same pair in opposite order and expect the same result, as
        // the name decides which state comes later.
        const char* setInOrder[2];
        const char* innerSpread;
        const char* look;
    } cases[] = {
        {{"x", "y"}, "2", "x y|Base|"},
        {{"y", "x"}, "2", "x y|Base|"},
        {{"a", "x"}, "1", "a x|BaseDown|"},
        {{"a", "b"}, "0", "a b|Fresh|"}, // "b" sorts after "a": "/Fresh" replaces
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setInOrder[0]) + " then " + c.setInOrder[1]);
        for (const char* name : c.setInOrder)
            EXPECT_OK(spread->setState(CString(name), false));
        settle();
        EXPECT_EQ(attr(spread, "inner-spread"), c.innerSpread);
        EXPECT_EQ(look(spread), c.look);
        // Takes off all four names although a case sets just two of them. Unsetting a name that is
        // not set is no error.
        EXPECT_OK(spread->unsetState(CString("a b x y"), false));
        settle();
        EXPECT_EQ(attr(spread, "inner-spread"), "0");
        EXPECT_EQ(look(spread), "|Base|");
    }
}

TEST_F(ViewStates, NamesAreSplitAtBlanksAndToggleTakesTheWholeTextAsOneName)
{
    CView* button = view("ui.main.button");
    EXPECT_OK(button->setState(CString("  active  hover "), false));
    EXPECT_EQ(look(button), "active hover|ActiveHover|Active");
    // The run of blanks and those at the ends produce no empty names, so the count is exactly two.
    EXPECT_EQ(data(button)->setStates.count(), 2u);

    EXPECT_OK(button->setState(CString(""), false));
    EXPECT_OK(button->unsetState(CString(""), false));
    EXPECT_EQ(data(button)->setStates.count(), 2u);

    EXPECT_OK(button->unsetState(CString("active hover"), false));
    for (int i = 0; i < 2; ++i) {
        // No state is called "active hover", so the toggle finds that name unset both times and
        // sets it, and setting splits the text into two names. The second round therefore does not
        // take them off again.
        EXPECT_OK(button->toggleState(CString("active hover"), false));
        EXPECT_EQ(look(button), "active hover|ActiveHover|Active") << "toggle " << i;
    }
    EXPECT_OK(button->toggleState(CString("hover"), false));
    EXPECT_EQ(look(button), "active|Active|Active");
    EXPECT_OK(button->toggleState(CString("hover"), false));
    EXPECT_EQ(look(button), "active hover|ActiveHover|Active");
}

TEST_F(ViewStates, AnUndeclaredNameIsPartOfTheKeyAndChangesNothing)
{
    CView* button = view("ui.main.button");
    // "ghost" has no state object. It still counts as set and appears among the names, while the
    // colour comes from "hover" alone.
    EXPECT_OK(button->setState(CString("ghost hover"), false));
    EXPECT_EQ(look(button), "ghost hover|Hover|");
    EXPECT_EQ(attr(button, "title"), "Button");
}

TEST_F(ViewStates, UnsettingWritesTheSavedBaseValuesBack)
{
    CView* v = static_cast<CView*>(make(main, "ui:view", "titled", {{"title", "Base"}}));
    // Registering this state saves the present values of the attributes it lists. "title" is saved
    // as "Base", and "note", which the view does not have, as an empty text.
    make(v, "ui:view-state", "t", {{"state-name", "t"}, {"state-attrs", "title note"}, {"title", "T"}, {"note", "N"}});
    const CAttrMap& base = data(v)->baseAttrs;
    ASSERT_NE(base.findValue("title"), nullptr);
    EXPECT_EQ(str(CAttrValue(*base.findValue("title")).getString()), "Base");
    EXPECT_EQ(str(CAttrValue(*base.findValue("note")).getString()), "");
    // The two durations are saved as well, although the state does not list them.
    EXPECT_NE(base.findValue("duration"), nullptr);
    EXPECT_NE(base.findValue("morph-duration"), nullptr);

    EXPECT_OK(v->setState(CString("t"), false));
    EXPECT_EQ(attr(v, "title"), "T");
    EXPECT_EQ(attr(v, "note"), "N");
    EXPECT_OK(v->unsetState(CString("t"), false));
    EXPECT_EQ(attr(v, "title"), "Base");
    // The saved text was empty, so that is what comes back, not the "N" of the state.
    EXPECT_EQ(attr(v, "note"), "");
}

TEST_F(ViewStates, EmptyPiecesOfTheListedNamesNameNoAttribute)
{
    CView* v = static_cast<CView*>(make(main, "ui:view", "gaps", {}));
    // The list has blanks at both ends and two in the middle, so splitting it at single blanks
    // would give empty pieces. None of them may be saved as a base value or written to the view.
    make(v, "ui:view-state", "t", {{"state-name", "t"}, {"state-attrs", " title  note "}, {"title", "T"}});
    EXPECT_EQ(data(v)->baseAttrs.findValue(""), nullptr);
    EXPECT_OK(v->setState(CString("t"), false));
    EXPECT_EQ(attr(v, "title"), "T");
    EXPECT_FALSE(v->hasAttr(CString("")));
}

TEST_F(ViewStates, StatesSetBeforeTheChildrenAreInitialisedWaitForTheFirstApplication)
{
    CObject* child = nullptr;
    ASSERT_OK(main->addChild(&child, CString("ui:view"), CString("early"), false));
    auto* v = static_cast<CView*>(child);
    // init and postInit are called by hand and initChilds is held back, which keeps the view in
    // the stage before its children are ready.
    ASSERT_OK(v->init());
    ASSERT_OK(v->postInit());
    make(v, "ui:view-state", "t",
         {{"state-name", "t"}, {"state-attrs", "title color-state"}, {"title", "T"}, {"color-state", "On"}});
    EXPECT_OK(v->setState(CString("t"), false));
    EXPECT_OK(v->applyStates(false));
    // The name is remembered at once, but neither the look nor the title has changed, not even
    // after an explicit applyStates.
    EXPECT_TRUE(v->isStateSet(CString("t")));
    EXPECT_EQ(look(v), "||");
    EXPECT_FALSE(v->hasAttr(CString("title")));

    // Initialising the children brings the first application, which picks up the name set earlier
    // without a further setState.
    ASSERT_OK(v->initChilds());
    settle();
    EXPECT_EQ(look(v), "t|On|");
    EXPECT_EQ(attr(v, "title"), "T");
}

TEST_F(ViewStates, TheSetStateEventsTakeTheirNamesFromTheStateArgument)
{
    CView* button = view("ui.main.button");
    // A missing "state" argument is no error and sets nothing.
    EXPECT_OK(run(button, "set-state", {}));
    EXPECT_EQ(data(button)->setStates.count(), 0u);
    EXPECT_OK(run(button, "set-state", {{"state", "active hover"}}));
    EXPECT_EQ(look(button), "active hover|ActiveHover|Active");
    EXPECT_OK(run(button, "unset-state", {{"state", "hover"}}));
    EXPECT_EQ(look(button), "active|Active|Active");
}

TEST_F(ViewStates, AStateWithoutAttributesOrWithAReservedOneFailsAndStopsEveryApplication)
{
    const struct {
        const char* stateAttrs;
        const char* message;
    } cases[] = {
        {"", "The state-attrs attribute is empty in ui.main.faulty.bad"},
        {"title duration", "Reserved attribute name specified in state-attrs in ui.main.faulty.bad"},
        {"state-name", "Reserved attribute name specified in state-attrs in ui.main.faulty.bad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stateAttrs);
        auto* v = static_cast<CView*>(make(main, "ui:view", "faulty", {{"title", "Base"}}));
        make(v, "ui:view-state", "good", {{"state-name", "good"}, {"state-attrs", "title"}, {"title", "Good"}});
        CError* err = nullptr;
        make(v, "ui:view-state", "bad", {{"state-name", "bad"}, {"state-attrs", c.stateAttrs}}, &err);
        ASSERT_NE(err, nullptr);
        const std::vector<std::string> lines = errorLines(err);
        EXPECT_EQ(str(err->message()), c.message);
        EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.find("ui.main.faulty") != std::string::npos; }),
                  lines.end());
        CError::release(err);
        // Still registered: every application meets it and applies nothing.
        EXPECT_TRUE(data(v)->stateObjects.contains(CString("bad")));
        // "good" is a sound state, yet it does not reach the title either: the fault of "bad" ends
        // the application before anything is written.
        EXPECT_EQ(message(v->setState(CString("bad good"), false)), c.message);
        EXPECT_EQ(attr(v, "title"), "Base");
        // The failed call has still left both names set. Once "bad" is taken off, the application
        // succeeds and "good" takes effect without being set again.
        EXPECT_EQ(message(v->unsetState(CString("bad"), false)), "");
        EXPECT_EQ(attr(v, "title"), "Good");
        // The next case makes a view of the same name, so this one has to go first.
        CObject::destroy(v);
    }
}

TEST_F(ViewStates, AStateNeedsAViewParentAndAName)
{
    CError* err = nullptr;
    make(object("ui.target"), "ui:view-state", "orphan", {{"state-name", "x"}, {"state-attrs", "title"}}, &err);
    EXPECT_EQ(message(err), "Parent object is not a view.");
    CView* plain = view("ui.main.plain");
    make(plain, "ui:view-state", "nameless", {{"state-attrs", "title"}}, &err);
    EXPECT_EQ(message(err), "State name is empty.");
    // The refused state has left no trace: the view still has no record.
    EXPECT_EQ(data(plain), nullptr);
}

TEST_F(ViewStates, ARemovedStateIsSkippedWhileItsNameStaysSet)
{
    CView* button = view("ui.main.button");
    EXPECT_OK(button->setState(CString("active hover"), false));
    // Destroying the state takes its object out of the record but leaves the name among the set
    // ones. The next application keeps "active" in the look and finds nothing to apply for it, so
    // just "Hover" remains.
    CObject::destroy(object("ui.main.button.active"));
    EXPECT_FALSE(data(button)->stateObjects.contains(CString("active")));
    EXPECT_OK(button->applyStates(false));
    EXPECT_EQ(look(button), "active hover|Hover|");
}

TEST_F(ViewStates, AStateOfTheSameNameReplacesTheFirstAndOnlyItsOwnDetachUnregisters)
{
    CView* button = view("ui.main.button");
    // The object is called "second-hover" but its state-name is "hover", and that is the name it
    // registers under. It takes the place of the button's own "hover" state.
    CObject* second = make(button, "ui:view-state", "second-hover",
                           {{"state-name", "hover"}, {"state-attrs", "color-state"}, {"color-state", "Lit"}});
    EXPECT_OK(button->setState(CString("hover"), false));
    EXPECT_EQ(look(button), "hover|Lit|");
    // The first state no longer owns the entry. Its removal must leave the entry alone, or the
    // view would lose the second state that now stands there.
    CObject::destroy(object("ui.main.button.hover"));
    EXPECT_OK(button->applyStates(false));
    EXPECT_EQ(look(button), "hover|Lit|");
    CObject::destroy(second);
    EXPECT_OK(button->applyStates(false));
    // With the second state gone, "hover" is a set name without an object and contributes no
    // colour.
    EXPECT_EQ(look(button), "hover||");
}

TEST_F(ViewStates, OpacityReachesTheStateValueAndReturnsToTheBase)
{
    CView* fading = view("ui.main.fading");
    // The base opacity is 0, so unsetting "show" below has to return to 0 and not to the opacity
    // of an ordinary view.
    EXPECT_DOUBLE_EQ(fading->getOwnOpacity(), 0.0);
    EXPECT_OK(fading->setState(CString("show"), false));
    settle();
    EXPECT_DOUBLE_EQ(fading->getOwnOpacity(), 1.0);
    EXPECT_OK(fading->unsetState(CString("show"), false));
    settle();
    EXPECT_DOUBLE_EQ(fading->getOwnOpacity(), 0.0);
}

TEST_F(ViewStates, TheStateReadyCommandsRunOnceTheLookHasChanged)
{
    CView* button = view("ui.main.button");
    command(button, "ready", {{"on-event", "state-ready"}, {"run-event", "show"}, {"run-event-target", "ui.target"}});
    EXPECT_OK(button->setState(CString("hover"), false));
    settle();
    // The trace must hold exactly one entry, so a command run twice for a single setState would
    // fail here.
    EXPECT_EQ(trace(), Trace({"target.show"}));
}

// A "state-ready" command that sets a further state applies again while the
// first application is still under way; the later one decides.
TEST_F(ViewStates, AnApplicationStartedByItsOwnCommandsDecidesTheLook)
{
    CView* button = view("ui.main.button");
    // The condition ends the chain. Setting "active" starts another application, which raises
    // "state-ready" again, but by then "active" is set and the command does nothing.
    command(button, "chain",
            {{"on-event", "state-ready"}, {"condition-state-unset", "active"}, {"set-state", "active"}});
    EXPECT_OK(button->setState(CString("hover"), false));
    settle();
    EXPECT_EQ(look(button), "active hover|ActiveHover|Active");
}

TEST_F(ViewStates, AnApplicationWhoseCommandsDestroyTheViewEndsWithoutTouchingIt)
{
    CView* v = static_cast<CView*>(make(main, "ui:view", "doomed", {}));
    make(v, "ui:view-state", "gone",
         {{"state-name", "gone"}, {"state-attrs", "color-state title"}, {"color-state", "Gone"}, {"title", "T"}});
    CObject* params = make(v, "core:object", "params", {});
    make(params, "ui:param-data", "path", {{"attr", "path"}, {"value", "ui.main.doomed"}});
    // The command sends "destroy" to ui.target with the parameters found through its parent, the
    // child "params" of the view. They hold the path of the view itself, so the view is destroyed
    // while its own application is running.
    command(v, "ready",
            {{"on-event", "state-ready"},
             {"run-event", "destroy"},
             {"run-event-target", "ui.target"},
             {"run-event-params", "^.params"}});
    trace().clear();
    EXPECT_OK(v->setState(CString("gone"), false));
    settle();
    // The view is looked up by name because v no longer points to a living object after settle.
    EXPECT_EQ(object("ui.main.doomed"), nullptr);
    EXPECT_EQ(trace().front(), "target.destroy path=ui.main.doomed");
}

TEST_F(ViewStates, ApplyingStatesWithoutMorphedAttributesTakesNothingFromTheSystemHeap)
{
    CView* spread = view("ui.main.spread");
    // The cycle ends with no state set, just as it began. The second run therefore repeats the
    // first step by step and needs no name or block that the first has not already brought in.
    const auto cycle = [&] {
        EXPECT_OK(spread->setState(CString("a x"), false));
        EXPECT_OK(spread->unsetState(CString("x"), false));
        EXPECT_OK(spread->applyStates(false));
        EXPECT_OK(spread->unsetState(CString("a"), false));
    };
    cycle(); // the working maps take their names, the pools their blocks
    SystemHeapCounter::begin();
    cycle();
    EXPECT_EQ(SystemHeapCounter::end(), 0);
}

} // namespace
} // namespace zel::test
