/*
 * Covers what a CViewArea keeps and reports apart from its size programs: tree links, visibility,
 * allocation of variables, scaling, borders, scrolling, placement, pending work and debug output.
 * Most tests build a small tree whose areas share the root's engine, change one area and then read
 * a value or look at the engine's pending lists. Adding a child already queues its parent for
 * structure, so tests empty a list with takeList and releaseList before the step they check. The
 * last test needs no tree and checks the update handler alone.
 */
#include "UI/Views/CViewArea.h"
#include "support/LogCapture.h"
#include "support/RecordingViewAreaHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;
using Var = CViewArea::Var;

namespace {

// A root area with children, each with its recording handler.
class AreaTree : public ::testing::Test {
protected:
    // The handler is passed on as a raw pointer, so it has to outlive its area. Callers add a
    // parent before its children, and TearDown relies on that order.
    CViewArea* add(CViewArea* parent, const char* name, CViewArea::Scrolling scrolling = CViewArea::Scrolling::Fixed)
    {
        handlers.push_back(std::make_unique<RecordingViewAreaHandler>(name));
        areas.push_back(std::make_unique<CViewArea>(handlers.back().get(), parent, scrolling));
        return areas.back().get();
    }
    // Runs while the handlers still exist. A vector's own destruction order is not specified, so
    // the areas are popped one by one.
    void TearDown() override
    {
        while (!areas.empty()) // children before their parents
            areas.pop_back();
    }

