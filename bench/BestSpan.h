#pragma once
// The figure a benchmark prints beside its plain reference: the time per item
// of a round, as the best of five spans of 40 ms, so that other work on the
// machine does not decide the ratios. Both sides of a ratio are timed this
// way, back to back, or with their spans taken in turn (`bestInTurn`), so
// that both meet the same load on a shared machine.

#include <chrono>
#include <cstdint>

namespace zel::bench {

constexpr int kSpans = 5;

// Nanoseconds per item of `run` over one span of 40 ms.
template <typename Round>
double spanNsPerItem(const Round& run, int itemsPerRound)
{
    using Clock = std::chrono::steady_clock;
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
    return spent.count() / double(rounds * itemsPerRound);
}

// Nanoseconds per item of `run`, a round of `itemsPerRound` items.
template <typename Round>
double bestNsPerItem(const Round& run, int itemsPerRound)
{
    double best = 0.0;
    for (int span = 0; span < kSpans; ++span) {
        const double ns = spanNsPerItem(run, itemsPerRound);
        if (span == 0 || ns < best)
            best = ns;
    }
    return best;
}

// The best nanoseconds per item of a round and of its reference, their spans
// taken in turn (round, reference, round, ...).
struct CBestPair {
    double runNs = 0.0;
    double referenceNs = 0.0;
    double ratio() const { return runNs / referenceNs; }
};

template <typename Round, typename Reference>
CBestPair bestInTurn(const Round& run, const Reference& reference, int itemsPerRound)
{
    CBestPair best;
    for (int span = 0; span < kSpans; ++span) {
        const double runNs = spanNsPerItem(run, itemsPerRound);
        const double referenceNs = spanNsPerItem(reference, itemsPerRound);
        if (span == 0 || runNs < best.runNs)
            best.runNs = runNs;
        if (span == 0 || referenceNs < best.referenceNs)
            best.referenceNs = referenceNs;
    }
    return best;
}

} // namespace zel::bench
