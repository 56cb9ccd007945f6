/*
 * Checks a window renderer's binding table, the state it has once the loader has made it, and the
 * steps of its teardown. The tests add windows to a tree that already holds a main window;
 * openWindow returns the renderer and passes a failure out through its last argument. Destroying a
 * root view takes its renderer down too, and the window list in the shared data is compared
 * afterwards to show that registering and unregistering balance. Two test classes, entered in the
 * class registry before the base set-up runs, record teardown calls and count polls, and their
 * results are read back by the test that made them.
 */
#include "UI/Windows/WindowFixture.h"

#include "Core/CClassRegistry.h"
#include "Other/CParamInterfaceClient.h"
#include "Other/CParamInterfaceClientConnector.h"

#include <algorithm>
#include <thread>

namespace zel {
namespace {

using namespace zel::test;

// The class binding: the base object's event, then the window's attributes
// and events.
TEST(WindowRendererBinding, RegistersTheAttributesAndEventsOfItsTable)
{
    // Binding is static and only fills this record, so the test needs no window and no loaded
    // tree.
    CClassInfo info;
    CWindowRenderer::bindClass(info);
    std::vector<std::string> attrs;
    for (auto& entry : info.attrs)
        attrs.push_back(entry.key.toStdString());
    // The whole list is compared, so an added name fails the test as surely as a dropped one; a
    // new attribute has to be entered here in key order.
    EXPECT_EQ(attrs, (std::vector<std::string>{"is-retina-mode", "x", "y"}));
    std::vector<std::string> events;
    std::vector<std::string> withArgs;
    for (auto& entry : info.events) {
        events.push_back(entry.key.toStdString());
        if (entry.value.withArgs)
            withArgs.push_back(entry.key.toStdString());
    }
    const std::vector<std::string> expected = {"activate-window",
                                               "auto-click-timer",
                                               "change-key-focus",
                                               "close-app",
                                               "close-window",
                                               "constrain-window",
                                               "content-ready",
                                               "deactivate-timer",
                                               "deactivate-window",
                                               "drop-files",
                                               "focus-lost",
                                               "key-press",
                                               "key-release",
                                               "minimize-window",
                                               "mouse-button",
                                               "mouse-exit",
                                               "mouse-move",
                                               "mouse-wheel",
                                               "mouse-xbutton",
                                               "move-mouse-cursor",
                                               "paint",
                                               "perform-close-window",
                                               "popup-changed",
                                               "popup-close",
                                               "popup-position-timer",
                                               "release-child-bridged",
                                               "render-timer",
                                               "reset-auto-click",
                                               "update-actual-pos-timer",
                                               "update-pixel-size",
                                               "update-window-bounds",
                                               "update-window-origin",
                                               "update-window-scale",
                                               "window-held",
                                               "window-moved",
                                               "wrap-around-mouse-cursor"};
    EXPECT_EQ(events, expected); // the map lists them by name
    // A subset of the names above, in the same order because one loop fills both lists. An event
    // that gains or loses its arguments changes this list and leaves the other alone.
    EXPECT_EQ(withArgs,
              (std::vector<std::string>{"change-key-focus", "drop-files", "key-press", "key-release", "mouse-button",
                                        "mouse-move", "mouse-wheel", "mouse-xbutton", "move-mouse-cursor", "paint",
                                        "popup-changed", "release-child-bridged", "update-window-bounds",
                                        "update-window-scale"}));
}

using WindowRenderer = WindowTest;

// The window was made and opened during set-up, so the test only reads what initialising left
// behind: the links between view and renderer, the registration in the shared data, the position
// and the timers.
TEST_F(WindowRenderer, TheMainWindowInitialisesThroughTheLoader)
{
    CView* rootView = dynamic_cast<CView*>(root->findObject(CString("ui.main-window")));
    EXPECT_EQ(mainWindow->getRootView(), rootView);
    EXPECT_EQ(mainWindow->getSectorMap(), rootView->getSectorMap());
    // The view refers to its window by a path kept as text, while getRootView holds the way back;
    // both ends have to name the same pair.
    EXPECT_EQ(rootView->getAttrString(CString("window")).toStdString(), "ui.main-window.window-renderer");
    EXPECT_EQ(CWindowRenderer::findWindowOf(rootView), mainWindow);
    EXPECT_EQ(mainWindow->getUniqueName().toStdString(), "main");
    EXPECT_TRUE(mainWindow->isMainWindow());
    EXPECT_FALSE(mainWindow->isPopupWindow());
    EXPECT_EQ(shared->getMainWindow(), mainWindow);
    EXPECT_EQ(windowList(), (std::vector<std::string>{"ui.main-window.window-renderer"}));
    EXPECT_NE(mainWindow->getEventBridge(), nullptr);
    // Read as integers, halves away from zero.
    EXPECT_EQ(mainWindow->getWindowX(), 13.0);
    EXPECT_EQ(mainWindow->getWindowY(), -4.0);
    // The product's "auto-click-timeout" -1 needs no auto-click timer.
    EXPECT_EQ(mainWindow->getAutoClickTimer(), nullptr);
    // A null timer is a normal state here: the main window is no popup, and the deactivate timer
    // is required of popups.
    EXPECT_EQ(mainWindow->getDeactivateTimer(), nullptr);
    EXPECT_EQ(mainWindow->getRenderTimer(), root->findObject(CString("ui.main-window.window-renderer.render-timer")));
    EXPECT_EQ(mainWindow->getActualPosTimer(),
              root->findObject(CString("ui.main-window.window-renderer.update-actual-pos-timer")));
    EXPECT_EQ(mainWindow->getRenderTimer()->getInterval(), 25);
    EXPECT_EQ(mainWindow->getRenderTimer()->getOrder(), 1000);
    // Its root view's children ready, it opened during the load.
    EXPECT_TRUE(mainWindow->isOpen());
    // A window that stays closed (no size yet) starts where it was read.
    CWindowRenderer* closed = openWindow(ui(), "test:window", "closed",
                                         {{"width", "0"}, {"height", "0"}, {"window-x", "12.7"}, {"window-y", "-3.5"}});
    ASSERT_NE(closed, nullptr);
    EXPECT_FALSE(closed->isOpen());
    // 12.7 becomes 13, and -3.5 becomes -4 where rounding half up would give -3. Without a size
    // the window stays closed, so no placement has replaced the values that were read.
    EXPECT_EQ(closed->getAttrDouble(CString("x")), 13.0);
    EXPECT_EQ(closed->getAttrDouble(CString("y")), -4.0);
}

} // namespace
} // namespace zel

