#pragma once
// What the colour tests read off derived colours: a shade's red, green and
// blue, and how many shade tables a record has built.

#include "Graphics/CColor.h"
#include "UI/Colors/CDynamicColorData.h"

#include <array>
#include <cstdint>

namespace zel::test {

using Rgb = std::array<int, 3>;

inline Rgb shadeOf(const CColor* color, int shade)
{
    const CColor::Shade& s = color->shades()[shade];
    return {s.red, s.green, s.blue};
}

// The builds of every colour of the record, counted by the colours' change
// counts (a read counts none).
inline uint32_t builds(const CDynamicColorData& data)
{
    uint32_t n = data.getHoverColor() != nullptr ? data.getHoverColor()->changeCount() : 0;
    for (int32_t i = 0; i < data.getGradientSize(); ++i)
        n += data.getColor(i)->changeCount();
    return n;
}

} // namespace zel::test
