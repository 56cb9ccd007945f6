// What comes into the registries from outside: presets and banks from host
// state, files and the editor (damaged and incompatible ones change nothing,
// good ones round-trip byte for byte), user lists from application data (a
// damaged one gives way to the built-in list, then to none) and the
// selector values that pick a user-list preset.
#include "Audio/RegistryInstance.h"

#include <functional>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

using Strings = std::vector<std::string>;

class RegistryInputs : public RegistryInstance {
protected:
    // Cuts its own by-value parameter, so the same buffer can be shortened for one case and used
    // whole in the next. The input must hold at least 3 bytes.
    static CBuffer truncated(CBuffer bytes)
    {
        bytes.setSize(bytes.size() - 3);
        return bytes;
    }
    // Stores the bytes under the preset-list type, in the local store or, with `global` set, in
    // the global one. The tests call it before they make the registry that names the record.
    static void writeList(const char* name, const CBuffer& content, bool global = false)
    {
        (global ? CAppData::global() : CAppData::local())
            ->writeData(CString(name), content, nullptr, CAppData::kTypePresetList);
    }
    // An enumerated registry of its own (before activation).
    CAudioParamRegistry* userListRegistry(Instance& in, const char* name, const char* storeName)
    {
        // The temporary string behind the hierarchy lives until this return statement ends, so its
        // pointer is valid for the registry call and no longer.
        return registry(in.plugin, name,
                        {{"id", "TEST"}, {"hierarchy", (std::string("plugin.test.") + name).c_str()},
                         {"is-enumerated", "true"}, {"store-name", storeName}});
    }
};

TEST_F(RegistryInputs, DamagedOrIncompatiblePresetsAndBanksChangeNothing)
{
    // The edits lie in two programs and one persistent parameter, and the closing chunk takes the
    // pending changes. A later chunk that returns 0 therefore means that the failed operation
    // queued nothing.
    Instance& in = makeInstance();
    int host = 0;
    in.edit("modZDR33.outgain", 0, dbGain(-3.0), "Out");
    in.master->setCurrentProgram(2, &host);
    in.edit("modZDR33.eq-params.gain", 1, dbGain(2.5), "Mid");
    in.param("instance-name")->setString(0, 0, CString("Desk"), nullptr, nullptr, {});
    in.runChunk();

    // A whole factory preset; a damaged value late in key order, after the
    // values an application one by one would already have changed.
    const CAudioPreset full = readPreset(acquire(in.master, true, 4));
    CAudioPreset damaged = full;
    damageValue(damaged.values, CString("preset-name"));
    CAudioPreset damagedMiddle = full;
    damageValue(damagedMiddle.values, CString("io-params.grouping"));
    CAudioPreset damagedPersistent = full;
    damageValue(damagedPersistent.values, CString("instance-name"));

    // One bank object gives three byte images. The good bytes are taken first, then the third
    // preset is damaged, then the good bytes are read back in to clear the damage before the
    // second preset is renamed.
    CAudioPresetBank three;
    readBank(readFixture("ThreePrograms.cbf", blockId("abnk")), three);
    const CBuffer threeBytes = bankBytes(three);
    damageValue(three.editPreset(2)->values, CString("modZDR33.outgain"));
    const CBuffer damagedBank = bankBytes(three);
    readBank(threeBytes, three);
    // Only the name changes, from the "v03a:" prefix of the session programs to another one, so
    // the refusal comes from the prefix and not from unreadable values. The first preset stays
    // good, which would expose a bank applied preset by preset.
    three.editPreset(1)->name = "ZLIO:Routing";
    const CBuffer incompatibleBank = bankBytes(three);

    struct Case {
        const char* label;
        std::function<CError*()> operation;
        const char* message; // null: any error
    };
    // The lambdas capture by reference and run only in the loop below, so the presets and byte
    // buffers must outlive this table.
    const Case cases[] = {
        {"damaged last value", [&] { return activate(in.master, presetBytes(damaged)); }, nullptr},
        {"damaged middle value", [&] { return activate(in.master, presetBytes(damagedMiddle)); }, nullptr},
        {"damaged persistent value restored as host state",
         [&] { return activate(in.master, presetBytes(damagedPersistent), true); }, nullptr},
        {"truncated preset", [&] { return activate(in.master, truncated(presetBytes(full))); }, nullptr},
        {"routing preset", [&] { return activate(in.master, presetBytes(routingPreset(1))); }, "Incompatible preset."},
        {"master preset for the routing registry", [&] { return activate(in.io, presetBytes(full)); },
         "Incompatible preset."},
        {"bank with a damaged third preset", [&] { return activateBank(in.master, damagedBank); }, nullptr},
        {"bank with an incompatible second preset", [&] { return activateBank(in.master, incompatibleBank); },
         "Incompatible bank."},
        {"truncated bank", [&] { return activateBank(in.master, truncated(threeBytes)); }, nullptr},
        {"bank for the routing registry", [&] { return activateBank(in.io, threeBytes); },
         "Activating bank in a non-master registry is an error."},
    };
    // Made after the setup edits, so their notices are not counted and the list must stay empty
    // through all the cases.
    RegistryWatcher watcher(in.master);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Taken anew for each case, so a case that did change something does not make the
        // following ones fail as well.
        const Strings before = in.state();
        CError* error = c.operation();
        if (c.message != nullptr)
            EXPECT_ERROR(error, c.message);
        else
            EXPECT_ANY_ERROR(error);
        EXPECT_EQ(in.state(), before);
        EXPECT_EQ(in.text("instance-name"), "Desk");
        // Nothing reached the audio side either.
        EXPECT_EQ(in.runChunk(), 0);
    }
    EXPECT_TRUE(watcher.sources.empty());

    // The damaged value is named in the error.
    CError* error = activate(in.master, presetBytes(damaged));
    // The text is needed for the check and again for the failure output, so the error is released
    // only afterwards.
    EXPECT_NE(errorText(error).find("// preset-name"), std::string::npos) << errorText(error);
    CError::release(error);

    // The same preset undamaged applies.
    EXPECT_OK(activate(in.master, presetBytes(full)));
    EXPECT_EQ(in.text("preset-name"), "Air and Sparkle");
}

