// The real transforms at every level: the sizes of each level group, the
// order of the argument checks, the spec's header, and the results against a
// long-double DFT (orders 0 to 12) and by round trip and sampled bins above.
#include "fft/FftReal.h"
#include "fft/FftSineTable.h"
#include "fft/FftSizes.h"
#include "fft/FftSpec.h"

#include "FftLevelTest.h"
#include "support/TestNoise.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <utility>

namespace zel::test {
namespace {

using RealTransform = FftLevelTest;
ZEL_FFT_AT_EVERY_LEVEL(RealTransform);

constexpr long double kPiLong = 3.141592653589793238462643383279502884L;
// The three scaling flags must stay in front of kFftScaleNone: the test of the larger orders picks
// one of them with order % 3.
const int32_t kScaleFlags[] = {kFftScaleForward, kFftScaleInverse, kFftScaleBoth, kFftScaleNone};

// The sizes of each level group: spec, init (the same at every level) and
// work bytes, columns for levels 0-1, 2, 3 and 4.
struct CSizeRow {
    // The init size stands outside the groups because it does not depend on the level; spec and
    // work sizes are looked up through groupOf.
    int32_t order;
    uint32_t init;
    struct {
        uint32_t spec, work;
    } group[4];
};
// Init bytes are 0 up to order 10 and 2^(order + 1) + 128 from order 11 on, for example 4096 + 128
// = 4224. Spec and work sizes do not grow steadily with the level: at order 17 the second group
// needs a smaller spec than the first.
const CSizeRow kSizes[] = {
    {0, 0, {{200, 0}, {200, 0}, {200, 0}, {200, 0}}},
    {1, 0, {{200, 0}, {200, 0}, {200, 0}, {200, 0}}},
    {2, 0, {{200, 0}, {200, 0}, {200, 0}, {200, 0}}},
    {3, 0, {{200, 0}, {200, 0}, {200, 0}, {200, 0}}},
    {4, 0, {{200, 0}, {200, 0}, {200, 0}, {200, 0}}},
    {5, 0, {{200, 0}, {200, 0}, {200, 0}, {512, 0}}},
    {6, 0, {{768, 0}, {768, 0}, {768, 0}, {768, 0}}},
    {7, 0, {{2496, 1088}, {2496, 1088}, {2496, 1088}, {1280, 0}}},
    {8, 0, {{4608, 2112}, {4608, 2112}, {4608, 2112}, {4608, 2112}}},
    {9, 0, {{8832, 4160}, {8832, 4160}, {8832, 4160}, {8832, 4160}}},
    {10, 0, {{17280, 8256}, {17280, 8256}, {17280, 8256}, {17280, 8256}}},
    {11, 4224, {{34176, 16448}, {34176, 16448}, {34176, 16448}, {34176, 16448}}},
    {12, 8320, {{67968, 32832}, {67968, 32832}, {67968, 32832}, {67968, 32832}}},
    {13, 16512, {{135552, 65600}, {135552, 65600}, {135552, 65600}, {135552, 65600}}},
    {14, 32896, {{270720, 131136}, {270720, 131136}, {270720, 131136}, {270720, 131136}}},
    {15, 65664, {{541056, 262208}, {541056, 262208}, {541056, 262208}, {541056, 262208}}},
    {16, 131200, {{852352, 32832}, {1081728, 524352}, {1081728, 524352}, {1081728, 524352}}},
    {17, 262272, {{1704320, 65600}, {1132928, 1048640}, {2163072, 1048640}, {1132928, 1048640}}},
    {18, 524416, {{1331584, 131136}, {1233280, 32832}, {3309952, 32832}, {2249088, 2097216}}},
    {19, 1048704, {{2646400, 262208}, {2189696, 65600}, {2189696, 65600}, {2386304, 262208}}},
    {20, 2097280, {{4363136, 131136}, {4361600, 131136}, {4263296, 131136}, {4754816, 524352}}},
    {21, 4194432, {{8705408, 262208}, {8574336, 131136}, {8508800, 131136}, {9491840, 1048640}}},
    {22, 8388736, {{16996736, 262208}, {16999808, 131136}, {16999808, 131136}, {18965888, 2097216}}},
    {23, 16777344, {{33972608, 262208}, {33981824, 262208}, {33981824, 262208}, {33981824, 262208}}},
    {24, 33554560, {{67694976, 262208}, {67945856, 524352}, {67945856, 524352}, {67945856, 524352}}},
    {25, 67108992, {{135369088, 262208}, {135873920, 1048640}, {135873920, 1048640}, {135873920, 1048640}}},
    {26, 134217856, {{270717312, 262208}, {270714240, 131136}, {270714240, 131136}, {271730048, 2097216}}},
    {27, 268435584, {{541413760, 262208}, {541410688, 131136}, {541410688, 131136}, {541607296, 262208}}},
    {28, 536871040, {{1082413440, 262208}, {1082803584, 131136}, {1082705280, 131136}, {1083196800, 524352}}},
};

int groupOf(uint32_t level)
{
    // Levels 0 and 1 share column 0, and levels 2, 3 and 4 map to columns 1, 2 and 3. A higher
    // level would index past the four groups.
    return level <= kCpuLevelSse3 ? 0 : int(level) - 1;
}

// The four operations of the real transforms: the public ones, or the
// members of one slot.
struct CRealOps {
    // Taking the types from the public functions makes a level member with a different signature
    // fail to compile in of().
    decltype(&fftRealGetSize) getSize;
    decltype(&fftRealInit) init;
    decltype(&fftRealForward) forward;
    decltype(&fftRealInverse) inverse;

