// Every slot of the small-kernel tables of every level, as one table of
// cases (level x direction x kernel x scaling): the plain level's result
// within 4 log2(N) 2^-52 of the largest output, and the bit identities of
// one kernel (in place, unaligned arrays, factor 1.0 and powers of two).
// Then the bits across levels: levels 0 to 3 alike, and level 4 where it
// runs the same operations.
#include "SmallKernelTest.h"

namespace zel::test {
namespace {

struct CSlotCase {
    uint32_t level;
    CSmallSlot slot;
};

std::vector<CSlotCase> everySlot()
{
    std::vector<CSlotCase> cases;
    for (uint32_t level = 0; level < kCpuLevelCount; ++level)
        for (EFftDirection direction : {EFftDirection::Forward, EFftDirection::Inverse})
            for (bool complex : {false, true}) {
                const int count = !complex ? kFftSmallRealKernels
                                  : level == kCpuLevelAvx ? kFftSmallComplexKernelsAvx
                                                          : kFftSmallComplexKernels;
                for (int index = 0; index < count; ++index)
                    for (bool scaled : {false, true})
                        cases.push_back({level, {direction, complex, scaled, index}});
            }
    return cases;
}

class SmallKernelSlot : public ::testing::TestWithParam<CSlotCase> {
protected:
    void SetUp() override
    {
        if (!levelAvailable(level()))
            GTEST_SKIP() << "this processor lacks level " << level();
    }
    uint32_t level() const { return GetParam().level; }
    const CSmallSlot& slot() const { return GetParam().slot; }

    // The slot's result for x into a guarded array `offset` bytes past a
    // 64-byte boundary, out of place or in place.
    std::vector<double> run(const std::vector<double>& x, size_t offset, bool inPlace, double factor,
                            const CSmallSlot& which)
    {
        const size_t bytes = x.size() * sizeof(double);
        CGuardedBuffer src(bytes, offset), dst(bytes, offset);
        std::memcpy(src.data(), x.data(), bytes);
        double* out = inPlace ? src.doubles() : dst.doubles();
        runSmallSlot(level(), which, src.doubles(), out, factor);
        EXPECT_TRUE(src.guardsIntact() && dst.guardsIntact()) << "written outside the array";
        if (!inPlace) {
            EXPECT_TRUE(sameBits(src.doubles(), x.data(), x.size())) << "source changed";
        }
        return std::vector<double>(out, out + x.size());
    }
    std::vector<double> run(const std::vector<double>& x, size_t offset, bool inPlace, double factor)
    {
        return run(x, offset, inPlace, factor, slot());
    }
};

std::string slotCaseName(const ::testing::TestParamInfo<CSlotCase>& info)
{
    return "Level" + std::to_string(info.param.level) + info.param.slot.name();
}

INSTANTIATE_TEST_SUITE_P(EverySlot, SmallKernelSlot, ::testing::ValuesIn(everySlot()), slotCaseName);

const double kFactor = 0.3;

TEST_P(SmallKernelSlot, AgreesWithThePlainLevel)
{
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        const std::vector<double> x = testDoubles(slot().doubles(), seed * 97 + uint32_t(slot().index));
        EXPECT_TRUE(closeToPlain(run(x, 0, false, kFactor).data(), plainSlot(slot(), x, kFactor), slot().points()))
            << "seed " << seed;
    }
}

// In place and out of place, and arrays only 8-byte aligned (or 16 at
// level 4, whose wide kernels test for 32), give the same bits.
TEST_P(SmallKernelSlot, InPlaceAndUnalignedGiveTheSameBits)
{
    const std::vector<double> x = testDoubles(slot().doubles(), 11);
    const std::vector<double> aligned = run(x, 0, false, kFactor);
    for (size_t offset : {0, 8, 16, 24})
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << (inPlace ? " in place" : ""));
            EXPECT_TRUE(sameBits(run(x, offset, inPlace, kFactor).data(), aligned.data(), x.size()));
        }
}

// Factor 1.0 gives the unscaled twin's bits, a power of two those bits
// times the factor.
TEST_P(SmallKernelSlot, PowerOfTwoFactorsScaleExactly)
{
    if (!slot().scaled)
        GTEST_SKIP() << "unscaled";
    const std::vector<double> x = testDoubles(slot().doubles(), 12);
    const std::vector<double> unscaled = run(x, 0, false, 1.0, slot().unscaled());
    for (double factor : {1.0, 0.25, 8.0, 1.0 / 32}) {
        SCOPED_TRACE(factor);
        std::vector<double> expected = unscaled;
        for (double& v : expected)
            v = v * factor;
        EXPECT_TRUE(sameBits(run(x, 8, false, factor).data(), expected.data(), x.size()));
    }
}

// Which slots of level 4 give the bits of levels 0 to 3: the real kernels,
// the complex kernels of 1, 2 and 4 points and the unscaled 32-point one.
bool level4SharesTheBits(const CSmallSlot& slot)
{
    return !slot.complex || slot.index <= 2 || (slot.index == 5 && !slot.scaled);
}

TEST_P(SmallKernelSlot, GivesTheBitsOfLevelZeroWhereItRunsTheSameOperations)
{
    if (level() == kCpuLevelBase || slot().index >= kFftSmallComplexKernels)
        GTEST_SKIP() << "no other level to compare with";
    if (level() == kCpuLevelAvx && !level4SharesTheBits(slot()))
        GTEST_SKIP() << "level 4 agrees within rounding only (checked against the plain level)";
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        const std::vector<double> x = testDoubles(slot().doubles(), seed + 20);
        std::vector<double> levelZero(x.size());
        runSmallSlot(kCpuLevelBase, slot(), x.data(), levelZero.data(), kFactor);
        EXPECT_TRUE(sameBits(run(x, 0, false, kFactor).data(), levelZero.data(), x.size())) << "seed " << seed;
    }
}

} // namespace
} // namespace zel::test
