// The spectrum product and the complex multiply-add at every level: the
// bits of the plain members (with the level's rounding order) at every
// length class and alignment, the slots of the packed spectrum, and the
// statuses.
#include "fft/FftProducts.h"

#include "FftLevelTest.h"

#include <limits>

namespace zel::test {
namespace {

using Products = FftLevelTest;
ZEL_FFT_AT_EVERY_LEVEL(Products);

// Three arrays of doubles, each at its own offset in bytes past a 64-byte
// boundary, with guards around each.
struct CThreeArrays {
    CGuardedBuffer a, b, d;
    CThreeArrays(size_t doubles, size_t offsetA, size_t offsetB, size_t offsetD)
        : a(doubles * 8, offsetA), b(doubles * 8, offsetB), d(doubles * 8, offsetD)
    {
    }
    // Copies as many bytes as each buffer holds, so each vector must have at least as many doubles
    // as the arrays were built for. Refilling d matters for the multiply-add, which reads its
    // destination.
    void fill(const std::vector<double>& va, const std::vector<double>& vb, const std::vector<double>& vd)
    {
        std::memcpy(a.data(), va.data(), a.size());
        std::memcpy(b.data(), vb.data(), b.size());
        std::memcpy(d.data(), vd.data(), d.size());
    }
    bool guardsIntact() const { return a.guardsIntact() && b.guardsIntact() && d.guardsIntact(); }
};

::testing::AssertionResult sameBits(const double* x, const double* y, size_t n)
{
    // Comparing bytes is stricter than ==: it tells 0.0 from -0.0 and accepts two NaNs with the
    // same bits. The first differing index ends the loop, and n = 0 succeeds.
    for (size_t i = 0; i < n; ++i)
        if (std::memcmp(x + i, y + i, sizeof(double)) != 0)
            return ::testing::AssertionFailure() << "double " << i << ": " << x[i] << " against " << y[i];
    return ::testing::AssertionSuccess();
}

// Where the destination of the spectrum product lies.
enum class Destination { Separate, IsSrc2, IsSrc1, IsBoth };

// Run 0 uses the plain members and run 1 those of the level under test, on identical inputs at
// identical offsets. Any difference between the two results therefore comes from the
// implementation and not from the data or the alignment.
TEST_P(Products, SpectrumMultiplyMatchesPlain)
{
    const Destination destinations[] = {Destination::Separate, Destination::IsSrc2, Destination::IsSrc1,
                                        Destination::IsBoth};
    // Odd and even lengths take different layouts: an even length has a Nyquist value in slot 1,
    // while an odd one starts its complex bins there.
    for (int32_t len : {1, 2, 3, 4, 5, 6, 7, 8, 9, 31, 64, 255, 1024, 1025}) {
        const std::vector<double> x = testDoubles(size_t(len), 1), y = testDoubles(size_t(len), 2);
        for (Destination where : destinations) {
            // every combination of 16-byte and 8-byte-only alignment
            for (int combination = 0; combination < 8; ++combination) {
                SCOPED_TRACE(testing::Message() << "len " << len << " destination " << int(where) << " alignment "
                                                << combination);
                // Bit 0 moves a, bit 1 moves b and bit 2 moves d. Combination 5 (binary 101) gives
                // offsets 8, 0 and 8.
                const size_t oa = combination & 1 ? 8 : 0, ob = combination & 2 ? 8 : 0, od = combination & 4 ? 8 : 0;
                std::vector<double> results[2];
                for (int run = 0; run < 2; ++run) {
                    // The arrays are built afresh in each run because an in-place product
                    // overwrites a source, which would give the second run other inputs.
                    CThreeArrays arrays(size_t(len), oa, ob, od);
                    // The destination starts with x and not with zeros, so a slot that one run
                    // skips and the other writes shows up as a difference.
                    arrays.fill(x, y, x);
                    double* src1 = arrays.a.doubles();
                    // For IsBoth the two sources and the destination are all array a, so b and d
                    // stay unused. The other aliased cases leave just d unused.
                    double* src2 = where == Destination::IsBoth ? src1 : arrays.b.doubles();
                    double* dst = where == Destination::IsSrc1 || where == Destination::IsBoth ? src1
                                  : where == Destination::IsSrc2                              ? src2
                                                                                              : arrays.d.doubles();
                    const CFftLevelMembers& m = run == 0 ? plain() : members();
                    ASSERT_EQ(m.spectrumMultiply(src1, src2, dst, len), kFftOk);
                    ASSERT_TRUE(arrays.guardsIntact());
                    // The result is copied out here because the arrays are destroyed at the end of
                    // the run, and dst may point into any of the three.
                    results[run].assign(dst, dst + len);
                }
                EXPECT_TRUE(sameBits(results[1].data(), results[0].data(), size_t(len)));
            }
        }
    }
}

TEST_P(Products, SpectrumSlotsOfShortLengths)
{
    const double a[] = {2, 3, 4, 5}, b[] = {7, 11, 13, 17};
    struct Case {
        int32_t len;
        double expected[4]; // NaN: not written
    };
    // NaN serves as the marker because no expected product is NaN. It also fills the output
    // beforehand, so a slot past the length that gets written no longer reads as NaN.
    const double kNot = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {1, {14, kNot, kNot, kNot}},   // DC only
        {2, {14, 33, kNot, kNot}},     // DC and Nyquist
        {3, {14, -19, 83, kNot}},      // DC and the bin (3 + 4i)(11 + 13i)
        {4, {14, 33, -33, 133}},       // DC, Nyquist and the bin (4 + 5i)(13 + 17i)
    };
    // Worked by hand for length 3: the bin has real part 3 * 11 - 4 * 13 = -19 and imaginary part
    // 3 * 13 + 4 * 11 = 83. For length 4 the bin moves up one slot to make room for Nyquist, 3 *
    // 11 = 33.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.len);
        double out[4] = {kNot, kNot, kNot, kNot};
        ASSERT_EQ(spectrumMultiply(a, b, out, c.len), kFftOk);
        double inPlace[4] = {b[0], b[1], b[2], b[3]};
        ASSERT_EQ(spectrumMultiply(a, inPlace, inPlace, c.len), kFftOk);
        for (int i = 0; i < 4; ++i) {
            // NaN never equals itself, so unwritten slots need isnan here. The in-place array has
            // no NaN to look for; its slots past the length must still hold the old b.
            if (std::isnan(c.expected[i])) {
                EXPECT_TRUE(std::isnan(out[i])) << i;
                EXPECT_EQ(inPlace[i], b[i]) << i;
            } else {
                EXPECT_EQ(out[i], c.expected[i]) << i;
                EXPECT_EQ(inPlace[i], c.expected[i]) << i;
            }
        }
    }
    // one array for both sources and the destination: every value squared
    double square[6] = {3, -2, 1, 2, -3, 4};
    // Length 6 holds DC 3, Nyquist -2 and the bins 1 + 2i and -3 + 4i. Their squares are 9, 4, -3
    // + 4i and -7 - 24i; writing a real part before the imaginary part is computed would spoil the
    // latter.
    ASSERT_EQ(spectrumMultiply(square, square, square, 6), kFftOk);
    const double squared[6] = {9, 4, -3, 4, -7, -24};
    EXPECT_TRUE(sameBits(square, squared, 6));
    // The odd length has no Nyquist value: DC is -3 and the same two bins follow from slot 1.
    double square5[5] = {-3, 1, 2, -3, 4};
    ASSERT_EQ(spectrumMultiplyInPlace(square5, square5, 5), kFftOk);
    const double squared5[5] = {9, -3, 4, -7, -24};
    EXPECT_TRUE(sameBits(square5, squared5, 5));
}

