#pragma once
// The arithmetic of the render loop, apart from any window: snapping the
// tile grid's dirty rectangle to whole points, turning pixels into the
// content view's points, and how many extra render threads a paint uses.

#include "Graphics/CPixelRect.h"
#include "Platform/PlatformUITypes.h"
#include "UI/Views/CViewRect.h"

#include <cstdint>

namespace zel {

class CSectorMap;

namespace RenderLoopMath {

// Work units per view draw and per extra thread.
inline constexpr int64_t kWorkPerViewDraw = 400;
inline constexpr double kWorkPerThread = 600000.0;
// Share of the processors a paint may use, and the thread limit (the UI
// thread included).
inline constexpr double kProcessorShare = 0.37;
inline constexpr int32_t kMaxThreads = 9;

// Grows `dirty` (pixels) outward to whole multiples of `step` (the pixel
// ratio) and clips it to `bounds`; width and height 0 when nothing is left.
CPixelRect snapToPoints(const CViewRect& dirty, double step, const CPixelRect& bounds);
// The grid's bounds: (0, 0) to the far corner of its last cell; empty for
// an empty grid.
CPixelRect gridBounds(const CSectorMap& grid);
// The grid's dirty rectangle snapped with the grid's own step.
CPixelRect snappedDirtyRect(const CSectorMap& grid);
// A pixel rectangle in the content view's points (top-left origin, y
// downward), each number rounded half away from zero.
CUIRect toViewPoints(const CPixelRect& r, double factorX, double factorY, double inversePixelRatio);

// Extra render threads allowed on `processors`: min(ceil(P x 0.37), 9) - 1.
int32_t maxExtraThreads(uint32_t processors);
// Extra threads for a paint of `viewDraws` draws over `pixels` pixels.
int32_t extraThreads(int32_t viewDraws, uint64_t pixels, uint32_t processors);
// The processors the render loop counts with: those the calling thread may
// run on (its affinity), or the number a test set.
uint32_t processorCount();
// 0 goes back to the platform's count.
void setProcessorCountOverride(uint32_t processors);

} // namespace RenderLoopMath
} // namespace zel
