// The level groups' own real transforms up to their medium orders: bit
// identity where the arithmetic is the same, the rules of the work buffer,
// the recombinations' edges, the table layout of the half-size-kernel
// orders, and the accuracy against the plain level. Specs, initialisation
// and work buffers are allocated at exactly the reported sizes, so that
// AddressSanitizer reports any overrun.
#include "fft/AlignedMalloc.h"
#include "fft/FftMedium.h"
#include "fft/FftSizes.h"
#include "fft/FftSmallKernels.h"
#include "fft/FftSpec.h"

#include "FftLevelTest.h"
#include "support/TestNoise.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <memory>

namespace zel::test {
namespace {

const int32_t kFlags[] = {kFftScaleForward, kFftScaleInverse, kFftScaleBoth, kFftScaleNone};

const CFftSizeRules& rulesOf(uint32_t level)
{
    const CFftSizeRules* rules[] = {&kFftSizeRulesSse3, &kFftSizeRulesSse3, &kFftSizeRulesSsse3,
                                    &kFftSizeRulesSse41, &kFftSizeRulesAvx};
    return *rules[level];
}

struct CFreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using CBlock = std::unique_ptr<unsigned char, CFreeDeleter>;

CBlock exactBlock(size_t bytes)
{
    return CBlock(static_cast<unsigned char*>(std::malloc(bytes > 0 ? bytes : 1)));
}

// A spec of one level's members in blocks of exactly the reported sizes
// (the work block too, for the transforms that are given one).
class CExactSpec {
public:
    CExactSpec(const CFftLevelMembers& members, int32_t order, int32_t flag) : members_(members)
    {
        EXPECT_EQ(members.fftRealGetSize(order, flag, 1, &specSize_, &initSize_, &workSize_), kFftOk);
        memory_ = exactBlock(specSize_);
        CBlock init = exactBlock(initSize_);
        work_ = exactBlock(workSize_);
        status_ = members.fftRealInit(&spec_, order, flag, 1, memory_.get(), initSize_ > 0 ? init.get() : nullptr);
    }

    int32_t status() const { return status_; }
    const void* spec() const { return spec_; }
    const CFftSpecHeader& header() const { return *static_cast<const CFftSpecHeader*>(spec_); }
    unsigned char* work() { return workSize_ > 0 ? work_.get() : nullptr; }
    uint32_t workSize() const { return workSize_; }

