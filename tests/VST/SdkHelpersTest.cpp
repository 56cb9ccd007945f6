// The SDK helper classes of the binding: the single-component effect (its
// lifecycle, buses and interfaces), the SDK parameter behaviour the binding
// relies on, and the plug-in factory (records, creation, references).
#include "Audio/VST/PluginFactory.h"
#include "Audio/VST/SingleComponentEffect.h"
#include "VST/VstText.h"

#include <gtest/gtest.h>
#include <pluginterfaces/base/ustring.h>
#include <public.sdk/source/vst/vstparameters.h>

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// A minimal effect: one stereo pair, an event input and two parameters, added
// on every successful initialize like the plug-in's.
class CTestEffect : public SingleComponentEffect {
public:
    // Instances constructed and not yet destroyed. Tests compare it with 0 after the last release,
    // so a lost reference shows up. It is shared by the whole program, so a test that leaks an
    // effect also upsets the exact counts expected in later tests.
    static int alive;
    CTestEffect() { ++alive; }
    ~CTestEffect() override { --alive; }

    tresult PLUGIN_API initialize(FUnknown* context) override
    {
        // The base class decides first. On a second call it answers kResultFalse and the method
        // leaves here; going on would add a second set of buses and parameters.
        const tresult result = SingleComponentEffect::initialize(context);
        if (result != kResultOk)
            return result;
        addAudioInput(STR16("In"), SpeakerArr::kStereo);
        addAudioOutput(STR16("Out"), SpeakerArr::kStereo);
        addEventInput(STR16("Events"), 1);
        // The container takes over the new parameter's first reference, so nothing here has to
        // delete it.
        parameters.addParameter(new CCountingParameter(0));
        parameters.addParameter(new CCountingParameter(1));
        return kResultOk;
    }

    // The effect inherits FUnknown through several interfaces, so a direct conversion would be
    // ambiguous; the cast picks one path. The caller receives the reference the object is born
    // with.
    static FUnknown* create(void*) { return static_cast<IAudioProcessor*>(new CTestEffect); }

    // Counts the change notifications that the SDK's setNormalized sends.
    class CCountingParameter : public Parameter {
    public:
        // The container looks parameters up by info.id, so the id must be set before addParameter.
        explicit CCountingParameter(ParamID id) { info.id = id; }
        // setNormalized calls this only when the clamped value differs from the stored one, so the
        // count reflects real changes and not calls.
        void changed(int32 message) override
        {
            ++changes;
            Parameter::changed(message);
        }
        int changes = 0;
    };
};
int CTestEffect::alive = 0;

// A host context that answers nothing.
class CTestHost : public FUnknown {
public:
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // The host lives on a test's stack, so the count is a constant and release must not delete
    // anything.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

int32 busCount(IComponent* c, MediaType type, BusDirection dir)
{
    return c->getBusCount(type, dir);
}

} // namespace

TEST(SingleComponentEffect, SecondInitializeIsRefusedAndTerminateRemovesParametersAndBuses)
{
    CTestHost host;
    auto* effect = new CTestEffect;
    ASSERT_EQ(effect->initialize(&host), kResultOk);
    EXPECT_EQ(effect->initialize(&host), kResultFalse);
    // Still 2 and not 4: the refused call added nothing.
    EXPECT_EQ(effect->getParameterCount(), 2);
    EXPECT_EQ(busCount(effect, kAudio, kInput), 1);
    EXPECT_EQ(busCount(effect, kEvent, kInput), 1);

    ASSERT_EQ(effect->terminate(), kResultOk);
    EXPECT_EQ(effect->getParameterCount(), 0);
    EXPECT_EQ(busCount(effect, kAudio, kInput), 0);
    EXPECT_EQ(busCount(effect, kAudio, kOutput), 0);
    EXPECT_EQ(busCount(effect, kEvent, kInput), 0);

    // After terminate the object may be initialised again, with its buses.
    ASSERT_EQ(effect->initialize(&host), kResultOk);
    EXPECT_EQ(effect->getParameterCount(), 2);
    EXPECT_EQ(busCount(effect, kAudio, kOutput), 1);
    effect->terminate();
    // Gives up the creation reference, the only one the test holds, which deletes the effect.
    effect->release();
    EXPECT_EQ(CTestEffect::alive, 0);
}

