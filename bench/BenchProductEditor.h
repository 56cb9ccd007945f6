#pragma once
// The product's main window ("UserInterface.xml" as the plug-in builds it
// in) attached to a fresh instance through the shared attach function, on
// the headless desktop with a virtual clock, for the editor benchmarks. The
// settings live in a temporary folder (the defaults, never the real home's),
// removed at exit.

#include "Audio/VST/CAudioWrapperVST3.h"
#include "Core/CApplication.h"
#include "Core/CError.h"
#include "Core/CResourceDirectory.h"
#include "Platform/CHeadlessPlatformUI.h"
#include "ProductResources.h"
#include "UI/Windows/CEditorAttach.h"
#include "UI/Windows/CWindowRenderer.h"
#include "Vst3Host.h"
#include "ZdrProduct.h"
#include "support/CTestMainLoop.h"

#include "TemporarySettings.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace zel::bench {

[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "bench: %s\n", what);
    std::exit(1);
}

inline void check(CError* err, const char* what)
{
    if (err != nullptr) {
        CError::logAndRelease(err);
        fail(what);
    }
}

struct CBenchProductEditor {
    // Names the settings folder of a process that a benchmark starts with
    // its parent's settings (XDG_CONFIG_HOME); unset, a temporary one.
    static constexpr char kSettingsEnv[] = "ZEL_BENCH_SETTINGS";

    // `beforeAttach` runs once the instance is initialised, before the
    // editor is attached (settings or records the editor reads at once).
    explicit CBenchProductEditor(double backingScale, const std::function<void()>& beforeAttach = {})
    {
        static bool started = false;
        if (!started) {
            started = true;
            if (const char* given = std::getenv(kSettingsEnv)) {
                // A process the benchmark started: its parent's settings,
                // which the parent removes.
                if (setenv("XDG_CONFIG_HOME", given, 1) != 0)
                    fail("no settings folder");
            } else if (!useTemporarySettingsFolder("bench-editor")) {
                fail("no temporary settings folder");
            }
            CApplication::staticInit(productDefinition());
            CResourceDirectory::registerDirectory(zelProductResources);
        }
        previousLoop = CMainLoop::setInstance(&loop);
        previousUI = CPlatformUI::setInstance(&desktop);
        desktop.setScreens({CScreenInfo{{0, 0, 1920, 1080}, {0, 25, 1920, 1055}, backingScale}});
        if (effect->initialize(&host) != Steinberg::kResultOk)
            fail("initialize failed");
        if (beforeAttach)
            beforeAttach();
        CEditorAttach::CArgs args;
        args.instanceRoot = effect->getRoot();
        args.parentWindow =
                desktop.addHostWindow(CUIRect{0, 0, double(effect->getWindowWidth()), double(effect->getWindowHeight())});
        args.pluginTech = CString("bench");
        check(CEditorAttach::attach(args, tree), "attach failed");
        renderer = tree.renderer();
        if (renderer == nullptr || !renderer->isOpen())
            fail("the main window did not open");
        tick();
        if (renderer->getPaintCount() < 1)
            fail("no first paint");
    }
    ~CBenchProductEditor()
    {
        CEditorAttach::detach(tree);
        loop.runPending();
        effect->terminate();
        effect->release();
        loop.runPending();
        CPlatformUI::setInstance(previousUI);
        CMainLoop::setInstance(previousLoop);
    }
    CBenchProductEditor(const CBenchProductEditor&) = delete;
    CBenchProductEditor& operator=(const CBenchProductEditor&) = delete;

    // One render tick of the main window and the paint it asked for, the
    // clock standing still.
    void tick()
    {
        check(renderer->runEvent(CString("render-timer")), "no render tick");
        loop.runPending();
    }

    CTestMainLoop loop;
    CHeadlessPlatformUI desktop;
    CMainLoop* previousLoop = nullptr;
    CPlatformUI* previousUI = nullptr;
    vst3host::CHostApplication host;
    CAudioWrapperVST3* effect = new CAudioWrapperVST3;
    CEditorAttach::CTree tree;
    // The main window's renderer, looked up once: it lives as long as the
    // tree here (the headless desktop never loses its display), and the
    // measured frames pay for no lookup.
    CWindowRenderer* renderer = nullptr;
};

} // namespace zel::bench
