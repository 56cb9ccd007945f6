// Kernels that run the two channels of a group at once, one in each SSE2
// lane (or both in one AVX vector), against each channel run alone: the
// SatFN input half (through the window's filling, its wrap, a NaN that
// restarts one channel's window), and the biquad, first-order and half-band
// operations of every form and order at every processor level this machine
// runs (and the refusal of fading states). Each channel has its own
// settings, so a lane that took the other channel's constants would show. In
// a terminal, the modules of a group pair up in run order and a channel left
// over runs alone.

#include "Audio/Modules/CModSatFN.h"
#include "Audio/Modules/CSatFNShaper.h"
#include "Audio/VORUD/CDCDAWBiquad.h"
#include "Audio/VORUD/CDCDAWFirstOrder.h"
#include "Audio/VORUD/CDCDAWHalfBand.h"

#include "TerminalTestKit.h"
#include "support/CpuLevels.h"
#include "support/TestNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace zel {
namespace {

using test::kTestFrames;
using test::kTestRate;
using test::TerminalFixture;
using test::TestSink;
using test::TestSource;

constexpr double kRate = 48000.0;

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

std::vector<double> scaled(std::vector<double> v, double k)
{
    for (double& x : v)
        x *= k;
    return v;
}

// --- the SatFN input half

struct SatChannel {
    explicit SatChannel(double drive)
    {
        shaper.settings.drive = drive;
        shaper.settings.curveGain = 2.4;
        shaper.settings.rmsTime = 0.002; // 96 samples: several wraps per run
        buffer.resize(size_t(CSatFNShaper::windowLength(shaper.settings.rmsTime, kRate)));
        shaper.setup(int32_t(buffer.size()), buffer.data());
    }
    CSatFNShaper shaper;
    std::vector<double> buffer;
};

TEST(ChannelPair, SatFNInputHalfPairGivesEachChannelsBits)
{
    // Blocks shorter and longer than the window; the last one with a NaN in
    // the second channel (its window restarts, the first one's goes on).
    const int32_t blocks[] = {1, 37, 96, 250, 3, 190};
    SatChannel pair[2] = {SatChannel(2.0), SatChannel(3.5)};
    SatChannel alone[2] = {SatChannel(2.0), SatChannel(3.5)};
    uint32_t seed = 1;
    for (int32_t n : blocks) {
        std::vector<double> x[2] = {scaled(test::uniformNoise(size_t(n), seed), 0.8),
                                    scaled(test::uniformNoise(size_t(n), seed + 1), 0.3)};
        seed += 2;
        if (n == 190)
            x[1][101] = std::numeric_limits<double>::quiet_NaN();
        std::vector<double> out[2], rms[2], wantOut[2], wantRms[2];
        for (int32_t c = 0; c < 2; ++c) {
            out[c] = rms[c] = wantOut[c] = wantRms[c] = std::vector<double>(size_t(n));
            alone[c].shaper.processInput(x[c].data(), wantOut[c].data(), wantRms[c].data(), n);
        }
        ASSERT_TRUE(pair[0].shaper.canRunInputPair(pair[1].shaper)) << "block of " << n;
        const double* const ins[2] = {x[0].data(), x[1].data()};
        double* const outs[2] = {out[0].data(), out[1].data()};
        double* const tracks[2] = {rms[0].data(), rms[1].data()};
        pair[0].shaper.processInputPair(pair[1].shaper, ins, outs, tracks, n);
        for (int32_t c = 0; c < 2; ++c) {
            EXPECT_TRUE(sameBits(out[c], wantOut[c])) << "block of " << n << ", channel " << c;
            EXPECT_TRUE(sameBits(rms[c], wantRms[c])) << "block of " << n << ", channel " << c;
            EXPECT_EQ(pair[c].shaper.sum(), alone[c].shaper.sum()) << "block of " << n << ", channel " << c;
            EXPECT_EQ(pair[c].shaper.isFilled(), alone[c].shaper.isFilled());
        }
    }
    // The restarted window is no longer in step with the other one.
    EXPECT_FALSE(pair[1].shaper.isFilled());
    EXPECT_FALSE(pair[0].shaper.canRunInputPair(pair[1].shaper));
}

// Far beyond full scale the curve's argument is held to its range in both
// lanes as in the scalar run.
TEST(ChannelPair, SatFNInputHalfPairHoldsLoudInputAsEachChannelAlone)
{
    SatChannel pair[2] = {SatChannel(2.0), SatChannel(3.5)};
    SatChannel alone[2] = {SatChannel(2.0), SatChannel(3.5)};
    const int32_t n = 300;
    std::vector<double> x[2] = {scaled(test::uniformNoise(size_t(n), 5), 1e4),
                                scaled(test::uniformNoise(size_t(n), 6), -3e5)};
    std::vector<double> out[2], rms[2], wantOut[2], wantRms[2];
    for (int32_t c = 0; c < 2; ++c) {
        out[c] = rms[c] = wantOut[c] = wantRms[c] = std::vector<double>(size_t(n));
        alone[c].shaper.processInput(x[c].data(), wantOut[c].data(), wantRms[c].data(), n);
    }
    const double* const ins[2] = {x[0].data(), x[1].data()};
    double* const outs[2] = {out[0].data(), out[1].data()};
    double* const tracks[2] = {rms[0].data(), rms[1].data()};
    pair[0].shaper.processInputPair(pair[1].shaper, ins, outs, tracks, n);
    for (int32_t c = 0; c < 2; ++c) {
        EXPECT_TRUE(sameBits(out[c], wantOut[c])) << c;
        EXPECT_TRUE(sameBits(rms[c], wantRms[c])) << c;
        for (double v : out[c])
            ASSERT_LT(std::fabs(v), 1e4) << c;
    }
}

// Channels 0, 1 and 2 in group 0 (0 and 1 pair, 2 runs alone), channel 3
// alone in group 1: every channel gets the bits of a shaper of its own.
TEST_F(TerminalFixture, SatFNInputHalvesPairUpWithinTheirGroup)
{
    constexpr int32_t kBlocks = 9;
    TestSource source(pool, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 1, 0}});
    auto signal = [](int64_t i, int32_t c) { return (0.2 + 0.25 * c) * std::sin((0.01 + 0.003 * c) * double(i)); };
    source.signal = signal;
    CModSatFN inputHalf;
    setUpTerminal(inputHalf, {0.015, true, false}, {});
    TestSink sink(pool);
    source.connectOutput(&inputHalf, 0, 0);
    inputHalf.connectOutput(&sink, 0, 0);
    for (int b = 0; b < kBlocks; ++b) {
        source.process();
        inputHalf.process();
        sink.process();
    }
    const int32_t n = kBlocks * kTestFrames;
    for (int32_t c = 0; c < 4; ++c) {
        CSatFNShaper shaper; // module defaults
        const size_t length = static_cast<size_t>(n);
        std::vector<double> buffer(4096), x(length), rms(length), want(length);
        shaper.setup(CSatFNShaper::windowLength(shaper.settings.rmsTime, kTestRate), buffer.data());
        for (int32_t i = 0; i < n; ++i)
            x[size_t(i)] = signal(i, c);
        shaper.processInput(x.data(), want.data(), rms.data(), n);
        EXPECT_TRUE(sameBits(sink.channel(c), want)) << "channel " << c;
    }
    source.disconnect();
    inputHalf.disconnect();
}

