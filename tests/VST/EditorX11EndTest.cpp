// How the editor's X11 side ends when the host does not close it first: the
// process exits with the view attached, the X server goes away with the view
// open (then the process exits, or the host removes the view). Each runs
// under the sanitizers and must end without a report; the exits run in a
// child process of their own (a fresh run of this program).
#include "VST/EditorX11Fixture.h"

#include "CXvfbServer.h"

#include <gmock/gmock.h>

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
    // Kills the server and runs the host's loop until the editor let go of
    // it: the main window without a view (it closed its window), no handler
    // of the editor's left in the run loop.
    bool killServerAndWait(CAudioWrapperVST3Editor* view)
    {
        server->kill();
        return frame.pollUntil(
                   [&] {
                       return view->getWindowRenderer() != nullptr &&
                              view->getWindowRenderer()->getContentView() == kNoView;
                   },
                   kWaitMs) &&
               frame.handlers.empty();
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

TEST_F(EditorX11EndTest, TheXServerIsKilledWithTheViewOpenAndTheHostExits)
{
    EXPECT_EXIT(
        {
            if (!useOwnServer())
                std::_Exit(2);
            CAudioWrapperVST3Editor* view = openPainted();
            if (view == nullptr)
                std::_Exit(3);
            if (!killServerAndWait(view))
                std::_Exit(4);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), noReport());
}

TEST_F(EditorX11EndTest, TheHostRemovesTheViewAfterTheXServerWent)
{
    ASSERT_TRUE(useOwnServer()) << "Xvfb cannot be started";
    CAudioWrapperVST3Editor* view = openPainted();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(killServerAndWait(view));
    EXPECT_EQ(backend() != nullptr && backend()->connected(), false);
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(CVST3EditorWindowing::editorCount(), 0);
    EXPECT_EQ(backend(), nullptr);
}