    int32_t forward(const double* src, double* dst, void* work) const
    {
        return members_.fftRealForward(src, dst, spec_, work);
    }
    int32_t inverse(const double* src, double* dst, void* work) const
    {
        return members_.fftRealInverse(src, dst, spec_, work);
    }
    int32_t transform(EFftDirection direction, const double* src, double* dst, void* work) const
    {
        return direction == EFftDirection::Forward ? forward(src, dst, work) : inverse(src, dst, work);
    }

private:
    const CFftLevelMembers& members_;
    uint32_t specSize_ = 0, initSize_ = 0, workSize_ = 0;
    CBlock memory_, work_;
    void* spec_ = nullptr;
    int32_t status_ = kFftNullPointer;
};

// N doubles at `offset` bytes past a 64-byte boundary.
class CDoubles {
public:
    CDoubles(const std::vector<double>& values, size_t offset)
        : raw_(static_cast<unsigned char*>(std::aligned_alloc(64, (values.size() * 8 + offset + 63) / 64 * 64))),
          data_(reinterpret_cast<double*>(raw_.get() + offset)), size_(values.size())
    {
        std::copy(values.begin(), values.end(), data_);
    }
    double* data() const { return data_; }
    std::vector<double> values() const { return std::vector<double>(data_, data_ + size_); }

private:
    CBlock raw_;
    double* data_;
    size_t size_;
};

std::vector<double> signalOf(int32_t order, uint32_t seed)
{
    return uniformNoise(size_t(1) << order, seed + uint32_t(order));
}

// The result of one transform of a level's members, out of place on
// 64-byte aligned arrays with a kept work buffer.
std::vector<double> transformed(const CFftLevelMembers& members, int32_t order, int32_t flag,
                                EFftDirection direction, const std::vector<double>& input)
{
    CExactSpec spec(members, order, flag);
    EXPECT_EQ(spec.status(), kFftOk);
    const CDoubles src(input, 0), dst(input, 0);
    EXPECT_EQ(spec.transform(direction, src.data(), dst.data(), spec.work()), kFftOk);
    return dst.values();
}

using MediumTransform = FftLevelTest;
ZEL_FFT_AT_EVERY_LEVEL(MediumTransform);

// In place, out of place and every 8-byte alignment of src and dst give
// the same bits, in both directions, up to the last medium order.
TEST_P(MediumTransform, PlacementAndAlignmentChangeNoBit)
{
    const CFftSizeRules& rules = rulesOf(level());
    for (int32_t order = 2; order <= rules.lastMediumOrder; ++order) {
        for (EFftDirection direction : {EFftDirection::Forward, EFftDirection::Inverse}) {
            const int32_t flag = kFlags[order % 4];
            SCOPED_TRACE(testing::Message() << "order " << order << " flag " << flag << " direction " << int(direction));
            CExactSpec spec(members(), order, flag);
            ASSERT_EQ(spec.status(), kFftOk);
            const std::vector<double> input = signalOf(order, 40);
            const std::vector<double> reference = transformed(members(), order, flag, direction, input);
            struct Placement {
                size_t srcOffset, dstOffset;
                bool inPlace;
            };
            for (const Placement& p : {Placement{8, 0, false}, Placement{0, 8, false}, Placement{24, 40, false},
                                       Placement{0, 0, true}, Placement{8, 8, true}}) {
                const CDoubles src(input, p.srcOffset), dst(input, p.dstOffset);
                double* out = p.inPlace ? src.data() : dst.data();
                ASSERT_EQ(spec.transform(direction, src.data(), out, spec.work()), kFftOk);
                const std::vector<double> result(out, out + input.size());
                EXPECT_EQ(result, reference) << "src +" << p.srcOffset << " dst +" << p.dstOffset
                                             << (p.inPlace ? " in place" : "");
                if (!p.inPlace) {
                    EXPECT_EQ(src.values(), input) << "the source was written";
                }
            }
        }
    }
}

// Levels whose arithmetic is the same give the same bits: levels 0 and 1
// everywhere, levels 0 to 3 at orders 10 and 13 (the same radices), levels
// 2 and 3 up to order 16; at 17 only level 2 recombines in two levels.
TEST(MediumTransformLevels, LevelsOfTheSameArithmeticGiveTheSameBits)
{
    struct Case {
        uint32_t levelA, levelB;
        int32_t firstOrder, lastOrder;
        bool identical;
    };
    const Case cases[] = {
        {0, 1, 0, 15, true}, {0, 2, 10, 10, true}, {0, 3, 10, 10, true}, {1, 2, 13, 13, true},
        {1, 3, 13, 13, true}, {2, 3, 7, 16, true}, {2, 3, 17, 17, false}, {1, 2, 7, 7, false},
    };
    for (const Case& c : cases) {
        if (!levelAvailable(c.levelA) || !levelAvailable(c.levelB))
            continue;
        const CFftLevelMembers& a = fftLevelMembers(c.levelA);
        const CFftLevelMembers& b = fftLevelMembers(c.levelB);
        for (int32_t order = c.firstOrder; order <= c.lastOrder; ++order) {
            for (EFftDirection direction : {EFftDirection::Forward, EFftDirection::Inverse}) {
                SCOPED_TRACE(testing::Message() << "levels " << c.levelA << " and " << c.levelB << " order " << order
                                                << " direction " << int(direction));
                const std::vector<double> input = signalOf(order, 50);
                const std::vector<double> ra = transformed(a, order, kFftScaleNone, direction, input);
                const std::vector<double> rb = transformed(b, order, kFftScaleNone, direction, input);
                EXPECT_EQ(ra == rb, c.identical);
                double largest = 0, worst = 0;
                for (size_t i = 0; i < ra.size(); ++i) {
                    largest = std::max(largest, std::fabs(ra[i]));
                    worst = std::max(worst, std::fabs(ra[i] - rb[i]));
                }
                EXPECT_LE(worst, 4 * order * std::ldexp(largest, -52)) << "beyond rounding";
            }
        }
    }
}

// The recombinations compute lane by lane the same operations: level 4's
// four bins a vector give the bits of level 2's two (both take the
// two-level form from order 17), on the same tables.
TEST(MediumTransformLevels, RecombinationsOfLevels2And4GiveTheSameBits)
{
    if (!levelAvailable(kCpuLevelSsse3) || !levelAvailable(kCpuLevelAvx))
        GTEST_SKIP() << "this processor lacks level 2 or 4";
    const CFftMediumMembers& two = fftMediumMembers(kCpuLevelSsse3);
    const CFftMediumMembers& four = fftMediumMembers(kCpuLevelAvx);
    for (int32_t order = 5; order <= 18; ++order) {
        SCOPED_TRACE(testing::Message() << "order " << order);
        CExactSpec spec(fftLevelMembers(kCpuLevelAvx), order, kFftScaleNone);
        ASSERT_EQ(spec.status(), kFftOk);
        const auto* forwardTable = static_cast<const double*>(spec.header().forwardRecombination);
        const auto* inverseTable = static_cast<const double*>(spec.header().inverseRecombination);
        const std::vector<double> input = signalOf(order, 90);
        const int32_t half = int32_t(input.size() / 2);
        std::vector<double> a = input, b = input;
        two.recombineForward(a.data(), half, 1, forwardTable);
        four.recombineForward(b.data(), half, 1, forwardTable);
        EXPECT_EQ(a, b) << "forward";
        a = b = std::vector<double>(input.size(), 0.0);
        two.recombineInverse(input.data(), a.data(), half, -1, inverseTable);
        four.recombineInverse(input.data(), b.data(), half, -1, inverseTable);
        EXPECT_EQ(a, b) << "inverse";
    }
}

// The allocation function's calls, and a way to make it fail.
std::atomic<int> gAllocations{0}, gReleases{0};
std::atomic<bool> gFailAllocation{false};

void* countingAllocate(size_t bytes)
{
    ++gAllocations;
    return gFailAllocation ? nullptr : std::malloc(bytes);
}

void countingRelease(void* block)
{
    ++gReleases;
    std::free(block);
}

class CCountingAllocator {
public:
    CCountingAllocator()
    {
        gAllocations = 0;
        gReleases = 0;
        gFailAllocation = false;
        alignedSetAllocator(countingAllocate, countingRelease);
    }
    ~CCountingAllocator() { alignedSetAllocator(nullptr, nullptr); }
};

constexpr unsigned char kWorkPattern = 0xA5;

// Whether any byte of [from, to) of the work block differs from the pattern.
bool touched(const unsigned char* work, size_t from, size_t to)
{
    return std::any_of(work + from, work + to, [](unsigned char b) { return b != kWorkPattern; });
}

// The work buffer: untouched out of place into an aligned dst, used in
// place and into a dst off the pass buffer's alignment, used from its next
// 64-byte boundary only; with none given, one allocated and freed per call
// on medium orders, and a failed allocation reported with dst untouched.
// Small-kernel and half-size-kernel orders need none.
TEST_P(MediumTransform, WorkBufferRules)
{
    const CFftSizeRules& rules = rulesOf(level());
    const size_t passAlignment = level() == kCpuLevelAvx ? 32 : 16;
    CCountingAllocator counting;
    for (int32_t order = 0; order <= rules.lastMediumOrder; ++order) {
        const bool medium = order > rules.lastHalfKernelOrder;
        for (EFftDirection direction : {EFftDirection::Forward, EFftDirection::Inverse}) {
            SCOPED_TRACE(testing::Message() << "order " << order << " direction " << int(direction));
            CExactSpec spec(members(), order, kFftScaleNone);
            ASSERT_EQ(spec.status(), kFftOk);
            EXPECT_EQ(spec.workSize() > 0, medium);
            const std::vector<double> input = signalOf(order, 60);
            // a work block of the reported size (at least one 64-byte
            // boundary's slack), given 8 bytes past a boundary
            const size_t workBytes = std::max<size_t>(spec.workSize(), 64) + 64;
            CBlock work(static_cast<unsigned char*>(std::aligned_alloc(64, workBytes)));
            unsigned char* given = work.get() + 8;
            const size_t boundary = 56; // offset of given's next 64-byte boundary in the block

            auto run = [&](size_t srcOffset, size_t dstOffset, bool inPlace, void* workArgument) {
                std::memset(work.get(), kWorkPattern, workBytes);
                const CDoubles src(input, srcOffset), dst(input, dstOffset);
                double* out = inPlace ? src.data() : dst.data();
                EXPECT_EQ(spec.transform(direction, src.data(), out, workArgument), kFftOk);
            };
            if (direction == EFftDirection::Forward || !medium) {
                run(0, 0, false, given);
                EXPECT_FALSE(touched(work.get(), 0, workBytes)) << "out of place into an aligned dst";
            }
            run(0, 0, true, given);
            EXPECT_EQ(touched(work.get(), 0, workBytes), medium) << "in place";
            EXPECT_FALSE(touched(work.get(), 0, boundary)) << "below the next 64-byte boundary";
            if (medium) {
                run(0, passAlignment / 2, false, given);
                EXPECT_TRUE(touched(work.get(), boundary, workBytes)) << "dst off the pass buffer's alignment";
            }

            // no work buffer given
            gAllocations = 0;
            gReleases = 0;
            run(0, 0, true, nullptr);
            EXPECT_EQ(gAllocations.load(), medium ? 1 : 0);
            EXPECT_EQ(gReleases.load(), gAllocations.load());
            gFailAllocation = true;
            const CDoubles src(input, 0);
            std::vector<double> dst(input.size(), 3.5);
            EXPECT_EQ(spec.transform(direction, src.data(), dst.data(), nullptr), medium ? kFftNoMemory : kFftOk);
            if (medium) {
                EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](double v) { return v == 3.5; }))
                    << "dst written by a failed call";
            }
            gFailAllocation = false;
        }
    }
}

