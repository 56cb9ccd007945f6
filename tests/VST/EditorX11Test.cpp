// The editor view in a real X server (run under xvfb-run by the entry
// vst.EditorX11; skipped without a display): the X11 backend installed by
// the first editor, driven only through the host's run loop (the test's
// poll over the descriptors the editor registered), the main window as a
// child of the host's window, its pixels, the host's wheel at the X
// pointer, keys through the editor's X window while a view holds the key
// focus, the content scale, and the handlers moving between the run loops
// of two editors.
#include "Platform/CPlatformUI.h"
#include "Platform/X11/CX11PlatformUI.h"
#include "UI/Windows/CWindowSharedData.h"
#include "VST/EditorFixture.h"

#include "CProbe.h"

#include <cstdlib>
#include <memory>

using namespace Steinberg;
using namespace zel;
using namespace zel::test;

namespace {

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

    std::unique_ptr<x11check::CProbe> probe;
    uint32_t hostWindow = 0;
    // The hosts' frames outlive the views (released in TearDown).
    CTestPlugFrame frame;
    CTestPlugFrame second;
    CViewEventLog events;
    std::vector<CAudioWrapperVST3Editor*> views;
};

} // namespace

TEST_F(EditorX11Test, TheMainWindowOpensInTheHostWindowAndRunsOnTheHostsRunLoop)
{
    CAudioWrapperVST3Editor* view = openEditor(frame);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(attach(view), kResultOk);
    ASSERT_NE(backend(), nullptr);
    // The X connection and the main loop's timers, each one handler.
    EXPECT_EQ(frame.handlers.size(), 2u);
    const uint32_t window = editorWindow(view);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(probe->parentOf(window), hostWindow);

    EXPECT_EQ(waitForPixel(frame, window, 10, 10, CRgb{200, 120, 40}), (CRgb{200, 120, 40}));
    EXPECT_EQ(waitForPixel(frame, window, 300, 150, CRgb{24, 28, 36}), (CRgb{24, 28, 36}));
    EXPECT_GE(view->getWindowRenderer()->getPaintCount(), 1);

    // The host's wheel lands at the X pointer, in the body.
    probe->moveTo(50, 100);
    frame.pollUntil([&] { return view->getWindowRenderer()->isPointerInside(); }, kWaitMs);
    events.take();
    EXPECT_EQ(view->onWheel(-1.5f), kResultOk);
    std::vector<std::string> wheels;
    for (const std::string& line : events.take())
        if (line.rfind("body/mouse-wheel", 0) == 0)
            wheels.push_back(line);
    ASSERT_EQ(wheels.size(), 1u);
    EXPECT_NE(wheels[0].find(" delta=-1 "), std::string::npos) << wheels[0];
    EXPECT_NE(wheels[0].find(" x=50.0000 y=76.0000"), std::string::npos) << wheels[0];

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_TRUE(frame.handlers.empty());
    EXPECT_EQ(probe->childCount(hostWindow), 0);
    EXPECT_EQ(CVST3EditorWindowing::editorCount(), 0);
    EXPECT_EQ(backend(), nullptr); // the X11 backend went with the last editor
}

TEST_F(EditorX11Test, AContentScaleOfTwoDoublesTheEmbeddedWindow)
{
    CAudioWrapperVST3Editor* view = openEditor(frame);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(attach(view), kResultOk);
    const uint32_t window = editorWindow(view);
    EXPECT_EQ(waitForPixel(frame, window, 10, 10, CRgb{200, 120, 40}), (CRgb{200, 120, 40}));

    EXPECT_EQ(view->setContentScaleFactor(2.0f), kResultTrue);
    ASSERT_EQ(frame.resizes.size(), 1u);
    EXPECT_EQ(frame.resizes[0], ViewRect(0, 0, 1084, 416));
    // The title bar is 48 pixels high now.
    EXPECT_EQ(waitForPixel(frame, window, 1000, 46, CRgb{200, 120, 40}), (CRgb{200, 120, 40}));
    EXPECT_EQ(waitForPixel(frame, window, 1000, 300, CRgb{24, 28, 36}), (CRgb{24, 28, 36}));
    EXPECT_EQ(view->getWindowRenderer()->getPixelRatio(), 2.0);
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(probe->grab(window, width, height, rgb));
    EXPECT_EQ(width, 1084);
    EXPECT_EQ(height, 416);
}

TEST_F(EditorX11Test, TheHandlersMoveToTheRunLoopOfAnEditorThatStays)
{
    CTestPlugFrame& first = frame;
    CAudioWrapperVST3Editor* a = openEditor(first);
    CAudioWrapperVST3Editor* b = openEditor(second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(attach(a), kResultOk);
    ASSERT_EQ(attach(b), kResultOk);
    EXPECT_EQ(first.handlers.size(), 2u);
    EXPECT_TRUE(second.handlers.empty());
    EXPECT_EQ(CVST3EditorWindowing::editorCount(), 2);

    EXPECT_EQ(a->removed(), kResultOk);
    EXPECT_TRUE(first.handlers.empty());
    EXPECT_EQ(second.handlers.size(), 2u);
    // The remaining editor still paints through its own host's loop.
    EXPECT_EQ(waitForPixel(second, editorWindow(b), 10, 10, CRgb{200, 120, 40}), (CRgb{200, 120, 40}));

    EXPECT_EQ(b->removed(), kResultOk);
    EXPECT_TRUE(second.handlers.empty());
    EXPECT_EQ(CVST3EditorWindowing::editorCount(), 0);
}

TEST_F(EditorX11Test, KeysReachTheFocusedViewThroughTheEditorsWindow)
{
    CAudioWrapperVST3Editor* view = openEditor(frame);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(attach(view), kResultOk);
    const uint32_t window = editorWindow(view);
    EXPECT_EQ(waitForPixel(frame, window, 10, 10, CRgb{200, 120, 40}), (CRgb{200, 120, 40}));
    CWindowSharedData* shared = view->getWindowRenderer()->getSharedData();
    auto* body = dynamic_cast<CView*>(view->getUIRoot()->findObject(zel::CString("ui.main-window.body")));
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(body, nullptr);

    // The view takes the key focus: the editor's window takes the keyboard.
    ASSERT_OK(shared->setKeyFocus(body, false));
    frame.pollUntil([&] { return probe->inputFocus() == window; }, kWaitMs);
    EXPECT_EQ(probe->inputFocus(), window);
    events.take();
    ASSERT_TRUE(probe->key('a'));
    std::vector<std::string> keys;
    frame.pollUntil(
        [&] {
            for (const std::string& line : events.take())
                if (line.rfind("body/key-press", 0) == 0)
                    keys.push_back(line);
            return !keys.empty();
        },
        kWaitMs);
    EXPECT_EQ(keys.size(), 1u);

    // The focus released: the host's window has the keyboard again, and the
    // view's own key handlers stay the host's.
    ASSERT_OK(shared->setKeyFocus(nullptr, false));
    frame.pollUntil([&] { return probe->inputFocus() == hostWindow; }, kWaitMs);
    EXPECT_EQ(probe->inputFocus(), hostWindow);
    EXPECT_EQ(view->onKeyDown('a', 0, 0), kResultFalse);
}
