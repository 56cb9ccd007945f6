// The editor's windows in a window manager's stacking: an error or question
// window stays above the window that opened it (transient for it), a click
// on the window it blocks brings it forward, and the editor's own windows
// hide and come back with the host's window that holds the editor, and
// close when the host removes the view.
#include "Journey/ModalWindowsJourney.h"

#include "Core/CAppData.h"
#include "Platform/CHeadlessPlatformUI.h"
#include "Platform/X11/CX11PlatformUI.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowSharedData.h"
#include "support/ZelTest.h"

#include "CProbe.h"

#include <functional>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

// A point this far inside a window's corner is the window's own.
constexpr double kCornerInset = 8.0;

class WindowStackingJourney : public ModalWindowsJourney {
protected:
    void TearDown() override
    {
        if (editor().isOpen())
            editor().useWindowManagerStacking(false);
        ModalWindowsJourney::TearDown();
    }

    // The open modal window's path, empty when none is open.
    static std::string modalWindow() { return editor().modalWindow(); }
    // Closes the window as its close button does.
    static void close(const std::string& window) { editor().closeAsCloseButton(window); }
    // A point of `window` near one of its corners that `modal` does not
    // cover.
    static CUIPoint pointOutside(const std::string& window, const std::string& modal)
    {
        const CViewRect w = editor().rect(window);
        const CViewRect m = editor().rect(modal);
        const CUIPoint corners[] = {{w.x + kCornerInset, w.y + kCornerInset},
                                    {w.x + w.width - kCornerInset, w.y + kCornerInset},
                                    {w.x + kCornerInset, w.y + w.height - kCornerInset},
                                    {w.x + w.width - kCornerInset, w.y + w.height - kCornerInset}};
        for (const CUIPoint& p : corners)
            if (!(p.x >= m.x && p.x < m.x + m.width && p.y >= m.y && p.y < m.y + m.height))
                return p;
        return corners[0];
    }
    // The ways the user meets a modal window: each opens its opener and
    // provokes the modal window, and returns the opener's path.
    struct CModalCase {
        const char* label;
        std::function<std::string()> provoke;
        // The button that answers the modal window ("" its close).
        const char* answer = "";
    };
    // Answers or closes the modal window.
    static void dismiss(const CModalCase& c, const std::string& modal)
    {
        if (c.answer[0] == '\0') {
            close(modal);
            return;
        }
        editor().click(editor().centre(modal + c.answer));
        editor().settle(12);
    }
    static std::vector<CModalCase> modalCases()
    {
        return {
            {"the Preset Manager's Delete question", [] { return askDelete(); }, kYes},
            {"the Preset Manager's Load error of a damaged bank",
             [] { return loadDamaged(kPresetsTitle, kPresetsButton, kBankLoad, "journey-damaged.cbf"); }},
            {"Settings' Load error of a damaged colour scheme",
             [] { return loadDamaged(kInfoTitle, kInfoButton, kSchemeLoad, "journey-damaged.ccf"); }},
        };
    }
};

class WindowManagerModalJourney : public WindowStackingJourney {};
class WindowManagerHostWindowJourney : public WindowStackingJourney {};

// The windows Settings opens with a button of its own.
class WindowManagerOpenedWindowJourney : public WindowStackingJourney {
protected:
    void TearDown() override
    {
        if (editor().isOpen())
            for (const COpened& o : openedCases())
                if (const std::string settings = editor().windowTitled(kInfoTitle); !settings.empty())
                    if (const std::string window = openedBy(settings, o); isOpen(window))
                        close(window);
        WindowStackingJourney::TearDown();
    }
    struct COpened {
        const char* label;
        const char* button;  // below Settings' root
        const char* picture; // the row's picture
    };
    static std::vector<COpened> openedCases()
    {
        return {{"the change history", ".c.about.whatsnew", "history-above-settings"},
                {"Global Settings", ".c.settings.global", "global-settings-above-settings"}};
    }
    static std::string openedBy(const std::string& settings, const COpened& o)
    {
        return editor().popupOpenedBy(settings + o.button);
    }
    static bool isOpen(const std::string& window)
    {
        CWindowRenderer* renderer = editor().windowOf(window);
        return renderer != nullptr && renderer->isOpen() && editor().find(window) != nullptr;
    }
    // Opens the window with its button in Settings; its path.
    static std::string open(const std::string& settings, const COpened& o)
    {
        editor().click(editor().centre(settings + o.button));
        editor().settleUntil([&] { return isOpen(openedBy(settings, o)); }, 40);
        editor().settle(4);
        return openedBy(settings, o);
    }
};

