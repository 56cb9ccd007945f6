#pragma once
// What the large-path tests share: the members of each level 0 to 4, specs
// of the large path built at exactly the reported sizes (so that
// AddressSanitizer sees any read or write past them), and the plain
// complex transform as the reference.

#include "fft/FftLarge.h"
#include "fft/FftLargeAvx.h"
#include "fft/FftLargeTables.h"
#include "fft/CpuDispatch.h"
#include "fft/FftLevels.h"
#include "fft/FftPlain.h"
#include "fft/FftStatus.h"
#include "fft/FftSineTable.h"
#include "fft/FftSizes.h"
#include "fft/FftSpec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace zel::test {

constexpr uint32_t kLargeLevels = 4; // levels 0 to 3
constexpr uint32_t kLargeAvxLevel = 4; // level 4: its own tests (FftLargeAvx*Test.cpp)

// The large-path members of one level.
struct CLargeMembers {
    const CFftSizeRules* rules;
    EFftPlan plan;
    void (*getSize)(int32_t, uint32_t*, uint32_t*, uint32_t*);
    unsigned char* (*init)(CFftSpecHeader*, int32_t, const double*, int32_t, unsigned char*, unsigned char*);
    void (*kernelForward)(double*, int64_t, const double*, double*, int32_t);
    void (*kernelInverse)(double*, int64_t, const double*, double*, int32_t);
    void (*forward)(const CFftSpecHeader*, const double*, double*, int32_t, void*);
    void (*inverse)(const CFftSpecHeader*, const double*, double*, int32_t, void*);
    int32_t firstOrder; // the first complex order of the large path
};

#define ZEL_LARGE_MEMBERS_OF(ns, rulesOf, planOf, first)                                                          \
    CLargeMembers                                                                                                   \
    {                                                                                                               \
        &rulesOf, planOf, ns::fftLargeGetSize, ns::fftLargeInit, ns::fftLargeCplxForward, ns::fftLargeCplxInverse, \
            ns::fftLargeForward, ns::fftLargeInverse, first                                                         \
    }

inline const CLargeMembers& largeMembers(uint32_t level)
{
    static const CLargeMembers members[kLargeLevels + 1] = {
        ZEL_LARGE_MEMBERS_OF(fft_sse2, kFftSizeRulesSse3, EFftPlan::A, 15),
        ZEL_LARGE_MEMBERS_OF(fft_sse3, kFftSizeRulesSse3, EFftPlan::A, 15),
        ZEL_LARGE_MEMBERS_OF(fft_ssse3, kFftSizeRulesSsse3, EFftPlan::B, 17),
        ZEL_LARGE_MEMBERS_OF(fft_sse41, kFftSizeRulesSse41, EFftPlan::B, 17),
        ZEL_LARGE_MEMBERS_OF(fft_avx, kFftSizeRulesAvx, EFftPlan::C, 18),
    };
    return members[level];
}

#undef ZEL_LARGE_MEMBERS_OF

// A block of exactly `bytes` bytes on a 64-byte boundary.
class CExactBlock {
public:
    explicit CExactBlock(size_t bytes) : bytes_(bytes), data_(::operator new(bytes, std::align_val_t(64))) {}
    ~CExactBlock() { ::operator delete(data_, std::align_val_t(64)); }
    CExactBlock(const CExactBlock&) = delete;
    CExactBlock& operator=(const CExactBlock&) = delete;

    unsigned char* bytes() const { return static_cast<unsigned char*>(data_); }
    double* doubles() const { return static_cast<double*>(data_); }
    size_t size() const { return bytes_; }

private:
    size_t bytes_;
    void* data_;
};