TEST(SingleComponentEffect, BusInformationAndDefaults)
{
    CTestHost host;
    // With false the pointer takes over the creation reference instead of adding one. Declared
    // after the host, the effect is destroyed before the context it was given.
    IPtr<CTestEffect> effect(new CTestEffect, false);
    ASSERT_EQ(effect->initialize(&host), kResultOk);

    BusInfo info{};
    ASSERT_EQ(effect->getBusInfo(kAudio, kOutput, 0, info), kResultTrue);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.busType, kMain);
    EXPECT_EQ(info.flags, uint32(BusInfo::kDefaultActive));
    EXPECT_EQ(zel::test::vstText(info.name), "Out");
    ASSERT_EQ(effect->getBusInfo(kEvent, kInput, 0, info), kResultTrue);
    EXPECT_EQ(info.channelCount, 1);
    // Only index 0 exists, so 1 and -1 probe just past each end.
    EXPECT_EQ(effect->getBusInfo(kAudio, kInput, 1, info), kInvalidArgument);
    EXPECT_EQ(effect->getBusInfo(kAudio, kInput, -1, info), kInvalidArgument);

    SpeakerArrangement arr = 0;
    ASSERT_EQ(effect->getBusArrangement(kInput, 0, arr), kResultTrue);
    EXPECT_EQ(arr, SpeakerArr::kStereo);
    SpeakerArrangement mono = SpeakerArr::kMono;
    // One input and one output match the effect's bus counts, so the arrangement is accepted, and
    // the output read back has changed from stereo to mono.
    EXPECT_EQ(effect->setBusArrangements(&mono, 1, &mono, 1), kResultTrue);
    ASSERT_EQ(effect->getBusArrangement(kOutput, 0, arr), kResultTrue);
    EXPECT_EQ(arr, SpeakerArr::kMono);
    EXPECT_EQ(effect->setBusArrangements(&mono, 1, &mono, 0), kResultFalse); // bus count differs

    EXPECT_EQ(effect->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(effect->canProcessSampleSize(kSample64), kResultFalse);
    EXPECT_EQ(effect->getLatencySamples(), 0u);
    EXPECT_EQ(effect->getTailSamples(), kNoTail);
    // The setup is stored as given: canProcessSampleSize refuses 64-bit above, yet setupProcessing
    // accepts this 64-bit setup.
    ProcessSetup setup{kOffline, kSample64, 333, 96000.0};
    EXPECT_EQ(effect->setupProcessing(setup), kResultOk);
    EXPECT_EQ(effect->getProcessSetup().maxSamplesPerBlock, 333);
    EXPECT_EQ(effect->getProcessSetup().sampleRate, 96000.0);
    effect->terminate();
}

TEST(SingleComponentEffect, AnswersComponentProcessorAndControllerInterfaces)
{
    IPtr<CTestEffect> effect(new CTestEffect, false);
    for (const FUID* iid : {&IComponent::iid, &IAudioProcessor::iid, &IEditController::iid, &IEditController2::iid,
                            &IPluginBase::iid, &FUnknown::iid}) {
        void* obj = nullptr;
        ASSERT_EQ(effect->queryInterface(*iid, &obj), kResultOk);
        ASSERT_NE(obj, nullptr);
        // Each successful query adds a reference; without this release the smart pointer's would
        // not be the last one and the effect would leak.
        static_cast<FUnknown*>(obj)->release();
    }
    void* obj = nullptr;
    EXPECT_EQ(effect->queryInterface(IPluginFactory::iid, &obj), kNoInterface);
    // The component's and the controller's view are the same object.
    void* component = nullptr;
    void* controller = nullptr;
    effect->queryInterface(IComponent::iid, &component);
    effect->queryInterface(IEditController::iid, &controller);
    // The two interfaces are different base subobjects, so the raw pointers may differ in address.
    // Each is cast back to exactly the interface it was queried as, then down to the class, before
    // the comparison means anything.
    EXPECT_EQ(static_cast<CTestEffect*>(static_cast<IComponent*>(component)),
              static_cast<CTestEffect*>(static_cast<IEditController*>(controller)));
    static_cast<IComponent*>(component)->release();
    static_cast<IEditController*>(controller)->release();
}

