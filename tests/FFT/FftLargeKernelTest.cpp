// The row kernels of the large path (plan A at levels 0-1, plan B at levels
// 2-3): bits across plans and alignments, the work buffer, known transforms
// and the plain level.
#include "FftLargeTest.h"
#include "FftLevelTest.h"
#include "fft/FftPlainComplex.h"
#include "fft/FftTwiddles.h"

namespace zel::test {
namespace {

// The kernel table of 2^m points under a plan, from a sine table of order
// m + 1, in a block of exactly the reserved 16·2^m bytes.
class CLargeKernelTable {
public:
    CLargeKernelTable(EFftPlan plan, int32_t m) : block_(size_t(16) << m)
    {
        std::vector<double> sine((size_t(1) << (m - 1)) + 1);
        fftInitSinCos(m + 1, sine.data());
        fftInitCplxTwiddles(plan, m, sine.data(), m + 1, block_.doubles());
    }
    const double* data() { return block_.doubles(); }

private:
    CExactBlock block_;
};

// n values in interleaved layout at `offset` bytes past a 16-byte boundary
// of an exact block, with a work block of 16·n bytes.
struct CKernelRun {
    CKernelRun(size_t n, size_t offset) : data(16 * n + offset), work(16 * n), offset(offset) {}
    double* values() { return reinterpret_cast<double*>(data.bytes() + offset); }
    CExactBlock data, work;
    size_t offset;
};

// The kernel's split-pair result as interleaved values.
std::vector<double> interleaved(const double* split, size_t n)
{
    std::vector<double> v(2 * n);
    for (size_t p = 0; p < n; p += 2) {
        v[2 * p] = split[2 * p];
        v[2 * p + 2] = split[2 * p + 1];
        v[2 * p + 1] = split[2 * p + 2];
        v[2 * p + 3] = split[2 * p + 3];
    }
    return v;
}

// Interleaved values in bit-reversed order over log2 n bits.
std::vector<double> bitReversed(const std::vector<double>& v, int32_t m)
{
    std::vector<double> r(v.size());
    const size_t n = size_t(1) << m;
    for (size_t i = 0; i < n; ++i) {
        size_t j = 0;
        for (int32_t b = 0; b < m; ++b)
            j |= ((i >> b) & 1) << (m - 1 - b);
        r[2 * j] = v[2 * i];
        r[2 * j + 1] = v[2 * i + 1];
    }
    return r;
}

using Kernel = void (*)(double*, int64_t, const double*, double*, int32_t);

std::vector<double> runKernel(Kernel kernel, const std::vector<double>& input, int32_t m, const double* table,
                              size_t offset = 0)
{
    const size_t n = size_t(1) << m;
    CKernelRun run(n, offset);
    std::memcpy(run.values(), input.data(), 16 * n);
    kernel(run.values(), int64_t(n), table, run.work.doubles(), 0);
    return std::vector<double>(run.values(), run.values() + 2 * n);
}

class FftLargeKernel : public FftLevelTest {
protected:
    void SetUp() override
    {
        if (level() >= kLargeLevels)
            GTEST_SKIP() << "level 4 has kernels of its own";
        FftLevelTest::SetUp();
    }
    const CLargeMembers& large() const { return largeMembers(level()); }
    int32_t lastOrder() const { return large().plan == EFftPlan::A ? 14 : 16; }
};

// Data 8 bytes off a 16-byte boundary gives the bits of aligned data; only
// then is the work buffer written.
TEST_P(FftLargeKernel, UnalignedDataGivesTheSameBitsThroughWork)
{
    for (int32_t m : {11, 13, lastOrder()}) {
        SCOPED_TRACE(m);
        const size_t n = size_t(1) << m;
        CLargeKernelTable table(large().plan, m);
        const std::vector<double> input = testDoubles(2 * n, uint32_t(m));
        for (Kernel kernel : {large().kernelForward, large().kernelInverse}) {
            std::vector<double> results[2];
            bool workWritten[2];
            for (size_t offset : {0u, 8u}) {
                CKernelRun run(n, offset);
                std::memcpy(run.values(), input.data(), 16 * n);
                std::memset(run.work.bytes(), 0x5A, run.work.size());
                kernel(run.values(), int64_t(n), table.data(), run.work.doubles(), 0);
                results[offset / 8].assign(run.values(), run.values() + 2 * n);
                workWritten[offset / 8] = false;
                for (size_t i = 0; i < run.work.size(); ++i)
                    workWritten[offset / 8] |= run.work.bytes()[i] != 0x5A;
            }
            EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), 16 * n), 0);
            EXPECT_FALSE(workWritten[0]);
            EXPECT_TRUE(workWritten[1]);
        }
    }
}

