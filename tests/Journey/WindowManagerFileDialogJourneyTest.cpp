// The file dialog of the chooser program (no desktop portal), as a user
// meets it: it is attached and modal to the window that asked (as the
// program's help offers), that window takes no input while it is open, a
// press on it brings the dialog forward, and a second request brings the
// open dialog forward instead of opening another. Under a window manager
// the dialog stays above its window also where the chooser does not say
// whose it is (zenity's file selection), and it ends with its window: with
// a stand-in that makes zenity's windows, and with zenity itself where it
// is installed. X11 only: the headless desktop answers its dialogs at once,
// none stays open.
#include "Journey/JourneyHarness.h"

#include "Platform/CPlatformUI.h"
#include "Platform/PrivateKeyCodes.h"
#include "Platform/X11/CX11PlatformUI.h"

#include "CProbe.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

constexpr char kBankLoad[] = ".c.banks.buttons.load";
constexpr int kDialogTicks = 250;
// A toolkit's program takes its time to show its first window.
constexpr int kShowTicks = 750;
// The stand-in's dialog, and how near its centre comes to its window's
// (a window manager's frame and title bar around it).
constexpr int32_t kStandInWidth = 480;
constexpr int32_t kStandInHeight = 320;
constexpr double kCentredWithin = 24;

// A zenity that notes each run (its process and arguments), then runs
// `command` for its dialog. Its help is that of the program `help`, or,
// where that is empty, lists --modal and --attach.
std::string chooserScript(const std::string& command, const std::string& help = {})
{
    const std::string helpLines = help.empty()
        ? "  echo \"  --modal                 Set the modal hint\"\n"
          "  echo \"  --attach=WINDOW         Set the parent window to attach to\"\n  exit 0\n"
        : "  exec " + help + " \"$@\"\n";
    return "#!/bin/sh\ncase \"$1\" in\n--help-general | --help)\n" + helpLines +
        "  ;;\nesac\ndir=${0%/*}\nprintf '%s\\n' \"$@\" > \"$dir/arguments-$$\"\necho $$ >> \"$dir/runs\"\nexec " +
        command + "\n";
}

// A help that lists --modal and --attach after `seconds` (a toolkit starting
// on a busy machine), as the `help` of chooserScript.
std::string slowHelp(const char* seconds)
{
    return std::string("/bin/sh -c '/bin/sleep ") + seconds +
        "; echo \"  --modal  Set the modal hint\"; echo \"  --attach=WINDOW  Set the parent\"' help";
}

// zenity where a desktop installs it, empty when it is not there.
std::string installedZenity()
{
    for (const char* candidate : {"/usr/local/bin/zenity", "/usr/bin/zenity"})
        if (::access(candidate, X_OK) == 0)
            return candidate;
    return {};
}

