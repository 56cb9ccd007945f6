/*
 * Tests the separable image resizer on two levels: first the weight table alone, then whole calls
 * of resizeImage. A CImageResizer carries weight tables and tap lists from one call to the next,
 * so some tests reuse one state to check what is kept, and others start with a fresh one so that
 * nothing computed earlier can hide a difference. Sources come from a fixed arithmetic pattern,
 * which makes every run identical. The expected values are exact copies, flat colours, or a
 * second, slower filter in double precision.
 */
#include "Graphics/CImageResizer.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

using namespace zel;

namespace {

using Pixels = std::vector<uint8_t>;

Pixels pattern(int32_t width, int32_t height, int32_t channels)
{
    Pixels p(size_t(width) * size_t(height) * size_t(channels));
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = uint8_t((i * 73 + (i / 7) * 29) % 256);
    return p;
}

// The output starts as 0xAB so that bytes left unwritten do not pass for black. A successful call
// returns the number of destination rows, which is checked here for every caller. The buffer is
// sized for packed rows, so params must not set a wider destination stride.
Pixels resized(CImageResizer& state, const Pixels& source, int32_t sw, int32_t sh, int32_t dw, int32_t dh,
               int32_t channels, const CResizeParams* params = nullptr)
{
    Pixels out(size_t(dw) * size_t(dh) * size_t(channels), 0xAB);
    EXPECT_EQ(resizeImage(state, source.data(), sw, sh, out.data(), dw, dh, channels, params), dh);
    return out;
}

// The sign of a step selects the rule. A negative step is used as its exact size, with the start
// taken as the source position of the first output pixel. A positive step adds step / 2 - 1/2 to
// the start, and a zero step is derived from the two sizes.
CResizeParams exactStep(double step, double startX, double startY)
{
    CResizeParams p;
    p.stepX = p.stepY = -step;
    p.startX = startX;
    p.startY = startY;
    return p;
}

// Zero outside the support. At d = 0 the quotient would be 0 / 0, so its limit a x b is returned.
// The constant factor of the usual formula is missing, which does no harm because the caller
// divides by the sum of the weights.
double lanczos(double d, double a, double b, double support)
{
    if (std::fabs(d) > support)
        return 0.0;
    if (d == 0.0)
        return a * b;
    return std::sin(a * d) * std::sin(b * d) / (d * d);
}

// The filter written directly in double precision: no weight table, no
// quantised phases, the same edge handling and the same step rule.
Pixels reference(const Pixels& source, int32_t sw, int32_t sh, int32_t dw, int32_t dh, int32_t channels)
{
    auto axis = [](int32_t n, int32_t m, int32_t i) {
        const double g = double(n) / double(m);
        // The centre of output pixel i in source coordinates. Halving 12 to 6 gives g = 2, so
        // pixel 0 samples at 0.5, between source pixels 0 and 1.
        return i * g + g / 2.0 - 0.5;
    };
    auto weights = [](int32_t n, int32_t m, double u) {
        const double g = double(n) / double(m);
        // Only a reduction widens the filter. From 17 to 8, g is 2.125 and the support grows from
        // 3 to 6.375 source pixels; when enlarging, s stays 1.
        const double s = g > 1.0 ? 1.0 / g : 1.0;
        const double a = std::numbers::pi * s, b = a / 3.0, support = 3.0 / s;
        std::vector<std::pair<int32_t, double>> taps;
        double sum = 0.0;
        // The range goes one sample further than needed on both sides. Those extra samples get
        // weight 0 from lanczos.
        for (int64_t j = int64_t(std::floor(u - support)) - 1; j <= int64_t(std::ceil(u + support)) + 1; ++j) {
            const double w = lanczos(double(j) - u, a, b, support);
            // The weight belongs to the true position, and only the index is clamped. Taps beyond
            // the border thus repeat the edge pixel, and several may share one index.
            taps.emplace_back(std::clamp<int64_t>(j, 0, n - 1), w);
            sum += w;
        }
        // Without this division flat areas would change their brightness.
        for (auto& t : taps)
            t.second /= sum;
        return taps;
    };
    // The vertical pass comes first and leaves source width by destination height values. They
    // stay unrounded and unclamped, so rounding happens once, at the end.
    std::vector<double> mid(size_t(sw) * size_t(dh) * size_t(channels));
    for (int32_t r = 0; r < dh; ++r)
        for (auto [j, w] : weights(sh, dh, axis(sh, dh, r)))
            for (int32_t x = 0; x < sw * channels; ++x)
                mid[size_t(r) * size_t(sw * channels) + size_t(x)] += w * source[size_t(j) * size_t(sw * channels) + size_t(x)];
    Pixels out(size_t(dw) * size_t(dh) * size_t(channels));
    for (int32_t c = 0; c < dw; ++c) {
        const auto taps = weights(sw, dw, axis(sw, dw, c));
        for (int32_t r = 0; r < dh; ++r)
            for (int32_t k = 0; k < channels; ++k) {
                double v = 0.0;
                for (auto [j, w] : taps)
                    v += w * mid[(size_t(r) * size_t(sw) + size_t(j)) * size_t(channels) + size_t(k)];
                // The filter has negative weights, so v can fall outside 0 to 255 next to sharp
                // edges. Converting it without the clamp would wrap around.
                out[(size_t(r) * size_t(dw) + size_t(c)) * size_t(channels) + size_t(k)] =
                    uint8_t(std::lround(std::clamp(v, 0.0, 255.0)));
            }
    }
    return out;
}

} // namespace

