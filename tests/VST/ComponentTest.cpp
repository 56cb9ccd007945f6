// The effect's parameters, program list, units, bus negotiation, set-up,
// tail and lifecycle on the product's instance.
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamLock.h"
#include "Audio/Params/CAudioParamRegistry.h"
#include "Audio/VST/CAudioWrapperVST3ProgramParameter.h"
#include "Audio/VST/VST3Speakers.h"
#include "Audio/Wrapper/CAudioExtParam.h"
#include "Core/CAttrValue.h"
#include "Core/CObject.h"
#include "Core/CResourceDirectory.h"
#include "VST/VST3Fixture.h"
#include "support/ZelTest.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace zel;
using zel::test::VST3Test;
using zel::vst3host::toAscii;

namespace {

// What a host should see for one parameter. Rows stand in list order, which is not the id: the
// program parameter is at index 6 but has id 999.
struct CParamRow {
    ParamID id;
    const char* title;
    int32 steps;
    int32 flags;
    const char* units;
};

// The channel names of the instance's routing (group 0).
std::vector<std::string> channelNames(CAudioWrapperVST3* effect, int count)
{
    CAudioParam* param =
        effect->getParamCollector()->getSharedParam(zel::CString("plugin.modMain.io-params.in-channel-names"));
    // The guard is taken before the first string is read and lives until the return, so the names
    // are copied out as one consistent set.
    CAudioParamLock guard;
    acquireParamLock(guard, param, nullptr);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(param->getString(0, i).toStdString());
    return out;
}

// The result code is dropped. The buffer starts zeroed, so a call that writes nothing reads as an
// empty text and fails the caller's comparison.
std::string programText(IEditController* c, double normalized)
{
    String128 text{};
    c->getParamStringByValue(CAudioWrapperVST3ProgramParameter::kId, normalized, text);
    return toAscii(text);
}

// A master registry alone on the shared tree, as the instance template
// makes it but without a factory bank: it holds one program ("Default").
// Destroyed with the test.
struct OneProgramRegistry {
    using Attrs = std::vector<std::pair<const char*, const char*>>;

    // The order follows the references: the collector names "^audio-env" and the registry names
    // "^param-collector", so each is added after what it refers to. The collector is activated
    // last, once the registry is in the tree.
    OneProgramRegistry()
    {
        root = zel::CObject::createPlain();
        root->makeRoot(nullptr);
        zel::CObject* plugin = add(root, "core:object", "plugin", {});
        add(plugin, "audio:audio-env", "audio-env", {});
        auto* collector = dynamic_cast<CAudioParamCollector*>(
            add(plugin, "audio:param-collector", "param-collector", {{"env", "^audio-env"}}));
        master = dynamic_cast<CAudioParamRegistry*>(
            add(plugin, "audio:param-registry", "param-registry",
                {{"id", "v03a"}, {"hierarchy", "plugin.modMain"}, {"preset-naming", "Master preset"},
                 {"is-master", "true"}, {"file", ""}, {"preset-name-param", "plugin.modMain.preset-name"},
                 {"def-name-remap", "plugin=audio"}, {"param-collector", "^param-collector"}}));
        if (collector != nullptr)
            collector->activate();
    }
    // Takes the whole tree with it. `master` only points into that tree and must not be destroyed
    // separately.
    ~OneProgramRegistry() { zel::CObject::destroy(root); }
    // A copy would hold the same root, and the tree would be destroyed twice.
    OneProgramRegistry(const OneProgramRegistry&) = delete;
    OneProgramRegistry& operator=(const OneProgramRegistry&) = delete;

    // Creates a child and takes it through init, postInit and initChilds, with the attributes
    // pending during init. The first error skips the steps after it, is reported as a test
    // failure, and makes the result null, which callers have to expect.
    static zel::CObject* add(zel::CObject* parent, const char* tag, const char* name, const Attrs& attrs)
    {
        zel::CObject* child = nullptr;
        CError* e = parent->addChild(&child, zel::CString(tag), zel::CString(name), false);
        if (e == nullptr) {
            CAttrMap pending;
            for (const auto& [key, text] : attrs)
                pending.get(zel::CString(key)).setText(zel::CString(text));
            child->setPendingAttributes(&pending);
            e = child->init();
            // Cleared whether or not init succeeded, because `pending` is a local of this block
            // and the child must not keep its address.
            child->setPendingAttributes(nullptr);
            e = e != nullptr ? e : child->postInit();
            e = e != nullptr ? e : child->initChilds();
        }
        EXPECT_OK(e);
        return e == nullptr ? child : nullptr;
    }

