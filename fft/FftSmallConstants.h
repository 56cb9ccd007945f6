#pragma once
// The constants of the small-order FFT kernels, by bit pattern, and the
// twiddle factors they form by symmetry.
//
// Every value is the correctly rounded one except two sines, each one unit
// in the last place low: sin(pi/16) (0x3FC8F8B83C69A60A, not ...0B) and
// sin(3 pi/32) (0x3FD294062ED59F05, not ...06). The kernels give these exact
// bits, so they are kept as they are.
//
// Internal linkage and compile-time only (the twiddle functions are
// consteval), so the level groups' objects that use them define no symbol
// outside their namespace.

#include <bit>
#include <cstdint>

namespace zel {

constexpr double fftConstantFromBits(uint64_t bits)
{
    return std::bit_cast<double>(bits);
}

constexpr double kFftSqrtHalf = fftConstantFromBits(0x3FE6A09E667F3BCDull); // cos(pi/4)
constexpr double kFftSqrtTwo = 2.0 * kFftSqrtHalf;                          // 0x3FF6A09E667F3BCD
constexpr double kFftCosPi8 = fftConstantFromBits(0x3FED906BCF328D46ull);
constexpr double kFftSinPi8 = fftConstantFromBits(0x3FD87DE2A6AEA963ull);
constexpr double kFftCosPi16 = fftConstantFromBits(0x3FEF6297CFF75CB0ull);
constexpr double kFftSinPi16 = fftConstantFromBits(0x3FC8F8B83C69A60Aull); // one unit low
constexpr double kFftCos3Pi16 = fftConstantFromBits(0x3FEA9B66290EA1A3ull);
constexpr double kFftSin3Pi16 = fftConstantFromBits(0x3FE1C73B39AE68C8ull);
constexpr double kFftCosPi32 = fftConstantFromBits(0x3FEFD88DA3D12526ull);
constexpr double kFftSinPi32 = fftConstantFromBits(0x3FB917A6BC29B42Cull);
constexpr double kFftCos3Pi32 = fftConstantFromBits(0x3FEE9F4156C62DDAull);
constexpr double kFftSin3Pi32 = fftConstantFromBits(0x3FD294062ED59F05ull); // one unit low
constexpr double kFftCos5Pi32 = fftConstantFromBits(0x3FEC38B2F180BDB1ull);
constexpr double kFftSin5Pi32 = fftConstantFromBits(0x3FDE2B5D3806F63Bull);
constexpr double kFftCos7Pi32 = fftConstantFromBits(0x3FE8BC806B151741ull);
constexpr double kFftSin7Pi32 = fftConstantFromBits(0x3FE44CF325091DD6ull);

// cos(k pi/32) for k = 0 ... 16, the first quadrant, from the constants above.
constexpr double kFftCosPi32Quadrant[17] = {
    1.0,          kFftCosPi32,  kFftCosPi16,  kFftCos3Pi32, kFftCosPi8,   kFftCos5Pi32,
    kFftCos3Pi16, kFftCos7Pi32, kFftSqrtHalf, kFftSin7Pi32, kFftSin3Pi16, kFftSin5Pi32,
    kFftSinPi8,   kFftSin3Pi32, kFftSinPi16,  kFftSinPi32,  0.0,
};

// cos(k pi/32) for any integer k, by symmetry.
consteval double fftCosPi32(int k)
{
    k %= 64;
    if (k < 0)
        k += 64;
    if (k > 32)
        k = 64 - k;
    return k <= 16 ? kFftCosPi32Quadrant[k] : -kFftCosPi32Quadrant[32 - k];
}

// sin(k pi/32) = cos((16 - k) pi/32).
consteval double fftSinPi32(int k)
{
    return fftCosPi32(16 - k);
}

} // namespace zel