    static CRealOps publicOps() { return {fftRealGetSize, fftRealInit, fftRealForward, fftRealInverse}; }
    static CRealOps of(const CFftLevelMembers& m)
    {
        return {m.fftRealGetSize, m.fftRealInit, m.fftRealForward, m.fftRealInverse};
    }
};

// A spec built in memory of exactly the size the level reports, `offset`
// bytes past a 64-byte boundary, with guards.
class CTestSpec {
public:
    // Asks for the sizes, allocates exactly those and then runs init, all through the same set of
    // operations, so that sizes and layout belong together. GoogleTest's ASSERT macros cannot be
    // used in a constructor, so tests must check status() before they use the spec.
    CTestSpec(int32_t order, int32_t flag, size_t offset = 0, const CRealOps& ops = CRealOps::publicOps())
    {
        EXPECT_EQ(ops.getSize(order, flag, 1, &specSize_, &initSize_, &workSize_), kFftOk);
        memory_ = std::make_unique<CGuardedBuffer>(specSize_, offset);
        init_.resize(initSize_);
        // The work buffer sits 8 bytes off on purpose, so that the transforms cannot count on its
        // alignment.
        work_ = std::make_unique<CGuardedBuffer>(workSize_, 8);
        // A null init buffer is passed when the reported size is 0, which also checks that init
        // does not ask for one in that case.
        status_ = ops.init(&spec_, order, flag, 1, memory_->data(), initSize_ > 0 ? init_.data() : nullptr);
    }

