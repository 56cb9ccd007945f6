// The view chain on the fixture tree: the names each level binds, what
// init, postInit and initChilds set up, the colour record and init's errors.

#include "ViewChainFixture.h"

#include "UI/Views/CViewSlot.h"
#include "support/EventRecorder.h"

namespace zel::test {

namespace {

// The names a binding entered, in the table's order.
template<typename Table> std::vector<std::string> names(const Table& table)
{
    // Order and duplicates are kept, so comparing the result with a list also checks the order in
    // which the table is walked.
    std::vector<std::string> out;
    for (auto& entry : table)
        out.push_back(entry.key.toStdString());
    return out;
}

template<typename Table> bool has(const Table& table, const char* name)
{
    return table.lookup(CString(name)) != nullptr;
}

} // namespace

TEST(ViewBinding, EachLevelAddsItsNamesOverItsBase)
{
    // Each level is bound into an empty record of its own, and only the function of that level is
    // called. The names of the lower levels can therefore only come from each bindClass also
    // binding its base.
    CClassInfo placement, state, events, view;
    CViewBasePlacement::bindClass(placement);
    CViewBaseState::bindClass(state);
    CViewBaseCtlEvents::bindClass(events);
    CView::bindClass(view);
    EXPECT_EQ(names(placement.attrs).size(), 32u);
    EXPECT_EQ(names(placement.events), (std::vector<std::string>{"release-child-bridged"}));
    EXPECT_EQ(names(state.events),
              (std::vector<std::string>{"release-child-bridged", "set-state", "timer", "unset-state"}));
    // The sums follow the chain: 33 attributes are the 32 of the placement level and one more, and
    // the 23 events here are the 4 of the state level and 19 new ones. A name added at a low level
    // changes the counts of the levels built on it too.
    EXPECT_EQ(names(events.attrs).size(), 33u);
    EXPECT_EQ(names(events.events).size(), 4u + 19u);
    // The view level adds 6 attributes to 33 and 11 events to 23, which makes 39 and 34.
    EXPECT_EQ(names(view.attrs).size(), 33u + 6u);
    EXPECT_EQ(names(view.events).size(), 23u + 11u);
    for (const char* attr : {"alignment-h", "is-visible", "opaque-border", "scroller-height", "height"})
        EXPECT_TRUE(has(placement.attrs, attr)) << attr;
    for (const char* attr : {"is-click-through", "color", "image-set-range", "is-gradient-animated", "hint"})
        EXPECT_TRUE(has(view.attrs, attr)) << attr;
    for (const char* event : {"mouse-xbutton-release", "mouse-top-exit", "focus", "request-view-area-updates",
                              "popup-toggle", "drop-files", "dynamic-palette-updated"})
        EXPECT_TRUE(has(view.events, event)) << event;
    // The handlers taking an argument set are entered as such.
    EXPECT_EQ(view.events.lookup(CString("mouse-press"))->withArgs, 1u);
    EXPECT_EQ(view.events.lookup(CString("mouse-exit"))->withArgs, 0u);
    EXPECT_EQ(view.events.lookup(CString("popup-closed"))->withArgs, 0u);
}

TEST_F(ViewChainTest, TheTreeLoadsWithItsLinksAndTileGrid)
{
    EXPECT_TRUE(main->isRootView());
    // The area's handler carries the view's name for its debug lines.
    EXPECT_EQ(main->handlerName().toStdString(), "ui.main");
    // The cast gives the handler part of the view, which can lie at another address than the view
    // object itself.
    EXPECT_EQ(main->getArea()->getHandler(), static_cast<CViewAreaUpdateHandler*>(main));
    EXPECT_EQ(main->getRootView(), main);
    EXPECT_EQ(main->getParentView(), nullptr);
    ASSERT_NE(main->getSectorMap(), nullptr);
    EXPECT_EQ(main->getWindowSharedData(), root->findObject(CString("ui.window-shared-data")));
    // The paths reach direct children as well as views one level deeper, so the links are checked
    // along more than one step up the tree.
    for (const char* path : {"ui.main.first", "ui.main.second.deep", "ui.main.panel.inherits", "ui.main.item"}) {
        CView* v = view(path);
        ASSERT_NE(v, nullptr) << path;
        EXPECT_EQ(v->getRootView(), main) << path;
        EXPECT_EQ(v->getParentView(), v->getParent()) << path;
        // Only the root holds a sector map. The other views hold none and have to go through
        // findSectorMap, which must end at the root's own map.
        EXPECT_EQ(v->getSectorMap(), nullptr) << path;
        EXPECT_EQ(v->findSectorMap(), main->getSectorMap()) << path;
        // The areas form a tree that mirrors the tree of views. Code that replaces an area has to
        // keep this link intact for the children.
        EXPECT_EQ(v->getArea()->getParent(), v->getParentView()->getArea()) << path;
        // A loaded view has at least two slots, and slot 1 hangs below slot 0. Slots that are
        // added later come on top of these.
        EXPECT_GE(v->getSlotCount(), 2) << path;
        EXPECT_EQ(v->getSlot(1)->parent, v->getSlot(0)) << path;
        EXPECT_EQ(v->getStage(), CObject::kStageLoaded) << path;
    }
    // initChilds of the root laid the tree out.
    EXPECT_EQ(view("ui.main.first")->getArea()->getFrameRect().height, 20.0);
    EXPECT_EQ(main->getArea()->getFrameRect(), (CViewRect{0, 0, 400, 300}));
}

TEST_F(ViewChainTest, EveryViewAnnouncesItIsReady)
{
    CEventRecorder* recorder = addEventRecorder(root->findObject(CString("ui")));
    ASSERT_NE(recorder, nullptr);
    // The recorder has to watch both paths before the views exist, because the event is raised
    // while a view is being added and would otherwise be missed.
    recorder->watch("ui.main.late", "view-ready");
    recorder->watch("ui.popup", "view-ready");
    addView(main, "late", {{"placement", "top"}, {"height", "5"}});
    // This one is added beside main and not below it, as a root of its own, so the announcement is
    // checked for a root view as well as for a child.
    addView(root->findObject(CString("ui")), "popup", {{"is-root-view", "true"}});
    EXPECT_EQ(recorder->take(), Lines({"late/view-ready", "popup/view-ready"}));
}

TEST_F(ViewChainTest, TheClockIsTheSharedWindowData)
{
    auto* shared = dynamic_cast<CWindowSharedData*>(root->findObject(CString("ui.window-shared-data")));
    ASSERT_NE(shared, nullptr);
    shared->setCurrentTime(12.5);
    // The time set on the shared object is read back through a view two levels down, so a view
    // must not keep a copy of its own.
    EXPECT_EQ(view("ui.main.second.deep")->getCurrentTime(), 12.5);
}

TEST_F(ViewChainTest, ColourRecordsOfRootAndChildren)
{
    CViewColors* rootColors = main->getColors();
    ASSERT_NE(rootColors, nullptr);
    // The root ignores "shared-color" and resolves the palette.
    EXPECT_FALSE(main->isColorsShared());
    EXPECT_EQ(rootColors->getPalette(), root->findObject(CString("ui.palette")));
    // The root's record is its own root, so following getRootColors from any record checked here
    // ends at the same object.
    EXPECT_EQ(rootColors->getRootColors(), rootColors);
    EXPECT_EQ(rootColors->getColorPrefix().toStdString(), "Panel");
    EXPECT_EQ(rootColors->getStateNames().count(), 1);
    EXPECT_EQ(rootColors->getCurrentState(), 0);
    EXPECT_EQ(rootColors->getDisabledColorName().toStdString(), "Disabled");
    EXPECT_EQ(rootColors->getOwnerName().toStdString(), "ui.main");
    // "A||.|B": the empty piece is skipped, "." is the empty name.
    const CStringArray& slots = rootColors->getSlotColorNames();
    ASSERT_EQ(slots.count(), 3);
    EXPECT_EQ(slots[0].toStdString(), "A");
    EXPECT_EQ(slots[1].toStdString(), "");
    EXPECT_EQ(slots[2].toStdString(), "B");

    CView* first = view("ui.main.first");
    EXPECT_EQ(first->getColors()->getRootColors(), rootColors);
    // A child's record holds no palette; it has to be reached through the root record checked in
    // the line above.
    EXPECT_EQ(first->getColors()->getPalette(), nullptr);
    CView* shared = view("ui.main.shared");
    EXPECT_TRUE(shared->isColorsShared());
    // Sharing means the same object and not an equal one, so a change made to the record through
    // either view shows in both.
    EXPECT_EQ(shared->getColors(), first->getColors());
    // A sharing view leaves the record's names alone.
    EXPECT_EQ(first->getColors()->getColorPrefix().toStdString(), "Panel");
}

TEST_F(ViewChainTest, ASharingViewNeverDestroysTheSharedRecord)
{
    CView* first = view("ui.main.first");
    // The record belongs to the first view, and the sharing one merely points to it. If the
    // sharing view deleted it on its way out, the reads below would touch freed memory.
    CObject::destroy(view("ui.main.shared"));
    ASSERT_NE(first->getColors(), nullptr);
    EXPECT_EQ(first->getColors()->getColorPrefix().toStdString(), "Panel");
}

TEST_F(ViewChainTest, DisabledColorNamesBothTakeTheAttribute)
{
    // One attribute fills two names, the colour for images and the one for text, so setting it
    // gives up any difference between them.
    CView* v = addView(main, "grey", {{"disabled-color", "Ash"}});
    EXPECT_EQ(v->getColors()->getDisabledColorName().toStdString(), "Ash");
    EXPECT_EQ(v->getColors()->getDisabledTextColorName().toStdString(), "Ash");
}

TEST_F(ViewChainTest, InitErrors)
{
    // Each case adds one child under the given parent and expects a certain first error. The tag
    // picks how much of the chain runs: the probe view goes through the view level, while the
    // other tag stops at the placement level.
    struct Case {
        const char* label;
        const char* parent;
        std::vector<std::pair<std::string, std::string>> attrs;
        const char* tag;
        std::string message;
    };
    const Case cases[] = {
        {"shared colour names no view",
         "ui.main",
         {{"shared-color", "ui.window-shared-data"}},
         "test:probe-view",
         "Unable to find shared color."},
        {"shared colour names nothing",
         "ui.main",
         {{"shared-color", "ui.nothing"}},
         "test:probe-view",
         "Unable to find shared color."},
        // The placement level runs first: no parent view, whatever CView
        // would have said.
        {"under a plain object", "ui", {}, "test:probe-view", "Unable to locate parent view."},
        {"under a placement that is no view", "ui.main.holder", {}, "test:probe-view", "Unable to find sector map."},
        {"placement with no root view",
         "ui.main.holder.inner",
         {},
         "test:placement-only",
         "Unable to locate root view."},
    };
    addView(main, "holder", {}, nullptr, "test:placement-only");
    CObject* holder = root->findObject(CString("ui.main.holder"));
    ASSERT_NE(holder, nullptr);
    // A placement under a placement that has no area yet.
    CObject* inner = nullptr;
    // This child has to exist before the loop, because the last case uses its path as a parent.
    ASSERT_OK(holder->addChild(&inner, CString("test:placement-only"), CString("inner"), false));
    for (const Case& c : cases) {
        CError* err = nullptr;
        addView(root->findObject(CString(c.parent)), "bad", c.attrs, &err, c.tag);
        // Only the first line of the error is compared, so whatever follows it may change freely.
        EXPECT_EQ(firstLine(err), c.message) << c.label;
    }
}

TEST_F(ViewChainTest, WithoutSharedWindowDataInitFails)
{
    // The object goes before the new view is added, so the view's init is the one that fails to
    // find it. The check looks for the path in the message and leaves the rest of the wording
    // open.
    CObject::destroy(root->findObject(CString("ui.window-shared-data")));
    CError* err = nullptr;
    addView(main, "late", {}, &err);
    EXPECT_NE(firstLine(err).find("ui.window-shared-data"), std::string::npos);
}

TEST_F(ViewChainTest, ASecondInitOfALaidOutViewIsRefused)
{
    CView* second = view("ui.main.second");
    CViewArea* area = second->getArea();
    // This view has a child whose area hangs below its own. A new area would leave the child's
    // parent link pointing at the old one, so init has to refuse before it changes anything, which
    // the next two checks confirm.
    EXPECT_EQ(firstLine(second->init()), "Cannot re-initialise a view whose children are laid out.");
    EXPECT_EQ(second->getArea(), area);
    EXPECT_EQ(view("ui.main.second.deep")->getArea()->getParent(), area);
    // A leaf takes a new area and keeps one colour record.
    CView* first = view("ui.main.first");
    EXPECT_OK(first->init());
    EXPECT_EQ(first->getArea()->getParent(), main->getArea());
    // The sharing view still holds the pointer it took earlier. Init therefore has to keep the
    // existing record, since a new one would leave that pointer behind.
    EXPECT_EQ(view("ui.main.shared")->getColors(), first->getColors()) << "the shared record was replaced";
}

TEST_F(ViewChainTest, TwoInitsOfARootLeaveOneTileGrid)
{
    CView* window = addView(root->findObject(CString("ui")), "popup", {{"is-root-view", "true"}});
    ASSERT_NE(window, nullptr);
    // The grid is filled first, and the check after it makes sure of that. Otherwise the count of
    // zero after the second init could not tell a new grid from the old one.
    window->getSectorMap()->build(window, 400, 300, 1.0);
    ASSERT_NE(window->getSectorMap()->getCellCount(), 0);
    EXPECT_OK(window->init());
    // A new, empty grid; the old one and the old colour record are freed
    // (the leak check of the sanitizer build sees to that).
    ASSERT_NE(window->getSectorMap(), nullptr);
    EXPECT_EQ(window->getSectorMap()->getCellCount(), 0);
    EXPECT_EQ(window->getColors()->getPalette(), root->findObject(CString("ui.palette")));
}

TEST_F(ViewChainTest, ThePaletteUpdateReachesTheRoot)
{
    CViewColors* colors = main->getColors();
    // Clearing the marks first means that the dirty view found below is the work of the event and
    // not left over from loading.
    main->clearDirty();
    // The event is raised on the palette itself and nothing is called on the view, so the root has
    // to be listening to the palette for the marks to appear.
    EXPECT_OK(root->findObject(CString("ui.palette"))->raiseEvent(CString(CDynamicPalette::kUpdatedEvent)));
    EXPECT_TRUE(colors->isDirty());
    EXPECT_TRUE(main->isWholeViewDirty());
}

} // namespace zel::test