    std::vector<std::unique_ptr<RecordingViewAreaHandler>> handlers;
    std::vector<std::unique_ptr<CViewArea>> areas;
};

TEST_F(AreaTree, FrameAndClipRectanglesStartEmptyAndKeepWhatTheDriverStores)
{
    CViewArea* root = add(nullptr, "root");
    CViewArea* child = add(root, "child");
    EXPECT_EQ(child->getFrameRect(), CViewRect{});
    EXPECT_EQ(child->getClipRect(), CViewRect{});
    child->setFrameRect({1, 2, 30, 40});
    child->setClipRect({1, 2, 20, 40});
    EXPECT_EQ(child->getFrameRect(), (CViewRect{1, 2, 30, 40}));
    EXPECT_EQ(child->getClipRect(), (CViewRect{1, 2, 20, 40}));
    EXPECT_EQ(child->getRoot(), root);
    EXPECT_EQ(child->getParent(), root);
}

TEST_F(AreaTree, HidingAnAreaHidesItsSubtreeAndShowingRestoresEachChildsOwnVisibility)
{
    CViewArea* root = add(nullptr, "root");
    CViewArea* a = add(root, "a");
    CViewArea* b = add(a, "b");
    CViewArea* c = add(a, "c");
    // c is hidden on its own before a is, so that showing a again can tell inherited hiding from a
    // child's own.
    c->setVisible(false);
    a->setVisible(false);
    EXPECT_FALSE(a->getEffectiveVisibility());
    EXPECT_FALSE(b->getEffectiveVisibility());
    EXPECT_FALSE(c->getEffectiveVisibility());
    CViewArea* late = add(a, "late"); // inherits the parent's effective visibility
    EXPECT_FALSE(late->getEffectiveVisibility());
    EXPECT_TRUE(late->getOwnVisibility());
    // Only a's own flag is set; the effective flags below it are worked out again from each area's
    // own flag, which brings back b and late but not c.
    a->setVisible(true);
    EXPECT_TRUE(a->getEffectiveVisibility());
    EXPECT_TRUE(b->getEffectiveVisibility());
    EXPECT_FALSE(c->getEffectiveVisibility());
    EXPECT_TRUE(late->getEffectiveVisibility());
    root->setVisible(false); // the root ignores it
    EXPECT_TRUE(root->getEffectiveVisibility());
    EXPECT_TRUE(root->getOwnVisibility());
}

TEST_F(AreaTree, AnAreaAllocatesItsVariablesInIndexOrderAndTheRootOwnsTheScales)
{
    CViewArea* root = add(nullptr, "root");
    CViewArea* plain = add(root, "plain");
    CViewArea* scroller = add(root, "scroller", CViewArea::Scrolling::Scrollable);
    CLayoutEngine* engine = root->getEngine();
    // The two scales take the first two variables of the engine, so the root's own variables start
    // at 2.
    EXPECT_EQ(root->pixelScaleIndex(), 0);
    EXPECT_EQ(root->backingFactorIndex(), 1);
    EXPECT_EQ(root->pixelScale(), 1.0);
    EXPECT_EQ(root->backingFactor(), 1.0);
    // Each first index follows from the counts before it: 2 + 25 = 27 and 27 + 25 = 52. A
    // scrollable area has six variables more than a fixed one.
    struct Expect {
        CViewArea* area;
        int32_t count;
        int32_t first;
    } expects[] = {{root, 25, 2}, {plain, 25, 27}, {scroller, 31, 52}};
    for (const Expect& e : expects) {
        EXPECT_EQ(e.area->variableCount(), e.count);
        for (int32_t i = 0; i < e.count; ++i) {
            ASSERT_EQ(e.area->variableIndex(Var(i)), e.first + i);
            EXPECT_EQ(e.area->valuePointer(Var(i)), &engine->variable(e.first + i)->value);
            EXPECT_EQ(engine->variable(e.first + i)->owner, e.area);
        }
        EXPECT_EQ(e.area->getEngine(), engine);
        EXPECT_EQ(e.area->getScales(), root->getScales());
        EXPECT_EQ(e.area->pixelScaleIndex(), 0);
        EXPECT_EQ(e.area->value(Var::maxWidth), 999999.0);
        EXPECT_EQ(e.area->value(Var::maxHeight), 999999.0);
        EXPECT_EQ(e.area->value(Var::width), 0.0);
        EXPECT_EQ(e.area->getMaxWidthForm(), CViewArea::SizeForm::Number);
        EXPECT_EQ(e.area->getWidthForm(), CViewArea::SizeForm::None);
    }
    // -1 stands for a variable that the area does not have; a fixed area gets no scroll variables.
    EXPECT_EQ(plain->variableIndex(Var::scrollOffsetX), -1);
    EXPECT_EQ(scroller->value(Var::scrollRatioX), 1.0);
    EXPECT_EQ(scroller->value(Var::scrollRatioY), 1.0);
    EXPECT_EQ(scroller->value(Var::scrollOffsetX), 0.0);
    EXPECT_EQ(root->getPlacement(), CViewArea::Placement::Full);
    EXPECT_EQ(plain->getPlacement(), CViewArea::Placement::None);
    EXPECT_EQ(root->getChildren().count(), 2);
}

TEST_F(AreaTree, LengthsFollowThePixelScale)
{
    CViewArea* root = add(nullptr, "root");
    CViewArea* a = add(root, "a");
    CLayoutEngine* engine = root->getEngine();
    const CViewArea* ca = a;
    // Counts the words of a program. CONST and VAR take two each with their operand, an operation
    // such as MUL takes one.
    auto program = [&](Var v) { return engine->variable(ca->variableIndex(v))->program.count(); };

    root->setScales(2, 1);
    // Window pixels are converted to units at the current scale: 12 at scale 2 is kept as 6, so
    // the value is 12 now and 6 at scale 1.
    a->setVariable(Var::compactWidth, CViewArea::Rounding::Round, CViewArea::LengthUnit::WindowPixels, 12);
    EXPECT_EQ(a->value(Var::compactWidth), 12.0);
    // Layout units are multiplied by the scale when evaluated, 2.3 * 2 = 4.6, and Exact leaves out
    // the rounding.
    a->setVariable(Var::compactHeight, CViewArea::Rounding::Exact, CViewArea::LengthUnit::LayoutUnits, 2.3);
    EXPECT_DOUBLE_EQ(a->value(Var::compactHeight), 4.6);
    EXPECT_EQ(program(Var::compactHeight), 5); // CONST, VAR, MUL without ROUND
    a->setVariable(Var::placementX, CViewArea::Rounding::Round, CViewArea::LengthUnit::WindowPixels, 0);
    EXPECT_EQ(program(Var::placementX), 0); // 0 is the constant 0
    // The initial maximum is 999999 pixels at the scale of creation. For late that is 499999.5
    // units, for a, created at scale 1, it is 999999, so the two differ once the scale changes.
    CViewArea* late = add(root, "late");    // created at scale 2
    EXPECT_EQ(late->value(Var::maxWidth), 999999.0);

    root->setScales(1, 1);
    EXPECT_EQ(a->value(Var::compactWidth), 6.0);
    EXPECT_DOUBLE_EQ(a->value(Var::compactHeight), 2.3);
    EXPECT_EQ(a->value(Var::maxWidth), 999999.0);
    EXPECT_EQ(late->value(Var::maxWidth), 500000.0); // 499999.5 rounded
    root->setScales(2, 2);
    EXPECT_EQ(a->value(Var::maxWidth), 1999998.0);
    EXPECT_EQ(root->getScales()->pixelScale, 2.0);
    EXPECT_EQ(root->getScales()->backingFactorInverse, 0.5);

    // a scale that is no finite number above 0 is ignored
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        // One bad argument voids the whole call: with (bad, 1) the backing factor stays 2 as well
        // and does not become 1.
        root->setScales(bad, 1);
        root->setScales(1, bad);
        EXPECT_EQ(root->pixelScale(), 2.0);
        EXPECT_EQ(root->backingFactor(), 2.0);
    }