// Bin 0 is never written; bin N/4 becomes exactly conj Z[N/4] (forward) or
// 2 conj X[N/4] (inverse) where the table has its one-level form.
TEST_P(MediumTransform, RecombinationsKeepBinZeroAndMirrorTheMiddleBin)
{
    const CFftSizeRules& rules = rulesOf(level());
    const CFftMediumMembers& medium = fftMediumMembers(level());
    for (int32_t order = rules.lastSmallOrder + 1; order <= rules.lastMediumOrder; ++order) {
        SCOPED_TRACE(testing::Message() << "order " << order);
        CExactSpec spec(members(), order, kFftScaleNone);
        ASSERT_EQ(spec.status(), kFftOk);
        const std::vector<double> input = signalOf(order, 70);
        const size_t n = input.size(), middle = n / 2; // bin N/4 at doubles N/2, N/2 + 1
        const bool oneLevel = order < rules.twoLevelRecombineFrom;
        const int32_t half = int32_t(n / 2);

        std::vector<double> data = input;
        data[0] = 17.0;
        data[1] = -19.0;
        medium.recombineForward(data.data(), half, 1, static_cast<const double*>(spec.header().forwardRecombination));
        EXPECT_EQ(data[0], 17.0);
        EXPECT_EQ(data[1], -19.0);
        if (oneLevel) {
            EXPECT_EQ(data[middle], input[middle]);
            EXPECT_EQ(data[middle + 1], -input[middle + 1]);
        } else {
            EXPECT_NEAR(data[middle], input[middle], 1e-15);
            EXPECT_NEAR(data[middle + 1], -input[middle + 1], 1e-15);
        }

        std::vector<double> out(n, 23.0);
        medium.recombineInverse(input.data(), out.data(), half, -1,
                                static_cast<const double*>(spec.header().inverseRecombination));
        EXPECT_EQ(out[0], 23.0);
        EXPECT_EQ(out[1], 23.0);
        if (oneLevel) {
            EXPECT_EQ(out[middle], 2 * input[middle]);
            EXPECT_EQ(out[middle + 1], -2 * input[middle + 1]);
        }
        // in place gives the same
        std::vector<double> inPlace = input;
        medium.recombineInverse(inPlace.data(), inPlace.data(), half, -1,
                                static_cast<const double*>(spec.header().inverseRecombination));
        EXPECT_TRUE(std::equal(inPlace.begin() + 2, inPlace.end(), out.begin() + 2));
    }
}

