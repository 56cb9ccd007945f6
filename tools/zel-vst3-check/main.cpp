// zel-vst3-check BUNDLE.vst3: loads a VST3 bundle the way a Linux host does
// (dlopen, ModuleEntry, GetPluginFactory, the component and its controller
// views) and runs conformance checks on it: factory records, buses,
// parameters and their conversions, bus negotiation, processing at many
// rates and block sizes in 32 and 64 bits, state round trips and the
// reports the plug-in sends its host. Exits 0 when every check passes.
//
// zel-vst3-check --demo OUTDIR BUNDLE.vst3: renders the built-in demo (see
// Demo.cpp) through the bundle's factory into OUTDIR.
#include "Checks.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace zel::vst3host;

int main(int argc, char** argv)
{
    std::string demoDir;
    int arg = 1;
    if (argc == 4 && std::strcmp(argv[1], "--demo") == 0) {
        demoDir = argv[2];
        arg = 3;
    }
    if (argc != arg + 1) {
        std::fprintf(stderr, "usage: zel-vst3-check [--demo OUTDIR] <bundle.vst3>\n");
        return 2;
    }
    CModule module;
    std::string error;
    if (!module.load(argv[arg], error)) {
        std::fprintf(stderr, "zel-vst3-check: %s\n", error.c_str());
        return 1;
    }
    IPluginFactory* factory = module.factory();
    if (factory == nullptr) {
        std::fprintf(stderr, "zel-vst3-check: GetPluginFactory gave no factory\n");
        return 1;
    }
    CHostApplication host;
    int result = 0;
    if (!demoDir.empty()) {
        result = runDemo(factory, host, demoDir);
    } else {
        CReport report;
        CCheckContext cx{module, factory, host, report};
        checkFactory(cx);
        checkInstance(cx);
        checkParameters(cx);
        checkBusNegotiation(cx);
        checkProcessing(cx);
        checkState(cx);
        checkHostReports(cx);
        std::printf("%s: %d failed expectation(s)\n", report.failures() == 0 ? "ALL PASSED" : "FAILED",
                    report.failures());
        result = report.failures() == 0 ? 0 : 1;
    }
    factory->release();
    module.unload();
    return result;
}