    // Inner borders are given in units, outer ones in pixels. 2.4 units make 3.6 here and 7.2 at
    // scale 3, rounded to 4 and 7; 3 pixels at 1.5 are 2 units, so 6 at scale 3.
    root->setScales(1.5, 1);
    a->setInnerBorderLeft(2.4); // units: 3.6 rounded
    EXPECT_EQ(a->value(Var::innerBorderLeft), 4.0);
    a->setOuterBorderTop(3); // pixels at 1.5
    EXPECT_EQ(a->value(Var::outerBorderTop), 3.0);
    root->setScales(3, 1);
    EXPECT_EQ(a->value(Var::innerBorderLeft), 7.0);
    EXPECT_EQ(a->value(Var::outerBorderTop), 6.0);
}

// A box keeps the exact sum of its two inner borders for its content where
// each is half a pixel off (2 points at 125 %): the near one rounds up, the
// far one down; other values round to the nearest pixel on both sides.
TEST_F(AreaTree, OppositeInnerBordersOfHalfPixelsTakeTheirExactSum)
{
    CViewArea* root = add(nullptr, "root");
    CViewArea* a = add(root, "a");
    // Near sides are left and top, far sides right and bottom. 2 units at 1.25 are 2.5 on each
    // side, and 3 + 2 keeps the sum of 5 where rounding both up would give 6. 3 units are 3.75,
    // which is no half, so both become 4.
    struct Row {
        double scale, units;
        double nearSide, farSide;
    } rows[] = {{1.25, 2, 3, 2}, {1.25, 6, 8, 7}, {1.25, 3, 4, 4}, {1.5, 1, 2, 1}, {1, 2, 2, 2}, {2, 3, 6, 6}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.units << " units at " << r.scale);
        root->setScales(r.scale, 1);
        a->setInnerBorderLeft(r.units);
        a->setInnerBorderRight(r.units);
        a->setInnerBorderTop(r.units);
        a->setInnerBorderBottom(r.units);
        EXPECT_EQ(a->value(Var::innerBorderLeft), r.nearSide);
        EXPECT_EQ(a->value(Var::innerBorderTop), r.nearSide);
        EXPECT_EQ(a->value(Var::innerBorderRight), r.farSide);
        EXPECT_EQ(a->value(Var::innerBorderBottom), r.farSide);
    }
}

TEST_F(AreaTree, BoundsAndCompactSizesAreNeverNegative)
{
    CViewArea* root = add(nullptr, "root");
    CViewArea* a = add(root, "a");
    // A negative width is stored as 0 but still counts as given, so the width is no longer
    // automatic. The height has its own flag and keeps it.
    a->setCompactWidth(-3);
    EXPECT_EQ(a->value(Var::compactWidth), 0.0);
    EXPECT_FALSE(a->isCompactWidthAuto());
    EXPECT_TRUE(a->isCompactHeightAuto());
    a->setCompactHeight(7);
    EXPECT_EQ(a->value(Var::compactHeight), 7.0);
    EXPECT_FALSE(a->isCompactHeightAuto());
    a->setMinWidth(-5);
    // A maximum of 0 is a real bound that size programs clamp to, so a negative value is no way to
    // lift the limit.
    a->setMaxHeight(-5);
    EXPECT_EQ(a->value(Var::minWidth), 0.0);
    EXPECT_EQ(a->value(Var::maxHeight), 0.0);
    EXPECT_EQ(a->getMinWidthForm(), CViewArea::SizeForm::Number);
    a->setMaxWidthPercent(0.5);
    EXPECT_EQ(a->getMaxWidthForm(), CViewArea::SizeForm::Percentage);
    a->setMaxWidth(40);
    EXPECT_EQ(a->value(Var::maxWidth), 40.0);
    EXPECT_EQ(a->getMaxWidthForm(), CViewArea::SizeForm::Number);
}

