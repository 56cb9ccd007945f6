// The UI parameter: the edit bracket that turns a gesture into one undo
// step, its three modes (bridge, shared attribute, simple attribute) and
// their value texts, activity before and after the bridge's description,
// which parameter changes and group changes reach the handler, and the
// errors of its init.

#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Core/CSharedAttribute.h"
#include "Other/ClientMessageNames.h"
#include "support/EditorParamFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// Exercises a UI parameter from both ends: calls on it are checked by the messages the client
// sends, and changes from elsewhere by the log of the handler that is its parent. Each parameter
// made here gets a handler of its own, so a log never mixes two parameters. Shared attributes
// report through the event loop, so those tests run it before they read a value back.
class UIParam : public EditorParamTest {
protected:
    // A UI parameter under a new recording handler.
    CUIParam* param(const char* handlerName, const Attrs& attrs)
    {
        CRecordingUpdateHandler* handler = addHandler(handlerName);
        // Every parameter is called "p" under its own handler, which is why the log entries below
        // all name "p".
        return handler != nullptr ? addUIParam(handler, "p", attrs) : nullptr;
    }
    static CRecordingUpdateHandler* handlerOf(CUIParam* p)
    {
        return dynamic_cast<CRecordingUpdateHandler*>(p->getParent());
    }
    // A shared attribute "ui.<name>" (local store, its value in "value")
    // and a UI parameter following it.
    CUIParam* sharedParam(const char* name, const Attrs& more)
    {
        EXPECT_OK(create(ui, "core:shared-attribute", name,
                         {{"storage-type", "local"}, {"attribute", "value"}, {"def-value", "0.7"}}));
        const std::string path = std::string("ui.") + name;
        // A live reference to the setting's "value" attribute, so that the parameter's text
        // follows the store instead of being a copy made at creation.
        const std::string live = "{*/" + path + " value}";
        Attrs attrs = {{"shared-attribute", path.c_str()}, {"shared-attribute-value", live.c_str()}};
        // The list holds bare pointers into the two local strings above, so the parameter has to
        // be made before this method returns.
        attrs.insert(attrs.end(), more.begin(), more.end());
        return param((std::string(name) + "-owner").c_str(), attrs);
    }
    // The id of the first undo data created since the last clear, or 0 when there was none.
    uint32_t createdUndoId() const
    {
        for (const LoggedMessage& m : sentMessages())
            if (m.name == basemsg::kCreateUndoData)
                return PayloadReader(m).u32();
        return 0;
    }
};

TEST_F(UIParam, AKnobDragIsOneUndoStepTitledByItsGroup)
{
    // Opening the bracket only notes the start. The undo data is created by the first write, which
    // is why nothing has been sent yet.
    knobParam->beginEdit(false, CParamBridge::kNoMergeId, nullptr, false);
    EXPECT_TRUE(sent().empty());
    for (double x : {0.2, 0.4, 0.6})
        knobParam->setNormValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(x));
    knobParam->endEdit(false);
    // Three writes share one creation and one submission. The submission's title is empty because
    // the creation already carried it.
    EXPECT_EQ(sent(),
              (std::vector<std::string>{"create-undo-data Gain change (G1)", "change-param g1 0+1",
                                        "change-param g1 0+1", "change-param g1 0+1", "submit-undo-data ''"}));
    const uint32_t undo = createdUndoId();
    // Messages 1 to 3 are the writes, between the creation at 0 and the submission at 4.
    for (size_t i = 1; i <= 3; ++i)
        EXPECT_EQ(decodeChange(sentMessages()[i]).undoId, undo);
    EXPECT_EQ(undoHistory(*base), (std::vector<std::string>{"Undo history start", "Gain change (G1)", "@1"}));
    EXPECT_DOUBLE_EQ(knobParam->getNormValue()[0], 0.6);
}

