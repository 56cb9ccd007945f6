// Where the editor's windows open leaves what opened them in reach:
// Settings opens below the editor's title bar, so that the gear (which
// toggles it) and the other buttons there stay uncovered and a second
// click on the gear closes it; the windows opened from Settings open
// beside it, on its other side when the screen has no room, and cover none
// of its buttons; and the second click of a double click whose first
// click opened a window under the pointer presses nothing in that window.
// Headless, on X11 and under openbox (journey.X11WindowManager).
#include "Journey/JourneyHarness.h"

#include "Core/CAppData.h"
#include "UI/Windows/CWindowSharedData.h"

#include <string>
#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

const char* const kStoredPlaces[] = {"winpos-plugin-settings", "winpos-settings-global-settings",
                                     "winpos-settings-uicolor-editor", "winpos-settings-whatsnew"};
constexpr CUIPoint kEditorInTheMiddle{300, 300};

// The title bar's buttons.
const char* const kTitleBarButtons[] = {
    "window-title.settings",       "window-title.show-hints-switch", "window-title.button-popup-presets-main",
    "window-title.button-popup-presets-quick", "window-title.history.button-undo",
    "window-title.history.button-redo", "window-title.ab", "window-title.ab-copy", "window-title.quality-selector",
    "window-title.audio-bypass-switch"};
// Settings' buttons that open a window or a dialog.
const char* const kSettingsButtons[] = {".c.about.whatsnew",        ".c.settings.global",
                                        ".c.settings.colors.selector", ".c.settings.colors.save",
                                        ".c.settings.colors.load",  ".c.settings.colors.options"};

bool overlaps(const CViewRect& a, const CViewRect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

CUIRect visibleFrame()
{
    const std::vector<CScreenInfo> screens = CPlatformUI::instance().screens();
    return screens.empty() ? CUIRect{} : screens.front().visibleFrame;
}

class WindowManagerReachJourney : public JourneyTest {
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        forgetStoredPlaces();
    }
    void TearDown() override
    {
        for (const char* title : {"Global Settings", "ZDR-330 Version Change History", "UI Color Editor", kInfoTitle})
            if (const std::string window = editor().windowTitled(title); !window.empty())
                editor().closeAsCloseButton(window);
        forgetStoredPlaces();
        editor().moveHostWindow(CUIPoint{0, 0});
        editor().forgetClosedWindows();
        JourneyTest::TearDown();
    }
    static void forgetStoredPlaces()
    {
        for (const char* name : kStoredPlaces)
            for (CAppData* store : {CAppData::local(), CAppData::global()})
                CAppData::writeString(store, CString(name), CString(), nullptr);
    }
};

TEST_F(WindowManagerReachJourney, SettingsLeavesTheTitleBarInReachAndASecondClickOnTheGearClosesIt)
{
    ASSERT_TRUE(editor().moveHostWindow(kEditorInTheMiddle));
    const std::string info = editor().openWindow(kInfoTitle, kInfoButton);
    ASSERT_FALSE(info.empty());
    editor().settle(8);
    const CViewRect settings = editor().rect(info);
    for (const char* button : kTitleBarButtons)
        EXPECT_FALSE(overlaps(settings, editor().rect(button))) << button << " is covered";
    editor().click(editor().centre(kInfoButton));
    editor().settle(8);
    EXPECT_TRUE(editor().windowTitled(kInfoTitle).empty()) << "the gear did not close Settings";
}

TEST_F(WindowManagerReachJourney, AWindowOpenedFromSettingsCoversNoneOfItsButtons)
{
    const struct {
        const char* title;
        const char* button;
    } windows[] = {{"Global Settings", ".c.settings.global"},
                   {"ZDR-330 Version Change History", ".c.about.whatsnew"},
                   {"UI Color Editor", ".c.settings.colors.options"}};
    const CUIRect vis = visibleFrame();
    const double editorWidth = editor().rect("").width;
    // In the middle, and at the screen's right edge, where the right side
    // has no room.
    for (const CUIPoint at : {kEditorInTheMiddle, CUIPoint{vis.x + vis.width - editorWidth, kEditorInTheMiddle.y}}) {
        SCOPED_TRACE(at.x);
        ASSERT_TRUE(editor().moveHostWindow(at));
        const std::string info = editor().openWindow(kInfoTitle, kInfoButton);
        ASSERT_FALSE(info.empty());
        editor().settle(8);
        for (const auto& w : windows) {
            SCOPED_TRACE(w.title);
            const std::string window = editor().openWindow(w.title, info + w.button);
            ASSERT_FALSE(window.empty());
            editor().settle(8);
            const CViewRect placed = editor().rect(window);
            for (const char* button : kSettingsButtons)
                EXPECT_FALSE(overlaps(placed, editor().rect(info + button))) << button << " is covered";
            EXPECT_GE(placed.x, vis.x - 1);
            EXPECT_LE(placed.x + placed.width, vis.x + vis.width + 1);
            editor().closeAsCloseButton(window);
        }
        editor().closeAsCloseButton(info);
        forgetStoredPlaces();
    }
}

// The editor at the screen's bottom: Settings, kept on the screen, opens
// over the gear. The user double-clicks the gear, the second click after
// Settings has shown: it is not a press in Settings.
TEST_F(WindowManagerReachJourney, TheSecondClickOfADoubleClickPressesNothingInTheWindowItsFirstOpened)
{
    const CUIRect vis = visibleFrame();
    const double editorHeight = editor().rect("").height;
    ASSERT_TRUE(editor().moveHostWindow(CUIPoint{kEditorInTheMiddle.x, vis.y + vis.height - editorHeight}));
    const CUIPoint gear = editor().centre(kInfoButton);
    // A loaded machine can stretch the two clicks past the double-click
    // time; such a pair is two clicks and is tried again.
    constexpr int kTries = 5;
    std::string info;
    bool doubleClicked = false;
    for (int i = 0; i < kTries && !doubleClicked; ++i) {
        if (!info.empty())
            editor().closeAsCloseButton(info);
        doubleClicked =
            editor().doubleClickSeeingTheFirst(gear, [] { return !editor().windowTitled(kInfoTitle).empty(); });
        editor().settle(8);
        info = editor().windowTitled(kInfoTitle);
    }
    ASSERT_TRUE(doubleClicked) << "no try made a double click within its time";
    ASSERT_FALSE(info.empty()) << "Settings did not open";
    const CViewRect settings = editor().rect(info);
    ASSERT_TRUE(gear.x >= settings.x && gear.x < settings.x + settings.width && gear.y >= settings.y &&
                gear.y < settings.y + settings.height)
        << "Settings does not cover the gear here";
    CWindowSharedData* shared = editor().renderer()->getSharedData();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->getLastPressedWindow(), editor().renderer()) << "the second click pressed Settings";
}

} // namespace