class WindowManagerFileDialogJourney : public JourneyTest {
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        if (editor().pass() == Pass::Headless)
            GTEST_SKIP() << "the headless desktop answers its file dialogs at once";
        const char* config = std::getenv("XDG_CONFIG_HOME");
        folder_ = std::string(config != nullptr ? config : "/tmp") + "/modal-chooser";
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        installChooser(chooserScript(ZEL_JOURNEY_STAND_IN_CHOOSER " \"$@\""));
        const char* path = std::getenv("PATH");
        savedPath_ = path != nullptr ? path : "";
        ::setenv("PATH", (folder_ + ":" + savedPath_).c_str(), 1);
    }
    void TearDown() override
    {
        if (!folder_.empty()) {
            for (int pid : runs())
                ::kill(pid, SIGTERM);
            editor().settleUntil([&] { return allEnded(); }, kDialogTicks);
            ::setenv("PATH", savedPath_.c_str(), 1);
            std::filesystem::remove_all(folder_);
            if (const std::string manager = editor().windowTitled(kPresetsTitle); !manager.empty())
                editor().closeAsCloseButton(manager);
        }
        JourneyTest::TearDown();
    }

    void installChooser(const std::string& script)
    {
        const std::string program = folder_ + "/zenity";
        std::ofstream(program, std::ios::trunc) << script;
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    // The chooser's runs (their processes), in order.
    std::vector<int> runs() const
    {
        std::vector<int> pids;
        std::ifstream in(folder_ + "/runs");
        for (int pid = 0; in >> pid;)
            pids.push_back(pid);
        return pids;
    }
    std::vector<std::string> arguments(int pid) const
    {
        std::vector<std::string> args;
        std::ifstream in(folder_ + "/arguments-" + std::to_string(pid));
        for (std::string line; std::getline(in, line);)
            args.push_back(line);
        return args;
    }
    // Whether every run ended and the editor let its process go.
    bool allEnded() const
    {
        const std::vector<int> pids = runs();
        return std::all_of(pids.begin(), pids.end(), [](int pid) { return ::kill(pid, 0) != 0; });
    }

    // The title the chooser run `pid` was given ("--title=").
    std::string titleOf(int pid) const
    {
        for (const std::string& arg : arguments(pid))
            if (arg.rfind("--title=", 0) == 0)
                return arg.substr(8);
        return {};
    }
    // The shown top-level under that title (a window manager's client
    // where one runs), as the user sees the dialog; 0 while there is none.
    uint32_t shownWindowTitled(const std::string& title) const
    {
        x11check::CProbe& probe = *editor().probe();
        if (!editor().underWindowManager())
            return probe.topLevelTitled(title);
        for (uint32_t client : probe.property32(probe.root(), "_NET_CLIENT_LIST"))
            if (probe.viewable(client) && probe.textProperty(client, "_NET_WM_NAME") == title)
                return client;
        return 0;
    }
    // Waits for the dialog of the chooser run `pid` and moves it, as the
    // user would, over the lower right corner of the window `manager`,
    // clear of its title and its Load button; 0 when it never showed.
    uint32_t awaitDialogBeside(int pid, const std::string& manager)
    {
        if (!editor().settleUntil([&] { return !titleOf(pid).empty(); }, kDialogTicks))
            return 0;
        const std::string title = titleOf(pid);
        uint32_t dialog = 0;
        if (!editor().settleUntil([&] { return (dialog = shownWindowTitled(title)) != 0; }, kShowTicks))
            return 0;
        const CViewRect area = editor().rect(manager);
        const int32_t x = int32_t(area.x + area.width) - 60, y = int32_t(area.y + area.height) - 60;
        x11check::CProbe& probe = *editor().probe();
        if (editor().underWindowManager())
            probe.moveAsWindowManager(dialog, x, y);
        else
            probe.moveWindow(dialog, x, y);
        editor().settle(10);
        return dialog;
    }
    uint32_t activeWindow() const
    {
        x11check::CProbe& probe = *editor().probe();
        const std::vector<uint32_t> active = probe.property32(probe.root(), "_NET_ACTIVE_WINDOW");
        return active.empty() ? 0 : active.front();
    }
    static size_t roundTrips()
    {
        auto* x11 = dynamic_cast<CX11PlatformUI*>(&CPlatformUI::instance());
        return x11 != nullptr ? x11->roundTrips() : 0;
    }

    // The user asks for a bank file in the Preset Manager and meets the
    // chooser's dialog: the window manager puts the manager in front and
    // the dialog stays above it; presses on the manager make the dialog the
    // active window, without waiting on the X server; then the dialog's
    // window goes (each way in the table) and the dialog ends with it.
    void checkTheDialogBelongsToItsWindow(const char* picture)
    {
        struct Ending {
            const char* what;
            std::function<void(const std::string& manager)> end;
        };
        const Ending endings[] = {
                {"the host hides its window",
                 [](const std::string&) {
                     ASSERT_TRUE(editor().setHostWindowState(CJourneyEditor::HostWindowState::Unmapped));
                 }},
                {"the manager is closed", [](const std::string& manager) { editor().closeAsCloseButton(manager); }},
                {"the host closes the editor", [](const std::string&) { reopenEditor(); }},
        };
        for (const Ending& ending : endings) {
            SCOPED_TRACE(ending.what);
            const std::string manager = editor().openWindow(kPresetsTitle, kPresetsButton);
            ASSERT_FALSE(manager.empty());
            editor().settle(8);
            const size_t before = runs().size();
            editor().click(editor().centre(manager + kBankLoad));
            ASSERT_TRUE(editor().settleUntil([&] { return runs().size() == before + 1; }, kDialogTicks))
                    << "no dialog opened";
            x11check::CProbe& probe = *editor().probe(); // until the editor closes
            const int pid = runs().back();
            const uint32_t dialog = awaitDialogBeside(pid, manager);
            ASSERT_NE(dialog, 0u) << "the dialog never showed";
            const std::string title = titleOf(pid);

            // The manager in front, as the window manager puts it for a
            // click on its frame: the dialog stays above it (a loaded
            // window manager takes its time with the raise).
            editor().raiseWindow(manager);
            EXPECT_TRUE(editor().settleUntil(
                    [&] { return probe.stackingIndex(dialog) > editor().stackingIndex(manager); }, 20))
                    << "the dialog went behind its window: " << probe.stackingIndex(dialog) << " vs "
                    << editor().stackingIndex(manager) << "; dialog " << dialog << " transient for "
                    << (probe.property32(dialog, "WM_TRANSIENT_FOR").empty()
                                ? 0u
                                : probe.property32(dialog, "WM_TRANSIENT_FOR").front())
                    << ", its window " << editor().systemWindowOf(manager) << ", state "
                    << probe.property32(dialog, "_NET_WM_STATE").size() << " atoms, stacking clients "
                    << probe.property32(probe.root(), "_NET_CLIENT_LIST_STACKING").size();

            size_t waits = 0;
            for (int press = 1; press <= 2; ++press) {
                editor().raiseWindow(manager);
                const size_t waited = roundTrips();
                editor().click(editor().centre(manager + kTitleArea));
                EXPECT_TRUE(editor().settleUntil([&] { return activeWindow() == dialog; }, 40))
                        << "press " << press << ": the dialog is not the active window";
                waits += roundTrips() - waited;
                EXPECT_GT(probe.stackingIndex(dialog), editor().stackingIndex(manager))
                        << "press " << press << ": the dialog stayed behind its window";
            }
            EXPECT_EQ(waits, 0u) << "the presses waited on the X server";
            CUIPoint origin;
            editor().savePicture(picture, editor().screen(origin));

            ending.end(manager);
            EXPECT_TRUE(editor().settleUntil([&] { return ::kill(pid, 0) != 0; }, kDialogTicks))
                    << "the chooser still runs";
            EXPECT_TRUE(editor().settleUntil([&] { return shownWindowTitled(title) == 0; }, kDialogTicks))
                    << "the dialog stayed on the screen";
            ::kill(pid, SIGTERM);
            editor().setHostWindowState(CJourneyEditor::HostWindowState::Shown);
            editor().settleUntil([&] { return allEnded(); }, kDialogTicks);
            if (const std::string open = editor().windowTitled(kPresetsTitle); !open.empty())
                editor().closeAsCloseButton(open);
        }
    }

    std::string folder_, savedPath_;
};

