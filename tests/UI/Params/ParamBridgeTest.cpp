// The parameter bridge against the real audio side: what its writes send
// (gaps at their defaults, values clamped into the component's range),
// that each write is applied and announced before the audio side answers,
// the group mapping of single-group parameters, undo titles and resets,
// string and raw items, and the bridge dropping an old parameter's values.

#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Other/ClientMessageNames.h"
#include "support/EditorParamFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// Drives the editor fixture's parameter bridges against the audio side and compares the messages
// they send, the values they hold and the values the audio side ends up with. The test class adds
// a ready gain bridge and helpers that decode the fixture's log of sent messages. A write appears
// in that log at once, while the answer to a new listen stays queued until drain() runs. Tests
// call clearSent() where earlier messages would disturb a count or an index into the log. This
// function turns decibels into the linear factors that gain values are held in.
double dB(double db)
{
    return CAudioParamConverterGain::dbToFactor(db);
}

// Holds the gain bridge as the usual subject, since it has several groups, a range of dB(-3) to
// dB(9) and three default elements. Tests that need another layout fetch their own bridge by name.
class ParamBridge : public EditorParamTest {
protected:
    void SetUp() override
    {
        EditorParamTest::SetUp();
        gain = bridge("gain-bridge");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use gain
        // without checking it.
        ASSERT_NE(gain, nullptr);
    }

    // The change records sent since the last `clearSent`.
    std::vector<SentChange> changes() const
    {
        // The records keep the order of sending, so back() is the latest write.
        std::vector<SentChange> out;
        for (const LoggedMessage& m : sentMessages())
            if (m.name == basemsg::kChangeParam)
                out.push_back(decodeChange(m));
        return out;
    }
    // A bridge whose answers are still queued.
    CParamBridge* lateBridge(const char* name, const char* param)
    {
        CObject* made = nullptr;
        // No drain() follows the creation, so the description the bridge asked for has not arrived
        // when the caller gets it.
        EXPECT_OK(create(ui, "ui:param-bridge", name, {{"interface-client", "ui.interface-client"}, {"param", param}},
                         &made));
        return dynamic_cast<CParamBridge*>(made);
    }
    // The undo id is the first u32 of a create-undo-data payload. The index counts messages of
    // every kind in the log, so a change sent in between shifts it.
    uint32_t createdUndoId(size_t index) const { return PayloadReader(sentMessages().at(index)).u32(); }

    CParamBridge* gain = nullptr;
};