TEST_F(AreaTree, ScrollSettersWorkOnlyOnScrollableAreas)
{
    CViewArea* root = add(nullptr, "root");
    CViewArea* s = add(root, "s", CViewArea::Scrolling::Scrollable);
    CViewArea* plain = add(root, "plain");
    CLayoutEngine* engine = root->getEngine();

    // 0 is lifted to the minimum ratio, here still 0.0001, so the stored ratio stays above 0.
    s->setScrollRatioX(0);
    EXPECT_EQ(s->value(Var::scrollRatioX), 0.0001);
    // A new minimum applies from the next ratio that is set: 0.0001 stays although it is below
    // 0.25, and the 0.1 set afterwards becomes 0.25.
    s->setMinRatioX(0.25);
    EXPECT_EQ(s->value(Var::scrollRatioX), 0.0001); // the ratio is not touched
    s->setScrollRatioX(0.1);
    EXPECT_EQ(s->value(Var::scrollRatioX), 0.25);
    s->setScrollRatioY(0.5);
    EXPECT_EQ(s->value(Var::scrollRatioY), 0.5);
    s->setScrollOffsetX(0.3);
    s->setScrollOffsetY(-0.2);
    EXPECT_EQ(s->value(Var::scrollOffsetX), 0.3);
    EXPECT_EQ(s->value(Var::scrollOffsetY), -0.2);
    s->setScrollerWidth(10);
    s->setScrollerHeight(8);
    EXPECT_EQ(s->value(Var::scrollerWidth), 10.0);
    EXPECT_EQ(s->value(Var::scrollerHeight), 8.0);

    // A minimum ratio is held between 0.0001 and 1. NaN comes out as 1, a case of its own because
    // comparisons with NaN are false and a simple clamp could let it through.
    struct Ratio {
        double given, kept;
    } ratios[] = {{5, 1}, {-1, 0.0001}, {0.5, 0.5}, {0, 0.0001}, {0.00001, 0.0001}, {std::nan(""), 1}};
    for (const Ratio& r : ratios) {
        s->setMinRatioX(r.given);
        s->setMinRatioY(r.given);
        EXPECT_EQ(s->getMinRatioX(), r.kept) << r.given;
        EXPECT_EQ(s->getMinRatioY(), r.kept) << r.given;
    }

    // plain was added last, so the next free variable lies right behind its own 25. A setter that
    // wrote without checking for scrolling could change that variable or the free list.
    const int32_t freeHead = engine->freeHead();
    plain->setScrollRatioX(0.5);
    plain->setScrollOffsetY(0.5);
    plain->setScrollerWidth(10);
    plain->setScrollerHeight(10);
    EXPECT_EQ(engine->freeHead(), freeHead); // nothing written past its 25 variables
    EXPECT_EQ(engine->value(freeHead), 0.0);
}

TEST_F(AreaTree, ScrollerPlacementsNeedAScrollableParent)
{
    CViewArea* root = add(nullptr, "root");
    CViewArea* plain = add(root, "plain");
    CViewArea* s = add(root, "s", CViewArea::Scrolling::Scrollable);
    CViewArea* bar = add(s, "bar");
    CViewArea* wrong = add(plain, "wrong");
    CLayoutEngine* engine = root->getEngine();
    // Adding the children has queued areas already; the list has to be empty for the index checked
    // below to hold.
    CLayoutEngine::releaseList(engine->takeList(CLayoutEngine::PendingList::Structure));

    LogCapture log;
    bar->setPlacement(CViewArea::Placement::ScrollerV);
    EXPECT_EQ(bar->getPlacement(), CViewArea::Placement::ScrollerV);
    EXPECT_TRUE(bar->isScrollerChild());
    EXPECT_TRUE(log.texts.empty());

    // The placement is refused and replaced by Inline, with the number of the refused one in the
    // log, but the area is marked as a scroller child all the same.
    wrong->setPlacement(CViewArea::Placement::ScrollerV);
    EXPECT_EQ(log.texts, std::vector<std::string>{"Invalid placement 11, parent view does not support scrolling"});
    EXPECT_EQ(wrong->getPlacement(), CViewArea::Placement::Inline);
    EXPECT_TRUE(wrong->isScrollerChild());
    ASSERT_NE(engine->list(CLayoutEngine::PendingList::Structure), nullptr);
    // Index 1, because the placement of bar has queued s at index 0.
    EXPECT_EQ(engine->list(CLayoutEngine::PendingList::Structure)->indexOf(plain), 1);

    CViewArea* inside = add(bar, "inside"); // the flag is inherited
    EXPECT_TRUE(inside->isScrollerChild());

    root->setPlacement(CViewArea::Placement::Top); // the root stays full
    EXPECT_EQ(root->getPlacement(), CViewArea::Placement::Full);

    // Full placement ends the automatic compact width but leaves the height automatic.
    plain->setPlacement(CViewArea::Placement::Full);
    EXPECT_FALSE(plain->isCompactWidthAuto());
    EXPECT_TRUE(plain->isCompactHeightAuto());
}