    int32_t status() const { return status_; }
    const void* spec() const { return spec_; }
    // Valid only after a successful init; until then spec_ is null and this would dereference it.
    const CFftSpecHeader& header() const { return *static_cast<const CFftSpecHeader*>(spec_); }
    // Null when the level reports no work bytes, so the transforms are also called without a
    // buffer where they claim to need none.
    void* work() { return workSize_ > 0 ? work_->data() : nullptr; }
    bool guardsIntact() const { return memory_->guardsIntact() && work_->guardsIntact(); }
    unsigned char* memory() { return memory_->data(); }

private:
    uint32_t specSize_ = 0, initSize_ = 0, workSize_ = 0;
    std::unique_ptr<CGuardedBuffer> memory_, work_;
    std::vector<unsigned char> init_;
    void* spec_ = nullptr;
    // Starts as a failure, so the object never looks usable before init has returned.
    int32_t status_ = kFftNullPointer;
};

// cos and sin of 2 pi j/N, j = 0 ... N - 1, in long double.
std::pair<std::vector<long double>, std::vector<long double>> unitCircle(size_t n)
{
    std::vector<long double> c(n), s(n);
    for (size_t j = 0; j < n; ++j) {
        // The angle is computed from j each time and not accumulated, which keeps rounding errors
        // from growing along the table.
        c[j] = cosl(2 * kPiLong * (long double)j / (long double)n);
        s[j] = sinl(2 * kPiLong * (long double)j / (long double)n);
    }
    return {std::move(c), std::move(s)};
}

// The packed spectrum of x by the definition.
std::vector<long double> naiveForward(const std::vector<double>& x)
{
    const size_t n = x.size();
    const auto [c, s] = unitCircle(n);
    // Sums x[m] times exp(-2 pi i k m/n). Since the exponential has period n in k m, the index is
    // reduced modulo n and one table of n angles serves all bins.
    auto bin = [&](size_t k, long double& re, long double& im) {
        re = im = 0;
        for (size_t m = 0; m < n; ++m) {
            re += x[m] * c[k * m % n];
            im -= x[m] * s[k * m % n];
        }
    };
    std::vector<long double> packed(n);
    long double re, im;
    bin(0, packed[0], im);
    // The Nyquist bin n/2 of a real signal has no imaginary part, so just its real part is kept,
    // in slot 1. A signal of one value has no such bin, and slot 1 does not exist.
    if (n >= 2)
        bin(n / 2, packed[1], im);
    // Bin k goes to slots 2k and 2k + 1, so for n = 4 bin 1 fills slots 2 and 3. The loop is empty
    // for n = 1 and 2. Bins above n/2 are conjugates of these and are not stored.
    for (size_t k = 1; k < n / 2; ++k) {
        bin(k, re, im);
        packed[2 * k] = re;
        packed[2 * k + 1] = im;
    }
    return packed;
}

// The signal of a packed spectrum by the definition.
std::vector<long double> naiveInverse(const std::vector<double>& packed)
{
    const size_t n = packed.size();
    const auto [c, s] = unitCircle(n);
    std::vector<long double> y(n);
    for (size_t m = 0; m < n; ++m) {
        long double sum = packed[0];
        // At the Nyquist frequency the wave alternates between 1 and -1, so the parity of m gives
        // its sign.
        if (n >= 2)
            sum += m % 2 == 0 ? packed[1] : -packed[1];
        // Each stored bin stands for itself and its conjugate at n - k. Together they add twice
        // the real part of the product, hence the factor 2. Nothing is divided by n; callers apply
        // the scaling.
        for (size_t k = 1; k < n / 2; ++k)
            sum += 2 * (packed[2 * k] * c[k * m % n] - packed[2 * k + 1] * s[k * m % n]);
        y[m] = sum;
    }
    return y;
}

// Every value of `actual` within 4 n 2^-52 of the largest magnitude of
// `expected` (times `factor`), n the order.
::testing::AssertionResult withinDftBound(const double* actual, const std::vector<long double>& expected,
                                          long double factor, int32_t order)
{
    long double largest = 0;
    for (long double v : expected)
        largest = std::max(largest, fabsl(v * factor));
    // The bound is relative to the largest expected value, not to each value, because small bins
    // carry the rounding errors of large ones. At order 12 it is 48 * 2^-52, about 1.1e-14, times
    // that value. At order 0 it is 0, so the result must be exact.
    const long double bound = 4.0L * order * ldexpl(1.0L, -52) * largest;
    for (size_t i = 0; i < expected.size(); ++i) {
        const long double error = fabsl((long double)actual[i] - expected[i] * factor);
        // Written as a negated comparison so that a NaN, for which every comparison is false,
        // counts as a failure.
        if (!(error <= bound))
            return ::testing::AssertionFailure()
                << "value " << i << ": " << actual[i] << " against " << (double)(expected[i] * factor) << ", error "
                << (double)error << " above " << (double)bound;
    }
    return ::testing::AssertionSuccess();
}

long double forwardFactor(int32_t flag, int32_t order)
{
    const long double n = ldexpl(1.0L, order);
    // Under kFftScaleBoth each direction takes 1/sqrt(n), so at order 4 the factor is 1/4 both
    // ways. For each scaling flag this factor times that of inverseFactor is 1/n, which makes a
    // round trip return the signal.
    return flag == kFftScaleForward ? 1 / n : flag == kFftScaleBoth ? 1 / sqrtl(n) : 1;
}

long double inverseFactor(int32_t flag, int32_t order)
{
    const long double n = ldexpl(1.0L, order);
    return flag == kFftScaleInverse ? 1 / n : flag == kFftScaleBoth ? 1 / sqrtl(n) : 1;
}

TEST_P(RealTransform, SizesFollowTheLevelGroupsTable)
{
    for (const CSizeRow& row : kSizes) {
        SCOPED_TRACE(testing::Message() << "order " << row.order);
        for (int32_t flag : kScaleFlags) {
            // The sizes start at 1, which the table does not contain, so a size left unwritten is
            // noticed even where 0 is expected.
            uint32_t spec = 1, init = 1, work = 1;
            // The third argument varies with the order while the expected sizes come from the
            // table alone, so it must not influence them.
            ASSERT_EQ(fftRealGetSize(row.order, flag, int32_t(row.order) * 7, &spec, &init, &work), kFftOk);
            EXPECT_EQ(spec, row.group[groupOf(level())].spec);
            EXPECT_EQ(init, row.init);
            EXPECT_EQ(work, row.group[groupOf(level())].work);
        }
        // the plain member's spec fits the smallest spec of all groups
        for (const auto& group : row.group)
            EXPECT_LE(fftPlainSpecBytes(row.order), group.spec);
    }
}

TEST_P(RealTransform, SizeQueryChecksInItsOrder)
{
    uint32_t a = 7, b = 7, c = 7;
    struct Case {
        int32_t order, flag;
        bool nullPointer;
        int32_t expected;
    };
    // Orders 29 and 30 pass the first range test and are refused last, after the null and flag
    // checks; -1 and 31 fail at once. The successful row must stay at the end because it
    // overwrites the sizes that the failing rows expect to find unchanged at 7.
    const Case cases[] = {
        {-1, kFftScaleNone, true, kFftBadOrder}, // the order test comes first
        {31, kFftScaleNone, true, kFftBadOrder},
        {29, kFftScaleNone, true, kFftNullPointer},
        {30, 3, true, kFftNullPointer},
        {29, 3, false, kFftBadFlag},
        {29, kFftScaleNone, false, kFftBadOrder},
        {30, kFftScaleBoth, false, kFftBadOrder},
        {5, 3, false, kFftBadFlag},
        {5, 0, false, kFftBadFlag},
        {28, kFftScaleNone, false, kFftOk},
    };
    for (const Case& k : cases) {
        const int32_t status = fftRealGetSize(k.order, k.flag, 1, &a, k.nullPointer ? nullptr : &b, &c);
        EXPECT_EQ(status, k.expected) << "order " << k.order << " flag " << k.flag << " null " << k.nullPointer;
        if (status != kFftOk) {
            EXPECT_TRUE(a == 7 && b == 7 && c == 7) << "a failed query wrote a size";
        }
    }
}

TEST_P(RealTransform, InitChecksInItsOrderAndFailedInitsAreRefused)
{
    // Large enough for order 11 but far too small for order 28, so the order 28 row below relies
    // on init failing before it writes any tables.
    CGuardedBuffer memory(2 * 34176, 0);
    std::vector<unsigned char> init(4224);
    void* spec = nullptr;
    // The address of the variable itself is a recognizable value that differs from any spec placed
    // in the memory above, so a write to the output pointer is visible.
    void* const untouched = &spec;
    auto initWith = [&](void** out, int32_t order, int32_t flag, void* specMemory, void* initBuffer) {
        // Reset before every call, so a later check of spec speaks for the latest call alone.
        spec = untouched;
        return fftRealInit(out, order, flag, 1, specMemory, initBuffer);
    };
    // Each call breaks several rules at once, and the status shows which is tested first: the
    // output pointer, then the order, then the spec memory, and the flag last.
    EXPECT_EQ(initWith(nullptr, -1, 3, nullptr, nullptr), kFftNullPointer);
    EXPECT_EQ(initWith(&spec, -1, 3, nullptr, nullptr), kFftBadOrder);
    EXPECT_EQ(initWith(&spec, 29, kFftScaleNone, memory.data(), nullptr), kFftBadOrder);
    EXPECT_EQ(initWith(&spec, 5, 3, nullptr, nullptr), kFftNullPointer);
    EXPECT_EQ(spec, untouched);

    // failures of the build itself, over memory that held a valid spec
    struct Case {
        int32_t order, flag;
        bool initBuffer;
        int32_t expected;
    };
    const Case cases[] = {
        {5, 3, false, kFftBadFlag},
        {11, 3, true, kFftBadFlag},
        {11, kFftScaleNone, false, kFftNullPointer}, // the header is filled, the identifier not yet
        {28, kFftScaleBoth, false, kFftNullPointer},
    };
    double x[4] = {1, 2, 3, 4}, y[4] = {9, 9, 9, 9};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "order " << k.order << " flag " << k.flag);
        void* valid = nullptr;
        // A valid order 2 spec is put at the start of the memory before each failing init. The
        // failure must clear its identifier, or the old pointer would pass as a spec over partly
        // overwritten contents.
        ASSERT_EQ(fftRealInit(&valid, 2, kFftScaleNone, 1, memory.data(), nullptr), kFftOk);
        EXPECT_EQ(initWith(&spec, k.order, k.flag, memory.data(), k.initBuffer ? init.data() : nullptr), k.expected);
        EXPECT_EQ(spec, untouched) << "specOut written by a failed init";
        EXPECT_EQ(static_cast<const CFftSpecHeader*>(valid)->identifier, 0u);
        // The arrays have the four values of order 2, the order of the spec that was there before.
        // Both directions must refuse the spec and leave y at 9.
        EXPECT_EQ(fftRealForward(x, y, valid, nullptr), kFftBadSpec);
        EXPECT_EQ(fftRealInverse(x, y, valid, nullptr), kFftBadSpec);
    }
    for (double v : y)
        EXPECT_EQ(v, 9.0);
    EXPECT_TRUE(memory.guardsIntact());
}

