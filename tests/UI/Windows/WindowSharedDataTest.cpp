/*
 * These tests drive the shared window data through the fixture's windows: registration, modal
 * blocking, closing and opening, the hit test and the nested modal loop. A case opens windows in
 * the view tree, calls `shared`, and reads the outcome from the root views' attributes, the window
 * list, or the requests that the recording opener and closer kept. Paths such as "ui.dialog.sub"
 * mirror the nesting, which also decides what a modal window blocks. The hit tests add a layout, a
 * tile grid and a position before they move the pointer. Cases that change the load time, the list
 * or a closing flag put it back themselves.
 */
#include "UI/Windows/WindowFixture.h"

#include "Core/CLoadTime.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CViewArea.h"

namespace zel {
namespace {

using namespace zel::test;

class WindowSharedData : public WindowTest {
protected:
    CView* rootOf(CWindowRenderer* w) const { return w->getRootView(); }
    // The path must name a root view that still exists, because the found object is used at once.
    // Cases therefore drop a window from their lists as soon as they destroy it.
    int blocked(const char* rootPath) const
    {
        return root->findObject(CString(rootPath))->getAttrInt(CString("is-blocked"));
    }
    // "is-blocked" of the root views, in the order given.
    std::vector<int> blockedOf(std::initializer_list<const char*> paths) const
    {
        std::vector<int> out;
        for (const char* p : paths)
            out.push_back(blocked(p));
        return out;
    }
};

TEST_F(WindowSharedData, TheClockIsTheTimeSinceTheModuleWasLoaded)
{
    const uint64_t loaded = loadTime();
    // The upper bound of 3.5 leaves a slow machine one second between this line and the reading of
    // the clock.
    setLoadTime(monotonicNanos() - 2500000000ull); // loaded 2.5 s ago
    shared->updateCurrentTime();
    const double now = shared->getCurrentTime();
    setLoadTime(loaded);
    EXPECT_GE(now, 2.5);
    EXPECT_LT(now, 3.5);
}

TEST_F(WindowSharedData, AModalWindowBlocksEveryWindowNotBelowIt)
{
    openWindow(ui(), "test:window", "other");
    CWindowRenderer* dialog = openWindow(ui(), "test:modal-window", "dialog");
    // Opened under the dialog's root view, so it counts as below the modal window and stays
    // unblocked, while "ui.other", a sibling of the dialog, is blocked.
    openWindow(rootOf(dialog), "test:window", "sub"); // e.g. the dialog's popup
    EXPECT_EQ(blockedOf({"ui.main-window", "ui.other", "ui.dialog", "ui.dialog.sub"}), (std::vector<int>{1, 1, 0, 0}));

    // A later modal window wins.
    CWindowRenderer* second = openWindow(ui(), "test:modal-window", "second");
    // "second" sits beside the first dialog, not below it, so the first dialog and its sub-window
    // now become blocked too.
    EXPECT_EQ(blockedOf({"ui.main-window", "ui.other", "ui.dialog", "ui.dialog.sub", "ui.second"}),
              (std::vector<int>{1, 1, 1, 1, 0}));

    // Destroying the root view is enough to take the window out of the modal state: blocking falls
    // back to the first dialog, which is free again together with its sub-window.
    CObject::destroy(rootOf(second));
    EXPECT_EQ(blockedOf({"ui.main-window", "ui.other", "ui.dialog", "ui.dialog.sub"}), (std::vector<int>{1, 1, 0, 0}));
    // The sub-window goes with the dialog's tree, so the window list ends with just the two
    // ordinary windows.
    CObject::destroy(rootOf(dialog));
    EXPECT_EQ(blockedOf({"ui.main-window", "ui.other"}), (std::vector<int>{0, 0}));
    EXPECT_EQ(windowList(), (std::vector<std::string>{"ui.main-window.window-renderer", "ui.other.window-renderer"}));
}

TEST_F(WindowSharedData, AStaleEntryFailsTheModalUpdateBeforeAnythingChanges)
{
    CWindowRenderer* dialog = openWindow(ui(), "test:modal-window", "dialog");
    ASSERT_EQ(blocked("ui.main-window"), 1);
    shared->getWindowList();
    // Plants a name in the live list that resolves to no object, which the next update has to look
    // up.
    const_cast<CStringArray&>(shared->getWindowList()).add(CString("ui.gone.window-renderer"));
    const std::string message = takeMessage(shared->updateModalState());
    // A search from the end that may start only at position 0 is a prefix test; the rest of the
    // message is left open.
    EXPECT_EQ(message.rfind("Unable to find object 'ui.gone.window-renderer'", 0), 0u) << message;
    EXPECT_EQ(blocked("ui.main-window"), 1);
    // Left in the list, the name would make later modal updates fail in the same way.
    const_cast<CStringArray&>(shared->getWindowList()).remove(CString("ui.gone.window-renderer"));
    (void)dialog;
}

TEST_F(WindowSharedData, UnregisteringTheMainWindowOnlyForgetsItsName)
{
    ASSERT_EQ(shared->getMainWindow(), mainWindow);
    ASSERT_OK(shared->unregisterWindow(mainWindow));
    EXPECT_EQ(shared->getMainWindow(), nullptr);
    EXPECT_TRUE(windowList().empty());
    ASSERT_OK(shared->registerWindow(mainWindow)); // for the teardown
}

TEST_F(WindowSharedData, ClosingAWindowListsModalWindowsFirstEachGroupNewestFirst)
{
    CView* mainRoot = rootOf(mainWindow);
    // Sits under "ui" rather than under the main window's root view, so it must not show up in the
    // close request.
    openWindow(ui(), "test:window", "elsewhere");
    openWindow(mainRoot, "test:window", "p1");
    openWindow(mainRoot, "test:modal-window", "m");
    openWindow(mainRoot, "test:window", "p2");
    ASSERT_OK(shared->closeWindow(mainWindow));
    ASSERT_EQ(closer()->requests.size(), 1u);
    const CRecordingWindowCloser::Request& r = closer()->requests[0];
    EXPECT_EQ(r.window, "ui.main-window.window-renderer");
    // "m" leads as the modal one although it was opened between the other two; then p2, p1 and the
    // main window follow from newest to oldest.
    EXPECT_EQ(
        r.rootViews,
        (std::vector<std::string>{"ui.main-window.m", "ui.main-window.p2", "ui.main-window.p1", "ui.main-window"}));
    EXPECT_TRUE(r.started);

    closer()->startError = "Close refused.";
    EXPECT_ERROR_PREFIX(shared->closeWindow(window("ui.elsewhere")), "Close refused.", "UI/Windows/CWindowSharedData");
}

TEST_F(WindowSharedData, OpenRequestsGoToTheOpenerUnchanged)
{
    CAttrMap args;
    args.get("window-x").setText("10");
    args.get("opener").setText("ui.main-window");
    ASSERT_OK(shared->openWindow(CString("ui.main-window"), CString("test:popup-window"), CString("popup-1"), args,
                                 CString("ui.popup-0"), true));
    ASSERT_EQ(opener()->requests.size(), 1u);
    const CRecordingWindowOpener::Request& r = opener()->requests[0];
    EXPECT_EQ(r.parent, "ui.main-window");
    EXPECT_EQ(r.tag, "test:popup-window");
    EXPECT_EQ(r.name, "popup-1");
    // The map sorts by key, so the comparison does not depend on the order in which the arguments
    // were set.
    EXPECT_EQ(r.args, (std::map<std::string, std::string>{{"opener", "ui.main-window"}, {"window-x", "10"}}));
    EXPECT_EQ(r.waitFor, "ui.popup-0");
    EXPECT_TRUE(r.showError);

    opener()->openError = "No such template.";
    EXPECT_ERROR_PREFIX(shared->openWindow(CString("ui"), CString("x"), CString("y"), args, CString(), false),
                        "No such template.", "UI/Windows/CWindowSharedData");
}

// The hit test: the main window at (100, 50), 300 x 150 pixels, with an
// inner border of 10 pixels; a popup at (400, 300), 60 x 40.
class HitTest : public WindowSharedData {
protected:
    void SetUp() override
    {
        WindowSharedData::SetUp();
        ASSERT_OK(rootOf(mainWindow)->setAttribute(CString("inner-border"), CString("10")));
        ASSERT_OK(rootOf(mainWindow)->updateLayout());
        // Until windows open, the test sizes the tile grid.
        mainWindow->getSectorMap()->build(rootOf(mainWindow), 300, 150, 1.0);
        place(mainWindow, 100, 50);
    }
    // A failed assertion in here ends only this helper, not the test that called it.
    static void place(CWindowRenderer* w, double x, double y)
    {
        ASSERT_OK(w->setAttributeDouble(CString("x"), x));
        ASSERT_OK(w->setAttributeDouble(CString("y"), y));
    }
    // The hit test takes no coordinates: it reads the pointer from the shared HID info, so that
    // has to be set first.
    CView* at(double x, double y, CWindowRenderer* w)
    {
        shared->getHIDInfo().pointerX = x;
        shared->getHIDInfo().pointerY = y;
        return shared->findViewAtPoint(w, false, false);
    }
};

TEST_F(HitTest, TheInnerBorderEdgesAreStrict)
{
    CView* mainRoot = rootOf(mainWindow);
    struct Case {
        double x, y;
        bool hit;
    } cases[] = {
        {150, 100, true},   {110, 100, false}, {110.5, 100, true}, {390, 100, false},
        {389.5, 100, true}, {150, 60, false},  {150, 60.5, true},  {150, 190, false},
        {150, 189.5, true}, {99, 100, false},  {400, 100, false},  {150, 200, false},
    };
    // The window spans 100 to 400 by 50 to 200, and the border leaves 110 to 390 by 60 to 190. A
    // point exactly on an inner edge misses, and one half a unit further in hits.
    for (const Case& c : cases)
        EXPECT_EQ(at(c.x, c.y, mainWindow), c.hit ? mainRoot : nullptr) << c.x << ", " << c.y;
    EXPECT_EQ(at(150, 100, nullptr), nullptr);
}

TEST_F(HitTest, ThePixelRatioConvertsPointsToPixels)
{
    rootOf(mainWindow)->getArea()->getScales()->backingFactor = 2.0; // 150 x 75 points
    // In points the window spans 100 to 250 across and the border takes 5 on each side, so hits
    // lie between 105 and 245.
    EXPECT_EQ(at(244, 100, mainWindow), rootOf(mainWindow));
    EXPECT_EQ(at(246, 100, mainWindow), nullptr); // beyond 250 - 10 / 2
    EXPECT_EQ(at(104, 100, mainWindow), nullptr); // the border is 5 points
    EXPECT_EQ(at(106, 100, mainWindow), rootOf(mainWindow));
    rootOf(mainWindow)->getArea()->getScales()->backingFactor = 1.0;
}

TEST_F(HitTest, ThePopupWindowIsHitFirstEvenOverABlockedWindow)
{
    CWindowRenderer* popup = openWindow(rootOf(mainWindow), "test:popup-window", "popup-1");
    place(popup, 400, 300);
    popup->getSectorMap()->build(rootOf(popup), 60, 40, 1.0);
    openWindow(ui(), "test:modal-window", "dialog");
    ASSERT_TRUE(mainWindow->isBlocked());
    EXPECT_EQ(shared->getPopupWindow(), popup);
    EXPECT_EQ(shared->getPopupRootView(), rootOf(popup));
    // The popup covers 400 to 460 by 300 to 340. It is found whether the main window or no window
    // is passed along.
    EXPECT_EQ(at(420, 320, mainWindow), rootOf(popup));
    EXPECT_EQ(at(420, 320, nullptr), rootOf(popup));
    EXPECT_EQ(at(150, 100, mainWindow), nullptr); // outside the popup, blocked
}

TEST_F(WindowSharedData, TheModalLoopHandsOverMainLoopWork)
{
    int ran = 0;
    bool nested = false;
    loop.post([&] {
        ++ran;
        // The inner run must not clear the outer one's dispatch mark, which is checked right after
        // it returns.
        nested = shared->runModalLoop(true, 5); // from a dispatch it handed over
        EXPECT_TRUE(shared->isModalDispatch());
    });
    loop.post([&] { ++ran; });
    EXPECT_TRUE(shared->runModalLoop(false, 0)); // hands over nothing
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(shared->runModalLoop(true, 3));
    // Both posted functions ran once; the count does not tell whether the inner or the outer run
    // took the second.
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(nested);
    EXPECT_FALSE(shared->isModalDispatch());

    mainWindow->setClosing(true);
    EXPECT_FALSE(shared->runModalLoop(false, 0)); // no window left that is not closing
    mainWindow->setClosing(false);
}

} // namespace
} // namespace zel
