// The master registry's programs on the built-in factory bank and on fixture
// banks: the program list, switches that keep each program's edits and undo
// history, renames, bank activation, acquisition with its index errors,
// saved banks, presets that lack parameters or name new ones, the undo
// titles of preset operations, and round trips through host state and bank
// files.
#include "Audio/RegistryInstance.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

using Strings = std::vector<std::string>;

// In program order, so an index here is also the program index. The "v03a:" prefix belongs to the
// program's name; the "preset-name" parameter shows the part after it.
const Strings kFactoryNames = {"v03a:Default",      "v03a:Gentle Polish", "v03a:Warm Low End",
                               "v03a:Vocal Presence", "v03a:Air and Sparkle", "v03a:Drum Punch",
                               "v03a:Dark Tape",      "v03a:Radio Voice"};

class RegistryPrograms : public RegistryInstance {
protected:
    // Builds what programNames() returns: the names, then the current index as a last entry, so
    // index 5 adds "@5". One comparison then covers both the list and the selection.
    static Strings withCurrent(Strings names, int current)
    {
        names.push_back("@" + std::to_string(current));
        return names;
    }
};

TEST_F(RegistryPrograms, TheBuiltInBankGivesEightPrograms)
{
    Instance& in = makeInstance();
    EXPECT_EQ(in.master->getProgramCount(), 8);
    EXPECT_EQ(in.master->getCurrentProgram(), 0);
    CStringArray factory;
    int32_t current = 0;
    in.master->getProgramNames(true, factory, current);
    // The factory list has no current entry, which is reported as -1.
    EXPECT_EQ(current, -1);
    ASSERT_EQ(factory.count(), 8);
    Strings factoryNames;
    for (const CString& n : factory)
        factoryNames.push_back(n.toStdString());
    EXPECT_EQ(factoryNames, kFactoryNames);
    EXPECT_EQ(in.programNames(), withCurrent(kFactoryNames, 0));

    // The flag picks the source: false writes the session programs, true the factory bank, and
    // each has a bank name of its own.
    CAudioPresetBank session;
    CAudioPresetBank rom;
    readBank(acquireBank(in.master, false), session);
    readBank(acquireBank(in.master, true), rom);
    EXPECT_EQ(session.name, CString("Session Bank"));
    EXPECT_EQ(rom.name, CString("Factory ROM"));

    // Program 0 is the starting state.
    EXPECT_EQ(in.text("preset-name"), "Default");
    EXPECT_NEAR(in.value("modZDR33.eq-params.freq", 1), 700.0, 1e-9);
    EXPECT_DOUBLE_EQ(in.value("modZDR33.outgain"), 1.0);
}

TEST_F(RegistryPrograms, AnEmptyOrUnreadableFileGivesOneDefaultProgram)
{
    // HOME must be set, since a std::string cannot be built from a null pointer. The unnamed
    // stream on the next line closes at the end of its statement, so the file is complete before
    // an instance reads it.
    const std::string damaged = std::string(std::getenv("HOME")) + "/damaged.cbf";
    std::ofstream(damaged, std::ios::binary) << "abnk this is not a bank";
    // No name, a name without a file, and a file that is not a bank must all end in the same
    // state.
    for (const std::string& file : {std::string(), std::string("no-such-bank.cbf"), damaged}) {
        SCOPED_TRACE(file);
        RegistryInstanceOptions options;
        options.masterFile = file;
        Instance& in = makeInstance(options);
        EXPECT_EQ(in.master->getProgramCount(), 1);
        EXPECT_EQ(in.programNames(), (Strings{"v03a:Default", "@0"}));
        // No factory preset to write.
        CWriteSeqBuffer out;
        EXPECT_ERROR(in.master->acquirePreset(true, 0, CAudioParam::kAllGroups, out),
                     "Invalid preset index 0 specified.");
        // The program holds no values: every stored parameter is at its
        // definition's defaults.
        EXPECT_EQ(in.text("preset-name"), "Default");
        EXPECT_DOUBLE_EQ(in.value("modZDR33.outgain"), 1.0);
    }
}

