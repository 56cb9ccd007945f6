/*
 * Checks the values fixed at start-up: the mixing behind the random seeds, seeds taken by several
 * threads at once, and seconds counted from a stored load time. The take and clock tests set the
 * process-wide state themselves before reading it, so they do not rely on earlier initialisation.
 */
#include "Core/CLoadTime.h"
#include "Core/CRandomSeed.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

using namespace zel;

namespace {

TEST(RandomSeed, MixingStartsFromTheFractionOfPi)
{
    uint64_t s1 = 0, s5 = 0;
    mixSeedStart(0, s1, s5);
    EXPECT_EQ(s1, 0x01D2EE0AE40A48DCull);
    EXPECT_EQ(s5, 0x4EF2E8526FEA8BC9ull);
    // the hash depends on every input
    EXPECT_NE(mixSeedHash(1, 0), mixSeedHash(2, 0));
    EXPECT_NE(mixSeedHash(1, 0), mixSeedHash(1, 1));
    EXPECT_NE(mixSeedHash(1, 2, 0), mixSeedHash(2, 1, 0));
    EXPECT_EQ(mixSeedHash(7, 8, 9), mixSeedHash(7, 8, 9));
}

TEST(RandomSeed, EveryTakeIsDistinct)
{
    CRandomSeedState& state = randomSeedState();
    seedRandomState(state);
    CRandomSeedState other;
    seedRandomState(other);
    EXPECT_NE(state.seed, other.seed); // other heap and stack addresses
    releaseRandomState(other);

    std::vector<std::vector<uint64_t>> taken(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i)
                taken[t].push_back(takeRandomSeed());
        });
    // Each thread fills its own vector, so joining is all that is needed before reading them. The
    // set then drops duplicates: 4 * 500 takes must leave 2000 entries.
    for (auto& th : threads)
        th.join();
    std::set<uint64_t> all;
    for (auto& v : taken)
        all.insert(v.begin(), v.end());
    EXPECT_EQ(all.size(), 2000u);
    releaseRandomState(state);
}

TEST(LoadTime, SecondsSinceLoadGrow)
{
    setLoadTime(monotonicNanos());
    double a = secondsSinceLoad();
    EXPECT_GE(a, 0.0);
    EXPECT_LT(a, 60.0);
    EXPECT_GE(secondsSinceLoad(), a);
}

} // namespace
