// The gain module run by hand: unity passes the block itself, other factors
// multiply, polarity, mute with noise, and a stored zero.
#include "Audio/Modules/CModGain.h"
#include "ModuleTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zel;
using namespace zel::test;

namespace {

// Runs the gain module on one 64-frame block per table row and judges the block it puts out. A row
// binds just the parameters it names, the module reads them, and process() runs once. The result
// is then checked by pointer, sample by sample, or as noise. The second test asks the unity check
// directly, without a module.
constexpr int32_t kGainFrames = 64;

struct TestGain : CModGainModule {
    using CModGainModule::gain_;
    using CModGainModule::mute_;
    using CModGainModule::phaseInvert_;
};

enum class EExpect { SameBlock, Scaled, Noise, Zeros };

TEST(GainModule, FactorMuteAndInvertDecideTheOutput)
{
    struct Case {
        const char* label;
        double gain;
        double mute;        // < 0: unbound
        double invert;      // < 0: unbound
        EExpect expect;
        double factor;
    };
    // This is the next double above 1, one step of 2^-52. 1 + 1e-15 rounds to five such steps, so
    // the rows place the tolerance between one step and five.
    const double nextAboveOne = 1.0 + std::numeric_limits<double>::epsilon();
    const Case cases[] = {
        {"unbound: unity", std::nan(""), -1, -1, EExpect::SameBlock, 1.0},
        {"1 + 2^-52 counts as unity", nextAboveOne, -1, -1, EExpect::SameBlock, 1.0},
        {"1 + 1e-15 multiplies", 1.0 + 1e-15, -1, -1, EExpect::Scaled, 1.0 + 1e-15},
        {"0.5 multiplies", 0.5, 0.0, 0.0, EExpect::Scaled, 0.5},
        {"+6 dB", 1.995, -1, -1, EExpect::Scaled, 1.995},
        {"phase-invert with gain 1 negates", 1.0, -1, 1.0, EExpect::Scaled, -1.0},
        {"mute 0.5 mutes", 2.0, 0.5, -1, EExpect::Noise, 0.0},
        {"mute 0.49 does not", 2.0, 0.49, -1, EExpect::Scaled, 2.0},
        {"stored gain 0 gives exact zeros", 0.0, 0.0, -1, EExpect::Zeros, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CAudioBufferPool pool;
        ModuleInput in(pool, kGainFrames, 0, 0);
        TestGain m;
        wireModule(m, pool, in, kGainFrames);
        m.init();
        // The module gets raw pointers into these storages, so they must outlive process().
        auto gain = makeStorage({{c.gain}});
        auto mute = makeStorage({{c.mute}});
        auto invert = makeStorage({{c.invert}});
        // NaN marks an unbound gain because 0 is a real value that has a row of its own.
        if (!std::isnan(c.gain))
            m.gain_.values = gain.get();
        if (c.mute >= 0)
            m.mute_.values = mute.get();
        if (c.invert >= 0)
            m.phaseInvert_.values = invert.get();
        readAll(m);
        m.process();
        double* out = m.outputs[0].block;
        ASSERT_NE(out, nullptr);
        switch (c.expect) {
        case EExpect::SameBlock:
            EXPECT_EQ(out, in.record.block);
            // Input and output hold the same block, one reference each; the release below gives
            // back the output's.
            EXPECT_EQ(CAudioBufferPool::header(out)->refCount, 2);
            break;
        case EExpect::Scaled:
            EXPECT_NE(out, in.record.block);
            for (int32_t i = 0; i < kGainFrames; ++i)
                ASSERT_EQ(out[i], in.record.block[i] * c.factor) << i;
            // The logarithm of a negative factor is NaN, so the polarity row skips this check. For
            // 1.995 both sides are about 5.999 dB.
            if (c.factor > 0) {
                EXPECT_NEAR(20 * std::log10(std::fabs(out[10] / in.record.block[10])), 20 * std::log10(c.factor), 1e-9);
            }
            break;
        case EExpect::Noise:
            EXPECT_TRUE(isDenormNoise(out, kGainFrames));
            break;
        case EExpect::Zeros:
            for (int32_t i = 0; i < kGainFrames; ++i)
                ASSERT_EQ(out[i], 0.0);
            break;
        }
        CAudioBufferPool::release(out);
    }
}

TEST(GainModule, UnityToleranceIsRelative)
{
    EXPECT_TRUE(CModGainModule::nearUnity(1.0));
    EXPECT_TRUE(CModGainModule::nearUnity(1.0 + 0x1p-52));
    EXPECT_FALSE(CModGainModule::nearUnity(1.0 + 1e-15));
    EXPECT_FALSE(CModGainModule::nearUnity(-1.0));
    EXPECT_FALSE(CModGainModule::nearUnity(0.0));
}

} // namespace