// A unit value at 0 gives 1 everywhere; a constant c gives n·c at 0 and
// zeros elsewhere, exactly.
TEST_P(FftLargeKernel, ImpulseAndConstantGiveTheirExactTransforms)
{
    for (int32_t m = 11; m <= lastOrder(); ++m) {
        SCOPED_TRACE(m);
        const size_t n = size_t(1) << m;
        CLargeKernelTable table(large().plan, m);
        for (Kernel kernel : {large().kernelForward, large().kernelInverse}) {
            std::vector<double> impulse(2 * n, 0.0);
            impulse[0] = 1.0;
            const std::vector<double> ones = interleaved(runKernel(kernel, impulse, m, table.data()).data(), n);
            for (size_t i = 0; i < n; ++i)
                ASSERT_TRUE(ones[2 * i] == 1.0 && ones[2 * i + 1] == 0.0) << "position " << i;
            std::vector<double> constant(2 * n);
            for (size_t i = 0; i < n; ++i) {
                constant[2 * i] = 0.75;
                constant[2 * i + 1] = -1.5;
            }
            const std::vector<double> peak = interleaved(runKernel(kernel, constant, m, table.data()).data(), n);
            EXPECT_EQ(peak[0], 0.75 * double(n));
            EXPECT_EQ(peak[1], -1.5 * double(n));
            for (size_t i = 2; i < 2 * n; ++i)
                ASSERT_EQ(peak[i], 0.0) << "double " << i;
        }
    }
}

// Natural-order input, bit-reversed for the kernel, gives the plain level's
// transform to rounding, and the inverse of the (bit-reversed) result gives
// n times the input.
TEST_P(FftLargeKernel, AgreesWithThePlainLevelAndInvertsToNTimesTheInput)
{
    for (int32_t m = 11; m <= lastOrder(); ++m) {
        SCOPED_TRACE(m);
        const size_t n = size_t(1) << m;
        CLargeKernelTable table(large().plan, m);
        const std::vector<double> input = testDoubles(2 * n, uint32_t(m) + 100);
        std::vector<double> expected(2 * n);
        fft_plain::complexTransform(EFftDirection::Forward, input.data(), expected.data(), m);
        const std::vector<double> spectrum =
            interleaved(runKernel(large().kernelForward, bitReversed(input, m), m, table.data()).data(), n);
        const double bound = 4.0 * m * std::ldexp(largestOf(expected), -52);
        EXPECT_LE(largestDifference(spectrum.data(), expected.data(), 2 * n), bound);
        const std::vector<double> back = interleaved(
            runKernel(large().kernelInverse, bitReversed(spectrum, m), m, table.data()).data(), n);
        std::vector<double> scaled(input);
        for (double& x : scaled)
            x *= double(n);
        EXPECT_LE(largestDifference(back.data(), scaled.data(), 2 * n), 8.0 * m * std::ldexp(largestOf(scaled), -52));
    }
}

ZEL_FFT_AT_EVERY_LEVEL(FftLargeKernel);

// Plans A (level 1) and B (level 2): 4096 points run the same radices, and
// with the same table give the same bits; 2048, 8192 and 16384 points run
// other radices on their own tables and agree to rounding.
TEST(FftLargeKernelPlans, SameBitsAt4096AndAgreementElsewhere)
{
    if (cpuForceLevel(2) != kCpuOk)
        GTEST_SKIP() << "this processor lacks level 2";
    cpuInit();
    const CLargeMembers &planA = largeMembers(1), &planB = largeMembers(2);
    {
        CLargeKernelTable table(EFftPlan::A, 12);
        const std::vector<double> input = testDoubles(2 * 4096, 12);
        for (bool inverse : {false, true}) {
            const std::vector<double> a =
                runKernel(inverse ? planA.kernelInverse : planA.kernelForward, input, 12, table.data());
            const std::vector<double> b =
                runKernel(inverse ? planB.kernelInverse : planB.kernelForward, input, 12, table.data());
            EXPECT_EQ(std::memcmp(a.data(), b.data(), 16 * 4096), 0) << "inverse " << inverse;
        }
    }
    for (int32_t m : {11, 13, 14}) {
        SCOPED_TRACE(m);
        CLargeKernelTable tableA(EFftPlan::A, m), tableB(EFftPlan::B, m);
        const std::vector<double> input = testDoubles(2 * (size_t(1) << m), uint32_t(m));
        for (bool inverse : {false, true}) {
            const std::vector<double> a =
                runKernel(inverse ? planA.kernelInverse : planA.kernelForward, input, m, tableA.data());
            const std::vector<double> b =
                runKernel(inverse ? planB.kernelInverse : planB.kernelForward, input, m, tableB.data());
            EXPECT_NE(std::memcmp(a.data(), b.data(), 8 * a.size()), 0);
            EXPECT_LE(largestDifference(a.data(), b.data(), a.size()), 4.0 * m * std::ldexp(largestOf(a), -52));
        }
    }
}

} // namespace
} // namespace zel::test