TEST_F(AreaTree, ArrangementChangesQueueForStructureUnlessTheAreaIsBeingRebuilt)
{
    using L = CLayoutEngine::PendingList;
    CViewArea* root = add(nullptr, "root");
    CViewArea* parent = add(root, "parent");
    CViewArea* child = add(parent, "child");
    CLayoutEngine* engine = root->getEngine();
    // Gives the handler names in list order, or nothing when the engine has no list. The cast
    // holds because add creates a RecordingViewAreaHandler for each area.
    auto structure = [&] {
        std::vector<std::string> names;
        if (const CAreaList* list = engine->list(L::Structure))
            for (CViewArea* a : *list)
                names.push_back(static_cast<RecordingViewAreaHandler*>(a->getHandler())->handlerName().toStdString());
        return names;
    };
    EXPECT_EQ(structure(), (std::vector<std::string>{"root", "parent"})); // children added
    CLayoutEngine::releaseList(engine->takeList(L::Structure));

    // The steps run on the same child in this order and build on each other: a "same" row needs
    // the row before it to have set that value. Changes to how the child sits in its parent queue
    // the parent; the inline settings queue the child itself.
    struct Step {
        const char* name;
        void (*change)(CViewArea*);
        const char* queued; // "parent", "child" or "" for nothing
    } steps[] = {
        {"alignment h", [](CViewArea* a) { a->setAlignmentH(CViewArea::Alignment::End); }, "parent"},
        {"same alignment h", [](CViewArea* a) { a->setAlignmentH(CViewArea::Alignment::End); }, ""},
        {"alignment v", [](CViewArea* a) { a->setAlignmentV(CViewArea::Alignment::Start); }, "parent"},
        {"new inline row", [](CViewArea* a) { a->setNewInlineRow(true); }, "parent"},
        {"placement", [](CViewArea* a) { a->setPlacement(CViewArea::Placement::Left); }, "parent"},
        {"visibility", [](CViewArea* a) { a->setVisible(false); }, "parent"},
        {"same visibility", [](CViewArea* a) { a->setVisible(false); }, ""},
        {"inline alignment h", [](CViewArea* a) { a->setInlineAlignmentH(CViewArea::Alignment::Start); }, "child"},
        {"inline alignment v", [](CViewArea* a) { a->setInlineAlignmentV(CViewArea::Alignment::End); }, "child"},
        {"inline vertical", [](CViewArea* a) { a->setInlineVertical(true); }, "child"},
    };
    for (const Step& step : steps) {
        step.change(child);
        const std::vector<std::string> expected =
            *step.queued ? std::vector<std::string>{step.queued} : std::vector<std::string>{};
        EXPECT_EQ(structure(), expected) << step.name;
        CLayoutEngine::releaseList(engine->takeList(L::Structure));

        // while the queued area carries its structure mark, nothing is queued
        CAreaList mark;
        parent->setStructureMark(&mark);
        child->setStructureMark(&mark);
        step.change(child);
        EXPECT_TRUE(structure().empty()) << step.name;
        // mark is local to the loop body, so both areas must drop their pointer to it before it
        // goes out of scope.
        parent->setStructureMark(nullptr);
        child->setStructureMark(nullptr);
    }
    EXPECT_EQ(child->getAlignmentH(), CViewArea::Alignment::End);
    EXPECT_EQ(child->getInlineAlignmentV(), CViewArea::Alignment::End);
    EXPECT_TRUE(child->isInlineVertical());
    EXPECT_TRUE(child->isNewInlineRow());
}

