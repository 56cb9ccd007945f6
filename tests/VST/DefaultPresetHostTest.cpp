// A new instance that starts from the user's default preset tells its host
// the values it starts with. The host here keeps what it believes of each
// parameter as some hosts do (Ardour among them): the declared default
// while it builds its table, then what performEdit reports and, on a
// restart with kParamValuesChanged, what getParamNormalized answers.
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamRegistry.h"
#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetRecord.h"
#include "Core/CAppData.h"
#include "Core/CWriteSeqBuffer.h"
#include "VST/VST3Fixture.h"
#include "support/ZelTest.h"

#include <public.sdk/source/common/memorystream.h>

#include <map>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace zel;
using zel::test::CRecordingEffect;
using zel::test::VST3Test;

namespace {

// "Lo" at +1.3 dB on the gain range -3 .. +9 dB.
constexpr double kLoAt13 = (1.3 + 3.0) / 12.0;

// The host's picture of the parameters, kept up to date only by what the
// plug-in tells it.
class CShadowHandler : public vst3host::CComponentHandler {
public:
    // The host builds its table after giving the handler: every parameter
    // but the program change starts at its declared default.
    void buildTable(IEditController* controller)
    {
        controller_ = controller;
        for (int32 i = 0; i < controller->getParameterCount(); ++i) {
            ParameterInfo info{};
            if (controller->getParameterInfo(i, info) != kResultOk ||
                (info.flags & ParameterInfo::kIsProgramChange) != 0)
                continue;
            shadow[info.id] = info.defaultNormalizedValue;
            titles[vst3host::toAscii(info.title)] = info.id;
        }
    }
    tresult PLUGIN_API performEdit(ParamID id, ParamValue value) override
    {
        if (shadow.count(id) != 0)
            shadow[id] = value;
        return CComponentHandler::performEdit(id, value);
    }
    tresult PLUGIN_API restartComponent(int32 flags) override
    {
        if ((flags & kParamValuesChanged) != 0 && controller_ != nullptr)
            for (auto& [id, value] : shadow)
                value = controller_->getParamNormalized(id);
        return CComponentHandler::restartComponent(flags);
    }

    std::map<ParamID, ParamValue> shadow;
    std::map<std::string, ParamID> titles;

private:
    IEditController* controller_ = nullptr;
};

class DefaultPresetHostTest : public VST3Test {
protected:
    void TearDown() override
    {
        writeDefaultPreset(CBuffer());
        VST3Test::TearDown();
    }
    static void writeDefaultPreset(const CBuffer& bytes)
    {
        CAppData::local()->writeData(zel::CString(CAudioPresetRecord::kDefaultPreset), bytes, nullptr,
                                     CAppData::kTypePreset);
    }
    // The fixture's instance with "Lo" at +1.3 dB stored as the user's
    // default preset, as the editor's Set as Default stores it.
    void storeDefaultWithLoAt13(ParamID lo)
    {
        ASSERT_EQ(effect->setParamNormalized(lo, kLoAt13), kResultOk);
        CAudioPreset preset;
        effect->getParamRegistry()->capturePreset(preset, CAudioParam::kAllGroups);
        CWriteSeqBuffer out;
        ASSERT_OK(preset.write(out));
        CBuffer bytes;
        out.detachData(bytes);
        writeDefaultPreset(bytes);
    }
    static ParamID idOf(IEditController* controller, const char* title)
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i) {
            ParameterInfo info{};
            if (controller->getParameterInfo(i, info) == kResultOk && vst3host::toAscii(info.title) == title)
                return info.id;
        }
        ADD_FAILURE() << "no parameter " << title;
        return 0;
    }
};

} // namespace

// Created, given its handler, its table built, then the host syncs the
// controller with the component's state (the order of Ardour's VST3 host):
// the host ends with the instance's values, which are the state's.
TEST_F(DefaultPresetHostTest, AnInstanceStartedFromTheDefaultPresetTellsTheHostItsValues)
{
    const ParamID lo = idOf(effect, "Lo");
    storeDefaultWithLoAt13(lo);

    auto* started = new CRecordingEffect;
    ASSERT_EQ(started->initialize(&host), kResultOk);
    EXPECT_NEAR(started->getParamNormalized(lo), kLoAt13, 1e-6) << "the controller's own value";
    CShadowHandler shadowHost;
    ASSERT_EQ(started->setComponentHandler(&shadowHost), kResultOk);
    shadowHost.buildTable(started);
    MemoryStream state;
    ASSERT_EQ(started->getState(&state), kResultOk);

    ASSERT_EQ(shadowHost.titles.count("Lo"), 1u);
    EXPECT_NEAR(shadowHost.shadow[lo], kLoAt13, 1e-6) << "the host was not told the value Lo starts with";
    for (const auto& [id, value] : shadowHost.shadow)
        EXPECT_EQ(value, started->getParamNormalized(id)) << "parameter " << id;

    // The component's state holds what the controller shows: an instance
    // without the default preset given that state shows the same values.
    writeDefaultPreset(CBuffer());
    auto* restored = new CRecordingEffect;
    ASSERT_EQ(restored->initialize(&host), kResultOk);
    EXPECT_NEAR(restored->getParamNormalized(lo), 0.25, 1e-9) << "0 dB without the default preset";
    state.seek(0, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ(restored->setState(&state), kResultOk);
    for (const auto& [id, value] : shadowHost.shadow)
        EXPECT_NEAR(restored->getParamNormalized(id), started->getParamNormalized(id), 1e-9) << "parameter " << id;

    started->setComponentHandler(nullptr);
    for (CRecordingEffect* each : {started, restored}) {
        each->terminate();
        each->release();
    }
}

// An instance that starts at its declared defaults leaves the host alone.
TEST_F(DefaultPresetHostTest, AnInstanceAtItsDefaultsRestartsNothing)
{
    auto* started = new CRecordingEffect;
    ASSERT_EQ(started->initialize(&host), kResultOk);
    CShadowHandler shadowHost;
    ASSERT_EQ(started->setComponentHandler(&shadowHost), kResultOk);
    shadowHost.buildTable(started);
    MemoryStream state;
    ASSERT_EQ(started->getState(&state), kResultOk);
    EXPECT_TRUE(shadowHost.restarts.empty());
    for (const auto& [id, value] : shadowHost.shadow)
        EXPECT_EQ(value, started->getParamNormalized(id)) << "parameter " << id;
    started->setComponentHandler(nullptr);
    started->terminate();
    started->release();
}
