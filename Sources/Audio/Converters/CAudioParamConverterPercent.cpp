/*
 * Shows fractions as percent figures and reads them back, while clamping and mapping stay in plain
 * fractions. Scaling happens only at the text and display edges, and a named switch value bypasses
 * it in both directions.
 */
#include "Audio/Converters/CAudioParamConverterPercent.h"

#include "Audio/Params/CAudioParamInfo.h"

namespace zel {

double CAudioParamConverterPercent::textToValue(const CAudioParamInfo& info, int32_t component,
                                                const CString& text, bool* ok) const
{
    double value = 0.0;
    // The switch value is already plain, so it returns before the scaling by 0.01 that turns a
    // typed "45" into 0.45.
    if (info.findSwitchValue(text, value))
        return acceptClamped(info, component, true, value, ok);
    const bool accepted = parseNumber(text, value);
    return acceptClamped(info, component, accepted, value * 0.01, ok);
}

double CAudioParamConverterPercent::textToValueUnclamped(const CAudioParamInfo& info, int32_t component,
                                                         const CString& text, bool* ok) const
{
    double value = 0.0;
    if (info.findSwitchValue(text, value))
        return acceptUnclamped(true, clamp(info, component, value), 0.0, ok);
    const bool accepted = parseNumber(text, value);
    return acceptUnclamped(accepted, value * 0.01, 0.0, ok);
}

CString CAudioParamConverterPercent::valueToText(const CAudioParamInfo& info, int32_t, const CAudioParamData*,
                                                 ParamTextMode mode, double value) const
{
    CString name;
    if (info.findSwitchName(name, value))
        return name;
    // No percent sign is added: 0.456 gives "46" in short mode and "45.6" in the others.
    return formatFixed(value * kPercent, mode == ParamTextMode::kShort ? 0 : 1);
}

double CAudioParamConverterPercent::normToDisplay(const CAudioParamInfo& info, int32_t component, double norm) const
{
    return normToPlain(info, component, norm) * kPercent;
}

double CAudioParamConverterPercent::displayToNorm(const CAudioParamInfo& info, int32_t component,
                                                  double display) const
{
    // Scaling comes before the clamp because the bounds are fractions; display 50 is clamped as
    // 0.5.
    return plainToNorm(info, component, clamp(info, component, display * 0.01));
}

} // namespace zel
