// Where the editor's windows open, at content scale 1 and 2: the
// information window below the editor's title bar, centred on the editor,
// the colour editor beside the information window (their "bottom-center"
// and "right" alignments; on the other side when the screen has no room on
// the right), each kept below the screen's visible top also when the
// editor sits in the screen's corner, and the screen showing each window
// there.
#include "Journey/JourneyHarness.h"

#include "Core/CAppData.h"
#include "Platform/CPlatformUI.h"
#include "support/ZelTest.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace zel;
using namespace zel::test::journey;

namespace {

constexpr char kEditorTitle[] = "UI Color Editor";
constexpr char kEditorButton[] = ".c.settings.colors.options";
// On X11 the host's window moves here first, so that the information
// window fits on the screen (1600 x 1200 pixels) at either scale: 680
// points wide and centred on the editor (542), it starts at the screen's
// left edge (the server shows only whole windows' pixels).
constexpr CUIPoint kHostAt{69, 150};
// The records of where the user left them (relative to the window that
// opened each): while one holds a place, the window opens there instead.
const char* const kStoredPlaces[] = {"winpos-plugin-settings", "winpos-settings-uicolor-editor"};
// The share of a window's central block that the screen must show as the
// window draws it.
constexpr double kShownShare = 0.9;

class WindowPlacementJourney : public JourneyTest {
protected:
    static CUIRect visibleFrame()
    {
        const std::vector<CScreenInfo> screens = CPlatformUI::instance().screens();
        return screens.empty() ? CUIRect{} : screens.front().visibleFrame;
    }
    // The information window: centred on the editor below its title bar
    // (the gear's bottom), never above the screen's visible top.
    void expectBelowTheTitleBar(const std::string& window) const
    {
        const CViewRect w = editor().rect(window);
        const CViewRect o = editor().rect("");
        const CViewRect gear = editor().rect(kInfoButton);
        EXPECT_NEAR(w.x + w.width / 2, o.x + o.width / 2, 1.0);
        EXPECT_NEAR(w.y, std::max(gear.y + gear.height, visibleFrame().y), 1.0);
    }
    // The window at `window` beside the window at `opener`, top-aligned
    // with it: on its right, else on its left, else as far right as the
    // screen lets it.
    void expectBeside(const std::string& window, const std::string& opener) const
    {
        const CViewRect w = editor().rect(window);
        const CViewRect o = editor().rect(opener);
        const CUIRect visible = visibleFrame();
        const double right = o.x + o.width, left = o.x - w.width;
        if (right + w.width <= visible.x + visible.width)
            EXPECT_NEAR(w.x, right, 1.0) << "on the right";
        else if (left >= visible.x)
            EXPECT_NEAR(w.x, left, 1.0) << "on the left";
        else
            EXPECT_NEAR(w.x, visible.x + visible.width - w.width, 1.0) << "at the screen's right edge";
        EXPECT_NEAR(w.y, std::max(o.y, visible.y), 1.0);
    }
    // The screen shows the window's own pixels where the window is: a block
    // at its centre.
    void expectOnScreenWhereItIs(const std::string& window) const
    {
        CUIPoint origin;
        const CJourneyEditor::CPicture screen = editor().screen(origin);
        const CJourneyEditor::CPicture own = editor().picture(window);
        ASSERT_GT(screen.width, 0);
        ASSERT_GT(own.width, 0);
        const CViewRect w = editor().rect(window);
        const double s = editor().contentScale();
        const int32_t half = int32_t(20 * s);
        int same = 0, all = 0;
        for (int32_t y = own.height / 2 - half; y < own.height / 2 + half; ++y)
            for (int32_t x = own.width / 2 - half; x < own.width / 2 + half; ++x) {
                const int32_t sx = int32_t(std::lround((w.x - origin.x) * s)) + x;
                const int32_t sy = int32_t(std::lround((w.y - origin.y) * s)) + y;
                ++all;
                if (sx < 0 || sy < 0 || sx >= screen.width || sy >= screen.height)
                    continue;
                const size_t i = (size_t(y) * size_t(own.width) + size_t(x)) * 3;
                const size_t j = (size_t(sy) * size_t(screen.width) + size_t(sx)) * 3;
                same += own.rgb[i] == screen.rgb[j] && own.rgb[i + 1] == screen.rgb[j + 1] &&
                        own.rgb[i + 2] == screen.rgb[j + 2];
            }
        EXPECT_GE(same, int(all * kShownShare)) << "of " << all;
    }

