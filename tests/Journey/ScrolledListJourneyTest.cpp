// The scrolled lists of the secondary windows as a user scrolls them: the
// version history, the global settings and the colour editor's colours,
// each opened from the information window as a user opens it, at content
// scale 1 and 2. The thumb is the shown share of the list and follows the
// pointer when dragged; the wheel, a drag of the thumb to the bar's end and
// the down arrow (clicked, then held) each bring the last entry into view;
// a drag of the thumb above the bar, the wheel and the up arrow move the
// list back up. Each window is closed with its title bar's close button.
#include "Journey/JourneyHarness.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Views/CViewArea.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

using namespace zel;
using namespace zel::test::journey;

namespace {


struct CListRow {
    const char* button; // in the information window
    const char* title;  // of the window it opens
    const char* list;   // the scrolled view in that window
    const char* last;   // its last entry (a child view), or null for a text view
};

const CListRow kLists[] = {
    {".c.about.whatsnew", "ZDR-330 Version Change History", ".c.page.text", nullptr},
    {".c.settings.global", "Global Settings", ".c.list", ".c.list.dont-show-latency-changes"},
    {".c.settings.colors.options", "UI Color Editor", ".c.picker.color-selector.frame.list", nullptr},
};

class ScrolledListJourney : public JourneyTest {
protected:
    // Opens the row's window from the information window (opened from the
    // title bar when it is not open); the window's path, empty when it did
    // not open.
    std::string open(const CListRow& row)
    {
        const std::string info = editor().openWindow(kInfoTitle, "window-title.settings");
        if (info.empty())
            return {};
        return editor().openWindow(row.title, info + row.button);
    }
    struct CList {
        std::string path;
        CView* view = nullptr;
        CScrollerBar* bar = nullptr;
        std::string barPath() const { return path + ".scroller-v.bar"; }
        // As laid out.
        double offset() const { return view->getArea()->value(CViewArea::Var::scrollOffsetY); }
        double ratio() const { return view->getArea()->value(CViewArea::Var::scrollRatioY); }
        double thumbOffset() const { return bar->getThumb().getOffset(); }
    };

    // The thumb's centre in screen points.
    CUIPoint thumbCentre(const CList& list) const
    {
        const CViewRect r = editor().rect(list.barPath());
        const CScrollerLayout::CSpan& body = list.bar->getLayout().zones[CScrollerLayout::kBodyZone];
        const double pixelsPerPoint = list.bar->getLength() / r.height;
        return CUIPoint{r.x + r.width / 2, r.y + (body.start + body.length / 2) / pixelsPerPoint};
    }

    // Holds the down arrow pressed until the list has reached its end. The
    // repetitions follow the clock, after a hold time: the wait is real time
    // on both passes.
    void holdDownArrow(const CList& list)
    {
        const auto atTheLimit = [&] { return list.thumbOffset() >= 1.0 - list.ratio() - 1e-9; };
        editor().moveTo(editor().centre(list.path + ".scroller-v.down"));
        editor().press();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!atTheLimit() && std::chrono::steady_clock::now() < end) {
            editor().settle(2);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        editor().release();
        editor().settle(2);
        editor().park();
    }
    // Wheel steps until the list stops moving.
    void wheelToTheEnd(const CList& list, int direction)
    {
        double before = -1.0;
        for (int i = 0; i < 100 && list.thumbOffset() != before; ++i) {
            before = list.thumbOffset();
            editor().wheel(editor().centre(list.path), direction);
            editor().settle(2);
        }
        editor().park();
    }

    // The list ends where it is shown, its last entry whole.
    void expectTheEnd(const std::string& window, const CListRow& row, const CList& list) const
    {
        EXPECT_NEAR(list.thumbOffset(), 1.0 - list.ratio(), 1e-6);
        EXPECT_NEAR(list.offset(), 1.0 - list.ratio(), 1e-6);
        const CViewRect shown = editor().shownRect(list.path);
        if (row.last != nullptr) {
            const CViewRect last = editor().shownRect(window + row.last);
            EXPECT_NEAR(last.height, editor().rect(window + row.last).height, 0.5) << "the last entry is cut";
            EXPECT_LE(last.y + last.height, shown.y + shown.height + 0.5);
        } else {
            const CViewArea* area = list.view->getArea();
            EXPECT_NEAR(area->getFrameRect().y + area->getFrameRect().height,
                        area->getClipRect().y + area->getClipRect().height, 1.0);
        }
    }
    void expectTheTop(const CList& list) const
    {
        EXPECT_NEAR(list.thumbOffset(), 0.0, 1e-9);
        EXPECT_NEAR(list.offset(), 0.0, 1e-9);
    }

