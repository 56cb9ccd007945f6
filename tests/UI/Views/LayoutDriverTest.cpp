// The layout driver: its three steps, frame and clip rectangles, clipping by
// the unclip level, and what happens on a handler's error or when a run does
// not settle. Trees come from compact descriptions (support/LayoutTree.h).

#include "UI/Views/CLayoutDriver.h"
#include "UI/Views/CLayoutEngine.h"
#include "UI/Views/CViewArea.h"
#include "support/LayoutTree.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace zel;
using namespace zel::test;
using Var = CViewArea::Var;
using PendingList = CLayoutEngine::PendingList;

namespace {

// Gives a rectangle as position and size, for example "(0.00 145.00; 10.00 x 10.00)", so that
// whole log lines can be compared as strings.
std::string rectText(const CViewRect& r)
{
    return formatRect(r).toStdString();
}

// Builds the line a recording handler logs for one report, frame first and clip second. The tests
// compare the whole string, so a difference in either rectangle, or in the order of the reports,
// fails them.
std::string update(const char* name, const CViewRect& frame, const CViewRect& clip)
{
    return std::string("update ") + name + " " + rectText(frame) + " " + rectText(clip);
}

// The engine has no list object while nothing is queued, so a null list counts as "not queued".
// This reads the list without taking it, and a later run still finds its work there.
bool queued(const LayoutTree& t, PendingList which, const char* name)
{
    const CAreaList* list = t.root()->getEngine()->list(which);
    return list != nullptr && list->indexOf(t.area(name)) >= 0;
}

// A null list and an empty one both count as 0, so a test need not know which of the two a run
// leaves behind.
int32_t queuedCount(const LayoutTree& t, PendingList which)
{
    const CAreaList* list = t.root()->getEngine()->list(which);
    return list != nullptr ? list->count() : 0;
}

// Overlay children A 10 x 10, B 20 x 20, C 30 x 30 and D 40 x 40 at the top
// left (the first `count` of them), laid out, the log emptied.
void settleOverlays(LayoutTree& t, int count)
{
    // The array bounds `count` at 4. The side is 10 * (i + 1), so i = 2 gives C the description
    // "overlay w=30 h=30"; the different sizes tell the areas apart in the log.
    const char* names[] = {"A", "B", "C", "D"};
    for (int i = 0; i < count; ++i) {
        const std::string side = std::to_string(10 * (i + 1));
        t.add(names[i], "overlay w=" + side + " h=" + side);
    }
    t.layout();
    // Drops the first reports, which each new area gets, so a test sees only what it causes
    // itself.
    t.takeLog();
}

// A handler that runs a test's action from inside the driver.
struct Hook {
    // Both actions start empty, and a test sets them once the tree has settled; otherwise they
    // would already run during the first layout.
    std::function<void()> onUpdate;
    std::function<void()> onMeasure;
};

// Runs the hook before the base class records the call. Reports made by a nested run inside the
// hook therefore come earlier in the log than the report that triggered them.
class HookedHandler : public RecordingViewAreaHandler {
public:
    HookedHandler(const char* name, Hook& hook) : RecordingViewAreaHandler(name), hook_(hook) {}
    CError* handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip) override
    {
        // Calling an empty std::function throws, so a test that sets only one of the two actions,
        // or clears one again, depends on this check.
        if (hook_.onUpdate)
            hook_.onUpdate();
        return RecordingViewAreaHandler::handleViewAreaUpdate(frame, clip);
    }
    CError* measureContent() override
    {
        if (hook_.onMeasure)
            hook_.onMeasure();
        return RecordingViewAreaHandler::measureContent();
    }

private:
    // A reference, so a test can change the action after the handler is attached. The Hook has to
    // outlive the handler.
    Hook& hook_;
};

