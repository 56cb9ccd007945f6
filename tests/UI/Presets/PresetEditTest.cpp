// The preset manager's preset editing: what each command does for every
// kind of selection, snapshots of the current values filed by the selection
// at answer time, renaming, deleting, and the default preset from the
// manager to a new instance's first program.

#include "PresetEditFixture.h"

#include "Audio/Converters/CAudioParamConverterGain.h"
#include "support/AudioParamAccess.h"
#include "support/EventRecorder.h"

#include <algorithm>
#include <functional>

namespace zel::test {
namespace {

using Strings = std::vector<std::string>;

// The session bank's programs as the master registry names them.
Strings programNames(CAudioParamRegistry* registry)
{
    CStringArray names;
    int32_t current = -1;
    registry->getProgramNames(false, names, current);
    Strings out;
    for (const CString& name : names)
        out.push_back(name.toStdString());
    return out;
}

std::string currentProgramName(CAudioParamRegistry* registry)
{
    CString name;
    registry->getCurrentProgramName(name);
    return name.toStdString();
}

// What one command does for one selection, at once (before any answer).
TEST_F(PresetEditTest, EachCommandActsOnTheBanksItMayChange)
{
    enum Outcome { kNothing = 0, kStored = 1, kDefaultWritten = 2, kEditOpened = 4 };
    struct Case {
        int32_t bankItem;
        int32_t presetItem;
        const char* command;
        Strings sent;
        int outcome;
    };
    const std::string current = "request-preset #1 current g2";
    const Case cases[] = {
        // The session bank: programs of the audio side.
        {0, 1, "preset-activate", {"set-current-program 1"}, kNothing},
        {0, 1, "preset-add", {}, kNothing},
        {0, 1, "preset-replace", {}, kNothing},
        {0, 1, "preset-delete", {}, kNothing},
        {0, 1, "preset-can-rename", {}, kEditOpened},
        {0, 1, "preset-set-default", {"request-preset #1 program 1 all"}, kNothing},
        // The factory bank: activated and asked for, never edited.
        {1, 1, "preset-activate", {"activate-factory-preset 1"}, kNothing},
        {1, 1, "preset-add", {}, kNothing},
        {1, 1, "preset-replace", {}, kNothing},
        {1, 1, "preset-delete", {}, kNothing},
        {1, 1, "preset-can-rename", {}, kNothing},
        {1, 1, "preset-set-default", {"request-preset #1 factory program 1 all"}, kNothing},
        // A shared preset: activated with the selector's group, snapshots
        // asked for, deleted, renamed and made the default here.
        {2, 1, "preset-activate", {"activate-preset 'v03a:bright' g2"}, kNothing},
        {2, 1, "preset-add", {current}, kNothing},
        {2, 1, "preset-replace", {current}, kNothing},
        {2, 1, "preset-delete", {}, kStored},
        {2, 1, "preset-can-rename", {}, kEditOpened},
        {2, 1, "preset-set-default", {}, kDefaultWritten},
        // An empty shared bank: only a snapshot (which will be appended).
        {3, -1, "preset-activate", {}, kNothing},
        {3, -1, "preset-add", {current}, kNothing},
        {3, -1, "preset-replace", {current}, kNothing},
        {3, -1, "preset-delete", {}, kNothing},
        {3, -1, "preset-can-rename", {}, kNothing},
        {3, -1, "preset-set-default", {}, kNothing},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " on bank item " << c.bankItem << ", preset "
                                        << c.presetItem);
        CPresetManager* pm = editor("pm" + std::to_string(made++));
        choose(pm, c.bankItem, c.presetItem);
        ASSERT_EQ(pm->selectedPresetItem(), c.presetItem);
        const CBuffer before = readRecord(storeName);
        EXPECT_OK(run(pm, c.command));
        EXPECT_EQ(presetRequests(), c.sent);
        EXPECT_EQ(!(readRecord(storeName) == before), (c.outcome & kStored) != 0);
        EXPECT_EQ(!defaultRecord(CAppData::local()).isEmpty(), (c.outcome & kDefaultWritten) != 0);
        EXPECT_EQ(pm->getPresetList()->isEditBoxPending(), (c.outcome & kEditOpened) != 0);
        CObject::destroy(pm);
        drain();
        clearSent();
        writeRecord(CBuffer());
        CAppData::local()->writeData(CString(CPluginControl::kDefaultPresetRecord), CBuffer(), nullptr,
                                     CAppData::kTypePreset);
    }
}

// Without a registry link, or before the registry named itself, nothing is
// asked of the audio side; a shared default needs no link.
TEST_F(PresetEditTest, WithoutTheRegistryNothingIsSent)
{
    ManagerShape unlinked;
    unlinked.attrs.push_back({"param-registry", ""});
    CPresetManager* pm = editor("unlinked", unlinked);
    choose(pm, 2, 1);
    for (const char* command : {"preset-activate", "preset-add", "preset-replace"})
        EXPECT_OK(run(pm, command)) << command;
    EXPECT_EQ(presetRequests(), Strings{});
    EXPECT_OK(run(pm, "preset-set-default"));
    EXPECT_EQ(readPresetBytes(defaultRecord(CAppData::local())).name.toStdString(), "v03a:bright");

    // A linked manager before the registry's first answer.
    writeRecord(record({{"A", kPresetsOfA}}));
    ManagerShape named;
    named.attrs = {{"group-selector", "ui.groups"}};
    CPresetManager* early = manager("early", named);
    choose(early, 2, 1);
    clearSent();
    EXPECT_OK(run(early, "preset-add"));
    EXPECT_EQ(presetRequests(), Strings{});
    EXPECT_EQ(early->pendingPresetRequests(), 0u);
}

// Snapshots of the current values, filed when the answer comes by the
// selection then: inserted before the selected preset, replacing it
// (keeping its name, no rename), else appended; new presets are named after
// the snapshot with the registry id, selected and opened for renaming.
TEST_F(PresetEditTest, ASnapshotIsFiledByTheSelectionWhenItArrives)
{
    const std::string program = CPresetManager::displayName(CString(currentProgramName(master).c_str())).toStdString();
    ASSERT_FALSE(program.empty());
    const std::string named = "v03a:" + program;
    // What happens to the selection between request and answer.
    constexpr int32_t kDeleteSelected = -2;
    constexpr int32_t kDeleteAll = -3;
    struct Case {
        const char* label;
        const char* command;
        bool insert;
        int32_t selectedAtRequest;
        int32_t selectedAtAnswer; // an item, or one of the deletions
        Strings presets;
        int32_t selectedAfter;
        bool renameOpened;
    };
    const Case cases[] = {
        {"append", "preset-add", false, 1, 1, {"v03a:Warm", "v03a:bright", "v03a:Air", named}, 3, true},
        {"insert before the preset selected at answer time", "preset-add", true, 0, 2,
         {"v03a:Warm", "v03a:bright", named, "v03a:Air"}, 2, true},
        {"insert after the selected preset was deleted", "preset-add", true, 1, kDeleteSelected,
         {"v03a:Warm", named, "v03a:Air"}, 1, true},
        {"insert into a bank emptied meanwhile appends", "preset-add", true, 1, kDeleteAll, {named}, 0, true},
        {"replace keeps the name", "preset-replace", false, 1, 1, kPresetsOfA, 1, false},
        {"replace after the selected preset was deleted", "preset-replace", false, 1, kDeleteSelected,
         {"v03a:Warm", "v03a:Air"}, 1, false},
        {"replace in a bank emptied meanwhile appends", "preset-replace", false, 1, kDeleteAll, {named}, 0, true},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CPresetManager* pm = editor("pm" + std::to_string(made++));
        choose(pm, 2, c.selectedAtRequest);
        // The current values of another group than the selected one.
        setAudioValues(audioParam(kEditLevel), 5, {CAudioParamConverterGain::dbToFactor(4.0)});
        EXPECT_OK(run(pm, c.command, c.insert));
        ASSERT_EQ(pm->pendingPresetRequests(), 1u);
        if (c.selectedAtAnswer == kDeleteSelected) {
            EXPECT_OK(run(pm, "preset-delete"));
        } else if (c.selectedAtAnswer == kDeleteAll) {
            for (int i = 0; i < 3; ++i)
                EXPECT_OK(run(pm, "preset-delete"));
        } else {
            select(pm->getPresetList(), c.selectedAtAnswer);
        }
        drain();
        EXPECT_EQ(pm->pendingPresetRequests(), 0u);
        const std::vector<BankSpec> banks = stored();
        ASSERT_EQ(banks.size(), 2u);
        EXPECT_EQ(banks[0].second, c.presets);
        EXPECT_EQ(banks[1].second, Strings{});
        EXPECT_EQ(selected(pm->getPresetList()), c.selectedAfter);
        EXPECT_EQ(pm->getPresetList()->isEditBoxPending(), c.renameOpened);
        // The filled preset holds the snapshot's values.
        ASSERT_LT(c.selectedAfter, pm->getSharedBanks().bank(0)->count());
        const CAudioPreset& filled = *pm->getSharedBanks().bank(0)->preset(c.selectedAfter);
        EXPECT_TRUE(filled.values.contains(CString("level")));
        CObject::destroy(pm);
        drain();
    }
}

// The snapshot's own name after the registry id; "defpresetname" when it
// has none. Answers whose request is gone are ignored.
TEST_F(PresetEditTest, ANewPresetIsNamedAfterTheSnapshotOrTheDefaultName)
{
    CPresetManager* pm = editor();
    choose(pm, 3, -1);
    EXPECT_OK(run(pm, "preset-add"));
    EXPECT_OK(run(pm, "preset-add"));
    const Strings sent = presetRequests();
    ASSERT_EQ(sent.size(), 2u);
    const uint32_t first = uint32_t(std::stoul(sent[0].substr(sent[0].find('#') + 1)));
    const uint32_t second = uint32_t(std::stoul(sent[1].substr(sent[1].find('#') + 1)));
    CAudioPreset snapshot;
    snapshot.name = CString("Other:Deep:er");
    EXPECT_OK(pm->presetDataReceived(first, snapshot));
    snapshot.name = CString("Other:");
    EXPECT_OK(pm->presetDataReceived(second, snapshot));
    EXPECT_OK(pm->presetDataReceived(second, snapshot));
    EXPECT_EQ(stored()[1].second, (Strings{"v03a:Deep:er", "v03a:New Preset"}));
    EXPECT_EQ(items(pm->getPresetList()), (Strings{"Deep:er", "New Preset"}));
    EXPECT_EQ(selected(pm->getPresetList()), 1);
}

// A bank that went while the audio side answered (deleted here, or gone
// from a record another instance wrote) drops its snapshot with a log line;
// a snapshot for a bank that is no longer shown is appended without
// touching the list shown.
TEST_F(PresetEditTest, ASnapshotForABankThatWentIsDropped)
{
    CPresetManager* pm = editor();
    log.clear();
    choose(pm, 3, -1);
    EXPECT_OK(run(pm, "preset-add"));
    EXPECT_OK(run(pm, "bank-delete"));
    drain();
    EXPECT_EQ(pm->pendingPresetRequests(), 0u);
    EXPECT_EQ(stored(), (std::vector<BankSpec>{{"A", kPresetsOfA}}));
    EXPECT_EQ(std::count_if(log.texts.begin(), log.texts.end(),
                            [](const std::string& t) { return t.find("was dropped") != std::string::npos; }),
              1)
        << testing::PrintToString(log.texts);

    // Another instance writes the record with fewer banks meanwhile.
    writeRecord(record({{"A", kPresetsOfA}, {"B", {}}}));
    loop.runPending();
    drain();
    choose(pm, 3, -1);
    EXPECT_OK(run(pm, "preset-add"));
    writeRecord(record({{"Z", {}}}));
    loop.runPending();
    drain();
    EXPECT_EQ(pm->pendingPresetRequests(), 0u);
    EXPECT_EQ(stored(), (std::vector<BankSpec>{{"Z", {}}}));
    EXPECT_EQ(items(pm->getBankList()), withFixed({"Z"}));

    // The list shows bank "B" when the snapshot for "A" comes.
    writeRecord(record({{"A", kPresetsOfA}, {"B", {}}}));
    loop.runPending();
    drain();
    choose(pm, 2, 1);
    EXPECT_OK(run(pm, "preset-add", /*insert=*/true));
    select(pm->getBankList(), 3);
    drain();
    ASSERT_EQ(stored().size(), 2u);
    EXPECT_EQ(stored()[0].second.size(), 4u) << "appended";
    EXPECT_EQ(items(pm->getPresetList()), Strings{});
    EXPECT_EQ(selected(pm->getBankList()), 3);
    EXPECT_FALSE(pm->getPresetList()->isEditBoxPending());
}

// A snapshot goes to the bank it was asked for, whatever happened to the
// banks before it meanwhile: one deleted or added here, the record rewritten
// in another order elsewhere; a bank of the same name that merely moved into
// its place does not take it.
TEST_F(PresetEditTest, ASnapshotFollowsItsBankWhileOthersComeAndGo)
{
    const std::string named = "v03a:" + CPresetManager::displayName(CString(currentProgramName(master).c_str())).toStdString();
    struct Case {
        const char* label;
        std::vector<BankSpec> banks;
        int32_t bankItem;
        std::function<void(CPresetManager*)> meanwhile;
        std::vector<BankSpec> after;
    };
    const auto deleteBankItem = [](int32_t item) {
        return [item](CPresetManager* pm) {
            choose(pm, item, -1);
            EXPECT_OK(run(pm, "bank-delete"));
        };
    };
    const Case cases[] = {
        {"an earlier bank deleted", {{"A", kPresetsOfA}, {"B", {}}}, 3, deleteBankItem(2), {{"B", {named}}}},
        {"a bank inserted before it",
         {{"A", {}}, {"B", {}}},
         3,
         [](CPresetManager* pm) {
             choose(pm, 2, -1);
             EXPECT_OK(run(pm, "bank-add", /*insert=*/true));
         },
         {{"New Bank", {}}, {"A", {}}, {"B", {named}}}},
        {"the record rewritten elsewhere in another order",
         {{"A", {}}, {"B", {}}},
         2,
         [this](CPresetManager*) {
             writeRecord(record({{"B", {}}, {"A", {}}}));
             loop.runPending();
         },
         {{"B", {}}, {"A", {named}}}},
        {"its namesake moved up into its place", {{"S", {}}, {"S", {}}}, 2, deleteBankItem(2), {{"S", {}}}},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CPresetManager* pm = editor("pm" + std::to_string(made++));
        writeRecord(record(c.banks));
        loop.runPending();
        drain();
        choose(pm, c.bankItem, -1);
        EXPECT_OK(run(pm, "preset-add"));
        ASSERT_EQ(pm->pendingPresetRequests(), 1u);
        c.meanwhile(pm);
        drain();
        EXPECT_EQ(pm->pendingPresetRequests(), 0u);
        EXPECT_EQ(stored(), c.after);
        CObject::destroy(pm);
        drain();
    }
}

// Without a bank list the presets of the first shared bank are edited; with
// no shared bank at all, one is made for the snapshot.
TEST_F(PresetEditTest, WithoutABankListTheFirstBankIsEditedOrMade)
{
    ManagerShape shape;
    shape.bankList = false;
    CPresetManager* pm = editor("pm", shape);
    select(pm->getPresetList(), 0);
    EXPECT_OK(run(pm, "preset-delete"));
    EXPECT_EQ(items(pm->getPresetList()), (Strings{"bright", "Air"}));
    EXPECT_EQ(selected(pm->getPresetList()), 0);
    CObject::destroy(pm);
    drain();

    writeRecord(CBuffer());
    CAppData::writeString(CAppData::local(), CString(CPresetManager::kSelectionRecord), CString(), nullptr);
    ManagerShape bare = shape;
    bare.attrs = {{"defbankname", "New Bank"}, {"group-selector", "ui.groups"}};
    CPresetManager* empty = manager("empty", bare);
    drain();
    ASSERT_EQ(empty->getSharedBanks().count(), 0);
    EXPECT_OK(run(empty, "preset-add"));
    drain();
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].first, "New Bank");
    EXPECT_EQ(stored()[0].second.size(), 1u);
    EXPECT_EQ(items(empty->getPresetList()).size(), 1u);
}

