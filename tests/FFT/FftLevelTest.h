#pragma once
// What the FFT level tests share: a fixture that runs its tests at each
// level 0 to 4 with that level forced (skipped where this processor lacks
// it), buffers with guard bytes on both sides, and test data.

#include "fft/CpuDispatch.h"
#include "fft/FftLevels.h"
#include "fft/FftPlain.h"
#include "fft/FftStatus.h"
#include "support/ZelTest.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace zel::test {

class FftLevelTest : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override
    {
        if (cpuForceLevel(level()) != kCpuOk)
            GTEST_SKIP() << "this processor lacks level " << level();
    }
    void TearDown() override { cpuInit(); }

    uint32_t level() const { return GetParam(); }
    const CFftLevelMembers& members() const { return fftLevelMembers(level()); }
    // The plain members with this level's rounding.
    const CFftLevelMembers& plain() const { return fftPlainMembers(level()); }
};

// Whether this processor runs a level's code (the dispatch is restored).
inline bool levelAvailable(uint32_t level)
{
    const bool available = cpuForceLevel(level) == kCpuOk;
    cpuInit();
    return available;
}

inline std::string levelName(const ::testing::TestParamInfo<uint32_t>& info)
{
    return "Level" + std::to_string(info.param);
}

#define ZEL_FFT_AT_EVERY_LEVEL(suite)                                                                            \
    INSTANTIATE_TEST_SUITE_P(Levels, suite, ::testing::Range(0u, uint32_t(::zel::kCpuLevelCount)),             \
                             ::zel::test::levelName)

// `size` bytes at `offset` past a 64-byte boundary, with 64 guard bytes of
// a pattern on both sides. With room for offsets up to `largestOffset`, one
// buffer serves a loop over offsets (moveTo): a fresh block of megabytes a
// case costs more than the case under AddressSanitizer.
class CGuardedBuffer {
public:
    static constexpr size_t kGuard = 64;
    static constexpr unsigned char kPattern = 0xCD;

    CGuardedBuffer(size_t size, size_t offset) : CGuardedBuffer(size, offset, offset) {}
    CGuardedBuffer(size_t size, size_t offset, size_t largestOffset)
        : size_(size), offset_(offset), largestOffset_(largestOffset)
    {
        raw_ = static_cast<unsigned char*>(std::aligned_alloc(64, roundUp(size + largestOffset + 2 * kGuard)));
        reset();
    }
    ~CGuardedBuffer() { std::free(raw_); }
    CGuardedBuffer(const CGuardedBuffer&) = delete;
    CGuardedBuffer& operator=(const CGuardedBuffer&) = delete;

    unsigned char* data() { return raw_ + kGuard + offset_; }
    double* doubles() { return reinterpret_cast<double*>(data()); }
    size_t size() const { return size_; }

    // The data at another offset, data and guards filled with the pattern.
    void moveTo(size_t offset)
    {
        ASSERT_LE(offset, largestOffset_);
        offset_ = offset;
        reset();
    }

    // Fills the data and the guards with the pattern.
    void reset() { std::memset(raw_ + offset_, kPattern, size_ + 2 * kGuard); }

    bool guardsIntact() const
    {
        const unsigned char* data = raw_ + kGuard + offset_;
        for (size_t i = 1; i <= kGuard; ++i)
            if (data[-ptrdiff_t(i)] != kPattern || data[size_ + i - 1] != kPattern)
                return false;
        return true;
    }

private:
    static size_t roundUp(size_t n) { return (n + 63) / 64 * 64; }

    size_t size_, offset_, largestOffset_;
    unsigned char* raw_;
};

// Doubles of varied signs and magnitudes, the same for the same seed.
inline std::vector<double> testDoubles(size_t n, uint32_t seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-20, 20);
    std::vector<double> v(n);
    for (double& x : v)
        x = std::ldexp(mantissa(random), exponent(random));
    return v;
}

inline std::vector<unsigned char> testBytes(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<unsigned char> v(n);
    for (unsigned char& b : v)
        b = static_cast<unsigned char>(random());
    return v;
}

} // namespace zel::test
