#pragma once
// Audio thread (each generator belongs to one module or wrapper); seeding
// takes the process-wide seed under its spin lock, nothing else is shared.
//
// Anti-denormal noise: where a module must output silence it writes this
// noise instead of exact zeros, and the wrapper can add it to every input
// sample. Each 64-bit output of the generator gives four samples from its
// 16-bit parts, lowest first: part x 2^-57 - 2^-42, uniform in
// [-2^-42, 2^-42 - 2^-57] (about -253 dB).
//
//   CDenormNoise noise;
//   noise.seed(takeRandomSeed());
//   fillDenormNoise(noise, block, frames);

#include <cstdint>

namespace zel {

struct CDenormNoise {
    uint64_t s0 = 0;
    uint64_t s1 = 0;
    uint64_t s2 = 0;

    static constexpr int32_t kDiscardedSteps = 5;
    static constexpr uint64_t kAddS2 = 0xAAAAAAAAAAAAAAAAull;
    static constexpr uint64_t kAddS1 = 0x5555555555555555ull;

    // s0 = value, s1 = s2 = 0, then five steps whose outputs are dropped.
    void seed(uint64_t value);
    // Seeds from the process-wide random state.
    void seedFromProcess();
    uint64_t next()
    {
        const uint64_t x = s0 * (2 * s1 + 1);
        const uint64_t r = (x << 32) | (x >> 32);
        s2 += kAddS2 + r;
        s1 += kAddS1 + x;
        s0 = x ^ s2;
        return r ^ s1;
    }
};

constexpr double kDenormNoiseStep = 0x1p-57;
constexpr double kDenormNoiseOffset = 0x1p-42;

// Writes n noise samples.
void fillDenormNoise(CDenormNoise& state, double* out, int32_t n);
// out[i] = (noise part x 2^-57 + in[i]) - 2^-42.
void addDenormNoise(CDenormNoise& state, const double* in, double* out, int32_t n);
// The same from 32-bit samples, widened first.
void addDenormNoiseFloat(CDenormNoise& state, const float* in, double* out, int32_t n);

} // namespace zel
