#pragma once
// Configured once while the shared tree loads (main thread); read-only
// afterwards, shared by every instance without a lock.
//
// "audio:process-def": the container definition. Its children are further
// process definitions (containers or module definitions), links
// ("audio:process-link", filed by their "state-id"), link states
// ("audio:process-link-state") and bypass states
// ("audio:process-bypass-state"); "is-auto-links" chains the children in
// child order. Its processes are `CAudioProcess` containers.

#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Core/CArray.h"
#include "Core/CTreeMap.h"

namespace zel {

class CAudioProcessBypassStateDef;
class CAudioProcessLinkDef;
class CAudioProcessLinkStateDef;

class CAudioProcessDef : public CAudioProcessDefBase {
public:
    using CLinkArray = CArray<const CAudioProcessLinkDef*, 8>;

    CAudioProcessDef();
    ~CAudioProcessDef() override;

    // Creator-table record: {"audio:process-def", &CAudioProcessDef::create, &CObject::bindClass}
    static CObject* create() { return new CAudioProcessDef(); }

    CError* initChilds() override;
    // A `CAudioProcess` with its rebuild flag set.
    CAudioProcessBase* newProcess() const override;

    bool isAutoLinks() const { return autoLinks_; }
    const CArray<const CAudioProcessDefBase*, 8>& childDefinitions() const { return children_; }
    // Links by state identifier, ascending.
    const CTreeMap<int32_t, CLinkArray*, CTreeValueOwned<CLinkArray*>>& linksByState() const { return links_; }
    const CArray<const CAudioProcessLinkStateDef*, 8>& linkStates() const { return linkStates_; }
    const CArray<const CAudioProcessBypassStateDef*, 8>& bypassStates() const { return bypassStates_; }

private:
    bool autoLinks_ = false;
    CArray<const CAudioProcessDefBase*, 8> children_;
    CTreeMap<int32_t, CLinkArray*, CTreeValueOwned<CLinkArray*>> links_;
    CArray<const CAudioProcessLinkStateDef*, 8> linkStates_;
    CArray<const CAudioProcessBypassStateDef*, 8> bypassStates_;
};

} // namespace zel