    void scrollEachList();
};

void ScrolledListJourney::scrollEachList()
{
    for (const CListRow& row : kLists) {
        SCOPED_TRACE(row.title);
        const std::string window = open(row);
        ASSERT_FALSE(window.empty());
        CList list{window + row.list};
        list.view = editor().find<CView>(list.path);
        list.bar = editor().find<CScrollerBar>(list.barPath());
        ASSERT_NE(list.view, nullptr);
        ASSERT_NE(list.bar, nullptr);

        // The thumb is the shown share of the list.
        const CViewArea* area = list.view->getArea();
        ASSERT_LT(list.ratio(), 0.9);
        EXPECT_NEAR(list.ratio(), area->getClipRect().height / area->getFrameRect().height, 0.01);
        EXPECT_NEAR(list.bar->getThumb().getRatio(), list.ratio(), 1e-9);
        const CScrollerLayout::CSpan& body = list.bar->getLayout().zones[CScrollerLayout::kBodyZone];
        EXPECT_NEAR(body.length / list.bar->getLength(),
                    std::max(list.ratio(), list.bar->getThumb().getDisplayedLength()), 0.02);
        expectTheTop(list);

        {
            SCOPED_TRACE("thumb drag");
            // The thumb stays under the pointer, point for point.
            const CUIPoint from = thumbCentre(list);
            editor().moveTo(from);
            editor().press();
            for (const double dy : {4.0, 10.0, 17.0}) {
                editor().moveTo(CUIPoint{from.x, from.y + dy});
                editor().settle(1);
                EXPECT_NEAR(thumbCentre(list).y, from.y + dy, 0.75) << "moved by " << dy;
            }
            // On to beyond the bar's end.
            const CViewRect bar = editor().rect(list.barPath());
            editor().moveTo(CUIPoint{from.x, bar.y + bar.height + 20});
            editor().release();
            editor().settle(2);
            editor().park();
            expectTheEnd(window, row, list);
            // And back above the bar's start.
            editor().drag(thumbCentre(list), CUIPoint{from.x, bar.y - 20});
            editor().park();
            expectTheTop(list);
        }
        {
            SCOPED_TRACE("wheel");
            wheelToTheEnd(list, -1);
            expectTheEnd(window, row, list);
            wheelToTheEnd(list, 1);
            expectTheTop(list);
        }
        {
            SCOPED_TRACE("down arrow");
            // Each click moves the list on by one step, holding it scrolls on.
            for (int click = 1; click <= 2; ++click) {
                const double before = list.thumbOffset();
                editor().click(editor().centre(list.path + ".scroller-v.down"));
                editor().settle(2);
                EXPECT_GT(list.thumbOffset(), before) << "click " << click;
            }
            holdDownArrow(list);
            expectTheEnd(window, row, list);
            const double atTheEnd = list.thumbOffset();
            editor().click(editor().centre(list.path + ".scroller-v.up"));
            editor().settle(2);
            EXPECT_LT(list.thumbOffset(), atTheEnd) << "the up arrow";
            wheelToTheEnd(list, 1);
            expectTheTop(list);
        }
        EXPECT_TRUE(editor().closeWithTitleBar(window)) << "the close button leaves the window open";
    }
    EXPECT_TRUE(editor().closeWithTitleBar(editor().windowTitled(kInfoTitle)));
}

class ScrolledListJourneyAt2 : public ScrolledListJourney {
public:
    static void SetUpTestSuite() { openSuite(2.0); }
};

TEST_F(ScrolledListJourney, EveryGestureOfTheScrollerBringsTheLastEntryIntoView)
{
    scrollEachList();
}

TEST_F(ScrolledListJourneyAt2, EveryGestureOfTheScrollerBringsTheLastEntryIntoView)
{
    scrollEachList();
}

} // namespace