// The half-size complex transform alone, on the spec's tables: a unit
// impulse gives all ones and a constant gives n at position 0, exactly, in
// both directions, in place and out of place; its √½ is 0x3FE6A09E667F3BCC.
TEST_P(MediumTransform, HalfSizeTransformOfImpulseAndConstant)
{
    const CFftSizeRules& rules = rulesOf(level());
    const CFftMediumMembers& medium = fftMediumMembers(level());
    for (int32_t order = rules.lastHalfKernelOrder + 1; order <= rules.lastMediumOrder; ++order) {
        SCOPED_TRACE(testing::Message() << "order " << order);
        CExactSpec spec(members(), order, kFftScaleNone);
        ASSERT_EQ(spec.status(), kFftOk);
        const auto* twiddles = static_cast<const double*>(spec.header().complexTwiddles);
        const auto* bitRev = static_cast<const uint32_t*>(spec.header().tableStart);
        double* work = fftAlignUp(reinterpret_cast<double*>(spec.work()));
        const int64_t n = int64_t(1) << (order - 1);
        for (FftHalfCplx transform : {medium.halfCplxForward, medium.halfCplxInverse}) {
            std::vector<double> impulse(size_t(2 * n), 0.0), constant(size_t(2 * n), 0.0), out(size_t(2 * n));
            impulse[0] = 1.0;
            for (int64_t j = 0; j < n; ++j)
                constant[size_t(2 * j)] = 1.0;
            transform(impulse.data(), out.data(), n, twiddles, bitRev, work);
            for (int64_t k = 0; k < n; ++k) {
                ASSERT_EQ(out[size_t(2 * k)], 1.0) << "impulse, bin " << k;
                ASSERT_EQ(out[size_t(2 * k + 1)], 0.0) << "impulse, bin " << k;
            }
            transform(constant.data(), constant.data(), n, twiddles, bitRev, work);
            EXPECT_EQ(constant[0], double(n));
            for (size_t i = 1; i < constant.size(); ++i)
                ASSERT_EQ(std::fabs(constant[i]), 0.0) << "constant, double " << i;
            // an impulse at n/8 turns bin 1 by an eighth of a turn: √½ as
            // these kernels hold it, one unit below the rounded value
            impulse[0] = 0.0;
            impulse[size_t(2 * (n / 8))] = 1.0;
            transform(impulse.data(), out.data(), n, twiddles, bitRev, work);
            EXPECT_EQ(std::bit_cast<uint64_t>(out[2]), 0x3FE6A09E667F3BCCull);
            EXPECT_EQ(std::fabs(out[3]), out[2]);
        }
    }
}

