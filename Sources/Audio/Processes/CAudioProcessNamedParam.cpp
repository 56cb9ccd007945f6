#include "Audio/Processes/CAudioProcessNamedParam.h"

#include "Audio/CAudioParamCollector.h"
#include "Audio/Processes/CAudioProcessContext.h"

namespace zel {

void bindNamedParam(CAudioProcessBase& process, const CString& fullName, const CAudioProcessBase::CParamSlot& slot,
                    CAudioProcessBase::EParamReach groups, CAudioProcessBase::EParamReach elements)
{
    CAudioProcessContext* context = process.getContext();
    const CAudioParamInfo* info = nullptr;
    if (context != nullptr && context->collector != nullptr)
        info = context->collector->getSharedParamRemapped(fullName)->getDefinition();
    process.bindParam(fullName, slot, groups, elements, info);
}

} // namespace zel
