/*
 * Turns the destination positions of one axis into entries that pair a weight row with the address
 * of the first sample it applies to. The kernel must be set up first, since its half width and
 * step place the taps. Entries point into the kernel's table and the sample buffer and own
 * neither.
 */
#include "Graphics/CResizeAxis.h"

#include "Graphics/CResizeKernel.h"

#include <algorithm>
#include <cmath>

namespace zel {

void CResizeAxis::setup(int32_t sourceSize, int32_t destinationSize, CResizeKernel& kernel, uintptr_t base,
                        double start)
{
    // The base and the kernel are not compared: a moved buffer needs rebase, a changed table
    // invalidate.
    if (hasKeys_ && sourceSize == sourceSize_ && destinationSize == destinationSize_ && start == start_)
        return;
    const int64_t half = kernel.half();
    const double step = kernel.step();
    // Taps start at floor(u) - (half - 1): with half 3 and start -0.25 that is -3, so three
    // samples of padding are needed.
    leftPad_ = uint32_t(std::max<int64_t>(0, half - int64_t(std::floor(start)) - 1));
    const double last = double(destinationSize - 1) * step + start;
    rightPad_ = uint32_t(std::max<int64_t>(0, half - sourceSize + int64_t(std::floor(last)) + 1));
    entries_.resize(size_t(destinationSize));
    for (int32_t i = 0; i < destinationSize; ++i) {
        const double u = i == destinationSize - 1 ? last : double(i) * step + start;
        const double whole = std::floor(u);
        Entry& e = entries_[size_t(i)];
        e.paddedIndex = int64_t(whole) - (half - 1) + leftPad_;
        e.weights = kernel.getWeights(u - whole);
    }
    rebase(base, kernel.channels());
    hasKeys_ = true;
    sourceSize_ = sourceSize;
    destinationSize_ = destinationSize;
    start_ = start;
    ++builds_;
}

void CResizeAxis::rebase(uintptr_t base, uint32_t channels)
{
    for (Entry& e : entries_)
        e.address = base + uintptr_t(e.paddedIndex) * channels * sizeof(float);
}

} // namespace zel
