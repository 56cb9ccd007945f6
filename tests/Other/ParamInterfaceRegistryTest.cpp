// The interface base's registry and preset messages on the product's master
// registry and one plain registry.

#include "InterfaceInstance.h"

#include "Core/CWriteSeqBuffer.h"

namespace zel::test {
namespace {

// Sends registry messages to the base through one connector and reads the queued answers with
// takeAll(0). That call also empties the queue, so tests use it to drop a listen's first lists
// before the request they check.
class ParamInterfaceRegistry : public OneConnectorTest {
protected:
    bool listenRegistry(const char* name, uint32_t id) { return sendListen(basemsg::kListenRegistry, name, id); }
    // A registry message of the listener id and further u32 fields.
    CParamMessageWriter& request(const char* name, uint32_t id, std::initializer_list<uint32_t> fields = {})
    {
        // Builds a new message in place of the last one, so a reference from an earlier request()
        // must no longer be used.
        writer.emplace(name);
        writer->u32(id);
        for (uint32_t f : fields)
            writer->u32(f);
        return *writer;
    }

    // Kept in the fixture so that the reference returned by request() stays valid after the call.
    std::optional<CParamMessageWriter> writer;
};

// "update-registry" as [id, kind, registry id, current, names...].
struct RegistryUpdate {
    // The members stand in the order of the payload, and readRegistryUpdate fills them in that
    // order.
    uint32_t id, kind;
    std::string registryId;
    int32_t current;
    std::vector<std::string> names;
};

RegistryUpdate readRegistryUpdate(const LoggedMessage& m)
{
    PayloadReader p(m);
    // Inside braces the reads run from left to right, in the payload's order; as arguments in
    // parentheses their order would not be fixed.
    RegistryUpdate u{p.u32(), p.u32(), p.str(), p.i32(), p.strings()};
    // Together the two checks catch a payload that is too long as well as one that is too short.
    EXPECT_TRUE(p.atEnd());
    EXPECT_FALSE(p.failed);
    return u;
}

TEST_F(ParamInterfaceRegistry, TheMasterAnswersItsProgramsThenItsFactoryPresets)
{
    ASSERT_TRUE(listenRegistry("plugin.param-registry", 1));
    const std::vector<LoggedMessage> answers = takeAll(0);
    ASSERT_EQ(messageNames(answers), (std::vector<std::string>{"update-registry", "update-registry"}));
    const RegistryUpdate session = readRegistryUpdate(answers[0]);
    // Kind 0 is the session's programs and kind 1 the factory presets.
    EXPECT_EQ(session.kind, 0u);
    EXPECT_EQ(session.registryId, "v03a");
    EXPECT_EQ(session.current, 0);
    CStringArray programs;
    int32_t current = 0;
    // False asks for the session's programs, where true would give the factory presets.
    master->getProgramNames(false, programs, current);
    ASSERT_EQ(session.names.size(), size_t(programs.count()));
    EXPECT_EQ(session.names[0], programs[0].toStdString());
    const RegistryUpdate factory = readRegistryUpdate(answers[1]);
    EXPECT_EQ(factory.kind, 1u);
    // No factory preset counts as the current one, hence -1, while the session has its program 0.
    EXPECT_EQ(factory.current, -1);
    EXPECT_FALSE(factory.names.empty());
}

TEST_F(ParamInterfaceRegistry, APlainRegistryAnswersOneEmptyProgramList)
{
    ASSERT_TRUE(listenRegistry("plugin.param-registry-io", 1));
    const std::vector<LoggedMessage> answers = takeAll(0);
    ASSERT_EQ(answers.size(), 1u);
    const RegistryUpdate u = readRegistryUpdate(answers[0]);
    EXPECT_EQ(u.kind, 0u);
    EXPECT_EQ(u.registryId, "ZLIO");
    // A registry without programs still answers, with -1 and no names, so the listener can tell
    // that it exists.
    EXPECT_EQ(u.current, -1);
    EXPECT_TRUE(u.names.empty());
}

TEST_F(ParamInterfaceRegistry, LookupFailuresNameTheListenerId)
{
    // Listening to an unknown name succeeds and is recorded without an object. That is why id 5
    // fails below as NULL, while id 6, which was never listened to, is not found.
    ASSERT_TRUE(listenRegistry("plugin.no-registry", 5));
    EXPECT_TRUE(takeAll(0).empty());
    EXPECT_NE(errorOf(request(basemsg::kSetCurrentProgram, 5, {1})).find("Param registry object '5' is NULL."),
              std::string::npos);
    EXPECT_NE(errorOf(request(basemsg::kSetCurrentProgram, 6, {1})).find("No param registry object '6' found."),
              std::string::npos);
    // Neither failed request may have switched the program of the master.
    EXPECT_EQ(master->getCurrentProgram(), 0);
}

TEST_F(ParamInterfaceRegistry, SwitchingProgramsNotifiesTheListener)
{
    ASSERT_TRUE(listenRegistry("plugin.param-registry", 1));
    // Removes the lists sent for the listen, which would otherwise be taken for updates caused by
    // the switch.
    takeAll(0);
    EXPECT_EQ(errorOf(request(basemsg::kSetCurrentProgram, 1, {2})), "");
    EXPECT_EQ(master->getCurrentProgram(), 2);
    bool sawProgram = false;
    // Each update overwrites the result, so the last "update-registry" must be the one that shows
    // program 2.
    for (const LoggedMessage& m : takeAll(0))
        if (m.name == "update-registry")
            sawProgram = readRegistryUpdate(m).current == 2;
    EXPECT_TRUE(sawProgram);
}

TEST_F(ParamInterfaceRegistry, APresetBeyondTheBankStillAnswersItsRequestId)
{
    ASSERT_TRUE(listenRegistry("plugin.param-registry", 1));
    takeAll(0);
    // The fields after the listener id are the request id 77, 1 for factory, the index 9999 and a
    // mask of all groups.
    EXPECT_EQ(errorOf(request(basemsg::kRequestPreset, 1, {77, 1, 9999, 0xFFFFFFFFu})), "");
    const std::vector<LoggedMessage> answers = takeAll(0);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].name, "registry-data");
    PayloadReader p(answers[0]);
    EXPECT_EQ(p.u32(), 1u);
    EXPECT_EQ(p.u32(), 77u);
    EXPECT_EQ(p.u32(), 1u); // a preset
    // Nothing follows the three header numbers: an answer without data tells the requester that
    // there is no such preset.
    EXPECT_TRUE(p.atEnd());
}