// The large-path spec of complex order n at a level, as the real transform
// of order n + 1 with `flag` builds it: the header, then the region of
// exactly the reported spec size; the work buffer of exactly the reported
// work size.
class CLargeSpec {
public:
    CLargeSpec(uint32_t level, int32_t n, int32_t flag = kFftScaleNone) : n_(n)
    {
        const CLargeMembers& members = largeMembers(level);
        members.getSize(n, &specSize_, &initSize_, &workSize_);
        memory_ = std::make_unique<CExactBlock>(kFftSpecHeaderBytes + specSize_);
        std::memset(memory_->bytes(), 0, kFftSpecHeaderBytes);
        CFftSpecHeader* spec = header();
        const int32_t order = n + 1;
        spec->identifier = kFftSpecRealIdentifier;
        spec->order = order;
        const double points = std::ldexp(1.0, order);
        spec->forwardScaling = flag == kFftScaleForward || flag == kFftScaleBoth;
        spec->inverseScaling = flag == kFftScaleInverse || flag == kFftScaleBoth;
        spec->factor = flag == kFftScaleBoth ? 1.0 / std::sqrt(points) : flag == kFftScaleNone ? 0.0 : 1.0 / points;
        unsigned char* tableStart = memory_->bytes() + kFftSpecHeaderBytes;
        spec->tableStart = tableStart;
        std::vector<double> sine((size_t(1) << (order - 2)) + 1);
        fftInitSinCos(order, sine.data());
        end_ = members.init(spec, n, sine.data(), order, tableStart, nullptr);
        work_ = std::make_unique<CExactBlock>(size_t(workSize_));
    }

    CFftSpecHeader* header() { return reinterpret_cast<CFftSpecHeader*>(memory_->bytes()); }
    unsigned char* tableStart() { return memory_->bytes() + kFftSpecHeaderBytes; }
    unsigned char* end() const { return end_; }
    uint32_t specSize() const { return specSize_; }
    uint32_t workSize() const { return workSize_; }
    CExactBlock& work() { return *work_; }

private:
    int32_t n_;
    uint32_t specSize_ = 0, initSize_ = 0, workSize_ = 0;
    std::unique_ptr<CExactBlock> memory_, work_;
    unsigned char* end_ = nullptr;
};

// Whether this processor runs level 4 (the dispatch is left as it was).
inline bool largeAvxAvailable()
{
    const bool available = cpuForceLevel(kLargeAvxLevel) == kCpuOk;
    cpuInit();
    return available;
}

// A real transform of one order built by a level's members or the plain
// level's, with the spec, initialisation and work buffers at exactly the
// reported sizes (the plain level's spec at its own).
class CLevelRealSpec {
public:
    CLevelRealSpec(const CFftLevelMembers& members, int32_t order, int32_t flag, bool plain = false)
        : members_(members), memory_(plain ? fftPlainSpecBytes(order) : sizeOf(order, flag)),
          init_(std::max<size_t>(initSize_, 1)), work_(std::max<size_t>(workSize_, 1))
    {
        status_ = members_.fftRealInit(&spec_, order, flag, 1, memory_.bytes(), init_.bytes());
    }

    int32_t status() const { return status_; }

    // The transform of src into a vector of its size; in place on a copy.
    std::vector<double> run(bool inverse, const std::vector<double>& src, bool inPlace)
    {
        std::vector<double> dst(inPlace ? src : std::vector<double>(src.size()));
        const auto transform = inverse ? members_.fftRealInverse : members_.fftRealForward;
        EXPECT_EQ(transform(inPlace ? dst.data() : src.data(), dst.data(), spec_, work_.bytes()), kFftOk);
        return dst;
    }

private:
    size_t sizeOf(int32_t order, int32_t flag)
    {
        uint32_t specSize = 0;
        EXPECT_EQ(members_.fftRealGetSize(order, flag, 1, &specSize, &initSize_, &workSize_), kFftOk);
        return specSize;
    }

    const CFftLevelMembers& members_;
    uint32_t initSize_ = 0, workSize_ = 0;
    CExactBlock memory_, init_, work_;
    void* spec_ = nullptr;
    int32_t status_ = 0;
};

// The plain level's unscaled transform of src, out of place (its spec freed
// on return); empty when the spec could not be set up.
inline std::vector<double> plainTransform(int32_t order, bool inverse, const std::vector<double>& src)
{
    CLevelRealSpec plain(fftPlainMembers(0), order, kFftScaleNone, true);
    EXPECT_EQ(plain.status(), kFftOk);
    if (plain.status() != kFftOk)
        return {};
    return plain.run(inverse, src, false);
}

// Largest magnitude of the doubles.
inline double largestOf(const std::vector<double>& v)
{
    double m = 0.0;
    for (double x : v)
        m = std::fmax(m, std::fabs(x));
    return m;
}

// The largest difference between two arrays, in units of `scale`.
inline double largestDifference(const double* a, const double* b, size_t count)
{
    double m = 0.0;
    for (size_t i = 0; i < count; ++i)
        m = std::fmax(m, std::fabs(a[i] - b[i]));
    return m;
}

} // namespace zel::test
