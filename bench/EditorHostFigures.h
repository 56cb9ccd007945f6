#pragma once
// bench_EditorHost's figures: the process's counters at the start and end
// of a phase (processor time and context switches of every thread from
// getrusage, the main thread's voluntary switches from /proc/self/status,
// the host loop's counts and the host's edits), turned into rates per
// second of wall time, printed one row per phase and run, and summed up as
// min / median / max over the runs.

#include "CHostRunLoop.h"
#include "Median.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace zel::bench::editorhost {

using Clock = std::chrono::steady_clock;

// The process's counters at one moment.
struct CSample {
    Clock::time_point wall;
    double cpuSeconds = 0.0;
    long voluntary = 0;
    long involuntary = 0;
    long mainVoluntary = 0;
    vst3host::CHostRunLoop::CCounts loop;
    size_t edits = 0;
};

inline long mainThreadVoluntarySwitches()
{
    constexpr const char* kField = "voluntary_ctxt_switches:";
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(kField, 0) == 0)
            return std::strtol(line.c_str() + std::strlen(kField), nullptr, 10);
    return 0;
}

inline CSample sample(const vst3host::CHostRunLoop::CCounts& loop, size_t edits)
{
    CSample s;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    s.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    s.voluntary = usage.ru_nvcsw;
    s.involuntary = usage.ru_nivcsw;
    s.mainVoluntary = mainThreadVoluntarySwitches();
    s.loop = loop;
    s.edits = edits;
    s.wall = Clock::now();
    return s;
}

// One phase's figures, per second of wall time.
struct CFigures {
    double cpuMsPerS = 0.0;
    double wakeupsPerS = 0.0;
    double mainWakeupsPerS = 0.0;
    double involuntaryPerS = 0.0;
    double pollsPerS = 0.0;
    double handlerCallsPerS = 0.0;
    double timerCallsPerS = 0.0;
    double editsPerS = 0.0;
};

inline CFigures figures(const CSample& a, const CSample& b)
{
    const double s = std::chrono::duration<double>(b.wall - a.wall).count();
    CFigures f;
    f.cpuMsPerS = (b.cpuSeconds - a.cpuSeconds) * 1e3 / s;
    f.wakeupsPerS = double(b.voluntary - a.voluntary) / s;
    f.mainWakeupsPerS = double(b.mainVoluntary - a.mainVoluntary) / s;
    f.involuntaryPerS = double(b.involuntary - a.involuntary) / s;
    f.pollsPerS = double(b.loop.polls - a.loop.polls) / s;
    f.handlerCallsPerS = double(b.loop.handlerCalls - a.loop.handlerCalls) / s;
    f.timerCallsPerS = double(b.loop.timerCalls - a.loop.timerCalls) / s;
    f.editsPerS = double(b.edits - a.edits) / s;
    return f;
}

struct CColumn {
    const char* name;
    double CFigures::*value;
};
inline constexpr CColumn kColumns[] = {
    {"cpu_ms/s", &CFigures::cpuMsPerS},
    {"wakeups/s", &CFigures::wakeupsPerS},
    {"main_wakeups/s", &CFigures::mainWakeupsPerS},
    {"involuntary/s", &CFigures::involuntaryPerS},
    {"polls/s", &CFigures::pollsPerS},
    {"handler_calls/s", &CFigures::handlerCallsPerS},
    {"timer_calls/s", &CFigures::timerCallsPerS},
    {"edits/s", &CFigures::editsPerS},
};

// The machine's load average over 1, 5 and 15 minutes.
inline std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

inline void printHeader()
{
    std::printf("%-16s %-6s", "phase", "run");
    for (const CColumn& c : kColumns)
        std::printf(" %15s", c.name);
    std::printf("  load\n");
}

inline void printRow(const char* phase, const std::string& run, const CFigures& f, const std::string& load)
{
    std::printf("%-16s %-6s", phase, run.c_str());
    for (const CColumn& c : kColumns)
        std::printf(" %15.1f", f.*c.value);
    std::printf("  %s\n", load.c_str());
    std::fflush(stdout);
}

// The min, median and max rows of one phase's runs.
inline void printSummary(const char* phase, const std::vector<CFigures>& runs)
{
    if (runs.empty())
        return;
    CFigures low, mid, high;
    for (const CColumn& c : kColumns) {
        std::vector<double> v;
        for (const CFigures& r : runs)
            v.push_back(r.*c.value);
        low.*c.value = *std::min_element(v.begin(), v.end());
        mid.*c.value = zel::bench::median(v);
        high.*c.value = *std::max_element(v.begin(), v.end());
    }
    printRow(phase, "min", low, "");
    printRow(phase, "median", mid, "");
    printRow(phase, "max", high, "");
}

} // namespace zel::bench::editorhost