// A click on the window that opened an error or question window, outside
// the small window, leaves the small window above it: it is transient for
// its opener (not for the host's window), so a window manager keeps it there.
TEST_F(WindowManagerModalJourney, AModalWindowStaysAboveTheWindowThatOpenedIt)
{
    editor().useWindowManagerStacking(true);
    for (const CModalCase& c : modalCases()) {
        SCOPED_TRACE(c.label);
        const std::string opener = c.provoke();
        ASSERT_FALSE(opener.empty());
        const std::string modal = modalWindow();
        ASSERT_FALSE(modal.empty()) << "no modal window opened";
        EXPECT_TRUE(editor().isTransientFor(modal, opener)) << "not transient for the window that opened it";
        editor().click(pointOutside(opener, modal));
        editor().settle(6);
        const int modalAt = editor().stackingIndex(modal), openerAt = editor().stackingIndex(opener);
        EXPECT_GE(openerAt, 0);
        EXPECT_GT(modalAt, openerAt) << "the modal window went behind the window that opened it";
        EXPECT_EQ(modalWindow(), modal) << "the click closed the modal window";
        dismiss(c, modal);
        close(opener);
    }
}

// A window a modal window blocks, found in front of it (the system put it
// there), brings the modal window forward when clicked.
TEST_F(WindowManagerModalJourney, ABlockedWindowBringsItsModalWindowForwardWhenClicked)
{
    const CModalCase question = modalCases().front();
    const std::string manager = question.provoke();
    const std::string modal = modalWindow();
    ASSERT_FALSE(modal.empty()) << "no question opened";
    editor().raiseWindow(manager);
    // A window manager may keep the question above the manager all along.
    if (!editor().underWindowManager()) {
        ASSERT_LT(editor().stackingIndex(modal), editor().stackingIndex(manager)) << "the manager is not in front";
    }
    editor().click(pointOutside(manager, modal));
    editor().settle(6);
    EXPECT_GT(editor().stackingIndex(modal), editor().stackingIndex(manager)) << "the question stayed behind";
    if (editor().pass() == Pass::Headless) {
        auto& desktop = dynamic_cast<CHeadlessPlatformUI&>(CPlatformUI::instance());
        EXPECT_EQ(desktop.keyView(), editor().windowOf(modal)->getContentView()) << "the question has no keyboard";
    }
    CUIPoint origin;
    editor().savePicture("blocked-window-click-question", editor().screen(origin));
    dismiss(question, modal);
}

