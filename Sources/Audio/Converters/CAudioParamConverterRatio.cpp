/*
 * Reads and writes ratios as two numbers around a colon and maps them along the arc tangent. The
 * plain value is the second number divided by the first, so the side of 1 it lies on decides which
 * way round valueToText writes it. The init call must run before normal text is produced, because
 * it supplies the decimals.
 */
#include "Audio/Converters/CAudioParamConverterRatio.h"

#include "Core/CStringArray.h"

#include <cmath>

namespace zel {

namespace {

// Ratios closer to 1 than this are moved off 1 by this much.
constexpr double kUnityGap = 0.001;

} // namespace

CError* CAudioParamConverterRatio::init()
{
    if (CError* err = CAudioParamConverter::init())
        return CError::add(err, ZEL_HERE, getFullName());
    // The minimum of 1 matters because valueToText drops one decimal for large ratios and would
    // otherwise ask for -1.
    if (CError* err = readDecimals(1, "@zelstr_CAudioParamConverterRatio_init_InvalidDecimals Invalid decimals %1 specified.",
                                   decimals_))
        return CError::add(err, ZEL_HERE);
    return nullptr;
}

bool CAudioParamConverterRatio::parseRatio(const CString& text, double& out)
{
    CStringArray pieces;
    // Empty pieces are dropped, so "4:" reads like "4", and the second number then keeps its
    // default of 1.
    text.split(':', pieces, /*skipEmpty=*/true, /*clear=*/true);
    if (pieces.count() < 1 || pieces.count() > 2)
        return false;
    double a = 1.0;
    double b = 0.0;
    if (!parseNumber(pieces[0].trim(), b))
        return false;
    if (pieces.count() == 2 && !parseNumber(pieces[1].trim(), a))
        return false;
    if (b == 0.0)
        return false;
    const double ratio = a / b;
    // An exact "1:1" is not above 1, so it becomes 0.999, while "2:2.001" gives 1.0005 and becomes
    // 1.001.
    if (std::fabs(ratio - 1.0) < kUnityGap)
        out = ratio > 1.0 ? 1.0 + kUnityGap : 1.0 - kUnityGap;
    else
        out = ratio;
    return true;
}

double CAudioParamConverterRatio::textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                                              bool* ok) const
{
    double value = 0.0;
    const bool accepted = parseRatio(text, value);
    return acceptClamped(info, component, accepted, value, ok);
}

double CAudioParamConverterRatio::textToValueUnclamped(const CAudioParamInfo&, int32_t, const CString& text,
                                                       bool* ok) const
{
    double value = 0.0;
    const bool accepted = parseRatio(text, value);
    return acceptUnclamped(accepted, value, kUnclampedFallback, ok);
}

CString CAudioParamConverterRatio::valueToText(const CAudioParamInfo&, int32_t, const CAudioParamData*,
                                               ParamTextMode mode, double value) const
{
    const int32_t d = mode == ParamTextMode::kShort ? 1 : decimals_;
    // A value of 0 or below (the text "1:0" reads as 0) has no reciprocal:
    // it is written in the "1:" form as it stands.
    if (!(value > 0.0))
        return CString::concat("1:", formatFixed(value, d));
    const double q = 1.0 / value;
    const double k = roundHalfAway(1000.0 * q);
    // The side is chosen from the reciprocal rounded to thousandths. Value 4 gives 250 and "1:4.0"
    // with one decimal, and value 0.25 gives 4000 and "4.0:1".
    if (k <= 1000) {
        const bool large = roundHalfAway(10.0 * value) >= 100;
        return CString::concat("1:", formatFixed(value, large ? d - 1 : d));
    }
    // From a rounded 10 upward one decimal is dropped: with one decimal set, 0.05 gives "20:1".
    return CString::concat(formatFixed(q, k <= 9999 ? d : d - 1), ":1");
}

double CAudioParamConverterRatio::normToPlain(const CAudioParamInfo& info, int32_t component, double norm) const
{
    const double lo = std::atan(minOf(info, component));
    const double hi = std::atan(maxOf(info, component));
    // With bounds 0.25 and 4 the two angles lie evenly around that of 1, so norm 0.5 gives 1
    // rather than the linear 2.125.
    return std::tan(lo + norm * (hi - lo));
}

double CAudioParamConverterRatio::plainToNorm(const CAudioParamInfo& info, int32_t component, double plain) const
{
    const double lo = std::atan(minOf(info, component));
    const double hi = std::atan(maxOf(info, component));
    return (std::atan(plain) - lo) / (hi - lo);
}

} // namespace zel
