/*
 * Presents linear gain factors as decibels while the inherited logarithmic mapping keeps working
 * on the factors themselves. Text and display values therefore pass through dbToFactor before they
 * are clamped or mapped, and through factorToDb on the way out. The init call must come first,
 * since it sets the decimals used by the normal text form.
 */
#include "Audio/Converters/CAudioParamConverterGain.h"

#include <cmath>

namespace zel {

CError* CAudioParamConverterGain::init()
{
    if (CError* err = CAudioParamConverterLog::init())
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = readDecimals(0,
                                   "@zelstr_CAudioParamConverterGain_init_InvalidDecimals "
                                   "Invalid 'decimals' attribute value %1 specified.",
                                   decimals_))
        return CError::add(err, ZEL_HERE);
    return nullptr;
}

double CAudioParamConverterGain::factorToDb(double factor)
{
    // A factor of 2 gives about 6.02 dB and 0.5 about -6.02; the logarithm needs a factor above 0.
    return kDbPerNeper * std::log(factor);
}

double CAudioParamConverterGain::dbToFactor(double db)
{
    return std::exp(db / kDbPerNeper);
}

double CAudioParamConverterGain::textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                                             bool* ok) const
{
    double db = 0.0;
    const bool accepted = parseNumber(text, db);
    return acceptClamped(info, component, accepted, dbToFactor(db), ok);
}

double CAudioParamConverterGain::textToValueUnclamped(const CAudioParamInfo&, int32_t, const CString& text,
                                                      bool* ok) const
{
    double db = 0.0;
    const bool accepted = parseNumber(text, db);
    // Rejected text falls back to factor 1.0, which is 0 dB, not to factor 0.
    return acceptUnclamped(accepted, dbToFactor(db), 1.0, ok);
}

CString CAudioParamConverterGain::valueToText(const CAudioParamInfo&, int32_t, const CAudioParamData*,
                                              ParamTextMode mode, double value) const
{
    const double db = factorToDb(value);
    switch (mode) {
    case ParamTextMode::kShort: {
        const double magnitude = std::fabs(db);
        // One decimal is kept from 0.005 dB up to just under 9.95 dB, on either side of zero:
        // -6.02 gives "-6.0", while 0.004 gives "0" and 9.96 gives "10".
        const bool oneDecimal = roundHalfAway(100.0 * magnitude) >= 1 && roundHalfAway(10.0 * magnitude) < 100;
        return formatFixed(db, oneDecimal ? 1 : 0);
    }
    case ParamTextMode::kPrecise:
        return formatFixed(db, 2);
    case ParamTextMode::kNormal:
    case ParamTextMode::kCompact:
        break;
    }
    return formatFixed(db, decimals_);
}

double CAudioParamConverterGain::normToDisplay(const CAudioParamInfo& info, int32_t component, double norm) const
{
    return factorToDb(normToPlain(info, component, norm));
}

double CAudioParamConverterGain::displayToNorm(const CAudioParamInfo& info, int32_t component, double display) const
{
    // The bounds are linear factors, so the decibels are converted first and clamped second; this
    // keeps the mapping's logarithm within the parameter's range.
    return plainToNorm(info, component, clamp(info, component, dbToFactor(display)));
}

} // namespace zel