TEST_F(WindowManagerFileDialogJourney, TheDialogIsModalToTheWindowThatAskedAndComesForward)
{
    const std::string manager = editor().openWindow(kPresetsTitle, kPresetsButton);
    ASSERT_FALSE(manager.empty());
    editor().settle(8);
    editor().click(editor().centre(manager + kBankLoad));
    ASSERT_TRUE(editor().settleUntil([&] { return runs().size() == 1; }, kDialogTicks)) << "no dialog opened";
    const int pid = runs().front();
    ASSERT_TRUE(editor().settleUntil([&] { return !arguments(pid).empty(); }, kDialogTicks));
    const std::vector<std::string> args = arguments(pid);
    auto has = [&args](const std::string& arg) { return std::find(args.begin(), args.end(), arg) != args.end(); };
    EXPECT_TRUE(has("--modal")) << "not modal";
    EXPECT_TRUE(has("--attach=" + std::to_string(editor().systemWindowOf(manager)))) << "not attached to its window";

    // The manager put in front, as after a click on it that the window
    // manager took (one keeps the dialog above it once the editor made it
    // the manager's).
    const uint32_t dialog = awaitDialogBeside(pid, manager);
    ASSERT_NE(dialog, 0u) << "the dialog never showed";
    editor().raiseWindow(manager);
    x11check::CProbe& probe = *editor().probe();

    // A press on it (on Load again) opens no second dialog and brings the
    // open one forward; a key does nothing there (Escape would close it).
    editor().click(editor().centre(manager + kBankLoad));
    EXPECT_FALSE(editor().settleUntil([&] { return runs().size() > 1; }, 40)) << "a second dialog opened";
    EXPECT_TRUE(editor().settleUntil(
            [&] { return probe.stackingIndex(dialog) > editor().stackingIndex(manager); }, 20))
            << "the dialog stayed behind";
    editor().moveTo(editor().centre(manager + kTitleArea));
    editor().key(PrivateKey::kEscape);
    editor().settle(10);
    EXPECT_FALSE(editor().windowTitled(kPresetsTitle).empty()) << "the manager took a key";
    CUIPoint origin;
    editor().savePicture("modal-file-dialog", editor().screen(origin));

    // Dismissed: the manager takes input again.
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(editor().settleUntil([&] { return allEnded(); }, kDialogTicks)) << "the dialog never ended";
    editor().settle(4);
    editor().click(editor().centre(manager + kBankLoad));
    EXPECT_TRUE(editor().settleUntil([&] { return runs().size() == 2; }, kDialogTicks))
        << "no dialog after the first ended";
}

} // namespace

