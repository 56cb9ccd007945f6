#pragma once
// Processor identification for the FFT library: the 16-bit feature mask, the
// instruction-set level it allows and the largest data cache, each computed
// from what a CPUID reader reports. The processor's own reader is the
// default; tests hand in readers that report other processors.

#include <cstdint>

namespace zel {

// Feature mask bits; only bits 0 to 15 are used.
constexpr uint64_t kCpuMmx = 0x1;
constexpr uint64_t kCpuSse = 0x2;
constexpr uint64_t kCpuSse2 = 0x4;
constexpr uint64_t kCpuSse3 = 0x8;
constexpr uint64_t kCpuSsse3 = 0x10;
constexpr uint64_t kCpuMovbe = 0x20;
constexpr uint64_t kCpuSse41 = 0x40;
constexpr uint64_t kCpuSse42 = 0x80;
constexpr uint64_t kCpuAvx = 0x100;
constexpr uint64_t kCpuAvxState = 0x200; // the operating system saves the AVX registers
constexpr uint64_t kCpuAes = 0x400;
constexpr uint64_t kCpuPclmulqdq = 0x800;
constexpr uint64_t kCpuFamily11Ext = 0x1000;
constexpr uint64_t kCpuRdrand = 0x2000;
constexpr uint64_t kCpuF16c = 0x4000;
constexpr uint64_t kCpuAvx2Group = 0x8000; // AVX2 with FMA, BMI1 and BMI2

// Instruction-set levels: what every FFT operation dispatches by.
constexpr uint32_t kCpuLevelBase = 0;  // x86-64 baseline (SSE2 only)
constexpr uint32_t kCpuLevelSse3 = 1;
constexpr uint32_t kCpuLevelSsse3 = 2;
constexpr uint32_t kCpuLevelSse41 = 3;
constexpr uint32_t kCpuLevelAvx = 4;
constexpr uint32_t kCpuLevelCount = 5;

struct CCpuIdRegs {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// Answers CPUID queries; the base class asks the processor.
class CCpuIdReader {
public:
    virtual ~CCpuIdReader() = default;
    virtual CCpuIdRegs query(uint32_t leaf, uint32_t subleaf) const;
    // Extended control register 0; asked only when the system has enabled
    // XSAVE (leaf 1 ECX bit 27).
    virtual uint64_t readXcr0() const;

    static const CCpuIdReader& processor();
};

// The feature mask (leaves 1, 7 and, on family 11, 0x20000001; XCR0).
uint64_t cpuFeaturesFrom(const CCpuIdReader& cpu);
// Leaf 0 names Intel ("GenuineIntel").
bool cpuIsIntel(const CCpuIdReader& cpu);

struct CCpuLevelChoice {
    uint32_t level;
    uint64_t enabled; // the features that the level uses
    int32_t status;   // kCpuOk, or kCpuUnsupported for level 0
};
// The level rule, a pure function of the mask; the vendor test comes after.
CCpuLevelChoice cpuChooseLevel(uint64_t mask);
// The features a level uses, of those the processor has: the mask of the
// level rule's enabled set.
uint64_t cpuLevelFeatures(uint32_t level);
// The features whose instructions the members of a level run.
uint64_t cpuLevelRequirement(uint32_t level);

struct CCpuCacheSize {
    int32_t status; // kCpuOk, kCpuUnsupported or kCpuNoCacheSize
    uint32_t size;  // bytes; 0 unless kCpuOk
};
// The largest data cache: leaf 2 descriptors below leaf 4, else the leaf-4
// walk; Intel processors only.
CCpuCacheSize cpuCacheSizeFrom(const CCpuIdReader& cpu);
// The look-up of the level 0 to 3 vector helpers: the leaf-2 descriptors of
// 512 KiB and more, Intel only; with perCore, divided by the number of cores
// that share the cache. 0 when there is no size.
uint32_t cpuLargeCacheSizeFrom(const CCpuIdReader& cpu, bool perCore);

} // namespace zel
