/*
 * Computes rows of Lanczos weights on demand and keeps them in blocks. setup fixes the kernel's
 * shape and forgets the old rows; getWeights rounds a fraction to a phase and, on a miss, takes a
 * free row for computeWeights to fill. setup must come first, because the row table is empty until
 * then. A returned pointer holds only until a setup that returns true.
 */
#include "Graphics/CResizeKernel.h"

#include <cmath>
#include <numbers>

namespace zel {

namespace {

// Below this distance from 0 a tap takes the kernel's limit a x b.
constexpr double kZeroDistance = 2.3e-13;

// sin(start + n t) for n = 0 .. count - 1, by the recurrence
// sin((n + 1)t) = 2 cos(t) sin(n t) - sin((n - 1)t).
void sineRun(double start, double t, uint32_t count, double* out)
{
    if (count == 0)
        return;
    out[0] = std::sin(start);
    if (count == 1)
        return;
    out[1] = std::sin(start + t);
    const double twoCos = 2.0 * std::cos(t);
    for (uint32_t n = 2; n < count; ++n)
        out[n] = twoCos * out[n - 1] - out[n - 2];
}

} // namespace

bool CResizeKernel::setup(double radius, double step, uint32_t channels)
{
    if (hasKeys_ && radius == radius_ && step == step_ && channels == channels_)
        return false;
    // A step above 1 shrinks the image, so the kernel widens by that factor: radius 3 and step 2
    // give support 6 and 12 taps.
    const double s = step > 1.0 ? 1.0 / step : 1.0;
    a_ = std::numbers::pi * s;
    b_ = a_ / radius;
    support_ = radius / s;
    half_ = uint32_t(std::ceil(support_));
    taps_ = 2 * half_;
    channels_ = channels;
    rowStride_ = (taps_ * channels + 3) / 4 * 4;
    rows_.assign(kPhases + 1, nullptr);
    blocks_[0].reserve(size_t(kRowsPerBlock) * rowStride_ + 16);
    block_ = 0;
    rowsUsed_ = 0;
    hasKeys_ = true;
    radius_ = radius;
    step_ = step;
    return true;
}

float* CResizeKernel::nextFreeRow()
{
    // The 1001 possible rows fit into four blocks of 256, so block_ stays below kBlocks.
    if (rowsUsed_ == kRowsPerBlock) {
        ++block_;
        rowsUsed_ = 0;
        blocks_[block_].reserve(size_t(kRowsPerBlock) * rowStride_ + 16);
    }
    return blocks_[block_].data() + size_t(rowsUsed_++) * rowStride_;
}

const float* CResizeKernel::getWeights(double fraction)
{
    const uint32_t i = uint32_t(std::trunc(fraction * kPhases + 0.5));
    if (rows_[i] == nullptr) {
        float* row = nextFreeRow();
        // Fraction 0.25 is row 250 and phase 0.75; with half 3 its first tap lies at -2.25.
        computeWeights(1.0 - double(i) / kPhases, row);
        rows_[i] = row;
        ++computedRows_;
    }
    return rows_[i];
}

void CResizeKernel::computeWeights(double phase, float* row) const
{
    const double x0 = phase - double(half_);
    std::vector<double> sinA(taps_), sinB(taps_);
    sineRun(a_ * x0, a_, taps_, sinA.data());
    sineRun(b_ * x0, b_, taps_, sinB.data());

    double sum = 0.0;
    for (uint32_t k = 0; k < taps_; ++k) {
        const double x = x0 + double(k);
        // At distance 0 the quotient would be 0 / 0 and spoil the sum.
        double w = std::fabs(x) < kZeroDistance ? a_ * b_ : sinA[k] * sinB[k] / (x * x);
        // The support need not be whole: at 4.5, half is 5 and an outer tap can lie beyond the
        // kernel's reach.
        if ((k == 0 && x < -support_) || (k == taps_ - 1 && x > support_))
            w = 0.0;
        row[k] = float(w);
        sum += double(row[k]);
    }
    const double scale = 1.0 / sum;
    for (uint32_t k = 0; k < taps_; ++k)
        row[k] = float(double(row[k]) * scale);
    for (uint32_t i = rowStride_; i-- > taps_ * channels_;)
        row[i] = 0.0f;
    // Spread from the back so that no weight is overwritten before it moves.
    if (channels_ > 1)
        for (uint32_t k = taps_; k-- > 0;)
            for (uint32_t c = channels_; c-- > 0;)
                row[k * channels_ + c] = row[k];
}

} // namespace zel