namespace {

TEST_F(WindowManagerFileDialogJourney, ADialogWithoutItsOwnParentStaysAboveItsWindowAndEndsWithIt)
{
    if (!editor().underWindowManager())
        GTEST_SKIP() << "a window manager keeps a dialog above its window: journey.X11WindowManager runs it";
    checkTheDialogBelongsToItsWindow("stand-in-dialog-above-its-window");
}

// The chooser's help is asked as the editor opens: where it takes seconds
// to come, the first dialog, asked for a moment after the editor opened,
// still comes modal and attached. (Asked only at the first request, a help
// of 3.6 s runs past the 3 s a dialog waits for it.)
TEST_F(WindowManagerFileDialogJourney, ADialogWithoutItsOwnParentGetsTheOptionsOfAHelpAskedAsTheEditorOpened)
{
    if (!editor().underWindowManager())
        GTEST_SKIP() << "journey.X11WindowManager runs it";
    installChooser(chooserScript(ZEL_JOURNEY_STAND_IN_CHOOSER " \"$@\"", slowHelp("3.6")));
    reopenEditor();
    const auto opened = std::chrono::steady_clock::now();
    const std::string manager = editor().openWindow(kPresetsTitle, kPresetsButton);
    ASSERT_FALSE(manager.empty());
    editor().settleUntil([&] { return std::chrono::steady_clock::now() - opened > std::chrono::seconds(2); },
                         kShowTicks);
    editor().click(editor().centre(manager + kBankLoad));
    ASSERT_TRUE(editor().settleUntil([&] { return runs().size() == 1; }, kShowTicks)) << "no dialog opened";
    const int pid = runs().front();
    ASSERT_TRUE(editor().settleUntil([&] { return !arguments(pid).empty(); }, kDialogTicks));
    const std::vector<std::string> args = arguments(pid);
    EXPECT_NE(std::find(args.begin(), args.end(), "--modal"), args.end()) << "not modal";
    EXPECT_NE(std::find(args.begin(), args.end(), "--attach=" + std::to_string(editor().systemWindowOf(manager))),
              args.end())
        << "not attached to its window";
}

// A dialog that came without --modal (its program's help came too late)
// and transient for no window is made modal and transient by the editor,
// and placed over the window that asked, as a window manager places a
// dialog whose window it knows as it maps it.
TEST_F(WindowManagerFileDialogJourney, ADialogWithoutItsOwnParentNorModalityIsMadeModalAndPlacedOverItsWindow)
{
    if (!editor().underWindowManager())
        GTEST_SKIP() << "journey.X11WindowManager runs it";
    installChooser(chooserScript(ZEL_JOURNEY_STAND_IN_CHOOSER " \"$@\"", slowHelp("20")));
    const std::string manager = editor().openWindow(kPresetsTitle, kPresetsButton);
    ASSERT_FALSE(manager.empty());
    editor().settle(8);
    editor().click(editor().centre(manager + kBankLoad));
    ASSERT_TRUE(editor().settleUntil([&] { return runs().size() == 1; }, kShowTicks)) << "no dialog opened";
    const int pid = runs().front();
    ASSERT_TRUE(editor().settleUntil([&] { return !titleOf(pid).empty(); }, kDialogTicks));
    const std::vector<std::string> args = arguments(pid);
    ASSERT_EQ(std::find(args.begin(), args.end(), "--modal"), args.end()) << "the help came in time";
    const std::string title = titleOf(pid);
    uint32_t dialog = 0;
    ASSERT_TRUE(editor().settleUntil([&] { return (dialog = shownWindowTitled(title)) != 0; }, kShowTicks))
        << "the dialog never showed";

    x11check::CProbe& probe = *editor().probe();
    const uint32_t modal = probe.atom("_NET_WM_STATE_MODAL");
    EXPECT_TRUE(editor().settleUntil(
            [&] {
                const std::vector<uint32_t> state = probe.property32(dialog, "_NET_WM_STATE");
                return std::find(state.begin(), state.end(), modal) != state.end();
            },
            40))
        << "the dialog is not modal";
    // Centred on its window (its window manager's title bar above it).
    const CViewRect area = editor().rect(manager);
    int32_t x = 0, y = 0;
    const auto centredOnIt = [&] {
        return probe.rootPosition(dialog, x, y) &&
            std::abs(x + kStandInWidth / 2 - (area.x + area.width / 2)) <= kCentredWithin &&
            std::abs(y + kStandInHeight / 2 - (area.y + area.height / 2)) <= kCentredWithin;
    };
    EXPECT_TRUE(editor().settleUntil(centredOnIt, 40))
        << "the dialog stands at " << x << ", " << y << ", not over its window at " << area.x << ", " << area.y
        << " (" << area.width << " x " << area.height << ")";
    CUIPoint origin;
    editor().savePicture("dialog-made-modal-over-its-window", editor().screen(origin));
}

TEST_F(WindowManagerFileDialogJourney, ZenitysOwnDialogStaysAboveItsWindowAndEndsWithIt)
{
    if (!editor().underWindowManager())
        GTEST_SKIP() << "a window manager keeps a dialog above its window: journey.X11WindowManager runs it";
    const std::string zenity = installedZenity();
    if (zenity.empty())
        GTEST_SKIP() << "zenity is not installed";
    installChooser(chooserScript(zenity + " \"$@\"", zenity));
    checkTheDialogBelongsToItsWindow("zenity-dialog-above-its-window");
}

} // namespace