TEST_F(ParamInterfaceRegistry, TheCurrentProgramComesBackAsAPreset)
{
    ASSERT_TRUE(listenRegistry("plugin.param-registry", 1));
    takeAll(0);
    // The index 0xFFFFFFFF, -1 as a signed number, asks for the current program in place of a
    // numbered one.
    EXPECT_EQ(errorOf(request(basemsg::kRequestPreset, 1, {3, 0, 0xFFFFFFFFu, 0xFFFFFFFFu})), "");
    const std::vector<LoggedMessage> answers = takeAll(0);
    ASSERT_EQ(answers.size(), 1u);
    PayloadReader p(answers[0]);
    // Skips the listener id, the request id and the preset mark; what is left is the preset
    // itself.
    p.u32();
    p.u32();
    p.u32();
    const std::vector<uint8_t> bytes = p.rest();
    // The reader works on the vector's memory, so bytes has to outlive it.
    CMemoryReader in(bytes.data(), uint32_t(bytes.size()));
    CAudioPreset preset;
    EXPECT_OK(preset.read(in));
    EXPECT_FALSE(preset.values.count() == 0);
}

TEST_F(ParamInterfaceRegistry, ABankOfAPlainRegistryAnswersTheHeaderOnly)
{
    ASSERT_TRUE(listenRegistry("plugin.param-registry-io", 1));
    takeAll(0);
    // Request id 4, and 0 for the session's programs.
    EXPECT_EQ(errorOf(request(basemsg::kRequestBank, 1, {4, 0})), "");
    const std::vector<LoggedMessage> answers = takeAll(0);
    ASSERT_EQ(answers.size(), 1u);
    PayloadReader p(answers[0]);
    EXPECT_EQ(p.u32(), 1u);
    EXPECT_EQ(p.u32(), 4u);
    EXPECT_EQ(p.u32(), 0u); // a bank
    EXPECT_TRUE(p.atEnd());
}

TEST_F(ParamInterfaceRegistry, ActivatingAPresetForAllGroupsRecordsOneUndoStep)
{
    ASSERT_TRUE(listenRegistry("plugin.param-registry", 1));
    CWriteSeqBuffer stored;
    // Fetches factory preset 1 already in its stored form, so it can go into the message
    // unchanged.
    ASSERT_OK(master->acquirePreset(true, 1, CAudioParam::kAllGroups, stored));
    CBuffer preset;
    stored.detachData(preset);
    CParamMessageWriter& m = request(basemsg::kActivatePreset, 1, {0xFFFFFFFFu});
    // The preset follows the group mask directly, without a length before it.
    m.stream().write(preset.data(), int32_t(preset.size()));
    EXPECT_EQ(errorOf(m), "");
    // The last entry of history() is "@" and the position, so "@1" means that one step was
    // recorded and is applied.
    EXPECT_EQ(history(), (std::vector<std::string>{"Undo history start", "Master preset activate", "@1"}));
}

