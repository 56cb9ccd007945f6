// The state switch over the fixture parameters of EditorParamFixture.h and
// the switches of data/trees/StateSwitch.xml: the condition compiler (a
// table of texts and exact outcomes), evaluation, and applying states:
// attribute sets, run-time templates in place of targets, the UI
// parameters made for conditions, loading, nesting and states that change
// what the switch follows.

#include "UI/Params/CStateSwitch.h"
#include "support/EditorParamFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// "test:attr-log": records every "mark" it is given.
class CAttrLog : public CObject {
public:
    std::vector<std::string> marks;

    CError* attrMark(CAttrValue& value)
    {
        marks.push_back(value.getString().toStdString());
        return nullptr;
    }

    static CObject* create() { return new CAttrLog(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_ATTR(info, CAttrLog, "mark", attrMark);
    }
};

const CCreatorRecord kStateSwitchClasses[] = {
    {CStateSwitch::kTag, &CStateSwitch::create, &CObject::bindClass},
    {CStateSwitch::kStateDataTag, &CObject::createPlain, &CObject::bindClass},
    {"test:attr-log", &CAttrLog::create, &CAttrLog::bindClass},
};

// A program as text: groups joined by " | ", conditions by " & ", each
// "<bridge>[<element>]=<values>" ("!=" when negated).
std::string describe(const CStateConditionProgram& program)
{
    std::string out;
    for (const CStateConditionGroup* group : program.groups) {
        if (!out.empty())
            out += " | ";
        std::string conditions;
        for (const CStateCondition* c : group->conditions) {
            if (!conditions.empty())
                conditions += " & ";
            conditions += c->bridge.toStdString() + "[" + std::to_string(c->element) + "]" + (c->negate ? "!=" : "=");
            for (int32_t i = 0; i < c->values.count(); ++i)
                conditions += (i > 0 ? " " : "") + std::to_string(c->values[i]);
        }
        out += conditions;
    }
    return out;
}

bool hasLineEndingWith(const CError* error, const std::string& end)
{
    for (const std::string& line : errorLines(error))
        if (line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0)
            return true;
    return false;
}

class StateSwitch : public EditorParamTest {
protected:
    void SetUp() override
    {
        EditorParamTest::SetUp();
        registerMissingClasses(kStateSwitchClasses);
        loadEditorTree("StateSwitch.xml");
    }

