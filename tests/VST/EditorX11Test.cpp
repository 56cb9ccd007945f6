// The editor view in a real X server (run under xvfb-run by the entry
// vst.EditorX11; skipped without a display): the X11 backend installed by
// the first editor, driven only through the host's run loop (the test's
// poll over the descriptors the editor registered), the main window as a
// child of the host's window, its pixels, the host's wheel at the X
// pointer, keys through the editor's X window while a view holds the key
// focus, the content scale, the handlers moving between the run loops of
// two editors, and XEmbed.
#include "VST/EditorX11Fixture.h"

using namespace Steinberg;
using namespace zel;
using namespace zel::test;

TEST_F(EditorX11Test, TheMainWindowOpensInTheHostWindowAndRunsOnTheHostsRunLoop)
{
    CAudioWrapperVST3Editor* view = openEditor(frame);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(attach(view), kResultOk);
    ASSERT_NE(backend(), nullptr);
    // The X connection and the main loop's timers, behind one handler.
    EXPECT_EQ(frame.handlers.size(), 1u);
    EXPECT_EQ(CVST3LoopHost::instance().watchCount(), 2u);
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

// The view's place on the screen is asked of the server once, not at each
// pointer event, and asked again once the host's window moved.
TEST_F(EditorX11Test, PointerEventsAskTheServerNothingUntilTheHostsWindowMoves)
{
    CAudioWrapperVST3Editor* view = openEditor(frame);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(attach(view), kResultOk);
    EXPECT_EQ(waitForPixel(frame, editorWindow(view), 10, 10, CRgb{200, 120, 40}), (CRgb{200, 120, 40}));
    // Waits for the body's move to (x, y) in its own points.
    auto moveSeen = [&](const std::string& at) { return !waitForEvents(frame, "body/mouse-move", at).empty(); };
    probe->moveTo(50, 100);
    ASSERT_TRUE(moveSeen(" x=50.0000 y=76.0000"));
    const size_t asked = backend()->positionQueries();
    for (int32_t i = 1; i <= 20; ++i)
        probe->moveTo(50 + i, 100);
    ASSERT_TRUE(moveSeen(" x=70.0000 y=76.0000"));
    EXPECT_EQ(backend()->positionQueries(), asked);

    // The host's window moves: the next move lands right.
    probe->moveWindow(hostWindow, 100, 50);
    frame.pollUntil([] { return false; }, 100);
    probe->moveTo(160, 160);
    EXPECT_TRUE(moveSeen(" x=60.0000 y=86.0000"));
    EXPECT_LE(backend()->positionQueries(), asked + 2);
    probe->moveWindow(hostWindow, 0, 0);
}

// Two instances on two screens: each view keeps the scale its host set.
TEST_F(EditorX11Test, EachViewKeepsTheContentScaleItsHostSet)
{
    const uint32_t otherHostWindow = probe->makeHostWindow(1084, 416);
    probe->moveWindow(otherHostWindow, 0, 420); // below the first
    CAudioWrapperVST3Editor* a = openEditor(frame);
    CAudioWrapperVST3Editor* b = openEditor(second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->setContentScaleFactor(1.0f), kResultTrue);
    ASSERT_EQ(attach(a), kResultOk);
    // The second sets its scale before it is attached, the first after.
    EXPECT_EQ(b->setContentScaleFactor(2.0f), kResultTrue);
    ASSERT_EQ(b->attached(reinterpret_cast<void*>(uintptr_t(otherHostWindow)), kPlatformTypeX11EmbedWindowID),
              kResultOk);
    EXPECT_EQ(a->setContentScaleFactor(1.0f), kResultTrue);
    EXPECT_EQ(waitForPixel(frame, editorWindow(a), 10, 10, CRgb{200, 120, 40}), (CRgb{200, 120, 40}));
    EXPECT_EQ(waitForPixel(frame, editorWindow(b), 1000, 46, CRgb{200, 120, 40}), (CRgb{200, 120, 40}));
    struct Case {
        CAudioWrapperVST3Editor* view;
        int32_t width, height;
        double ratio;
    };
    for (const Case& c : {Case{a, 542, 208, 1.0}, Case{b, 1084, 416, 2.0}}) {
        int32_t width = 0, height = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(probe->grab(editorWindow(c.view), width, height, rgb));
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(c.view->getWindowRenderer()->getPixelRatio(), c.ratio);
    }
    EXPECT_EQ(a->removed(), kResultOk);
    EXPECT_EQ(b->removed(), kResultOk);
    probe->destroyWindow(otherHostWindow);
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
    EXPECT_EQ(first.handlers.size(), 1u);
    EXPECT_TRUE(second.handlers.empty());
    EXPECT_EQ(CVST3EditorWindowing::editorCount(), 2);

    EXPECT_EQ(a->removed(), kResultOk);
    EXPECT_TRUE(first.handlers.empty());
    EXPECT_EQ(second.handlers.size(), 1u);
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
    EXPECT_EQ(waitForEvents(frame, "body/key-press").size(), 1u);

    // The focus released: the host's window has the keyboard again, and the
    // view's own key handlers stay the host's.
    ASSERT_OK(shared->setKeyFocus(nullptr, false));
    frame.pollUntil([&] { return probe->inputFocus() == hostWindow; }, kWaitMs);
    EXPECT_EQ(probe->inputFocus(), hostWindow);
    EXPECT_EQ(view->onKeyDown('a', 0, 0), kResultFalse);
}

// A host that embeds through XEmbed: the editor's window announces itself
// before it is mapped, learns its embedder, asks it for the key focus when a
// view takes the keys, the keys the embedder hands on reach the view, and
// its focus-out ends the view's key focus.
TEST_F(EditorX11Test, AnXEmbedEmbedderGivesTheKeyFocusAndHandsTheKeysOn)
{
    constexpr uint32_t kEmbeddedNotify = 0, kWindowActivate = 1, kRequestFocus = 3, kFocusIn = 4, kFocusOut = 5;
    CAudioWrapperVST3Editor* view = openEditor(frame);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(attach(view), kResultOk);
    const uint32_t window = editorWindow(view);
    EXPECT_EQ(waitForPixel(frame, window, 10, 10, CRgb{200, 120, 40}), (CRgb{200, 120, 40}));
    // Version 0, XEMBED_MAPPED.
    EXPECT_EQ(probe->property32(window, "_XEMBED_INFO"), (std::vector<uint32_t>{0, 1}));

    const ViewHandle content = view->getWindowRenderer()->getContentView();
    probe->sendXEmbed(window, kEmbeddedNotify, 0, hostWindow, 0);
    probe->sendXEmbed(window, kWindowActivate, 0, 0, 0);
    frame.pollUntil([&] { return backend()->xembedEmbedder(content) == hostWindow; }, kWaitMs);
    EXPECT_EQ(backend()->xembedEmbedder(content), hostWindow);
    probe->takeXEmbedMessages(hostWindow);

    // The view takes the key focus: the embedder is asked, and the editor's
    // window takes the X focus too.
    const uint32_t focusBefore = probe->inputFocus();
    CWindowSharedData* shared = view->getWindowRenderer()->getSharedData();
    auto* body = dynamic_cast<CView*>(view->getUIRoot()->findObject(zel::CString("ui.main-window.body")));
    ASSERT_NE(body, nullptr);
    ASSERT_OK(shared->setKeyFocus(body, false));
    std::vector<uint32_t> asked;
    frame.pollUntil(
        [&] {
            for (uint32_t m : probe->takeXEmbedMessages(hostWindow))
                asked.push_back(m);
            return !asked.empty();
        },
        kWaitMs);
    EXPECT_EQ(asked, (std::vector<uint32_t>{kRequestFocus}));
    EXPECT_NE(focusBefore, window);
    EXPECT_EQ(probe->inputFocus(), window);

    // The embedder gives the focus and hands a typed key on.
    probe->sendXEmbed(window, kFocusIn, 0, 0, 0);
    events.take();
    ASSERT_TRUE(probe->sendKey(window, 'a'));
    EXPECT_EQ(waitForEvents(frame, "body/key-press").size(), 1u);
    EXPECT_TRUE(backend()->xembedHasFocus(content));
    // The embedder takes the focus back: the view loses the key focus, and
    // the host's window has the keyboard again.
    probe->sendXEmbed(window, kFocusOut, 0, 0, 0);
    EXPECT_EQ(waitForEvents(frame, "body/blur").size(), 1u);
    EXPECT_FALSE(backend()->xembedHasFocus(content));
    frame.pollUntil([&] { return probe->inputFocus() == hostWindow; }, kWaitMs);
    EXPECT_EQ(probe->inputFocus(), hostWindow);
}
