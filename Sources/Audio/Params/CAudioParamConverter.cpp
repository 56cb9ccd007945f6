/*
 * Supplies the linear default conversions between normalized, plain and display values, plus the
 * text and number helpers that derived converters build on. The conversions look up a component's
 * bounds through minOf and maxOf, so the same fallback range applies to all of them. Text passes
 * through parseNumber first, and its verdict then picks the value or a substitute in acceptClamped
 * or acceptUnclamped. The members are written only in initChilds, which must run before label and
 * discrete flag are read.
 */
#include "Audio/Params/CAudioParamConverter.h"

#include "Audio/Params/CAudioParamInfo.h"

#include <cmath>

namespace zel {

CAudioParamConverter::CAudioParamConverter() = default;

CAudioParamConverter::~CAudioParamConverter() = default;

CError* CAudioParamConverter::initChilds()
{
    if (CError* err = CObject::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    label_ = getAttrString("label");
    discrete_ = getAttrBool("is-discrete");
    return nullptr;
}

double CAudioParamConverter::normToPlain(const CAudioParamInfo& info, int32_t component, double norm) const
{
    const double lo = minOf(info, component);
    // With bounds -20 and 20, norm 0.75 gives 0.75 * 40 - 20 = 10.
    return norm * (maxOf(info, component) - lo) + lo;
}

double CAudioParamConverter::plainToNorm(const CAudioParamInfo& info, int32_t component, double plain) const
{
    const double lo = minOf(info, component);
    // Reversed bounds work too, because both differences change sign: with bounds 20 and -20,
    // plain 10 gives -10 / -40 = 0.25.
    return (plain - lo) / (maxOf(info, component) - lo);
}

double CAudioParamConverter::normToDisplay(const CAudioParamInfo& info, int32_t component, double norm) const
{
    // Display equals plain here. The call is virtual, so a class that overrides only normToPlain
    // changes this mapping as well.
    return normToPlain(info, component, norm);
}

double CAudioParamConverter::displayToNorm(const CAudioParamInfo& info, int32_t component, double display) const
{
    // Clamping first keeps an entry beyond the range at its end: with bounds 0 and 10, display 12
    // becomes 10 and maps to 1.
    return plainToNorm(info, component, clamp(info, component, display));
}

double CAudioParamConverter::minOf(const CAudioParamInfo& info, int32_t component)
{
    // An index outside the list yields 0 here and 1 in maxOf, so a component without listed bounds
    // has the range 0..1.
    return component >= 0 && component < info.minValues.count() ? info.minValues[component] : 0.0;
}

double CAudioParamConverter::maxOf(const CAudioParamInfo& info, int32_t component)
{
    return component >= 0 && component < info.maxValues.count() ? info.maxValues[component] : 1.0;
}

double CAudioParamConverter::clamp(const CAudioParamInfo& info, int32_t component, double value)
{
    double lo = minOf(info, component);
    double hi = maxOf(info, component);
    if (hi < lo)
        std::swap(lo, hi);
    return value < lo ? lo : value > hi ? hi : value;
}

double CAudioParamConverter::roundHalfAway(double value)
{
    // Negatives are mirrored so that halves move away from zero: -2.5 gives -floor(3.0) = -3,
    // where floor(value + 0.5) would give -2.
    return value >= 0 ? std::floor(value + 0.5) : -std::floor(0.5 - value);
}

bool CAudioParamConverter::parseNumber(const CString& text, double& out)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Refused text leaves out untouched, so the caller's starting value survives.
    if (ok)
        out = value;
    return ok;
}

CString CAudioParamConverter::formatFixed(double value, int32_t decimals)
{
    // Beyond this the scaled value no longer fits the integer that is
    // printed; such values are shown at the limit rather than wrapped.
    constexpr double kLimit = 9.0e18;
    // The value becomes an integer count of the last decimal place: 1.25 with one decimal scales
    // to 12.5, rounds to 13 and prints as 1.3.
    double scaled = roundHalfAway(value * std::pow(10.0, decimals));
    // Not-a-number would pass both limit comparisons below, and converting it to an integer is
    // undefined, so it is replaced first.
    if (std::isnan(scaled))
        scaled = 0.0;
    scaled = scaled > kLimit ? kLimit : scaled < -kLimit ? -kLimit : scaled;
    if (decimals <= 0)
        return CString::fromInt64(int64_t(scaled));
    CString out;
    out.setFixed(int64_t(scaled), uint32_t(decimals));
    return out;
}

double CAudioParamConverter::acceptClamped(const CAudioParamInfo& info, int32_t component, bool accepted,
                                           double value, bool* ok)
{
    if (ok != nullptr)
        *ok = accepted;
    return accepted ? clamp(info, component, value) : minOf(info, component);
}

double CAudioParamConverter::acceptUnclamped(bool accepted, double value, double fallback, bool* ok)
{
    if (ok != nullptr)
        *ok = accepted;
    return accepted ? value : fallback;
}

double CAudioParamConverter::numberClamped(const CAudioParamInfo& info, int32_t component, const CString& text,
                                           bool* ok)
{
    double value = 0.0;
    const bool accepted = parseNumber(text, value);
    return acceptClamped(info, component, accepted, value, ok);
}

double CAudioParamConverter::numberUnclamped(const CString& text, double fallback, bool* ok)
{
    double value = 0.0;
    const bool accepted = parseNumber(text, value);
    return acceptUnclamped(accepted, value, fallback, ok);
}

CError* CAudioParamConverter::readDecimals(int32_t lowest, const char* message, int32_t& out)
{
    const int32_t decimals = getAttrInt("decimals");
    // out is written only after this check, so a failed read leaves the caller's setting as it
    // was.
    if (decimals < lowest || decimals > 10)
        return CError::add(nullptr, ZEL_HERE, getFullName(), message, getAttrString("decimals"));
    out = decimals;
    return nullptr;
}

} // namespace zel