// --- the biquad, first-order and half-band operations

enum class EOpFamily { kBiquad, kFirstOrder, kHalfBand };

struct OpCase {
    const CDCDAWOpSet& set;
    std::vector<double> left, right; // coefficient blocks of the two channels
    EOpFamily family;
};

// K all-pass coefficients of chain A, then K of chain B, all within (0, 1).
std::vector<double> halfBandBlock(int k, double spread)
{
    std::vector<double> c;
    for (int j = 0; j < 2 * k; ++j)
        c.push_back(0.05 + spread * double(j + 1) / double(2 * k + 1));
    return c;
}

std::vector<OpCase> opCases()
{
    const std::vector<double> bqL = {0.3, -0.41, 0.2, -1.62, 0.71}, bqR = {0.9, 0.12, -0.33, -1.1, 0.45};
    const std::vector<double> foL = {1.0, -0.97, -0.98}, foR = {1.0, -0.5, -0.9};
    using B = CDCDAWBiquadForm;
    using F = CDCDAWFirstOrderForm;
    std::vector<OpCase> cases;
    for (B form : {B::kGeneral, B::kLowPass, B::kHighPass, B::kBandPass, B::kNotch})
        cases.push_back({biquadOpSet(form), bqL, bqR, EOpFamily::kBiquad});
    for (F form : {F::kLowPass, F::kHighPass, F::kHighPassGain})
        cases.push_back({firstOrderOpSet(form), foL, foR, EOpFamily::kFirstOrder});
    for (int k = 1; k <= kDCDAWHalfBandMaxSections; ++k)
        cases.push_back({*halfBandOpSet(k), halfBandBlock(k, 0.9), halfBandBlock(k, 0.6), EOpFamily::kHalfBand});
    return cases;
}

bool runPair(const OpCase& c, void* left, void* right, const double* const in[2], double* const out[2], int32_t n)
{
    switch (c.family) {
    case EOpFamily::kBiquad:
        return processBiquadPair(*c.set.process, left, right, in, out, n);
    case EOpFamily::kFirstOrder:
        return processFirstOrderPair(*c.set.process, left, right, in, out, n);
    case EOpFamily::kHalfBand:
        return processHalfBandPair(*c.set.process, left, right, in, out, n);
    }
    return false;
}

