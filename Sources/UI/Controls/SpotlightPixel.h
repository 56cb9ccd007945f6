#pragma once
// The spotlight's pixel step, included by each row-kernel file. Internal
// linkage on purpose: every instruction-set file gets its own copy, compiled
// with its own flags, so no copy built for a wider level can stand in for
// the baseline's.

#include "UI/Controls/SpotlightRows.h"

namespace zel {
namespace {

constexpr int32_t kSpotWeightShift = 15;
// Table distances run over 0..kSpotTableEnd; beyond it the tail.
constexpr double kSpotTableEnd = 100.0;
constexpr int32_t kSpotHalfWeight = 1 << (kSpotWeightShift - 1);

// The weight at pixel x: the table interpolated at the clamped distance (a
// distance past the end, or no number, takes the end, whose entry and the
// one after it both hold the tail).
int32_t spotWeightAt(const CSpotlightRow& row, int32_t x)
{
    const double dx = x - row.centreX;
    const double squared = (dx * dx + row.dy2) * row.scale;
    const double d = squared < kSpotTableEnd ? squared : kSpotTableEnd;
    const auto i = int32_t(d);
    return int32_t(row.table[i] + (row.table[i + 1] - row.table[i]) * (d - i));
}

// p + ((light - p) x w) >> 15: with w within 0..32768 the result lies
// between the byte and the light. Alpha is left.
void spotBlendPixel(uint8_t* q, int32_t w, const int32_t* lightRgb)
{
    for (int32_t c = 0; c < 3; ++c)
        q[c] = uint8_t(q[c] + (((lightRgb[c] - q[c]) * w) >> kSpotWeightShift));
}

} // namespace
} // namespace zel