namespace zel {
namespace {

using namespace zel::test;

// Records the teardown steps of the window life cycle.
class CTeardownRecorder : public CWindowRenderer {
public:
    // Static because the registry's create function takes no arguments, so a new renderer cannot
    // be handed a list. The vector belongs to the test, which has to set this back to null before
    // the vector goes out of scope; null switches recording off.
    static std::vector<std::string>* steps;

    static CObject* create() { return new CTeardownRecorder(); }
    // The three overrides record and do not call the base versions, so a recorded window writes no
    // position record and removes no popup tag as it goes down.
    void storeWindowPosition() override { record("store-position"); }
    void forgetOpenPopup() override { record("forget-popup"); }
    void closeNativeWindow(bool unlisten) override
    {
        CWindowSharedData* data = getSharedData();
        // Being in the shared list at this moment tells whether unregistering came before or after
        // the native close. Absent shared data counts as unlisted.
        const bool listed = data != nullptr && data->getWindowList().indexOf(getFullName()) >= 0;
        record(std::string("close unlisten=") + (unlisten ? "1" : "0") + (listed ? " listed" : " unlisted"));
    }

private:
    static void record(const std::string& step)
    {
        if (steps != nullptr)
            steps->push_back(step);
    }
};
std::vector<std::string>* CTeardownRecorder::steps = nullptr;

// A client connector that drops what the client sends and counts the
// drains it is asked for.
class CCountingConnector : public CParamInterfaceClientConnector {
public:
    static CObject* create() { return new CCountingConnector(); }
    bool sendClientData(const CBuffer&) override { return true; }
    CError* pollBaseData() override
    {
        // Counted before the error is made, so a failing poll counts as well.
        ++polls;
        return pollError ? CError::add(nullptr, ZEL_HERE, getFullName(), "Queue unreadable.") : nullptr;
    }
    int polls = 0;
    // Stays in force once set: later polls fail until a test clears it.
    bool pollError = false;
};

// Tag, creator and binder of the classes the layouts ask for; the last row, with neither creator
// nor binder, marks the end. The recorder is bound by CWindowRenderer::bindClass and so takes the
// same attributes and events as a plain window.
const CCreatorRecord kRecorderClass[] = {
    {"test:counting-connector", &CCountingConnector::create, &CParamInterfaceClientConnector::bindClass},
    {"test:interface-client", [] { return static_cast<CObject*>(new CParamInterfaceClient()); },
     &CParamInterfaceClient::bindClass},
    {"test:recording-renderer", &CTeardownRecorder::create, &CWindowRenderer::bindClass},
    {"", nullptr, nullptr},
};

class WindowLifeCycle : public WindowTest {
protected:
    void SetUp() override
    {
        // The classes go in first, so their tags are known before the base set-up runs and before
        // a test loads a layout that uses them. GoogleTest calls this before each test, so later
        // calls may meet classes that are already registered.
        registerMissingClasses(kRecorderClass);
        WindowTest::SetUp();
    }
};

TEST_F(WindowLifeCycle, InitLogsTheOpeningTimeWithTheWindowsName)
{
    // Drops what the set-up logged, so that front() is the first line written for this window.
    log.clear();
    openWindow(ui(), "test:window", "w");
    ASSERT_FALSE(log.texts.empty());
    const std::string& line = log.texts.front();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The measured time between the two checked pieces differs from run to run and is not
    // compared.
    EXPECT_EQ(line.rfind("Open window on: ", 0), 0u) << line;
    EXPECT_NE(line.find(" s // ui.w.window-renderer"), std::string::npos) << line;
}

TEST_F(WindowLifeCycle, ARendererOutsideAViewFailsBeforeRegistering)
{
    // The renderer is created directly under ui() and not inside a view, so its search for a root
    // view finds nothing. The window list below, still holding just the main window, shows that
    // the failure came before registering.
    CObject* stray = nullptr;
    const std::string message = takeMessage(
        ui()->createChild(&stray, CString(CWindowRenderer::kTag), CString("stray"), false, nullptr, nullptr));
    EXPECT_EQ(message, "Unable to find root view.");
    EXPECT_EQ(windowList(), (std::vector<std::string>{"ui.main-window.window-renderer"}));
}

TEST_F(WindowLifeCycle, ARendererMadeOnAnotherThreadFailsAfterRegistering)
{
    CError* err = nullptr;
    // The event bridge is looked up for the calling thread, and this one has none. The join comes
    // before err and the tree are read, so the two threads do not touch them at the same time.
    std::thread other([&] { openWindow(ui(), "test:window", "far", {}, &err); });
    other.join();
    EXPECT_EQ(takeMessage(err), "Unable to locate a suitable event bridge.");
    // Registering computed the modal state of its root view; the failed
    // renderer was destroyed and so unregistered again.
    CObject* far = root->findObject(CString("ui.far"));
    // The view outlives its failed renderer, which is why its attribute can still be read as a
    // trace of the registering.
    ASSERT_NE(far, nullptr);
    EXPECT_TRUE(far->hasAttr(CString("is-blocked")));
    EXPECT_EQ(windowList(), (std::vector<std::string>{"ui.main-window.window-renderer"}));
}

TEST_F(WindowLifeCycle, TimersAreRequiredAsTheWindowKindAsks)
{
    // A popup needs its deactivate timer.
    CError* err = nullptr;
    openWindow(rootOfMain(), "test:bare-popup", "bare", {}, &err);
    const std::string message = takeMessage(err);
    // Only the timer's name is looked for, so the wording around it is free to change.
    EXPECT_NE(message.find("deactivate-timer"), std::string::npos) << message;

    CWindowRenderer* popup = openWindow(rootOfMain(), "test:popup-window", "popup-1", {{"opener", "ui.main-window"}});
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isPopupWindow());
    EXPECT_NE(popup->getDeactivateTimer(), nullptr);
    EXPECT_EQ(shared->getPopupWindow(), popup);
    // The opener is kept as the path given in the attribute list, next to the popup that has just
    // taken the shared popup slot.
    EXPECT_EQ(shared->getPopupOpener().toStdString(), "ui.main-window");