TEST_P(Products, StatusesComeBeforeAnyWrite)
{
    double a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8}, d[4] = {9, 9, 9, 9};
    struct Case {
        const char* call;
        int32_t status;
        int32_t expected;
    };
    // The calls run while this array is being initialized, so every failure has happened by the
    // time the loops below look at the statuses and at d. The rows that pair a null pointer with
    // length 0 fix the order of the checks: null is reported before a bad size.
    const Case cases[] = {
        {"spectrumMultiply(null, b, d, 4)", spectrumMultiply(nullptr, b, d, 4), kFftNullPointer},
        {"spectrumMultiply(a, null, d, 0)", spectrumMultiply(a, nullptr, d, 0), kFftNullPointer},
        {"spectrumMultiply(a, b, null, 4)", spectrumMultiply(a, b, nullptr, 4), kFftNullPointer},
        {"spectrumMultiply(null, null, null, 4)", spectrumMultiply(nullptr, nullptr, nullptr, 4), kFftNullPointer},
        {"spectrumMultiply(null, d, d, 0)", spectrumMultiply(nullptr, d, d, 0), kFftNullPointer},
        {"spectrumMultiply(a, b, d, 0)", spectrumMultiply(a, b, d, 0), kFftBadSize},
        {"spectrumMultiply(a, b, d, -3)", spectrumMultiply(a, b, d, -3), kFftBadSize},
        {"spectrumMultiply(a, d, d, 0)", spectrumMultiply(a, d, d, 0), kFftBadSize},
        {"spectrumMultiplyInPlace(null, d, 0)", spectrumMultiplyInPlace(nullptr, d, 0), kFftNullPointer},
        {"spectrumMultiplyInPlace(a, d, 0)", spectrumMultiplyInPlace(a, d, 0), kFftBadSize},
        {"complexMultiplyAdd(a, b, d, 0)", complexMultiplyAdd(a, b, d, 0), kFftBadSize},
        {"complexMultiplyAdd(a, b, d, -1)", complexMultiplyAdd(a, b, d, -1), kFftBadSize},
        {"complexMultiplyAdd(a, null, d, 0)", complexMultiplyAdd(a, nullptr, d, 0), kFftNullPointer},
        {"complexMultiplyAdd(a, b, null, 2)", complexMultiplyAdd(a, b, nullptr, 2), kFftNullPointer},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.status, c.expected) << c.call;
    for (double v : d)
        EXPECT_EQ(v, 9.0) << "a failed call wrote the destination";
}

