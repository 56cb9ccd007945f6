#pragma once
// The colour of the shape drawers: the shade's bytes 0 to 2 with 255 as
// byte 3, white (255, 255, 255, 255) for a null colour, a colour without
// shades or a shade index of 256 or more; and the colour's opacity (1 for a
// null colour).

#include "Graphics/CColor.h"
#include "Graphics/RoundHalfAway.h"

#include <cstdint>

namespace zel {

struct CShapeColor {
    uint8_t bytes[4] = {255, 255, 255, 255};
    double opacity = 1.0;

    CShapeColor(const CColor* color, uint32_t shadeIndex)
    {
        if (color == nullptr)
            return;
        opacity = color->opacity();
        if (color->shades() != nullptr && shadeIndex < uint32_t(CColor::kShadeCount)) {
            const CColor::Shade& s = color->shades()[shadeIndex];
            bytes[0] = s.red;
            bytes[1] = s.green;
            bytes[2] = s.blue;
        }
    }
    uint32_t packed() const
    {
        return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    }
};

// rnd(v) kept to lo..hi; NaN gives lo.
inline int32_t roundClamped(double v, int32_t lo, int32_t hi)
{
    if (!(v > double(lo)))
        return lo;
    if (v >= double(hi))
        return hi;
    return roundHalfAway(v);
}

} // namespace zel
