/*
 * Switches a stage's bypass according to whether any channel group is soloed. The definition
 * creates the filter, whose apply scans every group of the one source and writes a single value to
 * the destination.
 */
#include "Audio/ParamFilters/CAudioParamFilterBypassGroupSolo.h"

#include "Audio/Params/CAudioParamChange.h"

namespace zel {

namespace {

constexpr double kSoloOn = 0.5;
constexpr double kBypassed = 1.0;
constexpr double kActive = 0.0;

bool anyGroupSoloed(const CAudioParamFilterEntry& solo)
{
    if (!solo.hasLayout())
        return false;
    // A group without elements counts as not soloed.
    for (int32_t g = 0; g < solo.values->groupCount(); ++g)
        if (solo.values->elementCount(g) > 0 && solo.values->value(g, 0, 0) >= kSoloOn)
            return true;
    return false;
}

} // namespace

CAudioParamFilterBypassGroupSoloDef::CAudioParamFilterBypassGroupSoloDef() = default;

CAudioParamFilterBypassGroupSoloDef::~CAudioParamFilterBypassGroupSoloDef() = default;

CAudioParamFilter* CAudioParamFilterBypassGroupSoloDef::createFilter() const
{
    return new CAudioParamFilterBypassGroupSolo();
}

CAudioParamFilterBypassGroupSolo::CAudioParamFilterBypassGroupSolo() = default;

CAudioParamFilterBypassGroupSolo::~CAudioParamFilterBypassGroupSolo()
{
    detach();
}

void CAudioParamFilterBypassGroupSolo::apply(CEntries sources, CEntries destinations,
                                             const CAudioParamChange& change, const CAudioParamChangeOptions& options)
{
    // The changed group alone is not enough, since another may still be soloed. Values 0.0, 0.7,
    // 0.0 give 0.0 (active); once 0.7 falls to 0.4, the result is 1.0.
    setDestination(destinations[0], 0, anyGroupSoloed(sources[0]) ? kActive : kBypassed, change.originator, options);
}

} // namespace zel
