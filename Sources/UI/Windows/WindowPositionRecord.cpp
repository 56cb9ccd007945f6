/*
 * Converts a window position to text and back and builds its record name; fractions are rounded
 * off when writing, so 10.5 comes back as 11.
 */
#include "UI/Windows/WindowPositionRecord.h"

#include "Core/CStringArray.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace zel {

namespace {

// Half away from zero; saturates, NaN gives 0.
int64_t roundToInt64(double v)
{
    constexpr double kLimit = 9.2e18; // inside the 64-bit range
    // NaN would pass through the clamp unchanged, so it is caught first.
    if (std::isnan(v))
        return 0;
    return std::llround(std::clamp(v, -kLimit, kLimit));
}

} // namespace

CString windowPositionRecordName(const CString* parentId, const CString& ownId)
{
    CString name(kWindowPositionPrefix);
    // An empty parent id still adds its dash: "winpos--a", not "winpos-a".
    if (parentId != nullptr) {
        name.append(*parentId);
        name.append("-");
    }
    name.append(ownId);
    return name;
}

CString formatWindowPosition(const CUIPoint& p)
{
    // Two signed 19-digit numbers, the blank and the terminator need 42 bytes at most.
    char text[48];
    std::snprintf(text, sizeof text, "%" PRId64 " %" PRId64, roundToInt64(p.x), roundToInt64(p.y));
    return CString(text);
}

std::optional<CUIPoint> parseWindowPosition(const CString& text)
{
    CStringArray pieces;
    text.split(' ', pieces, true, true);
    if (pieces.count() != 2)
        return std::nullopt;
    return CUIPoint{double(pieces[0].toInt(0)), double(pieces[1].toInt(0))};
}

} // namespace zel