// The call's outcome is judged by the state alone. The second buffer is cut from the already
// damaged preset, so it carries both faults.
TEST_F(RegistryInputs, DamagedDefaultPresetsChangeNoDefault)
{
    Instance& in = makeInstance();
    // Damaged last in key order: the values before it would load first.
    CAudioPreset preset = readPreset(acquire(in.master, true, 5));
    damageValue(preset.values, CString("preset-name"));
    for (const CBuffer& bytes : {presetBytes(preset), truncated(presetBytes(preset))}) {
        const Strings before = in.state();
        CMemoryReader reader(bytes.data(), bytes.size());
        in.master->setDefaultPreset(reader);
        EXPECT_EQ(in.state(), before);
    }
}

TEST_F(RegistryInputs, HostStateAndBankFilesRoundTripByteForByte)
{
    Instance& edited = makeInstance();
    int host = 0;
    // The edits mix stored values in several channels with two persistent ones, so a restore that
    // dropped either kind would give different bytes.
    edited.edit("modZDR33.outgain", 0, dbGain(-4.5));
    edited.edit("modZDR33.eq-params.freq", 2, 7300.0);
    edited.edit("io-params.grouping", 3, 2.0);
    edited.param("instance-name")->setString(0, 0, CString("Studio A"), nullptr, nullptr, {});
    edited.param("bypass-enable")->setValue(0, 1.0, nullptr, nullptr);

    // Host state: the current program, restored with the persistent values.
    const CBuffer state = acquire(edited.master, false, -1);
    // A fresh instance shares none of the edits, so equal bytes when it is acquired again can only
    // come from the restored state.
    Instance& restored = makeInstance();
    ASSERT_OK(activate(restored.master, state, true));
    EXPECT_EQ(asString(acquire(restored.master, false, -1)), asString(state));
    EXPECT_EQ(restored.text("instance-name"), "Studio A");

    // A bank file of the session programs.
    edited.master->renamePreset(5, CString("Fifth"), &host);
    // Program 0 is left before the next edit, so the bank has to combine the kept edits of program
    // 0, the live ones of program 3 and the new name of program 5.
    edited.master->setCurrentProgram(3, &host);
    edited.edit("modZDR33.eq-params.gain", 0, dbGain(-2.0));
    const CBuffer bank = acquireBank(edited.master, false);
    Instance& loaded = makeInstance();
    ASSERT_OK(activateBank(loaded.master, bank, true));
    EXPECT_EQ(asString(acquireBank(loaded.master, false)), asString(bank));
    // The rename passed only "Fifth"; the program list shows it with the "v03a:" prefix.
    EXPECT_EQ(loaded.programNames()[5], "v03a:Fifth");
}