// Each case makes one write and decodes the single record it causes, so a gap and the value after
// it have to travel together.
TEST_F(ParamBridge, WritesSendTheGapAtItsDefaultsAndClampIntoTheRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Its minimum is 10 and its maximum 0. A value above both ends at 10 and one below both ends
    // at 0, so 12 is sent as 10 and -1 as 0.
    CParamBridge* inverted = bridge("inverted-bridge");
    // Group 1 starts with three elements, so a write to element 5 must also send 3 and 4: first is
    // 3 and sent holds three values. Both gap elements take dB(1), the default of element 0,
    // because the defaults stop at element 2.
    struct Case {
        const char* label;
        CParamBridge* target;
        int32_t group;
        int32_t element;
        double value;
        int32_t first;
        std::vector<double> sent; // NaN: NaN
    } cases[] = {
        {"beyond the end: the gap at the defaults", gain, 1, 5, dB(4), 3, {dB(1), dB(1), dB(4)}},
        {"above the maximum", gain, 2, 0, dB(12), 0, {dB(9)}},
        {"below the minimum", gain, 2, 1, dB(-6), 1, {dB(-3)}},
        {"not a number passes", gain, 2, 2, nan, 2, {nan}},
        {"minimum above maximum, above both", inverted, 0, 0, 12, 0, {10}},
        {"minimum above maximum, below both", inverted, 0, 0, -1, 0, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The log would otherwise still hold the previous case's record, and the count of one
        // below would fail from the second case on.
        clearSent();
        c.target->setValue(c.group, c.element, CUIParamValue::of(c.value));
        const std::vector<SentChange> sentChanges = changes();
        ASSERT_EQ(sentChanges.size(), 1u);
        const SentChange& s = sentChanges[0];
        EXPECT_EQ(s.group, c.group);
        EXPECT_EQ(s.first, c.first);
        EXPECT_EQ(s.count, int32_t(c.sent.size()));
        EXPECT_FALSE(s.replacing);
        ASSERT_EQ(s.values.size(), c.sent.size());
        for (size_t i = 0; i < c.sent.size(); ++i) {
            // NaN compares unequal to itself, so it needs its own check.
            if (std::isnan(c.sent[i])) {
                EXPECT_TRUE(std::isnan(s.values[i]));
            } else {
                EXPECT_DOUBLE_EQ(s.values[i], c.sent[i]) << "value " << i;
            }
        }
    }
    // The gap write reached the audio side whole.
    EXPECT_EQ(audioElementCount(audioParam(kGain), 1), 6);
    // Element 4 was never written by name; its dB(1) comes from the gap part of the first case's
    // record.
    EXPECT_DOUBLE_EQ(audioValue(audioParam(kGain), 1, 4), dB(1));
    EXPECT_DOUBLE_EQ(audioValue(audioParam(kGain), 1, 5), dB(4));
}

TEST_F(ParamBridge, AWriteIsAppliedAndAnnouncedBeforeTheAudioSideAnswersAndTheQueueIsRunAfterIt)
{
    // The knob follows group 1: the local change, then the audio side's
    // echo, both run inside the write.
    knob->log.clear();
    gain->setNormValue(1, 0, CUIParamValue::of(0.75));
    EXPECT_EQ(knob->entries("update"), (std::vector<std::string>{"update ui-param 0 1", "update ui-param 0 1"}));
    CUIParamValue value;
    gain->getNormValues(1, 0, value);
    EXPECT_DOUBLE_EQ(value[0], 0.75);
    // The audio side holds the real value and not the normalised one, so 0.75 has to go through
    // fromNorm before the two can be compared.
    EXPECT_DOUBLE_EQ(audioValue(audioParam(kGain), 1, 0), gain->fromNorm(0, 0.75));
    // Nothing is left queued for the client.
    EXPECT_TRUE(takeAll(client->getClientId()).empty());
    // A normalised value is clamped to 0..1 first.
    gain->setNormValue(1, 0, CUIParamValue::of(1.5));
    // 1.5 is cut to 1.0, which maps to the top of the gain range, dB(9). back() skips the record
    // of the 0.75 write.
    EXPECT_DOUBLE_EQ(changes().back().values[0], dB(9));
}

// Group 4 reads and writes the same elements as group 0 here, and the messages carry g0. The group
// kAllGroups is not mapped: it goes out as -1, so the audio side can still tell a reset of all
// groups from a reset of group 0.
TEST_F(ParamBridge, ASingleGroupParameterTakesEveryGroupAsGroupZeroButAResetOfAllGroups)
{
    CParamBridge* names = bridge("names-bridge");
    EXPECT_EQ(names->getElementCount(4), 3);
    EXPECT_EQ(names->getValueText(4, 1, 0, 0), CString("b"));
    names->setValueText(4, 1, 0, CString("zz"));
    EXPECT_EQ(names->getValueText(0, 1, 0, 0), CString("zz"));
    const CAudioParamStorage& audio = audioParam(kNames)->currentValues();
    // String values are held as ids into a list of items, so the text is found through the item id
    // of group 0, element 1.
    EXPECT_EQ(audio.dataItems().getString(audio.itemId(0, 1)), CString("zz"));
    names->resetValues(4, 2, CParamBridge::kNoId, false, false);
    names->resetValues(CParamBridge::kAllGroups, 0, CParamBridge::kNoId, false, false);
    EXPECT_EQ(sent(), (std::vector<std::string>{"change-param g0 1+1", "reset-param g0 e2", "reset-param g-1 e0"}));
}

// Runs three change actions and two resets, then compares the order of their messages. A title
// takes its groups from the list passed to beginUndo if there is one, so the second action is
// named (G1, G2) although its group argument is 1. Single-group parameters and resets of all
// groups get no suffix.
TEST_F(ParamBridge, UndoTitlesNameTheGroupsOfMultiGroupParameters)
{
    CParamBridge* names = bridge("names-bridge");
    CParamBridge::CGroupList two;
    two.add(1);
    two.add(2);
    gain->beginUndo(1, false, CParamBridge::kNoMergeId, nullptr, false);
    gain->setValue(1, 0, CUIParamValue::of(dB(2)));
    gain->finishUndo();
    gain->beginUndo(1, true, 7, &two, false);
    gain->setValue(2, 0, CUIParamValue::of(dB(2)));
    gain->finishUndo();
    names->beginUndo(3, false, CParamBridge::kNoMergeId, nullptr, false);
    names->setValueText(3, 0, 0, CString("n"));
    names->finishUndo();
    // With no undo id given and the undo flag set, a reset outside an action makes its own:
    // create, reset and submit, in that order.
    gain->resetValues(1, 0, CParamBridge::kNoId, true, false);
    gain->resetValues(CParamBridge::kAllGroups, 0, CParamBridge::kNoId, true, false);
    std::vector<std::string> lines;
    // The change records are left out, so that the list shows just the undo and reset messages.
    for (const std::string& line : sent())
        if (line.rfind(basemsg::kChangeParam, 0) != 0)
            lines.push_back(line);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"create-undo-data Gain change (G1)", "submit-undo-data ''",
                                        "create-undo-data Gain change (G1, G2)", "submit-undo-data ''",
                                        "create-undo-data Names change", "submit-undo-data ''",
                                        "create-undo-data Gain reset (G1)", "reset-param g1 e0", "submit-undo-data ''",
                                        "create-undo-data Gain reset", "reset-param g-1 e0", "submit-undo-data ''"}));
    // The mergeable action carries its merge id.
    PayloadReader mergeable(sentMessages().at(3));
    // Skips the undo id that starts the payload. After it come the title, the mergeable flag and
    // the merge id, in this order. The message is the fourth in the log, because the first action
    // took three: create, change and submit.
    mergeable.u32();
    EXPECT_EQ(mergeable.str(), "Gain change (G1, G2)");
    EXPECT_EQ(mergeable.u32(), 1u);
    EXPECT_EQ(mergeable.u32(), 7u);
    const std::vector<std::string> history = undoHistory(*base);
    ASSERT_GE(history.size(), 4u);
    // The entry at index 0 is from before these actions, so the comparison starts at index 1 and
    // covers the three changes; the entries of the two resets are not compared.
    EXPECT_EQ(std::vector<std::string>(history.begin() + 1, history.begin() + 4),
              (std::vector<std::string>{"Gain change (G1)", "Gain change (G1, G2)", "Names change"}));
}

