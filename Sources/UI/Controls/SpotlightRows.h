#pragma once
// The spotlight's row kernels, one per instruction-set level (each level in a
// file compiled with its own flags), all giving the same bytes; the spotlight
// takes the one chosen at run time. Any thread (pure functions).

#include <cstdint>

namespace zel {

// One row of pixels under a light whose weights lie within 0..32768.
struct CSpotlightRow {
    uint8_t* pixels = nullptr;     // the row's first pixel (RGBA)
    int32_t count = 0;             // pixels in the row
    int32_t x0 = 0;                // the first pixel's x
    double centreX = 0.0;          // the light's centre in the same pixels
    double dy2 = 0.0;              // the row's squared distance from the centre
    double scale = 0.0;            // squared distance -> table distance
    const double* table = nullptr; // the falloff table, its end repeated
    // Entry i and its step to entry i + 1, side by side for i = 0..100, on
    // 16 bytes: the step is the same difference the formula takes, so
    // kernels that read a pair at once give the same weights.
    const double* pairs = nullptr;
    int32_t lightRgb[3] = {};
};

using SpotlightRowKernel = void (*)(const CSpotlightRow& row);

namespace spotlight_sse2 {
// The x86-64 baseline.
void blendRow(const CSpotlightRow& row);
} // namespace spotlight_sse2

namespace spotlight_avx2 {
// Only where the processor has AVX2 (see spotlightHasAvx2).
void blendRow(const CSpotlightRow& row);
} // namespace spotlight_avx2

// Whether the processor (and the system) runs AVX2.
bool spotlightHasAvx2();
// The widest kernel this processor runs.
SpotlightRowKernel spotlightRowKernel();

} // namespace zel
