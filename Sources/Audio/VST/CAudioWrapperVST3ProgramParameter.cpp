/*
 * Maps the host's normalized program value to a registry program and back; one count, read at
 * construction, serves both directions and the step count. A change message carries the stored
 * value to the registry, and storeCurrentProgram carries the registry's program the other way.
 * Names are fetched from the registry on each call, so none are cached here.
 */
#include "Audio/VST/CAudioWrapperVST3ProgramParameter.h"

#include "Audio/Params/CAudioParamRegistry.h"
#include "Audio/VST/VST3Text.h"
#include "Audio/Wrapper/CAudioWrapper.h"
#include "Core/CAttrValue.h"

#include <algorithm>

namespace zel {

namespace {

constexpr uint32_t kProgramTextUnits = vst3::kString128Units;

} // namespace

// A registry without programs counts as one, which makes stepCount 0 instead of -1.
CAudioWrapperVST3ProgramParameter::CAudioWrapperVST3ProgramParameter(CAudioParamRegistry* registry,
                                                                     CAudioWrapper* wrapper)
    : programCount_(std::max(registry->getProgramCount(), int32_t(1))), registry_(registry), wrapper_(wrapper)
{
    using Steinberg::Vst::ParameterInfo;
    info.id = kId;
    vst3::copyToUtf16(CString("Program"), info.title, kProgramTextUnits);
    info.shortTitle[0] = 0;
    info.units[0] = 0;
    info.stepCount = programCount_ - 1;
    info.defaultNormalizedValue = 0.0;
    info.unitId = Steinberg::Vst::kRootUnitId;
    info.flags = ParameterInfo::kIsList | ParameterInfo::kIsProgramChange;
    valueNormalized = toNormalized(registry->getCurrentProgram());
}

Steinberg::Vst::ParamValue CAudioWrapperVST3ProgramParameter::toPlain(Steinberg::Vst::ParamValue normalized) const
{
    return programCount_ > 1 ? normalized * (programCount_ - 1) : 0.0;
}

Steinberg::Vst::ParamValue CAudioWrapperVST3ProgramParameter::toNormalized(Steinberg::Vst::ParamValue plain) const
{
    return programCount_ > 1 ? plain / (programCount_ - 1) : 0.0;
}

// With five programs, 0.6 gives 2.4 and selects program 2, while 0.65 gives 2.6 and selects 3.
// Rounding also absorbs the division error of toNormalized, so an index survives the round trip.
int32_t CAudioWrapperVST3ProgramParameter::programOf(double normalized) const
{
    return roundToInt32(toPlain(normalized));
}

void CAudioWrapperVST3ProgramParameter::changed(Steinberg::int32 message)
{
    // Relies on valueNormalized already holding the new value. The registry call precedes the base
    // call, which tells the dependents.
    if (message == kChanged)
        registry_->setCurrentProgram(programOf(valueNormalized), wrapper_);
    Parameter::changed(message);
}

void CAudioWrapperVST3ProgramParameter::toString(Steinberg::Vst::ParamValue normalized,
                                                 Steinberg::Vst::String128 text) const
{
    CString fullName;
    registry_->getProgramName(programOf(normalized), fullName);
    CString group;
    CString name;
    CAudioParamRegistry::splitPresetName(fullName, group, name);
    vst3::copyToUtf16(name, text, kProgramTextUnits);
}

bool CAudioWrapperVST3ProgramParameter::fromString(const Steinberg::Vst::TChar*, Steinberg::Vst::ParamValue&) const
{
    return false;
}

void CAudioWrapperVST3ProgramParameter::storeCurrentProgram()
{
    // Written directly, so changed() does not run and switch the program again. The clamp covers
    // an index outside the count taken at construction: index 6 of five programs would give 1.5
    // and is stored as 1.0.
    valueNormalized = std::clamp(toNormalized(registry_->getCurrentProgram()), 0.0, 1.0);
}

} // namespace zel