// The half-size-kernel orders carry only the recombination tables: the
// forward one at the first 64-byte boundary after the header (byte 192),
// the inverse one 4 N bytes later.
TEST_P(MediumTransform, HalfKernelOrdersCarryOnlyTheRecombinationTables)
{
    const CFftSizeRules& rules = rulesOf(level());
    for (int32_t order = rules.lastSmallOrder + 1; order <= rules.lastHalfKernelOrder; ++order) {
        SCOPED_TRACE(testing::Message() << "order " << order);
        CExactSpec spec(members(), order, kFftScaleBoth);
        ASSERT_EQ(spec.status(), kFftOk);
        const auto* bytes = static_cast<const unsigned char*>(spec.spec());
        EXPECT_EQ(spec.header().tableStart, nullptr);
        EXPECT_EQ(spec.header().complexTwiddles, nullptr);
        EXPECT_EQ(spec.header().workSize, 0);
        EXPECT_EQ(spec.header().forwardRecombination, bytes + 192);
        EXPECT_EQ(spec.header().inverseRecombination, bytes + 192 + (4 << order));
        // records of k = 1, 3, ...: the first forward record's 0.5 cos(2 pi/N)
        const auto* forward = static_cast<const double*>(spec.header().forwardRecombination);
        EXPECT_NEAR(forward[0], 0.5 * std::cos(2 * M_PI / double(1 << order)), 1e-16);
    }
}

// One table over order x direction x flag: every value within 4 n 2^-52 of
// the largest value of the plain level's result, and forward then inverse
// back to N x (flag 8) or x.
TEST_P(MediumTransform, AccurateAgainstThePlainLevelAndRoundTrips)
{
    const CFftSizeRules& rules = rulesOf(level());
    for (int32_t order = 0; order <= rules.lastMediumOrder; ++order) {
        const std::vector<double> input = signalOf(order, 80);
        const size_t n = input.size();
        for (int32_t flag : kFlags) {
            std::vector<double> forward;
            for (EFftDirection direction : {EFftDirection::Forward, EFftDirection::Inverse}) {
                SCOPED_TRACE(testing::Message() << "order " << order << " flag " << flag << " direction "
                                                << int(direction));
                const std::vector<double> ours = transformed(members(), order, flag, direction, input);
                const std::vector<double> plainResult = transformed(plain(), order, flag, direction, input);
                double largest = 0, worst = 0;
                for (size_t i = 0; i < n; ++i) {
                    largest = std::max(largest, std::fabs(plainResult[i]));
                    worst = std::max(worst, std::fabs(ours[i] - plainResult[i]));
                }
                EXPECT_LE(worst, 4 * std::max(order, 1) * std::ldexp(largest, -52));
                if (direction == EFftDirection::Forward)
                    forward = ours;
            }
            SCOPED_TRACE(testing::Message() << "round trip of order " << order << " flag " << flag);
            const std::vector<double> back = transformed(members(), order, flag, EFftDirection::Inverse, forward);
            const double gain = flag == kFftScaleNone ? double(n) : 1.0;
            double worst = 0;
            for (size_t i = 0; i < n; ++i)
                worst = std::max(worst, std::fabs(back[i] - gain * input[i]));
            EXPECT_LE(worst, 8 * std::max(order, 1) * std::ldexp(gain, -52));
        }
    }
}

} // namespace
} // namespace zel::test
