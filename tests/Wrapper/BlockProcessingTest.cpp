// Block processing: chunks and events, the floating-point control register,
// host buffers in and out, latency reports and channel limits.

#include "Audio/Modules/CDenormNoise.h"
#include "Audio/Wrapper/CAudioExtParam.h"

#include "WrapperFixture.h"

#include <cstring>

using namespace zel;
using namespace zel::test;

namespace {

// Index of the external parameter that the event tests move and read back.
constexpr uint32_t kOutGain = 5;

// Planar stereo buffers of one block, 64-bit or 32-bit.
template<typename T> struct Planar {
    // The samples start at zero. The pointers are taken once, when the channels have their final
    // size, so resizing a channel later would leave them dangling, and a copy of the struct would
    // still point into the original.
    explicit Planar(int32_t frames, int32_t channels = 2) : data(size_t(channels), std::vector<T>(size_t(frames)))
    {
        for (auto& channel : data)
            pointers.push_back(channel.data());
    }
    std::vector<std::vector<T>> data;
    // Untyped, so that one processBlock call serves both sample widths; the bus format tells the
    // wrapper which it is. A test may null an entry to stand for a channel the host does not
    // supply.
    std::vector<void*> pointers;
    const void* const* in() const { return const_cast<const void* const*>(pointers.data()); }
    void* const* out() { return pointers.data(); }
};

// A 1 kHz sine at 48 kHz, channel c shifted by c samples.
template<typename T> void fillSine(Planar<T>& b)
{
    // One period is 48000 / 1000 = 48 samples. The shift makes the channels differ, so swapped
    // channels would be noticed. Values are computed as double and then converted, so a float
    // buffer holds the rounded samples.
    for (size_t c = 0; c < b.data.size(); ++c)
        for (size_t i = 0; i < b.data[c].size(); ++i)
            b.data[c][i] = T(0.5 * std::sin(2.0 * M_PI * 1000.0 * double(i + c) / 48000.0));
}

class BlockProcessing : public WrapperTest {
protected:
    // A started, processing stereo instance at 48 kHz.
    CTestWrapper* stereoInstance(bool is64Bit = true)
    {
        CTestWrapper* w = makeInstance();
        if (w == nullptr)
            return nullptr;
        w->setSampleRate(48000.0);
        // Inputs, side-chain inputs and outputs. The first number includes the side-chain
        // channels: {3, 1, 2} means two main inputs and one side-chain input.
        w->setChannelCounts({2, 0, 2});
        // One format each for main input, side-chain and output; the first flag means 64-bit
        // samples, the second interleaved ones. Tests that need another format set it again on the
        // running instance.
        w->setBusFormats({{is64Bit, false}, {}, {is64Bit, false}});
        w->resume();
        return w;
    }
};

TEST_F(BlockProcessing, FlushToZeroHoldsInsideEveryCallAndTheRegisterIsRestored)
{
    CTestWrapper* w = stereoInstance();
    ASSERT_NE(w, nullptr);
    w->recordChunks = true;
    // The current register with the denormal bits cleared. Starting from this, bits seen inside a
    // call must have been set by the wrapper.
    const uint32_t outside = CDenormalGuard::currentState() & ~CDenormalGuard::kBits;
    _mm_setcsr(outside);
    Planar<double> in(600), out(600);
    w->processBlock(in.in(), out.out(), 600);
    EXPECT_EQ(CDenormalGuard::currentState(), outside);
    ASSERT_FALSE(w->chunks.empty());
    for (const CTestWrapper::Chunk& chunk : w->chunks)
        EXPECT_EQ(chunk.mxcsr & CDenormalGuard::kBits, CDenormalGuard::kBits);
    // The instance is running, so suspend comes first and resume starts it again.
    for (void (CAudioWrapper::*call)() : {&CAudioWrapper::suspend, &CAudioWrapper::resume}) {
        // Cleared before each call, so a value recorded by an earlier one cannot pass the check.
        w->lastMxcsr = 0;
        (w->*call)();
        EXPECT_EQ(w->lastMxcsr & CDenormalGuard::kBits, CDenormalGuard::kBits);
        EXPECT_EQ(CDenormalGuard::currentState(), outside);
    }
    // The opposite start: a host that already has the bits set must get them back set, so
    // restoring means the old value and not simply clearing them.
    _mm_setcsr(outside | CDenormalGuard::kBits);
    w->processBlock(in.in(), out.out(), 600);
    EXPECT_EQ(CDenormalGuard::currentState(), outside | CDenormalGuard::kBits);
    _mm_setcsr(outside);
}

TEST_F(BlockProcessing, BlocksRunInChunksOfAtMost512Frames)
{
    CTestWrapper* w = stereoInstance();
    ASSERT_NE(w, nullptr);
    w->recordChunks = true;
    const int32_t before = w->beginChunks;
    Planar<double> in(1000), out(1000);
    w->processBlock(in.in(), out.out(), 1000);
    ASSERT_EQ(w->chunks.size(), 2u);
    EXPECT_EQ(w->chunks[0].frames, 512);
    EXPECT_EQ(w->chunks[1].frames, 488);
    EXPECT_EQ(w->chunks[1].position, 512);
    EXPECT_TRUE(w->chunks[0].began);
    // The cut at 512 frames only continues the running stretch, so the begin step is not repeated.
    // A cut at an event does start a new one, as the next test shows.
    EXPECT_FALSE(w->chunks[1].began);
    EXPECT_EQ(w->beginChunks - before, 1);
}

TEST_F(BlockProcessing, EventsCutChunksAndEqualOffsetsKeepTheirOrder)
{
    CTestWrapper* w = stereoInstance();
    ASSERT_NE(w, nullptr);
    w->recordChunks = true;
    // Queued out of order on purpose. Events are taken by offset, and those with equal offsets in
    // the order they were queued: 0.2 before 0.3 at frame 100, so 0.3 is the value that remains.
    w->queueEvent({100, CAudioWrapper::kEventParamChange, kOutGain, 0.2});
    w->queueEvent({0, CAudioWrapper::kEventParamChange, kOutGain, 0.1});
    w->queueEvent({100, CAudioWrapper::kEventParamChange, kOutGain, 0.3});
    w->queueEvent({700, CAudioWrapper::kEventParamChange, kOutGain, 0.9}); // beyond the block
    w->queueEvent({100, CAudioWrapper::kEventParamChange, 6, 0.9});        // no such parameter
    w->queueEvent({100, 7, kOutGain, 0.9});                                // no such type
    Planar<double> in(600), out(600);
    w->processBlock(in.in(), out.out(), 600);
    ASSERT_EQ(w->chunks.size(), 2u);
    EXPECT_EQ(w->chunks[0].frames, 100);
    // The rest after the event, 600 - 100 = 500 frames, stays below 512 and needs no further cut.
    EXPECT_EQ(w->chunks[1].frames, 500);
    EXPECT_TRUE(w->chunks[0].began);
    EXPECT_TRUE(w->chunks[1].began);
    std::vector<std::pair<uint32_t, double>> applied;
    for (const CAudioWrapper::CEvent& e : w->applied)
        applied.emplace_back(e.offset, e.value);
    EXPECT_EQ(applied, (std::vector<std::pair<uint32_t, double>>{{0, 0.1}, {100, 0.2}, {100, 0.3}, {100, 0.9}}));
    // The event of unknown type names this parameter with 0.9 and comes after 0.3, but must not
    // change it.
    EXPECT_EQ(w->getExtParam(kOutGain)->getNormalizedValue(), 0.3);
    // The event at frame 700 is dropped with the block, not kept for the next one.
    EXPECT_EQ(w->queuedEventCount(), 0);
}

TEST_F(BlockProcessing, AFullEventQueueRefusesMoreInsteadOfGrowing)
{
    CTestWrapper* w = stereoInstance();
    ASSERT_NE(w, nullptr);
    // Asked while the queue is empty, so this is the full capacity.
    const int32_t limit = w->getEventRoom();
    EXPECT_GE(limit, CAudioWrapper::kMinQueuedEvents);
    EXPECT_GE(limit, int32_t(w->getExtParamCount()) * CAudioWrapper::kMaxPointsPerParam);
    // The offsets run from 0 to 63 and start over, so all of them fall inside the 64-frame block
    // below and none is dropped for lying beyond it.
    for (int32_t i = 0; i < limit; ++i)
        ASSERT_TRUE(w->queueEvent({uint32_t(i % 64), CAudioWrapper::kEventParamChange, kOutGain, 0.25})) << i;
    // The refused event carries another value than the queued ones, so it would show in the
    // parameter had it been taken.
    EXPECT_FALSE(w->queueEvent({0, CAudioWrapper::kEventParamChange, kOutGain, 0.75}));
    EXPECT_EQ(w->queuedEventCount(), limit);
    Planar<double> in(64), out(64);
    w->processBlock(in.in(), out.out(), 64);
    EXPECT_EQ(w->applied.size(), size_t(limit));
    EXPECT_EQ(w->getExtParam(kOutGain)->getNormalizedValue(), 0.25);
    EXPECT_EQ(w->queuedEventCount(), 0);
    EXPECT_TRUE(w->queueEvent({0, CAudioWrapper::kEventParamChange, kOutGain, 0.5})); // room again
}

TEST_F(BlockProcessing, NullInputChannelGivesNoiseOrZeros)
{
    for (const bool denorm : {true, false}) {
        SCOPED_TRACE(denorm ? "use-denorm" : "without");
        setProjectAttr("use-denorm", denorm ? "true" : "false");
        CTestWrapper* w = stereoInstance();
        ASSERT_NE(w, nullptr);
        w->recordInputs = true;
        Planar<double> in(256), out(256);
        // Only the second channel is missing; the first still has its samples.
        in.pointers[1] = nullptr;
        w->processBlock(in.in(), out.out(), 256);
        // 256 frames fit into one chunk, so the first recorded input holds the whole block.
        ASSERT_EQ(w->inputs.size(), 1u);
        ASSERT_EQ(w->inputs[0].size(), 2u);
        const std::vector<double>& silent = w->inputs[0][1];
        ASSERT_EQ(silent.size(), 256u);
        bool anyNonZero = false;
        for (double x : silent) {
            if (denorm) {
                EXPECT_GE(x, -kDenormNoiseOffset);
                EXPECT_LT(x, kDenormNoiseOffset);
            } else {
                EXPECT_EQ(x, 0.0);
            }
            // A single noise sample may be zero, so the channel is judged as a whole: with noise
            // at least one sample differs from zero, without it none does.
            anyNonZero = anyNonZero || x != 0.0;
        }
        EXPECT_EQ(anyNonZero, denorm);
    }
}

TEST_F(BlockProcessing, HostSamplesReachTheGraphExactly)
{
    // Noise in the input would spoil the exact comparisons below.
    setProjectAttr("use-denorm", "false");
    Planar<double> in64(300);
    fillSine(in64);
    Planar<float> in32(300);
    fillSine(in32);
    // Sample i of channel c lands at 2 * i + c, so the order is left, right, left, right.
    std::vector<double> interleaved;
    for (size_t i = 0; i < 300; ++i)
        for (size_t c = 0; c < 2; ++c)
            interleaved.push_back(in64.data[c][i]);
    const void* single[] = {interleaved.data()};

    CTestWrapper* planar = stereoInstance(true);
    CTestWrapper* narrow = stereoInstance(false);
    CTestWrapper* spread = stereoInstance(true);
    ASSERT_TRUE(planar && narrow && spread);
    spread->setBusFormats({{true, true}, {}, {true, false}});
    for (CTestWrapper* w : {planar, narrow, spread})
        w->recordInputs = true;
    // The planar and the interleaved instance write to the same output, one after the other. That
    // is fine here, as only the recorded inputs are compared.
    Planar<double> out64(300);
    Planar<float> out32(300);
    planar->processBlock(in64.in(), out64.out(), 300);
    narrow->processBlock(in32.in(), out32.out(), 300);
    spread->processBlock(single, out64.out(), 300);
    for (size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        ASSERT_EQ(planar->inputs[0][c].size(), 300u);
        // Compares the bytes, which is stricter than comparing values: a zero with the other sign
        // would fail.
        EXPECT_EQ(std::memcmp(planar->inputs[0][c].data(), in64.data[c].data(), 300 * sizeof(double)), 0);
        EXPECT_EQ(spread->inputs[0][c], planar->inputs[0][c]);
        // Widening a float to double is exact, so equality can be asked for here as well.
        for (size_t i = 0; i < 300; ++i)
            EXPECT_EQ(narrow->inputs[0][c][i], double(in32.data[c][i]));
    }
}

TEST_F(BlockProcessing, ThirtyTwoBitOutputIsTheGraphsDoubleRounded)
{
    setProjectAttr("use-denorm", "false");
    CTestWrapper* wide = stereoInstance(true);
    CTestWrapper* narrow = stereoInstance(false);
    ASSERT_TRUE(wide && narrow);
    // Both instances read the same 64-bit input and differ only in the output format, so any
    // difference comes from the last conversion.
    narrow->setBusFormats({{true, false}, {}, {false, false}});
    Planar<double> in(800), out64(800);
    fillSine(in);
    Planar<float> out32(800);
    // The output is overwritten each time, so the comparison sees the third block, after 1600
    // frames have passed through both instances.
    for (int block = 0; block < 3; ++block) {
        wide->processBlock(in.in(), out64.out(), 800);
        narrow->processBlock(in.in(), out32.out(), 800);
    }
    double energy = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 800; ++i) {
            // The narrow output must equal one conversion of the finished double; a graph run in
            // float would drift from it.
            EXPECT_EQ(out32.data[c][i], float(out64.data[c][i])) << c << " " << i;
            // Two silent outputs would match as well, so the energy proves there was a signal. At
            // unity gain a sine of amplitude 0.5 gives about 0.125 * 1600 = 200, far above the
            // limit.
            energy += out64.data[c][i] * out64.data[c][i];
        }
    EXPECT_GT(energy, 1.0); // the sine came through
}

