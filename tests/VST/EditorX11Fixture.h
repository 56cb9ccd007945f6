#pragma once
// The editor view in a real X server: the host's window on the display of
// $DISPLAY (skipped without one), the editor attached to it with the X11
// backend, driven only through the host's run loop.
#include "Platform/CPlatformUI.h"
#include "Platform/X11/CX11PlatformUI.h"
#include "UI/Windows/CWindowSharedData.h"
#include "VST/EditorFixture.h"

#include "CProbe.h"

#include <cstdlib>
#include <memory>

namespace zel::test {

using namespace Steinberg;

constexpr int kWaitMs = 5000;

class EditorX11Test : public VST3Test {
protected:
    static void SetUpTestSuite()
    {
        VST3Test::SetUpTestSuite();
        registerMissingClasses(kEditorFixtureClasses);
    }
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0')
            GTEST_SKIP() << "no X display (the entry vst.EditorX11 runs this under xvfb-run)";
        probe = std::make_unique<x11check::CProbe>(display);
        if (!probe->valid())
            GTEST_SKIP() << "the X display cannot be opened";
        CResourceDirectory::registerDirectory(zelVstEditorTree);
        CVST3EditorWindowing::setBackend(CVST3EditorWindowing::Backend::X11);
        CViewEventLog::current() = &events;
        VST3Test::SetUp();
        hostWindow = probe->makeHostWindow(1084, 416);
    }
    void TearDown() override
    {
        if (probe == nullptr || !probe->valid())
            return;
        for (CAudioWrapperVST3Editor* view : views)
            view->release();
        views.clear();
        VST3Test::TearDown();
        probe->destroyWindow(hostWindow);
        CViewEventLog::current() = nullptr;
    }

    CAudioWrapperVST3Editor* openEditor(CTestPlugFrame& frame)
    {
        auto* view = dynamic_cast<CAudioWrapperVST3Editor*>(effect->createView("editor"));
        if (view == nullptr)
            return nullptr;
        views.push_back(view);
        view->setFrame(&frame);
        return view;
    }
    tresult attach(CAudioWrapperVST3Editor* view)
    {
        return view->attached(reinterpret_cast<void*>(uintptr_t(hostWindow)), kPlatformTypeX11EmbedWindowID);
    }
    static CX11PlatformUI* backend() { return dynamic_cast<CX11PlatformUI*>(&CPlatformUI::instance()); }
    // The X window of the editor's main window.
    static uint32_t editorWindow(CAudioWrapperVST3Editor* view)
    {
        CX11PlatformUI* x11 = backend();
        return x11 != nullptr && view->getWindowRenderer() != nullptr
                   ? x11->windowId(view->getWindowRenderer()->getContentView())
                   : 0;
    }
    // The window's pixel at (x, y) once it shows `wanted`, polling the run
    // loop meanwhile; the last pixel seen otherwise.
    CRgb waitForPixel(CTestRunLoop& loop, uint32_t window, int32_t x, int32_t y, const CRgb& wanted)
    {
        CRgb seen;
        loop.pollUntil(
            [&] {
                int32_t width = 0, height = 0;
                std::vector<uint8_t> rgb;
                if (!probe->grab(window, width, height, rgb) || x >= width || y >= height)
                    return false;
                const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
                seen = CRgb{rgb[at], rgb[at + 1], rgb[at + 2]};
                return seen == wanted;
            },
            kWaitMs);
        return seen;
    }

    // The logged events that start with `prefix` (and hold `containing`),
    // polling the run loop until one came.
    std::vector<std::string> waitForEvents(CTestRunLoop& loop, const std::string& prefix,
                                           const std::string& containing = {})
    {
        std::vector<std::string> seen;
        loop.pollUntil(
            [&] {
                for (const std::string& line : events.take())
                    if (line.rfind(prefix, 0) == 0 && line.find(containing) != std::string::npos)
                        seen.push_back(line);
                return !seen.empty();
            },
            kWaitMs);
        return seen;
    }

    std::unique_ptr<x11check::CProbe> probe;
    uint32_t hostWindow = 0;
    // The hosts' frames outlive the views (released in TearDown).
    CTestPlugFrame frame;
    CTestPlugFrame second;
    CViewEventLog events;
    std::vector<CAudioWrapperVST3Editor*> views;
};

} // namespace zel::test
