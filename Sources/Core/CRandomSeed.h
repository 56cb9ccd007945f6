#pragma once
// The process-wide random seed state: every random generator of the plug-in
// (wrapper instances, noise sources of the processing modules) starts from a
// value taken from it, so that no two generators of the process start alike.

#include <atomic>
#include <cstdint>

namespace zel {

struct CRandomSeedState {
    std::atomic<uint32_t> lock{0};
    uint64_t seed = 0;
    void* entropyBlock = nullptr; // a one-byte heap block, only its address is used
};

// The mixing state after its first step for a seed (S1, S5).
void mixSeedStart(uint64_t seed, uint64_t& s1, uint64_t& s5);
// 64-bit mixing of one or two message words under a seed (128-bit products).
uint64_t mixSeedHash(uint64_t w0, uint64_t w1, uint64_t seed);
uint64_t mixSeedHash(uint64_t w0, uint64_t seed);

// Seeds the state from the time of day and heap and stack addresses.
void seedRandomState(CRandomSeedState& state);
// Frees the state's heap block.
void releaseRandomState(CRandomSeedState& state);

// The process-wide state, seeded by the library start-up.
CRandomSeedState& randomSeedState();
// Spins on a try-lock of the state (never sleeps), returns the seed value v
// and leaves v + 1 in the state.
uint64_t takeRandomSeed();

} // namespace zel