// The tap count is 2 x radius x step, with the step counted as at least 1: 6 for 0.5 and 1, 8 for
// 4/3, 12 for 2. setup returns true when it has to lay out a new table and false when the same
// arguments come again.
TEST(ResizeKernel, TapsFollowTheStep)
{
    struct Case {
        double step;
        uint32_t taps;
    };
    for (const Case c : {Case{0.5, 6}, Case{1.0, 6}, Case{4.0 / 3.0, 8}, Case{2.0, 12}}) {
        CResizeKernel k;
        EXPECT_TRUE(k.setup(3.0, c.step, 1));
        EXPECT_EQ(k.taps(), c.taps) << c.step;
        EXPECT_FALSE(k.setup(3.0, c.step, 1));
    }
}

TEST(ResizeKernel, WeightsOfOneSampleAddToOne)
{
    for (uint32_t channels : {1u, 2u, 3u, 4u})
        for (double step : {0.5, 4.0 / 3.0, 2.0, 3.7}) {
            CResizeKernel k;
            k.setup(3.0, step, channels);
            EXPECT_EQ(k.rowStride() % 4, 0u);
            for (double f : {0.0, 0.25, 0.5, 0.731, 0.9994}) {
                const float* w = k.getWeights(f);
                double sum = 0.0;
                for (uint32_t t = 0; t < k.taps(); ++t) {
                    // Each tap's weight is stored once per channel, side by side, so the sum below
                    // takes just the first of each group.
                    for (uint32_t c = 1; c < channels; ++c)
                        EXPECT_EQ(w[t * channels + c], w[t * channels]);
                    sum += w[t * channels];
                }
                EXPECT_NEAR(sum, 1.0, 1e-6) << step << " " << f;
            }
        }
}

// A fraction that rounds up to 1 gets a row of its own instead of wrapping to row 0. That would
// sample one pixel too early, since a fraction of 1 means the next pixel: the same weights moved
// on by one tap.
TEST(ResizeKernel, FractionNearOneIsPhaseZeroThatIsRowZeroShiftedByOneTap)
{
    CResizeKernel k;
    k.setup(3.0, 1.0, 1);
    const float* last = k.getWeights(0.9996);
    const float* first = k.getWeights(0.0);
    EXPECT_NE(last, first);
    // Rows are computed on first use, so two different fractions have made two rows.
    EXPECT_EQ(k.computedRowCount(), 2u);
    EXPECT_EQ(k.getWeights(0.99951), last); // quantises to the same row
    for (uint32_t t = 0; t + 1 < k.taps(); ++t)
        EXPECT_NEAR(last[t + 1], first[t], 1e-6) << t;
    EXPECT_NEAR(first[2], 1.0f, 1e-6); // phase 1 samples the pixel itself
}

TEST(ResizeImage, KeepsWeightRowsAndTapListsBetweenCalls)
{
    CImageResizer state;
    const Pixels source = pattern(12, 10, 2);
    // With step 2 and start 0.5 each position has the fraction 0.5, so both axes need the same
    // single phase.
    CResizeParams p = exactStep(2.0, 0.5, 0.5);
    resized(state, source, 12, 10, 6, 5, 2, &p);
    EXPECT_EQ(state.horizontalTable, &state.verticalKernel); // equal steps: one table
    const uint64_t rows = state.verticalKernel.computedRowCount();
    const uint64_t builds = state.verticalAxis.buildCount() + state.horizontalAxis.buildCount();
    EXPECT_GT(rows, 0u);

    resized(state, source, 12, 10, 6, 5, 2, &p);
    EXPECT_EQ(state.verticalKernel.computedRowCount(), rows);
    EXPECT_EQ(state.verticalAxis.buildCount() + state.horizontalAxis.buildCount(), builds);

    // Another start adds only the phases it needs (here one: fraction 0.25).
    p.startX = 0.25;
    // The vertical start keeps its fraction of 0.5, whose row is already there, so only the
    // horizontal axis asks for something new.
    p.startY = 0.5;
    resized(state, source, 12, 10, 6, 5, 2, &p);
    EXPECT_EQ(state.verticalKernel.computedRowCount(), rows + 1);

    // Steps 2 and 1: both tables.
    CResizeParams mixed;
    // Unequal steps need different tap counts, 6 for step 1 and 12 for step 2, so the horizontal
    // pass can no longer borrow the vertical table.
    mixed.stepX = -1.0;
    mixed.stepY = -2.0;
    resized(state, source, 12, 10, 12, 5, 2, &mixed);
    EXPECT_EQ(state.horizontalTable, &state.horizontalKernel);
    EXPECT_EQ(state.horizontalKernel.taps(), 6u);
    EXPECT_EQ(state.verticalKernel.taps(), 12u);
}

