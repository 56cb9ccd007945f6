// The meter's measuring core: periods and slots at 44.1 kHz, the one-pole
// coefficients, the K-weighting, readings of measured sines (the product's
// output meter among them), the peak hold, difference and compression
// meters, inversion, states that recover from NaN; then records through a
// visualisation collector: when they are made, their time stamps, and what
// happens when none can be allocated.
#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/Modules/CMeterCore.h"
#include "Audio/Modules/CMeterStats.h"
#include "Audio/Modules/CStatsPeriod.h"
#include "VizInstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

constexpr double kMeterPi = 3.14159265358979323846;

// `start` is the index of the first sample, so blocks made one after another join without a jump
// in phase.
std::vector<double> sine(double amplitude, double frequency, double rate, int32_t n, int32_t start = 0)
{
    std::vector<double> out(size_t(n), 0.0);
    for (int32_t i = 0; i < n; ++i)
        out[size_t(i)] = amplitude * std::sin(2.0 * kMeterPi * frequency * double(start + i) / rate);
    return out;
}

// Keeps one statistics object per test, which setup() configures and process() feeds, while
// reading() gives the result so far. Tests that need control over block lengths call these
// directly, the others go through measure().
class MeterStats : public ::testing::Test {
protected:
    // Sets the statistics up and runs `seconds` of a signal through them in
    // blocks of 512, `signal(start, n)` giving each block.
    template<typename Signal>
    CMeterReading measure(const CMeterKind& kind, const CMeterSettings& settings, double rate, double seconds,
                          Signal signal)
    {
        stats.setup(kind, settings, rate);
        const int32_t total = int32_t(seconds * rate);
        for (int32_t start = 0; start < total; start += 512) {
            // The last block may be shorter: 2 s at 48 kHz are 96000 samples, 187 full blocks and
            // one of 256.
            const int32_t n = std::min(512, total - start);
            const std::vector<double> block = signal(start, n);
            // No side input is passed, so measure() does not suit difference meters.
            stats.process(block.data(), nullptr, n);
        }
        return stats.reading();
    }
    static auto sineSignal(double amplitude, double frequency, double rate)
    {
        // Captures by value, as the lambda is used after this function has returned.
        return [=](int32_t start, int32_t n) { return sine(amplitude, frequency, rate, n, start); };
    }

    // Must stay above `stats`, which is constructed with a reference to it.
    CAudioBufferPool pool;
    CMeterStats stats{pool};
};

TEST(MeterPeriod, PeriodsAt44100)
{
    struct Case {
        const char* fps;
        // 40 gives 1104, although 44100 / 40 is 1102.5. 1400 and 100000 both end at the lower
        // limit of 32, 0 gives the longest frame, and text that is no number counts as 30.
        int32_t samples;
    } cases[] = {{"40", 1104},  {"30", 1470}, {"6", 7350},    {"1000", 44},
                 {"1300", 34},  {"1400", 32}, {"100000", 32}, {"0", CAudioEnv::kMaxMeterFrame},
                 {"fast", 1470}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        CStatsPeriod period;
        // The 75 is the rate to follow when the meter has none of its own. It would give 588
        // samples, which none of the cases expects.
        period.configure(CString(c.fps), 75.0);
        EXPECT_TRUE(period.isFixed());
        period.reset(44100.0, 2.0);
        EXPECT_EQ(period.period(), c.samples);
        EXPECT_EQ(period.countdown(), c.samples);
        EXPECT_EQ(period.time(), 2.0);
    }
    // An empty text leaves the period to the rate passed beside it, and 40 gives the same 1104 as
    // a rate of its own.
    CStatsPeriod follows;
    follows.configure(CString(), 40.0);
    EXPECT_FALSE(follows.isFixed());
    follows.reset(44100.0, 0.0);
    EXPECT_EQ(follows.period(), 1104);
}

