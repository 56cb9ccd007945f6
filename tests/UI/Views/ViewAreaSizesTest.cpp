/*
 * Checks how the size setters of CViewArea turn into layout programs and which values those
 * programs give. An Axis record maps neutral roles such as start, end and size to the variables
 * and setters of one axis, so a test body reaches CViewArea through std::invoke and runs once for
 * widths and once for heights. The fixture builds a small tree, root over parent over two
 * siblings, that shares the root's layout engine. A test writes inputs with put, calls a setter
 * and reads the result with get; it asks for no layout pass in between, so values must follow
 * their inputs by themselves.
 */
#include "UI/Views/CViewArea.h"
#include "support/LayoutWords.h"
#include "support/RecordingViewAreaHandler.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;
using Var = CViewArea::Var;
using Form = CViewArea::SizeForm;

namespace {

// The variables and setters of one axis, so that each behaviour is checked
// for widths and heights by one test.
struct Axis {
    // PrintTo shows this name and it ends the name of each test instance, so it must be unique and
    // made of letters, digits or underscores.
    const char* name;
    // These share one type and the two tables fill them by position, so a swapped pair still
    // compiles. Keep the order here and in the tables the same.
    Var size, minSize, maxSize, available, compact, innerStart, innerEnd, outerStart, outerEnd, scroller;
    void (CViewArea::*balanced)();
    void (CViewArea::*compactForm)();
    void (CViewArea::*compactPercent)(double);
    void (CViewArea::*full)();
    void (CViewArea::*number)(double);
    void (CViewArea::*percent)(double);
    void (CViewArea::*minBalanced)();
    void (CViewArea::*minCompact)();
    void (CViewArea::*minPercent)(double);
    void (CViewArea::*maxPercent)(double);
    void (CViewArea::*setOuterStart)(double);
    void (CViewArea::*setOuterEnd)(double);
    void (CViewArea::*setMin)(double);
    void (CViewArea::*setMax)(double);
    void (CViewArea::*setScroller)(double);
    Form (CViewArea::*form)() const;
    Form (CViewArea::*minForm)() const;
    Form (CViewArea::*maxForm)() const;
    double CViewRect::*rootClipSize;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints the parameter;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const Axis& axis, std::ostream* os)
{
    *os << axis.name;
}

// On this axis start means left and end means right; on the other one they mean top and bottom.
const Axis kWidth = {"width", Var::width, Var::minWidth, Var::maxWidth, Var::availableWidth, Var::compactWidth,
                     Var::innerBorderLeft, Var::innerBorderRight, Var::outerBorderLeft, Var::outerBorderRight,
                     Var::scrollerWidth, &CViewArea::setWidthBalanced, &CViewArea::setWidthCompact,
                     &CViewArea::setWidthCompactPercent, &CViewArea::setWidthFull, &CViewArea::setWidth,
                     &CViewArea::setWidthPercent, &CViewArea::setMinWidthBalanced, &CViewArea::setMinWidthCompact,
                     &CViewArea::setMinWidthPercent, &CViewArea::setMaxWidthPercent, &CViewArea::setOuterBorderLeft,
                     &CViewArea::setOuterBorderRight, &CViewArea::setMinWidth, &CViewArea::setMaxWidth,
                     &CViewArea::setScrollerWidth, &CViewArea::getWidthForm, &CViewArea::getMinWidthForm,
                     &CViewArea::getMaxWidthForm, &CViewRect::width};
const Axis kHeight = {"height", Var::height, Var::minHeight, Var::maxHeight, Var::availableHeight,
                      Var::compactHeight, Var::innerBorderTop, Var::innerBorderBottom, Var::outerBorderTop,
                      Var::outerBorderBottom, Var::scrollerHeight, &CViewArea::setHeightBalanced,
                      &CViewArea::setHeightCompact, &CViewArea::setHeightCompactPercent, &CViewArea::setHeightFull,
                      &CViewArea::setHeight, &CViewArea::setHeightPercent, &CViewArea::setMinHeightBalanced,
                      &CViewArea::setMinHeightCompact, &CViewArea::setMinHeightPercent,
                      &CViewArea::setMaxHeightPercent, &CViewArea::setOuterBorderTop,
                      &CViewArea::setOuterBorderBottom, &CViewArea::setMinHeight, &CViewArea::setMaxHeight,
                      &CViewArea::setScrollerHeight, &CViewArea::getHeightForm, &CViewArea::getMinHeightForm,
                      &CViewArea::getMaxHeightForm, &CViewRect::height};

class SizePrograms : public ::testing::TestWithParam<Axis> {
protected:
    void SetUp() override
    {
        root = add(nullptr);
        parent = add(root);
        area = add(parent);
        scroller = add(parent, CViewArea::Scrolling::Scrollable);
        engine = root->getEngine();
    }
    void TearDown() override
    {
        // Popping from the back destroys children before their parents. The order in which a
        // vector destroys its own elements is not specified, so it is not left to the destructor.
        while (!areas.empty())
            areas.pop_back();
    }
    // The area gets a raw pointer to its handler, so the fixture owns both. Vector growth moves
    // only the unique_ptrs, and pointers handed out stay valid.
    CViewArea* add(CViewArea* p, CViewArea::Scrolling s = CViewArea::Scrolling::Fixed)
    {
        handlers.push_back(std::make_unique<RecordingViewAreaHandler>());
        areas.push_back(std::make_unique<CViewArea>(handlers.back().get(), p, s));
        return areas.back().get();
    }
    // Values that the parent's passes would give, written directly.
    void put(CViewArea* a, Var v, double value) { engine->setValue(a->variableIndex(v), value); }
    double get(const CViewArea* a, Var v) { return a->value(v); }
    // Copies the program into a plain vector, which EXPECT_EQ can compare and print word by word.
    // A variable that holds a bare value gives an empty vector.
    std::vector<uint32_t> words(const CViewArea* a, Var v)
    {
        const CLayoutProgram& p = engine->variable(a->variableIndex(v))->program;
        return std::vector<uint32_t>(p.begin(), p.end());
    }
    // Walks the program by instruction instead of searching all words, because the word after
    // CONST or VAR is an operand index that may happen to equal the number of an operation.
    bool hasOp(const CViewArea* a, Var v, LayoutOp op)
    {
        const std::vector<uint32_t> w = words(a, v);
        for (size_t i = 0; i < w.size(); ++i) {
            if (w[i] == uint32_t(op))
                return true;
            if (w[i] == uint32_t(LayoutOp::CONST) || w[i] == uint32_t(LayoutOp::VAR))
                ++i;
        }
        return false;
    }

