#pragma once
// The large path of the FFT library at levels 0 to 3: the complex transform
// of M = 2^n values (n = the real order less one: 15 to 27 at levels 0-1,
// 17 to 27 at levels 2-3) behind the real transforms of the large orders,
// with its set-up, tables (FftLargeTables.h) and row kernels. One set of
// members per level group namespace (FftLevels.h); levels 2 and 3 run the
// same code with their own constants.
//
// The transform: bit-reverse the M values into dst (in tiles from the
// level's tiled order on), view them as 2^a rows of 2^(n-a) values (a from
// the level's size rules), transform each row with the kernel (or, above the
// largest kernel order, by the same method one level down), then join the
// rows with radix-8 and radix-4 passes on narrow column blocks gathered into
// the work buffer. The spec's factor is applied once, on the rows' kernel
// results, when the scaling field of the direction is 1.
//
// Layouts: interleaved (re, im) at the boundaries; split-pair (re 2p,
// re 2p+1, im 2p, im 2p+1 in 32 bytes) from the kernels' output to the last
// scatter.
//
// None of these checks its arguments: the real transform's entry has
// validated the spec (built at this level for real order n + 1), the arrays
// (M values each, src == dst allowed, src only read otherwise) and the work
// buffer (the spec's work size, 64-byte aligned).
// Thread contract: reentrant; a spec serves any number of threads, each call
// with its own arrays and work buffer. Nothing allocates or makes a system
// call.

#include "fft/FftSpec.h"

#include <cstdint>

namespace zel {

// The scatter of a column block: into split-pair layout unchanged, or
// converted to interleaved (the last scatter of the top level).
enum class EFftScatter : int32_t { Copy = 0, Interleave = 1 };

#define ZEL_FFT_LARGE_MEMBERS                                                                                     \
    /* Sizes and set-up of complex order n (the tables at tableStart; returns the end of the region). */          \
    void fftLargeGetSize(int32_t n, uint32_t* specSize, uint32_t* initSize, uint32_t* workSize);                 \
    unsigned char* fftLargeInit(CFftSpecHeader* spec, int32_t n, const double* sine, int32_t sineOrder,          \
                                unsigned char* tableStart, unsigned char* initFree);                             \
    unsigned char* fftInitCplxTwiddlesStep(CFftSpecHeader* spec, int32_t m, const double* sine, int32_t sineOrder, \
                                           int32_t depth, unsigned char* dst, unsigned char* initFree);          \
    uint32_t* fftLargeBuildBitRevTable(int32_t n, int32_t k, uint32_t* dst);                                     \
    uint32_t* fftLargeBuildBitRevPairs(int32_t bits, uint32_t* dst);                                             \
    /* The row kernels: n values in place (bit-reversed interleaved in, natural split-pair out). */              \
    void fftLargeCplxForward(double* data, int64_t n, const double* twiddles, double* work, int32_t layoutFlag); \
    void fftLargeCplxInverse(double* data, int64_t n, const double* twiddles, double* work, int32_t layoutFlag); \
    /* The transforms: M values of src into dst, natural order, interleaved. */                                   \
    void fftLargeForward(const CFftSpecHeader* spec, const double* src, double* dst, int32_t n, void* work);     \
    void fftLargeInverse(const CFftSpecHeader* spec, const double* src, double* dst, int32_t n, void* work);     \
    /* One row of the level above, in place: bit-reversed interleaved in, natural split-pair out. */             \
    void fftLargeForwardStep(const CFftSpecHeader* spec, double* data, int32_t n, int32_t depth, void* work);    \
    void fftLargeInverseStep(const CFftSpecHeader* spec, double* data, int32_t n, int32_t depth, void* work);    \
    /* The bit-reversal pieces (tables of FftTables.h and FftLargeTables.h). */                                   \
    void fftBitRevInPlace(double* data, int64_t count, const uint32_t* table);                                   \
    void fftBitRevCopy(const double* src, double* dst, int64_t count, const uint32_t* table);                    \
    void fftBitRevSwapPairs(double* data, int64_t count, const uint32_t* pairs);                                 \
    /* rows × cols values between rows `stride` values apart and one contiguous run. */                          \
    void fftGatherRows(const double* src, double* dst, int64_t stride, int32_t rows, int32_t cols);              \
    void fftScatterRows(double* dst, const double* src, int64_t stride, int32_t rows, int32_t cols,             \
                        EFftScatter mode);

namespace fft_sse2 {
ZEL_FFT_LARGE_MEMBERS
}
namespace fft_sse3 {
ZEL_FFT_LARGE_MEMBERS
}
namespace fft_ssse3 {
ZEL_FFT_LARGE_MEMBERS
}
namespace fft_sse41 {
ZEL_FFT_LARGE_MEMBERS
}
namespace fft_avx { // level 4: FftLargeAvx.h
ZEL_FFT_LARGE_MEMBERS
}

#undef ZEL_FFT_LARGE_MEMBERS

} // namespace zel