TEST(SingleComponentEffect, SetNormalizedClampsAndNotifiesOnlyNewValues)
{
    CTestHost host;
    IPtr<CTestEffect> effect(new CTestEffect, false);
    ASSERT_EQ(effect->initialize(&host), kResultOk);
    // The downcast holds because initialize adds only this parameter type. The container keeps
    // ownership, so the pointer is used only before terminate.
    auto* p = static_cast<CTestEffect::CCountingParameter*>(effect->getParameterObject(1));
    ASSERT_NE(p, nullptr);
    struct Step {
        double set;
        double stored;
        int changes;
    };
    // Changes are cumulative. 0.25 counts once and its repeat does not; 1.7 is clamped to 1.0 and
    // counts, so 1.0 after it is no change; -3.0 becomes 0.0 and counts, so the last 0.0 leaves
    // the count at 3.
    for (const Step& step : {Step{0.25, 0.25, 1}, Step{0.25, 0.25, 1}, Step{1.7, 1.0, 2}, Step{1.0, 1.0, 2},
                             Step{-3.0, 0.0, 3}, Step{0.0, 0.0, 3}}) {
        EXPECT_EQ(effect->setParamNormalized(1, step.set), kResultOk);
        EXPECT_EQ(effect->getParamNormalized(1), step.stored) << step.set;
        EXPECT_EQ(p->changes, step.changes) << step.set;
    }
    effect->terminate();
}

// ---------------------------------------------------------------- factory

namespace {

// Records differ only in the identifier's first byte, so distinct arguments give distinct classes
// and equal ones collide on registration.
PClassInfo2 classRecord(uint8 firstByte)
{
    TUID cid = {};
    cid[0] = char(firstByte);
    return PClassInfo2(cid, 0x7FFFFFFF, "Audio Module Class", "Test Effect", 0, "Fx|EQ", "", "1.4", "VST 3.6.5");
}

// A creator that fails, for the path where the factory gets no object to query.
FUnknown* createNothing(void*)
{
    return nullptr;
}

} // namespace

TEST(PluginFactory, RecordsAndRegistration)
{
    auto* factory = new CPluginFactory(PFactoryInfo("Vendor", "https://v.example/", "a@v.example", 16));
    const PClassInfo2 record = classRecord(7);
    EXPECT_TRUE(factory->registerClass(&record, &CTestEffect::create));
    EXPECT_FALSE(factory->registerClass(&record, &CTestEffect::create)); // same identifier
    EXPECT_FALSE(factory->registerClass(nullptr, &CTestEffect::create));
    EXPECT_EQ(factory->countClasses(), 1);

    PFactoryInfo info;
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Vendor");
    EXPECT_EQ(info.flags, 16);

    PClassInfo plain;
    ASSERT_EQ(factory->getClassInfo(0, &plain), kResultOk);
    // Identifiers are binary and may contain zero bytes, so the full array is compared and not a
    // string.
    EXPECT_EQ(std::memcmp(plain.cid, record.cid, sizeof(TUID)), 0);
    EXPECT_STREQ(plain.category, "Audio Module Class");
    PClassInfo2 second;
    ASSERT_EQ(factory->getClassInfo2(0, &second), kResultOk);
    EXPECT_STREQ(second.subCategories, "Fx|EQ");
    EXPECT_STREQ(second.sdkVersion, "VST 3.6.5");
    PClassInfoW wide;
    ASSERT_EQ(factory->getClassInfoUnicode(0, &wide), kResultOk);
    // The class was registered with narrow texts; the factory widens them for this record.
    EXPECT_EQ(zel::test::vstText(wide.name), "Test Effect");
    EXPECT_EQ(zel::test::vstText(wide.version), "1.4");
    EXPECT_EQ(factory->getClassInfo2(1, &second), kInvalidArgument);

    for (const FUID* iid : {&IPluginFactory::iid, &IPluginFactory2::iid, &IPluginFactory3::iid}) {
        void* obj = nullptr;
        ASSERT_EQ(factory->queryInterface(*iid, &obj), kResultOk);
        static_cast<FUnknown*>(obj)->release();
    }
    // Returns 0 only if the three queries above were balanced by their releases.
    EXPECT_EQ(factory->release(), 0u);
}