TEST_F(AreaTree, DestroyingAnAreaTakesItOffEveryListAndFreesItsVariables)
{
    using L = CLayoutEngine::PendingList;
    CViewArea* root = add(nullptr, "root");
    CViewArea* keep = add(root, "keep");
    CViewArea* gone = add(root, "gone");
    CLayoutEngine* engine = root->getEngine();
    for (L l : {L::Structure, L::Measure, L::Repaint, L::AreaUpdate}) {
        CLayoutEngine::releaseList(engine->takeList(l));
        // gone goes in ahead of keep, so its removal has to close a gap at the front and not just
        // shorten the list.
        engine->queue(l, gone);
        engine->queue(l, keep);
    }
    CAreaList taken; // a list the driver works through, marked on the area
    taken.add(keep);
    taken.add(gone);
    // This list is not one of the engine's own, so the mark is how the area finds it and takes
    // itself off when destroyed.
    gone->setUpdateMark(&taken);
    // Read now, because the pop_back destroys gone, the area added last, and leaves its pointer
    // dangling.
    const int32_t first = gone->variableIndex(Var::x);
    areas.pop_back();
    EXPECT_EQ(taken.count(), 1);
    EXPECT_EQ(taken[0], keep);
    // Structure is checked apart: gone leaves that list too, but the root joins behind keep, so
    // its count stays at 2.
    for (L l : {L::Measure, L::Repaint, L::AreaUpdate})
        EXPECT_EQ(engine->list(l)->count(), 1);
    // the parent lost a child: queued for structure again
    EXPECT_EQ(engine->list(L::Structure)->count(), 2);
    EXPECT_EQ(engine->list(L::Structure)->indexOf(root), 1);
    EXPECT_EQ(root->getChildren().count(), 1);
    EXPECT_EQ(engine->freeHead(), first + 24); // freed in index order: the last is reused first
    CViewArea* again = add(root, "again");
    // The variable freed last is handed out first, so x gets first + 24 and the indices of a
    // reused block need not ascend. Ask variableIndex for each variable instead of adding to the
    // first index.
    EXPECT_EQ(again->variableIndex(Var::x), first + 24);
}

TEST_F(AreaTree, SpreadOpaqueBorderAndUnclipLevel)
{
    using L = CLayoutEngine::PendingList;
    CViewArea* root = add(nullptr, "root");
    CViewArea* a = add(root, "a");
    CLayoutEngine* engine = root->getEngine();
    root->setScales(2, 1);
    CLayoutEngine::releaseList(engine->takeList(L::AreaUpdate));
    // Spreads are given in pixels and kept in units: 4.6 at scale 2 is 2.3, which is read back at
    // scale 1. The four setters together leave a single entry in the update list.
    a->setSpreadLeft(4.6);
    a->setSpreadTop(1);
    a->setSpreadRight(2);
    a->setSpreadBottom(3);
    ASSERT_NE(engine->list(L::AreaUpdate), nullptr);
    EXPECT_EQ(engine->list(L::AreaUpdate)->count(), 1);
    root->setScales(1, 1);
    EXPECT_DOUBLE_EQ(a->getSpreadLeft(), 2.3);
    EXPECT_DOUBLE_EQ(a->getSpreadTop(), 0.5);
    EXPECT_DOUBLE_EQ(a->getSpreadRight(), 1.0);
    EXPECT_DOUBLE_EQ(a->getSpreadBottom(), 1.5);

    // A new opaque border is reported at the next area update; the same
    // one again asks for nothing.
    CLayoutEngine::releaseList(engine->takeList(L::AreaUpdate));
    a->setOpaqueBorder(true, 1, 2, 3, 4);
    EXPECT_TRUE(a->isForceReport());
    ASSERT_NE(engine->list(L::AreaUpdate), nullptr);
    CLayoutEngine::releaseList(engine->takeList(L::AreaUpdate));
    // Cleared by hand, so that the next check can tell whether the repeated border sets it again.
    a->setForceReport(false);
    a->setOpaqueBorder(true, 1, 2, 3, 4);
    EXPECT_FALSE(a->isForceReport());
    root->setScales(2, 1);
    // The border was given at scale 1 as left 1, top 2, right 3, bottom 4 and doubles at scale 2.
    // So x is 10 + 2, y is 20 + 4, the width 100 - 2 - 6 = 92 and the height 50 - 4 - 8 = 38.
    CViewRect r{10, 20, 100, 50};
    a->getOpaqueRect(r);
    EXPECT_TRUE(a->isOpaque());
    EXPECT_EQ(r, (CViewRect{12, 24, 92, 38}));

    CLayoutEngine::releaseList(engine->takeList(L::AreaUpdate));
    EXPECT_FALSE(a->isForceReport());
    a->setUnclipLevel(-2);
    EXPECT_EQ(a->getUnclipLevel(), -2);
    EXPECT_TRUE(a->isForceReport());
    EXPECT_EQ(engine->list(L::AreaUpdate)->count(), 1);
}