TEST_F(UIParam, EditBracketsSendNothingWithoutAWriteAndNestIntoOneAction)
{
    knobParam->beginEdit(false, CParamBridge::kNoMergeId, nullptr, false);
    knobParam->endEdit(false);
    EXPECT_TRUE(sent().empty());

    knobParam->beginEdit(false, CParamBridge::kNoMergeId, nullptr, false);
    knobParam->beginEdit(true, 3, nullptr, false); // inner: its arguments are not used
    knobParam->setValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(1.0));
    // Closes the inner bracket only: the action stays open and nothing is submitted until the
    // outer one ends.
    knobParam->endEdit(false);
    EXPECT_EQ(sent(), (std::vector<std::string>{"create-undo-data Gain change (G1)", "change-param g1 0+1"}));
    knobParam->endEdit(false);
    EXPECT_EQ(sent().back(), "submit-undo-data ''");
    EXPECT_EQ(sent().size(), 3u);
    knobParam->endEdit(false); // unbalanced: nothing
    EXPECT_EQ(sent().size(), 3u);
}

TEST_F(UIParam, ACancelledBracketLeavesItsActionForTheNextToRemove)
{
    CParamBridge::CGroupList groups;
    // The title names the groups passed to beginEdit, G1 and G3, although the write below goes to
    // the current group 1 alone.
    groups.add(1);
    groups.add(3);
    knobParam->beginEdit(false, CParamBridge::kNoMergeId, &groups, false);
    knobParam->setNormValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(0.9));
    // Cancelling sends nothing by itself. The action stays behind, and "remove-undo-data" goes out
    // only once the next bracket is in use, ahead of that bracket's own creation.
    knobParam->endEdit(true);
    knobParam->beginEdit(false, CParamBridge::kNoMergeId, nullptr, false);
    knobParam->setNormValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(0.1));
    knobParam->endEdit(false);
    EXPECT_EQ(
        sent(),
        (std::vector<std::string>{"create-undo-data Gain change (G1, G3)", "change-param g1 0+1", "remove-undo-data",
                                  "create-undo-data Gain change (G1)", "change-param g1 0+1", "submit-undo-data ''"}));
}

// Mended: a bracket closed without a write drops its start, so that a later
// write outside any bracket opens no action that nothing would submit.
TEST_F(UIParam, AnOutermostEndEditDropsAStartNeverCompleted)
{
    knobParam->beginEdit(false, CParamBridge::kNoMergeId, nullptr, false);
    EXPECT_TRUE(knobParam->isEditStartPending());
    knobParam->endEdit(false);
    EXPECT_FALSE(knobParam->isEditStartPending());
    knobParam->setNormValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(0.3));
    EXPECT_EQ(sent(), (std::vector<std::string>{"change-param g1 0+1"}));
    // The write still reaches the audio side, but under no undo id, so it belongs to no step.
    EXPECT_EQ(decodeChange(sentMessages()[0]).undoId, CParamBridge::kNoId);
    EXPECT_EQ(knobParam->getBridge()->getUndoId(), CParamBridge::kNoId);
}

TEST_F(UIParam, BeforeItsDescriptionABridgeParameterReadsZerosIgnoresWritesAndThenTurnsActiveByItself)
{
    CObject* made = nullptr;
    // No drain follows the creation, so the bridge has neither description nor values while the
    // first half of the test runs.
    ASSERT_OK(create(ui, "ui:param-bridge", "late-bridge",
                     {{"interface-client", "ui.interface-client"}, {"param", kGain}}, &made));
    CUIParam* p = param("late", {{"bridge", "ui.late-bridge"}, {"group-selector", "1"}});
    ASSERT_NE(p, nullptr);
    CRecordingUpdateHandler* handler = handlerOf(p);
    // Registration reports the inactive state at once, followed by an update of everything,
    // written as "0 0".
    EXPECT_EQ(handler->log, (std::vector<std::string>{"registered p", "deactivated p", "update p 0 0"}));
    EXPECT_FALSE(p->isActive());
    EXPECT_EQ(p->getElementCount(), 0);
    EXPECT_EQ(p->getComponentCount(), 0);
    EXPECT_EQ(p->getMinValue(), 0.0);
    EXPECT_EQ(p->getMaxValue(), 0.0);
    const CUIParamValue value = p->getValue();
    for (double v : value.v)
        EXPECT_EQ(v, 0.0);
    clearSent();
    p->setNormValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(0.5));
    p->resetToDefault(0, true, false);
    EXPECT_TRUE(sent().empty());

    // The description alone arrives: nothing tells the parameter, the next
    // query finds it active.
    auto* late = dynamic_cast<CParamBridge*>(made);
    const CAudioParamInfo* info = audioParam(kGain)->getDefinition();
    // Delivers the description by hand, addressed by the bridge's listen id, so that it arrives
    // without the values. A drain would bring both and hide the state in between.
    ASSERT_OK(deliver(client, clientMessage(clientmsg::kUpdateParamInfo, [&](CParamMessageWriter& m) {
                          m.u32(late->getListenId()).flag(1);
                          m.keep(info->save(m.stream()));
                          m.flag(0);
                      })));
    // Cleared before the query, because the query itself makes the parameter notice the
    // description and log "activated p".
    handler->log.clear();
    EXPECT_EQ(p->getComponentCount(), 1);
    EXPECT_EQ(handler->log, (std::vector<std::string>{"activated p"}));
    EXPECT_DOUBLE_EQ(p->getMaxValue(), CAudioParamConverterGain::dbToFactor(9));
    // Active but still empty: the range comes from the description, the element count from the
    // values, which the drain below brings.
    EXPECT_EQ(p->getElementCount(), 0);
    drain(); // the values
    EXPECT_EQ(p->getElementCount(), 3);
}

