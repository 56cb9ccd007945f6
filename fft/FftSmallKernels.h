#pragma once
// The small-order kernels of the FFT library: fixed-size transforms in
// straight-line code, found through one constant table per direction and
// level group. The real-transform entries serve their smallest orders with
// a real kernel of the table (orders 0 to 5, at level 4 0 to 4); the
// complex kernels are the half-size transforms of the next orders.
//
// Each table is four groups, one after another:
//   real[i]           real transform of 2^i points (i = 0 ... 5), unscaled
//   realScaled[i]     the same, every result times the factor
//   complex[i]        complex transform of 2^i points, unscaled
//   complexScaled[i]  the same with the factor
// with 6 complex kernels at levels 0 to 3 (1 to 32 points) and 7 at level 4
// (1 to 64 points): 24 and 26 entries, every one a working kernel.
//
// Kernel call: (src, dst) or (src, dst, factor). A forward real kernel
// writes the packed spectrum of its N inputs, an inverse one the N samples
// of a packed spectrum, unnormalised (forward then inverse gives N x); a
// complex kernel of M points transforms M interleaved values in natural
// order, forward e^(-2 pi i kn/M), inverse e^(+2 pi i kn/M). src and dst are
// the same array or disjoint, any 8-byte alignment; in place, out of place,
// aligned or not give the same bits. Kernels check nothing.
//
// Thread contract: the kernels are reentrant and keep no state; the tables
// are constant.

#include <cstdint>

namespace zel {

using FftSmallKernel = void (*)(const double* src, double* dst);
using FftSmallScaledKernel = void (*)(const double* src, double* dst, double factor);

constexpr int kFftSmallRealKernels = 6;       // 1 to 32 points
constexpr int kFftSmallComplexKernels = 6;    // 1 to 32 points, levels 0 to 3
constexpr int kFftSmallComplexKernelsAvx = 7; // 1 to 64 points, level 4

template <int ComplexKernels>
struct CFftSmallKernelTable {
    FftSmallKernel real[kFftSmallRealKernels];
    FftSmallScaledKernel realScaled[kFftSmallRealKernels];
    FftSmallKernel complex[ComplexKernels];
    FftSmallScaledKernel complexScaled[ComplexKernels];
};

using CFftSmallTable = CFftSmallKernelTable<kFftSmallComplexKernels>;
using CFftSmallTableAvx = CFftSmallKernelTable<kFftSmallComplexKernelsAvx>;

// The tables of the level groups: slot 0 (the levels 0-1 code built for
// the x86-64 baseline), levels 0 and 1 (SSE3), level 2 (SSSE3), level 3
// (SSE4.1) and level 4 (AVX). They live outside the groups' objects, which
// hold only code.
extern const CFftSmallTable fftSmallForwardTableSse2, fftSmallInverseTableSse2;
extern const CFftSmallTable fftSmallForwardTableSse3, fftSmallInverseTableSse3;
extern const CFftSmallTable fftSmallForwardTableSsse3, fftSmallInverseTableSsse3;
extern const CFftSmallTable fftSmallForwardTableSse41, fftSmallInverseTableSse41;
extern const CFftSmallTableAvx fftSmallForwardTableAvx, fftSmallInverseTableAvx;

enum class EFftDirection { Forward, Inverse };

// One table of one level, whatever its size: for the tests and the probe,
// which walk every slot.
struct CFftSmallTableView {
    const FftSmallKernel* real;
    const FftSmallScaledKernel* realScaled;
    const FftSmallKernel* complex;
    const FftSmallScaledKernel* complexScaled;
    int complexCount;
};

// The table of a level (0 to 4; slot 0 is the levels 0-1 code built for the
// x86-64 baseline, slot 1 the SSE3 build). A larger level reads as 0.
CFftSmallTableView fftSmallKernelTable(uint32_t level, EFftDirection direction);

} // namespace zel
