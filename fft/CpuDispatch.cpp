/*
 * Keeps the processor state that the whole library shares: the dispatch level, the enabled
 * features and the reported feature mask. cpuInit derives the level from the reported mask, while
 * cpuInitByType and cpuForceLevel take it from the caller once processorRuns agrees. Level and
 * enabled set are two separate stores, so a reader running alongside a change could see a mix of
 * old and new. The cache queries go to the processor's own reader and ignore any forced level.
 */
#include "fft/CpuDispatch.h"

#include "fft/FftLevels.h"
#include "fft/FftStatus.h"

#include <cstring>
#include <mutex>

namespace zel {

namespace detail {
std::atomic<uint32_t> cpuDispatchLevel{kCpuLevelBase};
}

namespace {

// 0x7, the feature set of level 0, so level and enabled set agree even before cpuInit.
constexpr uint64_t kBaselineFeatures = kCpuMmx | kCpuSse | kCpuSse2;

std::atomic<uint64_t> gFeatureMask{0};
std::atomic<uint32_t> gFeatureMaskValid{0};
std::atomic<uint64_t> gEnabledFeatures{kBaselineFeatures};

// What the processor itself reports; forcing a level never changes it.
uint64_t processorFeatures()
{
    static const uint64_t mask = cpuFeaturesFrom(CCpuIdReader::processor());
    return mask;
}

bool processorRuns(uint32_t level)
{
    const uint64_t need = cpuLevelRequirement(level);
    // All required bits must be there: a processor with SSE4.1 but no SSSE3 would fail level 3.
    return (processorFeatures() & need) == need;
}

void setLevel(uint32_t level, uint64_t enabled)
{
    detail::cpuDispatchLevel.store(level, std::memory_order_relaxed);
    gEnabledFeatures.store(enabled, std::memory_order_relaxed);
}

// Several sets can share a level: at SSE4.1, 0x5F stops at that feature, 0xDF adds SSE4.2, and
// 0xCDF adds AES and PCLMULQDQ.
struct CForcedType {
    int32_t firstCode, lastCode; // a range of type codes
    uint32_t level;
    uint64_t enabled;
};

constexpr CForcedType kForcedTypes[] = {
    {0, 0, kCpuLevelSse3, 0xF},     {32, 32, kCpuLevelSse3, 0xF},    {66, 66, kCpuLevelSse3, 0xF},
    {33, 34, kCpuLevelSsse3, 0x1F}, {36, 36, kCpuLevelSsse3, 0x1F},  {67, 67, kCpuLevelSsse3, 0x1F},
    {35, 35, kCpuLevelSse41, 0x5F}, {68, 68, kCpuLevelSse41, 0x5F},  {37, 37, kCpuLevelSse41, 0xDF},
    {69, 69, kCpuLevelSse41, 0xDF}, {38, 38, kCpuLevelSse41, 0xCDF}, {71, 71, kCpuLevelSse41, 0xCDF},
    {70, 70, kCpuLevelAvx, 0xFDF},  {73, 74, kCpuLevelAvx, 0xFDF},
};

// The codes of processors without SSE3.
bool isPreSse3Type(int32_t type)
{
    return (type >= 1 && type <= 11) || type == 64 || type == 65 || type == 96;
}

constexpr uint64_t kGetInfoMarker = 0x616F666E69746567; // "getinfoa", little-endian

} // namespace

int32_t cpuDetectFeatures(uint64_t* mask)
{
    if (gFeatureMaskValid.load() == 0) {
        gFeatureMask.store(processorFeatures());
        // Raised after the mask is stored, so a thread that reads 1 here also finds the mask.
        gFeatureMaskValid.store(1);
    }
    if (mask != nullptr)
        *mask = gFeatureMask.load();
    return 1;
}

int32_t cpuGetFeatures(uint64_t* mask, uint32_t* regs)
{
    if (mask == nullptr)
        return kFftNullPointer;
    uint32_t leaf = 1, subleaf = 0;
    // The marker must be read before cpuDetectFeatures, which overwrites *mask with the features.
    if (regs != nullptr && *mask == kGetInfoMarker) {
        leaf = regs[0];
        subleaf = regs[2];
    }
    cpuDetectFeatures(mask);
    if (regs != nullptr) {
        const CCpuIdRegs r = CCpuIdReader::processor().query(leaf, subleaf);
        const uint32_t out[4] = {r.eax, r.ebx, r.ecx, r.edx};
        std::memcpy(regs, out, sizeof out);
    }
    return kCpuOk;
}

int32_t cpuInit()
{
    uint64_t mask = 0;
    cpuGetFeatures(&mask, nullptr);
    // The mask is the kept one: after cpuInitByType has stored 0x1F, this chooses SSSE3 whatever
    // else the processor has.
    const CCpuLevelChoice choice = cpuChooseLevel(mask);
    setLevel(choice.level, choice.enabled);
    return cpuIsIntel(CCpuIdReader::processor()) ? choice.status : kCpuNotIntel;
}

int32_t cpuInitByType(int32_t type)
{
    if (type == -1)
        return cpuInit();
    if (isPreSse3Type(type))
        return kCpuUnsupported;
    for (const CForcedType& t : kForcedTypes) {
        if (type < t.firstCode || type > t.lastCode)
            continue;
        // A level above the processor would end in an illegal instruction
        // at the next FFT call.
        if (!processorRuns(t.level))
            return kCpuUnsupported;
        setLevel(t.level, t.enabled);
        gFeatureMask.store(t.enabled);
        gFeatureMaskValid.store(1);
        return kCpuOk;
    }
    return kCpuUnknownType;
}

int32_t cpuForceLevel(uint32_t level)
{
    if (level >= kCpuLevelCount)
        return kCpuUnknownType;
    if (!processorRuns(level))
        return kCpuUnsupported;
    // Cut to what the processor has: level 3 allows 0xCDF, which becomes 0x8DF on a processor
    // without AES.
    setLevel(level, processorFeatures() & cpuLevelFeatures(level));
    return kCpuOk;
}

int32_t cpuMaxCacheSize(uint32_t* size)
{
    if (size == nullptr)
        return kFftNullPointer;
    static std::once_flag once;
    static CCpuCacheSize cache{kCpuNotDetermined, 0};
    // Threads that arrive during the first query wait here, so none reads a half-written result.
    std::call_once(once, [] { cache = cpuCacheSizeFrom(CCpuIdReader::processor()); });
    *size = cache.size;
    return cache.status;
}

uint32_t cpuMaxCacheSizeOrZero()
{
    uint32_t size = 0;
    return cpuMaxCacheSize(&size) == kCpuOk ? size : 0;
}

uint32_t cpuLargeCacheSize()
{
    return cpuLargeCacheSizeFrom(CCpuIdReader::processor(), false);
}

uint32_t cpuLargeCacheSizePerCore()
{
    return cpuLargeCacheSizeFrom(CCpuIdReader::processor(), true);
}

// Changes only the enabled set; the dispatch level and the reported mask stay as they are.
void cpuSetEnabledFeatures(uint64_t mask)
{
    gEnabledFeatures.store(mask);
}

uint64_t cpuGetEnabledFeatures()
{
    return gEnabledFeatures.load();
}

// An empty mask gives 1, since no feature in it is missing.
int32_t cpuHasEnabledFeatures(uint64_t mask)
{
    return (gEnabledFeatures.load() & mask) == mask ? 1 : 0;
}

} // namespace zel