TEST_F(MeterStats, SlotsHoldSlotsAndCoefficientsAt44100)
{
    CMeterSettings settings;
    settings.integrationTime = 0.002;
    settings.releaseTime = 0.75;
    settings.peakTime = 1.0;
    stats.setup({}, settings, 44100.0);
    // A slot is about 25 ms: 1102.5 samples, held as 1103. A peak time of 1 s therefore takes 40
    // slots and one of 0.1 s takes 4.
    EXPECT_EQ(stats.slotLength(), 1103);
    EXPECT_EQ(stats.holdSlots(), 40);
    // k1 belongs to the integration time and k2 to the release time. Each is the share of the
    // remaining distance covered per sample, so the longer time has the smaller value.
    EXPECT_NEAR(stats.k1(), 0.050948, 5e-7);
    EXPECT_NEAR(stats.k2(), 0.00013947, 5e-9);
    settings.peakTime = 0.1;
    stats.setup({}, settings, 44100.0);
    EXPECT_EQ(stats.holdSlots(), 4);
    settings.peakTime = 0.01; // below two slots: one
    stats.setup({}, settings, 44100.0);
    EXPECT_EQ(stats.holdSlots(), 1);
    // Times too short to integrate pass the signal on (bias time included).
    EXPECT_EQ(CMeterStats::onePole(0.00005, 44100.0), 1.0);
    // A coefficient of 1 takes over each new sample whole.
    EXPECT_EQ(CMeterStats::onePole(0.0, 44100.0), 1.0);
}

TEST_F(MeterStats, TheKWeightingIsUnityAfterItsScaleAt1kHz)
{
    CMeterSettings settings;
    settings.useWeighting = true;
    settings.integrationTime = 0.4;
    stats.setup({}, settings, 48000.0);
    EXPECT_EQ(stats.routine(), CMeterRoutine::weighted);
    // 0.4 s at 48 kHz.
    EXPECT_EQ(stats.windowLength(), 19200);
    auto response = [](const CKWeighting::CBiquad& q, double f, double rate) {
        // The filter's response at f is its transfer function at this point of the unit circle.
        // `na1` and `na2` hold the feedback terms already negated, which is why the denominator
        // subtracts them.
        const std::complex<double> z1 = std::polar(1.0, -2.0 * kMeterPi * f / rate);
        return (q.b0 + q.b1 * z1 + q.b2 * z1 * z1) / (1.0 - q.na1 * z1 - q.na2 * z1 * z1);
    };
    // The two filters run in series, so their responses multiply.
    const double gain = std::abs(response(stats.weighting().highPass(), 1000.0, 48000.0) *
                                 response(stats.weighting().shelf(), 1000.0, 48000.0));
    EXPECT_NEAR(CMeterStats::kWeightedScale * gain, 1.0, 1e-4);

    // Measured: a 1 kHz sine reads its RMS.
    const CMeterReading r = measure({}, settings, 48000.0, 1.0, sineSignal(1.0, 1000.0, 48000.0));
    // After 1 s the window of 0.4 s is full. It spans 400 whole cycles of 48 samples, so the phase
    // at which the measurement stops does not matter.
    EXPECT_NEAR(r.level, std::sqrt(0.5), 1e-3);
    EXPECT_NEAR(r.peak, 1.0, 1e-6); // the unweighted sample peak
}

TEST_F(MeterStats, TheProductsOutputMeterOnAHalfScaleSine)
{
    CMeterSettings settings; // "modMeterOut": 2 ms, 750 ms, peak time 1 s
    settings.integrationTime = 0.002;
    settings.releaseTime = 0.75;
    settings.peakTime = 1.0;
    const CMeterReading r = measure({}, settings, 48000.0, 2.0, sineSignal(0.5, 1000.0, 48000.0));
    // The level lies above the sine's RMS of 0.3536 and below its peak, the release being far
    // slower than the integration.
    EXPECT_NEAR(r.level, 0.3842, 0.3842 * 0.005);
    EXPECT_NEAR(r.peak, 0.5, 0.5 * 0.002);
}