// A factory whose last release has begun must not be handed out again: the
// module's factory lookup relies on tryAddRef refusing while the destructor
// runs (between the count reaching zero and the lookup table being cleared).
TEST(PluginFactory, TryAddRefTakesAReferenceOnlyWhileOneIsHeld)
{
    struct CProbedFactory : CPluginFactory {
        using CPluginFactory::CPluginFactory;
        bool* refusedInDestructor = nullptr;
        // Runs when the count has already reached zero. The answer goes out through a pointer
        // because the object itself is about to vanish; the pointer must therefore be set before
        // the last release.
        ~CProbedFactory() override { *refusedInDestructor = !tryAddRef(); }
    };
    // Starts false, so a destructor that never ran would fail the test as well.
    bool refused = false;
    auto* factory = new CProbedFactory(PFactoryInfo("V", "", "", 16));
    factory->refusedInDestructor = &refused;
    // Raises the count from 1 to 2, hence the releases below return 1 and then 0.
    EXPECT_TRUE(factory->tryAddRef());
    EXPECT_EQ(factory->release(), 1u);
    EXPECT_EQ(factory->release(), 0u);
    EXPECT_TRUE(refused);
}

// A created object starts with one reference and the interface query adds another, so the factory
// must drop its own on success. On a failed query that same drop destroys the object.
TEST(PluginFactory, CreateInstanceHandsOverTheOnlyReference)
{
    auto* factory = new CPluginFactory(PFactoryInfo("V", "", "", 16));
    const PClassInfo2 record = classRecord(1);
    const PClassInfo2 failing = classRecord(2);
    factory->registerClass(&record, &CTestEffect::create);
    factory->registerClass(&failing, &createNothing);

    void* obj = nullptr;
    ASSERT_EQ(factory->createInstance(record.cid, IComponent::iid, &obj), kResultOk);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(CTestEffect::alive, 1);
    EXPECT_EQ(static_cast<IComponent*>(obj)->release(), 0u); // the host's reference was the only one
    EXPECT_EQ(CTestEffect::alive, 0);

    // An interface that the object lacks: nothing handed out, nothing left.
    obj = reinterpret_cast<void*>(1);
    // The pointer was preset to a non-null value, so finding null afterwards proves that the
    // factory cleared it.
    EXPECT_EQ(factory->createInstance(record.cid, IPluginFactory::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(CTestEffect::alive, 0);

    const TUID unknown = {9};
    EXPECT_EQ(factory->createInstance(unknown, IComponent::iid, &obj), kNoInterface);
    // The class is registered but its creator returns null, which is reported differently from an
    // unknown identifier.
    EXPECT_EQ(factory->createInstance(failing.cid, IComponent::iid, &obj), kOutOfMemory);
    EXPECT_EQ(obj, nullptr);
    factory->release();
}
