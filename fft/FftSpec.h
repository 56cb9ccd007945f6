#pragma once
// The spec of a real transform: the header that fftRealInit lays at the first
// 64-byte boundary of the caller's spec memory, followed by the tables of
// the level that built it. A spec is only read after fftRealInit, and only
// by the members of the level (or the plain member) that built it.
//
// Transforms of N = 2^order doubles, orders 0 to 28:
//   forward  X[k] = sum x[m] e^(-2 pi i km/N), written as the packed spectrum
//            X[0], X[N/2], Re X[1], Im X[1], ..., Re X[N/2-1], Im X[N/2-1]
//            (N = 2: X[0], X[1]; N = 1: X[0]);
//   inverse  y[m] = sum X[k] e^(+2 pi i km/N) of a packed spectrum, so that
//            the unscaled inverse of the unscaled forward is N x.

#include <cstddef>
#include <cstdint>

namespace zel {

constexpr int32_t kFftMaxOrder = 28;
// The header's identifier of a valid real-transform spec; 0 until init
// succeeds.
constexpr uint32_t kFftSpecRealIdentifier = 9;
// Bytes that fftRealInit clears at the start of the spec.
constexpr size_t kFftSpecHeaderBytes = 136;
constexpr size_t kFftAlignment = 64;

// The scaling flags of a spec: which direction multiplies its result by the
// factor stored in the header.
constexpr int32_t kFftScaleForward = 1; // forward by 1/N
constexpr int32_t kFftScaleInverse = 2; // inverse by 1/N
constexpr int32_t kFftScaleBoth = 4;    // both by 1/sqrt(N)
constexpr int32_t kFftScaleNone = 8;

inline bool fftIsScalingFlag(int32_t flag)
{
    return flag == kFftScaleNone || flag == kFftScaleBoth || flag == kFftScaleForward || flag == kFftScaleInverse;
}

// The header's fields, in order; every other byte of the 136 stays zero.
struct CFftSpecHeader {
    uint32_t identifier; // kFftSpecRealIdentifier when valid
    int32_t order;
    uint32_t forwardScaling; // 1 when the forward result is multiplied by the factor
    uint32_t inverseScaling; // 1 when the inverse result is
    double factor;           // 1/N, 1/sqrt(N), or 0.0 under kFftScaleNone
    uint32_t hint;           // the caller's, stored unchanged
    int32_t workSize;        // bytes of work buffer a transform needs; 0: none
    // Where the builder's tables begin: the first byte after the header on
    // the orders that have tables, else null.
    void* tableStart;
    // The tables of the level members (null in a spec of the plain member).
    void* complexTwiddles;
    void* forwardRecombination;
    void* inverseRecombination;
    void* depthTables[3];
};
static_assert(sizeof(CFftSpecHeader) <= kFftSpecHeaderBytes, "the header fits the bytes init clears");

inline uintptr_t fftAlignUp(uintptr_t address)
{
    return (address + (kFftAlignment - 1)) & ~uintptr_t(kFftAlignment - 1);
}

template<typename T> T* fftAlignUp(T* pointer)
{
    return reinterpret_cast<T*>(fftAlignUp(reinterpret_cast<uintptr_t>(pointer)));
}

} // namespace zel