TEST_P(RealTransform, TransformsCheckInTheirOrder)
{
    CTestSpec spec(3, kFftScaleNone);
    ASSERT_EQ(spec.status(), kFftOk);
    std::vector<unsigned char> zeros(256, 0);
    // Skips to the first 64-byte boundary inside the vector: an address 16 past one moves on by
    // 48, an aligned one by (64 - 0) % 64 = 0. At least 193 of the 256 bytes remain, so the zero
    // identifier lies within the vector.
    const void* invalid = zeros.data() + (64 - reinterpret_cast<uintptr_t>(zeros.data()) % 64) % 64;
    double x[8] = {1, 2, 3, 4, 5, 6, 7, 8}, y[8] = {};
    using Transform = int32_t (*)(const double*, double*, const void*, void*);
    // The same sequence holds for both directions: a null spec first, then the identifier, and the
    // data pointers last. That is why two null arrays with an invalid spec give kFftBadSpec.
    for (Transform transform : {Transform(fftRealForward), Transform(fftRealInverse)}) {
        EXPECT_EQ(transform(nullptr, nullptr, nullptr, nullptr), kFftNullPointer);
        EXPECT_EQ(transform(nullptr, nullptr, invalid, nullptr), kFftBadSpec);
        EXPECT_EQ(transform(nullptr, y, spec.spec(), nullptr), kFftNullPointer);
        EXPECT_EQ(transform(x, nullptr, spec.spec(), nullptr), kFftNullPointer);
        EXPECT_EQ(transform(x, y, invalid, nullptr), kFftBadSpec);
    }
    for (double v : y)
        EXPECT_EQ(v, 0.0);
}

