#include "UI/Controls/CColorFill.h"

namespace zel {

namespace {

constexpr uint32_t kFillShade = 255;

// What a record without shades stands for. CLinearBitmapDC::fillRect would
// take a shade-less colour as white.
const CColor& blackColor()
{
    static const CColor* black = [] {
        auto* c = new CColor();
        c->buildUniform(CColor::Shade{0, 0, 0, 255});
        return c;
    }();
    return *black;
}

} // namespace

void CColorFill::draw(CTileContext& tile)
{
    const CColor* color = color_.shades() != nullptr ? &color_ : &blackColor();
    fillSlot(tile, 0, color, kFillShade);
}

} // namespace zel