TEST_F(UIParam, ParamChangesOfOtherGroupsReachOnlyTheParametersThatFollowThem)
{
    CUIParam* follower = param("follower", {{"bridge", "ui.gain-bridge"}, {"group-selector", "1"}});
    CUIParam* anyGroup =
        param("any", {{"bridge", "ui.gain-bridge"}, {"group-selector", "1"}, {"is-update-on-any-group", "true"}});
    CUIParam* single = param("single", {{"bridge", "ui.names-bridge"}, {"group-selector", "1"}});
    for (CUIParam* p : {follower, anyGroup, single})
        handlerOf(p)->log.clear();
    CParamBridge* gain = bridge("gain-bridge");

    // Writes element 1 of group 3 while the parameters are on group 1. The log entry "update p 1
    // 1" gives the first element and the number of elements.
    gain->setValue(3, 1, CUIParamValue::of(1.0));
    EXPECT_TRUE(handlerOf(follower)->log.empty());
    EXPECT_EQ(handlerOf(anyGroup)->log, (std::vector<std::string>{"update p 1 1", "update p 1 1"}));
    bridge("names-bridge")->setValueText(3, 2, 0, CString("x"));
    // The names bridge has a single group, so the parameter hears of the write to element 2
    // although it was addressed to group 3.
    EXPECT_EQ(handlerOf(single)->entries("update"), (std::vector<std::string>{"update p 2 1", "update p 2 1"}));

    // A change of every group reaches each; a replacing one is a change of
    // everything.
    handlerOf(follower)->log.clear();
    // Setting the same parameter name again makes the bridge fetch everything anew; the drain lets
    // the answer arrive.
    gain->setAttribute(CString("param"), CString(kGain));
    drain();
    ASSERT_FALSE(handlerOf(follower)->log.empty());
    EXPECT_EQ(handlerOf(follower)->log.front(), "update p 0 0");
    handlerOf(follower)->log.clear();
    const CUIParamValue records[2] = {CUIParamValue::of(0.5), CUIParamValue::of(0.5)};
    // The final true marks the records as a replacement, so the handler hears "0 0" for everything
    // instead of "0 2" for the two elements written.
    gain->setValues(1, 0, 2, records, true);
    EXPECT_EQ(handlerOf(follower)->log.front(), "update p 0 0");
}

