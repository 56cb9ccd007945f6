/*
 * Fills the SDK's parameter description from the instance's parameter and carries values and texts
 * between the two. Host edits arrive through changed, while storeFromInstance writes the SDK's
 * value directly and so bypasses it.
 */
#include "Audio/VST/CAudioWrapperVST3Parameter.h"

#include "Audio/VST/VST3Text.h"
#include "Audio/Wrapper/CAudioExtParam.h"

#include <algorithm>

namespace zel {

namespace {

constexpr const char* kBypassTitle = "Bypass";
constexpr uint32_t kTextUnits = vst3::kString128Units;

} // namespace

CAudioWrapperVST3Parameter::CAudioWrapperVST3Parameter(CAudioExtParam* param) : param_(param)
{
    using Steinberg::Vst::ParameterInfo;
    // Only the exact name "Bypass" matches. One step means two states, off and on; a step count of
    // 0 means continuous.
    const bool isBypass = param->getExtName() == kBypassTitle;
    info.id = param->getHostId();
    vst3::copyToUtf16(param->getExtName(), info.title, kTextUnits);
    info.shortTitle[0] = 0;
    vst3::copyToUtf16(param->getUnits(), info.units, kTextUnits);
    info.stepCount = isBypass ? 1 : 0;
    info.defaultNormalizedValue = param->getDefaultNormalizedValue();
    info.unitId = Steinberg::Vst::kRootUnitId;
    info.flags = ParameterInfo::kCanAutomate | (isBypass ? ParameterInfo::kIsBypass : 0);
    // Assigned directly, so that reading the current value does not write it back through changed.
    valueNormalized = param->getNormalizedValue();
}

void CAudioWrapperVST3Parameter::changed(Steinberg::int32 message)
{
    // The SDK has already stored the new value by now. Other messages go to the base alone.
    if (message == kChanged)
        param_->setNormalizedValue(valueNormalized);
    Parameter::changed(message);
}

void CAudioWrapperVST3Parameter::toString(Steinberg::Vst::ParamValue normalized,
                                          Steinberg::Vst::String128 text) const
{
    vst3::copyToUtf16(param_->getValueText(normalized), text, kTextUnits);
}

bool CAudioWrapperVST3Parameter::fromString(const Steinberg::Vst::TChar* text,
                                            Steinberg::Vst::ParamValue& normalized) const
{
    normalized = param_->parseValueText(vst3::fromUtf16(text, kTextUnits));
    return true;
}

void CAudioWrapperVST3Parameter::storeFromInstance(double normalized)
{
    // A reported 1.2 is kept as 1.0.
    valueNormalized = std::clamp(normalized, 0.0, 1.0);
}

} // namespace zel
