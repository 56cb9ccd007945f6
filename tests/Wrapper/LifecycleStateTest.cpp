// Start, resume and suspend with their broadcasts, host information, latency
// reports, host edits, program changes, and the host state.

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamRegistry.h"
#include "Audio/Params/CAudioParamUndo.h"
#include "Audio/Wrapper/CAudioExtParam.h"
#include "Core/CAppData.h"
#include "Core/CMemoryReader.h"
#include "Core/CStringArray.h"
#include "Core/CWriteSeqBuffer.h"

#include "WrapperFixture.h"

#include <cmath>
#include <cstring>

using namespace zel;
using namespace zel::test;

namespace {

using Names = std::vector<std::string>;

// Reads element 0 of group 0. The fallback of -99.0 is a value no expectation here uses, so a
// parameter that holds no groups fails the comparison instead of being read out of range.
double paramValue(CAudioWrapper& w, const char* name)
{
    CAudioParam* param = w.getParamCollector()->getSharedParam(CString(name));
    return param->currentValues().groupCount() > 0 ? param->currentValues().element(0, 0)[0] : -99.0;
}

// The stored editor size, given a plain number's definition (the product's
// graph defines none), holding width and height.
CAudioParam* storedWindowSize(CAudioWrapper& w, double width, double height)
{
    CAudioParamCollector* params = w.getParamCollector();
    const CAudioParamInfo* number = params->getSharedParam(CString("plugin.modMain.host-offline"))->getDefinition();
    CAudioParam* size = params->getSharedParam(CString("plugin.modMain.main-window-size"));
    // Callers assert on this null, so a missing definition ends the test before any size is read.
    if (number == nullptr)
        return nullptr;
    size->setDefinition(*number, nullptr, {});
    const double values[2] = {width, height};
    CAudioParamChange change;
    change.elementCount = 2;
    // The layout is read only after setDefinition, so the change describes values as the new
    // definition arranges them. Width goes to element 0 and height to element 1, where the tests
    // below look for them.
    change.layout = size->currentValues().layout();
    change.values = values;
    size->setValues(change, nullptr, {});
    return size;
}

// The flag is read under the environment's lock, as the Locked suffix asks. The guard is released
// only after the return value has been computed.
bool isProcessing(CAudioWrapper& w)
{
    std::lock_guard<CSpinLock> hold(w.getAudioEnv()->lock());
    return w.getAudioEnv()->isProcessingLocked();
}

// A failed getState is recorded but does not stop the helper, since gtest's ASSERT macros cannot
// return from a function that yields a value. The bytes written so far are still returned.
std::vector<uint8_t> stateOf(CAudioWrapper& w)
{
    CWriteSeqBuffer out;
    EXPECT_OK(w.getState(out));
    std::vector<uint8_t> bytes(out.getSize());
    out.copyTo(bytes.data());
    return bytes;
}

// Passes the error on to the caller, because some tests need a refusal and others need success. An
// empty vector becomes a read of zero bytes.
CError* loadState(CAudioWrapper& w, const std::vector<uint8_t>& bytes)
{
    CMemoryReader in(bytes.data(), uint32_t(bytes.size()));
    return w.setState(in);
}

// Passing false to makeInstance leaves the start to the test, so the state on both sides of
// start() can be checked.
TEST_F(WrapperTest, StartLeavesTheInstancePreparedAndSuspended)
{
    CTestWrapper* w = makeInstance(false);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isStarted());
    w->start();
    EXPECT_TRUE(w->isStarted());
    EXPECT_FALSE(isProcessing(*w));
    EXPECT_EQ(w->beginChunks, 2); // the silent frames of resume and suspend
}

