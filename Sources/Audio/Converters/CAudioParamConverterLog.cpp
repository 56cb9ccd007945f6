/*
 * Maps normalized positions to plain values and back along a logarithmic run, optionally bent by a
 * power and split at a threshold. The init call reads both settings, and normToPlain and
 * plainToNorm then apply them in opposite order, so that each undoes the other. A change to one
 * direction needs the matching change in the other.
 */
#include "Audio/Converters/CAudioParamConverterLog.h"

#include <cmath>

namespace zel {

CAudioParamConverterLog::CAudioParamConverterLog() = default;

namespace {

// A text attribute as a number, or `def` when absent or not a number.
double numberOr(const CString& text, double def)
{
    double value = def;
    return CAudioParamConverter::parseNumber(text, value) ? value : def;
}

} // namespace

CError* CAudioParamConverterLog::init()
{
    if (CError* err = CAudioParamConverter::init())
        return CError::add(err, ZEL_HERE, getFullName());

    const CString& power = getAttrString("scale-power");
    scalePower_ = numberOr(power, 1.0);
    // The power must be above 0 because normToPlain uses its reciprocal as the exponent.
    if (scalePower_ <= 0.0)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioParamConverterLog_init_InvalidScalePower "
                           "Invalid 'scale-power' attribute value %1 specified.",
                           power);
    const CString& threshold = getAttrString("scale-threshold");
    scaleThreshold_ = numberOr(threshold, kNoThreshold);
    // A threshold of 0 or below is accepted and means none, as hasThreshold tests for a positive
    // value.
    if (scaleThreshold_ > 1.0)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioParamConverterLog_init_InvalidScaleThreshold "
                           "Invalid 'scale-threshold' attribute value %1 specified.",
                           threshold);
    return nullptr;
}

double CAudioParamConverterLog::curve(double x, double e) const
{
    // A power equal to 1 within rounding error returns x untouched, which avoids needless error
    // from exp and ln.
    if (std::fabs(scalePower_ - 1.0) <= (std::fabs(scalePower_) + 1.0) * 2.2204461e-16)
        return x;
    if (x == 0.0)
        return 0.0;
    return std::copysign(std::exp(e * std::log(std::fabs(x))), x);
}

double CAudioParamConverterLog::normToPlain(const CAudioParamInfo& info, int32_t component, double norm) const
{
    const double lo = minOf(info, component);
    const double hi = maxOf(info, component);
    const double inverse = 1.0 / scalePower_;
    // With bounds 20 and 20000 and power 2, norm 0.25 becomes position 0.5 and plain 632.5.
    if (!hasThreshold())
        return geometricToPlain(lo, hi, curve(norm, inverse));
    const double t = scaleThreshold_;
    if (norm >= t) {
        // With the threshold at the very top the run above it is empty: the
        // top of the range is plain 1.0 (rather than 0 divided by 0).
        if (t >= 1.0)
            return 1.0;
        // With t 0.75 and maximum 4, norm 0.875 is halfway up this run and gives 2; norm 0.75
        // gives exactly 1.0, where the lower run also ends.
        return std::exp((norm - t) / (1.0 - t) * std::log(hi));
    }
    return geometricToPlain(lo, 1.0, curve(norm / t, inverse));
}

double CAudioParamConverterLog::plainToNorm(const CAudioParamInfo& info, int32_t component, double plain) const
{
    const double lo = minOf(info, component);
    const double hi = maxOf(info, component);
    if (!hasThreshold())
        return curve(geometricToNorm(lo, hi, plain), scalePower_);
    const double t = scaleThreshold_;
    // This undoes the upper run: plain 2 with t 0.75 and maximum 4 gives 0.75 + 0.25 * 0.5 =
    // 0.875.
    if (plain >= 1.0)
        return t >= 1.0 ? t : t + (1.0 - t) * std::log(plain) / std::log(hi);
    return t * curve(geometricToNorm(lo, 1.0, plain), scalePower_);
}

double CAudioParamConverterLog::geometricToPlain(double lo, double hi, double position)
{
    return lo * std::exp(position * std::log(hi / lo));
}

double CAudioParamConverterLog::geometricToNorm(double lo, double hi, double plain)
{
    // The bounds must differ, since equal ones make the divisor ln 1, which is 0.
    return std::log(plain / lo) / std::log(hi / lo);
}

} // namespace zel
