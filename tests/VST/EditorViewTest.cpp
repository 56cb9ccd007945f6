// The editor view inside a Linux host, on the headless desktop: platform
// types, the attach sequence and its failures, removal and teardown orders,
// sizes and their constraints, the host's wheel and content scale.
#include "Core/CAttrValue.h"
#include "Core/CObject.h"
#include "UI/CUpdateTimer.h"
#include "VST/EditorFixture.h"

#include <cmath>
#include <limits>
#include <thread>

using namespace Steinberg;
using namespace zel;
using namespace zel::test;

namespace {

bool hasLineContaining(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST_F(EditorTest, SupportsExactlyTheX11EmbedWindowIdPlatformType)
{
    const struct {
        const char* type;
        tresult expected;
    } cases[] = {
        {"X11EmbedWindowID", kResultTrue}, {"x11embedwindowid", kResultFalse}, {"NSView", kResultFalse},
        {"HWND", kResultFalse},            {"", kResultFalse},                 {nullptr, kResultFalse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(view->isPlatformTypeSupported(c.type), c.expected) << (c.type != nullptr ? c.type : "(null)");
    // A host that offers another type, or no window, gets no editor.
    EXPECT_EQ(view->attached(parent(), "NSView"), kResultFalse);
    EXPECT_EQ(view->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_EQ(view->getUIRoot(), nullptr);
    EXPECT_EQ(CVST3EditorWindowing::editorCount(), 0);
}

TEST_F(EditorTest, CreateViewGivesTheEditorAtTheWrappersSize)
{
    EXPECT_EQ(effect->createView("other"), nullptr);
    EXPECT_EQ(effect->createView(nullptr), nullptr);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.left, 0);
    EXPECT_EQ(size.top, 0);
    EXPECT_EQ(size.getWidth(), effect->getWindowWidth());
    EXPECT_EQ(size.getHeight(), effect->getWindowHeight());
    EXPECT_EQ(size.getWidth(), 542);
    EXPECT_EQ(size.getHeight(), 208);
    // The view answers both of its interfaces.
    void* obj = nullptr;
    ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid, &obj), kResultOk);
    static_cast<IPlugViewContentScaleSupport*>(obj)->release();
    ASSERT_EQ(view->queryInterface(IPlugView::iid, &obj), kResultOk);
    static_cast<IPlugView*>(obj)->release();
}

TEST_F(EditorTest, AttachHandsTheHostsInputsToANewTreeAndTheMainWindowPaintsInTheHostWindow)
{
    const uint32_t clientsBefore = baseConnector()->clientCount();
    ASSERT_EQ(attach(), kResultOk);

    CObject* uiRoot = view->getUIRoot();
    ASSERT_NE(uiRoot, nullptr);
    EXPECT_NE(uiRoot, effect->getRoot());
    EXPECT_EQ(uiRoot->getAttrInt(zel::CString("IsVST3")), 1);
    EXPECT_EQ(uiRoot->getAttrPtr(zel::CString("BaseConnectorRootPtr")), effect->getRoot());
    EXPECT_EQ(uiRoot->getAttrPtr(zel::CString("ParentWindow")), parent());
    EXPECT_EQ(uiRoot->getAttrDouble(zel::CString("VisualScale")), 1.0);
    EXPECT_EQ(uiRoot->getAttrString(zel::CString("plugin-tech")).toStdString(), "VST3 PlugIn Technology by Steinberg");
    // The tree's client reached the instance through the handed-over root.
    EXPECT_EQ(baseConnector()->clientCount(), clientsBefore + 1);

    CWindowRenderer* renderer = view->getWindowRenderer();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer, uiRoot->findObject(zel::CString("ui.main-window.window-renderer")));
    EXPECT_TRUE(renderer->isEmbedded());
    EXPECT_EQ(renderer->getHostParentView(), hostWindow);
    EXPECT_EQ(desktop.ui.frame(renderer->getContentView()), kHostFrame);

    desktop.pumpTicks(2);
    EXPECT_GE(renderer->getPaintCount(), 1);
    const CHeadlessPlatformUI::CFramebuffer fb = framebuffer();
    EXPECT_EQ(fb.width, 542);
    EXPECT_EQ(fb.height, 208);
    EXPECT_EQ(pixel(10, 10), (CRgb{200, 120, 40}));  // the title bar
    EXPECT_EQ(pixel(541, 23), (CRgb{200, 120, 40}));
    EXPECT_EQ(pixel(10, 24), (CRgb{24, 28, 36}));    // the background below it
    EXPECT_EQ(pixel(541, 207), (CRgb{24, 28, 36}));
}

TEST_F(EditorTest, ALoadFailureIsLoggedAndLeavesNothing)
{
    CResourceDirectory::registerDirectory(zelVstEditorTreeBroken);
    const uint32_t clientsBefore = baseConnector()->clientCount();
    LogCapture log;
    EXPECT_EQ(attach(), kResultFalse);
    EXPECT_EQ(view->getUIRoot(), nullptr);
    EXPECT_EQ(view->getWindowRenderer(), nullptr);
    EXPECT_TRUE(hasLineContaining(log.texts, "the editor could not be opened")) << ::testing::PrintToString(log.texts);
    EXPECT_TRUE(hasLineContaining(log.texts, "Malformed compiled data")) << ::testing::PrintToString(log.texts);
    EXPECT_EQ(baseConnector()->clientCount(), clientsBefore);
    EXPECT_EQ(CVST3EditorWindowing::editorCount(), 0);
    EXPECT_TRUE(frame.handlers.empty());
    // Not attached: a removal does nothing, a later attachment starts afresh.
    EXPECT_EQ(view->removed(), kResultFalse);
    CResourceDirectory::registerDirectory(zelVstEditorTree);
    EXPECT_EQ(attach(), kResultOk);
}

TEST_F(EditorTest, ATreeWithoutAWindowRendererIsRefusedWithoutAMessage)
{
    CResourceDirectory::registerDirectory(zelVstEditorTreeNoRenderer);
    LogCapture log;
    EXPECT_EQ(attach(), kResultFalse);
    EXPECT_EQ(view->getUIRoot(), nullptr);
    EXPECT_FALSE(hasLineContaining(log.texts, "could not")) << ::testing::PrintToString(log.texts);
    EXPECT_EQ(CVST3EditorWindowing::editorCount(), 0);
}

TEST_F(EditorTest, AHostWithoutARunLoopGetsNoEditor)
{
    frame.offersRunLoop = false;
    LogCapture log;
    EXPECT_EQ(attach(), kResultFalse);
    EXPECT_TRUE(hasLineContaining(log.texts, "Host provides no IRunLoop.")) << ::testing::PrintToString(log.texts);
    EXPECT_EQ(view->getUIRoot(), nullptr);

    // No plug frame at all: the same.
    view->setFrame(nullptr);
    log.texts.clear();
    EXPECT_EQ(attach(), kResultFalse);
    EXPECT_TRUE(hasLineContaining(log.texts, "Host provides no IRunLoop."));

    // The frame set again (hosts set it before attaching): it attaches.
    frame.offersRunLoop = true;
    view->setFrame(&frame);
    EXPECT_EQ(attach(), kResultOk);
}

TEST_F(EditorTest, ASecondAttachmentWithoutRemovalIsRefusedAndKeepsTheFirstTree)
{
    ASSERT_EQ(attach(), kResultOk);
    CObject* first = view->getUIRoot();
    CWindowRenderer* renderer = view->getWindowRenderer();
    EXPECT_EQ(attach(), kResultFalse);
    EXPECT_EQ(view->getUIRoot(), first);
    EXPECT_EQ(view->getWindowRenderer(), renderer);
    EXPECT_EQ(CVST3EditorWindowing::editorCount(), 1);
}

TEST_F(EditorTest, RemovedDestroysTheTreeAndLeavesTheInstance)
{
    const uint32_t clientsBefore = baseConnector()->clientCount();
    CObject* instanceRoot = effect->getRoot();
    ASSERT_EQ(attach(), kResultOk);
    desktop.pumpTicks(2);
    ASSERT_EQ(CVST3EditorWindowing::editorCount(), 1);
    EXPECT_EQ(CVST3LoopHost::instance().activeRunLoop(), static_cast<Linux::IRunLoop*>(&frame));

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(view->getUIRoot(), nullptr);
    EXPECT_EQ(view->getWindowRenderer(), nullptr);
    EXPECT_EQ(baseConnector()->clientCount(), clientsBefore);
    EXPECT_EQ(effect->getRoot(), instanceRoot);
    EXPECT_EQ(CVST3EditorWindowing::editorCount(), 0);
    EXPECT_EQ(CVST3LoopHost::instance().activeRunLoop(), nullptr);
    EXPECT_TRUE(frame.handlers.empty());
    // Twice: nothing more happens.
    EXPECT_EQ(view->removed(), kResultFalse);
    // The instance still answers its host.
    EXPECT_EQ(effect->setParamNormalized(0, 1.0), kResultOk);
    EXPECT_EQ(effect->getParamNormalized(0), 1.0);
    // And the editor opens again.
    EXPECT_EQ(attach(), kResultOk);
    EXPECT_EQ(baseConnector()->clientCount(), clientsBefore + 1);
}

TEST_F(EditorTest, RemovedWithoutAttachmentDoesNothing)
{
    EXPECT_EQ(view->removed(), kResultFalse);
    EXPECT_EQ(CVST3EditorWindowing::editorCount(), 0);
    EXPECT_EQ(attach(), kResultOk);
}

TEST_F(EditorTest, ReleasingAnAttachedViewDestroysTheTreeFirst)
{
    const uint32_t clientsBefore = baseConnector()->clientCount();
    ASSERT_EQ(attach(), kResultOk);
    desktop.pumpTicks(2);
    view->release();
    view = nullptr;
    EXPECT_EQ(baseConnector()->clientCount(), clientsBefore);
    EXPECT_EQ(CVST3EditorWindowing::editorCount(), 0);
    EXPECT_TRUE(frame.handlers.empty());
}

TEST_F(EditorTest, TheInstanceOutlivesTheTreeWhenTheHostDropsTheEffectFirst)
{
    ASSERT_EQ(attach(), kResultOk);
    desktop.pumpTicks(2);
    // The host terminates and releases the effect while the editor is open;
    // the view's reference keeps the instance until the view goes.
    effect->terminate();
    effect->release();
    effect = nullptr;
    desktop.pumpTicks(2);
    EXPECT_NE(view->getUIRoot(), nullptr);
    EXPECT_EQ(view->removed(), kResultOk);
    view->release();
    view = nullptr;
    EXPECT_EQ(CVST3EditorWindowing::editorCount(), 0);
}

// A host that offers its run loop in its context: the effect's run-loop
// timer hands its queue to the host while no editor is open; while one is
// attached the editor's frames do (a latency change made on the audio
// thread reaches the host within a frame) and the timer is unregistered, so
// that it wakes nothing between frames; removal registers it again.
TEST_F(EditorTest, WhileAttachedTheFramesRunTheQueueInsteadOfTheRunLoopsTimer)
{
    CRunLoopHost loopHost;
    vst3host::CComponentHandler loopHandler;
    auto* other = new CRecordingEffect;
    ASSERT_EQ(other->initialize(static_cast<vst3host::CHostApplication*>(&loopHost)), kResultOk);
    other->setComponentHandler(&loopHandler);
    ASSERT_NE(loopHost.timer, nullptr);
    auto* otherView = dynamic_cast<CAudioWrapperVST3Editor*>(other->createView("editor"));
    ASSERT_NE(otherView, nullptr);
    otherView->setFrame(&frame);
    const auto latencyFromTheAudioThread = [other, &loopHandler] {
        loopHandler.restarts.clear();
        std::thread audio([other] { other->onLatencyChanged(); });
        audio.join();
        return loopHandler.restarts.empty();
    };

    ASSERT_EQ(otherView->attached(parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
    desktop.pumpTicks(2);
    EXPECT_EQ(loopHost.timer, nullptr);
    const CUpdateTimer* frames = otherView->getWindowRenderer()->getRenderTimer();
    ASSERT_NE(frames, nullptr);
    ASSERT_TRUE(latencyFromTheAudioThread());
    desktop.loop.advance(frames->getInterval() / 1000.0);
    EXPECT_EQ(loopHandler.restarts, std::vector<int32>{Vst::kLatencyChanged});

    EXPECT_EQ(otherView->removed(), kResultOk);
    ASSERT_NE(loopHost.timer, nullptr);
    EXPECT_EQ(loopHost.interval, CAudioWrapperVST3::kTimerMilliseconds);
    ASSERT_TRUE(latencyFromTheAudioThread());
    loopHost.timer->onTimer(); // the host's main thread, with no other call
    EXPECT_EQ(loopHandler.restarts, std::vector<int32>{Vst::kLatencyChanged});

    otherView->release();
    other->terminate();
    EXPECT_EQ(loopHost.timer, nullptr);
    other->release();
}

TEST_F(EditorTest, WheelStepsGoToThePointerWithTheirSign)
{
    // Without a tree the wheel is still taken.
    EXPECT_EQ(view->onWheel(1.0f), kResultOk);
    ASSERT_EQ(attach(), kResultOk);
    desktop.pumpTicks(2);
    desktop.ui.movePointer(CUIPoint{kHostFrame.x + 50, kHostFrame.y + 100});
    desktop.pump();
    events.take();

    const struct {
        float distance;
        const char* delta;
    } cases[] = {{0.25f, "delta=1 "}, {3.0f, "delta=1 "}, {-0.1f, "delta=-1 "}, {-4.0f, "delta=-1 "}};
    for (const auto& c : cases) {
        EXPECT_EQ(view->onWheel(c.distance), kResultOk);
        const std::vector<std::string> wheels = takeEvents("body/mouse-wheel");
        ASSERT_EQ(wheels.size(), 1u) << c.distance;
        EXPECT_NE(wheels[0].find(std::string(" ") + c.delta), std::string::npos) << wheels[0];
        // At the pointer, in the body's own coordinates.
        EXPECT_NE(wheels[0].find(" x=50.0000 y=76.0000"), std::string::npos) << wheels[0];
    }
}

TEST_F(EditorTest, KeysAndFocusStayWithTheHost)
{
    ASSERT_EQ(attach(), kResultOk);
    EXPECT_EQ(view->onKeyDown('a', 0, 0), kResultFalse);
    EXPECT_EQ(view->onKeyUp('a', 0, 0), kResultFalse);
    EXPECT_EQ(view->onFocus(true), kResultFalse);
    EXPECT_TRUE(takeEvents("body/key").empty());
}

TEST_F(EditorTest, TheProductNeitherResizesNorConstrains)
{
    EXPECT_EQ(view->canResize(), kResultFalse);
    ViewRect r(10, 20, 110, 70);
    EXPECT_EQ(view->checkSizeConstraint(&r), kResultFalse);
    EXPECT_EQ(r, ViewRect(10, 20, 110, 70));
    EXPECT_EQ(view->checkSizeConstraint(nullptr), kResultFalse);
    // onSize stores nothing while resizing is off; the SDK keeps the rectangle.
    ViewRect wide(0, 0, 800, 400);
    EXPECT_EQ(view->onSize(&wide), kResultTrue);
    EXPECT_EQ(effect->getWindowWidth(), 542);
    ViewRect size;
    view->getSize(&size);
    EXPECT_EQ(size, wide);
}

// The project's minimum editor size set for one test.
class EditorMinimumTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        project = effect->getRoot()->findObject(zel::CString("shared::project"));
        ASSERT_NE(project, nullptr);
        ASSERT_OK(project->setAttributeInt(zel::CString("min-window-width"), 300));
        ASSERT_OK(project->setAttributeInt(zel::CString("min-window-height"), 200));
    }
    void TearDown() override
    {
        if (project != nullptr) {
            EXPECT_OK(project->setAttribute(zel::CString("min-window-width"), zel::CString("")));
            EXPECT_OK(project->setAttribute(zel::CString("min-window-height"), zel::CString("")));
        }
        EditorTest::TearDown();
    }
    CObject* project = nullptr;
};

TEST_F(EditorMinimumTest, CheckSizeConstraintWidensToTheMinimumTimesTheContentScale)
{
    const struct {
        float factor;
        ViewRect in;
        ViewRect out;
    } cases[] = {
        {1.0f, ViewRect(10, 20, 110, 70), ViewRect(10, 20, 310, 220)},
        {1.0f, ViewRect(10, 20, 410, 70), ViewRect(10, 20, 410, 220)},    // wide enough, too low
        {1.0f, ViewRect(0, 0, 600, 500), ViewRect(0, 0, 600, 500)},       // no maximum
        {2.0f, ViewRect(10, 20, 110, 70), ViewRect(10, 20, 610, 420)},
        {2.0f, ViewRect(-5, -5, 700, 395), ViewRect(-5, -5, 700, 395)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(view->setContentScaleFactor(c.factor), kResultTrue);
        ViewRect r = c.in;
        EXPECT_EQ(view->checkSizeConstraint(&r), kResultOk);
        EXPECT_EQ(r, c.out) << "factor " << c.factor;
    }
}

// A host's rectangle is bounded before it is measured: edges far apart (a
// width past the 32-bit range), a width above the largest view, a left edge
// where the minimum does not fit: the answer is a rectangle of a size
// between the minimum and the largest view, and no arithmetic overflows.
TEST_F(EditorMinimumTest, CheckSizeConstraintBoundsAbsurdRectangles)
{
    constexpr int32 kMax = std::numeric_limits<int32>::max();
    const struct {
        ViewRect in;
        ViewRect out;
    } cases[] = {
        {ViewRect(-2147483000, 0, 2147483000, 300), ViewRect(-2147483000, 0, -2147483000 + 16384, 300)},
        {ViewRect(0, 0, 100000, 90000), ViewRect(0, 0, 16384, 16384)},
        {ViewRect(kMax - 10, kMax - 10, kMax, kMax), ViewRect(kMax - 300, kMax - 200, kMax, kMax)},
        {ViewRect(50, 50, -kMax, -kMax), ViewRect(50, 50, 350, 250)},
    };
    for (const auto& c : cases) {
        ViewRect r = c.in;
        EXPECT_EQ(view->checkSizeConstraint(&r), kResultOk);
        EXPECT_EQ(r, c.out) << c.in;
    }
}

TEST_F(EditorTest, ContentScaleOfTwoRescalesTheOpenWindowAndAsksTheHostOnce)
{
    ASSERT_EQ(attach(), kResultOk);
    desktop.pumpTicks(2);
    CWindowRenderer* renderer = view->getWindowRenderer();
    ASSERT_EQ(renderer->getPixelRatio(), 1.0);

    EXPECT_EQ(view->setContentScaleFactor(2.0f), kResultTrue);
    desktop.pumpTicks(2);
    EXPECT_EQ(renderer->getPixelRatio(), 2.0);
    const CHeadlessPlatformUI::CFramebuffer fb = framebuffer();
    EXPECT_EQ(fb.width, 1084);
    EXPECT_EQ(fb.height, 416);
    EXPECT_EQ(pixel(20, 20), (CRgb{200, 120, 40}));
    EXPECT_EQ(pixel(1083, 47), (CRgb{200, 120, 40}));
    EXPECT_EQ(pixel(1083, 48), (CRgb{24, 28, 36}));
    ASSERT_EQ(frame.resizes.size(), 1u);
    EXPECT_EQ(frame.resizes[0], ViewRect(0, 0, 1084, 416));
    ViewRect size;
    view->getSize(&size);
    EXPECT_EQ(size, ViewRect(0, 0, 1084, 416));
    // The host's onSize in answer stored nothing (resizing is off) and the
    // wrapper's size stays in unscaled pixels.
    EXPECT_EQ(effect->getWindowWidth(), 542);

    // The same factor again changes nothing.
    const int paints = renderer->getPaintCount();
    EXPECT_EQ(view->setContentScaleFactor(2.0f), kResultTrue);
    desktop.pumpTicks(2);
    EXPECT_EQ(frame.resizes.size(), 1u);
    EXPECT_EQ(renderer->getPaintCount(), paints);
    EXPECT_EQ(renderer->getPixelRatio(), 2.0);
}

TEST_F(EditorTest, AContentScaleSetBeforeAttachingHoldsFromTheFirstPaint)
{
    EXPECT_EQ(view->setContentScaleFactor(2.0f), kResultTrue);
    ViewRect size;
    view->getSize(&size);
    EXPECT_EQ(size, ViewRect(0, 0, 1084, 416));
    ASSERT_EQ(attach(), kResultOk);
    CWindowRenderer* renderer = view->getWindowRenderer();
    for (int tick = 0; tick < 2 && renderer->getPaintCount() == 0; ++tick)
        desktop.pumpTicks(1);
    ASSERT_GE(renderer->getPaintCount(), 1);
    EXPECT_EQ(renderer->getPixelRatio(), 2.0);
    EXPECT_EQ(framebuffer().width, 1084);
    EXPECT_EQ(pixel(1083, 47), (CRgb{200, 120, 40}));
    // The host sized its view from getSize: nothing to ask for.
    EXPECT_TRUE(frame.resizes.empty());
}

// Factors that no screen uses (a DPI passed for a factor, a zero, a
// non-number) are refused before any size follows them: the view keeps the
// size of the factor it had, attached or not. Screens' factors, from half to
// eight, are taken.
TEST_F(EditorTest, ContentScaleFactorsOutsideHalfToEightAreRefusedAndKeepTheSize)
{
    const float refused[] = {900.0f, 144.0f, 100.0f, 96.0f, 40.0f, 8.01f, 0.49f, 0.01f, 0.0f, -2.0f,
                             std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
    const auto expectRefusedKeeping = [&](const ViewRect& kept, double scale) {
        for (float factor : refused) {
            EXPECT_EQ(view->setContentScaleFactor(factor), kResultFalse) << factor;
            EXPECT_EQ(view->getContentScale(), scale) << factor;
            ViewRect size;
            view->getSize(&size);
            EXPECT_EQ(size, kept) << factor;
        }
    };
    expectRefusedKeeping(ViewRect(0, 0, 542, 208), 1.0);
    const struct {
        float factor;
        ViewRect size;
    } taken[] = {{0.5f, ViewRect(0, 0, 271, 104)},  {1.0f, ViewRect(0, 0, 542, 208)},
                 {1.5f, ViewRect(0, 0, 813, 312)},  {3.0f, ViewRect(0, 0, 1626, 624)},
                 {8.0f, ViewRect(0, 0, 4336, 1664)}, {1.5f, ViewRect(0, 0, 813, 312)}};
    for (const auto& c : taken) {
        EXPECT_EQ(view->setContentScaleFactor(c.factor), kResultTrue) << c.factor;
        ViewRect size;
        view->getSize(&size);
        EXPECT_EQ(size, c.size) << c.factor;
    }
    expectRefusedKeeping(ViewRect(0, 0, 813, 312), 1.5);

    // Attached: a refused factor neither rescales the window nor asks the
    // host for a size.
    ASSERT_EQ(attach(), kResultOk);
    desktop.pumpTicks(2);
    expectRefusedKeeping(ViewRect(0, 0, 813, 312), 1.5);
    desktop.pumpTicks(2);
    EXPECT_EQ(view->getWindowRenderer()->getPixelRatio(), 1.5);
    EXPECT_TRUE(frame.resizes.empty());
}

// A DPI given for a factor before attaching leaves an editor that opens at
// the wrapper's size, at once.
TEST_F(EditorTest, AFactorOf900BeforeAttachingLeavesTheEditorAtItsSize)
{
    EXPECT_EQ(view->setContentScaleFactor(900.0f), kResultFalse);
    ViewRect size;
    view->getSize(&size);
    EXPECT_EQ(size, ViewRect(0, 0, 542, 208));
    ASSERT_EQ(attach(), kResultOk);
    desktop.pumpTicks(2);
    EXPECT_EQ(view->getWindowRenderer()->getPixelRatio(), 1.0);
    EXPECT_EQ(framebuffer().width, 542);
    EXPECT_EQ(framebuffer().height, 208);
}

// The project with window resizing on, for an effect of its own.
TEST_F(EditorTest, WithWindowResizingOnSizeStoresTheHostSizeOverTheContentScale)
{
    CObject* project = effect->getRoot()->findObject(zel::CString("shared::project"));
    ASSERT_NE(project, nullptr);
    ASSERT_OK(project->setAttributeInt(zel::CString("use-window-resizing"), 1));
    auto* resizable = new CRecordingEffect;
    const tresult init = resizable->initialize(&host);
    EXPECT_OK(project->setAttributeInt(zel::CString("use-window-resizing"), 0));
    ASSERT_EQ(init, kResultOk);
    auto* editor = dynamic_cast<CAudioWrapperVST3Editor*>(resizable->createView("editor"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->canResize(), kResultTrue);
    EXPECT_EQ(editor->setContentScaleFactor(2.0f), kResultTrue);
    ViewRect r(0, 0, 1200, 600);
    EXPECT_EQ(editor->onSize(&r), kResultTrue);
    EXPECT_EQ(resizable->getWindowWidth(), 600);
    EXPECT_EQ(resizable->getWindowHeight(), 300);
    // Absurd rectangles: an empty one is refused and stores nothing; a huge
    // one (its width past the 32-bit range) stores no more than the largest
    // view.
    ViewRect empty(0, 0, -5, 10);
    EXPECT_EQ(editor->onSize(&empty), kResultFalse);
    EXPECT_EQ(resizable->getWindowWidth(), 600);
    ViewRect size;
    editor->getSize(&size);
    EXPECT_EQ(size, r);
    ViewRect huge(-2147483000, 0, 2147483000, 2147483000);
    EXPECT_EQ(editor->onSize(&huge), kResultTrue);
    EXPECT_LE(resizable->getWindowWidth(), 8192);
    EXPECT_LE(resizable->getWindowHeight(), 8192);
    editor->getSize(&size);
    EXPECT_EQ(size, ViewRect(-2147483000, 0, -2147483000 + 16384, 16384));
    editor->release();
    resizable->terminate();
    resizable->release();
}