TEST_F(WrapperTest, ResumeAndSuspendBroadcastByVisualisationMode)
{
    struct Case {
        const char* alwaysActive;
        Names resume;
        Names suspend;
    };
    // The mode decides when clients are cleared. With "true" the clearing comes at suspend and no
    // stop-viz is sent; with "false" it directly follows start-viz at resume, and suspend sends
    // stop-viz.
    const Case cases[] = {
        {"true", {"start-viz"}, {"clear-client"}},
        {"false", {"start-viz", "clear-client"}, {"stop-viz"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alwaysActive);
        setProjectAttr("is-viz-always-active", c.alwaysActive);
        CTestWrapper* w = makeInstance();
        ASSERT_NE(w, nullptr);
        // Listening begins once the instance exists, so messages sent while it was being made stay
        // out of the expected lists.
        const uint32_t client = listenToBroadcasts(*w);
        w->resume();
        EXPECT_TRUE(isProcessing(*w));
        EXPECT_EQ(takeMessageNames(*w, client), c.resume);
        // A second resume must be silent. This relies on takeMessageNames emptying the queue, or
        // the first resume's names would show up again.
        w->resume();
        EXPECT_EQ(takeMessageNames(*w, client), Names{});
        w->suspend();
        EXPECT_FALSE(isProcessing(*w));
        EXPECT_EQ(takeMessageNames(*w, client), c.suspend);
        // The chunk count is kept to show that a repeated suspend does no work at all: it sends no
        // message and begins no further silent chunk.
        const int32_t frames = w->beginChunks;
        w->suspend();
        EXPECT_EQ(takeMessageNames(*w, client), Names{});
        EXPECT_EQ(w->beginChunks, frames);
    }
}

TEST_F(WrapperTest, SampleRateAndChannelChangesReachTheClients)
{
    CTestWrapper* w = makeInstance();
    ASSERT_NE(w, nullptr);
    const uint32_t client = listenToBroadcasts(*w);
    // Setting the rate already in use is not a change, so clients hear nothing.
    w->setSampleRate(w->getSampleRate());
    EXPECT_EQ(takeMessageNames(*w, client), Names{});
    w->setSampleRate(96000.0);
    EXPECT_EQ(takeMessageNames(*w, client), Names{"update-sample-rate"});
    EXPECT_EQ(w->getSampleRate(), 96000.0);
    EXPECT_TRUE(w->setChannelCounts({2, 0, 2}));
    // Messages are collected after both calls, so the test pins down what the pair sends, not
    // which of the two sends it. The second updateIOFormat, with nothing changed in between, must
    // send nothing.
    w->updateIOFormat();
    EXPECT_EQ(takeMessageNames(*w, client), Names{"update-io-channel-counts"});
    w->updateIOFormat();
    EXPECT_EQ(takeMessageNames(*w, client), Names{});
}

TEST_F(WrapperTest, LatencyChangeFlagIsClearedByTheNextQuery)
{
    CTestWrapper* w = makeInstance();
    ASSERT_NE(w, nullptr);
    w->onLatencyChanged();
    EXPECT_EQ(paramValue(*w, "plugin.modMain.host-latency-change"), 1.0);
    EXPECT_EQ(w->acknowledgeLatency(), w->getAudioEnv()->getLatency());
    EXPECT_EQ(paramValue(*w, "plugin.modMain.host-latency-change"), 0.0);
    CAudioParam* flag = w->getParamCollector()->getSharedParam(CString("plugin.modMain.host-latency-change"));
    // Counts notifications, to show that acknowledging a flag that is already 0 does not set it
    // again and wake listeners for nothing.
    struct Counter : CUpdateListener {
        void update(const CUpdateRecord*) override { ++count; }
        int count = 0;
    } counter;
    CUpdateNotifier::addListener(&counter, w->getParamCollector(), intptr_t(flag));
    w->acknowledgeLatency();
    EXPECT_EQ(counter.count, 0);
    // The counter is a local variable, so its registration with the collector must not outlast the
    // test body.
    CUpdateNotifier::addListener(&counter, nullptr, 0);
}

TEST_F(WrapperTest, HostInformationSetsTheLinkedParameters)
{
    setProjectAttr("use-host-bpm", "true");
    setProjectAttr("use-host-recording", "true");
    CTestWrapper* w = makeInstance();
    ASSERT_NE(w, nullptr);
    // The product's graph defines neither: they take a plain number's definition.
    CAudioParamCollector* params = w->getParamCollector();
    const CAudioParamInfo* number = params->getSharedParam(CString("plugin.modMain.host-offline"))->getDefinition();
    ASSERT_NE(number, nullptr);
    for (const char* name : {"plugin.modMain.host-bpm", "plugin.modMain.host-rec"})
        params->getSharedParam(CString(name))->setDefinition(*number, nullptr, {});
    w->setHostTempo(120.0);
    EXPECT_EQ(paramValue(*w, "plugin.modMain.host-bpm"), 120.0);
    // A tempo that is no positive number keeps the last one.
    for (double bad : {std::nan(""), double(INFINITY), 0.0, -90.0}) {
        w->setHostTempo(bad);
        // Checked after every bad tempo rather than once at the end, so a failure names the value
        // that got through.
        EXPECT_EQ(paramValue(*w, "plugin.modMain.host-bpm"), 120.0) << bad;
    }
    w->setHostRecording(true);
    EXPECT_EQ(paramValue(*w, "plugin.modMain.host-rec"), 1.0);
    w->setTrackName(CString("Vocals"));
    // The track name is text, so it is read with getString instead of paramValue, which returns a
    // number.
    CAudioParam* track = w->getParamCollector()->getSharedParam(CString("plugin.modMain.host-track-name"));
    EXPECT_EQ(track->getString(0, 0), CString("Vocals"));
}

TEST_F(WrapperTest, AStoredWindowSizeOutsideThePixelRangeIsHeldToIt)
{
    setProjectAttr("use-window-resizing", "true");
    CTestWrapper* w = makeInstance();
    ASSERT_NE(w, nullptr);
    // As a preset or host state may hold them: far beyond any pixel count, and no number.
    CAudioParam* size = storedWindowSize(*w, 1e300, std::nan(""));
    ASSERT_NE(size, nullptr);
    // Shows that the parameter itself keeps the raw 1e300, so the limit seen below comes from
    // updateWindowSize and not from storing the value.
    ASSERT_EQ(size->currentValues().element(0, 0)[0], 1e300);
    EXPECT_TRUE(w->updateWindowSize());
    // The two bad values end differently: 1e300 is held to the largest 32-bit integer, while NaN,
    // which has no nearest pixel count, becomes 0.
    EXPECT_EQ(w->getWindowWidth(), INT32_MAX);
    EXPECT_EQ(w->getWindowHeight(), 0);
}

TEST_F(WrapperTest, AnUnusableUIScaleCountsAsOne)
{
    setProjectAttr("use-window-resizing", "true");
    for (const char* scale : {"0", "-2", "nan", "inf"}) {
        SCOPED_TRACE(scale);
        CAppData::writeString(CAppData::local(), CString("ui-scale"), CString(scale), nullptr);
        CTestWrapper* w = makeInstance();
        ASSERT_NE(w, nullptr);
        // Starts from 400 by 300 so that the 800 by 600 expected below can only come from
        // setWindowSize.
        CAudioParam* size = storedWindowSize(*w, 400.0, 300.0);
        ASSERT_NE(size, nullptr);
        w->setWindowSize(800, 600); // the sizes are divided by the scale
        // With the scale taken as 1, 800 / 1 stays 800. Using "-2" as it stands would store -400,
        // and "0" would divide by zero.
        EXPECT_EQ(size->currentValues().element(0, 0)[0], 800.0);
        EXPECT_EQ(size->currentValues().element(0, 1)[0], 600.0);
    }
    // The scale is written to the application's stored data, not to an instance, so the usual 1.0
    // is put back for later readers.
    CAppData::writeString(CAppData::local(), CString("ui-scale"), CString("1.0"), nullptr);
}

TEST_F(WrapperTest, OnlyExposedElementsReachTheHostAsEdits)
{
    CTestWrapper* w = makeInstance(false);
    ASSERT_NE(w, nullptr);
    // External parameter 4 stands for the gain element addressed by the pair 0, 2 below, which is
    // why the recorded edits carry the number 4.
    CAudioParam* gain = w->getExtParam(4)->getParam();
    w->beginParamEdit(gain, 0, 2);
    EXPECT_TRUE(w->edits.empty()); // not started
    w->start();
    w->beginParamEdit(gain, 0, 2);
    // These share the parameter or one index with the exposed element, yet must not be reported:
    // each lookup has to match parameter and both indices. The later 9999 shows that an index far
    // out of range is ignored as well.
    w->beginParamEdit(gain, 0, 3);
    w->beginParamEdit(gain, 1, 2);
    w->beginParamEdit(w->getParamCollector()->getSharedParam(CString("plugin.modMain.host-offline")), 0, 0);
    w->endParamEdit(gain, 0, 2);
    w->endParamEdit(gain, 9999, 0);
    EXPECT_EQ(w->edits, (Names{"begin 4", "end 4"}));
}

TEST_F(WrapperTest, ProgramChangesByOthersReachTheBinding)
{
    CTestWrapper* w = makeInstance();
    ASSERT_NE(w, nullptr);
    ASSERT_GT(w->getParamRegistry()->getProgramCount(), 1);
    // Cleared so that program changes made while the instance was being created are not counted.
    w->programChanges = 0;
    w->getParamRegistry()->setCurrentProgram(1, nullptr);
    EXPECT_EQ(w->programChanges, 1);
    // The second argument names who makes the change. When it is the wrapper itself, the binding
    // is not told again, so the count stays at 1.
    w->getParamRegistry()->setCurrentProgram(0, static_cast<CAudioWrapper*>(w));
    EXPECT_EQ(w->programChanges, 1);
}

TEST_F(WrapperTest, StateRoundTripGivesIdenticalInstances)
{
    setProjectAttr("use-denorm", "false"); // no per-instance noise
    CTestWrapper* a = makeInstance();
    CTestWrapper* b = makeInstance();
    ASSERT_TRUE(a && b);
    a->getExtParam(2)->setNormalizedValue(0.8);
    a->getExtParam(4)->setNormalizedValue(0.1);
    a->getExtParam(5)->setNormalizedValue(0.6);
    const std::vector<uint8_t> state = stateOf(*a);
    ASSERT_GE(state.size(), 12u);
    EXPECT_EQ(std::memcmp(state.data(), "aprs", 4), 0);
    // Without this difference beforehand, the equality after loading would prove nothing.
    EXPECT_NE(stateOf(*b), state);
    ASSERT_OK(loadState(*b, state));
    EXPECT_EQ(stateOf(*b), state);
    for (uint32_t i = 0; i < a->getExtParamCount(); ++i)
        EXPECT_DOUBLE_EQ(b->getExtParam(i)->getNormalizedValue(), a->getExtParam(i)->getNormalizedValue()) << i;

    const int32_t frames = 512;
    std::vector<double> in(frames), outA(frames), outB(frames);
    for (int32_t i = 0; i < frames; ++i)
        in[size_t(i)] = std::sin(0.05 * i) * 0.5;
    const void* inputs[] = {in.data()};
    for (CTestWrapper* w : {a, b}) {
        w->setSampleRate(48000.0);
        // The first flag of a bus selects 64-bit samples, which has to agree with the double
        // buffers passed to processBlock.
        w->setBusFormats({{true, false}, {}, {true, false}});
        w->resume();
    }
    // Outputs are compared for exact equality, without a tolerance. Running several blocks also
    // covers whatever the processing carries over from one block to the next.
    for (int block = 0; block < 4; ++block) {
        void* outputsA[] = {outA.data()};
        void* outputsB[] = {outB.data()};
        a->processBlock(inputs, outputsA, frames);
        b->processBlock(inputs, outputsB, frames);
        ASSERT_EQ(outA, outB) << block;
    }
}

TEST_F(WrapperTest, StateOfAnotherKindOrDamagedChangesNothing)
{
    CTestWrapper* a = makeInstance();
    CTestWrapper* b = makeInstance();
    ASSERT_TRUE(a && b);
    // Makes the saved state differ from what b holds, so a partial load would be visible.
    a->getExtParam(3)->setNormalizedValue(0.9);
    const std::vector<uint8_t> good = stateOf(*a);
    const std::vector<uint8_t> before = stateOf(*b);
    const std::string history = undoHistory(*b);

    std::vector<uint8_t> bank = good;
    // Only the leading tag changes here: the data is intact but claims to be a bank, which
    // setState must refuse.
    std::memcpy(bank.data(), "abnk", 4);
    EXPECT_ANY_ERROR(loadState(*b, bank));
    std::vector<uint8_t> cut(good.begin(), good.begin() + long(good.size() / 2));
    EXPECT_ANY_ERROR(loadState(*b, cut));
    std::vector<uint8_t> flipped = good;
    // XOR with a nonzero mask is certain to change the byte; 0x00, for instance, becomes 0x5A. The
    // length and the leading tag stay correct, so neither can give the damage away.
    flipped[flipped.size() - 3] ^= 0x5A;
    EXPECT_ANY_ERROR(loadState(*b, flipped));
    EXPECT_ANY_ERROR(loadState(*b, {}));
    // Compared after all four refusals, so a change left by any of them would show in the values
    // or in the undo history.
    EXPECT_EQ(stateOf(*b), before);
    EXPECT_EQ(undoHistory(*b), history);

    ASSERT_OK(loadState(*b, good));
    EXPECT_NE(undoHistory(*b), history); // a loaded state is one undo step
}

TEST_F(WrapperTest, ChunksCarryPresetsAndBanks)
{
    CTestWrapper* a = makeInstance();
    CTestWrapper* b = makeInstance();
    ASSERT_TRUE(a && b);
    a->getExtParam(5)->setNormalizedValue(0.3);
    CBuffer preset;
    ASSERT_OK(a->saveChunk(preset, CAudioWrapper::EChunk::preset, true));
    // With the last argument true, a 16-byte header precedes the data, so the tag sits at offset
    // 16. The size check keeps the comparison below from starting past the end.
    ASSERT_GT(preset.size(), 16u);
    EXPECT_EQ(std::memcmp(preset.data() + 16, "aprs", 4), 0);
    ASSERT_OK(b->loadChunk(preset.data(), int32_t(preset.size()), CAudioWrapper::EChunk::preset, true));
    EXPECT_EQ(b->getExtParam(5)->getNormalizedValue(), a->getExtParam(5)->getNormalizedValue());
    EXPECT_OK(b->loadChunk(preset.data(), 16, CAudioWrapper::EChunk::preset, true)); // header only: nothing

    CBuffer bank;
    ASSERT_OK(a->saveChunk(bank, CAudioWrapper::EChunk::bank, false));
    // Saved with false, the chunk has no header and its tag is at offset 0.
    EXPECT_EQ(std::memcmp(bank.data(), "abnk", 4), 0);
    EXPECT_OK(b->loadChunk(bank.data(), int32_t(bank.size()), CAudioWrapper::EChunk::bank, false));
    // The same bytes that just loaded as a bank are refused as a preset: the kind asked for must
    // match the tag.
    EXPECT_ANY_ERROR(b->loadChunk(bank.data(), int32_t(bank.size()), CAudioWrapper::EChunk::preset, false));
}

} // namespace