TEST_F(RegistryInputs, ASelectorValueAppliesTheUserListPresetItRoundsTo)
{
    Instance& in = makeInstance();
    CAudioParam* selector = in.param("modZDR33.verevuro");
    const CAudioPresetBank* list = in.verevuro->getUserList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 5);
    // Read from the definition before any selection, so the expected default does not depend on
    // which preset was applied last.
    const double fallbackRatio = in.fallback("modZDR33.verevuro-params.ratio-a");

    struct Case {
        double value;
        int preset; // -1: the stored parameters return to their fallback defaults
    };
    // Halves round away from zero: 1.5 gives 2, 4.5 gives 5, which is past the last index 4, and
    // -0.5 gives -1, not preset 0. Each default case follows one that applied a preset, so the
    // values have to come back from it.
    const Case cases[] = {{2.0, 2}, {7.0, -1}, {1.5, 2}, {0.0, 0}, {-0.5, -1}, {4.0, 4}, {4.5, -1}, {1.0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        selector->setValue(0, c.value, nullptr, nullptr);
        if (c.preset < 0) {
            EXPECT_DOUBLE_EQ(in.value("modZDR33.verevuro-params.ratio-a"), fallbackRatio);
            continue;
        }
        const CAudioPreset& preset = *list->preset(c.preset);
        // Entries in the list's presets are keyed relative to the registry, "ratio-a", while the
        // instance looks the parameter up by its longer name. Both keys must exist in the preset,
        // as the optional is dereferenced directly.
        EXPECT_DOUBLE_EQ(in.value("modZDR33.verevuro-params.ratio-a"),
                         storedValue(*storedBytes(preset.values, CString("ratio-a"))));
        EXPECT_EQ(in.text("modZDR33.verevuro-params.mode-name"),
                  storedText(*storedBytes(preset.values, CString("mode-name"))));
    }
    // The last case selects preset 1, so its mode name is the one left. Reordering the cases
    // changes this expectation.
    EXPECT_EQ(in.text("modZDR33.verevuro-params.mode-name"), "Hard");
}

TEST_F(RegistryInputs, ADamagedUserListGivesWayToTheBuiltInList)
{
    const CBuffer builtIn = readBlock("AppDataLocal_verevuro-presets", blockId("alst"));
    // The destructor puts the record back even when an ASSERT leaves the test early, so later
    // tests find the list intact. It holds a reference, so `builtIn` has to be declared before it.
    struct Restore {
        const CBuffer& content;
        ~Restore() { writeList("verevuro-presets", content); }
    } restore{builtIn};
    const uint8_t garbage[] = {2, 0, 0, 0, 'n', 'o', 't', ' ', 'a', ' ', 'b', 'a', 'n', 'k'};
    writeList("verevuro-presets", CBuffer(garbage, sizeof garbage));

    Instance& in = makeInstance();
    const CAudioPresetBank* list = in.verevuro->getUserList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 5);
    EXPECT_EQ(list->preset(0)->name, CString("ZLMT:Very Hard"));
    // The undamaged list has five presets too, so the count alone would not show that the damaged
    // record was met; the log line naming it does.
    bool logged = false;
    for (const std::string& line : log.texts)
        logged = logged || line.find("@verevuro-presets") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(RegistryInputs, AUserListThatCannotBeReadAnywhereLeavesNoneAndTheInstanceLoads)
{
    const uint8_t garbage[] = {3, 0, 0, 0, 1, 2, 3};
    const uint8_t empty[] = {0, 0, 0, 0};
    writeList("test-damaged-list", CBuffer(garbage, sizeof garbage));
    writeList("test-damaged-global-list", CBuffer(garbage, sizeof garbage), true);
    writeList("test-empty-list", CBuffer(empty, sizeof empty));
    RegistryInstanceOptions options;
    // The registries have to be made before activation, so the instance is left inactive here and
    // the collector is activated after the loop.
    options.activate = false;
    Instance& in = makeInstance(options);
    // A leading slash selects the global store and is not part of the record's name, so it is
    // stripped for the registry name as well: "/test-damaged-global-list" gives
    // "list-test-damaged-global-list". The last name is never written by this test.
    for (const char* storeName : {"test-damaged-list", "/test-damaged-global-list", "test-empty-list",
                                  "test-missing-list"}) {
        SCOPED_TRACE(storeName);
        const std::string name = std::string("list-") + (storeName[0] == '/' ? storeName + 1 : storeName);
        CAudioParamRegistry* registry = userListRegistry(in, name.c_str(), storeName);
        ASSERT_NE(registry, nullptr);
        EXPECT_EQ(registry->getUserList(), nullptr);
    }
    in.collector->activate();
    // The master still has its eight programs, so four registries without a list do not stop
    // activation.
    EXPECT_EQ(in.master->getProgramCount(), 8);
}

} // namespace