    // Objects by their path below "ui".
    CObject* below(const char* path) { return ui->findObject(CString(("." + std::string(path)).c_str())); }
    CStateSwitch* stateSwitch(const char* path) { return dynamic_cast<CStateSwitch*>(below(path)); }
    CAttrLog* attrLog(const char* path) { return dynamic_cast<CAttrLog*>(below(path)); }
    std::string attr(const char* path, const char* name)
    {
        CObject* object = below(path);
        return object != nullptr && object->hasAttr(CString(name)) ? object->getAttrString(CString(name)).toStdString()
                                                                   : "(absent)";
    }
    // Values of group 0 set on the audio side, then one drain of the client.
    void setAudio(const char* param, const std::vector<double>& values)
    {
        setAudioValues(audioParam(param), 0, values);
        drain();
    }
    int logCount(const std::string& line) const { return int(std::count(log.texts.begin(), log.texts.end(), line)); }
};

TEST_F(StateSwitch, CompilerOutcomes)
{
    const std::string a = "ui.pair-bridge";
    const std::string b = "ui.inverted-bridge";
    const std::string d = "ui.gain-bridge"; // the default bridge of "with-default"
    struct Case {
        std::string text;
        bool withDefault;
        std::string program; // as far as it was built; not compared when empty
        std::string error;   // the message, or its start when it ends in "..."
    } cases[] = {
        {a + " = 0 1 | " + b + " != 3", true, a + "[0]=0 1 | " + b + "[0]!=3", ""},
        {a + "[2]!=0 & " + b + "=1", true, a + "[2]!=0 & " + b + "[0]=1", ""},
        {"5", true, d + "[0]=5", ""},
        {"!5", true, d + "[0]!=5", ""},
        {"=5", true, d + "[0]=5", ""},
        {a + "==5", true, a + "[0]=5", ""},
        {a + "=!1 2", true, a + "[0]!=1 2", ""},
        {a + "!=1 2", true, a + "[0]!=1 2", ""},
        {a + "=0x10", true, a + "[0]=16", ""},
        {a + "[x]=1", true, a + "[0]=1", ""},
        {" " + a + " = -2 #1f $a 0X1 ", true, a + "[0]=-2 31 10 1", ""},
        {a + "[2=1", true, a + "[2[0]=1", "Unable to find object '" + a + "[2' (..."},
        {a + "=5=6", true, "", "Invalid 'if' attribute syntax."},
        {a + "=1 !2", true, "", "The '!' sign is only allowed before the list of values: '1 !2'"},
        {a + "=!!1", true, "", "The '!' sign is only allowed before the list of values: '!1'"},
        {a + "=x", true, "", "Invalid integer value 'x'"},
        {a + "=!", true, "", "Value list cannot be empty: '" + a + "=!'"},
        {a + "=", true, "", "Invalid integer value '" + a + "'"},
        {a + "=", false, "", "Default bridge name is not set."},
        {"|", true, "", "Condition group list cannot be empty: '|'"},
        {a + "=1|&", true, a + "[0]=1 | ", "Condition list cannot be empty: '&'"},
        {"!=5", true, "[0]!=5", "Unable to find object '' (..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + (c.withDefault ? " (with d)" : " (no d)"));
        const char* name = c.withDefault ? "with-default" : "without-default";
        CStateSwitch* sw = stateSwitch(name);
        ASSERT_NE(sw, nullptr);
        CStateConditionProgram program;
        CError* error = sw->buildExpression(CString(c.text.c_str()), program);
        if (!c.program.empty()) {
            EXPECT_EQ(describe(program), c.program);
        }
        if (c.error.empty()) {
            EXPECT_OK(error);
            continue;
        }
        ASSERT_NE(error, nullptr);
        const std::string message = error->message().toStdString();
        if (c.error.size() > 3 && c.error.compare(c.error.size() - 3, 3, "...") == 0)
            EXPECT_EQ(message.substr(0, c.error.size() - 3), c.error.substr(0, c.error.size() - 3));
        else
            EXPECT_EQ(message, c.error);
        EXPECT_TRUE(hasLineEndingWith(error, std::string(" // ui.") + name)) << errorText(error);
        CError::release(error);
    }
    // One UI parameter per bridge, whatever the number of conditions on it.
    const CTreeMap<CString, CUIParam*>& params = stateSwitch("with-default")->getUIParams();
    EXPECT_EQ(params.count(), 3u);
    for (const std::string& bridge : {a, b, d})
        EXPECT_TRUE(params.contains(CString(bridge.c_str()))) << bridge;
}

TEST_F(StateSwitch, Evaluation)
{
    // A bridge that never gets a description: its parameter stays inactive.
    ASSERT_OK(create(ui, "ui:param-bridge", "dead-bridge",
                     {{"interface-client", "ui.interface-client"}, {"param", "plugin.nowhere"}}));
    setAudio(kGain, {-0.5, 0.5, 0.49});
    setAudio(kPair, {7, 2});
    setAudio(kInverted, {3});
    CStateSwitch* sw = stateSwitch("with-default"); // d: the gain, group 0
    struct Case {
        const char* text;
        bool holds;
    } cases[] = {
        {"ui.gain-bridge[0]=-1 & ui.gain-bridge[1]=1 & ui.gain-bridge[2]=0", true}, // halves away from zero
        {"1", false},
        {"-1", true},
        {"ui.pair-bridge = 0 1 | ui.inverted-bridge != 3", false},
        {"ui.pair-bridge = 0 7 | ui.inverted-bridge != 3", true},
        {"ui.pair-bridge = 0 1 | ui.inverted-bridge != 4", true},
        {"ui.pair-bridge = 7 & ui.inverted-bridge = 4 | ui.gain-bridge[2] = 0", true}, // the second group
        // no UI parameter under "^.pair-bridge" (its parameter is keyed by the
        // full name): skipped, the group depends on the rest
        {"^.pair-bridge=1 & ui.inverted-bridge=3", true},
        {"^.pair-bridge=1 & ui.inverted-bridge=4", false},
        {"ui.dead-bridge=0", true}, // inactive: reads 0
        {"ui.dead-bridge=1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CStateConditionProgram program;
        ASSERT_OK(sw->buildExpression(CString(c.text), program));
        EXPECT_EQ(sw->evaluateCondition(program), c.holds);
    }
    EXPECT_EQ(logCount("No UIParam for ^.pair-bridge // ui.with-default"), 2);
    EXPECT_FALSE(sw->evaluateCondition(CStateConditionProgram()));
}

TEST_F(StateSwitch, TrueStatesApplyInOrderElseTheDefaultState)
{
    CAttrLog* panel = attrLog("attrs.panel");
    CAttrLog* label = attrLog("attrs.label");
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(label, nullptr);
    // Loaded with pair 1 and inverted 5: "first", "second" and "nowhere"
    // hold; "second" comes later and wins the panel's mark; "nowhere" sets
    // its 0.25 on no object but keeps it.
    EXPECT_EQ(panel->marks, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(attr("attrs.panel", "opacity"), "0.5");
    EXPECT_EQ(attr("attrs.label", "opacity"), "0.5");
    EXPECT_EQ(attr("attrs.label", "mark"), "first");
    EXPECT_EQ(attr("attrs.label", "extra"), "(absent)");
    CStateSwitch* sw = stateSwitch("attrs.switch");
    ASSERT_EQ(sw->getStateCount(), 3);
    const CAttrMap* kept = sw->getState(2).attributeSets.lookup(CString());
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->findValue("opacity"), nullptr);
    EXPECT_EQ(kept->findValue("opacity")->getDouble(), 0.25);

    // Each application sets the values again.
    panel->setAttribute(CString("opacity"), CString("1"));
    label->setAttribute(CString("opacity"), CString("1"));
    setAudio(kInverted, {4});
    EXPECT_EQ(panel->marks.back(), "first");
    EXPECT_EQ(attr("attrs.panel", "opacity"), "0.5");
    EXPECT_EQ(attr("attrs.label", "opacity"), "0.5");

    // Nothing holds: the default state, merged from both "if"-less
    // state-data objects.
    setAudio(kPair, {7, 2});
    EXPECT_EQ(panel->marks, (std::vector<std::string>{"first", "second", "first", "default"}));
    EXPECT_EQ(attr("attrs.label", "extra"), "x");
    EXPECT_EQ(attr("attrs.label", "mark"), "first");

    // A switch without a default state then changes nothing.
    setAudio(kPair, {5, 2});
    EXPECT_EQ(attrLog("no-default.panel")->marks, (std::vector<std::string>{"untouched"}));
}

TEST_F(StateSwitch, StateTagsReplaceTheTargets)
{
    CStateSwitch* sw = stateSwitch("tags.switch");
    // Loaded with pair 1: "state-a" in place of the slot; the target that
    // never resolves is skipped, and the tag is stored.
    CObject* a = ui->findObject(CString("ui.tags.slot"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(attr("tags.slot", "made-by"), "state-a");
    EXPECT_EQ(a->getParent(), ui->findObject(CString("ui.tags")));
    EXPECT_EQ(sw->getCurrentStateTag(), CString("state-a"));
    EXPECT_EQ(logCount("State target skipped: ^.missing // ui.tags.switch"), 1);

    // The same tag again recreates nothing.
    setAudio(kPair, {1, 9});
    EXPECT_EQ(ui->findObject(CString("ui.tags.slot")), a);

    setAudio(kPair, {2, 9});
    CObject* b = ui->findObject(CString("ui.tags.slot"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(attr("tags.slot", "made-by"), "state-b");
    EXPECT_EQ(sw->getCurrentStateTag(), CString("state-b"));

    // A state without a tag keeps the replaced object; so does the empty
    // default state, and a return to the current tag.
    setAudio(kPair, {3, 9});
    EXPECT_EQ(ui->findObject(CString("ui.tags.slot")), b);
    EXPECT_EQ(attrLog("tags.slot")->marks, (std::vector<std::string>{"untagged"}));
    setAudio(kPair, {7, 9});
    setAudio(kPair, {2, 9});
    EXPECT_EQ(ui->findObject(CString("ui.tags.slot")), b);
    EXPECT_EQ(logCount("State target skipped: ^.missing // ui.tags.switch"), 2);
}

TEST_F(StateSwitch, RegistrationAndSwapErrors)
{
    struct Case {
        const char* templateName;
        const char* instanceName;
        const char* message;
        const char* switchName;
    } cases[] = {
        {"bad-reserved", "reserved", "Reserved attribute name specified in state-attrs in ui.reserved.sd",
         "ui.reserved"},
        {"bad-empty", "empty", "Both state-attrs and state-tag are empty in ui.empty.sd", "ui.empty"},
        // nothing destroyed: the slot before the refused target stays
        {"holds-switch", "holder", "State target 'ui.holder' cannot be replaced: it holds the switch.",
         "ui.holder.switch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templateName);
        CObject* made = nullptr;
        CError* error =
            ui->createChild(&made, CString(c.templateName), CString(c.instanceName), true, nullptr, nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->message().toStdString(), c.message);
        EXPECT_TRUE(hasLineEndingWith(error, std::string(" // ") + c.switchName)) << errorText(error);
        CError::release(error);
    }
    CObject* holder = ui->findChild(CString("holder"));
    ASSERT_NE(holder, nullptr);
    EXPECT_NE(holder->findChild(CString("slot")), nullptr);
    EXPECT_EQ(attr("holder.slot", "made-by"), "(absent)");
}

// A switch that code makes from a template is as complete as a loaded one
// when createChild returns, and follows the audio side from then on.
TEST_F(StateSwitch, ASwitchMadeFromATemplateFollowsItsConditions)
{
    CObject* made = nullptr;
    ASSERT_OK(below("made")->createChild(&made, CString("made-switch"), CString("switch"), true, nullptr, nullptr));
    ASSERT_NE(dynamic_cast<CStateSwitch*>(made), nullptr);
    CAttrLog* panel = attrLog("made.panel");
    EXPECT_TRUE(panel->marks.empty()); // loaded with pair 1
    setAudio(kPair, {2, 2});
    EXPECT_EQ(panel->marks, std::vector<std::string>{"made"});
}

TEST_F(StateSwitch, UIParamsMadeForConditions)
{
    auto dynamicParams = [](CStateSwitch* sw) {
        int n = 0;
        for (CObject* child : sw->getChildren())
            n += child->getTag() == CString(CUIParam::kTag) && child->getName().startsWith(CString("ui-param-dynamic"));
        return n;
    };
    // By full name: one parameter for three conditions. By another path:
    // one per condition, keyed by the full name, so neither condition finds
    // one.
    CStateSwitch* byName = stateSwitch("dynamic.by-full-name");
    CStateSwitch* byPath = stateSwitch("dynamic.by-path");
    EXPECT_EQ(dynamicParams(byName), 1);
    EXPECT_EQ(dynamicParams(byPath), 2);
    EXPECT_EQ(byPath->getUIParams().count(), 1u);
    EXPECT_TRUE(byPath->getUIParams().contains(CString("ui.pair-bridge")));
    EXPECT_GE(logCount("No UIParam for ^^.pair-bridge // ui.dynamic.by-path"), 2);
    EXPECT_EQ(logCount("No UIParam for ui.pair-bridge // ui.dynamic.by-full-name"), 0);
}

TEST_F(StateSwitch, LoadingNestingAndAudioChanges)
{
    // The inner switch applies once while it loads; the outer one, which
    // registers the inner one's state-data too, once at the end of its own
    // load: no pass for the updates of the parameters it makes meanwhile.
    CAttrLog* panel = attrLog("nested.panel");
    EXPECT_EQ(panel->marks, (std::vector<std::string>{"inner", "outer", "inner"}));
    EXPECT_EQ(stateSwitch("nested.outer")->getStateCount(), 2);
    EXPECT_EQ(stateSwitch("nested.outer.inner")->getStateCount(), 1);

    // A change on the audio side reaches the outer switch within one drain.
    setAudioValues(audioParam(kPair), 0, {5, 2});
    drain();
    EXPECT_EQ(panel->marks, (std::vector<std::string>{"inner", "outer", "inner", "inner"}));
}

TEST_F(StateSwitch, StatesThatChangeTheirOwnConditionRunFurtherPasses)
{
    // 0 -> the value becomes 1 -> a second pass applies the "1" state.
    EXPECT_EQ(attrLog("reentry.panel")->marks, (std::vector<std::string>{"settled"}));
    EXPECT_EQ(attr("reentry.settles.value", "shared-attribute-value"), "1");
    // Flipping forever: sixteen passes, then a log line.
    EXPECT_EQ(attrLog("reentry.flip-panel")->marks.size(), 8u);
    EXPECT_EQ(logCount("State switch still changing after 16 passes in a row; stopped // ui.reentry.flips"), 1);
}

} // namespace
