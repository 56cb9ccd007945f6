#include "UI/Controls/CColorFill.h"

namespace zel {

namespace {

constexpr uint32_t kFillShade = 255;

} // namespace

CColorFill::CColorFill()
{
    // A record never built fills black (CLinearBitmapDC::fillRect would take
    // a shade-less colour as white). Each fill's own: a process-wide black
    // would point into the pool after the teardown released it.
    color_.buildUniform(CColor::Shade{0, 0, 0, 255});
}

void CColorFill::draw(CTileContext& tile)
{
    fillSlot(tile, 0, &color_, kFillShade);
}

} // namespace zel