    static void forgetStoredPlaces()
    {
        for (const char* name : kStoredPlaces)
            CAppData::writeString(CAppData::local(), CString(name), CString(), nullptr);
    }
    void closeWindow(const std::string& window)
    {
        auto* renderer = editor().find<CWindowRenderer>(window + ".window-renderer");
        ASSERT_NE(renderer, nullptr);
        ASSERT_OK(renderer->runEvent(CString("close-window")));
        editor().settle(10);
    }

    void windowsOpenWhereTheirOpenersStayInReach()
    {
        forgetStoredPlaces();
        const bool moved = editor().moveHostWindow(kHostAt);
        const std::string info = editor().openWindow(kInfoTitle, kInfoButton);
        ASSERT_FALSE(info.empty());
        editor().settle(8);
        {
            SCOPED_TRACE(kInfoTitle);
            expectBelowTheTitleBar(info);
            expectOnScreenWhereItIs(info);
        }
        const std::string colours = editor().openWindow(kEditorTitle, info + kEditorButton);
        ASSERT_FALSE(colours.empty());
        editor().settle(8);
        {
            SCOPED_TRACE(kEditorTitle);
            expectBeside(colours, info);
            expectOnScreenWhereItIs(colours);
        }
        closeWindow(colours);
        closeWindow(info);
        EXPECT_TRUE(editor().windowTitled(kInfoTitle).empty());
        forgetStoredPlaces();
        if (moved)
            editor().moveHostWindow(CUIPoint{0, 0});
        editor().park();
    }

    // With the editor in the screen's top-left corner (the host window
    // moved there) the aligned places may lie partly left of the screen:
    // each window comes right onto it as far as it fits, below its visible
    // top, and the screen shows it there.
    void windowsAtTheScreensCornerStayOnIt()
    {
        forgetStoredPlaces();
        editor().moveHostWindow(CUIPoint{0, 0});
        const std::vector<CScreenInfo> screens = CPlatformUI::instance().screens();
        ASSERT_FALSE(screens.empty());
        const CUIRect& visible = screens.front().visibleFrame;
        const std::string info = editor().openWindow(kInfoTitle, kInfoButton);
        ASSERT_FALSE(info.empty());
        editor().settle(8);
        const std::string colours = editor().openWindow(kEditorTitle, info + kEditorButton);
        ASSERT_FALSE(colours.empty());
        editor().settle(8);
        for (const std::string& window : {info, colours}) {
            SCOPED_TRACE(window);
            const CViewRect w = editor().rect(window);
            EXPECT_GE(w.x, visible.x - 0.5);
            EXPECT_GE(w.y, visible.y - 0.5);
        }
        expectOnScreenWhereItIs(colours);
        closeWindow(colours);
        closeWindow(info);
        forgetStoredPlaces();
        editor().park();
    }
};

class WindowPlacementJourneyAt2 : public WindowPlacementJourney {
public:
    static void SetUpTestSuite() { openSuite(2.0); }
};

TEST_F(WindowPlacementJourney, TheInformationAndColourWindowsOpenWhereTheirOpenersStayInReach)
{
    windowsOpenWhereTheirOpenersStayInReach();
}

TEST_F(WindowPlacementJourneyAt2, TheInformationAndColourWindowsOpenWhereTheirOpenersStayInReach)
{
    windowsOpenWhereTheirOpenersStayInReach();
}

TEST_F(WindowPlacementJourney, AtTheScreensCornerTheWindowsKeepTheirTopsOnTheScreen)
{
    windowsAtTheScreensCornerStayOnIt();
}

TEST_F(WindowPlacementJourneyAt2, AtTheScreensCornerTheWindowsKeepTheirTopsOnTheScreen)
{
    windowsAtTheScreensCornerStayOnIt();
}

} // namespace