// While the host's window that holds the editor cannot be seen (unmapped,
// or iconified through a window manager), the Preset Manager and Settings
// are hidden with it; they come back where they were when it shows again.
TEST_F(WindowManagerHostWindowJourney, TheEditorsWindowsHideAndComeBackWithTheHostsWindow)
{
    using State = CJourneyEditor::HostWindowState;
    const std::string manager = editor().openWindow(kPresetsTitle, kPresetsButton);
    const std::string info = editor().openWindow(kInfoTitle, kInfoButton);
    ASSERT_FALSE(manager.empty());
    ASSERT_FALSE(info.empty());
    editor().settle(8);
    const struct {
        const char* label;
        State state;
    } rows[] = {{"unmapped", State::Unmapped},
                {"iconified", State::Iconified},
                {"the editor's window unmapped in its socket", State::PlugUnmapped}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const CViewRect managerAt = editor().rect(manager), infoAt = editor().rect(info);
        ASSERT_TRUE(editor().isWindowShown(manager));
        ASSERT_TRUE(editor().isWindowShown(info));
        if (!editor().setHostWindowState(r.state)) {
            // No window manager to iconify it; no socket headless.
            const bool unsupported = r.state == State::Iconified || (r.state == State::PlugUnmapped &&
                                                                     editor().pass() == Pass::Headless);
            ASSERT_TRUE(unsupported) << "the host's window did not go";
            continue;
        }
        auto hidden = [&] { return !editor().isWindowShown(manager) && !editor().isWindowShown(info); };
        EXPECT_TRUE(editor().settleUntil(hidden, 50)) << "the editor's windows stayed on the screen";
        ASSERT_TRUE(editor().setHostWindowState(State::Shown)) << "the host's window did not come back";
        auto shown = [&] { return editor().isWindowShown(manager) && editor().isWindowShown(info); };
        EXPECT_TRUE(editor().settleUntil(shown, 50)) << "the editor's windows did not come back";
        editor().settle(8);
        for (const auto& [window, before] : {std::pair{manager, managerAt}, {info, infoAt}}) {
            SCOPED_TRACE(window);
            const CViewRect after = editor().rect(window);
            EXPECT_NEAR(after.x, before.x, 1.0);
            EXPECT_NEAR(after.y, before.y, 1.0);
            // Above the host's window again, not under it.
            EXPECT_GT(editor().stackingIndex(window), editor().stackingIndex(""))
                << "it came back under the host's window";
        }
    }
    CUIPoint origin;
    editor().savePicture("host-window-back", editor().screen(origin));
}

// The host closes the window that holds the editor, keeping the view, and
// shows it again in a window it makes anew (a new X window, which it then
// activates): the Preset Manager comes back where it was, transient for the
// new window and above it, not hidden for good nor left under it.
TEST_F(WindowManagerHostWindowJourney, TheEditorsWindowsComeBackAboveAHostWindowMadeAnew)
{
    if (editor().pass() != Pass::X11)
        GTEST_SKIP() << "the host's X window is made anew on X11 only";
    const std::string manager = editor().openWindow(kPresetsTitle, kPresetsButton);
    ASSERT_FALSE(manager.empty());
    editor().settle(8);
    const CViewRect managerAt = editor().rect(manager);
    ASSERT_TRUE(editor().remakeHostWindow());
    auto shown = [&] { return editor().isWindowShown(manager); };
    EXPECT_TRUE(editor().settleUntil(shown, 50)) << "the Preset Manager did not come back";
    // Presented on the user's request, as a toolkit does: activated.
    editor().probe()->activate(editor().hostWindow());
    editor().settle(8);
    CUIPoint origin;
    editor().savePicture("host-window-made-anew", editor().screen(origin));
    const CViewRect after = editor().rect(manager);
    EXPECT_NEAR(after.x, managerAt.x, 1.0);
    EXPECT_NEAR(after.y, managerAt.y, 1.0);
    EXPECT_GT(editor().stackingIndex(manager), editor().stackingIndex("")) << "it came back under the host's window";
    EXPECT_TRUE(editor().isTransientFor(manager, "")) << "not transient for the new window";
    // Another program's window comes and goes: the window manager's clients
    // change, and the editor, which follows the new window already, waits
    // on the X server for nothing. A window's place on the screen, learnt
    // anew after the window manager moved it (on a busy machine its moves
    // after the activation may come in meanwhile), is not counted.
    auto* x11 = dynamic_cast<CX11PlatformUI*>(&CPlatformUI::instance());
    ASSERT_NE(x11, nullptr);
    x11check::CProbe& probe = *editor().probe();
    auto asked = [x11] { return x11->roundTrips() - x11->positionQueries(); };
    const size_t before = asked();
    for (int i = 0; i < 2; ++i) {
        const uint32_t other = probe.makeHostTopLevel(200, 120);
        probe.mapWindow(other);
        editor().settleUntil([&] { return probe.viewable(other); }, 20);
        editor().settle(4);
        probe.destroyWindow(other);
        editor().settle(4);
    }
    EXPECT_EQ(asked() - before, 0u) << "the editor asked the X server again for the host's window";
    EXPECT_TRUE(editor().isTransientFor(manager, "")) << "no longer transient for the new window";
    editor().closeAsCloseButton(manager);
}