// Blocks of odd and even length (the half band's two history sets swap with
// an odd one), the third with an infinity in one channel.
void checkPairGivesEachChannelsBits(const OpCase& c)
{
    const int32_t lengths[] = {301, 1, 64, 2};
    std::vector<double> pair[2], alone[2];
    std::vector<double> coefficients[2] = {c.left, c.right};
    for (int32_t ch = 0; ch < 2; ++ch) {
        pair[ch] = alone[ch] = std::vector<double>(c.set.stateSize / sizeof(double) + 1, 0.0);
        runOp(*c.set.init, int32_t(coefficients[ch].size()), pair[ch].data(), coefficients[ch].data(), nullptr, kRate);
        runOp(*c.set.init, int32_t(coefficients[ch].size()), alone[ch].data(), coefficients[ch].data(), nullptr,
              kRate);
    }
    for (int32_t block = 0; block < 4; ++block) {
        const int32_t n = lengths[block];
        std::vector<double> x[2] = {test::uniformNoise(size_t(n), uint32_t(10 + block)),
                                    scaled(test::uniformNoise(size_t(n), uint32_t(20 + block)), 1e3)};
        if (block == 2)
            x[0][7] = std::numeric_limits<double>::infinity(); // the memory restarts after the block
        std::vector<double> out[2] = {std::vector<double>(size_t(n)), std::vector<double>(size_t(n))};
        std::vector<double> want[2] = {std::vector<double>(size_t(n)), std::vector<double>(size_t(n))};
        const double* const ins[2] = {x[0].data(), x[1].data()};
        double* const outs[2] = {out[0].data(), out[1].data()};
        ASSERT_TRUE(runPair(c, pair[0].data(), pair[1].data(), ins, outs, n));
        for (int32_t ch = 0; ch < 2; ++ch) {
            runOp(*c.set.process, n, want[ch].data(), alone[ch].data(), x[ch].data());
            EXPECT_TRUE(sameBits(out[ch], want[ch])) << "block " << block << ", channel " << ch;
            EXPECT_TRUE(sameBits(pair[ch], alone[ch])) << "state, block " << block << ", channel " << ch;
        }
    }
}

TEST(ChannelPair, FilterOperationPairsGiveEachChannelsBits)
{
    for (uint32_t level : test::machineLevels()) {
        const test::CForcedLevel forced(level);
        for (const OpCase& c : opCases()) {
            SCOPED_TRACE(std::string(c.set.process->name) + " at level " + std::to_string(level));
            checkPairGivesEachChannelsBits(c);
        }
    }
}

TEST(ChannelPair, FilterOperationPairsLeaveFadesAndOtherOperationsAlone)
{
    constexpr int32_t kN = 16;
    const std::vector<double> x(kN, 0.5);
    std::vector<double> y0(kN, -7.0), y1(kN, -7.0);
    const double* const ins[2] = {x.data(), x.data()};
    double* const outs[2] = {y0.data(), y1.data()};
    for (const OpCase& c : opCases()) {
        if (c.family == EOpFamily::kHalfBand)
            continue; // no fades
        SCOPED_TRACE(c.set.process->name);
        std::vector<double> state[2];
        for (auto& s : state) {
            s = std::vector<double>(c.set.stateSize / sizeof(double) + 1, 0.0);
            std::vector<double> k = c.left;
            runOp(*c.set.init, int32_t(k.size()), s.data(), k.data(), nullptr, kRate);
        }
        std::vector<double> next = c.right;
        runOp(*c.set.update, int32_t(next.size()), state[1].data(), next.data(), nullptr, kRate);
        const std::vector<double> before = state[1];
        EXPECT_FALSE(runPair(c, state[0].data(), state[1].data(), ins, outs, kN));
        EXPECT_TRUE(sameBits(state[1], before));
        EXPECT_EQ(y0[0], -7.0);
    }
    // No pair routine takes another kind's records.
    std::vector<double> a(128, 0.0), b(128, 0.0);
    EXPECT_FALSE(
        processBiquadPair(*firstOrderOpSet(CDCDAWFirstOrderForm::kLowPass).process, a.data(), b.data(), ins, outs, kN));
    EXPECT_FALSE(
        processFirstOrderPair(*biquadOpSet(CDCDAWBiquadForm::kGeneral).process, a.data(), b.data(), ins, outs, kN));
    EXPECT_FALSE(
        processHalfBandPair(*biquadOpSet(CDCDAWBiquadForm::kGeneral).process, a.data(), b.data(), ins, outs, kN));
    EXPECT_FALSE(processBiquadPair(*halfBandProcessOp(5), a.data(), b.data(), ins, outs, kN));
    EXPECT_EQ(y0[0], -7.0);
}

} // namespace
} // namespace zel
