// The process base's parameter operations that need the process definition:
// bindings by allocation slot, parameter filters and name remappings.
#include "Audio/ParamFilters/CAudioParamFilter.h"
#include "Audio/ParamFilters/CAudioParamFilterDef.h"
#include "Audio/Params/CAudioParamAllocDef.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Processes/CAudioProcessBase.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Core/CStringArray.h"

namespace zel {

namespace {

// Keeps the order and count of the names, so entry i of the result belongs to entry i of the
// input.
CStringArray resolveNames(const CStringArray& names, const CString& base)
{
    CStringArray full;
    for (int32_t i = 0; i < names.count(); ++i)
        full.add(CAudioProcessDefBase::resolvePath(names[i], base));
    return full;
}

} // namespace

void CAudioProcessBase::bindParamByIndex(int32_t index, const CParamSlot& slot)
{
    const CAudioParamAllocDef* alloc = definition_ != nullptr ? definition_->findAllocation(index) : nullptr;
    // Without a definition, an allocation or a path of its own, the slot is still bound, but to
    // the empty name and with no description record.
    if (alloc == nullptr || path_ == nullptr) {
        bindParam(CString::empty(), slot, EParamReach::Own, EParamReach::Own, nullptr);
        return;
    }
    // The leading dot makes this usable twice: appended to the process path as the full name, and
    // as the key for findParamInfo(). A parameter name "eq.gain" becomes ".eq.gain" and so also
    // finds a grouped definition.
    const CString relative = CString::concat(".", alloc->getParamName());
    bindParam(CString::concat(*path_, relative), slot, alloc->usesAllGroups() ? EParamReach::All : EParamReach::Own,
              alloc->usesAllElements() ? EParamReach::All : EParamReach::Own, definition_->findParamInfo(relative));
}

CError* CAudioProcessBase::createParamFilter(const CAudioParamFilterDef* definition, const CString& base)
{
    CAudioParamFilter* filter = definition->createFilter();
    const CStringArray sources = resolveNames(definition->getSourceNames(), base);
    const CStringArray destinations = resolveNames(definition->getDestinationNames(), base);
    // Until init() succeeds the filter belongs to this function, so a failure deletes it here and
    // filters_ never sees it.
    if (CError* err = filter->init(definition, collector_, sources, destinations)) {
        delete filter;
        return CError::add(err, ZEL_HERE, base);
    }
    // Runs the filter once at creation; from the next line on filters_ owns it, until
    // releaseParamObjects().
    filter->update();
    filters_.add(filter);
    return nullptr;
}

void CAudioProcessBase::registerNameRemap(const CString& name, const CString& replacement)
{
    if (collector_ == nullptr)
        return;
    collector_->addNameRemap(name, replacement);
    *remapNames_.add() = name;
}

void CAudioProcessBase::releaseParamObjects()
{
    for (CAudioParamFilter* filter : filters_)
        delete filter;
    filters_.clear();
    // Names are recorded only when a collector exists, so this loop does not touch a null
    // collector_ if the collector stays set until here.
    for (const CString* name : remapNames_)
        collector_->releaseNameRemap(*name);
    remapNames_.clear();
}

} // namespace zel
