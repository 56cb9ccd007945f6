/*
 * Finds the cheapest partition plan by trying level sequences depth first. searchFrom extends the
 * shared path_ by a level and a count and recurses on the taps left; finish prices a completed
 * path and copies it to best_ when it beats the cheapest so far. Each call takes back what it
 * added, so path_ is intact for the caller's next try.
 */
#include "Audio/Processes/CPartitionPlan.h"

#include <bit>

namespace zel {

namespace {

// Measured costs per level: of using the level at all, and per partition.
constexpr double kFixedCost[CPartitionPlan::kLevels] = {
    0.00024855,  0.000220029, 0.000214842, 0.000269852, 0.000291851, 0.000307456,
    0.000388251, 0.000484103, 0.000509724, 0.000617706, 0.000698987,
};
constexpr double kPartitionCost[CPartitionPlan::kLevels] = {
    7.8898e-05, 6.8457e-05, 6.4779e-05, 6.684e-05,  6.5163e-05, 6.3092e-05,
    4.6687e-05, 5.0455e-05, 5.2838e-05, 5.5967e-05, 7.1091e-05,
};

int64_t partitionsFor(int64_t taps, int64_t blockSize)
{
    return (taps + blockSize - 1) / blockSize;
}

} // namespace

int32_t CPartitionPlan::levelOf(int32_t blockSize)
{
    // 65 gives a bit width of 7, so level 3 and blocks of 128. The guard keeps 0 and negative
    // sizes from wrapping to huge unsigned values.
    const int32_t bits = blockSize <= 1 ? 1 : int32_t(std::bit_width(uint32_t(blockSize - 1)));
    const int32_t level = bits - 4;
    return level < 0 ? 0 : level >= kLevels ? kLevels - 1 : level;
}

void CPartitionPlan::search(int32_t taps, int32_t firstLevel)
{
    bestCost_ = 1e10;
    best_.clear();
    path_.clear();
    searchFrom(taps, firstLevel, 0.0);
}

void CPartitionPlan::searchFrom(int64_t remaining, int32_t level, double cost)
{
    path_.add(level);
    cost += kFixedCost[level];
    const int64_t blockSize = blockSizeOf(level);
    if (level == kLevels - 1) {
        finish(level, partitionsFor(remaining, blockSize), cost);
    } else {
        for (int32_t next = level + 1; next < kLevels; ++next) {
            const int64_t count = (int64_t(1) << (next - level)) - 1;
            // With 661 taps at level 2, a jump to level 5 takes 7 blocks of 64 and leaves 213;
            // level 6 would need 15 blocks, 960 taps, so the plan ends here with 11. The strict
            // comparison leaves the next level at least one tap.
            if (count * blockSize < remaining) {
                path_.add(int32_t(count));
                searchFrom(remaining - count * blockSize, next, cost + double(count) * kPartitionCost[level]);
                path_.removeAt(path_.count() - 1);
            } else {
                finish(level, partitionsFor(remaining, blockSize), cost);
            }
        }
    }
    path_.removeAt(path_.count() - 1);
}

void CPartitionPlan::finish(int32_t level, int64_t count, double cost)
{
    const double total = cost + double(count) * kPartitionCost[level];
    if (total < bestCost_) {
        path_.add(int32_t(count));
        best_ = path_;
        bestCost_ = total;
        path_.removeAt(path_.count() - 1);
    }
}

} // namespace zel