TEST_F(BlockProcessing, SideChainFillsTheChannelsAfterTheMainInput)
{
    setProjectAttr("use-denorm", "false");
    CTestWrapper* w = stereoInstance();
    ASSERT_NE(w, nullptr);
    // Changed after resume, so updateIOFormat must follow before the next block.
    w->setChannelCounts({3, 1, 2});
    w->setBusFormats({{true, false}, {false, true}, {true, false}});
    w->updateIOFormat();
    w->recordInputs = true;
    Planar<double> in(64), out(64);
    fillSine(in);
    // 0.25 is exact in both widths, so the widened samples can be compared for equality. With a
    // single channel, interleaved and planar data look the same.
    std::vector<float> side(64, 0.25f);
    const void* sideBuffers[] = {side.data()};
    // The side-chain has its own call and must be set before the block that reads it.
    w->setSideChainBuffers(sideBuffers);
    w->processBlock(in.in(), out.out(), 64);
    ASSERT_EQ(w->inputs.size(), 1u);
    ASSERT_EQ(w->inputs[0].size(), 3u);
    EXPECT_EQ(w->inputs[0][0], in.data[0]);
    EXPECT_EQ(w->inputs[0][1], in.data[1]);
    EXPECT_EQ(w->inputs[0][2], std::vector<double>(64, 0.25));
}