    std::vector<std::unique_ptr<RecordingViewAreaHandler>> handlers;
    std::vector<std::unique_ptr<CViewArea>> areas;
    CViewArea* root = nullptr;
    CViewArea* parent = nullptr;
    CViewArea* area = nullptr;
    CViewArea* scroller = nullptr;
    CLayoutEngine* engine = nullptr;
};

TEST_P(SizePrograms, BalancedCompactPercentAndRootNumberEmitTheDocumentedWords)
{
    const Axis& x = GetParam();
    using O = LayoutOp;
    // The available size stands on both sides of the count, so that GDIV yields the whole size
    // when there are no flow children. The count is read from the parent, the other variables from
    // the area itself.
    std::invoke(x.balanced, area);
    EXPECT_EQ(words(area, x.size), LayoutWords(*engine, area)
                                        .v(x.available)
                                        .v(parent->variableIndex(Var::flowChildCount))
                                        .v(x.available)
                                        .op(O::GDIV)
                                        .v(x.outerStart)
                                        .op(O::SUB)
                                        .v(x.outerEnd)
                                        .op(O::SUB)
                                        .v(x.minSize)
                                        .v(x.maxSize)
                                        .op(O::CLAMP)
                                        .op(O::ROUND)
                                        .words);
    // The outer borders come off the available size alone, before MAX picks the larger operand;
    // the factor then scales the winner. At 0.5 no ROUND follows the CLAMP.
    std::invoke(x.compactPercent, area, 0.5);
    EXPECT_EQ(words(area, x.size), LayoutWords(*engine, area)
                                        .v(parent->variableIndex(x.compact))
                                        .v(x.available)
                                        .v(x.outerStart)
                                        .op(O::SUB)
                                        .v(x.outerEnd)
                                        .op(O::SUB)
                                        .op(O::MAX)
                                        .c(0.5)
                                        .op(O::MUL)
                                        .v(x.minSize)
                                        .v(x.maxSize)
                                        .op(O::CLAMP)
                                        .words);
    // The root goes on after the CLAMP: it divides by the backing factor, rounds to whole points
    // and multiplies back. The bounds therefore apply before this rounding, not after it.
    std::invoke(x.number, root, 300);
    EXPECT_EQ(words(root, x.size), LayoutWords(*engine, root)
                                        .c(300)
                                        .v(root->pixelScaleIndex())
                                        .op(O::MUL)
                                        .v(x.minSize)
                                        .v(x.maxSize)
                                        .op(O::CLAMP)
                                        .v(root->backingFactorIndex())
                                        .op(O::DIV)
                                        .op(O::ROUND)
                                        .v(root->backingFactorIndex())
                                        .op(O::MUL)
                                        .op(O::ROUND)
                                        .words);
    // For the root the setter also stores the size in the clip rectangle, which otherwise starts
    // empty.
    EXPECT_EQ(root->getClipRect().*x.rootClipSize, 300.0);
    EXPECT_EQ(get(root, x.size), 300.0);
}

TEST_P(SizePrograms, NumberSizes)
{
    const Axis& x = GetParam();
    std::invoke(x.number, area, -10);
    EXPECT_EQ(get(area, x.size), 0.0);
    EXPECT_EQ(std::invoke(x.form, area), Form::Number);
    // Only the bound is set here, yet the size goes from 0 to 4: its program reads the bound as a
    // variable, so the size setter need not run again.
    std::invoke(x.setMin, area, 4);
    EXPECT_EQ(get(area, x.size), 4.0); // then clamped by the bounds

    root->setScales(2, 1);
    // The number is given in pixels at the current scale and stored in units: 100 at scale 2
    // becomes the constant 50, which gives 50 at scale 1 and 200 at scale 4.
    std::invoke(x.number, area, 100);
    // The program starts with CONST, so word 1 is an index into the engine's constants, not the
    // number itself.
    EXPECT_EQ(engine->constant(int32_t(words(area, x.size)[1])), 50.0);
    EXPECT_EQ(get(area, x.size), 100.0);
    root->setScales(1, 1);
    EXPECT_EQ(get(area, x.size), 50.0);
    root->setScales(4, 1);
    EXPECT_EQ(get(area, x.size), 200.0);
}

TEST_P(SizePrograms, TheRootSizeIsAWholeNumberOfPoints)
{
    const Axis& x = GetParam();
    std::invoke(x.number, root, 1085);
    root->setScales(1, 2);
    EXPECT_EQ(get(root, x.size), 1086.0); // 542.5 points rounded to 543
    // Going back gives 1085 and not 1086, since the evaluation starts from the stored constant and
    // not from the last rounded value.
    root->setScales(1, 1);
    EXPECT_EQ(get(root, x.size), 1085.0);
    // the compact form of the root rounds the same way; a child's does not
    std::invoke(x.compactForm, root);
    put(root, x.compact, 1085);
    root->setScales(1, 2);
    EXPECT_EQ(get(root, x.size), 1086.0);
    std::invoke(x.compactForm, area);
    // The backing factor is still 2 here, so an unchanged 1085 shows that the child skips the
    // rounding to points.
    put(area, x.compact, 1085);
    EXPECT_EQ(get(area, x.size), 1085.0);
}

TEST_P(SizePrograms, PercentageSizes)
{
    const Axis& x = GetParam();
    put(area, x.available, 400);
    std::invoke(x.setOuterStart, area, 10);
    std::invoke(x.setOuterEnd, area, 10);
    std::invoke(x.percent, area, 1.5); // taken as 1: no multiplication
    EXPECT_FALSE(hasOp(area, x.size, LayoutOp::MUL));
    EXPECT_EQ(get(area, x.size), 380.0);
    // The borders are subtracted after the multiplication: 400 * 0.25 - 20 = 80, where a quarter
    // of the 380 between the borders would be 95. The compact percentage form works the other way
    // round.
    std::invoke(x.percent, area, 0.25);
    EXPECT_TRUE(hasOp(area, x.size, LayoutOp::MUL));
    EXPECT_EQ(get(area, x.size), 80.0);
    EXPECT_EQ(std::invoke(x.form, area), Form::Percentage);
    std::invoke(x.percent, area, -2);
    EXPECT_EQ(get(area, x.size), 0.0); // -20 clamped by the min bound 0
    put(area, x.available, 500);
    std::invoke(x.percent, area, 0.25);
    EXPECT_EQ(get(area, x.size), 105.0); // follows the available size

    std::invoke(x.minPercent, area, 1); // the bounds multiply also by 1
    EXPECT_TRUE(hasOp(area, x.minSize, LayoutOp::MUL));
    EXPECT_EQ(get(area, x.minSize), 480.0);
    EXPECT_EQ(get(area, x.size), 480.0);
    EXPECT_EQ(std::invoke(x.minForm, area), Form::Percentage);
    std::invoke(x.minPercent, area, 0);
    std::invoke(x.maxPercent, area, 0.1);
    EXPECT_EQ(get(area, x.maxSize), 30.0);
    EXPECT_EQ(get(area, x.size), 30.0);
    EXPECT_EQ(std::invoke(x.maxForm, area), Form::Percentage);
}

TEST_P(SizePrograms, BalancedSizesShareTheAvailableSizeAmongTheFlowChildren)
{
    const Axis& x = GetParam();
    put(area, x.available, 400);
    std::invoke(x.setOuterStart, area, 3);
    std::invoke(x.setOuterEnd, area, 4);
    std::invoke(x.balanced, area);
    EXPECT_EQ(get(area, x.size), 393.0); // no flow children: the whole size
    // The count lives on the parent, and writing it changes the child's size with no call on the
    // child: 400 / 4 - 7 = 93.
    put(parent, Var::flowChildCount, 4);
    EXPECT_EQ(get(area, x.size), 93.0);
    put(parent, Var::flowChildCount, 3);
    EXPECT_EQ(get(area, x.size), 126.0); // 133.33 - 7, rounded
    EXPECT_EQ(std::invoke(x.form, area), Form::Balanced);

    // The bound takes the same share but is not rounded, about 126.33 instead of 126, hence the
    // comparison with a tolerance.
    std::invoke(x.minBalanced, area);
    EXPECT_NEAR(get(area, x.minSize), 400.0 / 3 - 7, 1e-9);
    EXPECT_EQ(std::invoke(x.minForm, area), Form::Balanced);

    std::invoke(x.balanced, root); // no parent: the bounds decide
    EXPECT_EQ(get(root, x.size), 0.0);
    std::invoke(x.setMin, root, 50);
    EXPECT_EQ(get(root, x.size), 50.0);
    std::invoke(x.minBalanced, root); // no parent: the bound keeps its value
    EXPECT_EQ(get(root, x.minSize), 50.0);
    EXPECT_TRUE(words(root, x.minSize).empty());
}

TEST_P(SizePrograms, CompactSizes)
{
    const Axis& x = GetParam();
    put(area, x.compact, 60);
    std::invoke(x.compactForm, area);
    EXPECT_EQ(get(area, x.size), 60.0);
    // Axis holds no inner border setters, so both axes get the same values, 2 at the start and 3
    // at the end: 60 + 5 = 65 either way.
    area->setInnerBorderLeft(2);
    area->setInnerBorderRight(3);
    area->setInnerBorderTop(2);
    area->setInnerBorderBottom(3);
    EXPECT_EQ(get(area, x.size), 65.0);
    EXPECT_EQ(std::invoke(x.form, area), Form::Compact);
    std::invoke(x.minCompact, area);
    EXPECT_EQ(get(area, x.minSize), 65.0);
    EXPECT_EQ(std::invoke(x.minForm, area), Form::Compact);

    // compact with a percentage: the larger of the parent's compact size and
    // the available size, times f, rounded only when f counts as 1
    std::invoke(x.setMin, area, 0);
    // The minimum had to go back to 0 first, because the compact bound of 65 would lift the 50
    // expected below. Here 201 beats the available 100, and half of it stays 100.5.
    put(parent, x.compact, 201);
    put(area, x.available, 100);
    std::invoke(x.compactPercent, area, 0.5);
    EXPECT_EQ(get(area, x.size), 100.5);
    EXPECT_EQ(std::invoke(x.form, area), Form::CompactPercent);
    put(parent, x.compact, 40);
    EXPECT_EQ(get(area, x.size), 50.0);
    put(area, x.available, 100.6);
    // The sum 1.0 + 1e-16 is exactly 1.0 in a double, as the next larger value is about 2.2e-16
    // away. So the multiplication is dropped and 100.6 is rounded to 101.
    std::invoke(x.compactPercent, area, 1.0 + 1e-16);
    EXPECT_EQ(get(area, x.size), 101.0);
    EXPECT_FALSE(hasOp(area, x.size, LayoutOp::MUL));
    // The plain percentage form takes 1.5 as 1; this form keeps the multiplication even for 1.001.
    std::invoke(x.compactPercent, area, 1.001);
    EXPECT_TRUE(hasOp(area, x.size, LayoutOp::MUL));

    // without a parent the form is the compact form, stored as form 3
    put(root, x.compact, 77);
    root->setScales(1, 2);
    // The factor has no effect here: 77 / 2 = 38.5 points become 39, which is 78 pixels.
    std::invoke(x.compactPercent, root, 0.5);
    EXPECT_EQ(get(root, x.size), 78.0); // a whole number of points at backing factor 2 ...
    root->setScales(1, 1);
    EXPECT_EQ(get(root, x.size), 77.0);
    EXPECT_EQ(std::invoke(x.form, root), Form::CompactPercent);
}

TEST_P(SizePrograms, ScrollableCompactAndFullSizesKeepRoomForTheScroller)
{
    const Axis& x = GetParam();
    // Both areas are given a scroller size of 12, but the fixed one has no variable for it and
    // ignores the call, so its sizes stay at 60 and 300.
    for (CViewArea* a : {area, scroller}) {
        put(a, x.compact, 60);
        put(a, x.available, 300);
        std::invoke(x.setScroller, a, 12);
    }
    std::invoke(x.compactForm, area);
    std::invoke(x.compactForm, scroller);
    EXPECT_EQ(get(area, x.size), 60.0);
    EXPECT_EQ(get(scroller, x.size), 72.0);
    std::invoke(x.minCompact, scroller);
    EXPECT_EQ(get(scroller, x.minSize), 72.0);
    std::invoke(x.full, area);
    std::invoke(x.full, scroller);
    EXPECT_EQ(get(area, x.size), 300.0);
    EXPECT_EQ(get(scroller, x.size), 312.0);
    EXPECT_EQ(std::invoke(x.form, scroller), Form::FullSimple);
}

TEST_P(SizePrograms, TheMaximumWinsOverALargerMinimum)
{
    const Axis& x = GetParam();
    put(area, x.available, 300);
    std::invoke(x.full, area);
    std::invoke(x.setMin, area, 250);
    std::invoke(x.setMax, area, 200);
    EXPECT_EQ(get(area, x.size), 200.0);
    // 10 is first raised to the minimum 250 and then cut to the maximum 200, so CLAMP applies the
    // maximum last.
    std::invoke(x.number, area, 10);
    EXPECT_EQ(get(area, x.size), 200.0);
    // The minimum was overruled but not lost: with the maximum above it again, 10 is raised to
    // 250.
    std::invoke(x.setMax, area, 5000);
    EXPECT_EQ(get(area, x.size), 250.0);
}

// The suffix makes a failure readable as, for example, Axes/SizePrograms.NumberSizes/height
// instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Axes, SizePrograms, ::testing::Values(kWidth, kHeight),
                         [](const ::testing::TestParamInfo<Axis>& info) { return std::string(info.param.name); });

} // namespace
