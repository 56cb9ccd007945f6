// The desktop's close of the editor's own windows (Alt+F4 in a window
// manager, a task bar's Close, wmctrl -c): every one of them takes it as the
// ICCCM's WM_DELETE_WINDOW and closes as its own close button closes it, so
// that the window manager never kills the connection the editors of the
// process share; a window blocked by a question or a file dialog refuses it
// and brings that forward. A connection lost all the same (xkill) leaves no
// editor of the process unable to draw once its host attaches it again.
#include "Journey/JourneyHarness.h"
#include "Journey/ModalWindowsJourney.h"
#include "Journey/TwoInstancesJourney.h"

#include "Platform/CPlatformUI.h"
#include "Platform/X11/CX11PlatformUI.h"
#include "support/ZelTest.h"

#include "CProbe.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

// Render ticks a close (or the window manager's answer to it) may take.
constexpr int kCloseTicks = 40;
// Where windows are put clear of the editors' host windows (screen
// points), one below the other.
constexpr CUIPoint kAside{700, 0};
constexpr double kAsideRowHeight = 500;
// WM_HINTS: the flags word, then the input field, set by InputHint.
constexpr uint32_t kInputHint = 1u << 0;

using DesktopClose = CJourneyEditor::DesktopClose;

struct CCloseWay {
    const char* label;
    DesktopClose how;
};
constexpr CCloseWay kCloseWays[] = {{"Alt+F4 in the window manager", DesktopClose::AltF4},
                                    {"the desktop's close message", DesktopClose::CloseMessage}};

// Whether the pass can close windows that way: Alt+F4 needs a window
// manager, and headless the desktop has one close only.
bool canClose(const CJourneyEditor& editor, DesktopClose how)
{
    if (editor.pass() == Pass::Headless)
        return how == DesktopClose::CloseMessage;
    return how == DesktopClose::CloseMessage || editor.underWindowManager();
}

// Whether the editor draws: the host's automation of "Lo" shows on the
// knob in its main window (the value is put back afterwards).
bool draws(CJourneyEditor& editor, CJourneyHost& host)
{
    if (editor.renderer() == nullptr)
        return false;
    const auto id = uint32_t(host.paramId("Lo"));
    const double start = host.normalized(id);
    const CJourneyEditor::CPicture before = editor.picture();
    host.automate(id, start < 0.5 ? 0.9 : 0.1);
    host.process();
    editor.settle(8);
    const int changed = editor.changedPixels(before, editor.picture(), editor.rect(paths::bandGroup("column-lo")));
    host.automate(id, start);
    host.process();
    editor.settle(8);
    return changed > 0;
}

// The window's X id, 0 headless.
uint32_t xWindowOf(const CJourneyEditor& editor, const std::string& window)
{
    auto* x11 = dynamic_cast<CX11PlatformUI*>(&CPlatformUI::instance());
    CWindowRenderer* renderer = editor.windowOf(window);
    return x11 != nullptr && renderer != nullptr ? x11->windowId(renderer->getContentView()) : 0;
}

// --- one editor

class WindowManagerCloseJourney : public ModalWindowsJourney {};

TEST_F(WindowManagerCloseJourney, EveryWindowOfOursTakesTheWindowManagersClose)
{
    if (editor().pass() == Pass::Headless)
        GTEST_SKIP() << "what a window manager reads is X11's";
    x11check::CProbe& probe = *editor().probe();
    const xcb_atom_t deleteWindow = probe.atom("WM_DELETE_WINDOW");
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    auto expectTakesTheClose = [&](const std::string& window) {
        SCOPED_TRACE(window);
        const uint32_t id = xWindowOf(editor(), window);
        ASSERT_NE(id, 0u);
        const std::vector<uint32_t> protocols = probe.property32(id, "WM_PROTOCOLS");
        EXPECT_NE(std::find(protocols.begin(), protocols.end(), deleteWindow), protocols.end())
            << "WM_PROTOCOLS lacks WM_DELETE_WINDOW";
        const std::vector<uint32_t> hints = probe.property32(id, "WM_HINTS");
        ASSERT_GE(hints.size(), 2u) << "no WM_HINTS";
        EXPECT_TRUE((hints[0] & kInputHint) != 0 && hints[1] == 1) << "WM_HINTS does not ask for the keyboard";
        const std::vector<uint32_t> pid = probe.property32(id, "_NET_WM_PID");
        EXPECT_EQ(pid, std::vector<uint32_t>{uint32_t(::getpid())}) << "_NET_WM_PID";
        EXPECT_EQ(probe.textProperty(id, "WM_CLIENT_MACHINE"), std::string(host)) << "WM_CLIENT_MACHINE";
    };
    const std::string settings = editor().openWindow(kInfoTitle, kInfoButton);
    ASSERT_FALSE(settings.empty());
    expectTakesTheClose(settings);
    editor().closeAsCloseButton(settings);
    askDelete();
    expectTakesTheClose(editor().windowTitled(kPresetsTitle));
    const std::string question = editor().modalWindow();
    ASSERT_FALSE(question.empty()) << "the Delete question did not open";
    expectTakesTheClose(question);
}

