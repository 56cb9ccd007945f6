#pragma once
// Threads: as CAudioParamFilter (the filter runs on the thread that changes a
// source; the definition is read-only after the shared tree loaded).
//
// "audio:param-filter-bypass-os": the bypass switch of the oversampling stage
// from its mode (first source: 0 = automatic, 1 = 1x, 2 and up = oversampled)
// and the host's oversampling level (second source, negative = none given).
// With a mode other than automatic and a level given, the stage is bypassed
// (1.0) only at 1x; in automatic mode, or without a level, only at level 0.
// Only group 0 counts (a change of another group changes nothing).
//
// Attributes: "src" (two names), "dst" (one name).

#include "Audio/ParamFilters/CAudioParamFilter.h"
#include "Audio/ParamFilters/CAudioParamFilterDef.h"

namespace zel {

class CAudioParamFilterBypassOSDef : public CAudioParamFilterDef {
public:
    CAudioParamFilterBypassOSDef();
    ~CAudioParamFilterBypassOSDef() override;

    // Creator-table record:
    // {"audio:param-filter-bypass-os", &CAudioParamFilterBypassOSDef::create, &CObject::bindClass}
    static CObject* create() { return new CAudioParamFilterBypassOSDef(); }

    CAudioParamFilter* createFilter() const override;
};

class CAudioParamFilterBypassOS : public CAudioParamFilter {
public:
    CAudioParamFilterBypassOS();
    ~CAudioParamFilterBypassOS() override;

    int32_t requiredSrcCount() const override { return 2; }
    int32_t requiredDstCount() const override { return 1; }
    void apply(CEntries sources, CEntries destinations, const CAudioParamChange& change,
               const CAudioParamChangeOptions& options) override;

    // The switch for a mode and a level, both already whole numbers.
    static double bypassFor(double mode, double level);
};

} // namespace zel