TEST_F(RegistryPrograms, SwitchingToTheCurrentOrAMissingProgramDoesNothing)
{
    Instance& in = makeInstance();
    in.edit("modZDR33.outgain", 0, dbGain(-4.0));
    // Takes the edit's pending changes, so the zero expected after each switch speaks for the
    // switch alone.
    in.runChunk();
    RegistryWatcher watcher(in.master);
    const Strings before = in.state();
    int host = 0;
    // Program 0 is already current; -1 and 8 lie just outside the valid range 0 to 7.
    for (int32_t index : {0, -1, 8}) {
        SCOPED_TRACE(index);
        in.master->setCurrentProgram(index, &host);
        EXPECT_EQ(in.state(), before);
        EXPECT_EQ(in.runChunk(), 0);
    }
    EXPECT_TRUE(watcher.sources.empty());
}

TEST_F(RegistryPrograms, SwitchingAwayAndBackRestoresTheEditsAndTheUndoHistory)
{
    Instance& in = makeInstance();
    RegistryWatcher watcher(in.master);
    int host = 0;
    in.edit("modZDR33.eq-params.gain", 1, dbGain(5.0), "Mid gain");
    const Strings history = in.history();
    // A history lists its titles from the oldest on, then the position as "@n". Here one record
    // follows the start entry, so the position is 1.
    EXPECT_EQ(history, (Strings{"Undo history start", "Mid gain", "@1"}));

    in.master->setCurrentProgram(1, &host);
    EXPECT_EQ(in.master->getCurrentProgram(), 1);
    EXPECT_NEAR(in.value("modZDR33.eq-params.gain", 1), dbGain(0.5), 1e-9);
    EXPECT_EQ(in.text("preset-name"), "Gentle Polish");
    // Each program has a history of its own, so program 1 starts with an empty one although
    // program 0 has a record.
    EXPECT_EQ(in.history(), (Strings{"Undo history start", "@0"}));
    ASSERT_EQ(watcher.sources.size(), 1u);
    // The pointer given to the switch comes back as the notice's source. Only the address of
    // `host` matters, its value is not used.
    EXPECT_EQ(watcher.sources[0], &host);
    EXPECT_GT(in.runChunk(), 0);

    in.master->setCurrentProgram(0, &host);
    EXPECT_NEAR(in.value("modZDR33.eq-params.gain", 1), dbGain(5.0), 1e-12);
    EXPECT_EQ(in.text("preset-name"), "Default");
    EXPECT_EQ(in.history(), history);
    // Program 0 keeps its own name through the switches.
    EXPECT_EQ(in.programNames(), withCurrent(kFactoryNames, 0));
}

// Both renames notify, but only the current program's goes through the undo history, as its name
// is also the value of the "preset-name" parameter.
TEST_F(RegistryPrograms, RenamingAnotherProgramMakesNoRecordTheCurrentOneMakesOne)
{
    Instance& in = makeInstance();
    RegistryWatcher watcher(in.master);
    int editor = 0;

    in.master->renamePreset(2, CString("Night"), &editor);
    EXPECT_EQ(in.programNames()[2], "v03a:Night");
    EXPECT_EQ(in.history(), (Strings{"Undo history start", "@0"}));
    EXPECT_EQ(in.text("preset-name"), "Default");

    in.master->renamePreset(0, CString("Morning"), &editor);
    EXPECT_EQ(in.programNames()[0], "v03a:Morning");
    EXPECT_EQ(in.text("preset-name"), "Morning");
    EXPECT_EQ(in.history(), (Strings{"Undo history start", "Program name change", "@1"}));
    EXPECT_EQ(watcher.sources, (std::vector<const void*>{&editor, &editor}));

    // Undone, the name returns, and the program follows its shown name.
    in.undo->setHistoryPos(0, true);
    EXPECT_EQ(in.text("preset-name"), "Default");
    EXPECT_EQ(in.programNames()[0], "v03a:Default");

    // Out of range: nothing.
    in.master->renamePreset(8, CString("Nowhere"), &editor);
    in.master->renamePreset(-1, CString("Nowhere"), &editor);
    // Program 2 stays "Night": its rename left no record, so moving the history to position 0
    // could not take it back, while program 0 has its first name again.
    EXPECT_EQ(in.programNames(), withCurrent([] {
                  Strings names = kFactoryNames;
                  names[2] = "v03a:Night";
                  return names;
              }(),
                                             0));
}

