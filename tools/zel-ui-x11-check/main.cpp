// zel-ui-x11-check [--display NAME] [--out DIR] [--only CHECK]... [--bench]
// Runs the X11 backend's checks under the display (Xvfb in the tests) and
// exits non-zero on any mismatch; --only (repeatable) runs the checks named,
// --bench times full-frame presents instead.

#include "CProbe.h"
#include "Checks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    zel::x11check::CRun run;
    bool bench = false;
    std::vector<std::string> only; // checks by their names
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--bench")
            bench = true;
        else if (arg == "--display" && i + 1 < argc)
            run.display = argv[++i];
        else if (arg == "--only" && i + 1 < argc)
            only.emplace_back(argv[++i]);
        else if (arg == "--out" && i + 1 < argc)
            run.outDir = argv[++i];
        else {
            std::fprintf(stderr, "usage: zel-ui-x11-check [--display NAME] [--out DIR] [--only CHECK] [--bench]\n");
            return 2;
        }
    }
    if (run.display.empty() && std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "zel-ui-x11-check: no display (set DISPLAY or pass --display)\n");
        return 2;
    }
    // The server resets when its last client leaves, and refuses connections
    // meanwhile: one connection stays open for the whole run.
    zel::x11check::CProbe keeper(run.display);
    if (!keeper.valid()) {
        std::fprintf(stderr, "zel-ui-x11-check: cannot connect to the display\n");
        return 1;
    }
    if (bench) {
        zel::x11check::runBench(run);
        return run.failures.empty() ? 0 : 1;
    }
    struct CCheck {
        const char* name;
        void (*run)(zel::x11check::CRun&);
    };
    const CCheck checks[] = {
        {"input translation", zel::x11check::checkTranslation},
        {"pictures at 1x", [](zel::x11check::CRun& r) { zel::x11check::checkPictures(r, 1, true); }},
        {"pictures at 2x", [](zel::x11check::CRun& r) { zel::x11check::checkPictures(r, 2, true); }},
        {"pictures at 2x with PutImage", [](zel::x11check::CRun& r) { zel::x11check::checkPictures(r, 2, false); }},
        {"input", zel::x11check::checkInput},
        {"clipboard", zel::x11check::checkClipboard},
        {"own windows", zel::x11check::checkWindows},
        {"file drops", zel::x11check::checkFileDrops},
        {"attach cycles", zel::x11check::checkAttachCycles},
        {"lost connection", zel::x11check::checkLostConnection},
        {"editor at 1x", [](zel::x11check::CRun& r) { zel::x11check::checkEditorPicture(r, 1); }},
        {"editor at 2x", [](zel::x11check::CRun& r) { zel::x11check::checkEditorPicture(r, 2); }},
        {"editor input", zel::x11check::checkEditor},
    };
    for (const CCheck& check : checks) {
        if (!only.empty() && std::find(only.begin(), only.end(), check.name) == only.end())
            continue;
        // Without its server no check can run: the rest are not started.
        if (!keeper.alive()) {
            run.fail(std::string("the X server went away before \"") + check.name + "\"; the checks left were not run");
            break;
        }
        size_t before = run.failures.size();
        check.run(run);
        std::printf("%s: %s\n", check.name, run.failures.size() == before ? "ok" : "FAILED");
        std::fflush(stdout);
    }
    if (!run.failures.empty()) {
        std::fprintf(stderr, "%zu check(s) failed\n", run.failures.size());
        return 1;
    }
    std::printf("all X11 checks passed\n");
    return 0;
}
