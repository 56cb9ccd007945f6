// Processor features and the dispatch level: the feature mask and the cache
// size from fake processors, the level rule as a table, and the forcing
// calls on this machine (levels it lacks are skipped, and no test expects
// status 0 natively: a processor of another vendor reports 20).
#include "fft/CpuDispatch.h"
#include "fft/FftLevels.h"
#include "fft/FftStatus.h"
#include "support/ZelTest.h"

#include <cstring>
#include <map>
#include <utility>

namespace zel {
namespace {

// Checks processor detection in two ways. The CpuFeatures tests fill the leaves of a CFakeCpu and
// hand it to functions that take a reader, so their results depend only on the registers set here.
// The CpuDispatch tests call the library's global functions on the real processor and often
// compare them with those same reader functions applied to CCpuIdReader::processor(). The level,
// the enabled set and the reported mask outlive a single test, so a test that relies on a certain
// state sets it first.
constexpr uint32_t bit(int n)
{
    return uint32_t(1) << n;
}

// A processor that answers from a table of leaves.
class CFakeCpu : public CCpuIdReader {
public:
    std::map<std::pair<uint32_t, uint32_t>, CCpuIdRegs> leaves;
    uint64_t xcr0 = 0;
    // Mutable because readXcr0 is const. The count matters since the real XGETBV instruction
    // faults when the system has not set OSXSAVE.
    mutable int xcr0Reads = 0;