TEST_P(RealTransform, InitFillsTheHeaderAtTheFirst64ByteBoundary)
{
    struct Case {
        int32_t flag;
        uint32_t forward, inverse;
        double factor; // for order 4
    };
    const Case cases[] = {
        {kFftScaleForward, 1, 0, 1.0 / 16},
        {kFftScaleInverse, 0, 1, 1.0 / 16},
        {kFftScaleBoth, 1, 1, 0.25},
        {kFftScaleNone, 0, 0, 0.0},
    };
    // The header has to move by 0, 56 and 8 bytes to reach its boundary from these offsets.
    for (size_t offset : {0, 8, 56}) {
        for (const Case& k : cases) {
            for (int32_t order : {4, 11}) {
                SCOPED_TRACE(testing::Message() << "flag " << k.flag << " order " << order << " offset " << offset);
                CTestSpec spec(order, k.flag, offset);
                ASSERT_EQ(spec.status(), kFftOk);
                EXPECT_EQ(spec.spec(), fftAlignUp(spec.memory()));
                const CFftSpecHeader& h = spec.header();
                EXPECT_EQ(h.identifier, kFftSpecRealIdentifier);
                EXPECT_EQ(h.order, order);
                EXPECT_EQ(h.forwardScaling, k.forward);
                EXPECT_EQ(h.inverseScaling, k.inverse);
                // The factor is compared exactly. Order 11 has n = 2048, so it is 1/2048 for a
                // one-way flag and 1/sqrt(2048) for both. Without scaling the field is 0 and not
                // 1, so a transform must look at the scaling fields before it multiplies.
                EXPECT_EQ(h.factor,
                          order == 4                    ? k.factor
                              : k.flag == kFftScaleBoth ? 1 / std::sqrt(2048.0)
                              : k.flag == kFftScaleNone ? 0.0
                                                        : 1.0 / 2048);
                EXPECT_EQ(h.hint, 1u);
                // order 11 is medium at every level: the bit-reversal table
                // just past the header, the twiddles and both recombination
                // tables each from the next 64-byte boundary
                const auto* bytes = static_cast<const unsigned char*>(spec.spec());
                const bool medium = order == 11;
                // The header counts 16384 bytes of work where the size query reports 16448 for
                // order 11; the other 64 leave room to align the caller's buffer. Order 4 has
                // neither work nor tables, so its table pointers are null.
                EXPECT_EQ(h.workSize, medium ? 16384 : 0);
                EXPECT_EQ(h.tableStart, medium ? bytes + kFftSpecHeaderBytes : nullptr);
                EXPECT_EQ(h.complexTwiddles, medium ? bytes + 1216 : nullptr);
                EXPECT_EQ(h.forwardRecombination, medium ? bytes + 1216 + 16384 : nullptr);
                EXPECT_EQ(h.inverseRecombination, medium ? bytes + 1216 + 16384 + 8192 : nullptr);
                // Everything from depthTables to the end of the header must be zero, as neither of
                // the two orders uses those fields.
                for (size_t i = offsetof(CFftSpecHeader, depthTables); i < kFftSpecHeaderBytes; ++i)
                    ASSERT_EQ(bytes[i], 0) << "header byte " << i;
                EXPECT_TRUE(spec.guardsIntact());
            }
        }
    }
}

