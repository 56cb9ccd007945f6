#pragma once
// Linear mapping between a component's bounds, rounded to whole numbers half
// away from zero. Base of the enumeration converter; never created by tag.
//
// Any thread: the mappings keep no state.

#include "Audio/Params/CAudioParamConverter.h"

namespace zel {

class CAudioParamConverterRound : public CAudioParamConverter {
public:
    double normToPlain(const CAudioParamInfo& info, int32_t component, double norm) const override;
};

} // namespace zel