TEST(ResizeImage, StepRule)
{
    // Exact step 1 with start 0 copies; a start of 1 shifts one pixel left
    // (edge repeated); with the step rule (step 0) the edges meet.
    CImageResizer state;
    const Pixels source = pattern(6, 1, 1);
    CResizeParams shifted = exactStep(1.0, 1.0, 0.0);
    const Pixels out = resized(state, source, 6, 1, 6, 1, 1, &shifted);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(out[size_t(i)], source[size_t(i + 1)]) << i;
    EXPECT_EQ(out[5], source[5]);

    // Positive step 1 with start 1: start + 1/2 - 1/2 = 1, the same shift.
    CResizeParams positive;
    positive.stepX = positive.stepY = 1.0;
    positive.startX = 1.0;
    EXPECT_EQ(resized(state, source, 6, 1, 6, 1, 1, &positive), out);

    // Step 0 on a halving is step 2 with start 0.5.
    const Pixels wide = pattern(12, 4, 1);
    CResizeParams half = exactStep(2.0, 0.5, 0.5);
    EXPECT_EQ(resized(state, wide, 12, 4, 6, 2, 1), resized(state, wide, 12, 4, 6, 2, 1, &half));
}

TEST(ResizeImage, Results)
{
    CImageResizer state;
    const Pixels four = pattern(4, 4, 1);
    // At equal sizes each position falls on a whole pixel, where all the weight is on that pixel,
    // so the copy is exact.
    EXPECT_EQ(resized(state, four, 4, 4, 4, 4, 1), four);

    for (int32_t channels : {1, 2, 3, 4}) {
        // A flat picture must stay flat at any size and channel count. That holds only if the
        // weights add to one and taps beyond the border repeat the edge.
        const Pixels flat(size_t(7 * 5 * channels), 77);
        for (auto [dw, dh] : {std::pair{3, 2}, std::pair{7, 5}, std::pair{11, 13}, std::pair{1, 1}}) {
            const Pixels out = resized(state, flat, 7, 5, dw, dh, channels);
            EXPECT_EQ(out, Pixels(out.size(), 77)) << channels << " " << dw << "x" << dh;
        }
        // The positions leave the source on both sides: x runs from -2.3 to 11.3 over 7 columns
        // and y from 4.9 to 10 over 5 rows.
        CResizeParams odd = exactStep(1.7, -2.3, 4.9);
        const Pixels out = resized(state, flat, 7, 5, 9, 4, channels, &odd);
        EXPECT_EQ(out, Pixels(out.size(), 77));
    }

    // A sharp edge rings beyond 0..255 before the clamp.
    Pixels edge(16, 0);
    std::fill(edge.begin() + 8, edge.end(), 255);
    const Pixels up = resized(state, edge, 16, 1, 37, 1, 1);
    EXPECT_EQ(up.front(), 0);
    EXPECT_EQ(up.back(), 255);
}

TEST(ResizeImage, RoundingModeOfTheCallerDoesNotMatter)
{
    const Pixels source = pattern(13, 11, 2);
    CImageResizer a;
    CResizeParams p = exactStep(4.0 / 3.0, -5.0 / 6.0, 0.1);
    const Pixels nearest = resized(a, source, 13, 11, 10, 8, 2, &p);
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        // A new state for each mode makes the weight table be computed under that mode too. A
        // shared one would bring along rows made earlier.
        CImageResizer b;
        std::fesetround(mode);
        const Pixels other = resized(b, source, 13, 11, 10, 8, 2, &p);
        // The call must also leave the caller's rounding mode as it found it. The mode is set back
        // to nearest right after, before the comparison and the next round.
        EXPECT_EQ(std::fegetround(), mode);
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(other, nearest) << mode;
    }
}