// Writing what is held (also after the clamp into the range) is no change:
// nothing is sent, and the action around it leaves no step in the history.
TEST_F(ParamBridge, AWriteOfTheHeldValueIsNoChange)
{
    // Puts the element at the maximum first, so that dB(12), once clamped to dB(9), is equal to
    // the held value in the second case.
    gain->setValue(2, 0, CUIParamValue::of(dB(9)));
    const std::vector<std::string> before = undoHistory(*base);
    const struct {
        const char* label;
        double value;
    } cases[] = {{"the same value", dB(9)}, {"a value clamped to it", dB(12)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        clearSent();
        gain->beginUndo(2, false, CParamBridge::kNoMergeId, nullptr, false);
        gain->setValue(2, 0, CUIParamValue::of(c.value));
        EXPECT_FALSE(gain->isChangedInAction());
        gain->finishUndo();
        EXPECT_TRUE(changes().empty());
        EXPECT_EQ(undoHistory(*base), before);
    }
    // A write past the held elements still sends.
    clearSent();
    // The group holds three elements, so element 9 is new. The write counts as a change although
    // dB(1) is also the default a missing element would get.
    gain->setValue(2, 9, CUIParamValue::of(dB(1)));
    EXPECT_EQ(changes().size(), 1u);
}

// An open action takes the reset in: the bridge sends no second create and no submit, and leaves
// the action open for its owner to finish.
TEST_F(ParamBridge, AResetInsideAnOpenActionJoinsItAndSubmitsNothing)
{
    gain->beginUndo(1, false, CParamBridge::kNoMergeId, nullptr, false);
    EXPECT_FALSE(gain->isChangedInAction());
    gain->resetValues(1, 0, CParamBridge::kNoId, true, false);
    EXPECT_TRUE(gain->isChangedInAction());
    EXPECT_EQ(sent(), (std::vector<std::string>{"create-undo-data Gain change (G1)", "reset-param g1 e0"}));
    PayloadReader reset(sentMessages().at(1));
    // Three u32 fields come before the undo id in a reset message. The id must be the one from the
    // open action's create message, or the reset would not be undone with it.
    reset.u32();
    reset.u32();
    reset.u32();
    EXPECT_EQ(reset.u32(), createdUndoId(0));
    EXPECT_EQ(gain->getUndoId(), createdUndoId(0));
    // An undo id given goes with the reset and nothing else.
    clearSent();
    // The caller's id 77 wins over the request to create an undo step, so neither a create nor a
    // submit goes out.
    gain->resetValues(2, 1, 77, true, true);
    EXPECT_EQ(sent(), (std::vector<std::string>{"reset-param g2 e1"}));
}

// A second beginUndo without finishUndo between them drops the first action by its id before
// creating the new one, so the order of the two messages matters.
TEST_F(ParamBridge, AnActionNeverSubmittedIsRemovedByTheNextOne)
{
    gain->beginUndo(1, false, CParamBridge::kNoMergeId, nullptr, false);
    const uint32_t first = createdUndoId(0);
    gain->beginUndo(1, false, CParamBridge::kNoMergeId, nullptr, false);
    EXPECT_EQ(sent(),
              (std::vector<std::string>{"create-undo-data Gain change (G1)", "remove-undo-data",
                                        "create-undo-data Gain change (G1)"}));
    EXPECT_EQ(PayloadReader(sentMessages().at(1)).u32(), first);
}

// Until the description arrives the bridge knows neither the range nor the layout, so writes and
// undo calls are dropped and not kept for later. Default queries still answer, with 0.0 as the
// real value and 0.5 as the normalised one.
TEST_F(ParamBridge, WithoutItsDescriptionABridgeIgnoresUndoIdsAndWrites)
{
    CParamBridge* late = lateBridge("late-bridge", kGain);
    ASSERT_FALSE(late->hasDescription());
    late->setUndoId(1234);
    EXPECT_EQ(late->getUndoId(), CParamBridge::kNoId);
    late->setValue(0, 0, CUIParamValue::of(1.0));
    late->beginUndo(0, false, CParamBridge::kNoMergeId, nullptr, false);
    EXPECT_EQ(sent(), (std::vector<std::string>{basemsg::kListenParam}));
    EXPECT_EQ(late->getDefaultValue(0, 0), 0.0);
    EXPECT_EQ(late->getNormDefaultValue(0, 0), 0.5);
    drain();
    EXPECT_TRUE(late->hasDescription());
    EXPECT_DOUBLE_EQ(late->getDefaultValue(4, 0), dB(1)); // element 0's: the defaults hold three
    EXPECT_DOUBLE_EQ(late->getDefaultValue(2, 0), dB(3));
}

// Changing the parameter clears the description and the values at once, before the new answer
// comes, so no reader sees gain values under the pair's name. The old listen is ended before the
// new one is sent.
TEST_F(ParamBridge, ANewParameterStartsWithoutTheOldOnesValues)
{
    ASSERT_EQ(gain->getElementCount(1), 3);
    gain->setAttribute(CString("param"), CString(kPair));
    EXPECT_FALSE(gain->hasDescription());
    EXPECT_EQ(gain->getStorage().groupCount(), 0);
    EXPECT_EQ(sent(), (std::vector<std::string>{basemsg::kUnlistenParam, basemsg::kListenParam}));
    drain();
    ASSERT_TRUE(gain->hasDescription());
    // The pair has two components per element, and getValues returns that number.
    EXPECT_EQ(gain->getElementSize(), 2);
    CUIParamValue value;
    EXPECT_EQ(gain->getValues(0, 0, value), 2);
    EXPECT_EQ(value[0], 1.0);
    EXPECT_EQ(value[1], 2.0);

    // "param" emptied: no listen, no description, no values.
    gain->setAttribute(CString("param"), CString());
    EXPECT_FALSE(gain->hasDescription());
    EXPECT_EQ(gain->getListenId(), CParamBridge::kNoId);
    EXPECT_EQ(gain->getStorage().groupCount(), 0);
}

// Hands the client made-up messages directly, so that a description can arrive without the values
// that would hide whether the old ones were dropped.
TEST_F(ParamBridge, ADescriptionOfAnotherLayoutDropsTheValuesItFindsHeld)
{
    // The pair's description for the gain bridge's listen, without values.
    const CAudioParamInfo* pair = audioParam(kPair)->getDefinition();
    ASSERT_NE(pair, nullptr);
    const CBuffer describe = clientMessage(clientmsg::kUpdateParamInfo, [&](CParamMessageWriter& m) {
        // The listen id is what ties the message to the gain bridge. The flag after the saved
        // description is 0 as no values follow.
        m.u32(gain->getListenId()).flag(1);
        m.keep(pair->save(m.stream()));
        m.flag(0);
    });
    ASSERT_OK(deliver(client, describe));
    ASSERT_TRUE(gain->hasDescription());
    EXPECT_EQ(gain->getElementCount(1), 0);
    CUIParamValue value;
    // The component count comes from the new description, so it is 2 even though the group holds
    // no element; the components read as 0.0.
    EXPECT_EQ(gain->getValues(1, 0, value), 2);
    EXPECT_EQ(value[0], 0.0);
    EXPECT_EQ(value[1], 0.0);
    // The same layout again keeps the values.
    CParamBridge* pairBridge = bridge("pair-bridge");
    const CBuffer again = clientMessage(clientmsg::kUpdateParamInfo, [&](CParamMessageWriter& m) {
        m.u32(pairBridge->getListenId()).flag(1);
        m.keep(pair->save(m.stream()));
        m.flag(0);
    });
    ASSERT_OK(deliver(client, again));
    EXPECT_EQ(pairBridge->getElementCount(0), 1);
}

// The wide parameter has five components but a CUIParamValue has room for four. A write must take
// the fifth from the held value, or writing {61, 62, 63, 64} would lose the 50.
TEST_F(ParamBridge, ARecordCarriesFourComponentsAndAWriteKeepsTheOnesBeyond)
{
    setAudioValues(audioParam(kWide), 0, {10, 20, 30, 40, 50});
    drain();
    CParamBridge* wide = bridge("wide-bridge");
    CUIParamValue value;
    // The return value is the parameter's component count, not the number copied, so it can be
    // larger than the record; callers must not use it as a bound for indexing v.
    EXPECT_EQ(wide->getValues(0, 0, value), 5);
    EXPECT_EQ(value[3], 40.0);
    CUIParamValue written;
    written.v[0] = 61;
    written.v[1] = 62;
    written.v[2] = 63;
    written.v[3] = 64;
    wide->setValue(0, 0, written);
    ASSERT_EQ(changes().size(), 1u);
    EXPECT_EQ(changes()[0].values, (std::vector<double>{61, 62, 63, 64, 50}));
    EXPECT_EQ(audioValue(audioParam(kWide), 0, 0, 4), 50.0);
    // The normalised path too.
    wide->setNormValue(0, 0, CUIParamValue::of(0.5));
    // The record made from 0.5 has zeros in its other three components, and these are written too:
    // 0.5 becomes 50, the zeros stay 0, and the fifth component keeps 50.
    EXPECT_EQ(changes().back().values, (std::vector<double>{50, 0, 0, 0, 50}));
    EXPECT_EQ(wide->getValueText(0, 0, 4, 0), CString("50.00"));
    EXPECT_EQ(wide->getValueText(0, 0, 5, 0), CString());
}

// Raw bytes and strings live in an item list beside the values, so a write has to replace the
// element's old item or the list would grow with each edit.
TEST_F(ParamBridge, StringAndRawItemsTravelWithTheirWrites)
{
    CParamBridge* blob = bridge("blob-bridge");
    const CBuffer bytes("hi", 2);
    blob->setKindTwoValue(0, 0, 0, bytes);
    const CBuffer& held = blob->getElementData(0, 0, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(held.data()), held.size()), "hi");
    EXPECT_EQ(blob->getElementData(0, 0, 1).size(), 0u);
    // A float write does nothing to a raw parameter's text.
    blob->setValueText(0, 0, 0, CString("text"));
    EXPECT_EQ(sent(), (std::vector<std::string>{"change-param g0 0+1"}));
    // Each write leaves one item per element in the bridge's list.
    CParamBridge* names = bridge("names-bridge");
    // Taken before the two writes; an equal count after them shows that "first" was not left
    // behind.
    const uint32_t items = names->getStorage().dataItems().count();
    names->setValueText(0, 0, 0, CString("first"));
    names->setValueText(0, 0, 0, CString("second"));
    EXPECT_EQ(names->getStorage().dataItems().count(), items);
    EXPECT_EQ(names->getValueText(0, 0, 0, 0), CString("second"));
    EXPECT_EQ(
        audioParam(kNames)->currentValues().dataItems().getString(audioParam(kNames)->currentValues().itemId(0, 0)),
        CString("second"));
}

