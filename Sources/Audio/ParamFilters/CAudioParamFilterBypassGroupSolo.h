#pragma once
// Threads: as CAudioParamFilter (the filter runs on the thread that changes a
// source; the definition is read-only after the shared tree loaded).
//
// "audio:param-filter-bypass-group-solo": the bypass switch of the channel-
// group solo stage. The source holds one solo switch per channel group
// (element 0 of each group); while no group is soloed (none at 0.5 or more)
// the stage is bypassed: the destination's group 0 becomes 1.0, else 0.0.
//
// Attributes: "src" (one name), "dst" (one name).

#include "Audio/ParamFilters/CAudioParamFilter.h"
#include "Audio/ParamFilters/CAudioParamFilterDef.h"

namespace zel {

class CAudioParamFilterBypassGroupSoloDef : public CAudioParamFilterDef {
public:
    CAudioParamFilterBypassGroupSoloDef();
    ~CAudioParamFilterBypassGroupSoloDef() override;

    // Creator-table record: {"audio:param-filter-bypass-group-solo",
    // &CAudioParamFilterBypassGroupSoloDef::create, &CObject::bindClass}
    static CObject* create() { return new CAudioParamFilterBypassGroupSoloDef(); }

    CAudioParamFilter* createFilter() const override;
};

class CAudioParamFilterBypassGroupSolo : public CAudioParamFilter {
public:
    CAudioParamFilterBypassGroupSolo();
    ~CAudioParamFilterBypassGroupSolo() override;

    int32_t requiredSrcCount() const override { return 1; }
    int32_t requiredDstCount() const override { return 1; }
    // Whatever group changed, the destination's group 0 is set.
    void apply(CEntries sources, CEntries destinations, const CAudioParamChange& change,
               const CAudioParamChangeOptions& options) override;
};

} // namespace zel
