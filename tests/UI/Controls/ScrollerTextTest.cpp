// Long wrapped text views scrolled end to end through their vertical bar:
// raw wheel and button events run on a window reach the text view or its
// bar through the window's dispatch; the text view forwards the wheel to
// ".scroller-v.bar", and the bar writes the view's "offset-y".
//
// A wheel step on a fixed bar moves the scrolled view the same distance
// whatever its length (100 points at the default precision), at most a page.

#include "UI/Controls/ScrollerInputFixture.h"
#include "UI/Text/TextViewFixture.h"
#include "UI/Views/CGlobalSettings.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zel::test {
namespace {

class ScrollerTextTest : public ScrollerInputTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kTextViewClasses);
        ASSERT_NO_FATAL_FAILURE(ScrollerInputTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(loadFixtureTree(sharedObject, "ScrollerText.xml", treeBytes));
        // The font lives in the shared object, which outlives the editor.
        CObject* font = nullptr;
        ASSERT_OK(sharedObject->addChild(&font, CString(CFontObject::kTag), CString("font"), false));
        ASSERT_OK(font->init());
        fillTestFont(*static_cast<CFontObject*>(font));
    }

    // A text of sixty short words: far more lines than the view shows.
    static CString longText()
    {
        std::string text;
        for (int32_t i = 0; i < 60; ++i)
            text += "word" + std::to_string(i % 10) + " ";
        return CString(text.c_str());
    }
    // Gives `view` the long text, lays it out and lets its bar follow.
    void fill(CTextView* view)
    {
        ASSERT_NE(view, nullptr);
        ASSERT_OK(view->setAttribute(CString("title"), longText()));
        ASSERT_OK(view->getRootView()->updateLayout());
        ASSERT_OK(view->updateScrollRatios());
        ASSERT_LT(view->getAttrDouble(CString("ratio-y")), 0.5);
        ASSERT_EQ(view->getAttrDouble(CString("offset-y")), 0.0);
    }
    static CScrollerBar* barOf(CTextView* view)
    {
        return dynamic_cast<CScrollerBar*>(view->findObject(CString(".scroller-v.bar")));
    }
    // The text view "text" from the template, in the main window.
    CTextView* makeText()
    {
        CObject* made = nullptr;
        EXPECT_OK(rootOfMain()->createChild(&made, CString("test:scroll-text"), CString("text"), false, nullptr,
                                             nullptr));
        return dynamic_cast<CTextView*>(made);
    }

    std::string treeBytes;
};

// The wheel over an inner text view reaches its fixed bar, which steps the
// offset by at most a page per notch (100 points, more than the view shows),
// stops at the end the text allows and comes back to the top.
TEST_F(ScrollerTextTest, TheWheelOverTheTextScrollsAnInnerTextViewToItsEnds)
{
    CTextView* text = makeText();
    ASSERT_NO_FATAL_FAILURE(fill(text));
    ASSERT_FALSE(text->isRootView());
    CScrollerBar* bar = barOf(text);
    ASSERT_NE(bar, nullptr);
    // A scrollable view is placed at its whole content; it shows its clip.
    // A notch moves it 100 points, here more than the 60 it shows: a page.
    const double page = text->getArea()->getClipRect().height;
    const double points = CGlobalSettings::kWheelScrollPoints * text->getPixelScale();
    ASSERT_GT(points, page);
    const double step = text->getAttrDouble(CString("ratio-y"));
    const double end = 1.0 - step;
    ASSERT_GT(end, step);
    const CUIPoint inText = at(text, 20, 30);
    // Down notch by notch, one past the end, then back up one past the top.
    const int32_t notches = int32_t(std::ceil(end / step - 1e-9));
    for (int32_t k = 1; k <= notches + 1; ++k) {
        SCOPED_TRACE(testing::Message() << "down " << k);
        wheel(inText, -1);
        EXPECT_NEAR(text->getAttrDouble(CString("offset-y")), std::min(end, k * step), 1e-9);
        EXPECT_NEAR(bar->getThumb().getOffset(), std::min(end, k * step), 1e-9);
    }
    for (int32_t k = 1; k <= notches + 1; ++k) {
        SCOPED_TRACE(testing::Message() << "up " << k);
        wheel(inText, 1);
        EXPECT_NEAR(text->getAttrDouble(CString("offset-y")), std::max(0.0, end - k * step), 1e-9);
    }
    // The view's laid-out scroll position follows the offset.
    wheel(inText, -1);
    ASSERT_OK(text->getRootView()->updateLayout());
    EXPECT_GT(text->getArea()->value(Var::scrollOffsetY), 0.0);
}

// Dragging the thumb of an inner text view scrolls its text: the offset
// follows the pointer by the distance over the track's length, and the view's
// laid-out scroll position follows the offset.
TEST_F(ScrollerTextTest, DraggingTheThumbScrollsAnInnerTextView)
{
    CTextView* text = makeText();
    ASSERT_NO_FATAL_FAILURE(fill(text));
    CScrollerBar* bar = barOf(text);
    ASSERT_NE(bar, nullptr);
    const double track = bar->getLength();
    ASSERT_EQ(track, 120.0);
    const double end = 1.0 - text->getAttrDouble(CString("ratio-y"));
    const CUIPoint start = zoneCentre(bar, CScrollerLayout::kBodyZone);
    press(start);
    ASSERT_EQ(bar->getActivePart(), CScrollerLayout::kBodyZone);
    for (const double points : {6.0, 15.0, 3.0, 200.0}) {
        move(along(bar, start, points));
        const double expected = std::min(end, 2.0 * points / track);
        EXPECT_NEAR(text->getAttrDouble(CString("offset-y")), expected, 1e-9) << points;
    }
    release(along(bar, start, 200.0));
    ASSERT_OK(text->getRootView()->updateLayout());
    EXPECT_NEAR(text->getAttrDouble(CString("offset-y")), end, 1e-9);
    EXPECT_GT(text->getArea()->value(Var::scrollOffsetY), 0.0);
}

} // namespace
} // namespace zel::test