TEST_F(WindowManagerCloseJourney, TheDesktopsCloseClosesTheWindowAsItsCloseButtonDoes)
{
    struct Window {
        const char* title;
        const char* button;
    } windows[] = {{kPresetsTitle, kPresetsButton}, {kInfoTitle, kInfoButton}};
    for (const CCloseWay& way : kCloseWays) {
        if (!canClose(editor(), way.how))
            continue;
        for (const Window& w : windows) {
            SCOPED_TRACE(std::string(way.label) + ", " + w.title);
            const std::string window = editor().openWindow(w.title, w.button);
            ASSERT_FALSE(window.empty());
            editor().settle(8);
            ASSERT_TRUE(editor().closeAsWindowManager(window, way.how)) << "the close was not sent";
            EXPECT_TRUE(editor().settleUntil([&] { return editor().windowTitled(w.title).empty(); }, kCloseTicks))
                << "the window stayed open";
            editor().forgetClosedWindows();
            EXPECT_TRUE(draws(editor(), host())) << "the editor no longer draws";
        }
    }
}

TEST_F(WindowManagerCloseJourney, AWindowBlockedByAQuestionRefusesTheCloseAndBringsTheQuestionForward)
{
    const std::string manager = askDelete();
    const std::string question = editor().modalWindow();
    ASSERT_FALSE(question.empty()) << "the Delete question did not open";
    // The manager put in front: where nothing keeps the question above it,
    // it now hides the question.
    editor().raiseWindow(manager);

    ASSERT_TRUE(editor().closeAsWindowManager(manager, DesktopClose::CloseMessage));
    editor().settle(8);
    EXPECT_FALSE(editor().windowTitled(kPresetsTitle).empty()) << "the blocked manager closed";
    EXPECT_EQ(editor().modalWindow(), question) << "the question went";
    EXPECT_TRUE(editor().settleUntil(
        [&] { return editor().stackingIndex(question) > editor().stackingIndex(manager); }, kCloseTicks))
        << "the question stayed behind the manager";
    if (editor().pass() == Pass::Headless || editor().underWindowManager()) {
        EXPECT_TRUE(editor().settleUntil([&] { return editor().hasKeyboard(question); }, kCloseTicks))
            << "the question did not take the keyboard";
    }

    // The question's own close answers No: it closes, the manager stays.
    ASSERT_TRUE(editor().closeAsWindowManager(question, DesktopClose::CloseMessage));
    EXPECT_TRUE(editor().settleUntil([] { return editor().modalWindow().empty(); }, kCloseTicks))
        << "the question stayed open";
    EXPECT_FALSE(editor().windowTitled(kPresetsTitle).empty()) << "the manager closed with its question";
    EXPECT_TRUE(draws(editor(), host())) << "the editor no longer draws";
}

TEST_F(WindowManagerCloseJourney, AWindowWithAnOpenFileDialogRefusesTheClose)
{
    if (editor().pass() == Pass::Headless)
        GTEST_SKIP() << "the headless desktop's dialogs block no window";
    const std::string manager = editor().openWindow(kPresetsTitle, kPresetsButton);
    ASSERT_FALSE(manager.empty());
    editor().settle(8);
    editor().holdFileDialog(damagedFile("held.zdrbank"));
    editor().click(editor().centre(manager + kBankLoad));
    ASSERT_TRUE(editor().settleUntil([] { return editor().isFileDialogOpen(); }, kModalOpenTicks))
        << "no file dialog opened";

    ASSERT_TRUE(editor().closeAsWindowManager(manager, DesktopClose::CloseMessage));
    editor().settle(8);
    EXPECT_FALSE(editor().windowTitled(kPresetsTitle).empty()) << "the manager closed under its dialog";
    EXPECT_TRUE(editor().anyFileDialogOpen()) << "the dialog ended";
    // Its own close button ends the dialog with it.
    editor().closeAsCloseButton(manager);
    EXPECT_TRUE(editor().settleUntil([] { return !editor().anyFileDialogOpen(); }, kModalOpenTicks))
        << "the dialog outlived its window";
    editor().releaseFileDialog();
}

// --- two instances in one process