    CFakeCpu(const char* vendor, uint32_t maxLeaf)
    {
        CCpuIdRegs& l0 = leaves[{0, 0}];
        l0.eax = maxLeaf;
        std::memcpy(&l0.ebx, vendor, 4);
        // Leaf 0 spells the vendor in the order EBX, EDX, ECX: "Genu", "ineI", "ntel". The vendor
        // string must therefore have at least 12 characters.
        std::memcpy(&l0.edx, vendor + 4, 4);
        std::memcpy(&l0.ecx, vendor + 8, 4);
    }
    CCpuIdRegs query(uint32_t leaf, uint32_t subleaf) const override
    {
        // A leaf that was not set reads as all zeros; find, unlike the index operator, works on
        // the const map and adds no entry.
        auto it = leaves.find({leaf, subleaf});
        return it == leaves.end() ? CCpuIdRegs{} : it->second;
    }
    uint64_t readXcr0() const override
    {
        ++xcr0Reads;
        return xcr0;
    }
    // Creates a zeroed leaf on first use. It does not raise the highest leaf stated in leaf 0, so
    // a test can fill a leaf that the processor claims not to have.
    CCpuIdRegs& leaf(uint32_t l, uint32_t sub = 0) { return leaves[{l, sub}]; }
};

constexpr const char* kIntel = "GenuineIntel";
constexpr const char* kAmd = "AuthenticAMD";

TEST(CpuFeatures, LeafOneBitsBuildTheMask)
{
    CFakeCpu cpu(kIntel, 1);
    cpu.leaf(1).edx = bit(23) | bit(25) | bit(26);
    cpu.leaf(1).ecx = bit(0) | bit(9) | bit(22) | bit(19) | bit(20) | bit(28) | bit(25) | bit(1) | bit(30) | bit(29);
    // Thirteen register bits go in and thirteen mask bits come out; 0x6DFF is 0xFFFF without
    // 0x0200, 0x1000 and 0x8000.
    EXPECT_EQ(cpuFeaturesFrom(cpu), 0x6DFFu); // all but the AVX state, family-11 and AVX2 bits
    EXPECT_EQ(cpu.xcr0Reads, 0) << "XCR0 read without OSXSAVE";
}

TEST(CpuFeatures, AvxStateNeedsOsxsaveAvxAndBothXcr0Bits)
{
    struct Case {
        bool osxsave, avx;
        uint64_t xcr0;
        bool stateBit;
    };
    // XCR0 must have bits 1 and 2 both set, the SSE and AVX register state. 0x6 is enough, while
    // 0x3 lacks bit 2 and 0x5 lacks bit 1.
    const Case cases[] = {
        {true, true, 0x7, true},   {true, true, 0x6, true},  {true, true, 0x3, false},
        {true, true, 0x5, false},  {false, true, 0x7, false}, {true, false, 0x7, false},
    };
    for (const Case& c : cases) {
        CFakeCpu cpu(kIntel, 1);
        cpu.leaf(1).ecx = (c.osxsave ? bit(27) : 0) | (c.avx ? bit(28) : 0);
        cpu.xcr0 = c.xcr0;
        const uint64_t mask = cpuFeaturesFrom(cpu);
        EXPECT_EQ((mask & kCpuAvxState) != 0, c.stateBit) << c.osxsave << c.avx << " xcr0 " << c.xcr0;
        // XCR0 is read once when both leaf 1 bits are set, and otherwise not at all.
        EXPECT_EQ(cpu.xcr0Reads, c.osxsave && c.avx ? 1 : 0);
    }
}

TEST(CpuFeatures, FamilyElevenExtensionAndAvx2Group)
{
    CFakeCpu family11(kIntel, 1);
    // The family sits in bits 8 to 11 of EAX.
    family11.leaf(1).eax = 11 << 8;
    family11.leaf(0x20000001).edx = bit(1);
    EXPECT_EQ(cpuFeaturesFrom(family11), kCpuFamily11Ext);
    // The extended leaf keeps its bit, so the zero mask below shows that the family alone decides
    // whether it counts.
    family11.leaf(1).eax = 6 << 8;
    EXPECT_EQ(cpuFeaturesFrom(family11), 0u);

    struct Case {
        uint32_t maxLeaf;
        bool fma;
        uint32_t leaf7Ebx;
        bool group;
    };
    // AVX2, BMI1 and BMI2 in EBX of leaf 7. The group bit needs all three and also FMA, bit 12 of
    // ECX in leaf 1.
    const uint32_t all = bit(5) | bit(3) | bit(8);
    const Case cases[] = {
        {7, true, all, true},          {7, false, all, false},         {7, true, bit(5) | bit(3), false},
        {7, true, bit(5) | bit(8), false}, {6, true, all, false}, // leaf 7 beyond the highest leaf
    };
    for (const Case& c : cases) {
        CFakeCpu cpu(kIntel, c.maxLeaf);
        cpu.leaf(1).ecx = c.fma ? bit(12) : 0;
        // Filled even when the highest leaf is 6, so that case fails only through the limit in
        // leaf 0.
        cpu.leaf(7).ebx = c.leaf7Ebx;
        EXPECT_EQ((cpuFeaturesFrom(cpu) & kCpuAvx2Group) != 0, c.group) << c.maxLeaf << " " << c.fma;
    }
}

TEST(CpuFeatures, LevelRuleIsAFunctionOfTheMask)
{
    struct Case {
        uint64_t mask;
        uint32_t level;
        uint64_t enabled;
        int32_t status;
    };
    const Case cases[] = {
        {0xFFFF, 4, 0x6FDF, kCpuOk},          // everything
        {0x6FFF, 4, 0x6FDF, kCpuOk},          // AVX with the state bit
        {0x01DF, 3, 0x00DF, kCpuOk},          // AVX without the state bit, SSE4.1
        {0x0CDF, 3, 0x0CDF, kCpuOk},          // SSE4.1, SSE4.2, AES, PCLMULQDQ
        {0x001F, 2, 0x001F, kCpuOk},          // SSSE3 and SSE3
        {0x000F, 1, 0x000F, kCpuOk},          // SSE3
        {0x0007, 0, 0x0007, kCpuUnsupported}, // SSE2 only
    };
    for (const Case& c : cases) {
        // The enabled set can be smaller than the mask. 0x01DF has the AVX bit 0x0100 but not the
        // state bit 0x0200, so it gets level 3 and loses 0x0100, leaving 0x00DF.
        const CCpuLevelChoice choice = cpuChooseLevel(c.mask);
        EXPECT_EQ(choice.level, c.level) << std::hex << c.mask;
        EXPECT_EQ(choice.enabled, c.enabled) << std::hex << c.mask;
        // An unsupported processor still gets level 0 and an enabled set; only the status tells it
        // apart.
        EXPECT_EQ(choice.status, c.status) << std::hex << c.mask;
    }
}

TEST(CpuFeatures, CacheSizeFromLeafTwoDescriptors)
{
    CFakeCpu cpu(kIntel, 2);
    // Each byte is a descriptor, except the lowest of EAX, which must be 1. Bit 31 marks a
    // register without valid descriptors, so 0x49 is passed over. Of 0x7D (2 MiB) and 0x3D (384
    // KiB) in EDX the larger is the result.
    cpu.leaf(2) = {0x0000'2C01, 0x0000'0000, 0x8000'0049, 0x007D'3D00}; // 0x49 sits in a register with bit 31
    EXPECT_EQ(cpuCacheSizeFrom(cpu).status, kCpuOk);
    EXPECT_EQ(cpuCacheSizeFrom(cpu).size, 2u << 20);
    // the helpers' look-up of levels 0 to 3 reads only 512 KiB and more
    EXPECT_EQ(cpuLargeCacheSizeFrom(cpu, false), 2u << 20);
    cpu.leaf(2).edx = 0x0000'3D00; // 384 KiB: in the table, not in the helpers' list
    EXPECT_EQ(cpuCacheSizeFrom(cpu).size, 384u << 10);
    EXPECT_EQ(cpuLargeCacheSizeFrom(cpu, false), 0u);

    cpu.leaf(2).eax = 0x0000'2C02; // not one query
    EXPECT_EQ(cpuCacheSizeFrom(cpu).status, kCpuNoCacheSize);
    EXPECT_EQ(cpuCacheSizeFrom(cpu).size, 0u);
    cpu.leaf(2) = {0x0000'2C01, 0, 0, 0}; // no known descriptor
    EXPECT_EQ(cpuCacheSizeFrom(cpu).status, kCpuNoCacheSize);
}

TEST(CpuFeatures, CacheSizeFromTheLeafFourWalk)
{
    CFakeCpu cpu(kIntel, 4);
    auto cache = [](uint32_t type, uint32_t ways, uint32_t line, uint32_t sets) {
        // Leaf 4 stores ways, line size and sets each less one. The size is their product: 16 * 64
        // * 1024 is 1 MiB. The partition field stays zero, which means one partition.
        return CCpuIdRegs{type, ((ways - 1) << 22) | (line - 1), sets - 1, 0};
    };
    cpu.leaf(4, 0) = cache(1, 8, 64, 64);      // L1 data, 32 KiB
    // At 64 MiB this would be the largest if it were counted, so the 1 MiB result proves that it
    // is skipped.
    cpu.leaf(4, 1) = cache(2, 16, 64, 65536);  // instruction cache: skipped
    cpu.leaf(4, 2) = cache(3, 16, 64, 1024);   // unified, 1 MiB
    // Sub-leaf 3 is not set and so reads as type 0, which ends the walk before this 64 MiB entry.
    cpu.leaf(4, 4) = cache(3, 16, 64, 65536);  // after the end of the walk
    EXPECT_EQ(cpuCacheSizeFrom(cpu).status, kCpuOk);
    EXPECT_EQ(cpuCacheSizeFrom(cpu).size, 1u << 20);

    CFakeCpu empty(kIntel, 4);
    EXPECT_EQ(cpuCacheSizeFrom(empty).status, kCpuNoCacheSize);
}

TEST(CpuFeatures, CacheSizeOnlyForIntelWithLeafTwo)
{
    // The highest leaf and the descriptors would both do, so only the vendor can cause the
    // refusal.
    CFakeCpu amd(kAmd, 16);
    amd.leaf(2) = {0x0000'2C01, 0, 0, 0x007D'0000};
    EXPECT_EQ(cpuCacheSizeFrom(amd).status, kCpuUnsupported);
    EXPECT_EQ(cpuLargeCacheSizeFrom(amd, false), 0u);
    CFakeCpu old(kIntel, 1);
    EXPECT_EQ(cpuCacheSizeFrom(old).status, kCpuUnsupported);
}

TEST(CpuFeatures, PerCoreSizeDividesByTheSharingCores)
{
    CFakeCpu cpu(kIntel, 4);
    cpu.leaf(2) = {0x0000'0001, 0, 0, 0x0000'007D}; // 2 MiB
    // Bits 26 to 31 hold the number of cores less one: 3 means four, and 2 MiB / 4 is 512 KiB.
    cpu.leaf(4, 0).eax = (3u << 26) | 1;            // four cores share it
    EXPECT_EQ(cpuLargeCacheSizeFrom(cpu, true), 512u << 10);
    EXPECT_EQ(cpuLargeCacheSizeFrom(cpu, false), 2u << 20);
    cpu.leaf(0).eax = 3; // no leaf 4: one core
    EXPECT_EQ(cpuLargeCacheSizeFrom(cpu, true), 2u << 20);
}

// The highest level this machine runs.
uint32_t machineLevel()
{
    // Asks the processor itself, not cpuGetFeatures, whose mask is replaced once a type has been
    // forced.
    return cpuChooseLevel(cpuFeaturesFrom(CCpuIdReader::processor())).level;
}

TEST(CpuDispatch, InitChoosesTheLevelOfTheMask)
{
    const int32_t status = cpuInit();
    uint64_t mask = 0;
    ASSERT_EQ(cpuGetFeatures(&mask, nullptr), kCpuOk);
    const CCpuLevelChoice choice = cpuChooseLevel(mask);
    EXPECT_EQ(cpuLevel(), int32_t(choice.level));
    EXPECT_EQ(cpuGetEnabledFeatures(), choice.enabled);
    // On a processor of another vendor the level is chosen by the same rule, but the status is
    // kCpuNotIntel whatever the choice says.
    EXPECT_EQ(status, cpuIsIntel(CCpuIdReader::processor()) ? choice.status : kCpuNotIntel);
}

TEST(CpuDispatch, InitByTypeForcesTheTablesLevels)
{
    struct Case {
        int32_t type;
        uint32_t level;
        uint64_t enabled;
    };
    const Case cases[] = {
        {0, 1, 0xF},    {32, 1, 0xF},    {66, 1, 0xF},    {33, 2, 0x1F},   {34, 2, 0x1F},   {36, 2, 0x1F},
        {67, 2, 0x1F},  {35, 3, 0x5F},   {68, 3, 0x5F},   {37, 3, 0xDF},   {69, 3, 0xDF},   {38, 3, 0xCDF},
        {71, 3, 0xCDF}, {70, 4, 0xFDF},  {73, 4, 0xFDF},  {74, 4, 0xFDF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        if (c.level > machineLevel()) {
            EXPECT_EQ(cpuInitByType(c.type), kCpuUnsupported);
            continue;
        }
        ASSERT_EQ(cpuInitByType(c.type), kCpuOk);
        EXPECT_EQ(cpuLevel(), int32_t(c.level));
        // The set follows from the type alone: type 33 gives 0x1F even on a machine with more
        // features.
        EXPECT_EQ(cpuGetEnabledFeatures(), c.enabled);
        uint64_t mask = 0;
        cpuGetFeatures(&mask, nullptr);
        EXPECT_EQ(mask, c.enabled) << "later queries report the forced set";
        EXPECT_EQ(cpuDetectFeatures(&mask), 1);
        EXPECT_EQ(mask, c.enabled);
    }
}

TEST(CpuDispatch, InitByTypeRefusesWithoutChangingAnything)
{
    // Gives a known state, level 2 with 0x1F, against which a refused call that changed something
    // would show. The processor must run level 2 for this.
    ASSERT_EQ(cpuInitByType(33), kCpuOk);
    for (int32_t type : {1, 5, 11, 64, 65, 96}) {
        EXPECT_EQ(cpuInitByType(type), kCpuUnsupported) << type;
        EXPECT_EQ(cpuLevel(), 2);
        EXPECT_EQ(cpuGetEnabledFeatures(), 0x1Fu);
    }
    // Numbers outside the known types get a status of their own, unlike the known but unsupported
    // types above.
    for (int32_t type : {72, 97, -2, 12, 31}) {
        EXPECT_EQ(cpuInitByType(type), kCpuUnknownType) << type;
        EXPECT_EQ(cpuLevel(), 2);
        EXPECT_EQ(cpuGetEnabledFeatures(), 0x1Fu);
    }
    EXPECT_EQ(cpuInitByType(-1), cpuInit());
}

TEST(CpuDispatch, ALevelTheProcessorLacksIsRefused)
{
    if (machineLevel() == kCpuLevelAvx)
        GTEST_SKIP() << "this processor runs every level; the qemu cases check the refusal";
    // Starts from level 0, so that a refused call which still raised the level would be seen.
    ASSERT_EQ(cpuForceLevel(kCpuLevelBase), kCpuOk);
    EXPECT_EQ(cpuInitByType(70), kCpuUnsupported);
    EXPECT_EQ(cpuForceLevel(kCpuLevelAvx), kCpuUnsupported);
    EXPECT_EQ(cpuLevel(), 0);
}

TEST(CpuDispatch, ForceLevelRunsEveryLevelTheMachineHas)
{
    uint64_t before = 0;
    cpuGetFeatures(&before, nullptr);
    for (uint32_t level = 0; level <= machineLevel(); ++level) {
        ASSERT_EQ(cpuForceLevel(level), kCpuOk) << level;
        EXPECT_EQ(cpuLevel(), int32_t(level));
        // Unlike forcing by type, forcing a level keeps only those of its features that the
        // processor really has.
        EXPECT_EQ(cpuGetEnabledFeatures(), cpuFeaturesFrom(CCpuIdReader::processor()) & cpuLevelFeatures(level));
        uint64_t after = 0;
        cpuGetFeatures(&after, nullptr);
        EXPECT_EQ(after, before) << "the reported mask stays the processor's";
    }
    // One past the last level is an unknown level, not one the processor lacks.
    EXPECT_EQ(cpuForceLevel(kCpuLevelCount), kCpuUnknownType);
    // Ends the forcing, so that later tests do not run at the last level tried.
    cpuInit();
}

TEST(CpuDispatch, GetFeaturesChecksAndQueries)
{
    uint32_t regs[4] = {0xA5A5A5A5, 0xA5A5A5A5, 0xA5A5A5A5, 0xA5A5A5A5};
    EXPECT_EQ(cpuGetFeatures(nullptr, regs), kFftNullPointer);
    for (uint32_t r : regs)
        EXPECT_EQ(r, 0xA5A5A5A5u) << "a failed call wrote the registers";

    uint64_t detected = 0;
    cpuDetectFeatures(&detected);
    uint64_t mask = 0;
    ASSERT_EQ(cpuGetFeatures(&mask, regs), kCpuOk);
    EXPECT_EQ(mask, detected);
    const CCpuIdRegs leaf1 = CCpuIdReader::processor().query(1, 0);
    EXPECT_EQ(regs[0], leaf1.eax); // EBX holds the current core's id
    EXPECT_EQ(regs[2], leaf1.ecx);
    EXPECT_EQ(regs[3], leaf1.edx);

    // "getinfoa" asks leaf regs[0], sub-leaf regs[2]
    std::memcpy(&mask, "getinfoa", 8);
    // Only elements 0 and 2 are input. The 0xEE in the others must be overwritten, which the EBX
    // comparison below checks.
    uint32_t leaf0[4] = {0, 0xEE, 0, 0xEE};
    ASSERT_EQ(cpuGetFeatures(&mask, leaf0), kCpuOk);
    const CCpuIdRegs vendor = CCpuIdReader::processor().query(0, 0);
    EXPECT_EQ(leaf0[0], vendor.eax);
    EXPECT_EQ(leaf0[1], vendor.ebx);
    // The mask is both input and output: the features replace the request text, so the text is
    // copied in again for the next call.
    EXPECT_EQ(mask, detected);

    // ... but only with registers to read them from
    std::memcpy(&mask, "getinfoa", 8);
    EXPECT_EQ(cpuGetFeatures(&mask, nullptr), kCpuOk);
    EXPECT_EQ(mask, detected);
}

TEST(CpuDispatch, MaxCacheSizeIsAskedOnceAndKept)
{
    EXPECT_EQ(cpuMaxCacheSize(nullptr), kFftNullPointer);
    // Both start from a value that is not zero, so a call that left its output unwritten could not
    // pass for a size of 0.
    uint32_t first = 0xFFFF, second = 0xFFFF;
    const int32_t status = cpuMaxCacheSize(&first);
    EXPECT_EQ(cpuMaxCacheSize(&second), status);
    EXPECT_EQ(second, first);
    const CCpuCacheSize expected = cpuCacheSizeFrom(CCpuIdReader::processor());
    EXPECT_EQ(status, expected.status);
    EXPECT_EQ(first, expected.size);
    EXPECT_EQ(cpuMaxCacheSizeOrZero(), status == kCpuOk ? first : 0u);
}

TEST(CpuDispatch, EnabledFeatureServices)
{
    const uint64_t saved = cpuGetEnabledFeatures();
    cpuSetEnabledFeatures(0x1F);
    EXPECT_EQ(cpuGetEnabledFeatures(), 0x1Fu);
    EXPECT_EQ(cpuHasEnabledFeatures(0x18), 1);
    EXPECT_EQ(cpuHasEnabledFeatures(0), 1);
    // 0x48 is 0x40 and 0x08; only 0x08 is in 0x1F. All bits asked for must be enabled, which is
    // also why asking for none succeeds.
    EXPECT_EQ(cpuHasEnabledFeatures(0x48), 0);
    // The enabled set is global, so the value found at the start is put back.
    cpuSetEnabledFeatures(saved);
}

} // namespace
} // namespace zel