// A host that removes the view (IPlugView::removed) takes the editor's
// windows with it.
TEST_F(WindowManagerHostWindowJourney, RemovingTheViewClosesTheEditorsWindows)
{
    std::vector<ViewHandle> views;
    std::vector<uint32_t> xids;
    for (const auto& [title, button] : {std::pair{kPresetsTitle, kPresetsButton}, {kInfoTitle, kInfoButton}}) {
        const std::string window = editor().openWindow(title, button);
        ASSERT_FALSE(window.empty());
        editor().settle(8);
        ASSERT_TRUE(editor().isWindowShown(window));
        views.push_back(editor().windowOf(window)->getContentView());
        if (auto* x11 = dynamic_cast<CX11PlatformUI*>(&CPlatformUI::instance()))
            xids.push_back(x11->windowId(views.back()));
    }
    editor().view()->removed();
    editor().settle(8);
    if (editor().pass() == Pass::Headless) {
        auto& desktop = dynamic_cast<CHeadlessPlatformUI&>(CPlatformUI::instance());
        for (ViewHandle view : views)
            EXPECT_FALSE(desktop.isVisible(view));
    } else {
        for (uint32_t xid : xids)
            EXPECT_FALSE(editor().probe()->viewable(xid));
    }
    reopenEditor();
}

// A host that hides its window and then removes the view (a quit): under a
// window manager the hidden window goes back to the root where its frame
// was, and the editor with it; the Preset Manager, which the user did not
// move, keeps its record.
TEST_F(WindowManagerHostWindowJourney, AQuitWithTheHostsWindowHiddenKeepsTheRecordOfAnUnmovedWindow)
{
    using State = CJourneyEditor::HostWindowState;
    const CString record("winpos-plugin-preset-manager");
    const auto openManager = [] { return editor().openWindowPointedAt(kPresetsTitle, kPresetsButton); };
    const CViewRect start = editor().rect("");
    ASSERT_TRUE(editor().moveHostWindow(CUIPoint{300, 300}));
    std::string manager = openManager();
    ASSERT_FALSE(manager.empty());
    ASSERT_TRUE(editor().closeWithTitleBar(manager));
    editor().forgetClosedWindows();
    const std::string stored = CAppData::readString(CAppData::local(), record, CString()).toStdString();
    ASSERT_FALSE(stored.empty()) << "nothing was stored";

    manager = openManager();
    ASSERT_FALSE(manager.empty());
    const CViewRect editorAt = editor().rect("");
    ASSERT_TRUE(editor().setHostWindowState(State::Unmapped));
    editor().settleUntil([&] { return !editor().isWindowShown(manager); }, 50);
    editor().settle(8);
    // Where a window manager puts the host's window as it lets it go: at
    // its frame's corner (the border's and title bar's height above).
    ASSERT_TRUE(editor().moveHostWindow(CUIPoint{300 - 1, 300 - 20}));
    editor().settle(8);
    const CViewRect hiddenAt = editor().rect("");
    editor().view()->removed();
    editor().settle(8);
    EXPECT_EQ(CAppData::readString(CAppData::local(), record, CString()).toStdString(), stored)
        << "a place the user did not choose was stored (the editor went from " << editorAt.x << ", " << editorAt.y
        << " to " << hiddenAt.x << ", " << hiddenAt.y << ")";
    CAppData::writeString(CAppData::local(), record, CString(), nullptr);
    reopenEditor();
    editor().moveHostWindow(CUIPoint{start.x, start.y});
}