    zel::CObject* root = nullptr;
    CAudioParamRegistry* master = nullptr;
};

} // namespace

TEST_F(VST3Test, ParametersOfTheProductList)
{
    // The program row has 7 steps because a step count is one less than the number of values, here
    // 8 programs.
    const CParamRow rows[] = {
        {0, "Bypass", 1, 0x10001, ""}, {1, "Oversmp", 0, 1, ""},    {2, "Lo", 0, 1, "dB"},
        {3, "Mid", 0, 1, "dB"},        {4, "Hi", 0, 1, "dB"},       {5, "OutGain", 0, 1, "dB"},
        {999, "Program", 7, 0x8008, ""},
    };
    ASSERT_EQ(effect->getParameterCount(), 7);
    for (int32 i = 0; i < 7; ++i) {
        ParameterInfo info{};
        ASSERT_EQ(effect->getParameterInfo(i, info), kResultOk);
        const CParamRow& row = rows[i];
        EXPECT_EQ(info.id, row.id) << row.title;
        EXPECT_EQ(toAscii(info.title), row.title);
        EXPECT_EQ(toAscii(info.shortTitle), "") << row.title;
        EXPECT_EQ(info.stepCount, row.steps) << row.title;
        EXPECT_EQ(info.flags, row.flags) << row.title;
        EXPECT_EQ(toAscii(info.units), row.units) << row.title;
        EXPECT_EQ(info.unitId, 0) << row.title;
        // Default and current values are compared with the instance's own parameter objects
        // instead of fixed numbers. The program parameter is left out of that comparison.
        if (row.id != 999) {
            EXPECT_EQ(info.defaultNormalizedValue, effect->getExtParam(row.id)->getDefaultNormalizedValue());
            EXPECT_EQ(effect->getParamNormalized(row.id), effect->getExtParam(row.id)->getNormalizedValue());
        }
    }
}

TEST_F(VST3Test, HostValuesReachTheInstanceAndTextsRoundTrip)
{
    ASSERT_EQ(effect->setParamNormalized(2, 0.75), kResultOk);
    EXPECT_EQ(effect->getExtParam(2)->getNormalizedValue(), 0.75);
    // A value out of range is not an error: 1.7 is accepted and stored as 1.0.
    ASSERT_EQ(effect->setParamNormalized(5, 1.7), kResultOk); // clamped
    EXPECT_EQ(effect->getExtParam(5)->getNormalizedValue(), 1.0);

    // Goes from value to text, back to a value, and to text again. The two texts are compared and
    // not the values, since a printed text may be rounded and need not lead back to exactly 0.25.
    for (ParamID id : {1u, 2u, 5u}) {
        String128 text{};
        ASSERT_EQ(effect->getParamStringByValue(id, 0.25, text), kResultOk);
        EXPECT_EQ(toAscii(text), effect->getExtParam(id)->getValueText(0.25).toStdString());
        ParamValue value = -1.0;
        ASSERT_EQ(effect->getParamValueByString(id, text, value), kResultOk);
        String128 again{};
        effect->getParamStringByValue(id, value, again);
        EXPECT_EQ(toAscii(again), toAscii(text)) << id;
    }
    // An unreadable text is not a failure: it gives the element's default.
    String128 junk{};
    zel::vst3host::fromAscii("not a value", junk);
    // Starts outside the normalized range, so a call that left it untouched could not pass for one
    // that gave the default.
    ParamValue value = -1.0;
    EXPECT_EQ(effect->getParamValueByString(2, junk, value), kResultOk);
    EXPECT_EQ(value, effect->getExtParam(2)->getDefaultNormalizedValue());
}