class WindowManagerCloseTwoInstancesJourney : public TwoInstancesJourney {
protected:
    // The host closes the instance's editor and attaches a new view in a
    // window of its own, which then goes to `topLeft` (screen points), clear
    // of the other instance's.
    static void reattach(CInstance& instance, const CInstance& other, const CUIPoint& topLeft)
    {
        instance.editor->close();
        std::string error;
        EXPECT_TRUE(instance.editor->openBeside(*other.editor, instance.host, error))
            << "the editor did not open again: " << error;
        instance.editor->moveHostWindow(topLeft);
    }
};

TEST_F(WindowManagerCloseTwoInstancesJourney, ClosingOneWindowLeavesEveryEditorOfTheProcessDrawing)
{
    CJourneyEditor& first = *first_.editor;
    CJourneyEditor& second = *second_.editor;
    for (const CCloseWay& way : kCloseWays) {
        if (!canClose(first, way.how))
            continue;
        SCOPED_TRACE(way.label);
        // Settings first: the manager's title stays clear for Alt+F4's click.
        const std::string settings = first.openWindow(kInfoTitle, kInfoButton);
        const std::string manager = first.openWindow(kPresetsTitle, kPresetsButton);
        const std::string otherManager = second.openWindow(kPresetsTitle, kPresetsButton);
        ASSERT_FALSE(manager.empty() || settings.empty() || otherManager.empty());
        // Beside the editors, whose knobs they would hide from the screen.
        first.moveWindowAsUser(settings, kAside);
        second.moveWindowAsUser(otherManager, CUIPoint{kAside.x, kAside.y + kAsideRowHeight});
        first.settle(8);

        ASSERT_TRUE(first.closeAsWindowManager(manager, way.how)) << "the close was not sent";
        EXPECT_TRUE(first.settleUntil([&] { return first.windowTitled(kPresetsTitle).empty(); }, kCloseTicks))
            << "the Preset Manager stayed open";
        first.forgetClosedWindows();
        second.settle(4);
        EXPECT_TRUE(first.isWindowShown(settings)) << "the same editor's Settings went";
        EXPECT_TRUE(second.isWindowShown(otherManager)) << "the other editor's Preset Manager went";
        EXPECT_TRUE(draws(first, first_.host)) << "the editor whose window closed no longer draws";
        EXPECT_TRUE(draws(second, second_.host)) << "the other editor no longer draws";
        CUIPoint origin;
        first.savePicture("desktop-close-one-window", first.screen(origin));

        first.closeAsCloseButton(settings);
        second.closeAsCloseButton(otherManager);
    }
}

TEST_F(WindowManagerCloseTwoInstancesJourney, AfterALostConnectionEveryEditorDrawsOnceAttachedAgain)
{
    if (currentPass() == Pass::Headless)
        GTEST_SKIP() << "the headless desktop has no connection to lose";
    CJourneyEditor& first = *first_.editor;
    const std::string manager = first.openWindow(kPresetsTitle, kPresetsButton);
    ASSERT_FALSE(manager.empty());
    first.settle(8);
    // Where the second's host window is, the first's going back to the top.
    const CUIPoint firstPlace{0, 0};
    int32_t secondX = 0, secondY = 0;
    ASSERT_TRUE(second_.editor->probe()->rootPosition(second_.editor->hostWindow(), secondX, secondY));
    const CUIPoint secondPlace{double(secondX), double(secondY)};

    // xkill on the Preset Manager: the server ends the process's connection.
    // A third instance's editor opens at once, before anything was read
    // from or written to the connection; then each host closes its plug-in
    // window and opens it again. Every editor opens on a new connection and
    // draws.
    first.probe()->killClient(xWindowOf(first, manager));
    {
        CInstance third;
        std::string error;
        ASSERT_TRUE(third.host.open(error) && third.editor->openBeside(first, third.host, error))
            << "the third editor did not open: " << error;
        EXPECT_TRUE(draws(*third.editor, third.host)) << "the third editor draws nothing";
        third.editor->close();
    }
    reattach(first_, second_, firstPlace);
    ASSERT_TRUE(first_.editor->isOpen());
    EXPECT_TRUE(draws(*first_.editor, first_.host)) << "the first editor attached again draws nothing";
    EXPECT_FALSE(first_.editor->openWindow(kPresetsTitle, kPresetsButton).empty()) << "no window opens";
    second_.editor->settle(4);
    reattach(second_, first_, secondPlace);
    ASSERT_TRUE(second_.editor->isOpen());
    EXPECT_TRUE(draws(*second_.editor, second_.host)) << "the second editor attached again draws nothing";
    EXPECT_TRUE(draws(*first_.editor, first_.host)) << "the first editor stopped drawing";
    CUIPoint origin;
    first_.editor->savePicture("attached-again-after-a-lost-connection", first_.editor->screen(origin));
}

} // namespace