TEST_F(MeterStats, ThePeakIsHeldForThePeakTimeThenTheNextLargestShows)
{
    CMeterSettings settings; // no integration, no release: the level is the last sample
    settings.integrationTime = 0.0;
    settings.peakTime = 0.1; // 4 slots of 1103 samples at 44.1 kHz
    stats.setup({}, settings, 44100.0);
    const int32_t slot = stats.slotLength();
    std::vector<double> silence(size_t(slot), 0.0);
    // Each call feeds exactly one slot and so moves the ring on by one. The checks below depend on
    // their order and number.
    auto slotWith = [&](double spike) {
        std::vector<double> block = silence;
        block[10] = spike;
        stats.process(block.data(), nullptr, slot);
        return stats.reading().peak;
    };
    EXPECT_DOUBLE_EQ(slotWith(0.8), 0.8);
    EXPECT_DOUBLE_EQ(slotWith(0.5), 0.8);
    EXPECT_DOUBLE_EQ(slotWith(0.0), 0.8);
    EXPECT_DOUBLE_EQ(slotWith(0.0), 0.8);
    // The 0.8 slot leaves the ring: the 0.5 one, now the oldest, shows until
    // it leaves too.
    EXPECT_DOUBLE_EQ(slotWith(0.0), 0.5);
    // Four slots after the 0.5 came in, the ring holds only zeros.
    EXPECT_DOUBLE_EQ(slotWith(0.0), 0.0);
    // A later peak restarts the hold.
    EXPECT_DOUBLE_EQ(slotWith(0.3), 0.3);
    EXPECT_DOUBLE_EQ(slotWith(0.2), 0.3);
    // The spike sits at index 10 and the slot ends in zeros, so the level is back at 0 while the
    // peak is still held.
    EXPECT_DOUBLE_EQ(stats.reading().level, 0.0);
}

TEST_F(MeterStats, InvertedReadingsAreReciprocals)
{
    CMeterSettings settings;
    settings.integrationTime = 0.0;
    CMeterKind kind;
    kind.isInverted = true;
    const CMeterReading r =
        measure(kind, settings, 44100.0, 0.1, [](int32_t, int32_t n) { return std::vector<double>(size_t(n), 0.5); });
    // 1 / 0.5, for the level and the held peak alike.
    EXPECT_DOUBLE_EQ(r.level, 2.0);
    EXPECT_DOUBLE_EQ(r.peak, 2.0);
}

TEST_F(MeterStats, GainsScaleTheReadings)
{
    CMeterSettings settings;
    settings.integrationTime = 0.0;
    settings.gain = 2.0;
    settings.peakGain = 3.0;
    const CMeterReading r =
        measure({}, settings, 44100.0, 0.1, [](int32_t, int32_t n) { return std::vector<double>(size_t(n), 0.25); });
    EXPECT_DOUBLE_EQ(r.level, 0.5);
    // The peak takes both gains: 0.25 * 2 * 3 = 1.5.
    EXPECT_DOUBLE_EQ(r.peak, 1.5);
    // No samples are processed in between, so the gains act when a reading is taken and are not
    // part of the stored state.
    stats.setGains(1.0, 1.0);
    EXPECT_DOUBLE_EQ(stats.reading().level, 0.25);
}

TEST_F(MeterStats, ADiffMeterComparesItsMainWithItsSideInput)
{
    // Without a channel on port 1 the side input is the second input channel.
    const std::vector<double> left = sine(0.5, 1000.0, 44100.0, 44100);
    const std::vector<double> right = sine(0.25, 700.0, 44100.0, 44100);
    const double* inputs[2] = {left.data(), right.data()};
    // A channel on port 1 wins, then the second input channel. With a single input the main signal
    // is compared with itself.
    EXPECT_EQ(CMeterCore::sideInput(nullptr, inputs, 2), right.data());
    EXPECT_EQ(CMeterCore::sideInput(nullptr, inputs, 1), left.data());
    EXPECT_EQ(CMeterCore::sideInput(right.data(), inputs, 1), right.data());

    CMeterSettings settings; // "modMeterIODiff": 3 s integration
    // The run of 1 s is ten times this integration time, long enough for both sides to settle.
    settings.integrationTime = 0.1;
    CMeterKind kind;
    kind.isDiff = true;
    stats.setup(kind, settings, 44100.0);
    EXPECT_EQ(stats.routine(), CMeterRoutine::diff);
    stats.process(inputs[0], CMeterCore::sideInput(nullptr, inputs, 2), 44100);
    // The amplitudes give 0.5 / 0.25 = 2. The sines differ in frequency, so it is their levels
    // that are compared and not sample against sample, and some ripple remains.
    EXPECT_NEAR(stats.reading().level, 2.0, 0.02);
    // A difference meter holds no peak of its own and repeats the level.
    EXPECT_DOUBLE_EQ(stats.reading().peak, stats.reading().level);
}

