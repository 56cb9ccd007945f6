// The user default preset (local record "default-preset"), the master reset
// back to the default values, and the A/B comparison of the current state
// with a shadow state, each with its own undo history.
#include "Audio/RegistryInstance.h"

#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

using Strings = std::vector<std::string>;

class RegistryDefaultAB : public RegistryInstance {
protected:
    void TearDown() override
    {
        // The record is stored outside the instance and would outlast the test. It is emptied here
        // because other tests in this class count on starting with no stored default.
        writeDefaultPreset(CBuffer());
        RegistryInstance::TearDown();
    }
    // Writes the record directly, bypassing any instance. Tests call it before makeInstance, since
    // an instance takes up the stored default while it is being made.
    static void writeDefaultPreset(const CBuffer& bytes)
    {
        CAppData::local()->writeData(CString("default-preset"), bytes, nullptr, CAppData::kTypePreset);
    }
    static CAudioPreset gainsOnly() { return readPreset(readFixture("GainsOnly.cpf", blockId("aprs"))); }
    // The other way to set a default: through a running instance, which also changes the reset
    // target of that instance.
    static void setDefault(Instance& in, const CAudioPreset& preset)
    {
        const CBuffer bytes = presetBytes(preset);
        CMemoryReader reader(bytes.data(), bytes.size());
        in.master->setDefaultPreset(reader);
    }
    // The arguments are decibels for the three bands, while the parameter holds linear factors, so
    // each is converted first. A band at 0 dB holds 1.0.
    static void expectGains(const Instance& in, double low, double mid, double high)
    {
        EXPECT_NEAR(in.value("modZDR33.eq-params.gain", 0), dbGain(low), 1e-9);
        EXPECT_NEAR(in.value("modZDR33.eq-params.gain", 1), dbGain(mid), 1e-9);
        EXPECT_NEAR(in.value("modZDR33.eq-params.gain", 2), dbGain(high), 1e-9);
    }
};

TEST_F(RegistryDefaultAB, AStoredDefaultPresetFillsProgramZeroAndIsTheResetTarget)
{
    writeDefaultPreset(presetBytes(readPreset(readFixture("MyDefault.cpf", blockId("aprs")))));
    Instance& in = makeInstance();
    EXPECT_TRUE(in.master->isDefaultPresetLoaded());
    EXPECT_EQ(in.programNames()[0], "v03a:My Default");
    EXPECT_EQ(in.programNames()[1], "v03a:Gentle Polish");
    // The parameter shows the name without the part up to the colon, while the program list keeps
    // it whole.
    EXPECT_EQ(in.text("preset-name"), "My Default");
    expectGains(in, 1.0, 3.0, 5.0);
    // Not in the preset: the definition's default.
    EXPECT_NEAR(in.value("modZDR33.eq-params.freq", 1), 700.0, 1e-9);

    // One edit touches a value the preset lists and the next one it does not. The reset has to
    // bring back both, the gain from the preset and the frequency from the definition.
    in.edit("modZDR33.eq-params.gain", 1, dbGain(-1.0));
    in.edit("modZDR33.eq-params.freq", 1, 1500.0);
    in.master->activateDefaultPreset();
    expectGains(in, 1.0, 3.0, 5.0);
    EXPECT_NEAR(in.value("modZDR33.eq-params.freq", 1), 700.0, 1e-9);
}

// A preset renamed in a user bank keeps the name it was captured under in
// its values; set as default, the new instance's program takes the name the
// user gave it, and so does the master reset.
TEST_F(RegistryDefaultAB, AStoredDefaultPresetNamesProgramZeroAfterItselfNotItsCapturedName)
{
    // Only the preset's own name changes. Its values still carry the name it was captured under,
    // so the two names differ and the checks can tell which one is used.
    CAudioPreset renamed = readPreset(readFixture("MyDefault.cpf", blockId("aprs")));
    renamed.name = CString("v03a:Preset 03");
    writeDefaultPreset(presetBytes(renamed));
    Instance& in = makeInstance();
    EXPECT_EQ(in.programNames()[0], "v03a:Preset 03");
    EXPECT_EQ(in.text("preset-name"), "Preset 03");
    in.master->activateDefaultPreset();
    EXPECT_EQ(in.text("preset-name"), "Preset 03");
    expectGains(in, 1.0, 3.0, 5.0);
}

