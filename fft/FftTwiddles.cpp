/*
 * Chooses the radix sequence of a plan and writes the twiddle factors in the order its passes use
 * them. The table builder walks the list that fftPassPlan returns, so a changed radix rule also
 * changes the table layout, and a transform reading the table must follow the same plan. Each
 * factor is looked up in the quarter-wave sine table by folding its angle into the first quadrant.
 */
#include "fft/FftTwiddles.h"

#include "fft/FftSpec.h"

namespace zel {

namespace {

constexpr int32_t kRadix4Bits = 2, kRadix8Bits = 3;

int32_t firstRadixBits(EFftPlan plan, int32_t m)
{
    switch (plan) {
    case EFftPlan::A:
        return m == 4 || m == 6 ? kRadix4Bits : kRadix8Bits;
    case EFftPlan::B:
        return m == 4 || m == 5 || m == 7 || m == 8 || m == 10 ? kRadix4Bits : kRadix8Bits;
    case EFftPlan::C:
        return m == 4 || m >= 11 ? kRadix4Bits : kRadix8Bits;
    }
    return kRadix8Bits;
}

// The bits of a later pass with `done` bits done and `rest` still to do.
int32_t laterRadixBits(EFftPlan plan, int32_t m, int32_t done, int32_t rest)
{
    switch (plan) {
    case EFftPlan::A:
        return rest == 2 || rest == 4 ? kRadix4Bits : kRadix8Bits;
    case EFftPlan::B:
        return rest == 2 || rest == 4 || rest == 5 || rest == 7 ? kRadix4Bits : kRadix8Bits;
    case EFftPlan::C:
        // The later radices must use up the bits exactly: radix 8 would overshoot a rest of 2 and
        // strand one bit of a rest of 4.
        if (rest == 2 || rest == 4)
            return kRadix4Bits;
        if (m < 11)
            return kRadix8Bits;
        // Gives 4, 8, 4, 4, 4 for m = 11, which multiply to 2048.
        if (m == 11)
            return done < 5 ? kRadix8Bits : kRadix4Bits;
        if (m % 2 == 0)
            return kRadix4Bits;
        // For m = 15 this gives 4, 8, 8, 4, 8, 4; m = 13 gives 4, 8, 8, 8, 4.
        return m >= 15 && done == 8 ? kRadix4Bits : kRadix8Bits;
    }
    return kRadix8Bits;
}

// Subtracting from 0.0 turns +0.0 into +0.0, where a unary minus would give -0.0.
double negated(double v)
{
    return 0.0 - v;
}

} // namespace

// Entries of radix past count are left unset.
CFftPassPlan fftPassPlan(EFftPlan plan, int32_t m)
{
    CFftPassPlan result;
    int32_t done = firstRadixBits(plan, m);
    result.radix[result.count++] = int32_t(1) << done;
    while (done < m && result.count < kFftMaxPasses) {
        const int32_t bits = laterRadixBits(plan, m, done, m - done);
        result.radix[result.count++] = int32_t(1) << bits;
        done += bits;
    }
    return result;
}

int32_t fftTwiddleWidth(EFftPlan plan)
{
    return plan == EFftPlan::C ? 4 : 2;
}

void fftTwiddleOf(const double* sine, int32_t s, uint64_t x, uint64_t p, double& cosine, double& negatedSine)
{
    const uint64_t quarter = uint64_t(1) << (s - 2);
    const uint64_t y = x * ((uint64_t(1) << s) / p); // on the circle of 2^s
    double c, sn;
    // With s = 5, p = 16 and x = 6, y is 12 and quarter 8: the second branch gives cosine -sine[4]
    // and sine sine[4], the values for 135 degrees.
    if (y <= quarter) {
        c = sine[quarter - y];
        sn = sine[y];
    } else if (y <= 2 * quarter) {
        c = negated(sine[y - quarter]);
        sn = sine[2 * quarter - y];
    } else if (y <= 3 * quarter) {
        c = negated(sine[3 * quarter - y]);
        sn = negated(sine[y - 2 * quarter]);
    } else {
        c = sine[y - 3 * quarter];
        sn = negated(sine[4 * quarter - y]);
    }
    cosine = c;
    negatedSine = negated(sn);
}

double* fftInitCplxTwiddles(EFftPlan plan, int32_t m, const double* sine, int32_t s, double* dst)
{
    if (m <= 3)
        return dst;
    const CFftPassPlan passes = fftPassPlan(plan, m);
    const int32_t width = fftTwiddleWidth(plan);
    double* out = dst;
    uint64_t span = uint64_t(passes.radix[0]);
    for (int pass = 1; pass < passes.count; ++pass) {
        const uint64_t radix = uint64_t(passes.radix[pass]), length = radix * span;
        // The first radix is at least 4, so span is a multiple of either width and the records
        // cover it exactly.
        for (uint64_t j = 0; j < span; j += uint64_t(width)) {
            for (uint64_t e = 1; e < radix; ++e) {
                for (int32_t u = 0; u < width; ++u)
                    fftTwiddleOf(sine, s, e * (j + uint64_t(u)), length, out[u], out[width + u]);
                out += 2 * width;
            }
        }
        span = length;
    }
    // Counts from dst, not out, because the records end short of the reserved space: plan A with m
    // = 4 writes 24 of 32 doubles.
    return fftAlignUp(dst + 2 * (uint64_t(1) << m));
}

} // namespace zel
