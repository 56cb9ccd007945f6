// The effect's one unit "Root" with its program list "Programs", and the
// track name from the host's channel context.
#include "Audio/VST/CAudioWrapperVST3.h"

#include "Audio/VST/CAudioWrapperVST3ProgramParameter.h"
#include "Audio/VST/VST3Boundary.h"
#include "Audio/VST/VST3Text.h"

#include <pluginterfaces/vst/ivstattributes.h>

namespace zel {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr uint32_t kChannelNameUnits = vst3::kString128Units;

} // namespace

int32 PLUGIN_API CAudioWrapperVST3::getUnitCount()
{
    return 1;
}

// The queue runs before the state is tested, so the answer reflects whatever the queued work did.
// Until the wrapper is initialised even unit 0 is refused and info stays untouched.
tresult PLUGIN_API CAudioWrapperVST3::getUnitInfo(int32 unitIndex, UnitInfo& info)
{
    return vst3::guard("IUnitInfo::getUnitInfo", [&]() -> tresult {
        runMainThreadQueue();
        if (unitIndex != 0 || !wrapperInitialised_)
            return kResultFalse;
        info = unitInfo_;
        return kResultOk;
    });
}

// One list is reported even while programParam_ is null; getProgramListInfo then refuses it.
int32 PLUGIN_API CAudioWrapperVST3::getProgramListCount()
{
    return 1;
}

tresult PLUGIN_API CAudioWrapperVST3::getProgramListInfo(int32 listIndex, ProgramListInfo& info)
{
    return vst3::guard("IUnitInfo::getProgramListInfo", [&]() -> tresult {
        runMainThreadQueue();
        if (listIndex != 0 || programParam_ == nullptr)
            return kResultFalse;
        info.id = programListId_;
        vst3::copyToUtf16(zel::CString("Programs"), info.name, vst3::kString128Units);
        info.programCount = programParam_->getProgramCount();
        return kResultOk;
    });
}

tresult PLUGIN_API CAudioWrapperVST3::getProgramName(ProgramListID listId, int32 programIndex, String128 name)
{
    return vst3::guard("IUnitInfo::getProgramName", [&]() -> tresult {
        runMainThreadQueue();
        // The list is matched by the id that getProgramListInfo handed out, not by its index. The
        // range check uses the parameter's own count, the one its conversions divide by.
        if (listId != programListId_ || programParam_ == nullptr || programIndex < 0 ||
            programIndex >= programParam_->getProgramCount())
            return kResultFalse;
        // The index travels through the normalized value so that the list shows the same text as
        // the parameter. Program 2 of five becomes 0.5, which toString turns back into 2; a lone
        // program 0 stays 0.
        programParam_->toString(programParam_->toNormalized(programIndex), name);
        return kResultOk;
    });
}

// Vst::CString is spelled out because plain CString means the framework's own string class in this
// namespace.
tresult PLUGIN_API CAudioWrapperVST3::getProgramInfo(ProgramListID, int32, Vst::CString, String128)
{
    return kResultFalse;
}

tresult PLUGIN_API CAudioWrapperVST3::hasProgramPitchNames(ProgramListID, int32)
{
    return kResultFalse;
}

tresult PLUGIN_API CAudioWrapperVST3::getProgramPitchName(ProgramListID, int32, int16, String128)
{
    return kResultFalse;
}

UnitID PLUGIN_API CAudioWrapperVST3::getSelectedUnit()
{
    return selectedUnit_;
}

// Only the root unit can be selected; another id is refused and leaves the selection as it was.
tresult PLUGIN_API CAudioWrapperVST3::selectUnit(UnitID unitId)
{
    if (unitId != kRootUnitId)
        return kResultFalse;
    selectedUnit_ = kRootUnitId;
    return kResultOk;
}

// No bus is mapped to a unit, and the output id is left unwritten.
tresult PLUGIN_API CAudioWrapperVST3::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&)
{
    return kResultFalse;
}

tresult PLUGIN_API CAudioWrapperVST3::setUnitProgramData(int32, int32, IBStream*)
{
    return kResultFalse;
}

tresult PLUGIN_API CAudioWrapperVST3::setChannelContextInfos(IAttributeList* list)
{
    return vst3::guard("IInfoListener::setChannelContextInfos", [&]() -> tresult {
        runMainThreadQueue();
        // Nothing to read or no wrapper to tell is still answered with kResultOk; the track name
        // just stays as it is.
        if (list == nullptr || !wrapperInitialised_)
            return kResultOk;
        // Zeroed and one unit longer than the host is told, so the text ends in a zero even if the
        // host fills its whole share.
        TChar name[kChannelNameUnits + 1] = {};
        // getString takes its size in bytes, hence the multiplication. When the list has no
        // channel name, the previous track name is kept.
        if (list->getString(ChannelContext::kChannelNameKey, name, kChannelNameUnits * sizeof(TChar)) != kResultTrue)
            return kResultOk;
        setTrackName(vst3::fromUtf16(name, kChannelNameUnits));
        return kResultOk;
    });
}

} // namespace zel

namespace zel {

using namespace Steinberg;
using namespace Steinberg::Vst;

// The controller's texts: the SDK's calls, which reach the parameters'
// texts (ours), at the host's edge.
tresult PLUGIN_API CAudioWrapperVST3::getParamStringByValue(ParamID id, ParamValue normalized, String128 text)
{
    return vst3::guard("IEditController::getParamStringByValue",
                       [&] { return SingleComponentEffect::getParamStringByValue(id, normalized, text); });
}

// A parameter whose fromString returns false, as the program parameter's does, gives the host a
// failure and no value.
tresult PLUGIN_API CAudioWrapperVST3::getParamValueByString(ParamID id, TChar* text, ParamValue& normalized)
{
    return vst3::guard("IEditController::getParamValueByString",
                       [&] { return SingleComponentEffect::getParamValueByString(id, text, normalized); });
}

} // namespace zel