// Deleting the last preset leaves the bank listed, empty; the selection is
// clamped and announced.
TEST_F(PresetEditTest, DeletingTheLastPresetLeavesAnEmptyBank)
{
    CPresetManager* pm = editor();
    CEventRecorder* recorder = addEventRecorder(ui);
    recorder->watch(pm->getPresetList(), CTextView::kSelectedParagraphChangedEvent);
    choose(pm, 2, 2);
    recorder->take();
    for (int32_t expected : {1, 0, -1}) {
        EXPECT_OK(run(pm, "preset-delete"));
        EXPECT_EQ(pm->selectedPresetItem(), expected);
        EXPECT_EQ(recorder->take(), Lines{"presets/selected-paragraph-changed"});
    }
    EXPECT_EQ(stored(), (std::vector<BankSpec>{{"A", {}}, {"B", {}}}));
    EXPECT_EQ(items(pm->getBankList()), withFixed({"A", "B"}));
    EXPECT_EQ(items(pm->getPresetList()), Strings{});
    EXPECT_TRUE(pm->getButton(CPresetManager::Button::PresetDelete)->isDisabled());
}

// An edited item renames a shared preset (keeping its id) or a session
// program (on the audio side only); factory presets and missing or negative
// indices change nothing.
TEST_F(PresetEditTest, AnEditedItemRenamesSharedPresetsAndSessionPrograms)
{
    CPresetManager* pm = editor();
    choose(pm, 2, 1);
    edit(pm->getPresetList(), 1, CString("Brighter"));
    EXPECT_EQ(stored()[0].second, (Strings{"v03a:Warm", "v03a:Brighter", "v03a:Air"}));
    EXPECT_EQ(presetRequests(), Strings{});

    const Strings programs = programNames(master);
    ASSERT_GE(programs.size(), 2u);
    choose(pm, 0, 1);
    const CBuffer before = readRecord(storeName);
    edit(pm->getPresetList(), 1, CString("Mine"));
    EXPECT_EQ(presetRequests(), Strings{"rename-preset 1 'Mine'"});
    EXPECT_TRUE(readRecord(storeName) == before);
    EXPECT_EQ(items(pm->getPresetList())[1], "Mine") << "the list's own edit, until the registry answers";
    drain();
    EXPECT_EQ(programNames(master)[1], "v03a:Mine");

    clearSent();
    choose(pm, 1, 1);
    edit(pm->getPresetList(), 1, CString("Nope"));
    for (int32_t index : {-1, 99}) {
        CAttrMap args;
        args.get(CString("paragraph-index")).setInt(index);
        EXPECT_OK(pm->runEvent(CString("preset-rename"), args));
    }
    choose(pm, 2, 0);
    CAttrMap missing;
    EXPECT_OK(pm->runEvent(CString("preset-rename"), missing));
    EXPECT_EQ(presetRequests(), Strings{});
    EXPECT_TRUE(readRecord(storeName) == before);
}

