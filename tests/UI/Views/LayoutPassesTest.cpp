// The layout passes of a view area: inline rows, automatic compact size,
// content box and child reset, docked, inline, overlay, match and scroller
// children. Trees come from compact descriptions (support/LayoutTree.h);
// unless a case says otherwise the root is 400 x 300 without borders.

#include "UI/Views/CLayoutEngine.h"
#include "UI/Views/CViewArea.h"
#include "support/LayoutTree.h"
#include "support/LayoutWords.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace zel;
using namespace zel::test;
using Var = CViewArea::Var;

namespace {

using Children = std::vector<std::pair<std::string, std::string>>; // name, description

// Adds the children in list order. That order is part of each case: the expected row bounds are
// child indices, and docked children take their space one after another.
void addAll(LayoutTree& t, const Children& children, const std::string& parent = "root")
{
    for (const auto& [name, spec] : children)
        t.add(name, spec, parent);
}

// Evaluates a program against the current variable values of the area's engine. A result other
// than Value is recorded as a failure but does not stop the test, so the caller still gets a
// number, 0 if the engine wrote none.
double run(const CViewArea* a, const CLayoutProgram& program)
{
    double result = 0;
    EXPECT_EQ(a->getEngine()->run(program.data(), program.count(), result), CLayoutEngine::EvalResult::Value);
    return result;
}

// The content box is kept as four programs, not as four numbers, so each side is evaluated here at
// the moment of the call. A later change to a variable they read can give another box without any
// rebuilding.
CViewRect box(const CViewArea* a)
{
    return {run(a, a->getBoxX()), run(a, a->getBoxY()), run(a, a->getBoxWidth()), run(a, a->getBoxHeight())};
}

// Copies the words into a vector so that two programs can be compared with ==, word for word and
// including their length.
std::vector<uint32_t> wordsOf(const CLayoutProgram& p)
{
    return {p.begin(), p.end()};
}

// An empty result means that the variable has no program and just holds its value. Several tests
// use this to tell a cleared or unplaced child from one whose position is derived.
std::vector<uint32_t> programOf(const CViewArea* a, int32_t index)
{
    return wordsOf(a->getEngine()->variable(index)->program);
}

// Variable indices belong to the engine, so the Var has to be translated through the area first;
// the same Var has a different index in another area.
std::vector<uint32_t> programOf(const CViewArea* a, Var v)
{
    return programOf(a, a->variableIndex(v));
}

// The docked pass of the root alone, as the driver runs it, so that the box
// it leaves can be read.
CViewRect boxAfterDocking(LayoutTree& t)
{
    CViewArea* root = t.root();
    root->updateFlowChildCount();
    // The docked children cut their space out of this box. It has to be built afresh before they
    // run, or the space taken in the layout that ran earlier could be taken a second time.
    root->buildContentBox(CViewArea::InnerBorders::Included);
    root->resetChildPlacements();
    // Comes last because it reads the box built above and fills the placement programs which the
    // reset has just cleared. Reading the box before this call would give the whole content area.
    root->layoutDockedChildren();
    return box(root);
}

// --- inline rows

struct RowCase {
    // The row bounds count all children of the root, also the hidden, docked and overlay ones. An
    // empty list means that no row is expected.
    const char* label;
    Children children;
    std::vector<std::pair<int32_t, int32_t>> rows; // first, last
};

// Rows are index ranges over the full child list, so a range may enclose children that are no part
// of the row. With A, D (left), O (overlay), B the row is 0 to 3, although only A and B flow in
// it. A hidden child with the new-row flag still ends the row before it: A, X, B gives 0 to 0 and
// 2 to 2, and X at index 1 lies in neither.
TEST(InlineRows, ARowStartsAtTheFirstVisibleInlineChildAndAtEachNewRowFlag)
{
    const std::vector<RowCase> cases = {
        {"no visible inline child", {{"L", "left w=10"}, {"H", "inline hidden w=10"}, {"O", "overlay"}}, {}},
        {"A, B new row, C", {{"A", "inline"}, {"B", "inline newrow"}, {"C", "inline"}}, {{0, 0}, {1, 2}}},
        {"a hidden new-row child splits its neighbours",
         {{"A", "inline"}, {"X", "inline newrow hidden"}, {"B", "inline"}},
         {{0, 0}, {2, 2}}},
        {"docked and overlay children inside a row do not split it",
         {{"A", "inline"}, {"D", "left w=10"}, {"O", "overlay"}, {"B", "inline"}},
         {{0, 3}}},
        {"the new-row flag of a child placed otherwise is ignored",
         {{"A", "inline"}, {"D", "left newrow"}, {"B", "inline"}},
         {{0, 2}}},
    };
    for (const RowCase& c : cases) {
        // The label is added to the failures reported in this scope, which otherwise would not
        // show which case of the table they came from.
        SCOPED_TRACE(c.label);
        LayoutTree t;
        addAll(t, c.children);
        t.layout();
        const auto& rows = t.root()->getRows();
        // The counts must agree before the loop indexes the expected list. An ASSERT leaves the
        // whole test function, so the cases after a wrong count are not run.
        ASSERT_EQ(rows.count(), int32_t(c.rows.size()));
        for (int32_t r = 0; r < rows.count(); ++r) {
            EXPECT_EQ(rows[r].first, c.rows[size_t(r)].first);
            EXPECT_EQ(rows[r].last, c.rows[size_t(r)].second);
        }
    }
}

// The two functions report the lack of rows by returning false, yet still leave a usable program
// behind, the constant 0, so a caller can evaluate the output either way.
TEST(InlineRows, WithoutRowsBothAggregatesAreTheConstantZero)
{
    LayoutTree t;
    t.add("L", "left w=10");
    t.layout();
    CViewArea* root = t.root();
    for (auto measure : {CViewArea::RowMeasure::All, CViewArea::RowMeasure::Intrinsic}) {
        CLayoutProgram sum, max;
        sum.add(99); // replaced, not appended to
        EXPECT_FALSE(root->sumRowCrossSizes(sum, measure));
        EXPECT_FALSE(root->maxRowMainSizes(max, measure));
        const std::vector<uint32_t> zero = LayoutWords(*root->getEngine()).c(0).words;
        EXPECT_EQ(wordsOf(sum), zero);
        EXPECT_EQ(wordsOf(max), zero);
    }
}

TEST(InlineRows, RowMeasuresFollowTheMainAxisAndLeaveRelativeSizesOutOfTheIntrinsicOnes)
{
    // The main axis is the width for rows and the height with the vertical flag; the cross axis is
    // the other one. The intrinsic values leave out children whose size on that axis depends on
    // the parent.
    struct Case {
        const char* label;
        const char* parentFlags;
        Children children;
        double mainSum, crossMax, mainSumIntrinsic, crossMaxIntrinsic;
    };
    // In the first case the outer borders 1,2,3,4 add 1 + 2 to the width and 3 + 4 to the height:
    // 103 + 60 = 163 and max(57, 30) = 57. The two balanced children fill 400 together, but add 0
    // to the intrinsic sum, as their borders are left out with them. The height of 50% is 150 of
    // 300 and wins the full maximum, while the intrinsic one sees only the 40 of B. In columns the
    // same boxes give 57 + 30 = 87 and max(103, 60) = 103.
    const std::vector<Case> cases = {
        {"rows add widths and take the tallest height",
         "",
         {{"A", "inline w=100 h=50 ob=1,2,3,4"}, {"B", "inline w=60 h=30"}},
         163,
         57,
         163,
         57},
        {"an all-balanced row has no intrinsic main size",
         "",
         {{"A", "inline w=balanced h=10 ob=5"}, {"B", "inline w=balanced h=20 ob=5"}},
         400,
         30,
         0,
         30},
        {"percentage heights leave the intrinsic cross size",
         "",
         {{"A", "inline w=10 h=50%"}, {"B", "inline w=20 h=40"}},
         30,
         150,
         30,
         40},
        {"columns add heights and take the widest width",
         "vertical",
         {{"A", "inline w=100 h=50 ob=1,2,3,4"}, {"B", "inline w=60 h=30"}},
         87,
         103,
         87,
         103},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LayoutTree t(std::string("w=400 h=300 ") + c.parentFlags);
        addAll(t, c.children);
        t.layout();
        const auto& rows = t.root()->getRows();
        ASSERT_EQ(rows.count(), 1);
        const CLayoutEngine& e = *t.root()->getEngine();
        // The row holds the indices of engine variables, not the sizes themselves, so each has to
        // be looked up through the engine.
        EXPECT_EQ(e.value(rows[0].mainSum), c.mainSum);
        EXPECT_EQ(e.value(rows[0].crossMax), c.crossMax);
        EXPECT_EQ(e.value(rows[0].mainSumIntrinsic), c.mainSumIntrinsic);
        EXPECT_EQ(e.value(rows[0].crossMaxIntrinsic), c.crossMaxIntrinsic);
    }
}

TEST(InlineRows, RowVariablesFollowTheChildrenAndAreFreedWithTheRowsAndTheArea)
{
    LayoutTree t;
    CViewArea* root = t.root();
    CLayoutEngine& e = *root->getEngine();
    // Counts the records that can still be handed out, so a row variable that is not given back
    // shows as a lower number. It makes no difference whether a record was reused or made for the
    // first time. A growth of the capacity would raise the count, so the comparison at the end
    // also relies on the capacity staying the same.
    auto freeRecords = [&] {
        // The freed records, then those not made yet.
        int32_t n = 0, i = e.freeHead();
        // The chain ends either at a negative index or at the first record not made yet, and the
        // loop stops at both without reading a record that does not exist.
        for (; i >= 0 && uint32_t(i) < e.recordsMade(); i = e.variable(i)->nextFree)
            ++n;
        // With 10 records made, a capacity of 16 and the chain 5, 2, 10, the loop counts two and
        // stops at 10; the remaining 16 - 10 = 6 are added, which gives 8. If the chain ended at a
        // negative index, the counted records are all there are.
        return i >= 0 ? n + int32_t(e.recordCapacity() - e.recordsMade()) : n;
    };
    // Taken while only the root exists, so the records of P, A, B and their rows must all be back
    // before the numbers can match again.
    const int32_t before = freeRecords();
    t.add("P", "full w=full h=full");
    t.add("A", "inline w=100 h=50", "P");
    t.add("B", "inline w=60 h=30 newrow", "P");
    t.layout();
    ASSERT_EQ(t.area("P")->getRows().count(), 2);
    // This index is good only until the next layout, which frees the row variables and makes new
    // ones. It is therefore read before the layouts below.
    const int32_t mainSum = t.area("P")->getRows()[0].mainSum;
    t.set("A", "w=120"); // no new layout: the engine carries it
    EXPECT_EQ(e.value(mainSum), 120);
    t.layout(); // rebuilding frees the old rows before making new ones
    t.layout();
    // No layout follows the removals, so the rows left by the last pass have to be given back by
    // the removals themselves.
    t.remove("B");
    t.remove("A");
    t.remove("P");
    EXPECT_EQ(freeRecords(), before);
}

// --- automatic compact size

TEST(CompactSize, IsBuiltFromRowsAndDockedChildren)
{
    // The width and height are the compact size expected for P, an overlay child of the root that
    // holds the listed children.
    struct Case {
        const char* label;
        const char* flags;
        Children children;
        double width, height;
    };
    // Rows stack: 10 and 20 + 30 give the width 50, and the heights 5 + 15 give 20. For docked
    // children the order decides. Left before bottom puts the bottom child beside the left one, 50
    // + 80 = 130 by max(10, 20) = 20; bottom before left puts them above each other, max(80, 50) =
    // 80 by 20 + 10 = 30. The full child counts with its compact width of 100, not with the width
    // it is stretched to. In the balanced case A gives only its height and B only its width.
    const std::vector<Case> cases = {
        {"one row of three",
         "",
         {{"A", "inline w=10 h=5"}, {"B", "inline w=20 h=15"}, {"C", "inline w=30 h=7"}},
         60,
         15},
        {"two rows",
         "",
         {{"A", "inline w=10 h=5"}, {"B", "inline w=20 h=15 newrow"}, {"C", "inline w=30 h=7"}},
         50,
         20},
        {"columns", "vertical", {{"A", "inline w=10 h=5"}, {"B", "inline w=20 h=15 newrow"}}, 30, 15},
        {"left then full-simple compact", "", {{"L", "left w=50 h=10"}, {"F", "full w=full cw=100 h=20"}}, 150, 20},
        {"left then bottom", "", {{"L", "left w=50 h=10"}, {"B", "bottom w=80 h=20"}}, 130, 20},
        {"bottom then left", "", {{"B", "bottom w=80 h=20"}, {"L", "left w=50 h=10"}}, 80, 30},
        {"outer borders count", "", {{"A", "inline w=10 h=5 ob=1,2,3,4"}}, 13, 12},
        {"balanced and percentage are left out per axis",
         "",
         {{"A", "inline w=50% h=20"}, {"B", "inline w=30 h=balanced"}},
         30,
         20},
        {"rows with a top child beside them", "", {{"A", "inline w=10 h=5"}, {"T", "top w=70 h=8"}}, 70, 13},
        {"overlays never count", "", {{"A", "inline w=10 h=5"}, {"O", "overlay w=500 h=500"}}, 10, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LayoutTree t;
        t.add("P", std::string("overlay ") + c.flags);
        addAll(t, c.children, "P");
        t.layout();
        EXPECT_EQ(t.value("P", Var::compactWidth), c.width);
        EXPECT_EQ(t.value("P", Var::compactHeight), c.height);
    }
}

TEST(CompactSize, NoChildrenGiveTheConstantZeroAndHiddenChildrenAMaximumOfZero)
{
    LayoutTree t;
    CViewArea* p = t.add("P", "overlay");
    // Called directly, without a layout, so that the program for an area with no children at all
    // can be looked at on its own.
    p->buildCompactWidth();
    EXPECT_TRUE(programOf(p, Var::compactWidth).empty());
    EXPECT_EQ(t.value("P", Var::compactWidth), 0);
    t.add("A", "inline w=10 h=10 hidden", "P");
    t.layout();
    CLayoutEngine& e = *p->getEngine();
    // A hidden child gives P a program where it had none before. The 1 is the number of operands
    // for MAXN, not a second operand, since the maximum would then be 1 instead of the 0 expected
    // below.
    EXPECT_EQ(programOf(p, Var::compactWidth), LayoutWords(e).c(0).c(1).op(LayoutOp::MAXN).words);
    EXPECT_EQ(t.value("P", Var::compactWidth), 0);
}

TEST(CompactSize, FollowsAChildsSizeAndFeedsTheCompactForm)
{
    // The compact form adds the inner borders to the compact size: 10 + 1 + 2 = 13. After A grows
    // to 40 the width is 43 with no layout in between, because the compact width is a program that
    // reads the child's size.
    LayoutTree t;
    t.add("P", "overlay w=compact h=compact ib=1,2,0,0");
    t.add("A", "inline w=10 h=5", "P");
    t.layout();
    EXPECT_EQ(t.value("P", Var::width), 13);
    t.set("A", "w=40");
    EXPECT_EQ(t.value("P", Var::width), 43);
}

// --- content box, child reset and the flow-child count

TEST(ContentBox, IsTheFrameWithOrWithoutInnerBordersAndTheScrolledContent)
{
    struct Case {
        const char* label;
        const char* spec;
        CViewRect frame;
        CViewArea::InnerBorders borders;
        CViewRect expected;
    };
    using IB = CViewArea::InnerBorders;
    // Inner borders come in the order left, right, top, bottom: x is 10 + 2 and the width 100 - 2
    // - 3 = 95. For scrolled content the bar is taken off first and the rest divided by the ratio,
    // (200 - 20) / 0.5 = 360; the offset then shifts by a share of that, -0.25 * 360 = -90. Inner
    // borders apply after the scaling, at their plain size: -90 + 2 = -88 and 360 - 5 = 355.
    const std::vector<Case> cases = {
        {"with inner borders", "ib=2,3,4,5", {10, 20, 100, 50}, IB::Included, {12, 24, 95, 41}},
        {"without inner borders", "ib=2,3,4,5", {10, 20, 100, 50}, IB::Excluded, {10, 20, 100, 50}},
        {"rounded half away from zero", "", {10.5, -10.5, 1, 1}, IB::Included, {11, -11, 1, 1}},
        {"scrolled content", "scrollable sw=20 rx=0.5 ox=0.25", {0, 0, 200, 100}, IB::Excluded, {-90, 0, 360, 100}},
        {"scrolled content with inner borders",
         "scrollable sw=20 rx=0.5 ox=0.25 ib=2,3,4,5",
         {0, 0, 200, 100},
         IB::Included,
         {-88, 4, 355, 91}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LayoutTree t;
        CViewArea* p = t.add("P", c.spec);
        CLayoutEngine& e = *p->getEngine();
        // The frame is written straight into the variables and no layout runs, so a case can use
        // fractional or negative positions that no parent had to produce.
        e.setValue(p->variableIndex(Var::x), c.frame.x);
        e.setValue(p->variableIndex(Var::y), c.frame.y);
        e.setValue(p->variableIndex(Var::width), c.frame.width);
        e.setValue(p->variableIndex(Var::height), c.frame.height);
        p->buildContentBox(c.borders);
        EXPECT_EQ(box(p), c.expected);
    }
}

TEST(ContentBox, FlowChildCountTakesVisibleInlineAndDockedChildrenOnly)
{
    LayoutTree t;
    addAll(t,
           {{"A", "inline"},
            {"B", "inline"},
            {"C", "inline"},
            {"O", "overlay"},
            {"H", "left hidden"},
            {"W", "window-overlay"}});
    t.root()->updateFlowChildCount();
    EXPECT_EQ(t.value("root", Var::flowChildCount), 3);
    // The count is stored as a plain value, not derived by a program. Once H is shown, the layout
    // below brings it from 3 to 4.
    EXPECT_TRUE(programOf(t.root(), Var::flowChildCount).empty());
    t.set("H", "shown");
    t.layout();
    EXPECT_EQ(t.value("root", Var::flowChildCount), 4);
}

TEST(ContentBox, ResetClearsTheEightPlacementProgramsOfEveryChildAndQueuesEach)
{
    LayoutTree t;
    addAll(t, {{"A", "left w=100 h=10"}, {"H", "inline hidden"}, {"O", "overlay w=10 h=10"}});
    t.layout();
    const CViewRect a = t.rect("A");
    const CViewRect aBox = t.placement("A");
    // The layout must have emptied the list of pending areas; only then do the three entries found
    // further down come from the reset alone.
    EXPECT_EQ(t.root()->getEngine()->list(CLayoutEngine::PendingList::AreaUpdate), nullptr);
    t.root()->resetChildPlacements();
    // The position, the placement box and the available size are what a parent pass assigns. Width
    // and height are missing on purpose: they come from the child's own size rule, whose program
    // the reset leaves in place.
    static constexpr Var kCleared[] = {Var::x,
                                       Var::y,
                                       Var::placementX,
                                       Var::placementY,
                                       Var::placementWidth,
                                       Var::placementHeight,
                                       Var::availableWidth,
                                       Var::availableHeight};
    for (const char* name : {"A", "H", "O"})
        for (Var v : kCleared)
            EXPECT_TRUE(programOf(t.area(name), v).empty()) << name << " " << int(v);
    EXPECT_FALSE(programOf(t.area("A"), Var::width).empty()); // its size program stays
    EXPECT_EQ(t.rect("A"), a);                                // values stay
    EXPECT_EQ(t.placement("A"), aBox);
    // The hidden child H is queued like the others, and the entries follow the child order. The
    // list may be null when nothing waits, hence the check before it is read.
    const CAreaList* queued = t.root()->getEngine()->list(CLayoutEngine::PendingList::AreaUpdate);
    ASSERT_NE(queued, nullptr);
    ASSERT_EQ(queued->count(), 3);
    EXPECT_EQ((*queued)[0], t.area("A"));
    EXPECT_EQ((*queued)[1], t.area("H"));
    EXPECT_EQ((*queued)[2], t.area("O"));
}

// --- docked children

struct Expect {
    // One variable of one named area with the number it must hold after the layout.
    const char* area;
    Var v;
    double value;
};

struct PassCase {
    const char* label;
    const char* rootSpec;
    Children children;
    std::vector<Expect> expected;
};

// Each case gets a tree of its own and one full layout, so nothing carries over between cases. The
// values are checked with EXPECT, so one wrong number does not hide the others of the same case.
// The docked, inline and overlay tests share this runner.
void runPassCases(const std::vector<PassCase>& cases)
{
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.label);
        LayoutTree t(c.rootSpec);
        addAll(t, c.children);
        t.layout();
        for (const Expect& e : c.expected)
            EXPECT_EQ(t.value(e.area, e.v), e.value) << e.area << " variable " << int(e.v);
    }
}

// Each visible docked child cuts its side off the box that the children before it left, and a full
// child is placed in the box without reducing it. Neighbours with the same width rule form a group
// and all see the same available width, which is how balanced children can share it; a child with
// another rule sees only what the group left.
TEST(DockedChildren, TakeTheirSpaceFromTheRemainingBoxInChildOrder)
{
    const char* root = "w=400 h=300";
    // After L and R the free box runs from 100 to 350, so F sits at 100 + (250 - 100) / 2 = 175.
    // Three balanced children get 133 each, and their positions add up those whole widths: 0, 133,
    // 266. Beside a child of 50%, B has 400 - 200 = 200 available. With outer borders 5 and 7, M
    // starts at 5 + 100 + 7 = 112. Inner borders 10,20,30,40 leave 400 - 30 = 370 by 300 - 70 =
    // 230.
    runPassCases({
        {"left then right", root, {{"L", "left w=100"}, {"R", "right w=50"}}, {{"L", Var::x, 0}, {"R", Var::x, 350}}},
        {"a full child after them is centred in what is left",
         root,
         {{"L", "left w=100"}, {"R", "right w=50"}, {"F", "full w=100 h=40"}},
         {{"F", Var::x, 175}, {"F", Var::y, 130}}},
        {"top aligned left", root, {{"T", "top w=200 h=30 ah=left"}}, {{"T", Var::x, 0}, {"T", Var::y, 0}}},
        {"top centred", root, {{"T", "top w=200 h=30"}}, {{"T", Var::x, 100}, {"T", Var::y, 0}}},
        {"top aligned right", root, {{"T", "top w=200 h=30 ah=right"}}, {{"T", Var::x, 200}}},
        {"bottom aligned left", root, {{"B", "bottom w=100 h=30 ah=left"}}, {{"B", Var::x, 0}, {"B", Var::y, 270}}},
        {"left aligned bottom", root, {{"L", "left w=100 h=30 av=bottom"}}, {{"L", Var::y, 270}}},
        {"a right child is flush right whatever its alignment",
         root,
         {{"R", "right w=50 h=10 ah=left"}},
         {{"R", Var::x, 350}}},
        {"a top child after a left child lies beside it",
         root,
         {{"L", "left w=100"}, {"T", "top w=10 h=10"}},
         {{"T", Var::placementX, 100},
          {"T", Var::placementY, 0},
          {"T", Var::placementWidth, 300},
          {"T", Var::placementHeight, 300}}},
        {"three balanced left children share the width",
         root,
         {{"A", "left w=balanced"}, {"B", "left w=balanced"}, {"C", "left w=balanced"}},
         {{"A", Var::availableWidth, 400},
          {"B", Var::availableWidth, 400},
          {"C", Var::availableWidth, 400},
          {"A", Var::width, 133},
          {"A", Var::x, 0},
          {"B", Var::x, 133},
          {"C", Var::x, 266}}},
        {"another width rule starts a new group",
         root,
         {{"A", "left w=50%"}, {"B", "left w=100"}},
         {{"A", Var::width, 200}, {"B", Var::availableWidth, 200}, {"B", Var::x, 200}}},
        {"outer borders shift and take space",
         root,
         {{"L", "left w=100 h=10 ob=5,7,0,0 av=top"}, {"M", "left w=10 h=10 av=top"}},
         {{"L", Var::x, 5}, {"M", Var::x, 112}}},
        {"inner borders of the parent shrink the box",
         "w=400 h=300 ib=10,20,30,40",
         {{"F", "full w=full h=full"}},
         {{"F", Var::x, 10}, {"F", Var::y, 30}, {"F", Var::width, 370}, {"F", Var::height, 230}}},
    });
}

TEST(DockedChildren, LeaveTheFreeBoxForTheInlinePass)
{
    // The box is what remains for the inline children. A bottom child lowers only its height,
    // while a top child moves its y as well.
    struct Case {
        const char* label;
        Children children;
        CViewRect box;
    };
    const std::vector<Case> cases = {
        {"left then right", {{"L", "left w=100"}, {"R", "right w=50"}}, {100, 0, 250, 300}},
        {"a full child takes no space", {{"L", "left w=100"}, {"F", "full w=10 h=10"}}, {100, 0, 300, 300}},
        {"top", {{"T", "top w=200 h=30 ah=left"}}, {0, 30, 400, 270}},
        {"bottom", {{"B", "bottom w=100 h=30 ah=left"}}, {0, 0, 400, 270}},
        {"a hidden docked child takes nothing", {{"H", "left w=100 hidden"}}, {0, 0, 400, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LayoutTree t;
        addAll(t, c.children);
        t.layout();
        EXPECT_EQ(boxAfterDocking(t), c.box);
    }
}

TEST(DockedChildren, AHiddenChildGetsNoProgramsAndTheOthersFollowSizeChanges)
{
    LayoutTree t;
    addAll(t, {{"H", "left w=100 hidden"}, {"L", "left w=100"}, {"R", "right w=50"}});
    t.layout();
    // A hidden docked child keeps these programs empty, and L at x 0 shows that no space was
    // reserved for H in front of it.
    for (Var v : {Var::x, Var::y, Var::placementX, Var::availableWidth})
        EXPECT_TRUE(programOf(t.area("H"), v).empty());
    EXPECT_EQ(t.value("L", Var::x), 0);
    // The position of R reads both its own width and the width of the parent: 400 - 80 = 320 here,
    // and 500 - 80 = 420 once the root grows.
    t.set("R", "w=80"); // through the engine, no new layout
    EXPECT_EQ(t.value("R", Var::x), 320);
    t.set("root", "w=500");
    EXPECT_EQ(t.value("R", Var::x), 420);
}

// --- inline flow

TEST(InlineFlow, PlacesRowsAndChildrenByTheAlignments)
{
    // Together the two make a row of 160 by 50, from which most of the numbers below follow.
    const char* a = "inline w=100 h=50";
    const char* b = "inline w=60 h=30";
    // The parent's iah and iav move the whole block, a child's own alignment moves it only within
    // its row. Centred, the block starts at (400 - 160) / 2 = 120 and (300 - 50) / 2 = 125, and B
    // lies (50 - 30) / 2 = 10 lower. On a new row B has a placement height of 300 - 50 = 250, yet
    // its available height stays 300. A row of 500 is not held at the edge: (400 - 500) / 2 = -50.
    // With outer borders the row is 61 high, and B lands at 31 / 2 = 15.5, rounded to 16.
    runPassCases({
        {"all centred",
         "w=400 h=300",
         {{"A", a}, {"B", b}},
         {{"A", Var::x, 120}, {"A", Var::y, 125}, {"B", Var::x, 220}, {"B", Var::y, 135}}},
        {"left and top",
         "w=400 h=300 iah=left iav=top",
         {{"A", a}, {"B", b}},
         {{"A", Var::x, 0}, {"A", Var::y, 0}, {"B", Var::x, 100}, {"B", Var::y, 10}}},
        {"B aligned bottom",
         "w=400 h=300 iah=left iav=top",
         {{"A", a}, {"B", std::string(b) + " av=bottom"}},
         {{"B", Var::x, 100}, {"B", Var::y, 20}}},
        {"B aligned top",
         "w=400 h=300 iah=left iav=top",
         {{"A", a}, {"B", std::string(b) + " av=top"}},
         {{"B", Var::x, 100}, {"B", Var::y, 0}}},
        {"B on a new row",
         "w=400 h=300 iah=left iav=top",
         {{"A", a}, {"B", std::string(b) + " newrow"}},
         {{"A", Var::x, 0},
          {"A", Var::y, 0},
          {"B", Var::x, 0},
          {"B", Var::y, 50},
          {"B", Var::placementY, 50},
          {"B", Var::placementHeight, 250},
          {"B", Var::availableHeight, 300}}},
        {"right and bottom",
         "w=400 h=300 iah=right iav=bottom",
         {{"A", a}, {"B", b}},
         {{"A", Var::x, 240}, {"A", Var::y, 250}, {"B", Var::x, 340}, {"B", Var::y, 260}}},
        {"columns, all centred",
         "w=400 h=300 vertical",
         {{"A", a}, {"B", b}},
         {{"A", Var::x, 150}, {"A", Var::y, 110}, {"B", Var::x, 170}, {"B", Var::y, 160}}},
        {"columns, B on a new column",
         "w=400 h=300 vertical iah=left iav=top",
         {{"A", a}, {"B", std::string(b) + " newrow ah=left"}},
         {{"A", Var::x, 0}, {"A", Var::y, 0}, {"B", Var::x, 100}, {"B", Var::y, 0}}},
        {"an over-long centred row starts left of the box",
         "w=400 h=300",
         {{"A", "inline w=300 h=10"}, {"B", "inline w=200 h=10"}},
         {{"A", Var::x, -50}, {"B", Var::x, 250}}},
        {"outer borders separate the children",
         "w=400 h=300 iah=left iav=top",
         {{"A", "inline w=100 h=50 ob=3,4,5,6"}, {"B", b}},
         {{"A", Var::x, 3}, {"A", Var::y, 5}, {"B", Var::x, 107}, {"B", Var::y, 16}}},
        {"inline children use what the docked children leave",
         "w=400 h=300 iah=left iav=top",
         {{"L", "left w=100"}, {"T", "top w=10 h=20"}, {"A", a}},
         {{"A", Var::x, 100}, {"A", Var::y, 20}, {"A", Var::availableWidth, 300}, {"A", Var::availableHeight, 280}}},
    });
}

TEST(InlineFlow, BottomBlockAlignmentShiftsByTheExactFreeSpace)
{
    // A scrolled box of height 301 / 2 = 150.5 leaves 100.5 below a row of
    // height 50. B, centred in the row, sits 10.5 lower: 100.5 + 10.5 = 111;
    // a block shift rounded first would put it at round(101 + 10.5) = 112.
    LayoutTree t("w=400 h=301");
    // The ratio of 2 halves the height of the scrolled box, which is how a half pixel of free
    // space comes about from whole sizes.
    t.add("P", "full w=full h=full scrollable ry=2 iah=left iav=bottom");
    t.add("A", "inline w=100 h=50", "P");
    t.add("B", "inline w=60 h=29", "P");
    t.layout();
    // The position itself is still rounded, 100.5 to 101. Only the shift passed on to B keeps its
    // fraction.
    EXPECT_EQ(t.value("A", Var::y), 101);
    EXPECT_EQ(t.value("B", Var::y), 111);
    // Centred, the shift is rounded: round(100.5 * 0.5) = 50.
    t.set("P", "iav=center");
    t.layout();
    // The offset of B within the row is added to the rounded shift, 50 + 10.5 = 60.5, and the sum
    // is rounded to 61.
    EXPECT_EQ(t.value("B", Var::y), 61);
}

// --- overlay, match and scroller children

TEST(OverlayChildren, SitOnTheirBoxWithoutAlignment)
{
    // Only the child's own outer borders move an overlay. In the second case neither the parent's
    // inner border of 7 nor the right and bottom alignment has an effect: x is 1, y is 3, and the
    // width is 400 - 1 - 2 = 397 although 400 is available.
    runPassCases({
        {"an overlay covers the parent's frame with its inner border",
         "w=400 h=300",
         {{"P", "overlay w=100 h=50 ob=10,0,20,0 ib=5"}},
         {{"P", Var::x, 10}, {"P", Var::y, 20}}},
        {"overlay children are shifted by their outer borders",
         "w=400 h=300 ib=7",
         {{"O", "overlay w=full h=full ob=1,2,3,4 ah=right av=bottom"}},
         {{"O", Var::x, 1}, {"O", Var::y, 3}, {"O", Var::availableWidth, 400}, {"O", Var::width, 397}}},
    });
    LayoutTree t;
    t.add("P", "overlay w=100 h=50 ob=10,0,20,0 ib=5");
    t.add("O", "overlay w=full h=full", "P");
    t.layout();
    // Positions are not relative to the parent: O repeats the 10, 20 of P instead of starting at
    // 0, 0. The inner border of 5 does not shrink it either.
    EXPECT_EQ(t.rect("O"), (CViewRect{10, 20, 100, 50}));
    EXPECT_EQ(t.placement("O"), (CViewRect{10, 20, 100, 50}));
}

TEST(OverlayChildren, AWindowOverlayDeepInTheTreeTakesTheRootsFrame)
{
    LayoutTree t("w=400 h=300");
    // P is offset and smaller than the root, so taking the frame of P or Q by mistake would show
    // in both the position and the size of W.
    t.add("P", "overlay w=100 h=50 ob=10,0,20,0");
    t.add("Q", "left w=30 h=30", "P");
    t.add("W", "window-overlay w=full h=full", "Q");
    t.layout();
    EXPECT_EQ(t.placement("W"), (CViewRect{0, 0, 400, 300}));
    EXPECT_EQ(t.rect("W"), (CViewRect{0, 0, 400, 300}));
}

TEST(OverlayChildren, AMatchChildFollowsItsTargetWithoutANewLayout)
{
    LayoutTree t;
    t.add("T", "left w=100 h=40 av=top");
    // M gets the rectangle of T without its outer borders. After the change T lies at 5, 6 with a
    // width of 150, and M reports the same with no layout in between, so its programs read the
    // variables of T.
    t.add("M", "match=T");
    t.add("N", "match=nobody w=7 h=8");
    t.layout();
    EXPECT_EQ(t.rect("M"), (CViewRect{0, 0, 100, 40}));
    t.set("T", "w=150 ob=5,0,6,0");
    EXPECT_EQ(t.rect("M"), (CViewRect{5, 6, 150, 40}));
    EXPECT_EQ(t.rect("N"), (CViewRect{0, 0, 7, 8})); // no target: its own size, no position
    EXPECT_TRUE(programOf(t.area("N"), Var::x).empty());
    EXPECT_EQ(t.placement("N"), (CViewRect{0, 0, 400, 300}));
}

TEST(OverlayChildren, ScrollerBarsUseTheParentsFrameAndLeaveTheCornerToEachOther)
{
    LayoutTree t;
    // The bars are sized from the frame of S, less the thickness of the other bar: H is 200 - 12 =
    // 188 wide and V is 100 - 8 = 92 high, which leaves the corner at 188, 92 to C. The vertical
    // ratio and offset scroll the content, but must not move or stretch the bars.
    t.add("S", "overlay scrollable w=200 h=100 sw=12 sh=8 ry=0.5 oy=0.5");
    t.add("H", "scroller-h w=full h=8", "S");
    t.add("V", "scroller-v w=12 h=full", "S");
    t.add("C", "scroller-p w=12 h=8", "S");
    // Hidden, so it must get no placement programs, even though it is marked as a scroller child
    // too.
    t.add("X", "overlay scroller-h w=5 h=5 hidden", "S");
    t.layout();
    EXPECT_EQ(t.rect("H"), (CViewRect{0, 92, 188, 8}));
    EXPECT_EQ(t.value("H", Var::availableWidth), 188);
    EXPECT_EQ(t.rect("V"), (CViewRect{188, 0, 12, 92}));
    EXPECT_EQ(t.value("V", Var::availableHeight), 92);
    EXPECT_EQ(t.rect("C"), (CViewRect{188, 92, 12, 8}));
    EXPECT_TRUE(t.area("H")->isScrollerChild());
    for (Var v : {Var::x, Var::y, Var::placementX, Var::availableWidth})
        EXPECT_TRUE(programOf(t.area("X"), v).empty());
    // V moves to 300 - 12 = 288 and H grows to the same number, again through the engine alone.
    t.set("S", "w=300"); // the bars follow the parent's frame
    EXPECT_EQ(t.rect("V"), (CViewRect{288, 0, 12, 92}));
    EXPECT_EQ(t.value("H", Var::width), 288);
}

} // namespace
