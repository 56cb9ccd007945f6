// zel-vst3-check BUNDLE.vst3: loads a VST3 bundle the way a Linux host does
// (dlopen, ModuleEntry, GetPluginFactory, the component and its controller
// views) and runs conformance checks on it: factory records, buses,
// parameters and their conversions, bus negotiation, processing at many
// rates and block sizes in 32 and 64 bits, state round trips and the
// reports the plug-in sends its host. Exits 0 when every check passes.
//
// zel-vst3-check --demo OUTDIR BUNDLE.vst3: renders the built-in demo (see
// Demo.cpp) through the bundle's factory into OUTDIR.
//
// zel-vst3-check --editor GOLDEN.png BUNDLE.vst3: opens and closes the
// editor view ten times in an X window of its own on $DISPLAY and compares
// its first frame with GOLDEN.png (see EditorCheck.h); exits 77 without a
// display. With --every-window it opens the view once and every secondary
// window of the editor in it (EditorWindows.h) before the view closes and the
// module unloads; with --settings DIR the settings folder starts as a copy of
// DIR (the user's settings: bank lists, colour schemes).
#include "Checks.h"
#include "EditorCheck.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using namespace zel::vst3host;

int main(int argc, char** argv)
{
    // Each line out at once: a sanitizer's abort at exit loses nothing.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string demoDir;
    CEditorCheckOptions editor;
    bool editorCheck = false;
    std::string settingsFrom;
    int arg = 1;
    if (argc == 4 && std::strcmp(argv[1], "--demo") == 0) {
        demoDir = argv[2];
        arg = 3;
    } else if (argc >= 4 && std::strcmp(argv[1], "--editor") == 0) {
        editor.golden = argv[2];
        editorCheck = true;
        for (arg = 3; arg < argc - 1; ++arg) {
            if (std::strcmp(argv[arg], "--every-window") == 0) {
                // One load, open, close and unload, with every window opened.
                editor.everyWindow = true;
                editor.cycles = 1;
                editor.contentScale = false;
            } else if (std::strcmp(argv[arg], "--settings") == 0 && arg + 2 < argc) {
                settingsFrom = argv[++arg];
            } else {
                break;
            }
        }
    }
    if (argc != arg + 1) {
        std::fprintf(stderr, "usage: zel-vst3-check [--demo OUTDIR | --editor GOLDEN.png [--every-window] "
                             "[--settings DIR]] <bundle.vst3>\n");
        return 2;
    }
    // Before the module loads, and gone only after it unloaded.
    std::unique_ptr<CScratchSettings> settings;
    if (editorCheck) {
        settings = std::make_unique<CScratchSettings>(settingsFrom);
        if (!settings->valid()) {
            std::fprintf(stderr, "zel-vst3-check: no temporary settings folder made from \"%s\"\n",
                         settingsFrom.c_str());
            return 1;
        }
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
    } else if (editorCheck) {
        result = runEditorCheck(factory, editor);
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
