// The change set: one undo step over several UI parameters, on any bridges
// and groups, titled from the members that changed; nothing in the history
// for a gesture that changed nothing.

#include "UI/Params/CUIParamChangeSet.h"
#include "support/EditorParamFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// Drives one change set against real bridges and checks the messages that leave the client. SetUp
// attaches the set to the client before clearing the sent list, so whatever the attachment itself
// sends stays out of the expected lists. A test adds members under the common owner, writes
// through them and commits. Expected values are message texts, undo ids read from the payloads,
// and the history on the audio side.
class UIParamChangeSet : public EditorParamTest {
protected:
    void SetUp() override
    {
        EditorParamTest::SetUp();
        owner = addHandler("owner");
        set.setInterfaceClient(client);
        clearSent();
    }

    CUIParam* member(const char* name, const char* bridgeName, const char* group, const char* element = "0")
    {
        const std::string path = std::string("ui.") + bridgeName;
        return addUIParam(owner, name, {{"bridge", path.c_str()}, {"group-selector", group}, {"element", element}});
    }
    // One gesture: each member added, bracketed on the set's action and
    // written, then the set committed.
    void gesture(const std::vector<CUIParam*>& members, double norm = 0.8)
    {
        // Every member joins the set before the first bracket opens, so that the brackets find the
        // set's action on their bridges. All brackets are open before the first one closes.
        for (CUIParam* p : members)
            set.addUIParam(p);
        for (CUIParam* p : members) {
            // The final true opens the bracket on an action the bridge already has; with false, as
            // in the attaching test below, the bridge creates one of its own.
            p->beginEdit(false, CParamBridge::kNoMergeId, nullptr, true);
            p->setNormValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(norm));
        }
        for (CUIParam* p : members)
            p->endEdit(false);
        set.commit(CString());
    }
    // The title of the last submitted undo data, or "(none)".
    std::string submitted() const
    {
        // Each match overwrites the title, so the last submission wins. "(none)" keeps a missing
        // submission apart from one with an empty title.
        std::string title = "(none)";
        for (const LoggedMessage& m : sentMessages())
            if (m.name == basemsg::kSubmitUndoData) {
                // The payload is read in sequence: the undo id has to be taken off before the
                // title.
                PayloadReader p(m);
                p.u32();
                title = p.str();
            }
        return title;
    }

    CRecordingUpdateHandler* owner = nullptr;
    CUIParamChangeSet set;
};

TEST_F(UIParamChangeSet, AGestureIsOneStepUnderTheSetsUndoData)
{
    // Read before the gesture, because the commit replaces the id with that of the fresh undo
    // data.
    const uint32_t undo = set.getUndoId();
    CUIParam* lo = member("lo", "gain-bridge", "1");
    gesture({lo});
    // The bracket on the set's action submits nothing of its own.
    EXPECT_EQ(
        sent(),
        (std::vector<std::string>{"change-param g1 0+1", "submit-undo-data 'Gain change (G1)'", "create-undo-data "}));
    EXPECT_EQ(decodeChange(sentMessages()[0]).undoId, undo);
    EXPECT_EQ(PayloadReader(sentMessages()[1]).u32(), undo);
    EXPECT_NE(set.getUndoId(), undo);
    EXPECT_EQ(set.memberCount(), 0);
    EXPECT_EQ(lo->getBridge()->getUndoId(), CParamBridge::kNoId);
    // The closing "@1" is the position in the history, one step past the start entry.
    EXPECT_EQ(undoHistory(*base), (std::vector<std::string>{"Undo history start", "Gain change (G1)", "@1"}));
}

