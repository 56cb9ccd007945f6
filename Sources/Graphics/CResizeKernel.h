#pragma once
// Threads: one thread at a time (it belongs to one resampler state).
//
// The weight table of one axis of the image resampler: a Lanczos kernel
// (sin(a d) sin(b d) / d^2, reaching `support` source pixels) sampled at
// 1001 phases of the sample position's fraction. Rows are computed on first
// use and kept until the radius, step or channel count changes. A row holds
// taps weights that add up to 1, each repeated once per channel so that it
// lines up with interleaved samples; rows are padded to a multiple of four
// floats.

#include "Graphics/CAlignedFloats.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zel {

class CResizeKernel {
public:
    static constexpr uint32_t kPhases = 1000;
    static constexpr uint32_t kRowsPerBlock = 256;
    static constexpr uint32_t kBlocks = 4;

    // Sets the table up for these keys; false (and nothing done) when they
    // are the ones it already has. After true every row is to be computed
    // again, so tap lists that point into the table are stale.
    bool setup(double radius, double step, uint32_t channels);

    // The row for a sample position's fraction in [0, 1), computed when
    // missing. A fraction that rounds to 1 gives the row of phase 0.
    const float* getWeights(double fraction);

    // Writes the weights for phase p (tap k lies at p - half + k) to row.
    void computeWeights(double phase, float* row) const;

    uint32_t taps() const { return taps_; }
    uint32_t half() const { return half_; }
    uint32_t channels() const { return channels_; }
    uint32_t rowStride() const { return rowStride_; }
    double step() const { return step_; }
    double support() const { return support_; }

    // For tests: how many rows were computed since the table was created.
    uint64_t computedRowCount() const { return computedRows_; }

private:
    float* nextFreeRow();

    uint32_t taps_ = 0;
    double a_ = 0.0;
    double b_ = 0.0;
    double support_ = 0.0;
    uint32_t half_ = 0;
    uint32_t rowStride_ = 0;
    uint32_t channels_ = 0;
    std::array<CAlignedFloats, kBlocks> blocks_;
    uint32_t block_ = 0;
    uint32_t rowsUsed_ = 0;
    std::vector<const float*> rows_;
    bool hasKeys_ = false;
    double radius_ = 0.0;
    double step_ = 0.0;
    uint64_t computedRows_ = 0;
};

} // namespace zel
