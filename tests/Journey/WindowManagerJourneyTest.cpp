// The editor's own windows as a window manager handles them, at content
// scale 1 and 2: a window the user moved through the window manager takes
// clicks where it now is, and opens there again; the window-drag frame
// (the title area) moves its window and brings it back onto the screen on
// release; each window carries its name; and with the editor in each corner
// of the screen the windows it opens lie wholly on the screen.
#include "Journey/JourneyHarness.h"

#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Platform/CPlatformUI.h"
#include "support/ZelTest.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace zel;
using namespace zel::test::journey;

namespace {

constexpr char kColoursTitle[] = "UI Color Editor";
constexpr char kColoursButton[] = ".c.settings.colors.options";
constexpr char kOversampling[] = ".c.settings.oversampling.selector";
// The records of where the user left the windows.
const char* const kStoredPlaces[] = {"winpos-plugin-settings", "winpos-settings-uicolor-editor",
                                     "winpos-plugin-preset-manager"};
// Where the host's window goes for the rows that move windows: the
// information window opens on the screen around it at either scale, with
// room to its left for the report's move.
constexpr CUIPoint kHostAt{200, 150};
// A move smaller than this (points) would not tell an old place from the new.
constexpr double kLeastMove = 20.0;

class WindowManagerJourney : public JourneyTest {
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        forgetStoredPlaces();
    }
    void TearDown() override
    {
        forgetStoredPlaces();
        editor().forgetClosedWindows();
        JourneyTest::TearDown();
    }

    static void forgetStoredPlaces()
    {
        for (const char* name : kStoredPlaces)
            CAppData::writeString(CAppData::local(), CString(name), CString(), nullptr);
    }
    static CUIRect visible()
    {
        const std::vector<CScreenInfo> screens = CPlatformUI::instance().screens();
        return screens.empty() ? CUIRect{} : screens.front().visibleFrame;
    }
    // Closes the window as its close button does, wherever it lies.
    void closeWindow(const std::string& window)
    {
        auto* renderer = editor().find<CWindowRenderer>(window + ".window-renderer");
        ASSERT_NE(renderer, nullptr);
        ASSERT_OK(renderer->runEvent(CString("close-window")));
        editor().settle(10);
        editor().forgetClosedWindows();
    }
    // The button of the oversampling selector titled `title`.
    std::string oversamplingButton(const std::string& window, const char* title) const
    {
        CObject* selector = editor().find(window + kOversampling);
        for (int32_t i = 0; selector != nullptr && i < selector->getChildCount(); ++i)
            if (selector->getChild(i)->getAttrString(CString("title")).toStdString() == title)
                return window + kOversampling + "." + selector->getChild(i)->getName().toStdString();
        return window + kOversampling + ".none";
    }
    // Clicks the selector's button `title` and expects it chosen.
    void chooseOversampling(const std::string& window, const char* title, const char* index)
    {
        SCOPED_TRACE(title);
        editor().click(editor().centre(oversamplingButton(window, title)));
        editor().settle(4);
        EXPECT_EQ(editor().attr(window + kOversampling, "active-button"), index);
    }
    // The window knows where the system has it: its own position and the
    // one it starts drags and stores from.
    void expectKnowsWhereItIs(const std::string& window) const
    {
        const CViewRect w = editor().rect(window);
        CWindowRenderer* renderer = editor().windowOf(window);
        ASSERT_NE(renderer, nullptr);
        for (const char* name : {"x", "actual-x"})
            EXPECT_NEAR(renderer->getAttrDouble(CString(name)), w.x, 1.0) << name;
        for (const char* name : {"y", "actual-y"})
            EXPECT_NEAR(renderer->getAttrDouble(CString(name)), w.y, 1.0) << name;
    }
    // The window lies wholly on the visible frame.
    static void expectOnScreen(const CViewRect& w)
    {
        const CUIRect vis = visible();
        EXPECT_GE(w.x, vis.x - 0.5);
        EXPECT_GE(w.y, vis.y - 0.5);
        EXPECT_LE(w.x + w.width, vis.x + vis.width + 0.5);
        EXPECT_LE(w.y + w.height, vis.y + vis.height + 0.5);
    }

