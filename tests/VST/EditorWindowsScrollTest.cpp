// The scrolled lists of the product's secondary windows (the version
// history, the global settings, the colour editor's colours), scrolled by
// the user with the wheel, the scroller's thumb and its arrows.
#include "UI/Controls/CScrollerBar.h"
#include "UI/Views/CViewArea.h"
#include "VST/EditorWindowsFixture.h"

#include <cmath>
#include <ostream>
#include <string>

using namespace zel;
using namespace zel::test;

namespace {

struct CScrolledList {
    const char* tag;
    const char* list; // the scrolled view, under the window's root
};

std::ostream& operator<<(std::ostream& out, const CScrolledList& c) { return out << c.tag; }

const CScrolledList kLists[] = {
    {"ui:win-whatsnew", ".c.page.text"},
    {"ui:win-global-settings", ".c.list"},
    {"ui:uicolor-editor", ".c.picker.color-selector.frame.list"},
};

enum class Gesture { Wheel, ThumbDrag, ArrowClicks };

class EditorWindowsScroll : public EditorWindowsTest, public ::testing::WithParamInterface<CScrolledList> {
protected:
    void SetUp() override
    {
        EditorWindowsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(attachEditor());
    }
    // Opens the case's window; its renderer, list and bar.
    void open()
    {
        root = openWindow(GetParam().tag, "w");
        ASSERT_NE(root, nullptr);
        window = rendererOf(root);
        ASSERT_NE(window, nullptr);
        list = dynamic_cast<CView*>(root->findObject(CString(GetParam().list)));
        ASSERT_NE(list, nullptr);
        bar = dynamic_cast<CScrollerBar*>(list->findObject(CString(".scroller-v.bar")));
        ASSERT_NE(bar, nullptr);
    }
    void close()
    {
        ASSERT_OK(window->runEvent(CString("close-window")));
        desktop.pumpTicks(3);
    }
    // A point of a view in global points, at fractions of its visible part.
    CUIPoint pointIn(CView* view, double fx, double fy) const
    {
        const CUIRect frame = desktop.ui.frame(window->getContentView());
        const CViewRect r = view->getArea()->getClipRect();
        return CUIPoint{frame.x + r.x + r.width * fx, frame.y + r.y + r.height * fy};
    }
    CUIPoint thumbCentre() const
    {
        const CScrollerLayout::CSpan& body = bar->getLayout().zones[CScrollerLayout::kBodyZone];
        const CUIRect frame = desktop.ui.frame(window->getContentView());
        const CViewRect r = bar->getArea()->getClipRect();
        return CUIPoint{frame.x + r.x + r.width / 2, frame.y + r.y + body.start + body.length / 2};
    }
    double laidOutOffset() const { return list->getArea()->value(CViewArea::Var::scrollOffsetY); }
    double ratio() const { return list->getArea()->value(CViewArea::Var::scrollRatioY); }

    // Repeats the gesture until the list stops moving.
    void scrollToTheEnd(Gesture gesture)
    {
        for (int i = 0; i < 200; ++i) {
            const double before = bar->getThumb().getOffset();
            switch (gesture) {
            case Gesture::Wheel:
                desktop.ui.movePointer(pointIn(list, 0.4, 0.5));
                desktop.ui.wheel(0, -1);
                break;
            case Gesture::ThumbDrag: {
                const CUIPoint from = thumbCentre();
                desktop.ui.drag(from, CUIPoint{from.x, from.y + 30});
                break;
            }
            case Gesture::ArrowClicks:
                desktop.ui.click(pointIn(dynamic_cast<CView*>(list->findObject(CString(".scroller-v.down"))), 0.5,
                                         0.5));
                break;
            }
            desktop.pumpTicks(2);
            if (bar->getThumb().getOffset() <= before)
                break;
        }
        desktop.ui.movePointer(CUIPoint{1919, 1079});
        desktop.pumpTicks(2);
    }

    CView* root = nullptr;
    CWindowRenderer* window = nullptr;
    CView* list = nullptr;
    CScrollerBar* bar = nullptr;
};

// The list holds more than it shows: the thumb is the shown share of it.
TEST_P(EditorWindowsScroll, TheThumbIsTheVisibleShareOfTheList)
{
    ASSERT_NO_FATAL_FAILURE(open());
    const CViewArea* area = list->getArea();
    const double shown = area->getClipRect().height / area->getFrameRect().height;
    EXPECT_LT(ratio(), 0.9);
    EXPECT_NEAR(ratio(), shown, 0.01);
    EXPECT_NEAR(bar->getThumb().getRatio(), ratio(), 1e-9);
    const CScrollerLayout::CSpan& body = bar->getLayout().zones[CScrollerLayout::kBodyZone];
    EXPECT_NEAR(body.length / bar->getLength(), std::max(ratio(), bar->getThumb().getDisplayedLength()), 0.02);
    EXPECT_DOUBLE_EQ(laidOutOffset(), 0.0);
    close();
}

// The wheel, a drag of the thumb and clicks on the down arrow each bring the
// end of the list into view, and the list is laid out there.
TEST_P(EditorWindowsScroll, EachGestureBringsTheLastEntryIntoView)
{
    for (const Gesture gesture : {Gesture::Wheel, Gesture::ThumbDrag, Gesture::ArrowClicks}) {
        SCOPED_TRACE(int(gesture));
        ASSERT_NO_FATAL_FAILURE(open());
        ASSERT_LT(ratio(), 0.9);
        scrollToTheEnd(gesture);
        EXPECT_NEAR(bar->getThumb().getOffset(), 1.0 - ratio(), 1e-6);
        EXPECT_NEAR(laidOutOffset(), 1.0 - ratio(), 1e-6);
        // The content's bottom is the bottom of what is shown.
        const CViewArea* area = list->getArea();
        EXPECT_NEAR(area->getFrameRect().y + area->getFrameRect().height,
                    area->getClipRect().y + area->getClipRect().height, 1.0);
        close();
    }
}

// The up arrow and the wheel upwards come back to the top.
TEST_P(EditorWindowsScroll, TheUpArrowAndTheWheelComeBackToTheTop)
{
    ASSERT_NO_FATAL_FAILURE(open());
    scrollToTheEnd(Gesture::Wheel);
    ASSERT_GT(bar->getThumb().getOffset(), 0.05);
    desktop.ui.click(pointIn(dynamic_cast<CView*>(list->findObject(CString(".scroller-v.up"))), 0.5, 0.5));
    desktop.pumpTicks(2);
    EXPECT_LT(bar->getThumb().getOffset(), 1.0 - ratio() - 1e-3);
    for (int i = 0; i < 60 && bar->getThumb().getOffset() > 0.0; ++i) {
        desktop.ui.movePointer(pointIn(list, 0.4, 0.5));
        desktop.ui.wheel(0, 1);
        desktop.pumpTicks(2);
    }
    EXPECT_EQ(bar->getThumb().getOffset(), 0.0);
    EXPECT_EQ(laidOutOffset(), 0.0);
    close();
}

INSTANTIATE_TEST_SUITE_P(Lists, EditorWindowsScroll, ::testing::ValuesIn(kLists),
                         [](const ::testing::TestParamInfo<CScrolledList>& info) {
                             std::string name = info.param.tag + 3;
                             for (char& ch : name)
                                 if (ch == '-')
                                     ch = '_';
                             return name;
                         });

} // namespace