TEST_F(RegistryPrograms, ABankOfThreeReplacesTheFirstThreeAndOnlyNotifiesWhenProgramFiveIsCurrent)
{
    Instance& in = makeInstance();
    int host = 0;
    // Program 5 lies outside the three that the bank replaces, so its values, history and audio
    // side must stay as they are.
    in.master->setCurrentProgram(5, &host);
    in.edit("modZDR33.outgain", 0, dbGain(-3.0));
    in.runChunk();
    const std::string values = in.capture();
    const Strings history = in.history();
    RegistryWatcher watcher(in.master);

    ASSERT_OK(activateBank(in.master, readFixture("ThreePrograms.cbf", blockId("abnk"))));
    Strings names = kFactoryNames;
    names[0] = "v03a:Three A";
    names[1] = "v03a:Three B";
    names[2] = "v03a:Three C";
    EXPECT_EQ(in.programNames(), withCurrent(names, 5));
    EXPECT_EQ(in.capture(), values);
    EXPECT_EQ(in.history(), history);
    EXPECT_EQ(in.runChunk(), 0);
    // The one notice names the registry itself, as no sender is passed in. The cast matters
    // because a base subobject may lie at another address than the full object, and void pointers
    // compare by address.
    EXPECT_EQ(watcher.sources, (std::vector<const void*>{static_cast<const CObject*>(in.master)}));

    // The replaced programs hold the bank's values.
    in.master->setCurrentProgram(2, &host);
    EXPECT_NEAR(in.value("modZDR33.eq-params.gain", 1), dbGain(6.0), 1e-9);
    EXPECT_EQ(in.text("preset-name"), "Three C");
}

TEST_F(RegistryPrograms, ABankOfThreeWithProgramOneCurrentAppliesItAndClearsTheHistories)
{
    Instance& in = makeInstance();
    int host = 0;
    // Leaves a record in program 0 before the switch and another in program 1 after it, so the
    // bank meets both a stored history and the live one.
    in.edit("modZDR33.outgain", 0, dbGain(-3.0), "Program 0 edit");
    in.master->setCurrentProgram(1, &host);
    in.edit("modZDR33.outgain", 0, dbGain(-5.0), "Program 1 edit");
    in.param("bypass-enable")->setValue(0, 1.0, nullptr, nullptr);
    // The bypass change, made without a title, adds no record.
    EXPECT_EQ(in.history(), (Strings{"Undo history start", "Program 1 edit", "@1"}));

    ASSERT_OK(activateBank(in.master, readFixture("ThreePrograms.cbf", blockId("abnk"))));
    EXPECT_EQ(in.master->getCurrentProgram(), 1);
    EXPECT_NEAR(in.value("modZDR33.eq-params.gain", 0), dbGain(4.0), 1e-9);
    EXPECT_NEAR(in.value("modZDR33.outgain"), dbGain(-2.0), 1e-9);
    EXPECT_EQ(in.text("preset-name"), "Three B");
    EXPECT_EQ(in.history(), (Strings{"Undo history start", "@0"}));
    // Stored parameters the bank does not list return to their defaults;
    // the persistent bypass keeps its value.
    EXPECT_DOUBLE_EQ(in.value("io-params.grouping", 2), 1.0);
    EXPECT_DOUBLE_EQ(in.value("bypass-enable"), 1.0);
    // The current program was among the replaced ones, so unlike the case with program 5 the new
    // values go to the audio side.
    EXPECT_GT(in.runChunk(), 0);

    // Program 0's stored history went with its replacement.
    in.master->setCurrentProgram(0, &host);
    EXPECT_EQ(in.history(), (Strings{"Undo history start", "@0"}));
    EXPECT_NEAR(in.value("modZDR33.eq-params.gain", 2), dbGain(3.0), 1e-9);
}