    void aMovedWindowTakesClicksWhereItIs()
    {
        const bool hostMoved = editor().moveHostWindow(kHostAt);
        const std::string info = editor().openWindow(kInfoTitle, kInfoButton);
        ASSERT_FALSE(info.empty());
        editor().settle(8);
        // Left as in the report, then right and down; each kept on the
        // screen, where a window manager keeps a window it is asked to move.
        const struct {
            const char* label;
            double dx, dy;
        } moves[] = {{"100 points left", -100, 0}, {"right and down", 150, 90}};
        for (const auto& m : moves) {
            SCOPED_TRACE(m.label);
            const CViewRect before = editor().rect(info);
            const CUIRect vis = visible();
            const CUIPoint to{std::clamp(before.x + m.dx, vis.x, vis.x + vis.width - before.width),
                              std::clamp(before.y + m.dy, vis.y, vis.y + vis.height - before.height)};
            ASSERT_GE(std::max(std::fabs(to.x - before.x), std::fabs(to.y - before.y)), kLeastMove);
            editor().moveWindowAsUser(info, to);
            const CViewRect after = editor().rect(info);
            ASSERT_NEAR(after.x, to.x, 1.0);
            ASSERT_NEAR(after.y, to.y, 1.0);
            expectKnowsWhereItIs(info);
            chooseOversampling(info, "Lin-Phase", "1");
            chooseOversampling(info, "Min-Phase", "0");
        }
        // It opens again where the user left it.
        const CViewRect left = editor().rect(info);
        closeWindow(info);
        const std::string again = editor().openWindow(kInfoTitle, kInfoButton);
        ASSERT_FALSE(again.empty());
        editor().settle(8);
        const CViewRect reopened = editor().rect(again);
        EXPECT_NEAR(reopened.x, left.x, 1.0);
        EXPECT_NEAR(reopened.y, left.y, 1.0);
        closeWindow(again);
        if (hostMoved)
            editor().moveHostWindow(CUIPoint{0, 0});
        editor().park();
    }

    // Pressing on the title area and moving moves the window with the
    // pointer; released with its top above the screen, it comes back onto it.
    void theTitleAreaDragsItsWindow()
    {
        const bool hostMoved = editor().moveHostWindow(kHostAt);
        const std::string info = editor().openWindow(kInfoTitle, kInfoButton);
        ASSERT_FALSE(info.empty());
        editor().settle(8);
        const CUIRect vis = visible();
        const CViewRect start = editor().rect(info);
        const CUIPoint grip = editor().centre(info + kTitleArea);
        // Room to the left or right, whichever is larger.
        const double room = std::max(start.x - vis.x, vis.x + vis.width - (start.x + start.width));
        const double dx = std::min(room, 60.0) * (start.x - vis.x > vis.x + vis.width - (start.x + start.width) ? -1 : 1);
        editor().drag(grip, CUIPoint{grip.x + dx, grip.y + 30});
        editor().settle(6);
        {
            SCOPED_TRACE("dragged");
            const CViewRect moved = editor().rect(info);
            EXPECT_NEAR(moved.x, start.x + dx, 2.0);
            EXPECT_NEAR(moved.y, start.y + 30, 2.0);
            expectKnowsWhereItIs(info);
        }
        // Up past the screen's top: back on it at release.
        const CUIPoint grip2 = editor().centre(info + kTitleArea);
        editor().drag(grip2, CUIPoint{grip2.x, grip2.y - (editor().rect(info).y - vis.y) - 40});
        editor().settle(6);
        {
            SCOPED_TRACE("released above the screen");
            const CViewRect back = editor().rect(info);
            EXPECT_NEAR(back.y, vis.y, 1.0);
            expectKnowsWhereItIs(info);
            chooseOversampling(info, "Lin-Phase", "1");
            chooseOversampling(info, "Min-Phase", "0");
        }
        closeWindow(info);
        if (hostMoved)
            editor().moveHostWindow(CUIPoint{0, 0});
        editor().park();
    }