TEST_P(Products, MultiplyAddMatchesPlain)
{
    // n counts complex elements, so the arrays hold 2 n doubles.
    for (int32_t n : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 682, 683, 1000}) {
        const size_t doubles = 2 * size_t(n);
        const std::vector<double> x = testDoubles(doubles, 3), y = testDoubles(doubles, 4), z = testDoubles(doubles, 5);
        // srcDst 0, 16, 32 or 48 bytes past a 64-byte boundary (0, 3, 2 or 1
        // head elements at level 4), each array 8 bytes further or not
        for (size_t head : {0, 16, 32, 48}) {
            for (int combination = 0; combination < 8; ++combination) {
                SCOPED_TRACE(testing::Message() << "n " << n << " srcDst at " << head << " alignment " << combination);
                const size_t oa = combination & 1 ? 8 : 0, ob = combination & 2 ? 8 : 0;
                // With the extra 8 bytes the destination never reaches a 64-byte boundary after a
                // whole number of 16-byte elements: from 24 bytes past one, 40 bytes remain, which
                // is two and a half elements.
                const size_t od = head + (combination & 4 ? 8 : 0);
                std::vector<double> results[2];
                for (int run = 0; run < 2; ++run) {
                    CThreeArrays arrays(doubles, oa, ob, od);
                    // Unlike in the product test, d gets values of its own, z, because the
                    // operation adds to what it finds there.
                    arrays.fill(x, y, z);
                    const CFftLevelMembers& m = run == 0 ? plain() : members();
                    ASSERT_EQ(m.complexMultiplyAdd(arrays.a.doubles(), arrays.b.doubles(), arrays.d.doubles(), n),
                              kFftOk);
                    ASSERT_TRUE(arrays.guardsIntact());
                    results[run].assign(arrays.d.doubles(), arrays.d.doubles() + doubles);
                }
                EXPECT_TRUE(sameBits(results[1].data(), results[0].data(), doubles));
            }
        }
    }
}

TEST_P(Products, MultiplyAddIntoOneOfItsSources)
{
    // The destination is also a factor, so the result is d + d * other. An element must be read in
    // full before it is stored, and no later element may be taken from values already updated.
    for (int32_t n : {1, 6, 9}) {
        const size_t doubles = 2 * size_t(n);
        const std::vector<double> x = testDoubles(doubles, 6), y = testDoubles(doubles, 7);
        for (bool intoFirst : {true, false}) {
            // Both sides start from their own copies of x and y, since each call destroys the
            // source it writes into. The plain member supplies the reference under the same
            // aliasing.
            std::vector<double> expected[2] = {x, y}, actual[2] = {x, y};
            double* e = expected[intoFirst ? 0 : 1].data();
            double* r = actual[intoFirst ? 0 : 1].data();
            ASSERT_EQ(plain().complexMultiplyAdd(expected[0].data(), expected[1].data(), e, n), kFftOk);
            ASSERT_EQ(complexMultiplyAdd(actual[0].data(), actual[1].data(), r, n), kFftOk);
            EXPECT_TRUE(sameBits(r, e, doubles)) << "n " << n << (intoFirst ? " into src1" : " into src2");
        }
    }
}

TEST_P(Products, MultiplyAddRoundsInTheLevelsOrder)
{
    // (2^53 + 1) - 2^53 loses the 1; (2^53 - 2^53) + 1 keeps it.
    const double big = 9007199254740992.0;
    // Several lengths are tried so that an element must round the same way wherever it stands,
    // including those left over after a wider step.
    for (int32_t n : {1, 2, 9}) {
        std::vector<double> a(2 * size_t(n)), b(a.size()), d(a.size());
        for (int32_t k = 0; k < n; ++k) {
            a[2 * k] = a[2 * k + 1] = big;
            b[2 * k] = b[2 * k + 1] = 1.0;
            d[2 * k] = 1.0;
            d[2 * k + 1] = 0.0;
        }
        ASSERT_EQ(complexMultiplyAdd(a.data(), b.data(), d.data(), n), kFftOk);
        for (int32_t k = 0; k < n; ++k) {
            // The real part is 1 + 2^53 - 2^53. Adding the first product to d rounds 2^53 + 1 back
            // to 2^53 and leaves 0, while taking the difference of the products first gives 0 + 1
            // = 1, which is expected at the AVX level.
            EXPECT_EQ(d[2 * k], level() == kCpuLevelAvx ? 1.0 : 0.0) << "n " << n << " element " << k;
            // The imaginary part adds 2^53 twice to 0, which is exact in either order.
            EXPECT_EQ(d[2 * k + 1], 2 * big);
        }
    }
    // where both roundings are exact every level agrees
    double a[2] = {1, 2}, b[2] = {3, 4}, d[2] = {5, 6};
    ASSERT_EQ(complexMultiplyAdd(a, b, d, 1), kFftOk);
    EXPECT_EQ(d[0], 0.0); // 5 + 3 - 8
    EXPECT_EQ(d[1], 16.0); // 6 + 6 + 4
}

} // namespace
} // namespace zel::test
