// The file dialog of the chooser program (no desktop portal), as a user
// meets it: it is attached and modal to the window that asked (as the
// program's help offers), that window takes no input while it is open, a
// press on it brings the dialog forward, and a second request brings the
// open dialog forward instead of opening another. X11 only: the headless
// desktop answers its dialogs at once, none stays open.
#include "Journey/JourneyHarness.h"

#include "Platform/PrivateKeyCodes.h"

#include "CProbe.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

constexpr char kBankLoad[] = ".c.banks.buttons.load";
constexpr int kDialogTicks = 250;

// A zenity that lists --modal and --attach in its help, notes each run (its
// process and arguments) and holds its dialog open until it is ended.
constexpr char kHoldingChooser[] = R"(#!/bin/sh
case "$1" in
--help-general | --help)
  echo "  --modal                 Set the modal hint"
  echo "  --attach=WINDOW         Set the parent window to attach to"
  exit 0
  ;;
esac
dir=${0%/*}
printf '%s\n' "$@" > "$dir/arguments-$$"
echo $$ >> "$dir/runs"
exec /bin/sleep 60
)";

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
        const std::string program = folder_ + "/zenity";
        std::ofstream(program) << kHoldingChooser;
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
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
            if (dialogWindow_ != 0)
                editor().probe()->destroyWindow(dialogWindow_);
            if (const std::string manager = editor().windowTitled(kPresetsTitle); !manager.empty())
                editor().closeAsCloseButton(manager);
        }
        JourneyTest::TearDown();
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
    // The dialog's window as the chooser shows it: a top-level of its
    // process (_NET_WM_PID), managed where a window manager runs.
    void showDialogWindow(int pid)
    {
        x11check::CProbe& probe = *editor().probe();
        dialogWindow_ = editor().underWindowManager() ? probe.makeManagedHostWindow(300, 200, 2000)
                                                      : probe.makeHostWindow(300, 200);
        probe.setCardinals(dialogWindow_, "_NET_WM_PID", {uint32_t(pid)});
        probe.sync();
    }

    std::string folder_, savedPath_;
    uint32_t dialogWindow_ = 0;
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

    // The manager in front of the dialog, as after a click on it that the
    // window manager took.
    showDialogWindow(pid);
    editor().raiseWindow(manager);
    x11check::CProbe& probe = *editor().probe();
    if (probe.stackingIndex(dialogWindow_) > editor().stackingIndex(manager))
        ADD_FAILURE() << "the manager did not come in front of the dialog";

    // A press on it (on Load again) opens no second dialog and brings the
    // open one forward; a key does nothing there (Escape would close it).
    editor().click(editor().centre(manager + kBankLoad));
    EXPECT_FALSE(editor().settleUntil([&] { return runs().size() > 1; }, 40)) << "a second dialog opened";
    EXPECT_GT(probe.stackingIndex(dialogWindow_), editor().stackingIndex(manager)) << "the dialog stayed behind";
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
