// The text view's compact size, what its width changes, and scrolling.
#include "UI/Controls/CScrollerBar.h"
#include "UI/Text/TextViewFixture.h"
#include "UI/Views/CViewArea.h"

#include <cmath>

namespace zel::test {

TEST_F(TextViewTest, CompactSizeFollowsTheText)
{
    // At scale 2 each of the four glyphs of "abcd" takes 20 pixels, so the wrapper measures 80.
    // The compact sizes are that measure divided by the scale: 80 / 2 = 40 for a read-only text,
    // and one more, 41, for an editable one.
    makeFont();
    setScale(2.0);
    struct Case {
        const char* what;
        AttrList attrs;
        double width; // -1: not set
    } cases[] = {
        {"editable", {}, 41.0},
        {"read-only", {{"is-read-only", "true"}}, 40.0},
        {"wrapped", {{"is-text-wrapped", "true"}}, -1.0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's list is copied so that the shared attributes can be added to it; the table
        // itself is const.
        AttrList attrs(c.attrs);
        attrs.emplace_back("font-name", "ui.font");
        attrs.emplace_back("title", "abcd");
        // The counter gives each view a name of its own, v0 to v2, because the views of earlier
        // cases are still in the tree.
        CTextView* view = textView(("v" + std::to_string(n++)).c_str(), attrs);
        double width = 0.0;
        double height = 0.0;
        view->getWrapper()->getTextSize(width, height);
        // The lines of a wrapped text depend on the width it is given, so no "compact-width" is
        // expected at all, not even a zero.
        if (c.width < 0.0) {
            EXPECT_FALSE(view->hasAttr(CString("compact-width")));
        } else {
            EXPECT_EQ(width, 80.0);
            EXPECT_EQ(view->getAttrDouble(CString("compact-width")), c.width);
        }
        // The height is rounded up in scaled pixels before the division: 35.5 at scale 2 would
        // give 36 / 2 = 18, not 17.75.
        EXPECT_EQ(view->getAttrDouble(CString("compact-height")), std::ceil(height) / 2.0);
    }
}

TEST_F(TextViewTest, AListPlacedAtAnotherWidthIsWrappedAnewOnlyWhereTheWidthPlacesItsLines)
{
    makeFont();
    // The longest item has nine glyphs, 90 pixels, and fits both widths used below. No line is
    // broken, so the justified list has nothing to stretch and a new width can only move the
    // lines.
    valueList("items", {"one", "two words", "three"});
    struct Case {
        const char* what;
        AttrList attrs;
        // True where the change of width must wrap each of the three paragraphs again, false where
        // not one of them may be.
        bool wrapsEach;
    } cases[] = {
        {"left-aligned", {{"text-alignment", "left"}}, false},
        {"justified (only a broken line is)", {{"text-alignment", "justify"}}, false},
        {"centred", {{"text-alignment", "center"}}, true},
        {"right-aligned", {{"text-alignment", "right"}}, true},
        {"wrapped", {{"text-alignment", "left"}, {"is-text-wrapped", "true"}}, true},
        {"cut with an ellipsis",
         {{"text-alignment", "left"}, {"is-read-only", "true"}, {"is-text-elided", "true"}},
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AttrList attrs(c.attrs);
        attrs.insert(attrs.end(),
                     {{"font-name", "ui.font"}, {"text-source", "ui.items"}, {"text-source-single-value", "-1"}});
        CTextView* view = textView(("v" + std::to_string(n++)).c_str(), attrs);
        CTextWrapper& wrapper = *view->getWrapper();
        // Placed, then narrower.
        uint64_t wraps = 0;
        for (const double width : {200.0, 150.0}) {
            const CViewRect frame{0, 0, width, 60};
            view->getArea()->setFrameRect(frame);
            // Taken anew in both passes, so the difference checked after the loop counts only the
            // wraps caused by going from 200 to 150, not those of the first placement.
            wraps = wrapper.wrapCount;
            ASSERT_OK(view->handleViewAreaUpdate(frame, frame));
            wrapper.updateLayout();
        }
        // One wrap for each of the three items, or none: a partial rewrap fails as well.
        EXPECT_EQ(wrapper.wrapCount - wraps, c.wrapsEach ? 3u : 0u);
        // The lines are where a list laid out at this width has them.
        CTextWrapper fresh(view);
        // The second wrapper never had another width. It copies the font and settings of the
        // view's wrapper, and does so before its only layout, so any difference in the lines comes
        // from a wrap that was wrongly skipped.
        ASSERT_OK(fresh.setFontObject(dynamic_cast<CFontObject*>(object("ui.font"))));
        fresh.setAlignment(wrapper.alignment);
        fresh.setWrapped(wrapper.wrapped);
        fresh.elided = wrapper.elided;
        fresh.insets = wrapper.insets;
        fresh.setWidth(wrapper.width);
        for (int32_t i = 0; i < wrapper.getParagraphCount(); ++i)
            fresh.addParagraph(wrapper.getParagraph(i).rawText);
        fresh.updateLayout();
        for (int32_t i = 0; i < wrapper.getParagraphCount(); ++i) {
            // This must stop the test: the loop below indexes both line lists by the count of the
            // fresh one.
            ASSERT_EQ(wrapper.getParagraph(i).lines.count(), fresh.getParagraph(i).lines.count()) << i;
            for (int32_t k = 0; k < fresh.getParagraph(i).lines.count(); ++k) {
                // Compared exactly, since both wrappers should come to the same position by the
                // same arithmetic.
                EXPECT_EQ(wrapper.getParagraph(i).lines[k]->x, fresh.getParagraph(i).lines[k]->x) << i;
                EXPECT_EQ(wrapper.getParagraph(i).lines[k]->width, fresh.getParagraph(i).lines[k]->width) << i;
            }
        }
    }
}

TEST_F(TextViewTest, ScrollToParagraphOfATextWithoutHeightGoesToTheTop)
{
    // No font: the paragraph's line has no height, and so has the text; the
    // vertical centring puts the paragraph in the middle of the view, below
    // the middle of the (empty) visible part. Without the guard the target
    // would be 20 / 0 and the view scrolled to the end.
    CTextView* view = textView("text", {{"height", "20"}, {"is-scrollable", "true"}});
    ASSERT_OK(main->updateLayout());
    // Set after the first layout, which measures the (empty) text.
    ASSERT_OK(view->setAttributeDouble(CString("ratio-y"), 0.5));
    CViewArea* area = view->getArea();
    // Preconditions of the case: the view itself has a height and its vertical ratio is below 1,
    // so there is room to scroll and only the missing height of the text can send it to the top.
    ASSERT_GE(area->value(CViewArea::Var::height), 1.0);
    ASSERT_LT(area->value(CViewArea::Var::scrollRatioY), 1.0);
    CTextWrapper* wrapper = view->getWrapper();
    // Added straight to the wrapper and not through an attribute of the view, so the area keeps
    // the ratio set above.
    wrapper->addParagraph(CString("a"));
    double width = 0.0;
    double height = 0.0;
    wrapper->getTextSize(width, height);
    ASSERT_LT(height, 1.0);
    ASSERT_GT(wrapper->getParagraph(0).top, 1.0);
    area->setClipRect({});
    // A start away from 0, so that the final 0.0 proves that the offset was written.
    ASSERT_OK(view->setAttributeDouble(CString("offset-y"), 0.25));
    // The paragraph is only chosen here; the call after it does the scrolling.
    view->setScrollToParagraph(0);
    ASSERT_OK(view->scrollToParagraph(0.0));
    EXPECT_EQ(view->getAttrDouble(CString("offset-y")), 0.0);
}

} // namespace zel::test

namespace zel::test {

inline const CCreatorRecord kTextScrollerClasses[] = {
    {CScrollerBar::kTag, &CScrollerBar::create, &CScrollerBar::bindClass},
};

TEST_F(TextViewTest, ScrollRatiosAndStepOfAScrollableView)
{
    makeFont();
    // 25 glyphs: 250 pixels.
    const char* wide = "abcdefghijklmnopqrstuvwxy";
    CTextView* view = textView("text", {{"font-name", "ui.font"}, {"title", wide}, {"is-scrollable", "true"},
                                        {"width", "100"}, {"height", "50"}});
    CObject* scroller = make(view, CView::kViewTag, "scroller-v", {{"scrolled-view", "^"}});
    // Must come before the bar is made, since objects are created by their class tag.
    registerMissingClasses(kTextScrollerClasses);
    auto* bar = dynamic_cast<CScrollerBar*>(make(scroller, CScrollerBar::kTag, "bar", {{"is-vertical", "true"}}));
    ASSERT_NE(bar, nullptr);
    ASSERT_OK(main->updateLayout());
    ASSERT_EQ(view->getArea()->getClipRect().width, 100.0);
    ASSERT_EQ(view->getArea()->getClipRect().height, 50.0);

    // The text is 250 pixels wide and 100 are visible, so the ratio is 100 / 250 = 0.4 and the
    // largest offset 1 - 0.4 = 0.6. The 0.8 lies past that end and is pulled back to it when the
    // ratios are updated.
    ASSERT_OK(view->setAttributeDouble(CString("offset-x"), 0.8));
    ASSERT_OK(view->updateScrollRatios());
    EXPECT_DOUBLE_EQ(view->getAttrDouble(CString("ratio-x")), 0.4);
    EXPECT_DOUBLE_EQ(view->getAttrDouble(CString("offset-x")), 0.6);
    // The only line is 18 pixels high and fits into the 50 visible ones, so the vertical ratio
    // stays at the full 1.
    EXPECT_EQ(view->getAttrDouble(CString("ratio-y")), 1.0);
    // One line: ceil(ascent + descent) pixels of the visible 50.
    EXPECT_DOUBLE_EQ(bar->getAttrDouble(CString("scroll-step-size")), 18.0 / 50.0);
    EXPECT_DOUBLE_EQ(bar->getStepSize(), 18.0 / 50.0);

    // The same text, but neither scrollable nor given a scroller: the update must succeed without
    // a bar and leave no ratio behind.
    CTextView* plain = textView("plain", {{"font-name", "ui.font"}, {"title", wide}, {"width", "100"}});
    ASSERT_OK(main->updateLayout());
    ASSERT_OK(plain->updateScrollRatios());
    EXPECT_FALSE(plain->hasAttr(CString("ratio-x")));
    EXPECT_EQ(plain->findScrollerBar(), nullptr);
}

} // namespace zel::test

namespace zel::test {

TEST_F(TextViewTest, ATextJustWiderThanTheViewShowsWhole)
{
    makeFont();
    // Ten glyphs: 100 pixels, and one of inner border: 101 of 100 visible.
    CTextView* view = textView("text", {{"font-name", "ui.font"}, {"title", "abcdefghij"}, {"is-scrollable", "true"},
                                        {"width", "100"}, {"height", "50"}, {"inner-border", "L1"}});
    ASSERT_OK(main->updateLayout());
    ASSERT_EQ(view->getArea()->getClipRect().width, 100.0);
    ASSERT_EQ(view->getArea()->value(CViewArea::Var::innerBorderLeft), 1.0);
    ASSERT_OK(view->updateScrollRatios());
    // Plain division would give 100 / 101, about 0.99. The exact 1 shows that an overhang of one
    // pixel counts as fitting.
    EXPECT_EQ(view->getAttrDouble(CString("ratio-x")), 1.0);
}

TEST_F(TextViewTest, ScrollingToAParagraphCentresItWithinTheScrollRange)
{
    makeFont();
    // Ten paragraphs of 18 pixels (180), 50 visible: the offset runs from 0
    // to 1 - 50 / 180.
    valueList("items", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
    CTextView* view = textView("text", {{"font-name", "ui.font"}, {"text-source", "ui.items"},
                                        {"text-source-single-value", "-1"}, {"text-alignment-v", "top"},
                                        {"is-scrollable", "true"}, {"width", "100"}, {"height", "50"}});
    ASSERT_OK(main->updateLayout());
    // The ratio is read from the area only after this update and one more layout; the asserted 50
    // / 180 guards the expected offsets below, which are built on it.
    ASSERT_OK(view->updateScrollRatios());
    ASSERT_OK(main->updateLayout());
    const double ratio = view->getArea()->value(CViewArea::Var::scrollRatioY);
    ASSERT_DOUBLE_EQ(ratio, 50.0 / 180.0);
    struct Case {
        const char* what;
        int32_t paragraph;
        double offset;
    } cases[] = {
        {"a middle paragraph", 5, ((90.0 + 108.0) * 0.5 - 25.0) / 180.0},
        {"the first: the top", 0, 0.0},
        // (162 - 25) / 180 is past the end of the range.
        {"the last paragraph, without a next one", 9, 1.0 - ratio},
    };
    // The cases share one view, so each starts from the offset the last one left; the target must
    // not depend on it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->setScrollToParagraph(c.paragraph);
        ASSERT_OK(view->scrollToParagraph(0.0));
        EXPECT_DOUBLE_EQ(view->getAttrDouble(CString("offset-y")), c.offset);
    }
}

} // namespace zel::test