    // With the editor in each corner of the screen's visible frame, the
    // windows it opens (and the colour editor the information window opens)
    // lie wholly on the screen.
    void windowsOpenOnTheScreenFromEachCorner()
    {
        const CUIRect vis = visible();
        const CViewRect main = editor().rect("");
        ASSERT_GT(main.width, 0);
        const struct {
            const char* label;
            CUIPoint at;
        } corners[] = {
            {"top left", {vis.x, vis.y}},
            {"top right", {vis.x + vis.width - main.width, vis.y}},
            {"bottom left", {vis.x, vis.y + vis.height - main.height}},
            {"bottom right", {vis.x + vis.width - main.width, vis.y + vis.height - main.height}},
        };
        for (const auto& corner : corners) {
            SCOPED_TRACE(corner.label);
            if (!editor().moveHostWindow(corner.at))
                FAIL() << "the host window did not move";
            for (const auto& [title, button] : {std::pair{kInfoTitle, kInfoButton}, {kPresetsTitle, kPresetsButton}}) {
                SCOPED_TRACE(title);
                const std::string window = editor().openWindow(title, button);
                ASSERT_FALSE(window.empty());
                editor().settle(8);
                expectOnScreen(editor().rect(window));
                if (std::string(title) == kInfoTitle) {
                    const std::string colours = editor().openWindow(kColoursTitle, window + kColoursButton);
                    ASSERT_FALSE(colours.empty());
                    editor().settle(8);
                    SCOPED_TRACE(kColoursTitle);
                    expectOnScreen(editor().rect(colours));
                    closeWindow(colours);
                }
                closeWindow(window);
            }
        }
        editor().moveHostWindow(CUIPoint{0, 0});
        editor().park();
    }
};

class WindowManagerJourneyAt2 : public WindowManagerJourney {
public:
    static void SetUpTestSuite() { openSuite(2.0); }
};

TEST_F(WindowManagerJourney, AWindowTheUserMovedTakesClicksWhereItIs)
{
    aMovedWindowTakesClicksWhereItIs();
}

TEST_F(WindowManagerJourneyAt2, AWindowTheUserMovedTakesClicksWhereItIs)
{
    aMovedWindowTakesClicksWhereItIs();
}

TEST_F(WindowManagerJourney, TheTitleAreaDragsItsWindowAndReleaseKeepsItOnTheScreen)
{
    theTitleAreaDragsItsWindow();
}

TEST_F(WindowManagerJourneyAt2, TheTitleAreaDragsItsWindowAndReleaseKeepsItOnTheScreen)
{
    theTitleAreaDragsItsWindow();
}

TEST_F(WindowManagerJourney, WindowsOpenWhollyOnTheScreenFromEachCorner)
{
    windowsOpenOnTheScreenFromEachCorner();
}

TEST_F(WindowManagerJourneyAt2, WindowsOpenWhollyOnTheScreenFromEachCorner)
{
    windowsOpenOnTheScreenFromEachCorner();
}

// Each window carries its title as its name (UTF-8 too), the product's
// class, and stays transient for the host's window.
TEST_F(WindowManagerJourney, EachWindowCarriesItsName)
{
    for (const auto& [title, button] : {std::pair{kInfoTitle, kInfoButton}, {kPresetsTitle, kPresetsButton}}) {
        SCOPED_TRACE(title);
        const std::string window = editor().openWindow(title, button);
        ASSERT_FALSE(window.empty());
        editor().settle(4);
        const CJourneyEditor::CDesktopNames names = editor().windowNames(window);
        EXPECT_EQ(names.name, title);
        EXPECT_EQ(names.netName, title);
        EXPECT_EQ(names.netNameType, "UTF8_STRING");
        EXPECT_NE(names.className.find(CApplication::productName().toStdString()), std::string::npos);
        EXPECT_TRUE(names.transient);
        closeWindow(window);
    }
}

} // namespace