TEST_F(ParamInterfaceRegistry, AnIncompatiblePresetFailsAndChangesNothing)
{
    ASSERT_TRUE(listenRegistry("plugin.param-registry", 1));
    CAudioPreset other;
    other.name = "ZZZZ:Other";
    CParamMessageWriter& m = request(basemsg::kActivatePreset, 1, {0xFFFFFFFFu});
    m.keep(other.write(m.stream()));
    EXPECT_NE(errorOf(m).find("Incompatible preset."), std::string::npos);
    // "@0" and the start entry alone show that the refused preset left no undo step.
    EXPECT_EQ(history(), (std::vector<std::string>{"Undo history start", "@0"}));
}

TEST_F(ParamInterfaceRegistry, TheShadowPresetSwapsValuesAndHistories)
{
    ASSERT_TRUE(listenRegistry("plugin.param-registry", 1));
    CParamMessageWriter listen(basemsg::kListenParam);
    listen.string(kOutGain).u32(2);
    ASSERT_TRUE(send(connector, listen));
    // Sends one whole edit: create undo step 9, change listener 2's param under it, submit it. The
    // id 9 can serve both edits because the first is submitted before the second is created.
    auto edit = [&](double v, const char* title) {
        CParamMessageWriter create(basemsg::kCreateUndoData);
        create.u32(9).string(title).u32(0).u32(0xFFFFFFFFu);
        ASSERT_TRUE(send(connector, create));
        CParamMessageWriter change(basemsg::kChangeParam);
        change.u32(2).u32(9);
        writeChange(change, 0, 0, {v});
        ASSERT_TRUE(send(connector, change));
        CParamMessageWriter submit(basemsg::kSubmitUndoData);
        submit.u32(9).string("");
        ASSERT_TRUE(send(connector, submit));
    };
    edit(1.0, "A");
    // Stores the state after "A", with the value 1.0 and the history up to that step, as the
    // shadow.
    EXPECT_EQ(errorOf(request(basemsg::kUpdateShadowPreset, 1)), "");
    edit(2.0, "B");
    const std::vector<std::string> historyB = history();

    // The first exchange brings back 1.0 with only "A" in the history and puts the state of "B"
    // into the shadow. The second therefore restores 2.0 and both steps.
    EXPECT_EQ(errorOf(request(basemsg::kExchangeShadowPreset, 1)), "");
    EXPECT_DOUBLE_EQ(value(kOutGain), 1.0);
    EXPECT_EQ(history(), (std::vector<std::string>{"Undo history start", "A", "@1"}));
    EXPECT_EQ(errorOf(request(basemsg::kExchangeShadowPreset, 1)), "");
    EXPECT_DOUBLE_EQ(value(kOutGain), 2.0);
    EXPECT_EQ(history(), historyB);
}

TEST_F(ParamInterfaceRegistry, UnlistenStopsTheProgramUpdates)
{
    ASSERT_TRUE(listenRegistry("plugin.param-registry", 1));
    CParamMessageWriter m(basemsg::kUnlistenRegistry);
    m.u32(1);
    ASSERT_TRUE(send(connector, m));
    // Empties the queue of the lists sent for the listen before the program is switched.
    takeAll(0);
    // Switches on the master directly, since a message would need the registry listener that has
    // just been removed.
    master->setCurrentProgram(3, nullptr);
    for (const std::string& name : messageNames(takeAll(0)))
        EXPECT_NE(name, "update-registry");
    // The id is unknown again after the unlisten, which differs from the NULL object of a failed
    // lookup.
    EXPECT_NE(errorOf(request(basemsg::kActivateDefaultPreset, 1)).find("No param registry object '1' found."),
              std::string::npos);
}

TEST_F(ParamInterfaceRegistry, TheDefaultPresetMessagesReachTheMaster)
{
    ASSERT_TRUE(listenRegistry("plugin.param-registry", 1));
    // This direct change records no undo step, so the reset is the only entry after the start
    // below.
    setValue(kOutGain, 0, 5.0);
    EXPECT_EQ(errorOf(request(basemsg::kActivateDefaultPreset, 1)), "");
    EXPECT_DOUBLE_EQ(value(kOutGain), kOutGainDefault);
    EXPECT_EQ(history(), (std::vector<std::string>{"Undo history start", "Master reset", "@1"}));
}

} // namespace
} // namespace zel::test