TEST_F(UIParam, AGroupSourceIsFollowedAndAFixedGroupListensToNothing)
{
    CObject* made = nullptr;
    ASSERT_OK(create(ui, "test:group-source", "groupsel", {}, &made));
    auto* source = dynamic_cast<CTestGroupSource*>(made);
    // Set before the parameter exists, so that it starts on group 3 without a selection event.
    source->index = 3;
    CUIParam* follower = param("follower", {{"bridge", "ui.gain-bridge"}, {"group-selector", "ui.groupsel"}});
    EXPECT_EQ(follower->getCurrentGroup(), 3);
    CRecordingUpdateHandler* handler = handlerOf(follower);
    handler->log.clear();
    ASSERT_OK(source->select(5));
    EXPECT_EQ(follower->getCurrentGroup(), 5);
    EXPECT_EQ(handler->log, (std::vector<std::string>{"update p 0 0"}));
    // Selecting the group that is already current must not reach the handler: the log stays at one
    // entry.
    ASSERT_OK(source->select(5));
    EXPECT_EQ(handler->log.size(), 1u);

    CUIParam* fixed = param("fixed", {{"bridge", "ui.gain-bridge"}, {"group-selector", "2"}});
    EXPECT_EQ(fixed->getCurrentGroup(), 2);
    // Its only listen is the bridge's "param-change".
    EXPECT_EQ(fixed->getListenMap().count(), 1u);
    // An element offset: element 0 of the parameter is element 1 of the
    // bridge's parameter.
    CUIParam* second = param("second", {{"bridge", "ui.gain-bridge"}, {"group-selector", "2"}, {"element", "1"}});
    // Index 0 of the returned value is the parameter's own first element, which is element 1 of
    // the bridge's parameter with its default of 2 dB.
    EXPECT_DOUBLE_EQ(second->getValue()[0], CAudioParamConverterGain::dbToFactor(2));
    EXPECT_DOUBLE_EQ(second->getDefaultValue(), CAudioParamConverterGain::dbToFactor(2));
    EXPECT_EQ(second->getValueText(), CString("2.0"));
}

TEST_F(UIParam, SharedAttributeValuesAreWrittenWithFourDecimalsMappedOntoTheSimpleRange)
{
    CUIParam* precision =
        sharedParam("drag", {{"is-simple-attr", "true"}, {"simple-min-value", "0.4"}, {"simple-max-value", "1"}});
    CUIParam* plain = sharedParam("plain", {});
    ASSERT_NE(precision, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(precision->isActive());
    EXPECT_EQ(precision->getValueString(), CString("0.7"));

    // The normalised value is mapped onto the range: 0.4 + 0.5 * (1 - 0.4) = 0.7, stored as
    // "0.7000". The text read before was the setting's default as it was given, "0.7".
    precision->setNormValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(0.5));
    loop.runPending(); // the store's notification
    EXPECT_EQ(precision->getValueString(), CString("0.7000"));
    // Mapping the stored text back, (0.7 - 0.4) / 0.6, need not give exactly 0.5 in floating
    // point, hence the tolerance.
    EXPECT_NEAR(precision->getNormValue()[0], 0.5, 1e-15);

    struct Case {
        double value;
        // Without a simple range the value is stored as it is, so 2 is not clamped to 1. The last
        // two cases round at the fifth decimal, away from zero: -0.00005 becomes "-0.0001".
        const char* stored;
    } cases[] = {{2, "2.0000"}, {0.33333, "0.3333"}, {-0.00005, "-0.0001"}, {0.00005, "0.0001"}};
    for (const Case& c : cases) {
        plain->setValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(c.value));
        loop.runPending();
        EXPECT_EQ(plain->getValueString(), CString(c.stored)) << c.value;
    }
    // The default is the setting's.
    plain->resetToDefault(0, true, false);
    loop.runPending();
    EXPECT_EQ(plain->getValueString(), CString("0.7000"));
}