TEST_F(AreaTree, DumpPlacementWritesFiveLinesWithBordersTopRightBottomLeft)
{
    CViewArea* root = add(nullptr, "root");
    CViewArea* a = add(root, "a");
    CLayoutEngine* engine = root->getEngine();
    a->setCompactWidth(30);
    // Written straight into the engine, so no layout pass is needed. 1.25 is exact in binary and
    // lies halfway between two decimals; rounding half to even prints it as 1.2.
    engine->setValue(a->variableIndex(Var::x), 1.25);
    engine->setValue(a->variableIndex(Var::y), 2);
    engine->setValue(a->variableIndex(Var::width), 300);
    engine->setValue(a->variableIndex(Var::height), 40.5);
    a->setInnerBorderBottom(1);
    a->setInnerBorderLeft(2);
    a->setInnerBorderRight(3);
    a->setInnerBorderTop(4);
    a->setOuterBorderBottom(5);
    a->setOuterBorderLeft(6);
    a->setOuterBorderRight(7);
    a->setOuterBorderTop(8);
    // Relies on the six placement variables following each other in Var, starting with placementX.
    for (int i = 0; i < 6; ++i)
        engine->setValue(a->variableIndex(Var(int(Var::placementX) + i)), 10.0 * (i + 1));
    LogCapture log;
    a->dumpPlacement(CString("  "));
    EXPECT_EQ(log.texts,
              (std::vector<std::string>{
                  "  * COMPACT-SIZE: 30.0 0.0 (AUTO 0 1)",
                  "  * CLIP-AREA: 1.2 2.0 300.0 40.5",
                  "  * INNER-BORDER: 4.0 3.0 1.0 2.0",
                  "  * OUTER-BORDER: 8.0 7.0 5.0 6.0",
                  "  * PLACEMENT: 10.0 20.0 30.0 40.0 | 50.0 60.0",
              }));
}

TEST(ViewAreaUpdateHandler, TheDefaultWritesItsDebugLineOnlyWhenAsked)
{
    CViewAreaUpdateHandler handler;
    handler.setHandlerName(CString("ui.main.knob"));
    LogCapture log;
    const CViewRect frame{0, 12.5, 542, 208};
    EXPECT_EQ(handler.handleViewAreaUpdate(frame, frame), nullptr);
    EXPECT_TRUE(log.texts.empty());
    handler.setHandlerDebug(true);
    EXPECT_EQ(handler.handleViewAreaUpdate(frame, frame), nullptr);
    // The call before had a clip equal to the frame, which is printed as "no"; this one differs
    // and is printed in full. Two decimals turn 0.004 into 0.00 and 0.005, whose double lies just
    // above the halfway point, into 0.01.
    EXPECT_EQ(handler.handleViewAreaUpdate(frame, {-3, 0.004, 0.005, -0.005}), nullptr);
    // Adds no line even with debug on; the expected log holds the two update lines alone.
    EXPECT_EQ(handler.measureContent(), nullptr);
    EXPECT_EQ(log.texts,
              (std::vector<std::string>{
                  "handleViewAreaUpdate \"ui.main.knob\" Total=(0.00 12.50; 542.00 x 208.00) Clip=no",
                  "handleViewAreaUpdate \"ui.main.knob\" Total=(0.00 12.50; 542.00 x 208.00) "
                  "Clip=(-3.00 0.00; 0.01 x -0.01)",
              }));
}

} // namespace
