#pragma once
// The conformance checks of zel-vst3-check, each a group of expectations
// run on a freshly created instance of the bundle's effect class.

#include "Vst3Host.h"

#include <cstdio>
#include <string>

namespace zel::vst3host {

// Counts and prints failed expectations; prints each group's result.
class CReport {
public:
    void expect(bool ok, const std::string& what)
    {
        if (!ok) {
            ++failures_;
            std::printf("    FAIL %s\n", what.c_str());
        }
    }
    void group(const char* name, int before)
    {
        std::printf("%s %s\n", failures_ == before ? "PASS" : "FAIL", name);
    }
    int failures() const { return failures_; }

private:
    int failures_ = 0;
};

struct CCheckContext {
    CModule& module;
    IPluginFactory* factory;
    CHostApplication& host;
    CReport& report;
};

// Creates `inst` for the group `name`; on failure reports the group as
// failed and returns false.
bool createFor(CCheckContext& cx, CInstance& inst, const char* name, int before,
               IComponentHandler* handler = nullptr);

void checkFactory(CCheckContext& cx);
void checkInstance(CCheckContext& cx);
void checkParameters(CCheckContext& cx);
void checkBusNegotiation(CCheckContext& cx);
void checkProcessing(CCheckContext& cx);
void checkState(CCheckContext& cx);
void checkHostReports(CCheckContext& cx);

// The demo of scripts/run (Demo.cpp): renders and measures; 0 on success.
int runDemo(IPluginFactory* factory, CHostApplication& host, const std::string& outDir);

} // namespace zel::vst3host