TEST_F(UIParamChangeSet, Titles)
{
    struct Case {
        const char* label;
        std::vector<std::pair<const char*, const char*>> members; // bridge, group
        // Groups are ordered as strings: "10" comes before "2" although its member was added
        // second. The name is that of the first group in this order, so the last case gives "Pair
        // change", then (G10) (G2).
        const char* title;
    } cases[] = {
        {"one multi-group member", {{"gain-bridge", "1"}}, "Gain change (G1)"},
        {"single-group members only", {{"names-bridge", "1"}}, "Names change"},
        {"one name per group entry", {{"gain-bridge", "1"}, {"gain-bridge", "1"}}, "Gain change (G1)"},
        {"two groups", {{"gain-bridge", "1"}, {"gain-bridge", "2"}}, "Gain change (G1) (G2)"},
        {"group names sort as text", {{"gain-bridge", "2"}, {"pair-bridge", "10"}}, "Pair change (G10) (G2)"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<CUIParam*> members;
        for (const auto& [bridgeName, group] : c.members) {
            const std::string name = "m" + std::to_string(index++);
            // The second member of a case takes element 1, so two members on the same bridge and
            // group are still different parameters. The running index keeps names distinct under
            // the owner, which keeps the members of earlier cases.
            members.push_back(member(name.c_str(), bridgeName, group, members.empty() ? "0" : "1"));
        }
        clearSent();
        gesture(members);
        EXPECT_EQ(submitted(), c.title);
    }
}

TEST_F(UIParamChangeSet, TheSameParameterTwiceIsOneMember)
{
    CUIParam* lo = member("lo", "gain-bridge", "1");
    set.addUIParam(lo);
    set.addUIParam(lo);
    EXPECT_EQ(set.memberCount(), 1);
    EXPECT_FALSE(set.isAllSingleGroup());
    CUIParam* simple = addUIParam(owner, "simple", {{"is-simple-attr", "true"}});
    set.addUIParam(simple); // no bridge: ignored
    EXPECT_EQ(set.memberCount(), 1);
}

TEST_F(UIParamChangeSet, ACommitWithoutChangesRemovesTheUndoDataAndOpensAFreshOne)
{
    CUIParam* lo = member("lo", "gain-bridge", "1");
    set.addUIParam(lo);
    // The bracket opens and closes without a write, so the member is in the set but has not
    // changed.
    lo->beginEdit(false, CParamBridge::kNoMergeId, nullptr, true);
    lo->endEdit(false);
    const uint32_t undo = set.getUndoId();
    set.commit(CString());
    EXPECT_EQ(sent(), (std::vector<std::string>{"remove-undo-data", "create-undo-data "}));
    EXPECT_EQ(PayloadReader(sentMessages()[0]).u32(), undo);
    EXPECT_EQ(undoHistory(*base), (std::vector<std::string>{"Undo history start", "@0"}));
}

TEST_F(UIParamChangeSet, AResetInsideTheSetCountsAsAChange)
{
    CUIParam* lo = member("lo", "gain-bridge", "1");
    // Moves the value off its default outside the set, then forgets the message, so that the reset
    // below has something to restore.
    lo->setNormValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(0.9));
    clearSent();
    set.addUIParam(lo);
    lo->resetToDefault(0, true, false);
    set.commit(CString());
    EXPECT_EQ(
        sent(),
        (std::vector<std::string>{"reset-param g1 e0", "submit-undo-data 'Gain change (G1)'", "create-undo-data "}));
}

TEST_F(UIParamChangeSet, AttachingRemovesTheBridgesOwnActionAndDiscardingRemovesTheSets)
{
    CUIParam* lo = member("lo", "gain-bridge", "1");
    // Here the write comes before the set, so the bridge has already created its own undo data
    // when the member joins.
    lo->beginEdit(false, CParamBridge::kNoMergeId, nullptr, false);
    lo->setNormValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(0.2));
    set.addUIParam(lo);
    EXPECT_EQ(
        sent(),
        (std::vector<std::string>{"create-undo-data Gain change (G1)", "change-param g1 0+1", "remove-undo-data"}));
    clearSent();
    set.discard();
    EXPECT_EQ(sent(), (std::vector<std::string>{"remove-undo-data", "create-undo-data "}));
    EXPECT_EQ(lo->getBridge()->getUndoId(), CParamBridge::kNoId);
    // reset: the fresh undo data is mergeable.
    clearSent();
    set.reset();
    PayloadReader fresh(sentMessages().back());
    // Skips the undo id and the title to reach the mergeable flag.
    fresh.u32();
    fresh.str();
    EXPECT_EQ(fresh.u32(), 1u);
}

TEST_F(UIParamChangeSet, ADefaultTitleStandsForAFirstGroupOfSeveralNames)
{
    CUIParam* gain = member("g", "gain-bridge", "1");
    CUIParam* pair = member("p", "pair-bridge", "1");
    set.addUIParam(gain);
    set.addUIParam(pair);
    // Both members are in group 1, which therefore has two names, Gain and Pair; the text given to
    // commit replaces them and the group suffix stays.
    gain->setNormValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(0.3));
    pair->setNormValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(0.3));
    set.commit(CString("Band"));
    EXPECT_EQ(submitted(), "Band (G1)");
}

} // namespace
