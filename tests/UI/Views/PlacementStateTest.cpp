// The placement state of the fixture tree's views: flags, z-index, unclip
// levels and cumulative opacities from init; repaint requests; hiding,
// showing and disabling.

#include "ViewChainFixture.h"

#include "UI/Views/CLayoutEngine.h"
#include "support/SystemHeapCounter.h"

#include <climits>

namespace zel::test {

namespace {

// Default z-index of the count-th child of main with no number of its own. The expected values
// below fix the constants: rootChild(1) is 1 + 1000 + 100000 = 101001 and rootChild(2) is 2 + 1000
// + 200000 = 201002.
constexpr int32_t rootChild(int32_t count)
{
    return count + CViewBasePlacement::kStaticOffset + count * CViewBasePlacement::kRootChildStep;
}

} // namespace

// The helpers look at the engine's list of pending repaints, so the tests can count queued views
// and empty the queue without a window renderer.
class PlacementState : public ViewChainTest {
protected:
    const CAreaList* repaintList() const
    {
        return main->getArea()->getEngine()->list(CLayoutEngine::PendingList::Repaint);
    }
    // The list may be null when nothing is queued, which counts as zero.
    int32_t repaintCount() const { return repaintList() != nullptr ? repaintList()->count() : 0; }
    // What the window renderer does with the repaint list.
    void drainRepaints()
    {
        // Taking the list hands it to the caller, who has to return it to the pool below.
        CAreaList* list = main->getArea()->getEngine()->takeList(CLayoutEngine::PendingList::Repaint);
        if (list == nullptr)
            return;
        // Each view must forget its dirty state along with its place in the queue, so that the
        // next request starts from a clean view. The cast is unchecked: every queued area must
        // have a view as its handler.
        for (CViewArea* area : *list)
            static_cast<CView*>(area->getHandler())->clearDirty();
        poolDelete(list);
    }
};

TEST_F(PlacementState, TheRootIgnoresWhatOnlyChildrenTake)
{
    EXPECT_EQ(main->getZIndex(), 0);
    EXPECT_FALSE(main->isDynamic());
    EXPECT_FALSE(main->isScrollable());
    EXPECT_FALSE(main->getArea()->isScrollable());
    EXPECT_EQ(main->getArea()->getUnclipLevel(), 0);
}

TEST_F(PlacementState, ZIndexesOfTheTree)
{
    EXPECT_EQ(view("ui.main.first")->getZIndex(), rootChild(1));
    EXPECT_EQ(view("ui.main.second")->getZIndex(), rootChild(2));
    // The other expectations are built from the same constants as the code under test, so a
    // changed constant would go unnoticed. These literal numbers catch it.
    EXPECT_EQ(rootChild(1), 101001);
    EXPECT_EQ(rootChild(2), 201002);
    // Matches the form "topmost 45": 4500000 + 900000000 = 904500000, far above the default values
    // of the root's children.
    EXPECT_EQ(view("ui.main.item")->getZIndex(), 45 * 100000 + 900000000);
    // A dynamic parent's children are dynamic and start at its
    // "z-index-dynamic-childs".
    CView* inherits = view("ui.main.panel.inherits");
    EXPECT_TRUE(inherits->isDynamic());
    // The 5000 is the start given by the parent, and the 1 is the place of the first child.
    EXPECT_EQ(inherits->getZIndex(), 5000 + 1 + CViewBasePlacement::kDynamicOffset);
    // Below a child of the root, no per-child step.
    EXPECT_EQ(view("ui.main.second.deep")->getZIndex(), rootChild(2) + 1 + CViewBasePlacement::kStaticOffset);
}

TEST_F(PlacementState, ZIndexForms)
{
    struct Case {
        const char* text;
        const char* parent;
        int32_t expected; // INT32_MIN: the default rule with own number 0
        bool logged;
    };
    // A number with a target is added to the target's z-index: "3 ^" under a parent at 101001
    // gives 101004, and -2 on 904500000 gives 904499998. The result -1 means unset and falls back
    // to the default rule, as do a bare "topmost" and an unknown target. The last two rows pass
    // the 32-bit range and must wrap: 3000000000 + 900000000 becomes -394967296. They are computed
    // unsigned because signed overflow is undefined.
    const Case cases[] = {
        {"topmost 45", "ui.main", 904500000, false},
        {"topmost", "ui.main", INT32_MIN, false},
        {"-1 ^", "ui.main", INT32_MIN, false},   // -1 + 0 is the unset value
        {"3 ^", "ui.main.first", 101004, false}, // three above the parent
        {"-2 ui.main.item", "ui.main", 904499998, false},
        {"5 ui.nothing", "ui.main", INT32_MIN, true},
        {"topmost 30000", "ui.main", int32_t(uint32_t(30000) * 100000u + 900000000u), false},
        {"2147483647 ui.main.item", "ui.main", int32_t(2147483647u + 904500000u), false},
    };
    for (const Case& c : cases) {
        log.clear();
        CObject* parent = root->findObject(CString(c.parent));
        CView* v = addView(parent, "z", {{"z-index", c.text}});
        ASSERT_NE(v, nullptr) << c.text;
        // Counted after the view was added, so it includes the view itself, as the default rule
        // does.
        const int32_t count = parent->getChildCount();
        // A child of main gets the large step per child; deeper down the z-index is the parent's
        // plus the count and the static offset. This is computed for every row but used just for
        // those marked INT32_MIN.
        const int32_t fallback =
            parent == main ? rootChild(count) : view(c.parent)->getZIndex() + count + CViewBasePlacement::kStaticOffset;
        EXPECT_EQ(v->getZIndex(), c.expected == INT32_MIN ? fallback : c.expected) << c.text;
        const std::vector<std::string> line = {"Z-index target not found: ui.nothing // " +
                                               v->getFullName().toStdString()};
        EXPECT_EQ(log.texts, c.logged ? line : std::vector<std::string>{}) << c.text;
        // Removing the view keeps the child counts, and with them the default values, from growing
        // from row to row.
        CObject::destroy(v);
    }
    // The own number counts in the default rule.
    CView* v = addView(main, "z", {{"z-index", "7"}});
    // 7 is added to the default value instead of replacing it.
    EXPECT_EQ(v->getZIndex(), rootChild(main->getChildCount()) + 7);
}

TEST_F(PlacementState, ForceNonDynamicWins)
{
    // The parent is dynamic and would pass that on, as it does to its other child "inherits"; the
    // flag overrides the inheritance.
    CView* v = addView(view("ui.main.panel"), "still", {{"is-force-non-dynamic", "true"}});
    EXPECT_FALSE(v->isDynamic());
    CView* d = addView(main, "moving", {{"is-dynamic", "true"}});
    EXPECT_TRUE(d->isDynamic());
    // For a dynamic child of the root the dynamic offset takes the place of the static one, while
    // the step per child still applies.
    EXPECT_EQ(d->getZIndex(),
              main->getChildCount() + CViewBasePlacement::kDynamicOffset +
                  main->getChildCount() * CViewBasePlacement::kRootChildStep);
}

TEST_F(PlacementState, UnclipLevelsInherit)
{
    // A positive level grows by one towards the child, from 2 to 3, while -1 is handed down
    // unchanged and a child of the root at level 0 stays at 0.
    EXPECT_EQ(view("ui.main.second")->getArea()->getUnclipLevel(), 2);
    EXPECT_EQ(view("ui.main.second.deep")->getArea()->getUnclipLevel(), 3); // "0" as absent
    EXPECT_EQ(view("ui.main.panel")->getArea()->getUnclipLevel(), -1);
    EXPECT_EQ(view("ui.main.panel.inherits")->getArea()->getUnclipLevel(), -1);
    EXPECT_EQ(view("ui.main.first")->getArea()->getUnclipLevel(), 0);
}

TEST_F(PlacementState, CumulativeOpacitiesFollowTheOwnOnes)
{
    CView* second = view("ui.main.second");
    CView* deep = view("ui.main.second.deep");
    EXPECT_EQ(second->getCumulativeOpacity(), 0.5);
    // The own opacity of deep is 0.5, so the product is 0.5 * 0.5 = 0.25. Raising second to 1 then
    // leaves 0.5.
    EXPECT_EQ(deep->getCumulativeOpacity(), 0.25);
    // Just the parent is set from here on. The value of deep is stored, so each setter has to
    // carry the change down to all descendants.
    EXPECT_EQ(set(second, "opacity", "100%"), "");
    EXPECT_EQ(deep->getCumulativeOpacity(), 0.5);
    // The draw opacity has a product of its own and does not mix with the opacity.
    EXPECT_EQ(set(second, "draw-opacity", "0.5"), "");
    EXPECT_EQ(deep->getCumulativeDrawOpacity(), 0.5);
    // Two levels down, the product is 0.5 * 1 * 0.5 = 0.25. The check on the other branch shows
    // that the change reaches every subtree, not just the one used so far.
    EXPECT_EQ(set(main, "opacity", "0.5"), "");
    EXPECT_EQ(deep->getCumulativeOpacity(), 0.25);
    EXPECT_EQ(view("ui.main.panel.inherits")->getCumulativeOpacity(), 0.5);
}

TEST_F(PlacementState, InvalidateAndInvalidateRect)
{
    CView* first = view("ui.main.first");
    // Building the tree may have queued the view already, which would spoil the counts below.
    drainRepaints();
    // Rectangles in window coordinates, two inline; nothing for an empty one.
    first->invalidateRect({1, 2, 3, 4});
    first->invalidateRect({0, 0, 0, 5});
    first->invalidateRect({5, 5, 1, 1});
    // Stops the test here if the count is wrong, because the next check reads element 0.
    ASSERT_EQ(first->getDirtyRects().count(), 2);
    const CViewRect& frame = first->getArea()->getFrameRect();
    // A rectangle arrives relative to the view and is stored moved by the origin of the view's
    // frame.
    EXPECT_EQ(first->getDirtyRects()[0], (CViewRect{frame.x + 1, frame.y + 2, 3, 4}));
    // However many rectangles a view collects, it is queued once.
    EXPECT_EQ(repaintCount(), 1);
    // Once the whole view is dirty, a further rectangle adds nothing and is dropped, and the view
    // is still queued only once.
    first->invalidate();
    EXPECT_TRUE(first->isWholeViewDirty());
    first->invalidateRect({7, 7, 2, 2});
    EXPECT_EQ(first->getDirtyRects().count(), 2);
    EXPECT_EQ(repaintCount(), 1);
    // While preparing its layers a view takes no request.
    drainRepaints();
    first->setLayersStamp(-1);
    first->invalidate();
    first->invalidateRect({1, 1, 1, 1});
    EXPECT_EQ(repaintCount(), 0);
    // With any stamp other than the preparing one the request is taken, and it resets the stamp to
    // 0.
    first->setLayersStamp(3);
    first->invalidateRect({1, 1, 1, 1});
    EXPECT_EQ(first->getLayersStamp(), 0);
}

TEST_F(PlacementState, AHiddenViewTakesRectanglesButNoWholeRepaint)
{
    // The view itself is not hidden; its parent is. The refusal therefore depends on the
    // visibility in the tree and not on the view's own flag.
    CView* deep = view("ui.main.second.deep");
    EXPECT_EQ(set(view("ui.main.second"), "is-hidden", "true"), "");
    // Hiding the parent can queue repaints of its own, which must not be counted here.
    drainRepaints();
    deep->invalidate();
    EXPECT_FALSE(deep->isWholeViewDirty());
    EXPECT_EQ(repaintCount(), 0);
    deep->invalidateRect({0, 0, 2, 2});
    EXPECT_EQ(deep->getDirtyRects().count(), 1);
    EXPECT_EQ(repaintCount(), 1);
}

TEST_F(PlacementState, InvalidationAllocatesNothingForTwoRectangles)
{
    // A counter that cannot count would report zero and let the test pass without meaning.
    ASSERT_TRUE(SystemHeapCounter::isAvailable());
    CView* first = view("ui.main.first");
    CView* second = view("ui.main.second");
    // Draining gives the list back to the pool, so the later rounds can reuse the memory taken in
    // the first.
    for (int round = 0; round < 3; ++round) {
        drainRepaints();
        // Counting covers just the three requests. The result is read before the expectation, as
        // the test framework may allocate too.
        SystemHeapCounter::begin();
        first->invalidateRect({1, 1, 4, 4});
        first->invalidateRect({9, 9, 4, 4});
        second->invalidate();
        const int64_t calls = SystemHeapCounter::end();
        if (round > 0) { // the first round may fill the pool's free lists
            EXPECT_EQ(calls, 0) << "round " << round;
        }
    }
}

TEST_F(PlacementState, DisablingTwiceRunsMouseExitAndTheRepaintOnce)
{
    CProbeView* second = probe("ui.main.second");
    CView* deep = view("ui.main.second.deep");
    drainRepaints();
    EXPECT_EQ(set(second, "is-disabled", "true"), "");
    // The mouse exit runs on every real change of the flag, so enabling the view further down
    // raises the count to 2, while the repeated disabling leaves it at 1.
    EXPECT_EQ(second->mouseExits, 1);
    EXPECT_TRUE(second->isWholeViewDirty());
    // The whole subtree is repainted, because a child of a disabled view counts as disabled
    // although its own flag stays false.
    EXPECT_TRUE(deep->isWholeViewDirty());
    EXPECT_TRUE(deep->isDisabledInTree());
    EXPECT_FALSE(deep->isDisabled());
    // Clears the marks of the first call, so that a dirty view after the second call could only
    // come from that call.
    drainRepaints();
    EXPECT_OK(second->setDisabled(true));
    EXPECT_EQ(second->mouseExits, 1);
    EXPECT_FALSE(second->isWholeViewDirty());
    EXPECT_OK(second->setDisabled(false));
    EXPECT_EQ(second->mouseExits, 2);
    EXPECT_FALSE(deep->isDisabledInTree());
}

TEST_F(PlacementState, HidingAndShowing)
{
    CProbeView* first = probe("ui.main.first");
    EXPECT_EQ(set(first, "is-hidden", "true"), "");
    // Each real change of visibility refreshes the hover once; setting the same state again is
    // caught before that.
    EXPECT_EQ(first->hoverRefreshes, 1);
    EXPECT_FALSE(first->isEffectivelyVisible());
    EXPECT_EQ(set(first, "is-hidden", "true"), "");
    EXPECT_EQ(first->hoverRefreshes, 1) << "already hidden";
    EXPECT_EQ(set(first, "is-hidden", "false"), "");
    EXPECT_EQ(first->hoverRefreshes, 2);
    EXPECT_TRUE(first->isEffectivelyVisible());
    // With a weak hide neither hiding nor showing refreshes the hover, so the count stays at 2.
    first->setAttribute(CString("is-weak-hide"), CString("true"), false);
    EXPECT_EQ(set(first, "is-hidden", "true"), "");
    EXPECT_EQ(set(first, "is-hidden", "false"), "");
    EXPECT_EQ(first->hoverRefreshes, 2);
}

TEST_F(PlacementState, HidingAStaticViewInvalidatesTheWholeWindow)
{
    CSectorMap* map = main->getSectorMap();
    // The map has no cells until it is built, and building marks them all. The set is emptied so
    // that what it holds afterwards comes from the hiding alone.
    map->build(main, 400, 300, 1.0);
    map->dirtyCells().clear();
    EXPECT_EQ(set(view("ui.main.second"), "is-hidden", "true"), "");
    // All cells are marked, not just those under the view.
    EXPECT_EQ(int32_t(map->dirtyCells().count()), map->getCellCount());
    // A dynamic view is drawn over the cells' cached image: no cell changes.
    map->dirtyCells().clear();
    EXPECT_EQ(set(view("ui.main.panel"), "is-hidden", "true"), "");
    EXPECT_EQ(map->dirtyCells().count(), 0u);
}

TEST_F(PlacementState, UpdateLayoutRunsTheDriver)
{
    EXPECT_EQ(set(view("ui.main.first"), "height", "35"), "");
    // Running the layout from the view itself is enough for the new height to reach its own frame.
    EXPECT_OK(view("ui.main.first")->updateLayout());
    EXPECT_EQ(view("ui.main.first")->getArea()->getFrameRect().height, 35.0);
}

} // namespace zel::test