TEST_F(VST3Test, ProgramParameterSelectsRoundedProgramsAndShowsBareNames)
{
    CAudioParamRegistry* registry = effect->getParamRegistry();
    ASSERT_EQ(registry->getProgramCount(), 8);
    // 0.5 of 8 programs is 3.5, rounded away from zero.
    ASSERT_EQ(effect->setParamNormalized(999, 0.5), kResultOk);
    // With 8 programs there are 7 steps, and 0.5 x 7 = 3.5 selects program 4.
    EXPECT_EQ(registry->getCurrentProgram(), 4);
    // The plain value keeps its fraction; rounding happens only when a program is selected.
    EXPECT_EQ(effect->normalizedParamToPlain(999, 0.5), 3.5);
    EXPECT_EQ(effect->plainParamToNormalized(999, 3.0), 3.0 / 7.0);

    // Dividing by 7 puts each program exactly on its step, from 0.0 for the first to 1.0 for the
    // last. The expected text is the name part that splitPresetName leaves, and the program list
    // has to give the same one.
    for (int32 program = 0; program < 8; ++program) {
        zel::CString full;
        registry->getProgramName(program, full);
        zel::CString group, name;
        CAudioParamRegistry::splitPresetName(full, group, name);
        EXPECT_EQ(programText(effect, program / 7.0), name.toStdString());
        EXPECT_EQ(programText(effect, program / 7.0).find(':'), std::string::npos);
        String128 listed{};
        ASSERT_EQ(effect->getProgramName(999, program, listed), kResultOk);
        EXPECT_EQ(toAscii(listed), name.toStdString());
    }
    String128 text{};
    zel::vst3host::fromAscii(programText(effect, 0.0), text);
    ParamValue value = -1.0;
    // Unlike the other parameters, this one does not turn a text back into a value, not even a
    // text it has just produced itself.
    EXPECT_NE(effect->getParamValueByString(999, text, value), kResultOk);
    String128 name{};
    // Index 8 is one past the last program, and 998 is not the id of a list. Both are answered
    // with kResultFalse.
    EXPECT_EQ(effect->getProgramName(999, 8, name), kResultFalse);
    EXPECT_EQ(effect->getProgramName(998, 0, name), kResultFalse);
}

// A master registry without a factory bank holds the one default program:
// the list has no steps, every value is program 0 and no value divides by
// the step count.
TEST_F(VST3Test, ProgramParameterOfOneProgramHasNoStepsAndStaysAt0)
{
    OneProgramRegistry registry;
    ASSERT_NE(registry.master, nullptr);
    ASSERT_EQ(registry.master->getProgramCount(), 1);
    // `owned` takes over the reference that `new` created. The parameter is declared after the
    // registry, so it is released before the registry it was given is destroyed.
    const IPtr<CAudioWrapperVST3ProgramParameter> param =
        owned(new CAudioWrapperVST3ProgramParameter(registry.master, effect));

    EXPECT_EQ(param->getProgramCount(), 1);
    EXPECT_EQ(param->getInfo().stepCount, 0);
    EXPECT_EQ(param->getInfo().defaultNormalizedValue, 0.0);
    EXPECT_EQ(param->getNormalized(), 0.0);
    // With no steps, the start, the middle and the end of the range all mean program 0, and
    // selecting through any of them keeps the registry there.
    for (const double normalized : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(normalized);
        EXPECT_EQ(param->toPlain(normalized), 0.0);
        EXPECT_EQ(param->programOf(normalized), 0);
        param->setNormalized(normalized); // the host selects
        EXPECT_EQ(registry.master->getCurrentProgram(), 0);
        String128 text{};
        param->toString(normalized, text);
        EXPECT_EQ(toAscii(text), "Default");
    }
    // Dividing by zero steps would give NaN for 0.0 and infinity for 7.0; the result has to be 0.0
    // for each.
    for (const double plain : {0.0, 1.0, 7.0})
        EXPECT_EQ(param->toNormalized(plain), 0.0) << plain;
    // The registry's program back as the value.
    param->storeCurrentProgram();
    EXPECT_EQ(param->getNormalized(), 0.0);
}