TEST_F(BlockProcessing, InterleavedOutputHoldsThePlanarSamples)
{
    setProjectAttr("use-denorm", "false");
    CTestWrapper* planar = stereoInstance();
    CTestWrapper* spread = stereoInstance();
    ASSERT_TRUE(planar && spread);
    spread->setBusFormats({{true, false}, {}, {true, true}});
    Planar<double> in(300), out(300);
    fillSine(in);
    // Two channels of 300 frames, filled with -1 so that a position the wrapper skips does not
    // pass for silence.
    std::vector<double> interleaved(600, -1.0);
    void* single[] = {interleaved.data()};
    planar->processBlock(in.in(), out.out(), 300);
    spread->processBlock(in.in(), single, 300);
    for (size_t i = 0; i < 300; ++i)
        for (size_t c = 0; c < 2; ++c)
            ASSERT_EQ(interleaved[2 * i + c], out.data[c][i]) << i << " " << c;
}

TEST_F(BlockProcessing, EventsOfACallWithoutFramesWaitForTheNextBlock)
{
    CTestWrapper* w = stereoInstance();
    ASSERT_NE(w, nullptr);
    w->queueEvent({0, CAudioWrapper::kEventParamChange, kOutGain, 0.4});
    Planar<double> in(64), out(64);
    // Without frames there is no chunk to apply the event to, so it stays queued. This differs
    // from an event beyond the end of a real block, which is dropped.
    w->processBlock(in.in(), out.out(), 0);
    EXPECT_EQ(w->queuedEventCount(), 1);
    EXPECT_TRUE(w->applied.empty());
    w->processBlock(in.in(), out.out(), 64);
    EXPECT_EQ(w->queuedEventCount(), 0);
    EXPECT_EQ(w->getExtParam(kOutGain)->getNormalizedValue(), 0.4);
}

