/*
 * Mixes words into 64-bit values through 128-bit products and hands out seeds from one shared
 * state. seedRandomState() chains its hashes, each result being the seed of the next, and stores
 * the last one; takeRandomSeed() counts on from there under a spin lock. Seeding belongs before
 * the first take: until then the state counts from 0.
 */
#include "Core/CRandomSeed.h"

#include <cstdlib>
#include <sys/time.h>

namespace zel {

namespace {

struct Mix {
    uint64_t s1, s5;

    // The seed's even bits go into s1 and its odd bits into s5; the first step then mixes the two.
    explicit Mix(uint64_t seed)
        : s1(0x243F6A8885A308D3ull ^ (seed & 0x5555555555555555ull)),
          s5(0x452821E638D01377ull ^ (seed & 0xAAAAAAAAAAAAAAAAull))
    {
        step(s1, s5);
    }

    // (lo, hi) = a * b; S5 += hi; S1 = lo ^ S5
    void step(uint64_t a, uint64_t b)
    {
        unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
        s5 += uint64_t(p >> 64);
        s1 = uint64_t(p) ^ s5;
    }

    uint64_t finish(uint64_t r1, uint64_t r2)
    {
        step(r1, r2);
        step(s1, s5);
        return s1;
    }
};

} // namespace

void mixSeedStart(uint64_t seed, uint64_t& s1, uint64_t& s5)
{
    Mix m(seed);
    s1 = m.s1;
    s5 = m.s5;
}

uint64_t mixSeedHash(uint64_t w0, uint64_t w1, uint64_t seed)
{
    Mix m(seed);
    m.step(m.s1 ^ w0, m.s5 ^ w1);
    return m.finish(m.s1 ^ 1, m.s5);
}

uint64_t mixSeedHash(uint64_t w0, uint64_t seed)
{
    Mix m(seed);
    return m.finish(m.s1 ^ w0, m.s5 ^ 1);
}

void seedRandomState(CRandomSeedState& state)
{
    state.lock.store(0, std::memory_order_relaxed);
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    uint64_t h = mixSeedHash(uint64_t(tv.tv_sec), uint64_t(uint32_t(tv.tv_usec)), 0);
    state.entropyBlock = std::malloc(1);
    h = mixSeedHash(reinterpret_cast<uintptr_t>(state.entropyBlock), h);
    h = mixSeedHash(reinterpret_cast<uintptr_t>(&state.entropyBlock), h);
    int onStack = 0;
    h = mixSeedHash(reinterpret_cast<uintptr_t>(&onStack), h);
    state.seed = h;
}

void releaseRandomState(CRandomSeedState& state)
{
    std::free(state.entropyBlock);
    state.entropyBlock = nullptr;
}

CRandomSeedState& randomSeedState()
{
    static CRandomSeedState state;
    return state;
}

uint64_t takeRandomSeed()
{
    CRandomSeedState& s = randomSeedState();
    uint32_t expected = 0;
    while (!s.lock.compare_exchange_weak(expected, 1, std::memory_order_acquire))
        expected = 0;
    uint64_t v = s.seed;
    s.seed = v + 1;
    s.lock.store(0, std::memory_order_release);
    return v;
}

} // namespace zel
