// Where the editor's windows open, at content scale 1 and 2: the
// information window centred on the editor, the colour editor centred on
// the information window (their "center" alignment), each kept below the
// screen's visible top also when the editor sits in the screen's corner,
// and the screen showing each window there.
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
// On X11 the host's window moves here first, so that both windows fit on
// the screen (1600 x 1200 pixels) at either scale: the information window,
// 680 points wide and centred on the editor (542), starts at the screen's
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
    // The window at `window` is centred on the window of the view at
    // `opener` ("" the editor), but never above the screen's visible top.
    void expectCentredOn(const std::string& window, const std::string& opener) const
    {
        const CViewRect w = editor().rect(window);
        const CViewRect o = editor().rect(opener);
        EXPECT_NEAR(w.x + w.width / 2, o.x + o.width / 2, 1.0);
        const std::vector<CScreenInfo> screens = CPlatformUI::instance().screens();
        ASSERT_FALSE(screens.empty());
        const CUIRect& visible = screens.front().visibleFrame;
        const double centred = o.y + (o.height - w.height) / 2;
        EXPECT_NEAR(w.y, std::max(centred, visible.y), 1.0);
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

    void windowsOpenCentredOnTheirOpeners()
    {
        forgetStoredPlaces();
        const bool moved = editor().moveHostWindow(kHostAt);
        const std::string info = editor().openWindow(kInfoTitle, kInfoButton);
        ASSERT_FALSE(info.empty());
        editor().settle(8);
        {
            SCOPED_TRACE(kInfoTitle);
            expectCentredOn(info, "");
            expectOnScreenWhereItIs(info);
        }
        const std::string colours = editor().openWindow(kEditorTitle, info + kEditorButton);
        ASSERT_FALSE(colours.empty());
        editor().settle(8);
        {
            SCOPED_TRACE(kEditorTitle);
            expectCentredOn(colours, info);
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
    // moved there) the centred places
    // lie partly above and left of the screen: each window comes down and
    // right onto it as far as it fits, and the screen shows it there.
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

TEST_F(WindowPlacementJourney, TheInformationAndColourWindowsOpenCentredOnTheirOpeners)
{
    windowsOpenCentredOnTheirOpeners();
}

TEST_F(WindowPlacementJourneyAt2, TheInformationAndColourWindowsOpenCentredOnTheirOpeners)
{
    windowsOpenCentredOnTheirOpeners();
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