TEST_F(MeterStats, ACompressionMeterFollowsDropsAtOnce)
{
    CMeterSettings settings;
    settings.integrationTime = 0.0;
    settings.releaseTime = 0.5;
    CMeterKind kind;
    kind.isCompression = true;
    stats.setup(kind, settings, 44100.0);
    std::vector<double> loud(4410, 1.0);
    std::vector<double> quiet(4410, 0.5);
    stats.process(loud.data(), nullptr, 4410);
    EXPECT_DOUBLE_EQ(stats.reading().level, 1.0);
    stats.process(quiet.data(), nullptr, 4410);
    EXPECT_DOUBLE_EQ(stats.reading().level, 0.5); // at once
    // 441 samples are 10 ms, a fiftieth of the release time, so the level has only begun to climb
    // back towards 1.
    stats.process(loud.data(), nullptr, 441);
    EXPECT_GT(stats.reading().level, 0.5); // recovers with the release time
    EXPECT_LT(stats.reading().level, 0.6);
    EXPECT_DOUBLE_EQ(stats.reading().peak, 0.5); // the held minimum
}

TEST_F(MeterStats, AWindowShorterThanOneSampleHoldsOne)
{
    CMeterSettings settings;
    settings.useWeighting = true;
    settings.integrationTime = 0.000005; // 0.24 samples at 48 kHz
    const CMeterReading r = measure({}, settings, 48000.0, 0.1, sineSignal(1.0, 1000.0, 48000.0));
    // 0.24 samples would round to an empty window, over which no mean can be formed, so the length
    // is kept at 1 or more.
    EXPECT_EQ(stats.windowLength(), 1);
    EXPECT_TRUE(std::isfinite(r.level));
    EXPECT_GT(r.level, 0.0);
}

TEST_F(MeterStats, ANaNSampleCostsOneBlockNotTheMeter)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Infinity is tried as well, because the difference of two infinities in a filter is NaN
    // again.
    const double inf = std::numeric_limits<double>::infinity();
    // Both routines carry state from sample to sample, where a NaN would feed itself into every
    // later value unless the state is reset.
    for (bool weighted : {false, true}) {
        for (double bad : {nan, inf}) {
            SCOPED_TRACE(weighted ? "weighted" : "level");
            CMeterSettings settings;
            settings.useWeighting = weighted;
            settings.integrationTime = 0.01;
            settings.releaseTime = 0.01;
            settings.peakTime = 0.05;
            stats.setup({}, settings, 48000.0);
            std::vector<double> block = sine(0.5, 1000.0, 48000.0, 512);
            block[100] = bad;
            stats.process(block.data(), nullptr, 512);
            // One second of clean signal is a hundred integration times and twenty peak times, so
            // nothing of the bad block may be left in the level or the ring.
            const std::vector<double> clean = sine(0.5, 1000.0, 48000.0, 48000);
            stats.process(clean.data(), nullptr, 48000);
            const CMeterReading r = stats.reading();
            EXPECT_TRUE(std::isfinite(r.level));
            // A held infinity or a lost slot would show here.
            EXPECT_NEAR(r.peak, 0.5, weighted ? 1e-6 : 1e-3);
        }
    }
}

// --- records through the collector

class MeterRecords : public VizTree {
protected:
    void SetUp() override
    {
        VizTree::SetUp();
        instance = makeInstance();
        instance->listen(kMeterOut);
        instance->runBlock();
        core = std::make_unique<CMeterCore>(pool);
    }
    void TearDown() override
    {
        // The core was given a slot of the instance, so it goes first.
        core.reset();
        instance.reset();
        VizTree::TearDown();
    }