TEST_P(RealTransform, SmallOrdersGiveTheirDefinitions)
{
    for (int32_t flag : kScaleFlags) {
        SCOPED_TRACE(testing::Message() << "flag " << flag);
        CTestSpec order0(0, flag), order1(1, flag);
        double x0[1] = {-3.25}, y0[1] = {};
        // One value is its own spectrum, and with n = 1 every scaling factor is 1, so both
        // directions copy it under each flag.
        ASSERT_EQ(fftRealForward(x0, y0, order0.spec(), nullptr), kFftOk);
        EXPECT_EQ(y0[0], -3.25);
        ASSERT_EQ(fftRealInverse(x0, y0, order0.spec(), nullptr), kFftOk);
        EXPECT_EQ(y0[0], -3.25);

        // x0 + x1 and x0 - x1, times the spec's factor where the direction scales
        const CFftSpecHeader& h = order1.header();
        // The header's factor is used as it stands because the scaling fields decide whether it
        // applies. For a one-way flag it is 1/2, giving 4 and -1 in the scaled direction and 8 and
        // -2 in the other.
        const double forward = h.forwardScaling ? h.factor : 1.0, inverse = h.inverseScaling ? h.factor : 1.0;
        double x1[2] = {3, 5}, y1[2] = {};
        ASSERT_EQ(fftRealForward(x1, y1, order1.spec(), nullptr), kFftOk);
        EXPECT_EQ(y1[0], 8 * forward);
        EXPECT_EQ(y1[1], -2 * forward);
        // Runs in place on x1, which the forward transform above has only read. For two values the
        // inverse is the same sum and difference.
        ASSERT_EQ(fftRealInverse(x1, x1, order1.spec(), nullptr), kFftOk);
        EXPECT_EQ(x1[0], 8 * inverse);
        EXPECT_EQ(x1[1], -2 * inverse);
    }
    CTestSpec order2(2, kFftScaleNone);
    double x[4] = {1, 2, 3, 4}, y[4] = {};
    ASSERT_EQ(fftRealForward(x, y, order2.spec(), nullptr), kFftOk);
    // DC is 1 + 2 + 3 + 4 = 10, Nyquist is 1 - 2 + 3 - 4 = -2, and bin 1 is (1 - 3) + (4 - 2)i =
    // -2 + 2i.
    EXPECT_EQ(std::vector<double>(y, y + 4), (std::vector<double>{10, -2, -2, 2}));
    ASSERT_EQ(fftRealInverse(x, y, order2.spec(), nullptr), kFftOk);
    // Here x is read as a packed spectrum: DC 1, Nyquist 2 and the bin 3 + 4i. The first value is
    // 1 + 2 + 2 * 3 = 9 and the second 1 - 2 - 2 * 4 = -9.
    EXPECT_EQ(std::vector<double>(y, y + 4), (std::vector<double>{9, -9, -3, 7}));
    EXPECT_EQ(std::vector<double>(x, x + 4), (std::vector<double>{1, 2, 3, 4})) << "the source was written";
}