namespace {

// Windows of the chooser's process that are not its dialog, made on a
// connection of their own before the dialog shows (so below it among the
// root's children, and older clients of a window manager) and given the
// chooser's process once it runs: never mapped, mapped but
// override-redirect, mapped but input-only, and under a window manager an
// iconified client. The search for the dialog's window must pass them all
// by.
class CDecoyWindows {
public:
    explicit CDecoyWindows(bool underWindowManager) : c_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(c_) != 0)
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const uint32_t overrideRedirect = 1;
        make(screen, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect, false);
        make(screen, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect, true);
        make(screen, XCB_WINDOW_CLASS_INPUT_OUTPUT, 0, nullptr, false);
        if (!underWindowManager)
            make(screen, XCB_WINDOW_CLASS_INPUT_ONLY, 0, nullptr, true);
        else
            iconic_ = makeIconic(screen);
        xcb_flush(c_);
    }
    ~CDecoyWindows() { xcb_disconnect(c_); }
    CDecoyWindows(const CDecoyWindows&) = delete;
    CDecoyWindows& operator=(const CDecoyWindows&) = delete;

    bool made() const { return xcb_connection_has_error(c_) == 0 && !windows_.empty(); }
    // Under a window manager: whether it took the iconified one in (it
    // stands in its client list, older than the dialog).
    bool taken() const
    {
        if (iconic_ == 0)
            return true;
        xcb_get_property_reply_t* state = xcb_get_property_reply(
                c_, xcb_get_property(c_, 0, iconic_, atom("WM_STATE"), XCB_GET_PROPERTY_TYPE_ANY, 0, 2), nullptr);
        const bool known = state != nullptr && state->type != XCB_ATOM_NONE;
        std::free(state);
        return known;
    }
    const std::vector<uint32_t>& windows() const { return windows_; }
    // They become windows of the process `pid` (_NET_WM_PID).
    void claimFor(uint32_t pid)
    {
        for (uint32_t window : windows_)
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                                &pid);
        xcb_flush(c_);
    }