TEST_F(RegistryPrograms, AcquiringAMissingPresetFailsAndWritesNothing)
{
    Instance& in = makeInstance();
    struct Case {
        bool factory;
        int32_t index;
        const char* message;
    };
    // For session programs -1 means the current one and is valid, so the first bad index below the
    // range is -2. The factory bank has no current preset, so there -1 already fails.
    const Case cases[] = {
        {true, 8, "Invalid preset index 8 specified."},
        {true, -1, "Invalid preset index -1 specified."},
        {false, 8, "Invalid preset index 8 specified."},
        {false, -2, "Invalid preset index -2 specified."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        CWriteSeqBuffer out;
        EXPECT_ERROR(in.master->acquirePreset(c.factory, c.index, CAudioParam::kAllGroups, out), c.message);
        // The index is checked before anything is written, so a caller never holds half a preset
        // after an error.
        EXPECT_EQ(out.getSize(), 0u);
    }
    // One buffer serves both calls, so its final size of zero covers both.
    CWriteSeqBuffer out;
    EXPECT_ERROR(in.io->acquireBank(false, out), "Acquiring bank in a non-master registry is an error.");
    EXPECT_ERROR(in.io->acquireBank(true, out), "Acquiring bank in a non-master registry is an error.");
    EXPECT_EQ(out.getSize(), 0u);
}

TEST_F(RegistryPrograms, TheCurrentProgramIsWrittenWithItsLatestEdits)
{
    Instance& in = makeInstance();
    // No program switch follows the edit, so the acquisition has to take the live value and not
    // one kept at the last switch.
    in.edit("modZDR33.outgain", 0, dbGain(-6.0));
    const CAudioPreset written = readPreset(acquire(in.master, false, -1));
    EXPECT_EQ(written.name, CString("v03a:Default"));
    // The lookup gives an optional, empty when the preset has no such entry, so it is checked
    // before it is read.
    const auto outgain = storedBytes(written.values, CString("modZDR33.outgain"));
    ASSERT_TRUE(outgain.has_value());
    EXPECT_NEAR(storedValue(*outgain), dbGain(-6.0), 1e-12);
    // The factory preset itself does not change.
    const CAudioPreset rom = readPreset(acquire(in.master, true, 0));
    EXPECT_DOUBLE_EQ(storedValue(*storedBytes(rom.values, CString("modZDR33.outgain"))), 1.0);
    // Nor does a program acquired by index other than the current one.
    const CAudioPreset second = readPreset(acquire(in.master, false, 1));
    EXPECT_EQ(second.name, CString("v03a:Gentle Polish"));
}

TEST_F(RegistryPrograms, ASavedBankHoldsEachPersistentValueInAllPrograms)
{
    Instance& in = makeInstance();
    in.param("instance-name")->setString(0, 0, CString("Desk 2"), nullptr, nullptr, {});
    in.param("bypass-enable")->setValue(0, 1.0, nullptr, nullptr);
    CAudioPresetBank bank;
    readBank(acquireBank(in.master, false), bank);
    ASSERT_EQ(bank.count(), 8);
    // The current program supplies the expected bytes, and every program of the bank must repeat
    // them exactly. The closing comparison of programs 0 and 1 rules out that whole programs were
    // copied.
    const CAudioPreset current = readPreset(acquire(in.master, false, -1));
    for (const char* key : {"instance-name", "bypass-enable"}) {
        const std::string value = asString(*storedBytes(current.values, CString(key)));
        for (int32_t i = 0; i < bank.count(); ++i) {
            SCOPED_TRACE(std::string(key) + " in program " + std::to_string(i));
            const auto stored = storedBytes(bank.preset(i)->values, CString(key));
            ASSERT_TRUE(stored.has_value());
            EXPECT_EQ(asString(*stored), value);
        }
    }
    // Storable values stay each program's own.
    EXPECT_NE(asString(*storedBytes(bank.preset(0)->values, CString("modZDR33.outgain"))),
              asString(*storedBytes(bank.preset(1)->values, CString("modZDR33.outgain"))));
}

TEST_F(RegistryPrograms, APresetLackingAStorableParameterSetsItToItsFallbackDefaults)
{
    Instance& in = makeInstance();
    // The parameters are moved off their defaults first; otherwise a preset that left them alone
    // would pass as well.
    in.edit("modZDR33.outgain", 0, dbGain(-6.0));
    in.edit("io-params.grouping", 2, 3.0);
    in.param("bypass-enable")->setValue(0, 1.0, nullptr, nullptr);

    ASSERT_OK(activate(in.master, readFixture("GainsOnly.cpf", blockId("aprs"))));
    // The fixture's gains rise by 2 dB per band: 2, 4 and 6 dB for bands 0, 1 and 2.
    for (int32_t band = 0; band < 3; ++band)
        EXPECT_NEAR(in.value("modZDR33.eq-params.gain", band), dbGain(2.0 * (band + 1)), 1e-9);
    EXPECT_DOUBLE_EQ(in.value("modZDR33.outgain"), 1.0);
    EXPECT_DOUBLE_EQ(in.value("io-params.grouping", 2), 1.0);
    EXPECT_DOUBLE_EQ(in.value("bypass-enable"), 1.0); // persistent, not applied
    EXPECT_EQ(in.text("preset-name"), "Gains Only");
    EXPECT_EQ(in.programNames()[0], "v03a:Gains Only");
}

TEST_F(RegistryPrograms, APresetEntryForAParameterNotYetMadeMakesIt)
{
    // Without the enumerated registries the master stores the mode
    // parameters too.
    RegistryInstanceOptions options;
    options.otherRegistries = false;
    Instance& in = makeInstance(options);
    const CString key("modZDR33.verevuro-params.knee-a");
    // Makes sure the parameter does not exist yet, so that finding it afterwards shows that the
    // preset made it.
    EXPECT_EQ(in.master->findParam(key), nullptr);

    CAudioPreset preset = readPreset(readFixture("GainsOnly.cpf", blockId("aprs")));
    // The entry's key is the short name, while the value bytes carry the full one that starts with
    // "audio.modMain.".
    preset.values.set(key, floatValueBytes("audio.modMain.modZDR33.verevuro-params.knee-a", 7.0));
    ASSERT_OK(activate(in.master, presetBytes(preset)));
    ASSERT_NE(in.master->findParam(key), nullptr);
    EXPECT_DOUBLE_EQ(in.value("modZDR33.verevuro-params.knee-a"), 7.0);
}

TEST_F(RegistryPrograms, PresetOperationsTitleTheirUndoRecords)
{
    Instance& in = makeInstance();
    // The history's last entry is the position, so the newest title is the one before it, provided
    // no record has been undone.
    const auto lastTitle = [&] {
        const Strings h = in.history();
        return h[h.size() - 2];
    };
    ASSERT_OK(activate(in.master, readFixture("GainsOnly.cpf", blockId("aprs"))));
    EXPECT_EQ(lastTitle(), "Master preset activate");

    // A routing preset for the third channel group names the group.
    const CAudioPreset routing = routingPreset(1);
    // The group index counts from zero, so index 2 is titled "(3)". Once the whole routing preset
    // is applied and the group's name reads "g-3", the same call puts that name in the title.
    ASSERT_OK(activate(in.io, presetBytes(routing), false, 2));
    EXPECT_EQ(lastTitle(), "Routing preset activate (3)");
    ASSERT_OK(activate(in.io, presetBytes(routing)));
    EXPECT_EQ(lastTitle(), "Routing preset activate");
    EXPECT_EQ(in.text("io-params.group-names", 2), "g-3");
    ASSERT_OK(activate(in.io, presetBytes(routing), false, 2));
    EXPECT_EQ(lastTitle(), "Routing preset activate (g-3)");

    // The factory preset is loaded into the current program and does not select program 3, so the
    // index stays 0 while the name becomes that of preset 3.
    in.master->activateFactoryPreset(3);
    EXPECT_EQ(lastTitle(), "ROM preset activate");
    EXPECT_EQ(in.master->getCurrentProgram(), 0);
    EXPECT_EQ(in.programNames()[0], kFactoryNames[3]);
    EXPECT_EQ(in.text("preset-name"), "Vocal Presence");

    int editor = 0;
    in.master->renamePreset(0, CString("Mine"), &editor);
    EXPECT_EQ(lastTitle(), "Program name change");
    // Eight entries: the start, six records (one master, three routing, one ROM, one rename) and
    // the position.
    EXPECT_EQ(in.history().size(), 8u);

    // Each record undoes its whole step.
    in.undo->setHistoryPos(4, true);
    EXPECT_EQ(in.programNames()[0], "v03a:Gains Only");
    EXPECT_NEAR(in.value("modZDR33.eq-params.gain", 2), dbGain(6.0), 1e-9);

    // Out of range factory indexes do nothing.
    const Strings before = in.state();
    // The valid indexes are 0 to 7. The comparison follows both calls, so it covers the two
    // together.
    in.master->activateFactoryPreset(8);
    in.master->activateFactoryPreset(-1);
    EXPECT_EQ(in.state(), before);
}

} // namespace
