/*
 * Attaches commands to views, fires events by name and checks what each run leaves in the event
 * trace, the log and the states and attributes of the views. A test makes its commands with
 * command(), runs them through runCommands(), runCommand() or runEvent(), then compares the
 * records. Trace and log grow until they are cleared, so tests that run more than once clear the
 * trace between runs, and table rows destroy their command before the next row adds its own.
 * Bridged events and shared attribute values are checked after loop.runPending(), because they
 * arrive through the loop.
 */
#include "UI/Views/ViewBehaviourFixture.h"

namespace zel::test {
namespace {

using ViewCommands = ViewBehaviourTest;

// Copies the pairs into a map on this stack frame, so the arguments end with the call. An empty
// list still passes a map; tests of a run without arguments call runCommand() with nullptr
// themselves. The caller has to deal with the returned error.
CError* runCommands(CView* v, const char* event, ViewAttrs args)
{
    CAttrMap map;
    for (const auto& [key, value] : args)
        map.get(key).setText(value);
    return v->runCommand(CString(event), &map);
}

TEST_F(ViewCommands, CommandsJoinTheListOfTheirEventInChildOrderAndLeaveItWhenDetached)
{
    CView* v = static_cast<CView*>(make(main, "ui:view", "host", {}));
    CViewCommand* first = command(v, "first", {{"on-event", "mouse-press"}});
    CViewCommand* second = command(v, "second", {{"on-event", "mouse-press"}});
    CViewCommand* other = command(v, "other", {{"on-event", "mouse-release"}});
    // With false, an event without commands yields nullptr, which the checks below use to see that
    // a list is gone.
    const CViewBaseState::CCommandList* list = v->findCommandList(CString("mouse-press"), false);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ((*list)[0], first);
    EXPECT_EQ((*list)[1], second);
    // Adding a command that is already in the list succeeds and changes nothing: the count stays
    // 2.
    EXPECT_OK(v->addViewCommand(CString("mouse-press"), first));
    EXPECT_EQ(list->count(), 2);

    // A command leaves the list it joined, whatever its event name says now.
    ASSERT_OK(other->setAttribute(CString("on-event"), CString("mouse-press")));
    // At this point the command sits in the "mouse-release" list but is named "mouse-press". A
    // removal by the current name would leave the old list standing, with an entry for a destroyed
    // command.
    CObject::destroy(other);
    EXPECT_EQ(v->findCommandList(CString("mouse-release"), false), nullptr);
    EXPECT_EQ(list->count(), 2);
    // Removing the first entry moves the second to index 0, so child order survives a removal.
    CObject::destroy(first);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ((*list)[0], second);
    // The last command takes the list with it. The list pointer is therefore not read from here
    // on; the event is looked up again instead.
    CObject::destroy(second);
    EXPECT_EQ(v->findCommandList(CString("mouse-press"), false), nullptr);
}

TEST_F(ViewCommands, ACommandNeedsAViewParent)
{
    CError* err = nullptr;
    // "ui.target" is an object but not a view. The error goes to err, so the refused creation can
    // be examined.
    make(object("ui.target"), "ui:view-command", "orphan", {{"on-event", "mouse-press"}}, &err);
    EXPECT_EQ(message(err), "Parent object is not a view.");
}

TEST_F(ViewCommands, AnEventWithoutCommandsOrAViewWithoutRecordRunsNothing)
{
    // The two ways to have nothing to run: "plain" has no state record at all, while the button
    // has one but no command for this event. The second call also passes no arguments.
    EXPECT_OK(runCommands(view("ui.main.plain"), "mouse-press", {}));
    EXPECT_OK(view("ui.main.button")->runCommand(CString("mouse-press"), nullptr));
    // Checked after the run, so it also proves that looking for commands does not create a record
    // for the view.
    EXPECT_EQ(data(view("ui.main.plain")), nullptr);
    EXPECT_TRUE(trace().empty());
    EXPECT_TRUE(log.texts.empty());
}

// Target names are separated by spaces and resolved from the view that owns the command: "." is
// inner and "^" is panel. An explicitly empty list sends the event nowhere. In the last row the
// extra spaces yield no empty names, "ui.nowhere" costs one log line, and "ui.target" still gets
// its event.
TEST_F(ViewCommands, RunEventTargetsRunInOrderAndAMissingOneIsLoggedAndSkipped)
{
    CView* inner = view("ui.main.panel.inner");
    const struct {
        const char* targets;
        Trace trace;
        std::vector<std::string> log;
    } cases[] = {
        {"", {}, {}},
        {". ^", {"inner.select", "panel.select"}, {}},
        {"  ui.nowhere   ui.target ",
         {"target.select"},
         {"Target not found: 'ui.nowhere' (command select) // ui.main.panel.inner"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("targets '") + c.targets + "'");
        CViewCommand* cmd =
            command(inner, "cmd", {{"on-event", "mouse-press"}, {"run-event", "select"}, {"set-state", "pressed"}});
        // Set on the existing command, so the run has to follow a later change of the attribute.
        ASSERT_OK(cmd->setAttribute(CString("run-event-target"), CString(c.targets)));
        trace().clear();
        log.clear();
        EXPECT_OK(runCommands(inner, "mouse-press", {}));
        EXPECT_EQ(trace(), c.trace);
        EXPECT_EQ(log.texts, c.log);
        // The state action of the same command runs in every case.
        EXPECT_TRUE(inner->isStateSet(CString("pressed")));
        // The state must be off again before the next row, or its check would pass on what this
        // row left behind.
        EXPECT_OK(inner->unsetState(CString("pressed"), false));
        CObject::destroy(cmd);
    }
}

// Later sources win over earlier ones. In the fourth row the parameter object gives index=1 and
// mode=fast, the popup tag adds menu, then forwarding replaces index with 2 and adds text=Two. The
// name "missing" is not among the arguments and is skipped, and "other" is not in the forward list
// and never arrives. Without a forward list no argument passes, as the first row shows.
TEST_F(ViewCommands, ParametersComeFromTheParameterObjectThenThePopupTagThenTheForwardedArguments)
{
    CView* button = view("ui.main.button");
    const struct {
        const char* params;
        const char* forward;
        bool withArgs;
        const char* line;
    } cases[] = {
        {"", "", true, "target.select"},
        {"ui.params.select", "", true, "target.select index=1 mode=fast popup-tag=menu"},
        {"", "index text", true, "target.select index=2 text=Two"},
        {"ui.params.select", "index text missing", true, "target.select index=2 mode=fast popup-tag=menu text=Two"},
        {"ui.params.select", "index text", false, "target.select index=1 mode=fast popup-tag=menu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.params) + " / " + c.forward + (c.withArgs ? " with" : " without") + " arguments");
        CViewCommand* cmd = command(button, "cmd",
                                    {{"on-event", "popup-result"},
                                     {"run-event", "select"},
                                     {"run-event-target", "ui.target"},
                                     {"run-event-params", c.params},
                                     {"run-event-forward-params", c.forward}});
        trace().clear();
        // The call without arguments takes the null map path: a forward list then has nothing to
        // copy and index keeps the 1 of the parameter object.
        if (c.withArgs)
            EXPECT_OK(runCommands(button, "popup-result", {{"index", "2"}, {"text", "Two"}, {"other", "x"}}));
        else
            EXPECT_OK(button->runCommand(CString("popup-result"), nullptr));
        EXPECT_EQ(trace(), Trace({c.line}));
        CObject::destroy(cmd);
    }
}

// A button makes its parameter objects from the templates at run time.
TEST_F(ViewCommands, ParameterObjectsFromTheTemplatesPassTheirParametersButNoEmptyPopupTag)
{
    CView* button = view("ui.main.button");
    CObject* params = nullptr;
    ASSERT_OK(button->createChild(&params, CString("ui:run-event-params"), CString("params"), true, nullptr, nullptr));
    // The attributes are handed over at creation, so the parameter has its name and value from the
    // start.
    CAttrMap pending;
    pending.get("attr").setText("index");
    pending.get("value").setText("7");
    CObject* param = nullptr;
    ASSERT_OK(params->createChild(&param, CString("ui:param"), CString("index"), true, &pending, nullptr));
    // The child was asked for as "ui:param" but carries another tag, the one a parameter object
    // accepts for its children.
    EXPECT_EQ(str(param->getTag()), "ui:param-data");
    // The path "^.params" starts at the command, so "^" is the button that holds params. This
    // differs from run-event-target, where "^" is the parent of the view.
    command(button, "cmd",
            {{"on-event", "mouse-release"},
             {"run-event", "select"},
             {"run-event-target", "ui.target"},
             {"run-event-params", "^.params"}});
    EXPECT_OK(runCommands(button, "mouse-release", {}));
    EXPECT_EQ(trace(), Trace({"target.select index=7"}));
}

// A wrong child in the parameter object is an error, not something to skip like a missing target.
// It ends the run before the event is sent and also keeps the second command from running, so the
// trace stays empty.
TEST_F(ViewCommands, AParameterObjectWithAChildOfAnotherTagEndsTheRun)
{
    CView* button = view("ui.main.button");
    command(button, "stray",
            {{"on-event", "mouse-release"},
             {"run-event", "select"},
             {"run-event-target", "ui.target"},
             {"run-event-params", "ui.params.stray"}});
    command(button, "after", {{"on-event", "mouse-release"}, {"run-event", "show"}, {"run-event-target", "ui.target"}});
    CError* err = runCommands(button, "mouse-release", {});
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(str(err->message()), "Unexpected tag 'core:object', expected <param>.");
    // The full error text has to name the view whose command failed. Both texts are read before
    // the error is released.
    EXPECT_NE(errorText(err).find("ui.main.button"), std::string::npos) << errorText(err);
    CError::release(err);
    EXPECT_TRUE(trace().empty());
}

// The event "fail" returns an error when run directly. Bridged, it has not run yet when
// runCommands() returns, so the caller sees success and an empty trace; one pass of the loop then
// delivers it.
TEST_F(ViewCommands, ABridgedRunEventReportsNothingAndArrivesWhenTheLoopRuns)
{
    CView* button = view("ui.main.button");
    command(button, "cmd",
            {{"on-event", "mouse-release"},
             {"run-event", "fail"},
             {"run-event-target", "ui.target"},
             {"run-event-params", "ui.params.select"},
             {"is-run-event-bridged", "true"}});
    EXPECT_OK(runCommands(button, "mouse-release", {}));
    EXPECT_TRUE(trace().empty());
    loop.runPending();
    // The object id is known only at run time, so the expected line is built from it. Besides the
    // parameters, a bridged event carries its listener, that listener's id and procedure, and its
    // sender.
    const std::string id = std::to_string(object("ui.target")->getObjectId());
    EXPECT_EQ(trace(),
              Trace({"target.fail index=1 listener=ui.target listener-id=" + id +
                     " listener-proc=fail mode=fast popup-tag=menu sender=ui.main.button"}));
}

// A condition is one state name, not a list: "active hover" fails even with both states set,
// because no single state has that name. Either kind of morph holds back a command that has a
// condition, whether it asks for a set or an unset state. The last row has no condition and runs
// during a morph.
TEST_F(ViewCommands, ConditionsTestTheWholeTextAgainstTheSetStatesAndWaitForMorphs)
{
    enum class Morph { None, Look, Attr };
    const struct {
        const char* conditionSet;
        const char* conditionUnset;
        const char* setStates;
        Morph morph;
        bool runs;
    } cases[] = {
        {"active", "", "", Morph::None, false},
        {"active", "", "active", Morph::None, true},
        {"active", "", "active", Morph::Look, false},
        {"active", "", "active", Morph::Attr, false},
        {"active hover", "", "active hover", Morph::None, false},
        {"", "active", "", Morph::None, true},
        {"", "active", "active", Morph::None, false},
        {"", "active", "", Morph::Look, false},
        {"", "active", "hover", Morph::Attr, false},
        {"hover", "active", "hover", Morph::None, true},
        {"", "", "", Morph::Look, true},
    };
    CView* button = view("ui.main.button");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("set '") + c.conditionSet + "' unset '" + c.conditionUnset + "' states '" +
                     c.setStates + "'");
        CViewCommand* cmd = command(button, "cmd",
                                    {{"on-event", "mouse-press"},
                                     {"condition-state-set", c.conditionSet},
                                     {"condition-state-unset", c.conditionUnset},
                                     {"run-event", "show"},
                                     {"run-event-target", "ui.target"}});
        // Unlike a condition, setState() splits its text, so "active hover" sets two states here
        // and the empty text sets none.
        EXPECT_OK(button->setState(CString(c.setStates), false));
        // The flags are written straight into the record, which gives the condition a morph to see
        // without running one. Both are cleared after the run so that the next row starts without
        // a morph.
        data(button)->isLookMorphing = c.morph == Morph::Look;
        data(button)->isAttrMorphing = c.morph == Morph::Attr;
        trace().clear();
        EXPECT_OK(runCommands(button, "mouse-press", {}));
        EXPECT_EQ(trace().size(), c.runs ? 1u : 0u);
        data(button)->isLookMorphing = false;
        data(button)->isAttrMorphing = false;
        EXPECT_OK(button->unsetState(CString("active hover"), false));
        CObject::destroy(cmd);
    }
}

// A target that is no view, or that does not exist, leaves both views unchanged and the run still
// succeeds. The order of the rows matters: unset-state leaves "b", the next toggle clears it, the
// one after sets it again. The last row then toggles "a b" with only "b" set and ends with both,
// so the names are not flipped one by one, which would leave "a".
TEST_F(ViewCommands, StateActionsChangeTheStateTarget)
{
    CView* inner = view("ui.main.panel.inner");
    CView* panel = view("ui.main.panel");
    const struct {
        const char* action;
        const char* names;
        const char* target;
        const char* innerStatesAfter;
        const char* panelStatesAfter;
    } cases[] = {
        {"set-state", "a  b", ".", "a b", ""},    {"set-state", "a", "^", "", "a"},
        {"set-state", "a", "ui.target", "", ""}, // not a view
        {"set-state", "a", "ui.nowhere", "", ""}, {"unset-state", "a", ".", "b", ""},
        {"toggle-state", "b", ".", "", ""},       {"toggle-state", "b", ".", "b", ""},
        {"toggle-state", "a b", ".", "a b", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " '" + c.names + "' on " + c.target);
        CViewCommand* cmd =
            command(inner, "cmd", {{"on-event", "mouse-press"}, {c.action, c.names}, {"state-target", c.target}});
        // Both states are set first so that the row shows "a" being removed while "b" stays.
        if (std::string(c.action) == "unset-state") {
            EXPECT_OK(inner->setState(CString("a b"), false));
        }
        EXPECT_OK(runCommands(inner, "mouse-press", {}));
        EXPECT_EQ(setStates(inner), c.innerStatesAfter);
        EXPECT_EQ(setStates(panel), c.panelStatesAfter);
        CObject::destroy(cmd);
        // Only the set-state rows clean up. The others hand their states on, since each toggle row
        // starts from what the row before it left.
        if (std::string(c.action) == "set-state") {
            EXPECT_OK(inner->unsetState(CString("a b"), false));
            EXPECT_OK(panel->unsetState(CString("a b"), false));
        }
    }
}

TEST_F(ViewCommands, AttributeActionsSetToggleAndResetTheirTargets)
{
    // Startup is skipped when the application data already exists in this process, for instance
    // from an earlier test.
    if (CAppData::local() == nullptr)
        CAppData::startup("Kestrelin", "Audio Plug-Ins", "ZDR-330");
    CView* button = view("ui.main.button");
    CObject* target = object("ui.target");
    auto* shared = static_cast<CSharedAttribute*>(make(object("ui"), "core:shared-attribute", "drag-precision",
                                                       {{"storage-type", "local"},
                                                        {"attribute", "value"},
                                                        {"data-name", "view-command-test-precision"},
                                                        {"def-value", "0.5"}}));
    // Moves the value away from its default of 0.5, as a reset would otherwise change nothing that
    // could be seen. The attribute is read after the loop has run.
    ASSERT_OK(shared->setValue(CString("0.9")));
    loop.runPending();
    ASSERT_EQ(attr(shared, "value"), "0.9");

    command(button, "set-own", {{"on-event", "mouse-press"}, {"set-attr", "title"}, {"set-attr-value", "Pressed"}});
    command(button, "set-other",
            {{"on-event", "mouse-press"},
             {"set-attr", "title"},
             {"set-attr-target", "ui.target"},
             {"set-attr-value", "Hit"}});
    // A set-attr target that is not found falls back to the button itself: "note" ends up there.
    // State actions with an unknown target do nothing instead.
    command(button, "set-missing",
            {{"on-event", "mouse-press"},
             {"set-attr", "note"},
             {"set-attr-target", "ui.nowhere"},
             {"set-attr-value", "Here"}});
    command(button, "toggle-own", {{"on-event", "mouse-press"}, {"toggle-attr", "is-active"}});
    command(button, "toggle-other",
            {{"on-event", "mouse-press"}, {"toggle-attr", "is-on"}, {"toggle-attr-target", "ui.target"}});
    command(button, "reset", {{"on-event", "mouse-press"}, {"reset-shared-attr", "ui.drag-precision"}});
    // Names an object that is no shared attribute; the run must still succeed.
    command(button, "reset-nothing", {{"on-event", "mouse-press"}, {"reset-shared-attr", "ui.target"}});
    // Starts the two toggles from opposite sides: "is-on" is true and goes to 0, while "is-active"
    // was never set here and goes to 1. The second run below turns both back.
    ASSERT_OK(target->setAttribute(CString("is-on"), CString("true")));

    EXPECT_OK(runCommands(button, "mouse-press", {}));
    EXPECT_EQ(attr(button, "title"), "Pressed");
    EXPECT_EQ(attr(target, "title"), "Hit");
    EXPECT_EQ(attr(button, "note"), "Here");
    EXPECT_EQ(button->getAttrInt(CString("is-active")), 1);
    EXPECT_EQ(target->getAttrInt(CString("is-on")), 0);
    loop.runPending();
    EXPECT_EQ(attr(shared, "value"), "0.5");

    EXPECT_OK(runCommands(button, "mouse-press", {}));
    EXPECT_EQ(button->getAttrInt(CString("is-active")), 0);
    EXPECT_EQ(target->getAttrInt(CString("is-on")), 1);
}

// Each pair of actions below ends differently in the other order.
TEST_F(ViewCommands, TheActionsOfOneCommandRunInTheirOrder)
{
    CView* button = view("ui.main.button");
    command(button, "all",
            {{"on-event", "mouse-press"},
             {"run-event", "unset-state"},
             {"run-event-forward-params", "state"},
             {"set-state", "active hover"},
             {"unset-state", "hover"},
             {"toggle-state", "hover"},
             {"set-attr", "is-on"},
             {"set-attr-value", "true"},
             {"toggle-attr", "is-on"}});
    ASSERT_OK(button->setState(CString("active"), false));
    EXPECT_OK(runCommands(button, "mouse-press", {{"state", "active"}}));
    EXPECT_EQ(setStates(button), "active hover");
    EXPECT_EQ(attr(button, "is-on"), "0");
}

TEST_F(ViewCommands, CommandsOfAnEventRunInChildOrderUntilOneFails)
{
    CView* button = view("ui.main.button");
    CViewCommand* first = command(
        button, "first", {{"on-event", "mouse-release"}, {"run-event", "open"}, {"run-event-target", "ui.target"}});
    command(button, "second",
            {{"on-event", "mouse-release"},
             {"run-event", "show"},
             {"run-event-target", "ui.target"},
             {"set-state", "hover"}});
    EXPECT_OK(runCommands(button, "mouse-release", {}));
    EXPECT_EQ(trace(), Trace({"target.open", "target.show"}));

    trace().clear();
    // The first run set "hover" through the second command. It is cleared here so that the last
    // check can tell whether that command ran again.
    EXPECT_OK(button->unsetState(CString("hover"), false));
    // The event runs before the state action within a command, so a refused event must also keep
    // the command's own "active" from being set.
    ASSERT_OK(first->setAttribute(CString("run-event"), CString("fail")));
    ASSERT_OK(first->setAttribute(CString("set-state"), CString("active")));
    CError* err = runCommands(button, "mouse-release", {});
    EXPECT_EQ(message(err), "Refused.");
    EXPECT_EQ(trace(), Trace({"target.fail"}));
    EXPECT_FALSE(button->isStateSet(CString("active")));
    EXPECT_FALSE(button->isStateSet(CString("hover")));
}

// The fixture's own command on this view has the target destroy it while runEvent() is still
// executing. That counts as success, not as an error. The pointer is dead after the call, so the
// view is looked up by name.
TEST_F(ViewCommands, ARunThatDestroysItsViewStopsWithoutTouchingIt)
{
    CView* closer = view("ui.main.closer");
    CAttrMap args;
    EXPECT_OK(closer->runEvent(CString("mouse-release"), args));
    EXPECT_EQ(object("ui.main.closer"), nullptr);
    EXPECT_EQ(trace(), Trace({"target.destroy path=ui.main.closer"}));
}

TEST_F(ViewCommands, ARunThatDestroysTheRunningCommandStopsThere)
{
    CView* button = view("ui.main.button");
    command(button, "self",
            {{"on-event", "mouse-release"},
             {"run-event", "destroy"},
             {"run-event-target", "ui.target"},
             {"run-event-params", "ui.self-params"},
             {"set-state", "hover"}});
    // Must stay unrun: the destroyed command ends the whole run, not just its own remaining
    // actions.
    command(button, "after", {{"on-event", "mouse-release"}, {"run-event", "show"}, {"run-event-target", "ui.target"}});
    // Made after the command that names it, which works because the path is resolved when the
    // event runs.
    CObject* params = make(object("ui"), "core:object", "self-params", {});
    make(params, "ui:param-data", "path", {{"attr", "path"}, {"value", "ui.main.button.self"}});
    trace().clear();
    EXPECT_OK(runCommands(button, "mouse-release", {}));
    EXPECT_EQ(trace(), Trace({"target.destroy path=ui.main.button.self"}));
    EXPECT_FALSE(button->isStateSet(CString("hover")));
    // The destroyed command has left the list even though the list was being run, and "after" is
    // still in it.
    const CViewBaseState::CCommandList* list = button->findCommandList(CString("mouse-release"), false);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 1);
}

// The view's own "popup-result" runs its commands with the result's
// arguments before anything is forwarded.
TEST_F(ViewCommands, APopupResultRunsTheViewsCommandsWithItsArguments)
{
    CView* button = view("ui.main.button");
    CViewCommand* cmd = command(button, "cmd",
                                {{"on-event", "popup-result"},
                                 {"run-event", "select"},
                                 {"run-event-target", "ui.target"},
                                 {"run-event-forward-params", "index text"}});
    trace().clear();
    CAttrMap args;
    args.get("index").setText("2");
    args.get("text").setText("Two");
    // Goes through runEvent(), so the view's own handling of the event has to start the commands
    // and pass the arguments on; the other popup test calls runCommand() directly.
    EXPECT_OK(button->runEvent(CString("popup-result"), args));
    EXPECT_EQ(trace(), Trace({"target.select index=2 text=Two"}));
    CObject::destroy(cmd);
}

} // namespace
} // namespace zel::test
