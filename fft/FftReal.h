#pragma once
// The real transforms of the FFT library, at the level cpuInit chose: ask
// the sizes, build a spec in memory of that size, then transform with it any
// number of times (FftSpec.h for the transforms, the packed spectrum and the
// scaling flags).
//
//   uint32_t specSize, initSize, workSize;
//   fftRealGetSize(order, kFftScaleNone, 1, &specSize, &initSize, &workSize);
//   ... blocks of those sizes (init only while fftRealInit runs) ...
//   void* spec;
//   fftRealInit(&spec, order, kFftScaleNone, 1, specMemory, initBuffer);
//   fftRealForward(x, x, spec, work); // in place; work may be null
//
// Statuses (FftStatus.h), the first failing check deciding:
// - fftRealGetSize: order above 30 read as unsigned -15; a null size pointer
//   -8; a flag other than 1, 2, 4 or 8 -16; order above 28 -15.
// - fftRealInit: null specOut -8; order outside 0 to 28 -15; null
//   specMemory -8; then, with the header cleared, a bad flag -16 and, on
//   orders 11 and up, a null initBuffer -8. A failed init leaves identifier
//   0, so the transforms refuse that memory with -17; specOut is written only
//   on success.
// - fftRealForward and fftRealInverse: null spec -8; not a valid spec -17;
//   null src or dst -8; a work buffer that cannot be allocated -9 (dst
//   untouched). src and dst are the same array or do not overlap.
//
// A work buffer is at least workSize bytes and is used from its first
// 64-byte boundary; null makes a transform that needs one allocate it per
// call. Specs are only read after init: one spec serves any number of
// threads, each call with its own work buffer.
//
// Audio thread: the transforms allocate nothing when given a work buffer
// (or none is needed), take no lock and make no system call. fftRealInit on
// orders above 10 calls the math library.

#include <cstdint>

namespace zel {

int32_t fftRealGetSize(int32_t order, int32_t flag, int32_t hint, uint32_t* specSize, uint32_t* initSize,
                       uint32_t* workSize);
int32_t fftRealInit(void** specOut, int32_t order, int32_t flag, int32_t hint, void* specMemory, void* initBuffer);
int32_t fftRealForward(const double* src, double* dst, const void* spec, void* work);
int32_t fftRealInverse(const double* src, double* dst, const void* spec, void* work);

} // namespace zel