// The references of the orders up to 12, computed once for all levels.
struct CReference {
    // forward belongs to signal and inverse to spectrum; the two pairs are independent and not a
    // round trip. Both results are unscaled.
    std::vector<double> signal, spectrum;
    std::vector<long double> forward, inverse;
};
const CReference& referenceOf(int32_t order)
{
    // The naive sums take time quadratic in n, so they are kept for the whole run. An empty signal
    // marks an entry not computed yet, as even order 0 has one value. References into a std::map
    // stay valid when later orders are added.
    static std::map<int32_t, CReference> cache;
    CReference& r = cache[order];
    if (r.signal.empty()) {
        r.signal = uniformNoise(size_t(1) << order, 100 + uint32_t(order));
        r.spectrum = uniformNoise(size_t(1) << order, 200 + uint32_t(order));
        r.forward = naiveForward(r.signal);
        r.inverse = naiveInverse(r.spectrum);
    }
    return r;
}

// Through the public operations and through the plain member directly.
TEST_P(RealTransform, MatchesTheDefinitionUpToOrder12)
{
    for (const CRealOps& ops : {CRealOps::publicOps(), CRealOps::of(plain())}) {
        for (int32_t order = 0; order <= 12; ++order) {
            const CReference& ref = referenceOf(order);
            const size_t n = ref.signal.size();
            for (int32_t flag : kScaleFlags) {
                for (size_t offset : {0, 24}) {
                    SCOPED_TRACE(testing::Message() << "order " << order << " flag " << flag << " offset " << offset
                                                    << (ops.forward == fftRealForward ? " public" : " plain"));
                    // The spec is built with the same set of operations that will run on it,
                    // because its layout may differ between the plain member and the level.
                    CTestSpec spec(order, flag, offset, ops);
                    ASSERT_EQ(spec.status(), kFftOk);
                    CGuardedBuffer out(n * 8, offset);
                    ASSERT_EQ(ops.forward(ref.signal.data(), out.doubles(), spec.spec(), spec.work()), kFftOk);
                    EXPECT_TRUE(withinDftBound(out.doubles(), ref.forward, forwardFactor(flag, order), order));
                    std::vector<double> inPlace = ref.signal;
                    // This run is in place and also passes no work buffer. Its bits must equal
                    // those of the separate run with the buffer, so neither choice may change the
                    // arithmetic.
                    ASSERT_EQ(ops.forward(inPlace.data(), inPlace.data(), spec.spec(), nullptr), kFftOk);
                    EXPECT_EQ(0, std::memcmp(inPlace.data(), out.doubles(), n * 8)) << "in place differs";

                    // Reuses out, so all comparisons with the forward result have to be finished
                    // by now.
                    ASSERT_EQ(ops.inverse(ref.spectrum.data(), out.doubles(), spec.spec(), spec.work()), kFftOk);
                    EXPECT_TRUE(withinDftBound(out.doubles(), ref.inverse, inverseFactor(flag, order), order));
                    inPlace = ref.spectrum;
                    ASSERT_EQ(ops.inverse(inPlace.data(), inPlace.data(), spec.spec(), nullptr), kFftOk);
                    EXPECT_EQ(0, std::memcmp(inPlace.data(), out.doubles(), n * 8)) << "in place differs";
                    EXPECT_TRUE(out.guardsIntact() && spec.guardsIntact());
                }
            }
        }
    }
}

// The signal of an order above 12 and a few bins of its spectrum by their
// sums, computed once for all levels.
struct CSampledReference {
    std::vector<double> signal;
    // Each entry is the bin number k, then its real and imaginary part, unscaled.
    std::vector<std::pair<size_t, std::pair<long double, long double>>> bins;
};
const CSampledReference& sampledReferenceOf(int32_t order)
{
    static std::map<int32_t, CSampledReference> cache;
    CSampledReference& r = cache[order];
    if (r.signal.empty()) {
        const size_t n = size_t(1) << order;
        r.signal = uniformNoise(n, 300 + uint32_t(order));
        const auto [c, s] = unitCircle(n);
        // The step gives eight bins at each order used here: at order 13 it is 512 + 13 = 525,
        // from bin 1 to 3676. Being odd, it alternates between odd and even bins. DC and Nyquist
        // are left out, so k always maps to slots 2k and 2k + 1.
        for (size_t k = 1; k < n / 2; k += n / 16 + 13) {
            long double re = 0, im = 0;
            for (size_t m = 0; m < n; ++m) {
                re += r.signal[m] * c[k * m % n];
                im -= r.signal[m] * s[k * m % n];
            }
            r.bins.push_back({k, {re, im}});
        }
    }
    return r;
}

