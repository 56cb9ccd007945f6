/*
 * Turns a tile grid's dirty rectangle into a clipped pixel rectangle on whole points, and sizes
 * the extra threads of a paint. The dirty rectangle, the scale and the bounds all come from the
 * same grid. The thread number follows the estimated work, capped by a share of the processors the
 * caller passes in. The one shared state is an atomic override of the processor count, used while
 * it is not 0.
 */
#include "UI/Windows/RenderLoopMath.h"

#include "Platform/CPlatform.h"
#include "UI/Views/CSectorMap.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace zel::RenderLoopMath {

namespace {

std::atomic<uint32_t> gProcessorOverride{0};

} // namespace

CPixelRect snapToPoints(const CViewRect& dirty, double step, const CPixelRect& bounds)
{
    // Written so that not-a-number falls back to 1 as well, like zero and negative steps.
    if (!(step > 0.0))
        step = 1.0;
    // With step 1.5, a span from 4 to 7 grows to 3 and 7.5, and the latter rounds to 8.
    double x0 = std::round(std::floor(dirty.x / step) * step);
    double y0 = std::round(std::floor(dirty.y / step) * step);
    double x1 = std::round(std::ceil((dirty.x + dirty.width) / step) * step);
    double y1 = std::round(std::ceil((dirty.y + dirty.height) / step) * step);
    x0 = std::max(x0, double(bounds.x));
    y0 = std::max(y0, double(bounds.y));
    x1 = std::min(x1, double(bounds.x) + bounds.width);
    y1 = std::min(y1, double(bounds.y) + bounds.height);
    // Not-a-number fails both tests and gives an empty result.
    if (!(x1 > x0 && y1 > y0))
        return CPixelRect{};
    return CPixelRect{int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
}

CPixelRect gridBounds(const CSectorMap& grid)
{
    if (grid.getColumns() <= 0 || grid.getRows() <= 0)
        return CPixelRect{};
    const CSectorMap::CCell* last = grid.getCell(grid.getColumns() - 1, grid.getRows() - 1);
    if (last == nullptr)
        return CPixelRect{};
    return CPixelRect{0, 0, last->windowRect.x + last->localRect.width, last->windowRect.y + last->localRect.height};
}

CPixelRect snappedDirtyRect(const CSectorMap& grid)
{
    return snapToPoints(grid.dirtyRect(), grid.getScale(), gridBounds(grid));
}

CUIRect toViewPoints(const CPixelRect& r, double factorX, double factorY, double inversePixelRatio)
{
    return CUIRect{std::round(r.x * factorX * inversePixelRatio), std::round(r.y * factorY * inversePixelRatio),
                   std::round(r.width * factorX * inversePixelRatio),
                   std::round(r.height * factorY * inversePixelRatio)};
}

// 8 processors give ceil(2.96) - 1 = 2 and 24 give 8; 0 is taken as 1 and gives none.
int32_t maxExtraThreads(uint32_t processors)
{
    const double share = std::ceil(double(std::max<uint32_t>(processors, 1)) * kProcessorShare);
    return int32_t(std::min(share, double(kMaxThreads))) - 1;
}

int32_t extraThreads(int32_t viewDraws, uint64_t pixels, uint32_t processors)
{
    const double work = double(std::max(viewDraws, 0)) * double(kWorkPerViewDraw) + double(pixels);
    // 1000 draws over 800000 pixels make 1200000 units, so 2 threads; below 300000 units it rounds
    // to 0.
    const double wanted = std::round(work / kWorkPerThread);
    return int32_t(std::min(wanted, double(maxExtraThreads(processors))));
}

uint32_t processorCount()
{
    const uint32_t forced = gProcessorOverride.load(std::memory_order_relaxed);
    return forced != 0 ? forced : CPlatform::usableProcessorCount();
}

void setProcessorCountOverride(uint32_t processors)
{
    gProcessorOverride.store(processors, std::memory_order_relaxed);
}

} // namespace zel::RenderLoopMath
