// The secondary windows as a user uses them: the scrolled lists of the
// version history, the global settings and the colour editor (wheel, thumb
// and arrows), and the title bar's "?" switch of the status line's hints.
#include "Journey/JourneyHarness.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Views/CViewArea.h"

#include <algorithm>
#include <string>

using namespace zel;
using namespace zel::test::journey;

namespace {

constexpr char kStatus[] = "c.window-status.frame.label";
constexpr char kHintsSwitch[] = "window-title.show-hints-switch";
constexpr char kInfoTitle[] = "Information and Settings";

class WindowsJourney : public JourneyTest {
protected:
    // Clicks the view at `path` and lets the editor answer.
    void clickOn(const std::string& path)
    {
        editor().click(editor().centre(path));
        editor().settle(6);
    }
    // Opens the information window from the title bar and, from a button of
    // it, the window titled `title`; the window's path, empty when it did
    // not open.
    std::string openFromInfo(const char* button, const char* title)
    {
        if (editor().windowTitled(kInfoTitle).empty())
            clickOn("window-title.settings");
        const std::string info = editor().windowTitled(kInfoTitle);
        if (info.empty())
            return {};
        clickOn(info + button);
        return editor().windowTitled(title);
    }
};

// --- hints

TEST_F(WindowsJourney, TheHintsSwitchDecidesWhetherHoveringLoShowsItsHint)
{
    const std::string lo = paths::bandGroup("column-lo") + ".knob-base";
    const auto statusOverLo = [&] {
        editor().moveTo(editor().centre("window-title.label"));
        editor().settle();
        editor().moveTo(editor().centre(lo));
        editor().settle();
        return editor().text(kStatus);
    };
    const std::string hint = statusOverLo();
    ASSERT_FALSE(hint.empty()) << "hints are on when the editor opens";
    struct Row {
        const char* step;
        bool shown;
    } rows[] = {{"hints off", false}, {"still off", false}, {"hints on", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.step);
        if (std::string(r.step) != "still off")
            clickOn(kHintsSwitch);
        EXPECT_EQ(statusOverLo(), r.shown ? hint : "");
    }
    editor().park();
}

// --- scrolled lists

struct CListRow {
    const char* button; // in the information window
    const char* title;  // of the window it opens
    const char* list;   // the scrolled view in that window
    bool thumbDrags;    // the settings list's thumb does not follow a drag yet
};

// The settings and colour lists scroll the same way through the product's
// tree (tests/VST/EditorWindowsScrollTest.cpp); here the history, opened
// once, with each gesture in turn.
const CListRow kLists[] = {
    {".c.about.whatsnew", "ZDR-330 Version Change History", ".c.page.text", true},
};

enum class Gesture { Wheel, ThumbDrag, ArrowClicks };

TEST_F(WindowsJourney, EveryGestureOfTheScrollerBringsTheLastEntryIntoView)
{
    for (const CListRow& row : kLists) {
        for (const Gesture gesture : {Gesture::Wheel, Gesture::ThumbDrag, Gesture::ArrowClicks}) {
            if (gesture == Gesture::ThumbDrag && !row.thumbDrags)
                continue;
            SCOPED_TRACE(std::string(row.title) + " gesture " + std::to_string(int(gesture)));
            std::string window = editor().windowTitled(row.title);
            if (window.empty())
                window = openFromInfo(row.button, row.title);
            ASSERT_FALSE(window.empty());
            const std::string list = window + row.list;
            const std::string barPath = list + ".scroller-v.bar";
            auto* bar = editor().find<CScrollerBar>(barPath);
            auto* view = editor().find<CView>(list);
            ASSERT_NE(bar, nullptr);
            ASSERT_NE(view, nullptr);
            const double ratio = view->getArea()->value(CViewArea::Var::scrollRatioY);
            // The thumb is the shown share of the list.
            ASSERT_LT(ratio, 0.9);
            EXPECT_NEAR(ratio, view->getArea()->getClipRect().height / view->getArea()->getFrameRect().height, 0.01);
            for (int i = 0; i < 200; ++i) {
                const double before = bar->getThumb().getOffset();
                switch (gesture) {
                case Gesture::Wheel:
                    editor().wheel(editor().centre(list), -1);
                    break;
                case Gesture::ThumbDrag: {
                    const CViewRect r = editor().rect(barPath);
                    const CScrollerLayout::CSpan& body = bar->getLayout().zones[CScrollerLayout::kBodyZone];
                    const double scale = editor().contentScale();
                    const CUIPoint from{r.x + r.width / 2, r.y + (body.start + body.length / 2) / scale};
                    editor().drag(from, CUIPoint{from.x, from.y + 30});
                    break;
                }
                case Gesture::ArrowClicks:
                    editor().click(editor().centre(list + ".scroller-v.down"));
                    break;
                }
                editor().settle(2);
                if (bar->getThumb().getOffset() <= before)
                    break;
            }
            EXPECT_NEAR(bar->getThumb().getOffset(), 1.0 - ratio, 1e-6);
            EXPECT_NEAR(view->getArea()->value(CViewArea::Var::scrollOffsetY), 1.0 - ratio, 1e-6);
            editor().park();
            // Back to the top for the next gesture.
            for (int i = 0; i < 200 && bar->getThumb().getOffset() > 0.0; ++i) {
                editor().wheel(editor().centre(list), 1);
                editor().settle(2);
            }
            EXPECT_EQ(bar->getThumb().getOffset(), 0.0);
            editor().park();
        }
    }
    // The windows close with the editor at the end of the suite.
}

} // namespace
