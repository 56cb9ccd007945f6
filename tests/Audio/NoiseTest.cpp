// Anti-denormal noise: the generator's sequence from a known seed, the sample
// mapping, the range, the grouping of outputs into samples, and the guard
// that switches flush-to-zero and denormals-are-zero on.
#include "Audio/Env/CDenormalGuard.h"
#include "Audio/Modules/CDenormNoise.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace zel;

namespace {

CDenormNoise seeded()
{
    CDenormNoise state;
    state.seed(1);
    return state;
}

TEST(DenormNoise, KnownSequenceFromSeedOne)
{
    CDenormNoise state = seeded();
    EXPECT_EQ(state.next(), 0x14a8e390e8213189ull);
    EXPECT_EQ(state.next(), 0xc4a38b067c252e39ull);

    state = seeded();
    double out[4];
    fillDenormNoise(state, out, 4);
    EXPECT_EQ(out[0], -1.393815618477845e-13);
    EXPECT_EQ(out[1], 1.8497009479645499e-13);
    EXPECT_EQ(out[2], 1.7685852782278744e-13);
    EXPECT_EQ(out[3], -1.9068080447937064e-13);
}

// Every length from 1 to 9 takes the eights, the four and the tail in turn:
// the samples equal the parts of the outputs, lowest part first, and the
// state advances by one output per started group of four.
TEST(DenormNoise, LengthsCoverEveryGroupingPath)
{
    for (int32_t n = 1; n <= 9; ++n) {
        SCOPED_TRACE(n);
        CDenormNoise state = seeded();
        std::vector<double> out(size_t(n) + 1, 7.0);
        fillDenormNoise(state, out.data(), n);
        EXPECT_EQ(out[size_t(n)], 7.0) << "written past the end";

        CDenormNoise reference = seeded();
        uint64_t word = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (i % 4 == 0)
                word = reference.next();
            const double expected = double((word >> (16 * (i % 4))) & 0xFFFF) * 0x1p-57 - 0x1p-42;
            EXPECT_EQ(out[size_t(i)], expected) << "sample " << i;
        }
        EXPECT_EQ(state.s0, reference.s0);
        EXPECT_EQ(state.s1, reference.s1);
        EXPECT_EQ(state.s2, reference.s2);
    }
}

TEST(DenormNoise, SamplesStayInRangeAndAddFollowsTheSameSequence)
{
    CDenormNoise state = seeded();
    std::vector<double> noise(4099);
    fillDenormNoise(state, noise.data(), int32_t(noise.size()));
    for (double v : noise) {
        ASSERT_GE(v, -0x1p-42);
        ASSERT_LE(v, 0x1p-42 - 0x1p-57);
    }

    std::vector<double> source(13), added(13), filled(13);
    std::vector<float> sourceFloat(13);
    for (size_t i = 0; i < source.size(); ++i) {
        source[i] = 0.25 * double(i);
        sourceFloat[i] = float(source[i]);
    }
    CDenormNoise a = seeded(), b = seeded(), c = seeded();
    addDenormNoise(a, source.data(), added.data(), 13);
    fillDenormNoise(b, filled.data(), 13);
    std::vector<double> addedFloat(13);
    addDenormNoiseFloat(c, sourceFloat.data(), addedFloat.data(), 13);
    for (size_t i = 0; i < source.size(); ++i) {
        const double part = (filled[i] + 0x1p-42) / 0x1p-57;
        EXPECT_EQ(added[i], (part * 0x1p-57 + source[i]) - 0x1p-42);
        EXPECT_EQ(addedFloat[i], added[i]);
    }
}

TEST(DenormNoise, ProcessSeedsDifferPerGenerator)
{
    CDenormNoise a, b;
    a.seedFromProcess();
    b.seedFromProcess();
    EXPECT_NE(a.next(), b.next());
}

TEST(DenormalGuard, SetsFlushBitsAndRestoresThePreviousState)
{
    const uint32_t before = CDenormalGuard::currentState();
    {
        CDenormalGuard guard;
        EXPECT_EQ(CDenormalGuard::currentState() & 0x8040u, 0x8040u);
        volatile double tiny = 0x1p-1070; // a denormal: read as zero
        volatile double product = tiny * 1.0;
        EXPECT_EQ(product, 0.0);
        {
            CDenormalGuard inner;
            EXPECT_EQ(inner.savedState() & 0x8040u, 0x8040u);
        }
        EXPECT_EQ(CDenormalGuard::currentState() & 0x8040u, 0x8040u);
    }
    EXPECT_EQ(CDenormalGuard::currentState(), before);
}

} // namespace