TEST_F(BlockProcessing, LatencyChangeInsideABlockIsReportedOnceAfterIt)
{
    CTestWrapper* w = stereoInstance();
    ASSERT_NE(w, nullptr);
    std::vector<int32_t> reportsSeen;
    // Runs before the graph in each chunk, so twice for 1000 frames, and raises the latency by 7
    // each time. Both runs must see the old report count: nothing is sent between chunks, and the
    // total change of 14 is reported once.
    w->beforeGraph = [&](CTestWrapper& self) {
        reportsSeen.push_back(self.latencyReports);
        self.getAudioEnv()->setLatency(self.getAudioEnv()->getLatency() + 7);
    };
    const int32_t before = w->latencyReports;
    Planar<double> in(1000), out(1000);
    w->processBlock(in.in(), out.out(), 1000);
    EXPECT_EQ(reportsSeen, (std::vector<int32_t>{before, before}));
    EXPECT_EQ(w->latencyReports, before + 1);
}

TEST_F(BlockProcessing, ChannelCountsAreClampedToTheLimits)
{
    CTestWrapper* w = stereoInstance();
    ASSERT_NE(w, nullptr);
    // Returns whether the counts in use changed. Each value is cut to 16, so asking for {16, 16,
    // 16} afterwards is no change and gives false.
    EXPECT_TRUE(w->setChannelCounts({40, 30, 20}));
    EXPECT_EQ(w->getInputChannelCount(), 16u);
    EXPECT_EQ(w->getSideChainChannelCount(), 16u);
    EXPECT_EQ(w->getOutputChannelCount(), 16u);
    EXPECT_FALSE(w->setChannelCounts({16, 16, 16}));
    w->updateIOFormat();
    Planar<double> side(128, 16), out(128, 16);
    w->setSideChainBuffers(side.in());
    // All 16 inputs are side-chain channels now, which leaves 16 - 16 = 0 main inputs, so there is
    // no main buffer to pass.
    w->processBlock(nullptr, out.out(), 128);
    w->setChannelCounts({3, 1, 2});
    w->updateIOFormat();
    Planar<double> in(128, 2);
    // Going back to fewer channels, the side-chain still counts one but has no buffers. This block
    // and the one above check only that the calls complete.
    w->setSideChainBuffers(nullptr);
    w->processBlock(in.in(), out.out(), 128);
}

} // namespace