    // A meter at 1000 frames per second (44 samples a period at 44.1 kHz).
    void start(double blockTime = 0.0)
    {
        // init() fixes the rate and the slot, reset() then starts the first period at `blockTime`.
        // Both must come before run().
        core->init(CString("1000"), instance->env->getVizRate(), instance->slot(kMeterOut), {});
        // In the order source, group, element, as the record is read back further down.
        core->setSource({3, 1, 2});
        CMeterSettings settings;
        settings.integrationTime = 0.0;
        core->reset(44100.0, blockTime, settings);
    }
    void run(int32_t n, double value = 0.5)
    {
        const std::vector<double> block(size_t(n), value);
        // The environment's rate goes along with every block, but a meter with its own rate keeps
        // its period.
        core->process(block.data(), nullptr, n, instance->env->getVizRate());
    }

    CAudioBufferPool pool;
    std::unique_ptr<VizInstance> instance;
    std::unique_ptr<CMeterCore> core;
};

TEST_F(MeterRecords, ABlockShorterThanTheCountdownMakesNoRecord)
{
    start();
    run(43);
    EXPECT_TRUE(instance->request().groups.empty());
    // 44 - 43 = 1: the period is one sample short of its end.
    EXPECT_EQ(core->period().countdown(), 1);
    run(1);
    EXPECT_EQ(instance->request().tagsOf(kMeterOut), std::vector<double>{0.5});
}

TEST_F(MeterRecords, ABlockSpanningTwoPeriodEndsMakesTwoRecordsOnePeriodApart)
{
    start(10.0);
    run(40);
    run(90); // period ends after 4 and 48 samples of this block
    const VizAnswer answer = instance->request();
    ASSERT_EQ(answer.groups.size(), 1u);
    const VizGroup& g = answer.groups[0];
    ASSERT_EQ(g.times.size(), 2u);
    // Stamped with the middle of each period.
    EXPECT_DOUBLE_EQ(g.times[0], 10.0 + 22.0 / 44100.0);
    EXPECT_NEAR(g.times[1] - g.times[0], 44.0 / 44100.0, 1e-12);
    // The second period ends after 48 of the 90 samples. The remaining 42 belong to the third,
    // leaving 44 - 42 = 2.
    EXPECT_EQ(core->period().countdown(), 2);

    // The record carries the meter's place.
    run(2);
    CAudioVizData* record = nullptr;
    // The earlier request took the first two records, so these bytes hold just the third. They are
    // kept in a variable because the reader works from a pointer to them.
    const std::string bytes = instance->request().bytes;
    CMemoryReader in(bytes.data(), uint32_t(bytes.size()));
    double blockTime = 0.0;
    uint32_t count = 0;
    CString name;
    // The fields have to be read in the order they were written: block time, record count, slot
    // name, then the record. The first three are only stepped over.
    ASSERT_OK(in.readF64(blockTime));
    ASSERT_OK(in.readU32(count));
    ASSERT_OK(in.readString(name));
    ASSERT_OK(CAudioVizData::loadNew(in, record));
    EXPECT_EQ(record->source, 3u);
    EXPECT_EQ(record->group, 1u);
    EXPECT_EQ(record->element, 2u);
    // loadNew() hands the record over to the caller.
    delete record;
}

TEST_F(MeterRecords, AMeterWithoutItsOwnRateFollowsTheEditorsRate)
{
    // start() is not used here, as it would give the meter a rate of its own.
    core->init(CString(), 1000.0, instance->slot(kMeterOut), {});
    core->reset(44100.0, 0.0, {});
    EXPECT_EQ(core->period().period(), 44);
    run(44);
    EXPECT_EQ(core->period().period(), 1470); // the rate passed with the block: 30
}

TEST_F(MeterRecords, ARecordThatCannotBeAllocatedIsSkipped)
{
    start();
    // The return type is spelled out, since a lambda returning only nullptr would not yield a
    // record pointer.
    core->setRecordMaker([]() -> CAudioVizDataMeter* { return nullptr; });
    // Three whole periods, each ending without a record.
    run(44 * 3);
    EXPECT_TRUE(instance->request().groups.empty());
    EXPECT_EQ(core->period().countdown(), 44); // the periods went on
    core->setRecordMaker([] { return new (std::nothrow) CAudioVizDataMeter(); });
    run(44);
    // Only the period just finished is recorded. The three skipped ones are not made up for.
    EXPECT_EQ(instance->request().tagsOf(kMeterOut).size(), 1u);
}

} // namespace