TEST_F(VST3Test, UnitAndProgramListQueries)
{
    EXPECT_EQ(effect->getUnitCount(), 1);
    UnitInfo unit{};
    ASSERT_EQ(effect->getUnitInfo(0, unit), kResultOk);
    EXPECT_EQ(unit.id, 0);
    EXPECT_EQ(unit.parentUnitId, -1);
    EXPECT_EQ(toAscii(unit.name), "Root");
    // The same id, 999, serves the program parameter, the program list and this link from the unit
    // to the list, so the three have to change together.
    EXPECT_EQ(unit.programListId, 999);
    EXPECT_EQ(effect->getUnitInfo(1, unit), kResultFalse);
    ProgramListInfo list{};
    ASSERT_EQ(effect->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.id, 999);
    EXPECT_EQ(toAscii(list.name), "Programs");
    EXPECT_EQ(list.programCount, 8);
    EXPECT_EQ(effect->getProgramListInfo(1, list), kResultFalse);
    EXPECT_EQ(effect->selectUnit(0), kResultOk);
    EXPECT_EQ(effect->selectUnit(1), kResultFalse);
    EXPECT_EQ(effect->getSelectedUnit(), 0);
    // The editor view exists once the editor's tree is built in; the
    // product does not carry it yet (an editor suite may have registered
    // its fixture tree in this process).
    const bool treeBuiltIn = CResourceDirectory::find(zel::CString("UserInterface.xml")) != nullptr;
    // The caller owns the reference that createView returns, hence the release below. A view type
    // other than "editor" gives null.
    IPlugView* view = effect->createView("editor");
    EXPECT_EQ(view != nullptr, treeBuiltIn);
    if (view != nullptr)
        view->release();
    EXPECT_EQ(effect->createView("other"), nullptr);
}

