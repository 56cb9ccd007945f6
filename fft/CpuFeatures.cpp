/*
 * Turns the answers of a CPUID reader into a feature mask, the dispatch level that the mask
 * allows, and cache sizes. cpuFeaturesFrom builds the mask, and cpuChooseLevel maps it to a level
 * and an enabled set without asking the processor again. Cache sizes come from leaf-2 descriptor
 * bytes looked up in a table, or from the geometry in leaf 4. Leaf 0 gives the highest standard
 * leaf, which is checked before leaves 2, 4 and 7 are used.
 */
#include "fft/CpuFeatures.h"

#include "fft/FftStatus.h"

#include <cpuid.h>

namespace zel {

namespace {

constexpr uint32_t kKiB = 1024;
constexpr uint32_t kMiB = 1024 * 1024;

struct CCacheDescriptor {
    uint8_t descriptor;
    uint32_t size;
};

// The L2 and L3 descriptors of leaf 2 as Intel documents them, largest first
// (equal sizes in Intel's order). The helpers' look-up reads the entries of
// 512 KiB and more, the first kLargeDescriptors.
constexpr CCacheDescriptor kCacheDescriptors[] = {
    {0xEC, 24 * kMiB},  {0xEB, 18 * kMiB},  {0x4D, 16 * kMiB},  {0xEA, 12 * kMiB},  {0x4C, 12 * kMiB},
    {0xE4, 8 * kMiB},   {0xDE, 8 * kMiB},   {0x4B, 8 * kMiB},   {0x47, 8 * kMiB},   {0x4E, 6 * kMiB},
    {0x4A, 6 * kMiB},   {0xE3, 4 * kMiB},   {0xDD, 4 * kMiB},   {0xD8, 4 * kMiB},   {0x49, 4 * kMiB},
    {0x29, 4 * kMiB},   {0x46, 4 * kMiB},   {0x48, 3 * kMiB},   {0xE2, 2 * kMiB},   {0xDC, 2 * kMiB},
    {0xD7, 2 * kMiB},   {0xD2, 2 * kMiB},   {0x25, 2 * kMiB},   {0x7D, 2 * kMiB},   {0x85, 2 * kMiB},
    {0x45, 2 * kMiB},   {0xD6, 1 * kMiB},   {0xD1, 1 * kMiB},   {0x23, 1 * kMiB},   {0x87, 1 * kMiB},
    {0x7C, 1 * kMiB},   {0x78, 1 * kMiB},   {0x84, 1 * kMiB},   {0x44, 1 * kMiB},   {0xD0, 512 * kKiB},
    {0x22, 512 * kKiB}, {0x7B, 512 * kKiB}, {0x80, 512 * kKiB}, {0x86, 512 * kKiB}, {0x3E, 512 * kKiB},
    {0x7F, 512 * kKiB}, {0x83, 512 * kKiB}, {0x43, 512 * kKiB}, {0x3D, 384 * kKiB}, {0x21, 256 * kKiB},
    {0x7A, 256 * kKiB}, {0x82, 256 * kKiB}, {0x3C, 256 * kKiB}, {0x3F, 256 * kKiB}, {0x42, 256 * kKiB},
    {0x3A, 192 * kKiB}, {0x79, 128 * kKiB}, {0x39, 128 * kKiB}, {0x3B, 128 * kKiB}, {0x41, 128 * kKiB},
};
constexpr int kAllDescriptors = int(sizeof kCacheDescriptors / sizeof kCacheDescriptors[0]);
// The number of leading entries of 512 KiB and more. Adding one of that size means raising this
// count, or the assert on the boundary below fails.
constexpr int kLargeDescriptors = 43;
static_assert(kAllDescriptors == 55);
static_assert(kCacheDescriptors[kLargeDescriptors - 1].size == 512 * kKiB &&
              kCacheDescriptors[kLargeDescriptors].size < 512 * kKiB);

constexpr uint32_t kLeafVendor = 0;
constexpr uint32_t kLeafFeatures = 1;
constexpr uint32_t kLeafCacheDescriptors = 2;
constexpr uint32_t kLeafCacheParameters = 4;
constexpr uint32_t kLeafExtendedFeatures = 7;
constexpr uint32_t kLeafFamily11 = 0x20000001;

constexpr uint32_t bit(int n)
{
    return uint32_t(1) << n;
}

bool has(uint32_t reg, int n)
{
    return (reg & bit(n)) != 0;
}

bool isIntelVendor(const CCpuIdRegs& leaf0)
{
    // "Genu" "ineI" "ntel", little-endian, in EBX, EDX and ECX
    return leaf0.ebx == 0x756E6547 && leaf0.edx == 0x49656E69 && leaf0.ecx == 0x6C65746E;
}

// Fifteen is the most that leaf 2 can give: three bytes from EAX and four from each of the other
// three registers.
struct CDescriptorBytes {
    uint8_t bytes[15] = {};
    int count = 0;
};

// The descriptor bytes of leaf 2: every byte of a register whose bit 31 is
// clear, but the low byte of EAX (the query count). Empty unless that count
// is 1.
CDescriptorBytes leaf2Descriptors(const CCpuIdReader& cpu)
{
    CDescriptorBytes d;
    const CCpuIdRegs r = cpu.query(kLeafCacheDescriptors, 0);
    if ((r.eax & 0xFF) != 1)
        return d;
    const uint32_t regs[4] = {r.eax & ~uint32_t(0xFF), r.ebx, r.ecx, r.edx};
    for (int i = 0; i < 4; ++i) {
        if (has(regs[i], 31))
            continue;
        // An EAX of 0x665B5001 yields 0x50, 0x5B and 0x66. Zero bytes are collected too, but match
        // no table entry.
        for (int b = (i == 0 ? 1 : 0); b < 4; ++b)
            d.bytes[d.count++] = uint8_t(regs[i] >> (8 * b));
    }
    return d;
}

// The size of the first table entry among the first `entries` whose
// descriptor is one of the bytes; 0 when none is.
uint32_t descriptorSize(const CDescriptorBytes& d, int entries)
{
    // The table is the outer loop, so the largest size wins whatever the order of the bytes: 0x41
    // followed by 0x4D gives 16 MiB, not 128 KiB.
    for (int e = 0; e < entries; ++e)
        for (int i = 0; i < d.count; ++i)
            if (d.bytes[i] == kCacheDescriptors[e].descriptor)
                return kCacheDescriptors[e].size;
    return 0;
}

// The largest data or unified cache of the leaf-4 walk; 0 when none.
uint32_t leaf4LargestSize(const CCpuIdReader& cpu)
{
    constexpr uint32_t kTypeNone = 0, kTypeInstruction = 2;
    constexpr uint32_t kSubleaves = 32;
    uint64_t largest = 0;
    // The limit ends the walk even for a reader that never reports type 0.
    for (uint32_t sub = 0; sub < kSubleaves; ++sub) {
        const CCpuIdRegs r = cpu.query(kLeafCacheParameters, sub);
        const uint32_t type = r.eax & 0x1F;
        if (type == kTypeNone)
            break;
        // Skipped rather than ending the walk, since larger data or unified caches may follow.
        if (type == kTypeInstruction)
            continue;
        // Each field holds its value less one. EBX 0x01C0003F with ECX 63 means 8 ways, 1
        // partition, 64-byte lines and 64 sets, which is 32 KiB.
        const uint64_t ways = (r.ebx >> 22) + 1, partitions = ((r.ebx >> 12) & 0x3FF) + 1;
        const uint64_t line = (r.ebx & 0xFFF) + 1, sets = uint64_t(r.ecx) + 1;
        const uint64_t size = ways * partitions * line * sets;
        if (size > largest)
            largest = size;
    }
    // Capped instead of truncated: exactly 4 GiB would otherwise become 0, which callers take as
    // no cache found.
    return largest > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(largest);
}

} // namespace

CCpuIdRegs CCpuIdReader::query(uint32_t leaf, uint32_t subleaf) const
{
    CCpuIdRegs r;
    // The sub-leaf goes into ECX, which selects the cache that leaf 4 describes.
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

uint64_t CCpuIdReader::readXcr0() const
{
    uint32_t lo = 0, hi = 0;
    // ECX 0 selects XCR0, returned in EDX:EAX. The instruction faults unless the system has
    // enabled XSAVE, so the caller tests that bit first.
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (uint64_t(hi) << 32) | lo;
}

const CCpuIdReader& CCpuIdReader::processor()
{
    static const CCpuIdReader reader;
    return reader;
}

bool cpuIsIntel(const CCpuIdReader& cpu)
{
    return isIntelVendor(cpu.query(kLeafVendor, 0));
}

uint64_t cpuFeaturesFrom(const CCpuIdReader& cpu)
{
    const uint32_t maxLeaf = cpu.query(kLeafVendor, 0).eax;
    const CCpuIdRegs l1 = cpu.query(kLeafFeatures, 0);
    // reg points into l1, so one loop can test bits of both EDX and ECX.
    struct CBit {
        const uint32_t* reg;
        int bit;
        uint64_t feature;
    };
    const CBit leaf1Bits[] = {
        {&l1.edx, 23, kCpuMmx},   {&l1.edx, 25, kCpuSse},   {&l1.edx, 26, kCpuSse2},  {&l1.ecx, 0, kCpuSse3},
        {&l1.ecx, 9, kCpuSsse3},  {&l1.ecx, 22, kCpuMovbe}, {&l1.ecx, 19, kCpuSse41}, {&l1.ecx, 20, kCpuSse42},
        {&l1.ecx, 28, kCpuAvx},   {&l1.ecx, 25, kCpuAes},   {&l1.ecx, 1, kCpuPclmulqdq},
        {&l1.ecx, 30, kCpuRdrand}, {&l1.ecx, 29, kCpuF16c},
    };
    uint64_t mask = 0;
    for (const CBit& b : leaf1Bits)
        if (has(*b.reg, b.bit))
            mask |= b.feature;

    constexpr int kOsxsave = 27, kAvx = 28;
    constexpr uint64_t kXcr0SseAndAvx = 0x6;
    // The order of the tests matters, as readXcr0 may run only once OSXSAVE is known to be set.
    // Both state bits are needed: an XCR0 of 0x7 passes, 0x3 (no AVX state) does not.
    if (has(l1.ecx, kOsxsave) && has(l1.ecx, kAvx) && (cpu.readXcr0() & kXcr0SseAndAvx) == kXcr0SseAndAvx)
        mask |= kCpuAvxState;

    constexpr uint32_t kFamily11 = 11;
    // Bits 8 to 11 of EAX hold the family, so 0xB00 is family 11; other families are never asked
    // for this leaf.
    if (((l1.eax >> 8) & 0xF) == kFamily11 && has(cpu.query(kLeafFamily11, 0).edx, 1))
        mask |= kCpuFamily11Ext;

    // Leaf 7 exists only up to the highest standard leaf; beyond it the
    // processor answers with another leaf's data.
    constexpr int kFma = 12, kBmi1 = 3, kAvx2 = 5, kBmi2 = 8;
    // FMA comes from leaf 1, the other three from leaf 7, and one missing feature leaves the whole
    // group out. The system's support for AVX registers is not part of this bit; kCpuAvxState
    // carries it.
    if (maxLeaf >= kLeafExtendedFeatures && has(l1.ecx, kFma)) {
        const uint32_t ebx = cpu.query(kLeafExtendedFeatures, 0).ebx;
        if (has(ebx, kAvx2) && has(ebx, kBmi1) && has(ebx, kBmi2))
            mask |= kCpuAvx2Group;
    }
    return mask;
}

CCpuLevelChoice cpuChooseLevel(uint64_t mask)
{
    uint32_t level = kCpuLevelBase;
    // AVX without the saved register state falls through to SSE4.1: a mask of 0x1DF gives level 3
    // with 0xDF enabled.
    if ((mask & kCpuAvx) && (mask & kCpuAvxState))
        level = kCpuLevelAvx;
    else if (mask & kCpuSse41)
        level = kCpuLevelSse41;
    else if (mask & kCpuSsse3)
        level = kCpuLevelSsse3;
    else if (mask & kCpuSse3)
        level = kCpuLevelSse3;
    return {level, mask & cpuLevelFeatures(level), level == kCpuLevelBase ? kCpuUnsupported : kCpuOk};
}

uint64_t cpuLevelFeatures(uint32_t level)
{
    // Indexed by level. 0xCDF adds SSE4.1, SSE4.2, AES and PCLMULQDQ to the set before it; 0x6FDF
    // adds AVX, its state bit, RDRAND and F16C. MOVBE is in none of them.
    constexpr uint64_t kLevelFeatures[kCpuLevelCount] = {0x7, 0xF, 0x1F, 0xCDF, 0x6FDF};
    return level < kCpuLevelCount ? kLevelFeatures[level] : 0;
}

uint64_t cpuLevelRequirement(uint32_t level)
{
    switch (level) {
    case kCpuLevelBase:
        return kCpuSse2;
    case kCpuLevelSse3:
        return kCpuSse2 | kCpuSse3;
    case kCpuLevelSsse3:
        return kCpuSse2 | kCpuSse3 | kCpuSsse3;
    case kCpuLevelSse41:
        return kCpuSse2 | kCpuSse3 | kCpuSsse3 | kCpuSse41;
    // Level 4, and any value beyond it, gets the strictest requirement.
    default:
        return kCpuSse2 | kCpuSse3 | kCpuSsse3 | kCpuSse41 | kCpuAvx | kCpuAvxState;
    }
}

CCpuCacheSize cpuCacheSizeFrom(const CCpuIdReader& cpu)
{
    const CCpuIdRegs leaf0 = cpu.query(kLeafVendor, 0);
    if (leaf0.eax < kLeafCacheDescriptors || !isIntelVendor(leaf0))
        return {kCpuUnsupported, 0};
    // A highest leaf of 2 or 3 means the descriptor table; from 4 on, the size is computed from
    // the geometry and the table is not consulted.
    const uint32_t size = leaf0.eax < kLeafCacheParameters ? descriptorSize(leaf2Descriptors(cpu), kAllDescriptors)
                                                           : leaf4LargestSize(cpu);
    return size == 0 ? CCpuCacheSize{kCpuNoCacheSize, 0} : CCpuCacheSize{kCpuOk, size};
}

uint32_t cpuLargeCacheSizeFrom(const CCpuIdReader& cpu, bool perCore)
{
    const CCpuIdRegs leaf0 = cpu.query(kLeafVendor, 0);
    if (leaf0.eax < kLeafCacheDescriptors || !isIntelVendor(leaf0))
        return 0;
    // Reads leaf 2 even where leaf 4 exists, so the result can differ from cpuCacheSizeFrom. A
    // cache below 512 KiB counts as none.
    const uint32_t size = descriptorSize(leaf2Descriptors(cpu), kLargeDescriptors);
    if (!perCore || leaf0.eax < kLeafCacheParameters)
        return size;
    // The top six bits hold a count less one: 3 there divides 8 MiB by 4, giving 2 MiB. Adding 1
    // also keeps the divisor above zero.
    const uint32_t sharing = (cpu.query(kLeafCacheParameters, 0).eax >> 26) + 1;
    return size / sharing;
}

} // namespace zel
