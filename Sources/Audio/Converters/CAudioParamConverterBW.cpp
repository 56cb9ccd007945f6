/*
 * Converts between bandwidth values, their text and the control position from 0 to 1. Text goes
 * through the number helpers of the base class, and the position through the static square law
 * pair, which are inverses within the range.
 */
#include "Audio/Converters/CAudioParamConverterBW.h"

#include <cmath>

namespace zel {

double CAudioParamConverterBW::textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                                           bool* ok) const
{
    return numberClamped(info, component, text, ok);
}

double CAudioParamConverterBW::textToValueUnclamped(const CAudioParamInfo&, int32_t, const CString& text,
                                                    bool* ok) const
{
    // The range is not consulted here, so the component's minimum cannot serve as the fallback.
    return numberUnclamped(text, kUnclampedFallback, ok);
}

CString CAudioParamConverterBW::valueToText(const CAudioParamInfo&, int32_t, const CAudioParamData*,
                                            ParamTextMode mode, double value) const
{
    return formatFixed(value, mode == ParamTextMode::kPrecise ? 3 : 2);
}

double CAudioParamConverterBW::normToPlain(const CAudioParamInfo& info, int32_t component, double norm) const
{
    return squareLawToPlain(minOf(info, component), maxOf(info, component), norm);
}

double CAudioParamConverterBW::plainToNorm(const CAudioParamInfo& info, int32_t component, double plain) const
{
    return squareLawToNorm(minOf(info, component), maxOf(info, component), plain);
}

double CAudioParamConverterBW::squareLawToPlain(double lo, double hi, double norm)
{
    // With a range of 1 to 5, the middle position 0.5 gives 1 + 4 * 0.25 = 2.
    return lo + (hi - lo) * norm * norm;
}

double CAudioParamConverterBW::squareLawToNorm(double lo, double hi, double plain)
{
    // The plain value 2 in the range 1 to 5 gives sqrt(0.25) = 0.5. The absolute value keeps a
    // plain value below lo from turning into NaN.
    return std::sqrt(std::fabs((plain - lo) / (hi - lo)));
}

} // namespace zel
