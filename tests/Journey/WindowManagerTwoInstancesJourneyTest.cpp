// Two instances of the effect in one host process, each with its editor in
// a host window of its own and its windows open: every window belongs to
// its own instance's host window (transient for it, hidden and shown with
// it, the keyboard given back to it), whichever instance opened first, and
// the host closing one instance's window leaves the other's as they were.
#include "Journey/JourneyHarness.h"

#include "Platform/PrivateKeyCodes.h"

#include "CProbe.h"

#include <memory>
#include <string>

using namespace zel;
using namespace zel::test::journey;

namespace {

class WindowManagerTwoInstancesJourney : public ::testing::Test {
protected:
    struct CInstance {
        CJourneyHost host;
        std::unique_ptr<CJourneyEditor> editor = std::make_unique<CJourneyEditor>(currentPass());
        std::string manager, settings; // the open windows' paths
    };

    void SetUp() override
    {
        std::string error;
        if (!first_.host.open(error) || !first_.editor->open(first_.host, 1.0, error)) {
            if (currentPass() == Pass::X11 && error.find("display") != std::string::npos)
                GTEST_SKIP() << error;
            FAIL() << "the first editor did not open: " << error;
        }
        ASSERT_TRUE(second_.host.open(error) && second_.editor->openBeside(*first_.editor, second_.host, error))
            << "the second editor did not open: " << error;
    }
    void TearDown() override
    {
        // The second shares the first's desktop: it goes first.
        second_.editor->close();
        first_.editor->close();
    }

    // Opens the Preset Manager and Settings of the instance.
    static void openWindows(CInstance& instance)
    {
        CJourneyEditor& editor = *instance.editor;
        instance.manager = editor.openWindow(kPresetsTitle, kPresetsButton);
        instance.settings = editor.openWindow(kInfoTitle, kInfoButton);
        ASSERT_FALSE(instance.manager.empty());
        ASSERT_FALSE(instance.settings.empty());
        editor.settle(8);
        editor.park();
    }
    // Each of the instance's windows is transient for its own host window.
    static void expectOwnHost(const CInstance& instance, const char* label)
    {
        for (const std::string& window : {instance.manager, instance.settings}) {
            SCOPED_TRACE(window);
            EXPECT_TRUE(instance.editor->isTransientFor(window, "")) << label << ": transient for another window";
        }
    }

    CInstance first_, second_;
};

TEST_F(WindowManagerTwoInstancesJourney, EachInstancesWindowsBelongToItsOwnHostWindow)
{
    CJourneyEditor& second = *second_.editor;
    // The second instance's read-out takes the keyboard for an edit and
    // gives it back to its own host's window (with no window manager, where
    // the keyboard was on no window in particular).
    const std::string readout = paths::bandGroup("column-lo") + ".readout";
    second.click(second.centre(readout));
    second.settle(6);
    second.key(PrivateKey::kEscape);
    second.settle(6);
    if (second.pass() == Pass::X11 && !second.underWindowManager()) {
        EXPECT_EQ(second.probe()->inputFocus(), second.hostWindow()) << "the keyboard went to another host's window";
    }

    openWindows(second_);
    openWindows(first_);
    expectOwnHost(first_, "the first instance");
    expectOwnHost(second_, "the second instance");
    CUIPoint origin;
    first_.editor->savePicture("two-instances", first_.editor->screen(origin));

    // The host hides the first instance's window: only its windows go.
    using State = CJourneyEditor::HostWindowState;
    ASSERT_TRUE(first_.editor->setHostWindowState(State::Unmapped));
    EXPECT_TRUE(first_.editor->settleUntil(
        [&] { return !first_.editor->isWindowShown(first_.manager) && !first_.editor->isWindowShown(first_.settings); },
        50))
        << "the first instance's windows stayed on the screen";
    second.settle(4);
    EXPECT_TRUE(second.isWindowShown(second_.manager)) << "the second instance's Preset Manager went with it";
    EXPECT_TRUE(second.isWindowShown(second_.settings)) << "the second instance's Settings went with it";

    // The host closes the first instance's window (removes its view, then
    // destroys the window): the second instance's windows stay its own.
    first_.editor->close();
    second.settle(8);
    expectOwnHost(second_, "after the first instance's window closed");
    EXPECT_TRUE(second.isWindowShown(second_.manager));
    second.closeAsCloseButton(second_.settings);
    second_.settings = second.openWindow(kInfoTitle, kInfoButton);
    ASSERT_FALSE(second_.settings.empty());
    second.settle(8);
    EXPECT_TRUE(second.isTransientFor(second_.settings, "")) << "reopened Settings is transient for another window";

    // Then the second.
    second.close();
    EXPECT_FALSE(second.isOpen());
}

} // namespace