// The text is read in display units, so "6" means 6 dB. The single record counted below belongs to
// it, as "loud" sends nothing.
TEST_F(ParamBridge, ATextThatDoesNotConvertChangesNothing)
{
    gain->setValueText(1, 0, 0, CString("loud"));
    gain->setValueText(1, 0, 0, CString("6"));
    ASSERT_EQ(changes().size(), 1u);
    EXPECT_NEAR(changes()[0].values[0], dB(6), 1e-12);
    EXPECT_EQ(gain->getValueText(1, 0, 0, 0), CString("6.0"));
}

// The event leaves out the undo id, so do-create-undo takes effect and the reset is wrapped in its
// own action.
TEST_F(ParamBridge, TheResetEventPassesItsArgumentsOn)
{
    CAttrMap args;
    args.get("group").setInt(2);
    args.get("element").setInt(1);
    args.get("do-create-undo").setBool(true);
    ASSERT_OK(gain->runEvent(CString(CParamBridge::kResetEvent), args));
    EXPECT_EQ(
        sent(),
        (std::vector<std::string>{"create-undo-data Gain reset (G2)", "reset-param g2 e1", "submit-undo-data ''"}));
}

// The write to element 4 grows group 1 to five elements, so the copy must announce a count of 5.
// The replacing flag marks those five as the whole of group 6, which held three.
TEST_F(ParamBridge, CopyingAGroupSendsItWholeAsTheTargetsNewLayout)
{
    gain->setValue(1, 4, CUIParamValue::of(dB(5)));
    clearSent();
    gain->sendElementChange(1, 6, 0x55);
    const std::vector<SentChange> sentChanges = changes();
    ASSERT_EQ(sentChanges.size(), 1u);
    EXPECT_EQ(sentChanges[0].group, 6);
    EXPECT_EQ(sentChanges[0].count, 5);
    EXPECT_TRUE(sentChanges[0].replacing);
    EXPECT_EQ(sentChanges[0].undoId, 0x55u);
    EXPECT_EQ(gain->getElementCount(6), 3);                // nothing applied here
    bridge("names-bridge")->sendElementChange(0, 1, 0x55); // single-group: nothing
    EXPECT_EQ(changes().size(), 1u);
}