// The change history and Global Settings, opened from Settings, stay above
// it: a click on Settings beside them leaves them in front, as they are
// transient for Settings (not for the host's window).
TEST_F(WindowManagerOpenedWindowJourney, AWindowOpenedFromAWindowStaysAboveIt)
{
    editor().useWindowManagerStacking(true);
    const std::string settings = editor().openWindow(kInfoTitle, kInfoButton);
    ASSERT_FALSE(settings.empty());
    editor().settle(8);
    for (const COpened& o : openedCases()) {
        SCOPED_TRACE(o.label);
        const std::string window = open(settings, o);
        ASSERT_TRUE(isOpen(window)) << "it did not open";
        EXPECT_TRUE(editor().isTransientFor(window, settings)) << "not transient for Settings";
        editor().click(pointOutside(settings, window));
        editor().settle(6);
        EXPECT_GT(editor().stackingIndex(window), editor().stackingIndex(settings)) << "it went behind Settings";
        CUIPoint origin;
        editor().savePicture(o.picture, editor().screen(origin));
        close(window);
    }
}

// The button that opened a window brings it forward when something covers
// it, rather than closing it unseen; in front, it closes it.
TEST_F(WindowManagerOpenedWindowJourney, ItsButtonBringsACoveredWindowForward)
{
    const std::string settings = editor().openWindow(kInfoTitle, kInfoButton);
    ASSERT_FALSE(settings.empty());
    editor().settle(8);
    for (const COpened& o : openedCases()) {
        SCOPED_TRACE(o.label);
        const std::string window = open(settings, o);
        ASSERT_TRUE(isOpen(window)) << "it did not open";
        // It opens beside Settings: the user drags it over Settings by its
        // title bar, and the system puts Settings in front (a window manager
        // keeps the window above it all along).
        const CViewRect under = editor().rect(settings), was = editor().rect(window);
        const CViewRect bar = editor().rect(window + ".window-title");
        const CUIPoint grip{bar.x + 24, bar.y + bar.height / 2};
        editor().drag(grip, CUIPoint{grip.x + under.x + 20 - was.x, grip.y + under.y + 20 - was.y});
        editor().settle(4);
        ASSERT_NEAR(editor().rect(window).x, under.x + 20, 1.0) << "the drag did not move it over Settings";
        editor().raiseWindow(settings);
        if (editor().stackingIndex(window) < editor().stackingIndex(settings)) {
            editor().click(editor().centre(settings + o.button));
            editor().settle(8);
            ASSERT_TRUE(isOpen(window)) << "the button closed the window it covered";
            EXPECT_GT(editor().stackingIndex(window), editor().stackingIndex(settings)) << "it stayed behind";
        } else {
            EXPECT_TRUE(editor().underWindowManager()) << "Settings did not come to the front";
        }
        // In front now: the button closes it, where it can be reached.
        const CUIPoint button = editor().centre(settings + o.button);
        const CViewRect over = editor().rect(window);
        const bool reachable = !(button.x >= over.x && button.x < over.x + over.width && button.y >= over.y &&
                                 button.y < over.y + over.height);
        if (reachable) {
            editor().click(button);
            editor().settle(8);
            EXPECT_FALSE(isOpen(window)) << "the button did not close the window in front";
        }
        if (isOpen(window))
            close(window);
    }
    // The places the user moved them to go with the row.
    for (const char* name : {"winpos-settings-global-settings", "winpos-settings-uicolor-editor",
                             "winpos-settings-whatsnew"})
        for (CAppData* store : {CAppData::local(), CAppData::global()})
            CAppData::writeString(store, CString(name), CString(), nullptr);
}

// A file dialog belongs to the window that asked for it: the Preset
// Manager's Load dialog to the Preset Manager, not to the host's window.
TEST_F(WindowManagerOpenedWindowJourney, AFileDialogsParentIsTheWindowThatAskedForIt)
{
    const std::string manager = editor().openWindow(kPresetsTitle, kPresetsButton);
    ASSERT_FALSE(manager.empty());
    editor().settle(8);
    editor().watchFileDialogParent();
    editor().click(editor().centre(manager + kBankLoad));
    ASSERT_TRUE(editor().settleUntil([] { return editor().fileDialogParent() != 0; }, kModalOpenTicks))
        << "no dialog was asked for";
    EXPECT_EQ(editor().fileDialogParent(), editor().systemWindowOf(manager)) << "its parent is another window";
    EXPECT_NE(editor().fileDialogParent(), editor().systemWindowOf("")) << "its parent is the host's window";
    editor().settle(8);
}

} // namespace
