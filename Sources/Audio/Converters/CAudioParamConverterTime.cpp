/*
 * Turns typed and displayed numbers into plain parameter values by multiplying with scale_, and
 * back by dividing, so scale_ has to be read by init before any conversion runs. The normalised
 * position is a separate mapping on the plain value, picked by log_ and exact_. The display forms
 * of the mapping are built on normToPlain and plainToNorm and so follow the same choice.
 */
#include "Audio/Converters/CAudioParamConverterTime.h"

#include "Audio/Converters/CAudioParamConverterBW.h"
#include "Audio/Converters/CAudioParamConverterLog.h"

#include <cmath>

namespace zel {

CAudioParamConverterTime::CAudioParamConverterTime() = default;

CError* CAudioParamConverterTime::init()
{
    if (CError* err = CAudioParamConverter::init())
        return CError::add(err, ZEL_HERE, getFullName());
    log_ = getAttrBool("is-log");
    scale_ = 0.0;
    parseNumber(getAttrString("scale"), scale_);
    exact_ = getAttrBool("is-exact");
    preciseDecimals_ = getAttrBool("is-precise") ? 1 : 0;
    // Negated so that a NaN scale is refused together with zero and negative ones; valueToText and
    // normToDisplay divide by scale_.
    if (!(scale_ > 0.0))
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioParamConverterTime_init_InvalidScale Invalid scale %1 specified.",
                           formatFixed(scale_, 4));
    return nullptr;
}

double CAudioParamConverterTime::textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                                             bool* ok) const
{
    double display = 0.0;
    const bool accepted = parseNumber(text, display);
    // The range applies to the scaled value, not to the typed number: with a scale of 0.001, "250"
    // is checked as 0.25.
    return acceptClamped(info, component, accepted, display * scale_, ok);
}

double CAudioParamConverterTime::textToValueUnclamped(const CAudioParamInfo&, int32_t, const CString& text,
                                                      bool* ok) const
{
    double display = 0.0;
    const bool accepted = parseNumber(text, display);
    return acceptUnclamped(accepted, display * scale_, 0.0, ok);
}

CString CAudioParamConverterTime::valueToText(const CAudioParamInfo&, int32_t, const CAudioParamData*,
                                              ParamTextMode mode, double value) const
{
    const double display = value / scale_;
    return mode == ParamTextMode::kShort ? shortText(display) : longText(display);
}

CString CAudioParamConverterTime::shortText(double display)
{
    const double magnitude = std::fabs(display);
    const double whole = roundHalfAway(magnitude);
    // Magnitudes that one decimal would show as zero get no decimals: 0.04 gives 0.4, which rounds
    // to 0.
    if (roundHalfAway(10.0 * magnitude) <= 0)
        return formatFixed(display, 0);
    // The size classes test the rounded magnitude, so 9.6 counts as 10 and is written without
    // decimals.
    if (whole <= 9)
        return formatFixed(display, 1);
    if (whole <= 999)
        return formatFixed(display, 0);
    // From here the number is in thousands: 1234 becomes 1.2 and the star, 12345 becomes 12 and
    // the star.
    if (whole <= 9999)
        return CString::concat(formatFixed(display / 1000.0, 1), "*");
    return CString::concat(formatFixed(display / 1000.0, 0), "*");
}

// Decimals shrink as the number grows: 2 up to 9, 1 up to 99, then 0, each raised by
// preciseDecimals_. So 12.34 gets one decimal, or two when preciseDecimals_ is 1.
CString CAudioParamConverterTime::longText(double display) const
{
    const double whole = roundHalfAway(std::fabs(display));
    if (exact_ || whole <= 9)
        return formatFixed(display, preciseDecimals_ + 2);
    if (whole <= 99)
        return formatFixed(display, preciseDecimals_ + 1);
    return formatFixed(display, preciseDecimals_);
}

double CAudioParamConverterTime::normToPlain(const CAudioParamInfo& info, int32_t component, double norm) const
{
    const double lo = minOf(info, component);
    const double hi = maxOf(info, component);
    // log_ is tested first, so with both flags set the mapping is logarithmic and exact_ affects
    // only longText.
    if (log_)
        return CAudioParamConverterLog::geometricToPlain(lo, hi, norm);
    if (exact_)
        return CAudioParamConverter::normToPlain(info, component, norm);
    return CAudioParamConverterBW::squareLawToPlain(lo, hi, norm);
}

double CAudioParamConverterTime::plainToNorm(const CAudioParamInfo& info, int32_t component, double plain) const
{
    const double lo = minOf(info, component);
    const double hi = maxOf(info, component);
    // Must test the flags in the same order as normToPlain, or the two would stop being inverses.
    if (log_)
        return CAudioParamConverterLog::geometricToNorm(lo, hi, plain);
    if (exact_)
        return CAudioParamConverter::plainToNorm(info, component, plain);
    return CAudioParamConverterBW::squareLawToNorm(lo, hi, plain);
}

double CAudioParamConverterTime::normToDisplay(const CAudioParamInfo& info, int32_t component, double norm) const
{
    return normToPlain(info, component, norm) / scale_;
}

double CAudioParamConverterTime::displayToNorm(const CAudioParamInfo& info, int32_t component,
                                               double display) const
{
    // Clamped after scaling, because the parameter's range is in plain units.
    return plainToNorm(info, component, clamp(info, component, display * scale_));
}

} // namespace zel