// Both ids are read before the bridge is destroyed, since they can't be asked for afterwards. The
// action was never finished, so its undo data must be removed along with the listen.
TEST_F(ParamBridge, ABridgeGoingAwayStopsListeningAndDropsAnActionItHolds)
{
    gain->beginUndo(1, false, CParamBridge::kNoMergeId, nullptr, false);
    const uint32_t undo = createdUndoId(0);
    const uint32_t listen = gain->getListenId();
    clearSent();
    CObject::destroy(gain);
    gain = nullptr;
    EXPECT_EQ(sent(), (std::vector<std::string>{basemsg::kUnlistenParam, basemsg::kRemoveUndoData}));
    EXPECT_EQ(PayloadReader(sentMessages().at(0)).u32(), listen);
    EXPECT_EQ(PayloadReader(sentMessages().at(1)).u32(), undo);
}

// Creation still succeeds when the client path leads nowhere; the bridge stays without a listen id
// and the log names the path.
TEST_F(ParamBridge, WithoutItsInterfaceClientABridgeLogsTheMissingTargetAndSendsNothing)
{
    log.texts.clear();
    CObject* made = nullptr;
    ASSERT_OK(
        create(ui, "ui:param-bridge", "orphan-bridge", {{"interface-client", "ui.nothing"}, {"param", kPair}}, &made));
    auto* orphan = dynamic_cast<CParamBridge*>(made);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->getListenId(), CParamBridge::kNoId);
    EXPECT_TRUE(sent().empty());
    bool logged = false;
    for (const std::string& line : log.texts)
        logged = logged || line.find("Target object not found: ui.nothing") != std::string::npos;
    EXPECT_TRUE(logged) << ::testing::PrintToString(log.texts);
}

} // namespace