// A rename too long for a stored string is cut at a whole character.
TEST_F(PresetEditTest, AnOversizedPresetNameIsCutToWhatTheRecordCanHold)
{
    CPresetManager* pm = editor();
    choose(pm, 2, 0);
    std::string longName;
    while (longName.size() <= CInputStream::kMaxStringBytes)
        longName += "\xC3\xA9";
    edit(pm->getPresetList(), 0, CString::fromUtf8(longName));
    const std::vector<BankSpec> banks = stored();
    ASSERT_EQ(banks.size(), 2u);
    const std::string& name = banks[0].second[0];
    EXPECT_LE(name.size(), size_t(CInputStream::kMaxStringBytes));
    EXPECT_EQ(name.substr(0, 5), "v03a:");
    EXPECT_EQ((name.size() - 5) % 2, 0u) << "whole characters only";
    EXPECT_EQ(banks[0].second[1], "v03a:bright");
}

// The default preset, set in the manager, becomes a new instance's first
// program: a shared preset at once, a session program once the audio side
// answered. The record is the local one the registry reads.
TEST_F(PresetEditTest, TheDefaultPresetIsANewInstancesFirstProgram)
{
    // A shared preset holding a snapshot with group 5's gain at 4 dB.
    setAudioValues(audioParam(kEditLevel), 5, {CAudioParamConverterGain::dbToFactor(4.0)});
    CPresetManager* pm = editor();
    choose(pm, 2, -1);
    EXPECT_OK(run(pm, "preset-add"));
    drain();
    edit(pm->getPresetList(), 3, CString("Loud Five"));
    ASSERT_EQ(selected(pm->getPresetList()), 3);
    EXPECT_OK(run(pm, "preset-set-default"));
    drain();

    // A new instance's master registry, which gathers the level when its
    // collector starts.
    const auto startInstance = [this](CAudioParamRegistry*& registry) {
        std::unique_ptr<AudioInstance> started = makeInstance();
        started->param(kEditLevel)->setDefinition(*audioParam(kEditLevel)->getDefinition(), nullptr, {});
        registry = addMasterRegistry(started->root);
        started->params->activate();
        return started;
    };
    {
        CAudioParamRegistry* registry = nullptr;
        std::unique_ptr<AudioInstance> second = startInstance(registry);
        ASSERT_NE(registry, nullptr);
        EXPECT_TRUE(registry->isDefaultPresetLoaded());
        EXPECT_EQ(programNames(registry)[0], "v03a:Loud Five");
        EXPECT_NEAR(audioValue(second->param(kEditLevel), 5, 0), CAudioParamConverterGain::dbToFactor(4.0), 1e-12);
        EXPECT_NEAR(audioValue(second->param(kEditLevel), 4, 0), CAudioParamConverterGain::dbToFactor(1.0), 1e-12);
    }

    // A session program: asked for, then stored when the answer comes.
    const Strings programs = programNames(master);
    ASSERT_GE(programs.size(), 3u);
    choose(pm, 0, 2);
    EXPECT_OK(run(pm, "preset-set-default"));
    EXPECT_EQ(readPresetBytes(defaultRecord(CAppData::local())).name.toStdString(), "v03a:Loud Five");
    drain();
    EXPECT_EQ(pm->pendingPresetRequests(), 0u);
    EXPECT_EQ(readPresetBytes(defaultRecord(CAppData::local())).name.toStdString(), programs[2]);
    CAudioParamRegistry* registry = nullptr;
    std::unique_ptr<AudioInstance> third = startInstance(registry);
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(programNames(registry)[0], programs[2]);
}

