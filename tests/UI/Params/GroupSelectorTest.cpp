// The parameter group selector: the current group from its attribute or
// its group parameter, limited to the groups of its list, and announced
// once per change.

#include "ListFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

constexpr char kGroupSel[] = "plugin.modMain.groupsel";
constexpr char kGroupValue[] = "plugin.lists.group-value";

// Keeps the order in which the selector reports the groups, so the comparisons check the order
// too: "G;0x10", "H;$2" must give {15, 1}, not a sorted list.
std::vector<int32_t> activeGroups(CParamGroupSelector* selector)
{
    CParamGroupSelector::CGroupList groups;
    selector->getActiveGroups(groups);
    return std::vector<int32_t>(groups.begin(), groups.end());
}

class GroupSelectorTest : public ListTest {
protected:
    // A selector under "ui" following its "group-index" (and a list when
    // given); the recorder hears its "group-change".
    CParamGroupSelector* selector(const char* name, const char* groupIndex, const char* list = "")
    {
        // Watching starts before the selector exists, because it announces its first group while
        // it is being created.
        recorder->watch(std::string("ui.") + name, CUIParamGroupSource::kGroupChangeEvent);
        CObject* made = nullptr;
        EXPECT_OK(create(ui, CParamGroupSelector::kTag, name,
                         {{"interface-client", "ui.interface-client"},
                          {"group-index", groupIndex},
                          {"active-groups-list", list}},
                         &made));
        return dynamic_cast<CParamGroupSelector*>(made);
    }

    // The product's group parameter and a real group value on the audio
    // side, then the selectors of "GroupSelector.xml".
    void loadSelectors()
    {
        CObject* defs = addPlain(audio, "lists-test");
        define(defs, kGroupSel, "groupsel",
               {{"element-size", "1"},
                {"is-storable", "true"},
                {"min-values", "0"},
                {"max-values", "7"},
                {"def-values", "0"},
                {"is-single-group", "true"},
                {"is-single-element", "true"},
                {"converter", "shared::audio.paramcvt.enum"}});
        // A real parameter from -8 to 8 can hold fractions and negative values, which the group
        // parameter above, from 0 to 7 with an enum converter, is not meant for.
        define(defs, kGroupValue, "group-value",
               {{"element-size", "1"},
                {"min-values", "-8"},
                {"max-values", "8"},
                {"def-values", "0"},
                {"is-single-group", "true"},
                {"is-single-element", "true"},
                {"converter", "shared::audio.paramcvt.real"}});
        // The events are watched before the tree is loaded, so changes made during loading are
        // recorded too; the tests drop those with take() before their first step.
        for (const char* name : {"groupsel", "value-sel", "listed-sel"})
            recorder->watch(std::string("ui.") + name, CUIParamGroupSource::kGroupChangeEvent);
        loadEditorTree("GroupSelector.xml");
        // Messages from loading are delivered first and the list of sent ones is emptied after
        // that, so a test that looks at sent() sees only its own writes.
        drain();
        clearSent();
    }
    CParamGroupSelector* loaded(const char* name)
    {
        return dynamic_cast<CParamGroupSelector*>(ui->findChild(CString(name)));
    }
};

TEST_F(GroupSelectorTest, FollowsItsAttributeAndAnnouncesEachChangeOnce)
{
    recorder->watch("ui.sel", CParamGroupSelector::kReadyEvent);
    CParamGroupSelector* sel = selector("sel", "3");
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->getGroupIndex(), 3);
    // The group is announced before the selector reports itself ready, so whoever waits for the
    // ready event has already heard the group.
    EXPECT_EQ(recorder->take(), Lines({"sel/group-change index=3", "sel/group-selector-ready"}));

    ASSERT_OK(sel->setAttribute(CString("group-index"), CString("3")));
    EXPECT_TRUE(recorder->take().empty()) << "the group already announced";
    ASSERT_OK(sel->setAttribute(CString("group-index"), CString("5")));
    ASSERT_OK(sel->setAttribute(CString("group-index"), CString("-1")));
    EXPECT_EQ(sel->getGroupIndex(), -1);
    // A text that is no number counts as 0. The selector stood at -1, so this is a real change and
    // is announced as index 0.
    ASSERT_OK(sel->setAttribute(CString("group-index"), CString("no number")));
    EXPECT_EQ(recorder->take(), Lines({"sel/group-change index=5", "sel/group-change index=-1",
                                       "sel/group-change index=0"}));
    // A group count report of the client recomputes, and changes nothing.
    ASSERT_OK(client->raiseEvent(CString(CParamGroupSelector::kUpdateGroupCountEvent)));
    EXPECT_TRUE(recorder->take().empty());
}