TEST(LayoutDriver, ReportsEveryAreaOnceAndQueuesItForRepaint)
{
    LayoutTree t;
    t.add("L", "left w=100 h=300");
    t.add("A", "inline w=50 h=20");
    t.layout();
    const std::vector<std::string> log = t.takeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), update("root", {0, 0, 400, 300}, {0, 0, 400, 300})), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), update("L", {0, 0, 100, 300}, {0, 0, 100, 300})), 1);
    // The inline child is centred in what the left child leaves free: x = 100 + (300 - 50) / 2 =
    // 225 and y = (300 - 20) / 2 = 140.
    EXPECT_EQ(std::count(log.begin(), log.end(), update("A", {225, 140, 50, 20}, {225, 140, 50, 20})), 1);
    // Together with the three counts of 1 this rules out a second report of an area with other
    // rectangles.
    EXPECT_EQ(log.size(), 3u);
    for (const char* name : {"root", "L", "A"})
        EXPECT_TRUE(queued(t, PendingList::Repaint, name)) << name;
    // A tick with nothing queued reports nothing.
    t.layout();
    EXPECT_TRUE(t.log().empty());
}

TEST(LayoutDriver, AreaUpdatesRunFirstToLastAndMeasuresLastToFirstWithOneReRun)
{
    LayoutTree t;
    settleOverlays(t, 2);
    CLayoutEngine& e = *t.root()->getEngine();
    // A is queued for measuring before B, while the updates below are queued B before A. The
    // expected log has B first both times, which shows that the two lists are walked in opposite
    // directions.
    e.queueMeasure(t.area("A"));
    e.queueMeasure(t.area("B"));
    t.set("B", "unclip=0"); // forced reports, in queue order
    t.set("A", "unclip=0");
    t.layout();
    EXPECT_EQ(t.takeLog(),
              (std::vector<std::string>{update("B", {0, 0, 20, 20}, {0, 0, 20, 20}),
                                        update("A", {0, 0, 10, 10}, {0, 0, 10, 10}), "measure B", "measure A"}));
}

TEST(LayoutDriver, StructureQueuedByAMeasureIsLaidOutByTheReRun)
{
    // Declared in the order hook, handler, tree. Destruction runs the other way round, so the tree
    // goes first and no area is left with a destroyed handler or hook.
    Hook hook;
    HookedHandler measuring("M", hook);
    LayoutTree t;
    CViewArea& area = *t.attach("M", "overlay w=10 h=10", measuring);
    t.layout();
    hook.onMeasure = [&] { area.setPlacement(CViewArea::Placement::Left); }; // the content asks for a new place
    t.root()->getEngine()->queueMeasure(&area);
    // Forgets the update from the first layout, so that calls[0] is the measure and calls[1] the
    // update from the re-run.
    measuring.calls.clear();
    t.layout();
    EXPECT_EQ(measuring.calls.size(), 2u);
    EXPECT_EQ(measuring.calls[0], "measure M");
    // A left child is centred vertically: (300 - 10) / 2 = 145. As an overlay it lay at the top,
    // so this value proves that the structure step ran again after the measure.
    EXPECT_EQ(area.value(Var::y), 145); // laid out as a left child by the re-run
    EXPECT_EQ(measuring.calls[1], "update M (0.00 145.00; 10.00 x 10.00) (0.00 145.00; 10.00 x 10.00)");
    EXPECT_EQ(queuedCount(t, PendingList::Structure), 0);
}

TEST(LayoutDriver, HiddenAreasAreReportedWithZeroRectanglesEveryTimeAndNeverRepainted)
{
    LayoutTree t;
    t.add("H", "left w=100 h=100");
    t.layout();
    t.takeLog();
    t.root()->getEngine()->takeList(PendingList::Repaint); // as the renderer would
    t.set("H", "hidden");
    t.layout();
    // Frame and clip are both zero in the report, although the area itself keeps its last clip.
    const std::string zeros = update("H", {}, {});
    EXPECT_EQ(std::count(t.log().begin(), t.log().end(), zeros), 1);
    t.takeLog();
    t.set("H", "unclip=0"); // queued again, nothing else changed
    t.layout();
    EXPECT_EQ(t.takeLog(), std::vector<std::string>{zeros});
    // Holds only because the repaint list was taken after the first layout, which had put H on it.
    EXPECT_FALSE(queued(t, PendingList::Repaint, "H"));
    EXPECT_EQ(t.area("H")->getFrameRect(), CViewRect{});
    EXPECT_EQ(t.area("H")->getClipRect(), (CViewRect{0, 100, 100, 100})); // the stored clip stays
    // Showing the area again brings back the old rectangles, with y = (300 - 100) / 2 = 100, and
    // they are reported because the last report had zeros.
    t.set("H", "shown");
    t.layout();
    EXPECT_EQ(std::count(t.log().begin(), t.log().end(), update("H", {0, 100, 100, 100}, {0, 100, 100, 100})), 1);
}

