// The placement attributes on views of the fixture tree: the value forms of
// each attribute, their errors and what the view's area takes.

#include "ViewChainFixture.h"

namespace zel::test {

namespace {

using Var = CViewArea::Var;
using Form = CViewArea::SizeForm;
using Placement = CViewArea::Placement;
using Border = CViewBasePlacement::CBorder;

} // namespace

// Every test gets an overlay child of main called v. Overlay is a useful start because setting a
// size does not change it, whereas an inline view is moved to another placement by some sizes.
class PlacementAttrs : public ViewChainTest {
protected:
    // A fatal failure here makes the test framework skip the test body, so no test runs with a
    // null v.
    void SetUp() override
    {
        // The base set-up runs first, as main, the parent of v, belongs to the base fixture.
        ViewChainTest::SetUp();
        v = addView(main, "v", {{"placement", "overlay"}});
        ASSERT_NE(v, nullptr);
    }
    CViewArea* area() const { return v->getArea(); }
    CView* v = nullptr;
};

// Calls the parser directly, without an area, so the numbers compared are the ones written in the
// text, before any scale or rounding.
TEST_F(PlacementAttrs, BorderSyntax)
{
    struct Case {
        const char* text;
        Border expected;
        bool logged;
    };
    // Words apply from left to right. A bare number sets all four sides, and letters then replace
    // single sides: "4 LR6" gives 4 everywhere, then 6 left and right. A star adds to what is
    // there: "2 *RB2" gives 2 + 2 = 4, and "0 *LT-0.9" gives -0.9, where a product would give 0.
    // Letters may be lower case and outer spaces are ignored. A word without a number changes
    // nothing and is no error. "T2 5L R3" keeps T2, stops at the bad word and never reaches R3.
    const Case cases[] = {
        {"LR5", {5, 0, 5, 0}, false},
        {"4 LR6", {6, 4, 6, 4}, false},
        {"2 *RB2", {2, 2, 4, 4}, false},
        {"T3 B-5", {0, 3, 0, -5}, false},
        {"0 *LT-0.9 *RB0.9", {-0.9, -0.9, 0.9, 0.9}, false},
        {"LR5 LR0", {0, 0, 0, 0}, false},
        {"  t+7  ", {0, 7, 0, 0}, false},
        {"LRTB *", {0, 0, 0, 0}, false},
        {"T2 5L R3", {0, 2, 0, 0}, true},
        {"x", {0, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        // Without this, the messages of earlier cases would still be in the list when it is
        // compared as a whole.
        log.clear();
        const Border b = v->parseBorder(CString(c.text), {});
        EXPECT_EQ(b.left, c.expected.left) << c.text;
        EXPECT_EQ(b.top, c.expected.top) << c.text;
        EXPECT_EQ(b.right, c.expected.right) << c.text;
        EXPECT_EQ(b.bottom, c.expected.bottom) << c.text;
        // The message quotes the whole attribute text rather than the word that failed, and ends
        // with the full name of the view. Comparing complete lists also catches a second message
        // for the same text.
        const std::vector<std::string> expectedLog = {std::string("Invalid border syntax: '") + c.text +
                                                      "' (2) // ui.main.v"};
        EXPECT_EQ(log.texts, c.logged ? expectedLog : std::vector<std::string>{}) << c.text;
    }
}

TEST_F(PlacementAttrs, BorderAttributesReachTheArea)
{
    // The outer border is scaled and rounded, the inner one neither.
    main->getArea()->setScales(2.0, 1.0);
    // The later B0 replaces B-3, so a zero counts as a real value. At scale 2, L0.3 becomes 0.6
    // and is rounded to 1, while T1 becomes 2.
    EXPECT_EQ(set(v, "outer-border", "T1 B-3 B0 L0.3"), "");
    EXPECT_EQ(area()->value(Var::outerBorderTop), 2.0);
    EXPECT_EQ(area()->value(Var::outerBorderBottom), 0.0);
    EXPECT_EQ(area()->value(Var::outerBorderLeft), 1.0);
    // LR0 overrides LR5 on two sides only; the top keeps the 4 given by the bare number.
    EXPECT_EQ(set(v, "inner-border", "4 LR5 LR0"), "");
    EXPECT_EQ(area()->value(Var::innerBorderLeft), 0.0);
    EXPECT_EQ(area()->value(Var::innerBorderRight), 0.0);
    EXPECT_EQ(area()->value(Var::innerBorderTop), 8.0); // 4 units at scale 2
    // 1.25 at scale 2 is 2.5, a value that any rounding to whole pixels would change.
    EXPECT_EQ(set(v, "spread", "L1.25"), "");
    EXPECT_EQ(area()->getSpreadLeft(), 2.5); // scaled, not rounded
    EXPECT_EQ(set(v, "opaque-border", "2"), "");
    EXPECT_TRUE(area()->isOpaque());
    // The empty value goes straight to the handler because set() always passes a text. It is
    // accepted without an error and takes the opaque flag back.
    CAttrValue empty;
    EXPECT_OK(v->attrOpaqueBorder(empty));
    EXPECT_FALSE(area()->isOpaque());
}

TEST_F(PlacementAttrs, WidthAndHeightForms)
{
    struct Case {
        const char* attr;
        const char* text;
        std::string error;
        Form form;
    };
    // Refused texts come first and must leave the form at None. Words that merely begin like a
    // keyword are refused, and so is "compact" with two spaces before the percentage, which has
    // its own message. Text that is no keyword and no number, such as "xyz", is still accepted as
    // a number.
    const Case cases[] = {
        {"width", "full", "Invalid width syntax 'full'.", Form::None},
        {"width", "bold", "Invalid width syntax 'bold'.", Form::None},
        {"width", "compactly", "Invalid width syntax 'compactly'.", Form::None},
        {"width", "compact  50%", "Invalid compact width syntax 'compact  50%'.", Form::None},
        {"height", "compact  50%", "Invalid compact height syntax 'compact  50%'.", Form::None},
        {"height", "fully", "Invalid height syntax 'fully'.", Form::None},
        {"width", "xyz", "", Form::Number},
        {"width", "26", "", Form::Number},
        {"width", "59.5%", "", Form::Percentage},
        {"width", "compact", "", Form::Compact},
        {"width", "compact 100%", "", Form::CompactPercent},
        {"width", "balanced", "", Form::Balanced},
        {"width", "full-simple", "", Form::FullSimple},
        {"height", "26", "", Form::Number},
        {"height", "compact 50%", "", Form::CompactPercent},
        {"height", "full-simple", "", Form::FullSimple},
    };
    for (const Case& c : cases) {
        // Each case needs a view without a size: on a shared one, a refused text would show the
        // form of the case before it instead of None.
        CView* fresh = addView(main, "sized", {{"placement", "overlay"}});
        EXPECT_EQ(set(fresh, c.attr, c.text), c.error) << c.attr << " " << c.text;
        const CViewArea* a = fresh->getArea();
        // The attribute name decides which of the two forms is read, so a new row has to use
        // "width" or "height"; any other name would be compared with the height form.
        EXPECT_EQ(std::string(c.attr) == "width" ? a->getWidthForm() : a->getHeightForm(), c.form)
            << c.attr << " " << c.text;
        CObject::destroy(fresh);
    }
    // The unreadable number is taken as 0, not reported.
    EXPECT_EQ(set(v, "width", "xyz"), "");
    EXPECT_EQ(area()->value(Var::width), 0.0);
    // Unlike the opaque border, a size does not accept an empty value. Just the first line of the
    // error is compared.
    CAttrValue empty;
    EXPECT_EQ(firstLine(v->attrWidth(empty)), "Width cannot be empty.");
    EXPECT_EQ(firstLine(v->attrHeight(empty)), "Height cannot be empty.");
}

// A size that cannot work inside a row changes the placement of an inline view: a width of
// full-simple turns it into top, and a compact percentage height turns it into left.
TEST_F(PlacementAttrs, FullSimpleTakesAnInlineViewOutOfItsRow)
{
    CView* wide = addView(main, "wide", {{"placement", "inline"}});
    EXPECT_EQ(set(wide, "width", "full-simple"), "");
    // The stored attribute is rewritten together with the area's placement, so reading "placement"
    // back gives "top" and not the "inline" that was set.
    EXPECT_EQ(wide->getAttrString(CString("placement")).toStdString(), "top");
    EXPECT_EQ(wide->getArea()->getPlacement(), Placement::Top);
    CView* tall = addView(main, "tall", {{"placement", "inline"}});
    EXPECT_EQ(set(tall, "height", "compact 40%"), "");
    EXPECT_EQ(tall->getArea()->getPlacement(), Placement::Left);
    // An overlay stays where it is.
    EXPECT_EQ(set(v, "height", "full-simple"), "");
    EXPECT_EQ(area()->getPlacement(), Placement::Overlay);
}

TEST_F(PlacementAttrs, PlacementKindsAndMatch)
{
    // An unknown kind is reported and the earlier placement stays in force.
    EXPECT_EQ(set(v, "placement", "sideways"), "Invalid placement 'sideways'.");
    EXPECT_EQ(area()->getPlacement(), Placement::Overlay);
    set(v, "placement-match", "ui.nothing");
    // The target name has to be set before the kind, since choosing "match" is what looks it up.
    // An unknown name is reported here and again leaves the overlay in place.
    EXPECT_EQ(set(v, "placement", "match"), "Invalid match 'ui.nothing'.");
    EXPECT_EQ(area()->getPlacement(), Placement::Overlay);
    set(v, "placement-match", "^");
    // "^" stands for the parent, so the match target below is the area of main.
    EXPECT_EQ(set(v, "placement", "match"), "");
    EXPECT_EQ(area()->getPlacement(), Placement::Match);
    EXPECT_EQ(area()->getMatchTarget(), main->getArea());
    // Sizes of a matching view change nothing.
    EXPECT_EQ(set(v, "width", "26"), "");
    EXPECT_EQ(set(v, "height", "full"), "");
    EXPECT_EQ(area()->getWidthForm(), Form::None);
    // Goes through the remaining kinds on one view, also showing that a matching view can leave
    // that placement. The check after the loop sees the last kind alone, so it depends on
    // "window-overlay" staying at the end of the list.
    for (const char* kind : {"inline", "full", "top", "bottom", "left", "right", "window-overlay"})
        EXPECT_EQ(set(v, "placement", kind), "") << kind;
    EXPECT_EQ(area()->getPlacement(), Placement::WindowOverlay);
    // The root view takes no placement.
    const Placement rootPlacement = main->getArea()->getPlacement();
    // The root reports no error for either kind; the placement read beforehand is what shows that
    // nothing changed.
    EXPECT_EQ(set(main, "placement", "match"), "");
    EXPECT_EQ(set(main, "placement", "left"), "");
    EXPECT_EQ(main->getArea()->getPlacement(), rootPlacement);
}

TEST_F(PlacementAttrs, Opacities)
{
    struct Case {
        const char* attr;
        const char* text;
        double own;
    };
    // Values are limited to the range 0 to 1, so "150%" and "2" both give 1 and "-0.5" gives 0.
    // The two attributes treat unreadable text differently: "abc" makes the opacity 0 but leaves
    // the draw opacity at 1.
    const Case cases[] = {
        {"opacity", "50%", 0.5},        {"opacity", "2", 1.0},        {"opacity", "150%", 1.0},
        {"opacity", "abc", 0.0},        {"opacity", "0.25", 0.25},    {"draw-opacity", "-0.5", 0.0},
        {"draw-opacity", "0.75", 0.75}, {"draw-opacity", "abc", 1.0},
    };
    for (const Case& c : cases) {
        CView* fresh = addView(main, "faded", {});
        EXPECT_EQ(set(fresh, c.attr, c.text), "");
        const bool own = std::string(c.attr) == "opacity";
        EXPECT_EQ(own ? fresh->getOwnOpacity() : fresh->getOwnDrawOpacity(), c.own) << c.attr << " " << c.text;
        // The cumulative value is the view's own one multiplied by those of its ancestors. It
        // equals the own value here because main is fully opaque.
        EXPECT_EQ(own ? fresh->getCumulativeOpacity() : fresh->getCumulativeDrawOpacity(), c.own)
            << c.attr << " " << c.text;
        CObject::destroy(fresh);
    }
    // A change repaints the view; the same value again does nothing.
    EXPECT_EQ(set(v, "opacity", "40%"), "");
    EXPECT_TRUE(v->isWholeViewDirty());
    // The mark from the first change has to go, or the check after the second one could not tell
    // whether a new repaint was asked for.
    v->clearDirty();
    // "0.4" and "40%" are the same number, so the comparison is made on the parsed value and not
    // on the text.
    EXPECT_EQ(set(v, "opacity", "0.4"), "");
    EXPECT_FALSE(v->isWholeViewDirty());
    // An empty opacity is accepted and makes the view fully transparent; it does not restore the
    // default of 1.
    CAttrValue empty;
    EXPECT_OK(v->attrOpacity(empty));
    EXPECT_EQ(v->getOwnOpacity(), 0.0);
}

TEST_F(PlacementAttrs, AlignmentWords)
{
    struct Case {
        const char* attr;
        const char* text;
        std::string error;
    };
    // The words are case-sensitive and belong to one axis: "right" is refused vertically and "top"
    // horizontally. In each pair the accepted word comes before the refused one on the same view,
    // and the checks after the loop rely on that order.
    const Case cases[] = {
        {"alignment-h", "left", ""},         {"alignment-h", "Left", "Invalid alignment-h 'Left'."},
        {"alignment-v", "bottom", ""},       {"alignment-v", "right", "Invalid alignment-v 'right'."},
        {"inline-alignment-h", "right", ""}, {"inline-alignment-h", "top", "Invalid inline-alignment-h 'top'."},
        {"inline-alignment-v", "top", ""},   {"inline-alignment-v", "centre", "Invalid inline-alignment-v 'centre'."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(set(v, c.attr, c.text), c.error) << c.attr << " " << c.text;
    // A refused word leaves the earlier one.
    EXPECT_EQ(area()->getAlignmentH(), CViewArea::Alignment::Start);
    // Left and top are stored as Start, right and bottom as End, so both axes share one
    // enumeration.
    EXPECT_EQ(area()->getAlignmentV(), CViewArea::Alignment::End);
    EXPECT_EQ(area()->getInlineAlignmentH(), CViewArea::Alignment::End);
    EXPECT_EQ(area()->getInlineAlignmentV(), CViewArea::Alignment::Start);
}

TEST_F(PlacementAttrs, FlagsAndBounds)
{
    // The flag is kept as its inverse, "is-hidden". A text that is not a true value counts as
    // false, so "maybe" hides the view without an error.
    EXPECT_EQ(set(v, "is-visible", "maybe"), "");
    EXPECT_EQ(v->getAttrInt(CString("is-hidden")), 1);
    EXPECT_FALSE(area()->getOwnVisibility());
    EXPECT_EQ(set(v, "is-visible", "true"), "");
    EXPECT_EQ(v->getAttrInt(CString("is-hidden")), 0);
    EXPECT_TRUE(area()->getOwnVisibility());
    EXPECT_EQ(set(v, "is-inline-vertical", "true"), "");
    EXPECT_TRUE(area()->isInlineVertical());
    EXPECT_EQ(set(v, "is-new-inline-row", "true"), "");
    EXPECT_TRUE(area()->isNewInlineRow());

    EXPECT_EQ(set(v, "compact-width", "50"), "");
    // "auto" is accepted but has no effect once a number is there: the automatic mode stays off
    // and the 50 remains.
    EXPECT_EQ(set(v, "compact-width", "auto"), "");
    EXPECT_FALSE(area()->isCompactWidthAuto());
    EXPECT_EQ(area()->value(Var::compactWidth), 50.0);

    struct Bound {
        const char* attr;
        const char* text;
        Form form;
    };
    // Four rows set "min-width" on the same view, so they also show that each form replaces the
    // one before.
    const Bound bounds[] = {
        {"min-width", "balanced", Form::Balanced}, {"min-width", "compact", Form::Compact},
        {"min-width", "40%", Form::Percentage},    {"min-width", "12", Form::Number},
        {"min-height", "compact", Form::Compact},  {"max-width", "50%", Form::Percentage},
        {"max-height", "80", Form::Number},
    };
    for (const Bound& b : bounds) {
        EXPECT_EQ(set(v, b.attr, b.text), "") << b.attr;
        const std::string attr = b.attr;
        // The last branch takes whatever the others do not name. A new attribute in the table
        // needs its own branch, or it is checked against the form of the maximum height.
        const Form form = attr == "min-width" ? area()->getMinWidthForm()
            : attr == "min-height"            ? area()->getMinHeightForm()
            : attr == "max-width"             ? area()->getMaxWidthForm()
                                              : area()->getMaxHeightForm();
        EXPECT_EQ(form, b.form) << b.attr << " " << b.text;
    }
    // Left by the last row of the table; the loop itself compares forms, not values.
    EXPECT_EQ(area()->value(Var::maxHeight), 80.0);
    EXPECT_EQ(set(v, "min-ratio-x", "0.5"), "");
    EXPECT_EQ(area()->getMinRatioX(), 0.5);
}

TEST_F(PlacementAttrs, ScrollingAttributesNeedAScrollableArea)
{
    // On an area that does not scroll, these attributes succeed without effect. The variable count
    // shows that they did not make the area grow by the scrolling variables.
    for (const char* attr : {"ratio-x", "ratio-y", "offset-x", "offset-y", "scroller-width", "scroller-height"})
        EXPECT_EQ(set(v, attr, "0.5"), "") << attr;
    EXPECT_EQ(area()->variableCount(), CViewArea::kPlainVarCount);

    // The view is made scrollable at creation, so the scrolling variables exist by the time the
    // attributes are set.
    CView* scroller = addView(main, "scroller", {{"is-scrollable", "true"}});
    EXPECT_TRUE(scroller->isScrollable());
    EXPECT_EQ(set(scroller, "ratio-x", "0.5"), "");
    EXPECT_EQ(set(scroller, "scroller-width", "12"), "");
    EXPECT_EQ(scroller->getArea()->value(Var::scrollRatioX), 0.5);
    EXPECT_EQ(scroller->getArea()->value(Var::scrollerWidth), 12.0);
}

} // namespace zel::test