TEST_F(VST3Test, TerminateForgetsTheProgramParameterAndInitializeBringsItBack)
{
    // After terminate the instance still has to answer queries: counts drop to zero and lookups
    // return kResultFalse, with no parameter or bus left behind them.
    ASSERT_EQ(effect->terminate(), kResultOk);
    EXPECT_EQ(effect->getProgramParameter(), nullptr);
    EXPECT_EQ(effect->getParameterCount(), 0);
    EXPECT_EQ(effect->getBusCount(kAudio, kInput), 0);
    ProgramListInfo list{};
    EXPECT_EQ(effect->getProgramListInfo(0, list), kResultFalse);
    String128 name{};
    EXPECT_EQ(effect->getProgramName(999, 0, name), kResultFalse);
    effect->onProgramChanged(); // finds no parameter: nothing happens
    // With the parameters gone, a value set from the plug-in's side must not reach the host's
    // handler as an edit.
    effect->setHostParam(2, 0.3);
    EXPECT_TRUE(handler.edits.empty());

    // The same instance is initialized again, so the parameters, the program parameter and the
    // buses have to be built anew and not doubled.
    ASSERT_EQ(effect->initialize(&host), kResultOk);
    EXPECT_NE(effect->getProgramParameter(), nullptr);
    EXPECT_EQ(effect->getParameterCount(), 7);
    EXPECT_EQ(effect->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(effect->getBusCount(kEvent, kInput), 1);
}

TEST_F(VST3Test, SetupRefusesRatesThatAreNotPositiveNumbers)
{
    // Puts a valid rate in force first, so that the loop can show that a refused set-up leaves it
    // alone.
    startProcessing();
    const double rate = effect->getSampleRate();
    // NaN compares false with everything, so a plain test for "zero or less" would let it through;
    // the infinities need a test of their own as well.
    for (double bad : {0.0, -44100.0, std::nan(""), double(INFINITY), -double(INFINITY)}) {
        ProcessSetup setup{kRealtime, kSample32, 512, bad};
        EXPECT_EQ(effect->setupProcessing(setup), kResultFalse) << bad;
        EXPECT_EQ(effect->getSampleRate(), rate) << bad;
    }
    EXPECT_EQ(effect->getTailSamples(), 19200u); // round(0.4 x 48000)
    ProcessSetup odd{kRealtime, kSample64, 512, 1234.5678};
    EXPECT_EQ(effect->setupProcessing(odd), kResultOk);
    // 0.4 x 1234.5678 is 493.83, which rounds to 494, so a fractional rate is used as it is.
    EXPECT_EQ(effect->getTailSamples(), 494u);
    EXPECT_EQ(effect->canProcessSampleSize(kSample64), kResultTrue);
    EXPECT_EQ(effect->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(effect->canProcessSampleSize(2), kResultFalse);
}

// ---------------------------------------------------------------- buses

TEST(VST3Speakers, DefaultArrangementsAndNames)
{
    // Each set bit is one speaker. 0x63F has bits 0 to 5, 9 and 10, which makes 8 channels; 0x63B
    // drops bit 2, the centre, for 7. Counts outside 1 to 8 take the nearest layout: 9 gives the
    // one for 8, and 0 gives mono.
    const std::pair<int32_t, SpeakerArrangement> cases[] = {{9, 0x63F}, {8, 0x63F}, {7, 0x63B}, {6, 0x3F}, {5, 0x3B},
                                                            {4, 0x10B}, {3, 0x103}, {2, 0x3},   {1, 0x80000}, {0, 0x80000}};
    for (const auto& [channels, arrangement] : cases)
        EXPECT_EQ(vst3::defaultArrangement(channels), arrangement) << channels;
    // The index is the number of the speaker's bit, so 19 belongs to 0x80000, mono. Numbers
    // without a name give an empty string and not null.
    EXPECT_STREQ(vst3::speakerName(0), "L");
    EXPECT_STREQ(vst3::speakerName(19), "M");
    EXPECT_STREQ(vst3::speakerName(27), "Rcs");
    EXPECT_STREQ(vst3::speakerName(28), "");
    EXPECT_STREQ(vst3::speakerName(63), "");

    CStringArray labels;
    // Put in to show that speakerLabels replaces what the list held instead of appending to it.
    labels.add("old");
    vst3::speakerLabels(0x63F, labels);
    std::string joined;
    for (const zel::CString& label : labels)
        joined += label.toStdString() + " ";
    EXPECT_EQ(joined, "L R C Lfe Ls Rs Sl Sr ");
    // Labels come in ascending bit order. Bit 40 has no name but still takes an entry, so the list
    // stays as long as the number of channels.
    vst3::speakerLabels(uint64(1) << 40 | 0x80000, labels);
    ASSERT_EQ(labels.count(), 2);
    EXPECT_EQ(labels[0], "M");
    EXPECT_EQ(labels[1], ""); // bits beyond the named ones
}

TEST(VST3Speakers, Negotiation)
{
    // One request with the layouts that should be chosen for it. `accepted` is true in the rows
    // where the choice equals the request on both sides.
    struct Case {
        SpeakerArrangement in;
        SpeakerArrangement out;
        bool symmetric;
        SpeakerArrangement wantIn;
        SpeakerArrangement wantOut;
        bool accepted;
    };
    const SpeakerArrangement mono = 0x80000, stereo = 0x3, nine = 0x1FF;
    // For example, mono in and stereo out becomes stereo on both sides when the sides must match,
    // so it is not accepted; without that demand it stands. Stereo in and mono out comes back as
    // mono in and stereo out, again not what was asked.
    const Case cases[] = {
        {stereo, stereo, true, stereo, stereo, true},
        {mono, mono, true, mono, mono, true},
        {nine, nine, true, 0x63F, 0x63F, false},    // above the internal count
        {mono, stereo, true, stereo, stereo, false}, // symmetric: the larger for both
        {mono, stereo, false, mono, stereo, true},   // mono in, stereo out stands
        {stereo, mono, false, mono, stereo, false},
        {0, stereo, true, 0x63F, 0x63F, false},   // no input channel: the largest, on both sides
    };
    vst3::CBusLimits limits;
    limits.maxChannels = 8;
    for (const Case& c : cases) {
        limits.symmetricIO = c.symmetric;
        SpeakerArrangement in = c.in, out = c.out;
        vst3::CBusChoice choice;
        // The return value only says that a choice was made. Whether it is the one the host asked
        // for is in `choice.accepted`, which may be false here.
        ASSERT_TRUE(vst3::negotiateBuses(&in, 1, &out, 1, limits, choice));
        EXPECT_EQ(choice.input, c.wantIn) << std::hex << c.in << " " << c.out;
        EXPECT_EQ(choice.output, c.wantOut) << std::hex << c.in << " " << c.out;
        EXPECT_EQ(choice.accepted, c.accepted) << std::hex << c.in << " " << c.out;
        EXPECT_EQ(choice.sideChain, 0u);
    }
    // Above a limit of 16 the largest layout holds 8 channels: the choice is
    // compared by what it holds, so 17 channels in and 8 out become 8 and 8.
    limits.maxChannels = 16;
    limits.symmetricIO = false;
    {
        // 0x1FFFF has bits 0 to 16 set, 17 channels, one above the limit.
        SpeakerArrangement in = 0x1FFFF, eight = 0x63F;
        vst3::CBusChoice choice;
        ASSERT_TRUE(vst3::negotiateBuses(&in, 1, &eight, 1, limits, choice));
        EXPECT_EQ(choice.input, eight);
        EXPECT_EQ(choice.output, eight);
        EXPECT_FALSE(choice.accepted);
    }
    // Back to 8 for the side-chain cases, which share these limits.
    limits.maxChannels = 8;
    // A side-chain input is taken only when the plug-in uses one.
    SpeakerArrangement ins[2] = {stereo, 0x7};
    SpeakerArrangement out = stereo;
    vst3::CBusChoice choice;
    ASSERT_TRUE(vst3::negotiateBuses(ins, 2, &out, 1, limits, choice));
    EXPECT_EQ(choice.sideChain, 0u);
    limits.useSideChain = true;
    ASSERT_TRUE(vst3::negotiateBuses(ins, 2, &out, 1, limits, choice));
    // The second input asked for three speakers (0x7) but gets stereo, and that difference alone
    // is enough to make the choice not accepted.
    EXPECT_EQ(choice.sideChain, stereo);
    EXPECT_FALSE(choice.accepted);
    // With no bus on one side there is nothing to choose from, so the call itself returns false.
    EXPECT_FALSE(vst3::negotiateBuses(ins, 0, &out, 1, limits, choice));
    EXPECT_FALSE(vst3::negotiateBuses(ins, 1, &out, 0, limits, choice));
}

TEST_F(VST3Test, BusArrangementsInForceAfterNegotiation)
{
    SpeakerArrangement nine = 0x1FF;
    // Refused does not mean unchanged here: nine channels are turned down, yet the nearest choice,
    // 0x63F on both sides, is in force afterwards. A host learns it by asking for the arrangement.
    EXPECT_EQ(effect->setBusArrangements(&nine, 1, &nine, 1), kResultFalse);
    SpeakerArrangement in = 0, out = 0;
    ASSERT_EQ(effect->getBusArrangement(kInput, 0, in), kResultTrue);
    ASSERT_EQ(effect->getBusArrangement(kOutput, 0, out), kResultTrue);
    EXPECT_EQ(in, 0x63Fu);
    EXPECT_EQ(out, 0x63Fu);
    BusInfo info{};
    ASSERT_EQ(effect->getBusInfo(kAudio, kInput, 0, info), kResultTrue);
    EXPECT_EQ(toAscii(info.name), "Audio In");
    EXPECT_EQ(info.channelCount, 8);

    // The speakers' names are the host's labels, which the automatic
    // routing gives the channels.
    EXPECT_EQ(channelNames(effect, 8), (std::vector<std::string>{"L", "R", "C", "Lfe", "Ls", "Rs", "Sl", "Sr"}));
    SpeakerArrangement mono = SpeakerArr::kMono;
    EXPECT_EQ(effect->setBusArrangements(&mono, 1, &mono, 1), kResultTrue);
    // The accepted layout replaces the labels too: the first channel, "L" until now, is called
    // "M".
    EXPECT_EQ(channelNames(effect, 1), std::vector<std::string>{"M"});

    // Without a bus on either side: refused, nothing changes.
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    EXPECT_EQ(effect->setBusArrangements(nullptr, 0, &stereo, 1), kResultFalse);
    ASSERT_EQ(effect->getBusArrangement(kInput, 0, in), kResultTrue);
    // The mono layout from the last accepted call still stands, in contrast to the refusal of nine
    // channels above, which did change the buses.
    EXPECT_EQ(in, mono);
    EXPECT_EQ(effect->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(effect->getBusCount(kEvent, kInput), 1); // event buses stay
}
