#pragma once
// What the small-kernel tests share: a slot of a kernel table, running it,
// and the plain level's result for it.

#include "fft/FftPlain.h"
#include "fft/FftPlainComplex.h"
#include "fft/FftSmallKernels.h"
#include "fft/FftSpec.h"

#include "FftLevelTest.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace zel::test {

// One slot: a table (direction), a group (real or complex, unscaled or
// scaled) and an index (2^index points).
struct CSmallSlot {
    EFftDirection direction;
    bool complex;
    bool scaled;
    int index;

    size_t points() const { return size_t(1) << index; }
    size_t doubles() const { return complex ? 2 * points() : points(); }
    // The unscaled twin of a scaled slot.
    CSmallSlot unscaled() const { return {direction, complex, false, index}; }
    std::string name() const
    {
        return std::string(direction == EFftDirection::Forward ? "Forward" : "Inverse") +
               (complex ? "Complex" : "Real") + std::to_string(points()) + (scaled ? "Scaled" : "");
    }
};

// Runs the slot of the level's table.
inline void runSmallSlot(uint32_t level, const CSmallSlot& slot, const double* src, double* dst, double factor)
{
    const CFftSmallTableView table = fftSmallKernelTable(level, slot.direction);
    if (slot.complex && slot.scaled)
        table.complexScaled[slot.index](src, dst, factor);
    else if (slot.complex)
        table.complex[slot.index](src, dst);
    else if (slot.scaled)
        table.realScaled[slot.index](src, dst, factor);
    else
        table.real[slot.index](src, dst);
}

// The plain level's unscaled real transform of x, 2^order points.
inline std::vector<double> plainReal(EFftDirection direction, const std::vector<double>& x)
{
    const int32_t order = int32_t(std::countr_zero(x.size()));
    std::vector<unsigned char> memory(4096);
    void* spec = nullptr;
    EXPECT_EQ(fft_plain::fftRealInit(&spec, order, kFftScaleNone, 1, memory.data(), nullptr), kFftOk);
    std::vector<double> y(x.size());
    const auto transform = direction == EFftDirection::Forward ? fft_plain::fftRealForward : fft_plain::fftRealInverse;
    EXPECT_EQ(transform(x.data(), y.data(), spec, nullptr), kFftOk);
    return y;
}

// The plain level's unscaled complex transform of the interleaved values z.
inline std::vector<double> plainComplex(EFftDirection direction, const std::vector<double>& z)
{
    std::vector<double> result(z.size());
    fft_plain::complexTransform(direction, z.data(), result.data(), int32_t(std::countr_zero(z.size() / 2)));
    return result;
}

// The plain level's result for the slot, times the factor of a scaled one.
inline std::vector<double> plainSlot(const CSmallSlot& slot, const std::vector<double>& x, double factor)
{
    std::vector<double> y = slot.complex ? plainComplex(slot.direction, x) : plainReal(slot.direction, x);
    if (slot.scaled)
        for (double& v : y)
            v = v * factor;
    return y;
}

// Every value within 4 log2(N) 2^-52 of the largest reference magnitude.
inline ::testing::AssertionResult closeToPlain(const double* actual, const std::vector<double>& reference,
                                               size_t points)
{
    double largest = 0;
    for (double v : reference)
        largest = std::max(largest, std::fabs(v));
    const double bound = 4.0 * double(std::countr_zero(points)) * std::ldexp(largest, -52);
    for (size_t i = 0; i < reference.size(); ++i)
        if (!(std::fabs(actual[i] - reference[i]) <= bound))
            return ::testing::AssertionFailure() << "value " << i << ": " << actual[i] << " against plain "
                                                 << reference[i] << ", bound " << bound;
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult sameBits(const double* x, const double* y, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (std::memcmp(x + i, y + i, sizeof(double)) != 0)
            return ::testing::AssertionFailure() << "double " << i << ": " << x[i] << " against " << y[i];
    return ::testing::AssertionSuccess();
}

} // namespace zel::test