    // An auto-click timeout above 0 needs the auto-click timer.
    CWindowRenderer* clicking = openWindow(ui(), "test:window", "clicking", {{"auto-click-timeout", "0.5"}});
    ASSERT_NE(clicking, nullptr);
    // 0.5 is above 0, so the renderer looks for the timer among its own children and keeps it; the
    // main window's -1 left this pointer null.
    EXPECT_EQ(clicking->getAutoClickTimer(), root->findObject(CString("ui.clicking.window-renderer.auto-click-timer")));
}

TEST_F(WindowLifeCycle, TheMainWindowDrainsTheInterfaceClientsQueue)
{
    CObject* made = nullptr;
    ASSERT_OK(
        ui()->createChild(&made, CString("test:counting-connector"), CString("connector"), false, nullptr, nullptr));
    auto* connector = dynamic_cast<CCountingConnector*>(made);
    CAttrMap clientAttrs;
    // Points the client at its sibling made just above, so a drain of the client's queue shows up
    // in that connector's count.
    clientAttrs.get("client-connector").setText("^connector");
    ASSERT_OK(ui()->createChild(&made, CString("test:interface-client"), CString("interface-client"), false,
                                &clientAttrs, nullptr));

    openWindow(ui(), "test:window", "plain"); // not a main window: no drain
    EXPECT_EQ(connector->polls, 0);
    CWindowRenderer* second = openWindow(ui(), "test:main-window", "second");
    EXPECT_EQ(connector->polls, 1);
    // The latest main window takes the shared slot although the one from the set-up still exists.
    EXPECT_EQ(shared->getMainWindow(), second);

    connector->pollError = true;
    CError* err = nullptr;
    openWindow(ui(), "test:main-window", "third", {}, &err);
    // An error from the drain becomes the error of the window's own initialisation and reaches
    // whoever opened it.
    EXPECT_EQ(takeMessage(err), "Queue unreadable.");
}

TEST_F(WindowLifeCycle, ClosingAPopupForgetsItsTagInTheTopLevelWindow)
{
    CWindowRenderer* popup = openWindow(rootOfMain(), "test:popup-window", "popup-1", {{"window-tag", "presets"}});
    openWindow(popup->getRootView(), "test:popup-window", "popup-2", {{"window-tag", "sub"}});
    // A reference to the live map from window tag to popup path, so what a teardown removes is
    // seen here at once. The test enters the three pairs itself; "other" belongs to neither popup
    // and has to outlast both.
    CTreeMap<CString, CString>& open = rootOfMain()->getPopupWindows();
    open[CString("presets")] = CString("ui.main-window.popup-1");
    open[CString("sub")] = CString("ui.main-window.popup-1.popup-2");
    open[CString("other")] = CString("ui.elsewhere");

    // The inner popup goes first. Destroying the outer one would take it along, and the two
    // removals could not be told apart.
    CObject::destroy(root->findObject(CString("ui.main-window.popup-1.popup-2")));
    EXPECT_FALSE(open.contains(CString("sub"))); // the nested one reaches the top level too
    EXPECT_TRUE(open.contains(CString("presets")));
    CObject::destroy(popup->getRootView());
    EXPECT_FALSE(open.contains(CString("presets")));
    EXPECT_TRUE(open.contains(CString("other")));
}

TEST_F(WindowLifeCycle, TeardownStoresForgetsUnregistersAndClosesInThatOrder)
{
    std::vector<std::string> steps;
    CTeardownRecorder::steps = &steps;
    openWindow(ui(), "test:recorded-window", "w");
    // The main window and the new one. Without this check, "unlisted" at the end could also mean
    // that the window had never registered.
    ASSERT_EQ(windowList().size(), 2u);
    CObject::destroy(root->findObject(CString("ui.w")));
    CTeardownRecorder::steps = nullptr;
    // Unregistering has no override to record it; its place in the order is read from "unlisted"
    // in the last step.
    EXPECT_EQ(steps, (std::vector<std::string>{"store-position", "forget-popup", "close unlisten=0 unlisted"}));
    EXPECT_EQ(windowList(), (std::vector<std::string>{"ui.main-window.window-renderer"}));
}

TEST_F(WindowLifeCycle, AnUnregisteringErrorIsLoggedAndTheTeardownCompletes)
{
    std::vector<std::string> steps;
    CTeardownRecorder::steps = &steps;
    openWindow(ui(), "test:recorded-window", "w");
    // The list is handed out as const. The cast lets the test plant a path that leads to no
    // object, so that unregistering ui.w runs into an error.
    auto& list = const_cast<CStringArray&>(shared->getWindowList());
    list.add(CString("ui.gone.window-renderer")); // a window destroyed without unregistering
    log.clear();
    CObject::destroy(root->findObject(CString("ui.w")));
    CTeardownRecorder::steps = nullptr;
    // The native close is the last step, so finding it here shows that the error did not cut the
    // teardown short.
    EXPECT_EQ(steps.back(), "close unlisten=0 unlisted");
    EXPECT_EQ(root->findObject(CString("ui.w")), nullptr);
    bool logged = false;
    for (const std::string& line : log.texts)
        logged = logged || line.find("Unable to find object 'ui.gone.window-renderer'") != std::string::npos;
    EXPECT_TRUE(logged);
    // Takes the planted path out by hand, so that the comparison below shows whether ui.w itself
    // has left the list.
    list.remove(CString("ui.gone.window-renderer"));
    EXPECT_EQ(windowList(), (std::vector<std::string>{"ui.main-window.window-renderer"}));
}

} // namespace
} // namespace zel
