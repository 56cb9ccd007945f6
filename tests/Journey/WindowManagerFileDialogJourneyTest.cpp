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

#include <algorithm>
#include <csignal>
#include <cstdlib>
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