// With "is-global-data" the record goes to the global store, where a new
// instance's master registry finds it.
TEST_F(PresetEditTest, AGlobalDefaultPresetIsANewInstancesFirstProgram)
{
    ManagerShape global;
    global.attrs.push_back({"is-global-data", "true"});
    CPresetManager* pm = editor("pm", global);
    // The global store holds the banks too.
    CAppData::global()->writeData(CString(storeName.c_str()), record({{"G", {"v03a:Global"}}}), nullptr,
                                  CAppData::kTypePresetList);
    loop.runPending();
    drain();
    choose(pm, 2, 0);
    EXPECT_OK(run(pm, "preset-set-default"));
    EXPECT_EQ(readPresetBytes(defaultRecord(CAppData::global())).name.toStdString(), "v03a:Global");
    EXPECT_TRUE(defaultRecord(CAppData::local()).isEmpty());
    {
        std::unique_ptr<AudioInstance> started = makeInstance();
        CAudioParamRegistry* registry = addMasterRegistry(started->root);
        ASSERT_NE(registry, nullptr);
        started->params->activate();
        EXPECT_TRUE(registry->isDefaultPresetLoaded());
        EXPECT_EQ(programNames(registry)[0], "v03a:Global");
    }
    CAppData::global()->writeData(CString(storeName.c_str()), CBuffer(), nullptr, CAppData::kTypePresetList);
}

} // namespace
} // namespace zel::test
