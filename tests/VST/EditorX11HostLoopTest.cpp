// The editor inside hosts whose run loops are less forgiving (under
// xvfb-run, entry vst.EditorX11): one that keeps its descriptors and timers
// in one structure, walked while it dispatches, and two editors of which
// one cannot attach.
#include "VST/EditorX11Fixture.h"
#include "support/MapWalkingRunLoop.h"
#include "support/alloc/FailingAllocation.h"

#include <exception>

using namespace Steinberg;
using namespace zel;
using namespace zel::test;

namespace {

// A host context offering `loop` as its run loop.
class CWalkingLoopHost : public vst3host::CHostApplication {
public:
    explicit CWalkingLoopHost(CMapWalkingRunLoop& loop) : loop_(loop) {}
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
            *obj = static_cast<Linux::IRunLoop*>(&loop_);
            return kResultOk;
        }
        return CHostApplication::queryInterface(iid, obj);
    }

private:
    CMapWalkingRunLoop& loop_;
};

} // namespace

// The effect's run-loop timer rests while an editor is attached: it is
// unregistered by the host's attach call itself, never later from inside
// the host's dispatch of a descriptor (the editor's frames run there),
// where a host keeping timers beside its descriptors breaks.
TEST_F(EditorX11Test, TheEffectsTimerRestsFromTheAttachNotFromInsideTheHostsDispatch)
{
    CMapWalkingRunLoop loop(CMapWalkingRunLoop::Keeping::Together);
    CWalkingLoopHost loopHost(loop);
    vst3host::CComponentHandler loopHandler;
    auto* other = new CRecordingEffect;
    ASSERT_EQ(other->initialize(&loopHost), kResultOk);
    other->setComponentHandler(&loopHandler);
    EXPECT_EQ(loop.timerCount(), 1u);
    auto* view = dynamic_cast<CAudioWrapperVST3Editor*>(other->createView("editor"));
    ASSERT_NE(view, nullptr);
    view->setFrame(&loop);

    ASSERT_EQ(attach(view), kResultOk);
    EXPECT_EQ(loop.timerCount(), 0u);
    EXPECT_TRUE(loop.runUntil([&] { return view->getWindowRenderer()->getPaintCount() >= 2; }, kWaitMs));
    EXPECT_EQ(loop.changesDuringDispatch(), 0);

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(loop.timerCount(), 1u);
    view->release();
    other->terminate();
    EXPECT_EQ(loop.timerCount(), 0u);
    EXPECT_EQ(loop.eventHandlerCount(), 0u);
    other->release();
}

// Editor a is attached; b's attach fails at one allocation after another
// (each of the first ones, then doubling): a keeps its count, its run loop's
// handler and the X11 backend, and goes on painting.
TEST_F(EditorX11Test, AnAttachCutShortLeavesTheOtherEditorAttached)
{
    CAudioWrapperVST3Editor* a = openEditor(frame);
    CAudioWrapperVST3Editor* b = openEditor(second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(attach(a), kResultOk);
    CX11PlatformUI* const x11 = backend();
    ASSERT_NE(x11, nullptr);
    const uint32_t window = editorWindow(a);
    ASSERT_EQ(waitForPixel(frame, window, 10, 10, CRgb{200, 120, 40}), (CRgb{200, 120, 40}));

    int cutShort = 0;
    for (int64_t succeeding = 0;; succeeding = succeeding < 32 ? succeeding + 1 : succeeding * 2) {
        tresult result = kResultOk;
        bool reached = false;
        try {
            CFailingAllocation failing(succeeding);
            result = attach(b);
            reached = failing.failed();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "attached let an exception out after " << succeeding << " allocations: " << e.what();
            break;
        }
        if (!reached) {
            EXPECT_EQ(result, kResultOk);
            EXPECT_EQ(CVST3EditorWindowing::editorCount(), 2);
            break;
        }
        ++cutShort;
        ASSERT_NE(result, kResultOk) << succeeding;
        ASSERT_EQ(b->getUIRoot(), nullptr) << succeeding;
        ASSERT_EQ(CVST3EditorWindowing::editorCount(), 1) << succeeding;
        ASSERT_EQ(backend(), x11) << succeeding;
        ASSERT_EQ(frame.handlers.size(), 1u) << succeeding;
        ASSERT_TRUE(second.handlers.empty()) << succeeding;
    }
    EXPECT_GT(cutShort, 3);
    // a still paints through its host's loop.
    const int painted = a->getWindowRenderer()->getPaintCount();
    a->getWindowRenderer()->invalidateNativeRect(CPixelRect{0, 0, 20, 20}, 1.0, 1.0);
    EXPECT_TRUE(frame.pollUntil([&] { return a->getWindowRenderer()->getPaintCount() > painted; }, kWaitMs));
    EXPECT_EQ(b->removed(), kResultOk);
    EXPECT_EQ(a->removed(), kResultOk);
    EXPECT_EQ(CVST3EditorWindowing::editorCount(), 0);
    EXPECT_EQ(backend(), nullptr);
}
