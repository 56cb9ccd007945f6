/*
 * Draws noise four samples at a time, one from each 16-bit part of a generator output, through a
 * single loop shared by three kernels: plain noise, noise added to doubles and noise added to
 * floats. The state moves on by whole outputs, so the sequence depends on how the samples are cut
 * into blocks: one block of 4 takes one output, two blocks of 2 take two.
 */
#include "Audio/Modules/CDenormNoise.h"

#include "Core/CRandomSeed.h"

namespace zel {

namespace {

// Part k (0..3) of an output, as a double.
inline double part(uint64_t word, int32_t k)
{
    return double((word >> (16 * k)) & 0xFFFFu);
}

struct FillKernel {
    double operator()(uint64_t word, int32_t k, int32_t) const { return part(word, k) * kDenormNoiseStep - kDenormNoiseOffset; }
};
struct AddKernel {
    const double* in;
    double operator()(uint64_t word, int32_t k, int32_t i) const
    {
        // The sample is added before the offset comes off; another order would round differently
        // in the last bits.
        return (part(word, k) * kDenormNoiseStep + in[i]) - kDenormNoiseOffset;
    }
};
struct AddFloatKernel {
    const float* in;
    double operator()(uint64_t word, int32_t k, int32_t i) const
    {
        return (part(word, k) * kDenormNoiseStep + double(in[i])) - kDenormNoiseOffset;
    }
};

// Groups of eight take two outputs, a group of four one, and the last one to
// three samples one more whose remaining parts are dropped.
template <typename Kernel>
void runNoise(CDenormNoise& state, double* out, int32_t n, Kernel kernel)
{
    // The loops step a local copy, which must go back at the end or the next block would repeat
    // this noise. An n of 0 or less draws nothing.
    CDenormNoise s = state;
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const uint64_t a = s.next();
        const uint64_t b = s.next();
        for (int32_t k = 0; k < 4; ++k)
            out[i + k] = kernel(a, k, i + k);
        for (int32_t k = 0; k < 4; ++k)
            out[i + 4 + k] = kernel(b, k, i + 4 + k);
    }
    if (i + 4 <= n) {
        const uint64_t a = s.next();
        for (int32_t k = 0; k < 4; ++k)
            out[i + k] = kernel(a, k, i + k);
        i += 4;
    }
    if (i < n) {
        const uint64_t a = s.next();
        for (int32_t k = 0; i + k < n; ++k)
            out[i + k] = kernel(a, k, i + k);
    }
    state = s;
}

} // namespace

void CDenormNoise::seed(uint64_t value)
{
    // A value of 0 works too: the first step adds the two constants, so the state leaves zero.
    s0 = value;
    s1 = 0;
    s2 = 0;
    for (int32_t i = 0; i < kDiscardedSteps; ++i)
        (void)next();
}

void CDenormNoise::seedFromProcess()
{
    seed(takeRandomSeed());
}

void fillDenormNoise(CDenormNoise& state, double* out, int32_t n)
{
    runNoise(state, out, n, FillKernel{});
}

void addDenormNoise(CDenormNoise& state, const double* in, double* out, int32_t n)
{
    runNoise(state, out, n, AddKernel{in});
}

void addDenormNoiseFloat(CDenormNoise& state, const float* in, double* out, int32_t n)
{
    runNoise(state, out, n, AddFloatKernel{in});
}

} // namespace zel