// Above order 12: sampled bins against their sums, and the round trip, which
// gives N x unscaled and x under a scaling flag.
TEST_P(RealTransform, LargerOrdersRoundTripAndMatchSampledBins)
{
    for (int32_t order = 13; order <= 20; ++order) {
        const CSampledReference& ref = sampledReferenceOf(order);
        const size_t n = ref.signal.size();
        // Every order runs unscaled and with one scaling flag, which rotates: order 13 takes
        // kFftScaleInverse, 14 kFftScaleBoth and 15 kFftScaleForward.
        for (int32_t flag : {kFftScaleNone, kScaleFlags[order % 3]}) {
            SCOPED_TRACE(testing::Message() << "order " << order << " flag " << flag);
            CTestSpec spec(order, flag);
            ASSERT_EQ(spec.status(), kFftOk);
            std::vector<double> y = ref.signal;
            ASSERT_EQ(fftRealForward(y.data(), y.data(), spec.spec(), spec.work()), kFftOk);
            // The sampled bins are unscaled sums, so they are compared under this flag alone.
            if (flag == kFftScaleNone) {
                // The largest magnitude comes from the computed spectrum, since the reference has
                // just a few bins and may miss the peak.
                double largest = 0;
                for (double v : y)
                    largest = std::max(largest, std::fabs(v));
                const long double bound = 4.0L * order * ldexpl(1.0L, -52) * largest;
                for (const auto& [k, bin] : ref.bins) {
                    EXPECT_LE(fabsl(y[2 * k] - bin.first), bound) << "bin " << k;
                    EXPECT_LE(fabsl(y[2 * k + 1] - bin.second), bound) << "bin " << k;
                }
            }
            // Continues from the spectrum left in y, so the bins must be checked before this call
            // overwrites them.
            ASSERT_EQ(fftRealInverse(y.data(), y.data(), spec.spec(), spec.work()), kFftOk);
            const double gain = flag == kFftScaleNone ? double(n) : 1.0;
            double worst = 0;
            for (size_t i = 0; i < n; ++i)
                worst = std::max(worst, std::fabs(y[i] - gain * ref.signal[i]));
            // The bound grows with the gain: unscaled at order 13 it is 8 * 13 * 8192 * 2^-52,
            // about 1.9e-10. It is not scaled by the signal's magnitude, so it depends on the
            // range of the noise.
            EXPECT_LE(worst, 8 * order * std::ldexp(gain, -52));
            EXPECT_TRUE(spec.guardsIntact());
        }
    }
}

TEST(FftSineTable, FixedTableHoldsTheQuarterWave)
{
    // Entry k is the sine of k/1024 of a full turn, so entry 128 is sin(pi/4) and entry 256, a
    // quarter turn, is 1.
    EXPECT_EQ(kFftFixedSine[0], 0.0);
    EXPECT_EQ(kFftFixedSine[128], 0.7071067811865475);
    EXPECT_EQ(kFftFixedSine[256], 1.0);
    for (int k = 1; k < kFftFixedSineCount; ++k) {
        const long double exact = sinl(2 * kPiLong * k / 1024);
        // Allows an error of one unit in the last place of the entry, measured as the distance to
        // the next larger double.
        EXPECT_LE(fabsl(kFftFixedSine[k] - exact),
                  (long double)std::nextafter(kFftFixedSine[k], 2.0) - kFftFixedSine[k])
            << "entry " << k;
    }
    // the computed table of order 11 ends exactly at 1.0 and agrees with
    // the fixed one where both have a value
    std::vector<double> table(513);
    // Order 11 divides the turn into 2048 steps, so a quarter wave with both ends takes 2048/4 + 1
    // = 513 entries.
    fftInitSinCos(11, table.data());
    EXPECT_EQ(table[512], 1.0);
    // Entry 2k of 2048 steps is the same angle as entry k of 1024. The tolerance is just above
    // 2^-52, as the two tables may round differently.
    for (int k = 0; k <= 256; ++k)
        EXPECT_NEAR(table[2 * k], kFftFixedSine[k], 2.3e-16) << "entry " << k;
}

} // namespace
} // namespace zel::test