TEST_F(RegistryDefaultAB, TheMasterResetReachesParametersMadeSinceTheLastPreset)
{
    // The program lists no output gain: the parameter is made afterwards.
    writeDefaultPreset(presetBytes(readPreset(readFixture("MyDefault.cpf", blockId("aprs")))));
    Instance& in = makeInstance();
    // The parameter does not exist yet, and the edit below brings it into being. A reset that
    // walked only the parameters known when the preset was loaded would leave it at -5 dB.
    EXPECT_EQ(in.master->findParam(CString("modZDR33.outgain")), nullptr);
    in.edit("modZDR33.outgain", 0, dbGain(-5.0));
    in.master->activateDefaultPreset();
    EXPECT_DOUBLE_EQ(in.value("modZDR33.outgain"), 1.0);
}

TEST_F(RegistryDefaultAB, WithoutAStoredDefaultTheFirstFactoryPresetIsTheResetTarget)
{
    // Nothing was written to the record, so the factory preset supplies the targets: 0 dB in each
    // band and 126 for the first frequency.
    Instance& in = makeInstance();
    EXPECT_FALSE(in.master->isDefaultPresetLoaded());
    in.edit("modZDR33.eq-params.gain", 1, dbGain(-1.0));
    in.edit("modZDR33.eq-params.freq", 0, 300.0);
    in.master->activateDefaultPreset();
    expectGains(in, 0.0, 0.0, 0.0);
    EXPECT_NEAR(in.value("modZDR33.eq-params.freq", 0), 126.0, 1e-9);
}

