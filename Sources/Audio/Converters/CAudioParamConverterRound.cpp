/*
 * Snaps the base class's mapped plain value to a whole number; 2.5 becomes 3.
 */
#include "Audio/Converters/CAudioParamConverterRound.h"

namespace zel {

double CAudioParamConverterRound::normToPlain(const CAudioParamInfo& info, int32_t component, double norm) const
{
    return roundHalfAway(CAudioParamConverter::normToPlain(info, component, norm));
}

} // namespace zel
