#pragma once
// The ways a host may use and leave the plug-in module, run one per process by
// zel-module-host (ModuleHost.cpp) and checked by ModuleTest.cpp. Each step
// runs in order; the process then returns from main, so the module's teardown
// runs at process exit unless a step unloaded it.

#include <initializer_list>

namespace zel::test {

enum class HostStep {
    Load,        // dlopen
    Enter,       // ModuleEntry
    Leave,       // ModuleExit
    Query,       // reads the product name from the shared object
    Unload,      // dlclose
    QueryAtExit, // a static destructor of the host, run at exit before the
                 // module's teardown, reads the product name again
};

struct HostScenario {
    const char* name;
    std::initializer_list<HostStep> steps;
};

using enum HostStep;

inline constexpr HostScenario kHostScenarios[] = {
    {"LoadOnly", {Load}},
    {"EnterWithoutUnload", {Load, Enter, Query}},
    {"EnterLeaveWithoutUnload", {Load, Enter, Query, Leave}},
    {"LeaveTwiceWithoutUnload", {Load, Enter, Leave, Leave}},
    {"LeaveTwiceThenUnload", {Load, Enter, Leave, Leave, Unload}},
    {"EnterTwiceLeaveTwiceThenUnload", {Load, Enter, Enter, Query, Leave, Leave, Unload}},
    {"LoadAndUnloadTwice", {Load, Enter, Query, Leave, Unload, Load, Enter, Query, Leave, Unload}},
    {"HostReadsAtExit", {Load, Enter, QueryAtExit}},
};

} // namespace zel::test
