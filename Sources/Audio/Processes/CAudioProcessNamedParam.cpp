#include "Audio/Processes/CAudioProcessNamedParam.h"

#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Processes/CAudioProcessContext.h"

namespace zel {

void bindNamedParam(CAudioProcessBase& process, const CString& fullName, const CAudioProcessBase::CParamSlot& slot,
                    CAudioProcessBase::EParamReach groups, CAudioProcessBase::EParamReach elements)
{
    CAudioProcessContext* context = process.getContext();
    const CAudioParamInfo* info = nullptr;
    if (context != nullptr && context->collector != nullptr)
        info = context->collector->getSharedParamRemapped(fullName)->getDefinition();
    // A named parameter that has no definition yet is defined later by
    // another part of the instance (the visualisation collector defines the
    // meters' enable parameters at their first listen): bind it live so the
    // process follows it from then on.
    const auto link =
        info == nullptr ? CAudioProcessBase::EParamLink::kLive : CAudioProcessBase::EParamLink::kByDefinition;
    process.bindParam(fullName, slot, groups, elements, info, link);
}

} // namespace zel
