/*
 * Converts between hertz values and text, with a trailing k for thousands. In both directions the
 * parameter's named switch value is tried before any number handling. Reading then goes through
 * parseHertz and the inherited accept helpers, while writing picks its form from the text mode and
 * the size of the value.
 */
#include "Audio/Converters/CAudioParamConverterFreq.h"

#include "Audio/Params/CAudioParamInfo.h"

namespace zel {

bool CAudioParamConverterFreq::parseHertz(const CString& text, double& out)
{
    const uint32_t n = text.length();
    // The suffix must be the very last character; "4.9k" is parsed as 4.9 and becomes 4900.
    if (n > 0 && (text[n - 1] == 'k' || text[n - 1] == 'K')) {
        double thousands = 0.0;
        if (!parseNumber(text.substring(0, n - 1), thousands))
            return false;
        out = thousands * 1000.0;
        return true;
    }
    return parseNumber(text, out);
}

double CAudioParamConverterFreq::textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                                             bool* ok) const
{
    double value = 0.0;
    const bool accepted = info.findSwitchValue(text, value) || parseHertz(text, value);
    return acceptClamped(info, component, accepted, value, ok);
}

double CAudioParamConverterFreq::textToValueUnclamped(const CAudioParamInfo& info, int32_t component,
                                                      const CString& text, bool* ok) const
{
    double value = 0.0;
    // A switch value is clamped even here; only typed hertz may pass beyond the bounds.
    if (info.findSwitchValue(text, value))
        return acceptUnclamped(true, clamp(info, component, value), 0.0, ok);
    const bool accepted = parseHertz(text, value);
    return acceptUnclamped(accepted, value, 0.0, ok);
}

CString CAudioParamConverterFreq::valueToText(const CAudioParamInfo& info, int32_t, const CAudioParamData*,
                                              ParamTextMode mode, double value) const
{
    CString name;
    if (info.findSwitchName(name, value))
        return name;
    switch (mode) {
    case ParamTextMode::kShort:
        return shortText(value);
    case ParamTextMode::kPrecise:
        // The precise form keeps plain hertz without the suffix, so 4900 gives "4900.00".
        return formatFixed(value, 2);
    case ParamTextMode::kNormal:
    case ParamTextMode::kCompact:
        break;
    }
    return normalText(value);
}

CString CAudioParamConverterFreq::shortText(double value)
{
    const double tenths = roundHalfAway(10.0 * value);
    // The test uses rounded tenths, so 9.96 counts as 100 and is written "10", not "10.0".
    if (tenths <= 99)
        return formatFixed(value, 1);
    if (tenths <= 9999)
        return formatFixed(roundHalfAway(value), 0);
    if (tenths <= 99999)
        return CString::concat(formatFixed(value / 1000.0, 1), "k");
    return CString::concat(formatFixed(roundHalfAway(value / 1000.0), 0), "k");
}

CString CAudioParamConverterFreq::normalText(double value)
{
    if (roundHalfAway(10.0 * value) <= 999)
        return formatFixed(value, 1);
    const double whole = roundHalfAway(value);
    if (whole <= 999)
        return formatFixed(whole, 0);
    // Testing the rounded tens keeps three digits: 4900 gives 490 and "4.90k", but 9996 gives 1000
    // and falls through to "10.0k".
    if (roundHalfAway(value / 10.0) <= 999)
        return CString::concat(formatFixed(value / 1000.0, 2), "k");
    return CString::concat(formatFixed(value / 1000.0, 1), "k");
}

} // namespace zel