// A refused call returns 0 and writes nothing; the 0xAB buffer is checked once after all of them.
// An empty source is a different case: it succeeds and gives zeroes.
TEST(ResizeImage, RefusedAndEmptyCalls)
{
    CImageResizer state;
    const Pixels source = pattern(4, 4, 4);
    Pixels out(200, 0xAB);
    CResizeParams narrow;
    narrow.radius = 1.9;
    EXPECT_EQ(resizeImage(state, source.data(), 4, 4, out.data(), 3, 3, 1, &narrow), 0);
    EXPECT_EQ(resizeImage(state, source.data(), 4, 4, out.data(), 0, 3, 1, nullptr), 0);
    EXPECT_EQ(resizeImage(state, source.data(), -1, 4, out.data(), 3, 3, 1, nullptr), 0);
    EXPECT_EQ(resizeImage(state, nullptr, 4, 4, out.data(), 3, 3, 1, nullptr), 0);
    // Source and destination must not be the same buffer.
    EXPECT_EQ(resizeImage(state, out.data(), 4, 4, out.data(), 3, 3, 1, nullptr), 0);
    for (int32_t channels : {0, 5, -1})
        EXPECT_EQ(resizeImage(state, source.data(), 2, 2, out.data(), 3, 3, channels, nullptr), 0);
    // A finite value can be refused too, here 1e7. The start is set back to 0 before the step is
    // tried, so that each is refused on its own account.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e7}) {
        CResizeParams far;
        far.startX = bad;
        EXPECT_EQ(resizeImage(state, source.data(), 4, 4, out.data(), 3, 3, 1, &far), 0) << bad;
        far.startX = 0.0;
        far.stepY = -bad;
        EXPECT_EQ(resizeImage(state, source.data(), 4, 4, out.data(), 3, 3, 1, &far), 0) << bad;
    }
    EXPECT_EQ(out, Pixels(200, 0xAB));

    // Empty source: rows of width x channels zeroes at the stride.
    CResizeParams strided;
    // Each row gets 3 x 2 = 6 zero bytes. Bytes 6 to 9 of the stride and everything after the
    // second row keep 0xAB.
    strided.destinationStride = 10;
    EXPECT_EQ(resizeImage(state, source.data(), 0, 4, out.data(), 3, 2, 2, &strided), 2);
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(out[i], i % 10 < 6 ? 0 : 0xAB) << i;
    EXPECT_EQ(out[20], 0xAB);
}

TEST(ResizeImage, NullParametersAreRadiusThreeWithZeroSteps)
{
    // Two states, so that the second call has to build its own tables instead of reusing those of
    // the first.
    CImageResizer a, b;
    const Pixels source = pattern(9, 7, 3);
    const CResizeParams zeros;
    EXPECT_EQ(resized(a, source, 9, 7, 5, 11, 3), resized(b, source, 9, 7, 5, 11, 3, &zeros));
}

TEST(ResizeImage, StridesLeaveTheBytesBetweenRowsAlone)
{
    CImageResizer state;
    const Pixels packed = pattern(5, 4, 2);
    // Each source row has 10 bytes of pixels and 4 of 0xEE. Reading the padding as pixels would
    // make the result differ from that of the packed source.
    Pixels padded(size_t(14 * 4), 0xEE);
    for (size_t r = 0; r < 4; ++r)
        std::copy_n(packed.begin() + long(r * 10), 10, padded.begin() + long(r * 14));
    CResizeParams p;
    p.sourceStride = 14;
    p.destinationStride = 9;
    Pixels out(9 * 6, 0xAB);
    ASSERT_EQ(resizeImage(state, padded.data(), 5, 4, out.data(), 3, 6, 2, &p), 6);
    const Pixels expected = resized(state, packed, 5, 4, 3, 6, 2);
    for (size_t r = 0; r < 6; ++r)
        for (size_t i = 0; i < 9; ++i)
            EXPECT_EQ(out[r * 9 + i], i < 6 ? expected[r * 6 + i] : 0xAB) << r << " " << i;
}

TEST(ResizeImage, MatchesADoublePrecisionReference)
{
    const Pixels source = pattern(17, 13, 2);
    struct Case {
        int32_t dw, dh;
    };
    // Two reductions and one enlargement, none by a whole factor, so the sample positions fall on
    // many different fractions.
    for (const Case c : {Case{8, 6}, Case{29, 23}, Case{12, 10}}) {
        CImageResizer state;
        const Pixels out = resized(state, source, 17, 13, c.dw, c.dh, 2);
        const Pixels ref = reference(source, 17, 13, c.dw, c.dh, 2);
        ASSERT_EQ(out.size(), ref.size());
        // A difference of 1 is allowed because the resizer rounds its phases to table rows and
        // stores float weights, while the reference does neither.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_LE(std::abs(int(out[i]) - int(ref[i])), 1) << c.dw << "x" << c.dh << " at " << i;
    }
}