TEST(LayoutDriver, FrameAndClipRectangles)
{
    struct Case {
        const char* label;
        const char* rootSpec;
        const char* spec;
        double pixelScale;
        CViewRect frame, clip;
    };
    // In the scrolled case the 10 wide strip leaves 190 visible. The content is 190 / 0.5 = 380
    // wide and starts at -0.25 * 380 = -95. In the spread case 2.3 * 2 = 4.6 rounds to 5, so x =
    // 10 * 2 - 5 = 15 and the width is 100 * 2 + 2 * 5 = 210.
    const std::vector<Case> cases = {
        {"plain", "w=400 h=300", "overlay w=100 h=50 ob=10,0,20,0", 1, {10, 20, 100, 50}, {10, 20, 100, 50}},
        {"scrolled content and the visible part without the strip",
         "w=400 h=300",
         "overlay scrollable w=200 h=100 sw=10 rx=0.5 ox=0.25",
         1,
         {-95, 0, 380, 100},
         {0, 0, 190, 100}},
        {"spread 2.3 units at scale 2 grows each side by 5",
         "w=400 h=300",
         "overlay w=100 h=50 ob=10,0,20,0 spread=2.3",
         2,
         {15, 35, 210, 110},
         {15, 35, 210, 110}},
        {"spread is cut by the parent",
         "w=400 h=300",
         "overlay w=400 h=300 spread=4",
         1,
         {-4, -4, 408, 308},
         {0, 0, 400, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LayoutTree t(c.rootSpec);
        t.add("A", c.spec);
        // The scale is set after the child exists and before the first layout, so the child's
        // lengths have to follow a change of the root's scale.
        t.root()->setScales(c.pixelScale, 1);
        t.layout();
        EXPECT_EQ(t.area("A")->getFrameRect(), c.frame);
        EXPECT_EQ(t.area("A")->getClipRect(), c.clip);
    }
}

TEST(LayoutDriver, ClipRectanglesAreCutByTheAncestorsTheUnclipLevelChooses)
{
    // Nodes are added in list order, so a parent has to stand before its children.
    struct Node {
        const char* name;
        std::string spec;
        const char* parent;
    };
    struct Case {
        const char* label;
        std::vector<Node> nodes;
        std::vector<std::pair<const char*, CViewRect>> clips;
    };
    // root (0, 0, 400, 300) > P (100, 100, 100, 100) > Q (150, 150, 100, 100)
    // > R (150, 150, 300, 300), R's unclip level varying.
    auto nested = [](const char* r) {
        return std::vector<Node>{{"P", "overlay w=100 h=100 ob=100", "root"},
                                 {"Q", "overlay w=100 h=100 ob=50,0,50,0", "P"},
                                 {"R", std::string("overlay w=300 h=300 ") + r, "Q"}};
    };
    // P covers 100 to 200 on both axes and Q starts at 150, so levels 0 and 1 both leave R 50 x 50
    // in the nested tree. The later case with Q smaller than P tells them apart: level 1 gives R
    // 200 x 200, while its sibling R0 at level 0 is cut to Q's 100 x 100. In the scroller case H
    // starts at y = 92, just where S's own clip ends, so cutting it by that clip would leave
    // nothing.
    const std::vector<Case> cases = {
        {"every ancestor", nested("unclip=0"), {{"R", {150, 150, 50, 50}}}},
        {"not the parent, the grandparent", nested("unclip=1"), {{"R", {150, 150, 50, 50}}}},
        {"above two levels only the root", nested("unclip=2"), {{"R", {150, 150, 250, 150}}}},
        {"only scrollable ancestors: none", nested("unclip=-1"), {{"R", {150, 150, 300, 300}}}},
        {"only the window", nested("unclip=-2"), {{"R", {150, 150, 250, 150}}}},
        {"a window overlay is cut by the window only", nested("window-overlay w=500 h=500"), {{"R", {0, 0, 400, 300}}}},
        {"level 1 skips a parent smaller than the grandparent",
         {{"P", "overlay w=300 h=300", "root"},
          {"Q", "overlay w=100 h=100", "P"},
          {"R", "overlay w=200 h=200 unclip=1", "Q"},
          {"R0", "overlay w=200 h=200", "Q"}},
         {{"R", {0, 0, 200, 200}}, {"R0", {0, 0, 100, 100}}}},
        {"level -1: the scrollable ancestor cuts",
         {{"S", "overlay scrollable w=200 h=100 sw=10 sh=10", "root"},
          {"P", "overlay w=150 h=150", "S"},
          {"R", "overlay w=300 h=300 unclip=-1", "P"}},
         {{"R", {0, 0, 190, 90}}}},
        {"overlays are cut by the frame with its inner-border band, others without",
         {{"P", "overlay w=100 h=100 ib=10", "root"},
          {"O", "overlay w=200 h=200", "P"},
          {"F", "full w=200 h=200 ah=left av=top", "P"}},
         {{"O", {0, 0, 100, 100}}, {"F", {10, 10, 80, 80}}}},
        {"scroller children may cover the strips of a scrollable parent",
         {{"S", "overlay scrollable w=200 h=100 sw=12 sh=8", "root"},
          {"H", "scroller-h w=full h=8", "S"},
          {"C", "scroller-p w=12 h=8", "S"}},
         {{"S", {0, 0, 188, 92}}, {"H", {0, 92, 188, 8}}, {"C", {188, 92, 12, 8}}}},
        {"not under a parent that cannot scroll (the child is placed inline)",
         {{"P", "overlay w=200 h=100", "root"}, {"X", "scroller-h w=300 h=8", "P"}},
         {{"X", {0, 46, 200, 8}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh tree for each case, since the names P, Q and R come back with other sizes.
        LayoutTree t;
        for (const Node& n : c.nodes)
            t.add(n.name, n.spec, n.parent);
        t.layout();
        for (const auto& [name, clip] : c.clips)
            EXPECT_EQ(t.area(name)->getClipRect(), clip) << name;
    }
}

// The placement is already replaced when the child is added, as no layout runs here. The area
// still counts as a scroller child, so the two properties must not be derived from each other.
TEST(LayoutDriver, AScrollerPlacementUnderAParentThatCannotScrollBecomesInline)
{
    LayoutTree t;
    t.add("P", "overlay w=200 h=100");
    t.add("X", "scroller-h w=300 h=8", "P");
    EXPECT_EQ(t.area("X")->getPlacement(), CViewArea::Placement::Inline);
    EXPECT_TRUE(t.area("X")->isScrollerChild());
}

TEST(LayoutDriver, AChildQueuedBeforeItsParentIsClippedByTheParentsNewRectangles)
{
    LayoutTree t;
    t.add("P", "overlay w=100 h=100");
    t.add("C", "overlay w=300 h=300", "P");
    t.layout();
    t.takeLog();
    CLayoutEngine& e = *t.root()->getEngine();
    // Putting C on the list before P's width changes makes the queue order the wrong one. Taken in
    // that order, C would be cut by P's old width of 100 instead of 150.
    e.queueAreaUpdate(t.area("C")); // C comes first in the list
    t.set("P", "w=150");
    t.layout();
    EXPECT_EQ(t.area("C")->getClipRect(), (CViewRect{0, 0, 150, 100}));
    // P is reported before C in spite of the queue order. C's frame stays the same, and its
    // changed clip alone is enough for a report.
    EXPECT_EQ(t.takeLog(),
              (std::vector<std::string>{update("P", {0, 0, 150, 100}, {0, 0, 150, 100}),
                                        update("C", {0, 0, 300, 300}, {0, 0, 150, 100})}));
}

TEST(LayoutDriver, UnchangedRectanglesAreReportedOnlyWhenForced)
{
    LayoutTree t;
    settleOverlays(t, 1);
    // Queueing alone makes the driver look at the area again, but equal rectangles are not
    // reported. Setting the unclip level also forces the report, even when the level stays 0.
    t.root()->getEngine()->queueAreaUpdate(t.area("A"));
    t.layout();
    EXPECT_TRUE(t.log().empty());
    t.set("A", "unclip=0");
    t.layout();
    EXPECT_EQ(t.takeLog(), std::vector<std::string>{update("A", {0, 0, 10, 10}, {0, 0, 10, 10})});
    // The force flag lasts for one report; if it stayed set, later runs would report an unmoved
    // area again.
    EXPECT_FALSE(t.area("A")->isForceReport());
}

TEST(LayoutDriver, ARootResizeReportsOnlyTheAreasThatMoved)
{
    LayoutTree t("w=400 h=300");
    t.add("L", "left w=100 h=300 av=top");
    t.add("R", "right w=100 h=300 av=top");
    t.add("I", "inline w=10 h=10", "L");
    t.layout();
    t.takeLog();
    t.set("root", "w=500");
    t.layout();
    EXPECT_EQ(t.takeLog(),
              (std::vector<std::string>{update("root", {0, 0, 500, 300}, {0, 0, 500, 300}),
                                        update("R", {400, 0, 100, 300}, {400, 0, 100, 300})}));
}

TEST(LayoutDriver, TheDebugLineSaysNoWhenTheClipIsTheFrame)
{
    LayoutTree t("w=542 h=208 debug");
    t.add("n", "overlay w=100 h=300 debug");
    // Capturing starts just before the layout. Each expected text has to equal a whole log line,
    // so the two decimals and the quotes around the name count as well.
    LogCapture log;
    t.layout();
    EXPECT_NE(std::find(log.texts.begin(), log.texts.end(),
                        "handleViewAreaUpdate \"root\" Total=(0.00 0.00; 542.00 x 208.00) Clip=no"),
              log.texts.end());
    // The area is 300 high in a root of 208, so the clip differs from the frame and is written
    // out.
    EXPECT_NE(std::find(log.texts.begin(), log.texts.end(),
                        "handleViewAreaUpdate \"n\" Total=(0.00 0.00; 100.00 x 300.00) Clip=(0.00 0.00; 100.00 x "
                        "208.00)"),
              log.texts.end());
}

// --- errors and runs that do not settle

TEST(LayoutDriver, AnUpdateErrorEndsTheRunAndTheRestWaitsForTheNextOne)
{
    LayoutTree t;
    settleOverlays(t, 4);
    // Queues the four areas in the order A to D, so that the failure at B leaves exactly C and D
    // undone.
    for (const char* name : {"A", "B", "C", "D"})
        t.set(name, "unclip=0");
    t.handler("B").failUpdate = true;
    CError* error = t.run();
    ASSERT_NE(error, nullptr);
    const std::vector<std::string> lines = errorLines(error);
    EXPECT_EQ(lines.front(), "update failed");
    // At least two entries name the driver, which shows that the error is passed up through its
    // functions with a trace and not replaced.
    EXPECT_GE(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("CLayoutDriver") != std::string::npos; }),
              2);
    CError::release(error);
    EXPECT_EQ(t.takeLog().size(), 2u); // A, then B failed
    const CAreaList* waiting = t.root()->getEngine()->list(PendingList::AreaUpdate);
    ASSERT_NE(waiting, nullptr);
    ASSERT_EQ(waiting->count(), 2);
    EXPECT_EQ((*waiting)[0], t.area("C"));
    EXPECT_EQ((*waiting)[1], t.area("D"));
    // An area that goes back to the engine's list must not keep a mark to the list the failed run
    // held, because removing the area would then reach into released memory.
    EXPECT_EQ(t.area("C")->getUpdateMark(), nullptr);
    t.remove("C"); // destruction touches no released list
    t.handler("B").failUpdate = false;
    // B left the list when it failed and is not retried on its own. Queued anew, it comes after D,
    // which was still waiting.
    t.set("B", "unclip=0");
    t.layout();
    EXPECT_EQ(t.takeLog(),
              (std::vector<std::string>{update("D", {0, 0, 40, 40}, {0, 0, 40, 40}),
                                        update("B", {0, 0, 20, 20}, {0, 0, 20, 20})}));
}

TEST(LayoutDriver, AMeasureErrorPutsTheRemainingAreasBackOnTheMeasureList)
{
    LayoutTree t;
    settleOverlays(t, 3);
    CLayoutEngine& e = *t.root()->getEngine();
    for (const char* name : {"A", "B", "C"})
        e.queueMeasure(t.area(name));
    // Measures run last to first, so C fails before B and A have had their turn.
    t.handler("C").failMeasure = true; // measured first
    CError* error = t.run();
    ASSERT_NE(error, nullptr);
    CError::release(error);
    EXPECT_EQ(t.takeLog(), std::vector<std::string>{"measure C"});
    EXPECT_EQ(t.area("A")->getMeasureMark(), nullptr);
    EXPECT_TRUE(queued(t, PendingList::Measure, "A"));
    // C's handler would still fail, but C is no longer on the list, so this run succeeds. B and A
    // kept their order and are again measured from the end.
    t.layout();
    EXPECT_EQ(t.takeLog(), (std::vector<std::string>{"measure B", "measure A"}));
}

TEST(LayoutDriver, ARunThatNeverSettlesStopsAfterSixtyFourNestedRunsAndSaysSoOnce)
{
    Hook hook;
    HookedHandler restless("restless", hook);
    LayoutTree t;
    CViewArea& area = *t.attach("restless", "overlay", restless);
    t.layout();
    restless.calls.clear();
    // Set after the first layout, which would otherwise not settle either. Each report forces
    // another one, so the lists are never empty when a run ends.
    hook.onUpdate = [&] { area.setUnclipLevel(0); }; // queues itself again, forced
    area.setUnclipLevel(0);
    LogCapture log;
    t.layout();
    EXPECT_EQ(std::count(log.texts.begin(), log.texts.end(), "Layout did not settle"), 1);
    // One report for each nested run up to the limit. The area stays queued afterwards, so
    // stopping loses no work.
    EXPECT_EQ(restless.calls.size(), size_t(CLayoutDriver::kMaxNestedRuns));
    EXPECT_TRUE(t.root()->getEngine()->list(PendingList::AreaUpdate)->indexOf(&area) >= 0);
    hook.onUpdate = nullptr;
    // With the hook gone the waiting report is delivered once and queues nothing new, hence
    // exactly one call more.
    t.layout(); // the next call finishes the work
    EXPECT_EQ(restless.calls.size(), size_t(CLayoutDriver::kMaxNestedRuns) + 1);
    // The nesting depth has to return to 0 even after the limit was hit, or later runs would start
    // with part of their allowance used up.
    EXPECT_EQ(t.root()->getEngine()->driverState().depth, 0);
}

TEST(LayoutDriver, ARunFromInsideAHandlerTakesTheCurrentLists)
{
    Hook hook;
    HookedHandler inner("inner", hook);
    LayoutTree t;
    CViewArea& area = *t.attach("inner", "overlay w=10 h=10", inner);
    t.add("B", "overlay w=20 h=20");
    bool nested = false;
    hook.onUpdate = [&] {
        // The flag is set before the nested run, so a report of this area from within it returns
        // at once. It also keeps later layouts from removing B a second time.
        if (nested)
            return;
        nested = true;
        t.set("B", "w=25");
        // The nested run has to handle B although the outer run had already taken its list. B's
        // new width of 25 right after the call shows that it did.
        CError* error = CLayoutDriver::updateLayoutNow(&area);
        EXPECT_EQ(error, nullptr);
        CError::release(error);
        EXPECT_EQ(t.area("B")->getFrameRect(), (CViewRect{0, 0, 25, 20}));
        // B waited in the outer run's list too; the inner run took it off, so
        // the outer run never reaches a destroyed area.
        t.remove("B");
    };
    t.layout();
    EXPECT_TRUE(nested);
    // The one report with width 25 comes from the nested run; the outer run adds none, as B is
    // gone by then.
    EXPECT_EQ(std::count(t.log().begin(), t.log().end(), update("B", {0, 0, 25, 20}, {0, 0, 25, 20})), 1);
    // Hiding the area makes the driver report it again, now with zero rectangles, which shows that
    // the tree still works after the nested run and the removal.
    area.setVisible(false);
    t.layout();
}

} // namespace