TEST_F(GroupSelectorTest, TheListLimitsTheGroup)
{
    // List entries count groups from 1 and the selector from 0, so "A;1", "B;3" allows groups 0
    // and 2. Index 2 is kept, whereas index 1 is not listed and becomes 0, the first listed group.
    // With "Main;0", "Other;x", "B;3" only group 2 is left, so index 0 becomes 2.
    struct Case {
        const char* label;
        const char* separator;
        std::vector<std::string> items;
        const char* groupIndex;
        int32_t index;
        std::vector<int32_t> active;
    } cases[] = {
        {"a listed group is kept", "", {"A;1", "B;3"}, "2", 2, {0, 2}},
        {"an unlisted group becomes the first listed", "", {"A;1", "B;3"}, "1", 0, {0, 2}},
        {"each group once; no separator is group 0", "", {"A;1", "A again;1", "X"}, "5", 0, {0}},
        {"items without a valid group are skipped", "", {"Main;0", "Other;x", "B;3"}, "0", 2, {2}},
        {"no valid item at all gives 0", "", {"Main;0", "Other;x"}, "4", 0, {}},
        {"an empty list does not limit", "", {}, "6", 6, {}},
        {"a negative index skips the list", "", {"A;1"}, "-1", -1, {0}},
        {"hexadecimal group numbers", "", {"G;0x10", "H;$2"}, "15", 15, {15, 1}},
        {"the shown text counts: a separator that cuts the number leaves group 0", ";", {"A;2"}, "1", 0, {0}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Lists and selectors of earlier cases stay alive, so each case uses a new pair of names.
        const std::string listName = "groups" + std::to_string(n);
        const std::string selName = "sel" + std::to_string(n++);
        ASSERT_NE(scriptedList(listName.c_str(), {{"separator-char", c.separator}}, c.items), nullptr) << c.label;
        CParamGroupSelector* sel = selector(selName.c_str(), c.groupIndex, ("ui." + listName).c_str());
        ASSERT_NE(sel, nullptr) << c.label;
        EXPECT_EQ(sel->getGroupIndex(), c.index) << c.label;
        EXPECT_EQ(activeGroups(sel), c.active) << c.label;
    }
}

TEST_F(GroupSelectorTest, AListChangeThatDropsTheGroupMovesToTheFirstListed)
{
    CScriptedValueList* list = scriptedList("groups", {}, {"A;1", "B;3"});
    ASSERT_NE(list, nullptr);
    CParamGroupSelector* sel = selector("sel", "2", "ui.groups");
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(recorder->take(), Lines({"sel/group-change index=2"}));

    // Group 2, entry "B;3", is gone, so the selector moves to group 0. Its attribute still says
    // "2", which is why listing "B;3" again brings group 2 back without anyone setting it.
    list->items = cstrings({"A;1", "C;5"});
    ASSERT_OK(list->updateValues());
    EXPECT_EQ(recorder->take(), Lines({"sel/group-change index=0"}));
    list->items = cstrings({"A;1", "B;3", "D;7"});
    ASSERT_OK(list->updateValues());
    EXPECT_EQ(recorder->take(), Lines({"sel/group-change index=2"})) << "the chosen group is listed again";
    EXPECT_EQ(activeGroups(sel), std::vector<int32_t>({0, 2, 6}));
    // With "B;3" in front, the first listed group is now 2 as well, and group 2 was current
    // before: neither way leads to a change, so nothing is announced.
    list->items = cstrings({"B;3", "A;1"});
    ASSERT_OK(list->updateValues());
    EXPECT_TRUE(recorder->take().empty()) << "the group is still listed";
}

TEST_F(GroupSelectorTest, ParseGroupEntry)
{
    // The number after the last separator, less one, is the group: "a;b;3" gives 2 and "x;#a",
    // hexadecimal 10, gives 9. A text without a separator is group 0. Text that is no number gives
    // -1, as does "; 2" with its leading space. "x;-3" gives -4, so a caller must test for any
    // negative result and not just for -1. "08" is read as decimal 8, not as octal.
    struct Case {
        const char* text;
        int32_t group;
    } cases[] = {
        {"Group 2;2", 1}, {"Main;0", -1},  {"Main", 0},    {"", 0},         {"x;", -1},
        {"x;abc", -1},    {"a;b;3", 2},    {"x;0x10", 15}, {"x;#a", 9},     {"x;$10", 15},
        {"x;-3", -4},     {"x; 2", -1},    {"x;08", 7},    {"Group;1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CParamGroupSelector::parseGroupEntry(CString(c.text)), c.group) << c.text;
}

TEST_F(GroupSelectorTest, AnActiveGroupParameterGivesTheGroup)
{
    loadSelectors();
    CParamGroupSelector* valueSel = loaded("value-sel");
    CParamGroupSelector* listedSel = loaded("listed-sel");
    ASSERT_NE(valueSel, nullptr);
    ASSERT_NE(listedSel, nullptr);
    // From here on the group comes from the parameter's value; with an inactive parameter the
    // steps below would not move the selector.
    ASSERT_TRUE(valueSel->isUIParamActive());
    recorder->take();

    // The selectors hear the change in no particular order.
    const auto heard = [&] {
        Lines lines = recorder->take();
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    // The value is rounded to the nearest group with halves going away from zero: 1.5 gives 2,
    // -1.5 gives -2, -0.5 gives -1 and 2.49 gives 2. The listed selector turns -2, -1 and 1 into
    // 0. Each step starts from the state the one before left: 0.5 moves only value-sel, as
    // listed-sel is already at 0, and 1.0 moves neither.
    struct Step {
        double value;
        int32_t plain; // value-sel
        int32_t listed;
        Lines announced;
    } steps[] = {
        {1.5, 2, 2, {"listed-sel/group-change index=2", "value-sel/group-change index=2"}},
        {-1.5, -2, 0, {"listed-sel/group-change index=0", "value-sel/group-change index=-2"}},
        {2.49, 2, 2, {"listed-sel/group-change index=2", "value-sel/group-change index=2"}},
        {-0.5, -1, 0, {"listed-sel/group-change index=0", "value-sel/group-change index=-1"}},
        {0.5, 1, 0, {"value-sel/group-change index=1"}},
        {1.0, 1, 0, {}},
    };
    for (const Step& s : steps) {
        setAudioValues(audioParam(kGroupValue), 0, {s.value});
        // The value is set on the audio side and reaches the selectors only when the messages are
        // drained, so the checks have to come after it.
        drain();
        EXPECT_EQ(valueSel->getGroupIndex(), s.plain) << s.value;
        EXPECT_EQ(listedSel->getGroupIndex(), s.listed) << s.value;
        EXPECT_EQ(heard(), s.announced) << s.value;
    }
}

TEST_F(GroupSelectorTest, WritingTheIndexWritesTheGroupParameter)
{
    loadSelectors();
    CParamGroupSelector* sel = loaded("value-sel");
    ASSERT_NE(sel, nullptr);
    recorder->take();

    ASSERT_OK(sel->setAttribute(CString("group-index"), CString("5")));
    // Setting the attribute sends one parameter change instead of just storing the index; the
    // message carries the group number itself, 5.0, as the value.
    ASSERT_EQ(sent(), std::vector<std::string>({"change-param g0 0+1"}));
    EXPECT_EQ(decodeChange(sentMessages()[0]).values, std::vector<double>({5.0}));
    drain();
    EXPECT_DOUBLE_EQ(audioValue(audioParam(kGroupValue)), 5.0);
    EXPECT_EQ(sel->getGroupIndex(), 5);
    EXPECT_EQ(recorder->take(), Lines({"value-sel/group-change index=5"}));

    // The stored index was never written: once the parameter is gone the
    // selector falls back to an index it never had.
    CUIParam* param = dynamic_cast<CUIParam*>(sel->findChild(CString("ui-param-group")));
    ASSERT_NE(param, nullptr);
    // Destroying the child parameter takes away the source of the group. The result is -1 and not
    // 5, which shows that the earlier write went to the parameter alone.
    CObject::destroy(param);
    EXPECT_EQ(sel->getGroupIndex(), -1);
}

TEST_F(GroupSelectorTest, TheProductSelectorFollowsTheAudioSideWithinOneDrain)
{
    loadSelectors();
    CParamGroupSelector* groupsel = loaded("groupsel");
    ASSERT_NE(groupsel, nullptr);
    EXPECT_EQ(groupsel->getGroupIndex(), 0);
    recorder->take();
    // A UI parameter that names the selector follows it.
    CRecordingUpdateHandler* owner = addHandler("owner");
    // The parameter takes its current group from the selector it names, starting with the
    // selector's present group 0.
    CUIParam* param = addUIParam(owner, "ui-param", {{"bridge", "ui.gain-bridge"}, {"group-selector", "ui.groupsel"}});
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->getCurrentGroup(), 0);

    setAudioValues(audioParam(kGroupSel), 0, {3});
    // A single drain has to carry the value to the selector and from there to the parameter that
    // follows it; both are checked without draining again.
    drain();
    EXPECT_EQ(groupsel->getGroupIndex(), 3);
    EXPECT_EQ(recorder->take(), Lines({"groupsel/group-change index=3"}));
    EXPECT_EQ(param->getCurrentGroup(), 3);
}

} // namespace
