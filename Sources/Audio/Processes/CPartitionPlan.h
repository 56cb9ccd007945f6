#pragma once
// Main thread only (used while a convolver is built).
//
// The cost search that cuts an impulse response into the segments of a
// partitioned convolution. Level l has blocks of 16 * 2^l samples (0 to 10:
// 16 to 16384). A plan is a list of (level, count) steps from the first
// level on: every step but the last takes 2^(m - l) - 1 partitions, m the
// next step's level, so that the next segment starts at the tap where its
// own block size minus the first block size lands it; the last takes the
// remaining taps in whole partitions. The search minimises the sum of the
// measured costs: per level used its fixed cost, per partition the level's
// partition cost. Ties keep the plan found first.
//
//   CPartitionPlan plan;
//   plan.search(661, CPartitionPlan::levelOf(64)); // 64 x 3, 256 x 2

#include "Core/CArray.h"

#include <cstdint>

namespace zel {

class CPartitionPlan {
public:
    static constexpr int32_t kLevels = 11;
    static constexpr int32_t kFirstBlockSize = 16;

    struct CStep {
        int32_t level;
        int32_t count; // partitions
    };

    static int32_t blockSizeOf(int32_t level) { return kFirstBlockSize << level; }
    // The level whose block size is the smallest power of two at or above
    // blockSize, within 0 to 10.
    static int32_t levelOf(int32_t blockSize);

    // Plans `taps` (at least 1) from `firstLevel` (0 to 10).
    void search(int32_t taps, int32_t firstLevel);

    int32_t stepCount() const { return best_.count() / 2; }
    CStep step(int32_t i) const { return {best_[2 * i], best_[2 * i + 1]}; }
    double cost() const { return bestCost_; }

private:
    void searchFrom(int64_t remaining, int32_t level, double cost);
    // The path with its last step of `count` partitions, when it costs less.
    void finish(int32_t level, int64_t count, double cost);

    double bestCost_ = 1e10;
    CArray<int32_t, 16> best_; // level, count, level, count, ...
    CArray<int32_t, 16> path_;
};

} // namespace zel