TEST_F(RegistryDefaultAB, ADamagedStoredDefaultPresetIsPassedOver)
{
    CAudioPreset damaged = gainsOnly();
    // Damaging one value is enough to have the whole preset refused. The gains stay at 0 dB
    // instead of the fixture's 2, 4 and 6, and program zero keeps the factory name.
    damageValue(damaged.values, CString("modZDR33.eq-params.gain"));
    writeDefaultPreset(presetBytes(damaged));
    Instance& in = makeInstance();
    EXPECT_FALSE(in.master->isDefaultPresetLoaded());
    EXPECT_EQ(in.programNames()[0], "v03a:Default");
    expectGains(in, 0.0, 0.0, 0.0);
    // The refusal may not be silent: some log line has to name the record.
    bool logged = false;
    for (const std::string& line : log.texts)
        logged = logged || line.find("default-preset") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(RegistryDefaultAB, SetDefaultPresetChangesNoCurrentValueButTheResetTarget)
{
    Instance& in = makeInstance();
    in.edit("modZDR33.outgain", 0, dbGain(-6.0));
    // The pending edit is worked off first. Otherwise the later runChunk could return more than 0
    // because of it, and not because of the new default.
    in.runChunk();
    const std::string values = in.capture();
    const Strings history = in.history();
    setDefault(in, gainsOnly());
    EXPECT_EQ(in.capture(), values);
    EXPECT_EQ(in.history(), history);
    // A result of 0 shows that setting the default left no parameter change for the next chunk.
    EXPECT_EQ(in.runChunk(), 0);

    // The band gains reset to the preset, everything else to what its
    // default was before.
    in.master->activateDefaultPreset();
    expectGains(in, 2.0, 4.0, 6.0);
    EXPECT_DOUBLE_EQ(in.value("modZDR33.outgain"), 1.0);
    EXPECT_NEAR(in.value("modZDR33.eq-params.freq", 1), 700.0, 1e-9);
}

TEST_F(RegistryDefaultAB, TheMasterResetLeavesPersistentValuesAndMakesOneEntry)
{
    Instance& in = makeInstance();
    // The name and the bypass are set directly on the parameters, without a history name, and the
    // list checked below holds no entry for either.
    in.param("instance-name")->setString(0, 0, CString("Desk"), nullptr, nullptr, {});
    in.param("bypass-enable")->setValue(0, 1.0, nullptr, nullptr);
    in.edit("modZDR33.eq-params.gain", 2, dbGain(3.0), "High gain");
    in.runChunk();

    in.master->activateDefaultPreset();
    // The last element is the current position, counted from the start entry at 0, so "@2" stands
    // on "Master reset". However many values it changes, the reset is a single step.
    EXPECT_EQ(in.history(), (Strings{"Undo history start", "High gain", "Master reset", "@2"}));
    expectGains(in, 0.0, 0.0, 0.0);
    EXPECT_EQ(in.text("instance-name"), "Desk");
    EXPECT_DOUBLE_EQ(in.value("bypass-enable"), 1.0);
    EXPECT_GT(in.runChunk(), 0);

    // Going back to position 1 undoes the reset alone and returns to the state after "High gain".
    in.undo->setHistoryPos(1, true);
    expectGains(in, 0.0, 0.0, 3.0);
}

TEST_F(RegistryDefaultAB, TheFirstExchangeWithoutAnUpdateKeepsTheState)
{
    Instance& in = makeInstance();
    // The edit moves the state away from its defaults, so an exchange that swapped in a blank
    // shadow would be seen in both the values and the history.
    in.edit("modZDR33.outgain", 0, dbGain(-2.0), "Out");
    const std::string values = in.capture();
    const Strings history = in.history();
    in.master->exchangeShadowPreset();
    EXPECT_EQ(in.capture(), values);
    EXPECT_EQ(in.history(), history);
}

TEST_F(RegistryDefaultAB, ExchangesSwapTheValuesAndTheUndoHistories)
{
    Instance& in = makeInstance();
    in.edit("modZDR33.outgain", 0, dbGain(-2.0), "A");
    // The shadow takes the state as it is now: -2 dB and a history that ends at "A". The two edits
    // that follow belong to the current state only.
    in.master->updateShadowPreset();
    in.edit("modZDR33.outgain", 0, dbGain(-8.0), "B");
    in.edit("modZDR33.eq-params.gain", 0, dbGain(1.0), "C");

    in.master->exchangeShadowPreset();
    EXPECT_NEAR(in.value("modZDR33.outgain"), dbGain(-2.0), 1e-12);
    EXPECT_NEAR(in.value("modZDR33.eq-params.gain", 0), 1.0, 1e-12);
    // The history comes back with its own position. "B" and "C" have gone to the shadow together
    // with their values.
    EXPECT_EQ(in.history(), (Strings{"Undo history start", "A", "@1"}));
    // The exchange made no entry of its own, and the restored history works.
    in.undo->setHistoryPos(0, true);
    EXPECT_DOUBLE_EQ(in.value("modZDR33.outgain"), 1.0);
    // Position 1 is restored before the next exchange, so the state that is put away is the one
    // that was taken out.
    in.undo->setHistoryPos(1, true);

    in.master->exchangeShadowPreset();
    // The second exchange brings back the later edits, the full history and its position 3, so
    // nothing was lost while they lay in the shadow.
    EXPECT_NEAR(in.value("modZDR33.outgain"), dbGain(-8.0), 1e-12);
    EXPECT_NEAR(in.value("modZDR33.eq-params.gain", 0), dbGain(1.0), 1e-12);
    EXPECT_EQ(in.history(), (Strings{"Undo history start", "A", "B", "C", "@3"}));
}

TEST_F(RegistryDefaultAB, ExchangesKeepTheInstanceName)
{
    Instance& in = makeInstance();
    // The shadow is taken before the name is set, so an exchange that carried the name along would
    // bring the earlier one back.
    in.master->updateShadowPreset();
    in.param("instance-name")->setString(0, 0, CString("Desk 3"), nullptr, nullptr, {});
    in.edit("modZDR33.outgain", 0, dbGain(-2.0));
    in.master->exchangeShadowPreset();
    EXPECT_EQ(in.text("instance-name"), "Desk 3");
    // The gain did change back, which proves that the exchange took place and only the name was
    // left out of it.
    EXPECT_DOUBLE_EQ(in.value("modZDR33.outgain"), 1.0);
    in.master->exchangeShadowPreset();
    EXPECT_EQ(in.text("instance-name"), "Desk 3");
}

TEST_F(RegistryDefaultAB, ProgramSwitchesLeaveTheShadowAlone)
{
    Instance& in = makeInstance();
    int host = 0;
    in.edit("modZDR33.outgain", 0, dbGain(-2.0));
    in.master->updateShadowPreset();
    // The switch loads other values into the current state. If it touched the shadow too, the
    // exchange below could not bring back -2 dB.
    in.master->setCurrentProgram(3, &host);
    in.master->exchangeShadowPreset();
    // Program 3 takes the shadow's values, under the shadow's name.
    EXPECT_EQ(in.master->getCurrentProgram(), 3);
    // The exchange replaces the content of the selected program, not the selection, so the index
    // stays at 3 while the values and the name come from the state in which the shadow was taken.
    EXPECT_NEAR(in.value("modZDR33.outgain"), dbGain(-2.0), 1e-12);
    EXPECT_EQ(in.programNames()[3], "v03a:Default");
    EXPECT_EQ(in.text("preset-name"), "Default");
}

} // namespace
