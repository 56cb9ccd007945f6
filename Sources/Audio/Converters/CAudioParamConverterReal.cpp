/*
 * Reads and writes plain numbers without any unit or scaling, leaving the mapping to the base
 * class. The init call loads the decimals that every text mode except the short one uses.
 */
#include "Audio/Converters/CAudioParamConverterReal.h"

#include <cmath>

namespace zel {

CError* CAudioParamConverterReal::init()
{
    if (CError* err = CAudioParamConverter::init())
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = readDecimals(0, "@zelstr_CAudioParamConverterReal_init_InvalidDecimals Invalid decimals %1 specified.",
                                   decimals_))
        return CError::add(err, ZEL_HERE);
    return nullptr;
}

double CAudioParamConverterReal::textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                                             bool* ok) const
{
    return numberClamped(info, component, text, ok);
}

double CAudioParamConverterReal::textToValueUnclamped(const CAudioParamInfo&, int32_t, const CString& text,
                                                      bool* ok) const
{
    return numberUnclamped(text, 0.0, ok);
}

CString CAudioParamConverterReal::valueToText(const CAudioParamInfo&, int32_t, const CAudioParamData*,
                                              ParamTextMode mode, double value) const
{
    // Short text drops its decimal once the magnitude rounds to 10.0: 9.94 gives "9.9", while 9.96
    // gives "10". The absolute value makes negative numbers switch at the same size.
    if (mode == ParamTextMode::kShort)
        return formatFixed(value, roundHalfAway(10.0 * std::fabs(value)) >= 100 ? 0 : 1);
    return formatFixed(value, decimals_);
}

} // namespace zel