private:
    xcb_atom_t atom(const char* name) const
    {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }
    uint32_t make(const xcb_screen_t* screen, uint16_t windowClass, uint32_t mask, const uint32_t* values,
                  bool mapped)
    {
        const uint32_t window = xcb_generate_id(c_);
        const uint8_t depth = windowClass == XCB_WINDOW_CLASS_INPUT_ONLY ? 0 : XCB_COPY_FROM_PARENT;
        xcb_create_window(c_, depth, window, screen->root, 0, 0, 8, 8, 0, windowClass, screen->root_visual, mask,
                          values);
        if (mapped)
            xcb_map_window(c_, window);
        windows_.push_back(window);
        return window;
    }
    uint32_t makeIconic(const xcb_screen_t* screen)
    {
        const uint32_t window = make(screen, XCB_WINDOW_CLASS_INPUT_OUTPUT, 0, nullptr, false);
        // WM_HINTS: the state hint, initial state iconic (ICCCM 4.1.2.4).
        const uint32_t hints[9] = {2, 0, 3, 0, 0, 0, 0, 0, 0};
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
        xcb_map_window(c_, window);
        return window;
    }

    xcb_connection_t* c_;
    std::vector<uint32_t> windows_;
    uint32_t iconic_ = 0;
};

// A program that holds other windows besides its dialog (a toolkit's hidden
// and helper windows, one the user minimised): the dialog itself is the one
// found, made to stay above its window and brought forward by a press there.
TEST_F(WindowManagerFileDialogJourney, TheDialogIsFoundAmongItsProgramsOtherWindows)
{
    // The chooser makes its windows only once the decoys are there.
    installChooser(chooserScript("/bin/sh -c 'until [ -e \"$0/go\" ]; do sleep 0.02; done; exec \"$@\"' \"$dir\" "
                                 ZEL_JOURNEY_STAND_IN_CHOOSER " \"$@\""));
    CDecoyWindows decoys(editor().underWindowManager());
    ASSERT_TRUE(decoys.made()) << "no decoy windows";
    ASSERT_TRUE(editor().settleUntil([&] { return decoys.taken(); }, kDialogTicks))
            << "the window manager did not take the iconified window in";
    const std::string manager = editor().openWindow(kPresetsTitle, kPresetsButton);
    ASSERT_FALSE(manager.empty());
    editor().settle(8);
    editor().click(editor().centre(manager + kBankLoad));
    ASSERT_TRUE(editor().settleUntil([&] { return runs().size() == 1; }, kDialogTicks)) << "no dialog opened";
    const int pid = runs().front();
    decoys.claimFor(uint32_t(pid));
    editor().settle(4);
    std::ofstream(folder_ + "/go") << "\n";
    const uint32_t dialog = awaitDialogBeside(pid, manager);
    ASSERT_NE(dialog, 0u) << "the dialog never showed";

    x11check::CProbe& probe = *editor().probe();
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        editor().raiseWindow(manager);
        editor().settle(4);
        editor().click(editor().centre(manager + kBankLoad));
        EXPECT_TRUE(editor().settleUntil(
                [&] { return probe.stackingIndex(dialog) > editor().stackingIndex(manager); }, 40))
                << "the press on its window did not bring the dialog forward";
        if (editor().underWindowManager()) {
            EXPECT_TRUE(editor().settleUntil([&] { return activeWindow() == dialog; }, 40))
                    << "the dialog is not the active window";
        }
    }
    for (uint32_t decoy : decoys.windows()) {
        EXPECT_TRUE(probe.property32(decoy, "WM_TRANSIENT_FOR").empty()) << "window " << decoy << " was taken for it";
    }
    EXPECT_EQ(runs().size(), 1u) << "a second dialog opened";
}

} // namespace
