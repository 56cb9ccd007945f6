/*
 * Derives the oversampling stage's bypass switch from a mode and a level. On a change that touches
 * group 0, apply rounds both sources to whole numbers, lets bypassFor decide and writes the result
 * through setDestination.
 */
#include "Audio/ParamFilters/CAudioParamFilterBypassOS.h"

#include "Audio/Params/CAudioParamChange.h"

#include <cmath>

namespace zel {

namespace {

constexpr double kOsBypassed = 1.0;
constexpr double kOsActive = 0.0;

// Element 0 of group 0 (or the first default), rounded half away from zero;
// `fallback` without a layout.
double wholeValue(const CAudioParamFilterEntry& entry, double fallback)
{
    return entry.hasLayout() ? std::round(entry.values->value(0, 0, 0)) : fallback;
}

} // namespace

CAudioParamFilterBypassOSDef::CAudioParamFilterBypassOSDef() = default;

CAudioParamFilterBypassOSDef::~CAudioParamFilterBypassOSDef() = default;

CAudioParamFilter* CAudioParamFilterBypassOSDef::createFilter() const
{
    return new CAudioParamFilterBypassOS();
}

CAudioParamFilterBypassOS::CAudioParamFilterBypassOS() = default;

CAudioParamFilterBypassOS::~CAudioParamFilterBypassOS()
{
    // Must run here: once this destructor is done, virtual calls no longer reach this class's
    // apply.
    detach();
}

double CAudioParamFilterBypassOS::bypassFor(double mode, double level)
{
    // Mode 1 with level 4 gives 1.0, and mode 2 with level 0 gives 0.0. Mode 2 with level -1 falls
    // through to the level test and gives 0.0.
    if (mode != 0.0 && level >= 0.0)
        return mode == 1.0 ? kOsBypassed : kOsActive;
    return std::fabs(level) == 0.0 ? kOsBypassed : kOsActive;
}

void CAudioParamFilterBypassOS::apply(CEntries sources, CEntries destinations, const CAudioParamChange& change,
                                      const CAudioParamChangeOptions& options)
{
    if (change.group != 0 && !change.isEveryGroup())
        return;
    const double mode = wholeValue(sources[0], 1.0);
    // Rounding decides what counts as given: -0.4 becomes zero, a valid level, but -0.5 becomes
    // -1.
    const double level = wholeValue(sources[1], 0.0);
    setDestination(destinations[0], change.group, bypassFor(mode, level), change.originator, options);
}

} // namespace zel
