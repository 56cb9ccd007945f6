// How the editor's X11 side ends when the host does not close it first: the
// process exits with the view attached, the X server goes away with the view
// open (then the process exits, or the host removes the view). Each runs
// under the sanitizers and must end without a report; the exits run in a
// child process of their own (a fresh run of this program), a host that
// keeps SIGPIPE's default action: a write to the dead server must not end
// it.
#include "VST/EditorX11Fixture.h"

#include "Platform/CClipboard.h"

#include "CXvfbServer.h"

#include <gmock/gmock.h>

#include <csignal>
#include <functional>

using namespace Steinberg;
using namespace zel;
using namespace zel::test;

namespace {

class EditorX11EndTest : public EditorX11Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EditorX11Test::SetUp();
    }
    void TearDown() override
    {
        EditorX11Test::TearDown();
        if (!savedDisplay.empty())
            setenv("DISPLAY", savedDisplay.c_str(), 1);
    }

    // The host and the editor on an X server of the test's own, to kill.
    bool useOwnServer()
    {
        server = std::make_unique<x11check::CXvfbServer>();
        if (server->display().empty())
            return false;
        savedDisplay = std::getenv("DISPLAY");
        setenv("DISPLAY", server->display().c_str(), 1);
        probe->destroyWindow(hostWindow);
        probe = std::make_unique<x11check::CProbe>(server->display());
        hostWindow = probe->makeHostWindow(542, 208);
        return probe->valid();
    }
    // Opens the editor in the host window and waits for its first paint.
    CAudioWrapperVST3Editor* openPainted()
    {
        CAudioWrapperVST3Editor* view = openEditor(frame);
        if (view == nullptr || attach(view) != kResultOk)
            return nullptr;
        if (waitForPixel(frame, editorWindow(view), 10, 10, CRgb{200, 120, 40}) != CRgb{200, 120, 40})
            return nullptr;
        return view;
    }
    // In a death test's child: a host that keeps SIGPIPE's default action,
    // the editor open and painted on a server of its own; exits with 2 or 3
    // when that cannot be.
    CAudioWrapperVST3Editor* openInChildHost()
    {
        std::signal(SIGPIPE, SIG_DFL);
        if (!useOwnServer())
            std::_Exit(2);
        CAudioWrapperVST3Editor* view = openPainted();
        if (view == nullptr)
            std::_Exit(3);
        return view;
    }
    // Kills the server and runs the host's loop until the editor let go of
    // it: the main window without a view (it closed its window, and its
    // renderer may have released itself since), none of the editor's
    // descriptors watched and the run loop's one handler of ours quiet (it
    // goes with the view's removal).
    bool killServerAndWait(CAudioWrapperVST3Editor* view)
    {
        server->kill();
        return waitForLoss(view);
    }
    bool waitForLoss(CAudioWrapperVST3Editor* view)
    {
        return frame.pollUntil(
                   [&] {
                       const CWindowRenderer* renderer = view->getWindowRenderer();
                       return renderer == nullptr || renderer->getContentView() == kNoView;
                   },
                   kWaitMs) &&
               CVST3LoopHost::instance().watchCount() == 0 && frame.pollOnce(0) == 0;
    }

    std::unique_ptr<x11check::CXvfbServer> server;
    std::string savedDisplay;
};

// A sanitizer's report ends the child with an abort, or at least says so.
auto noReport()
{
    return ::testing::Not(::testing::HasSubstr("Sanitizer"));
}

} // namespace

TEST_F(EditorX11EndTest, TheHostExitsWithTheViewAttached)
{
    EXPECT_EXIT(
        {
            if (openPainted() == nullptr)
                std::_Exit(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), noReport());
}

// Twenty times: whether the editor writes while the server closes its
// connection is a matter of timing. Every other run the server shuts down
// as at the end of a session (destroying the windows while the editor
// runs), the others it is killed.
TEST_F(EditorX11EndTest, TheXServerIsKilledWithTheViewOpenAndTheHostExits)
{
    for (int run = 0; run < 20; ++run) {
        const bool shutsDown = run % 2 == 0;
        SCOPED_TRACE("run " + std::to_string(run) + (shutsDown ? ": shut down" : ": killed"));
        EXPECT_EXIT(
            {
                CAudioWrapperVST3Editor* view = openInChildHost();
                if (shutsDown)
                    server->terminate();
                else
                    server->kill();
                if (!waitForLoss(view))
                    std::_Exit(4);
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), noReport());
    }
}

// What the editor may do after its server died and before it read the loss:
// each writes to the dead socket (a request, a round trip) and must neither
// signal nor stop the host from going on and exiting.
TEST_F(EditorX11EndTest, WritingToADeadServerRaisesNoSigPipe)
{
    struct CAct {
        const char* what;
        std::function<void(CAudioWrapperVST3Editor*)> act;
    };
    const CAct acts[] = {
        {"a repaint",
         [](CAudioWrapperVST3Editor* view) {
             CPlatformUI::instance().requestRedraw(view->getWindowRenderer()->getContentView(), CUIRect{0, 0, 20, 20});
         }},
        {"the pointer asked", [](CAudioWrapperVST3Editor*) { CPlatformUI::instance().pointerPosition(); }},
        {"the pointer moved", [](CAudioWrapperVST3Editor*) { CPlatformUI::instance().warpPointer(CUIPoint{5, 5}); }},
        {"text copied", [](CAudioWrapperVST3Editor*) { CClipboard::instance().setText("copied"); }},
    };
    for (const CAct& a : acts) {
        SCOPED_TRACE(a.what);
        EXPECT_EXIT(
            {
                CAudioWrapperVST3Editor* view = openInChildHost();
                server->kill();
                a.act(view);
                a.act(view); // the connection is known broken now
                if (!waitForLoss(view))
                    std::_Exit(4);
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), noReport());
    }
}

TEST_F(EditorX11EndTest, TheHostRemovesTheViewAfterTheXServerWent)
{
    ASSERT_TRUE(useOwnServer()) << "Xvfb cannot be started";
    CAudioWrapperVST3Editor* view = openPainted();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(killServerAndWait(view));
    EXPECT_EQ(backend() != nullptr && backend()->connected(), false);
    // What the loss posted runs before the host comes to remove the view:
    // the main window's renderer may release itself meanwhile, and the view
    // must not reach it afterwards.
    frame.pollUntil([&] { return view->getWindowRenderer() == nullptr; }, 500);
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(CVST3EditorWindowing::editorCount(), 0);
    EXPECT_EQ(backend(), nullptr);
}