TEST_F(UIParam, SimpleAttributeValuesAndTheirTexts)
{
    CUIParam* p = param("simple", {{"is-simple-attr", "true"}, {"simple-min-value", "0"}, {"simple-max-value", "10"}});
    ASSERT_NE(p, nullptr);
    // On a simple attribute setValue takes the same 0 to 1 scale as setNormValue: 0.25 of the
    // range 0 to 10 is stored as "2.5000".
    p->setValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(0.25));
    EXPECT_EQ(p->getAttrString("shared-attribute-value"), CString("2.5000"));
    p->setNormValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(0.25));
    EXPECT_EQ(p->getValueString(), CString("2.5000"));
    EXPECT_EQ(p->getMinValue(), 0.0);
    EXPECT_EQ(p->getMaxValue(), 1.0);
    EXPECT_EQ(p->getElementCount(), 1);

    struct Text {
        const char* text;
        double value;
    } texts[] = {{"true", 1.0}, {"false", 0.0}, {"abc", 0.0}, {"-0.2500", -0.25}, {"1.5", 1.5}};
    // Reading goes by the text alone, without mapping or clamping: "1.5" reads 1.5 and "-0.2500"
    // reads -0.25, both outside 0 to 1. Text that is no number reads 0.
    for (const Text& t : texts) {
        p->setAttribute(CString("shared-attribute-value"), CString(t.text));
        EXPECT_EQ(p->getValue()[0], t.value) << t.text;
    }

    CUIParam* flat = param("flat",
                           {{"is-simple-attr", "true"},
                            {"simple-min-value", "3"},
                            {"simple-max-value", "3"},
                            {"shared-attribute-value", "3"}});
    // With equal limits the range is 3 - 3 = 0 and there is nothing to divide by; the normalised
    // value is 0.
    EXPECT_EQ(flat->getNormValue()[0], 0.0);
    // Neither bridge, nor shared attribute, nor simple: never active.
    CUIParam* none = param("none", {});
    EXPECT_FALSE(none->isActive());
    // An inactive parameter drops the write, so its text stays empty.
    none->setValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(1.0));
    EXPECT_EQ(none->getValueString(), CString());
}

TEST_F(UIParam, InitRefusesAParentThatIsNoHandlerAndAMissingSharedAttribute)
{
    CObject* plainParent = addPlain(ui, "plain");
    CUIParam* p = nullptr;
    // makeUIParam hands the error back, where addUIParam gives only the parameter, so the message
    // can be compared.
    EXPECT_ERROR(makeUIParam(plainParent, "p", {}, p), "Parent object does not support ui-param.");
    CRecordingUpdateHandler* handler = addHandler("owner");
    EXPECT_ERROR(makeUIParam(handler, "p", {{"shared-attribute", "ui.nothing"}}, p),
                 "Invalid parameter shared attribute 'ui.nothing'.");
    // Only the failure is checked here, not its text.
    EXPECT_ANY_ERROR(makeUIParam(handler, "q", {{"bridge", "ui.nothing"}}, p));
}

TEST_F(UIParam, CopyingGroupsIsOneUndoStepOfTheTargetGroup)
{
    // Gives element 0 of group 1 a value of 7 dB to look for in the target group; the message of
    // this write is then cleared.
    knobParam->setValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(CAudioParamConverterGain::dbToFactor(7)));
    clearSent();
    knobParam->copyValuesToGroup(4);
    knobParam->copyValuesFromGroup(1); // the current group: nothing
    // The copy goes out as one message for all three elements, "0+3", and its title names the
    // target group 4 rather than the current group 1.
    EXPECT_EQ(
        sent(),
        (std::vector<std::string>{"create-undo-data Gain change (G4)", "change-param g4 0+3", "submit-undo-data ''"}));
    EXPECT_NEAR(audioValue(audioParam(kGain), 4, 0), CAudioParamConverterGain::dbToFactor(7), 1e-12);
}

TEST_F(UIParam, TheFixturesRegistryHoldsEveryParameterTheEditorWrites)
{
    // Parameters may still be waiting to be entered in the registry, so they are flushed before
    // the lookups.
    registry->flushPendingParams();
    // The registry's names lack the "plugin." prefix, so the pointer is moved past it. Each name
    // in this list has to begin with that prefix.
    for (const char* name : {kGain, kGroupNames, kNames, kBlob, kPair, kWide, kInverted})
        EXPECT_EQ(registry->findParam(CString(name + std::string("plugin.").size())), audioParam(name)) << name;
    knobParam->setNormValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(1.0));
    // Normalised 1.0 is the top of the gain range, 9 dB, read back from the audio side through the
    // registry's own lookup.
    EXPECT_DOUBLE_EQ(audioValue(registry->findParam(CString("eq.gain")), 1, 0),
                     CAudioParamConverterGain::dbToFactor(9));
}

} // namespace
