#pragma once
// The figure a benchmark prints beside its plain reference: the time per item
// of a round, as the best of five spans of 40 ms, so that other work on the
// machine does not decide the ratios. Both sides of a ratio are timed this
// way, back to back.

#include <chrono>
#include <cstdint>

namespace zel::bench {

// Nanoseconds per item of `run`, a round of `itemsPerRound` items.
template <typename Round>
double bestNsPerItem(const Round& run, int itemsPerRound)
{
    using Clock = std::chrono::steady_clock;
    double best = 0.0;
    for (int span = 0; span < 5; ++span) {
        const auto start = Clock::now();
        const auto until = start + std::chrono::milliseconds(40);
        int64_t rounds = 0;
        Clock::time_point now;
        do {
            for (int i = 0; i < 64; ++i)
                run();
            rounds += 64;
            now = Clock::now();
        } while (now < until);
        const std::chrono::duration<double, std::nano> spent = now - start;
        const double ns = spent.count() / double(rounds * itemsPerRound);
        if (span == 0 || ns < best)
            best = ns;
    }
    return best;
}

} // namespace zel::bench
