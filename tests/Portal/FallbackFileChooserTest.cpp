#include "ChooserFixture.h"
#include "Platform/Portal/CFallbackFileChooser.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zel::test {
namespace {

using Kind = CFileDialogRequest::Kind;

// No portal runs on the private bus in these tests.
using Fallback = ChooserTest;

// The stand-in's log of one run: the name, the arguments, "--end".
std::string runLine(const char* program, const std::vector<std::string>& args)
{
    std::string text = std::string(program) + "\n";
    for (const std::string& arg : args)
        text += arg + "\n";
    return text + "--end\n";
}

TEST_F(Fallback, WithNeitherPortalNorProgramTheRequestCancelsWithTheNotice)
{
    const CFileDialogResult result = run(dialogRequest(Kind::Open));
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(result.paths.empty());
    EXPECT_EQ(result.notice, CLinuxFileChooser::kNoChooserNotice);
    EXPECT_EQ(host.watchCount(), 1u) << "no connection is left open";
}

TEST_F(Fallback, ABusThatNeverAnswersIsGivenUpAfterItsTimeout)
{
    // A socket that takes connections and never says a word.
    const std::string socketPath = bus->makeFolder("mute") + "/bus";
    const int mute = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(mute, 0);
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(mute, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(mute, 4), 0);
    chooser = std::make_unique<CLinuxFileChooser>(host, CLinuxFileChooser::COptions{"unix:path=" + socketPath});

    const auto start = std::chrono::steady_clock::now();
    const CFileDialogResult result = run(dialogRequest(Kind::Open));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.notice, CLinuxFileChooser::kNoChooserNotice);
    // One bounded wait, not the library's default of 25 s.
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(host.watchCount(), 1u);
    ::close(mute);
}

TEST_F(Fallback, ZenityGetsTheRequestsArgumentsAndItsOutputIsTheResult)
{
    install("zenity");
    const std::string folder = bus->makeFolder("start");
    struct Case {
        const char* label;
        CFileDialogRequest request;
        std::string output;
        std::vector<std::string> args;
        std::vector<std::string> paths;
    };
    CFileDialogRequest open = dialogRequest(Kind::Open);
    open.multiple = true;
    open.extensions = {"cbf", "cpf"};
    open.descriptions = {"Compressed bank files", ""};
    open.folder = folder;
    CFileDialogRequest save = dialogRequest(Kind::Save);
    save.fileName = "preset";
    save.extensions = {"cpf"};
    save.descriptions = {"Compressed preset files"};
    save.folder = folder;
    save.parentWindow = 0x3a0001e;
    CFileDialogRequest choose = dialogRequest(Kind::ChooseFolder);
    choose.extensions = {"cpf"};
    choose.folder = "."; // not an absolute folder: no start
    const Case cases[] = {
        {"open",
         open,
         "/x/y/a.cbf\n/x/y/b c.cpf\n",
         {"--file-selection", "--title=Open", "--multiple", "--separator=\n", "--filename=" + folder + "/",
          "--file-filter=Compressed bank files | *.cbf", "--file-filter=cpf | *.cpf"},
         {"/x/y/a.cbf", "/x/y/b c.cpf"}},
        {"save",
         save,
         "/home/u/preset.cpf\n",
         {"--file-selection", "--title=Save", "--modal", "--attach=60817438", "--save", "--confirm-overwrite",
          "--filename=" + folder + "/preset", "--file-filter=Compressed preset files | *.cpf"},
         {"/home/u/preset.cpf"}},
        {"folder", choose, "/x/y", {"--file-selection", "--title=Choose Folder", "--directory"}, {"/x/y"}},
    };
    for (const Case& c : cases) {
        ::truncate(chooserLog.c_str(), 0);
        scriptAnswer(c.output);
        const CFileDialogResult result = run(c.request);
        EXPECT_FALSE(result.cancelled) << c.label;
        EXPECT_EQ(result.paths, c.paths) << c.label;
        EXPECT_EQ(chooserRuns(), runLine("zenity", c.args)) << c.label;
    }
    EXPECT_EQ(chooser->openCount(), 0u);
    EXPECT_EQ(host.watchCount(), 1u) << "the child's output is no longer watched";
}

// A program is given a parent and made modal only with the options its help
// lists (an older zenity ends at an option it does not know); its help is
// asked once while its file stays the same.
TEST_F(Fallback, AProgramTakesTheParentAndModalityItsHelpLists)
{
    CFileDialogRequest request = dialogRequest(Kind::Open);
    request.parentWindow = 0x3a0001e;
    struct Case {
        const char* label;
        const char* program;
        const char* help; // null: the stand-in's default, which lists both
        std::vector<std::string> args;
    } cases[] = {
        {"zenity with both", "zenity", nullptr,
         {"--file-selection", "--title=Open", "--modal", "--attach=60817438"}},
        {"zenity without them", "zenity", "  --title=TITLE   Set the dialog title\n  --attachment-free",
         {"--file-selection", "--title=Open"}},
        {"kdialog", "kdialog", "  --attach <winid>   Makes the dialog transient for an X app",
         {"--title", "Open", "--attach", "60817438", "--getopenfilename", "", ""}},
        {"kdialog without it", "kdialog", "  --title <title>   Dialog title",
         {"--title", "Open", "--getopenfilename", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new program file each time: its help is asked anew.
        bin = bus->makeFolder("bin");
        ::setenv("PATH", bin.c_str(), 1);
        install(c.program);
        if (c.help != nullptr)
            ::setenv("ZEL_CHOOSER_HELP", c.help, 1);
        else
            ::unsetenv("ZEL_CHOOSER_HELP");
        chooser = std::make_unique<CLinuxFileChooser>(host, CLinuxFileChooser::COptions{bus->address()});
        ::truncate(chooserLog.c_str(), 0);
        scriptAnswer("", 1);
        run(request);
        EXPECT_EQ(chooserRuns(), runLine(c.program, c.args));
    }
}

// A help that takes its time (a toolkit starting on a busy machine) holds
// neither the press nor the loop: the dialog starts once the help came,
// with the options it lists. The answer serves the process: a chooser made
// later (the editor closed and opened again) does not ask again.
TEST_F(Fallback, TheHelpIsAskedBesideTheLoopAndOncePerProgramFile)
{
    install("zenity");
    const std::string gate = bus->makeFolder("gate") + "/open";
    const std::string helpLog = bus->makeFolder("help") + "/calls";
    ::setenv("ZEL_CHOOSER_HELP_GATE", gate.c_str(), 1);
    ::setenv("ZEL_CHOOSER_HELP_LOG", helpLog.c_str(), 1);
    CFileDialogRequest request = dialogRequest(Kind::Open);
    request.parentWindow = 0x3a0001e;
    scriptAnswer("/x/y/a.cbf\n");
    const std::string withParent = runLine("zenity", {"--file-selection", "--title=Open", "--modal", "--attach=60817438"});

    bool done = false;
    CFileDialogResult result;
    const auto start = std::chrono::steady_clock::now();
    chooser->open(request, [&](const CFileDialogResult& r) {
        result = r;
        done = true;
    });
    const double pressSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(pressSeconds, 1.0) << "the press waited for the help";
    EXPECT_EQ(chooser->openCount(), 1u);
    idle(200);
    EXPECT_FALSE(done);
    EXPECT_EQ(chooserRuns(), "") << "the dialog waits for the options it may take";
    std::ofstream(gate).close();
    EXPECT_TRUE(host.runUntil([&] { return done; }, 5000));
    EXPECT_EQ(result.paths, (std::vector<std::string>{"/x/y/a.cbf"}));
    EXPECT_EQ(chooserRuns(), withParent);

    chooser = std::make_unique<CLinuxFileChooser>(host, CLinuxFileChooser::COptions{bus->address()});
    ::truncate(chooserLog.c_str(), 0);
    run(request);
    EXPECT_EQ(chooserRuns(), withParent);
    std::ifstream asked(helpLog);
    std::stringstream calls;
    calls << asked.rdbuf();
    EXPECT_EQ(calls.str(), "zenity\n") << "the help is asked once per program file";
    EXPECT_EQ(host.watchCount(), 1u);
}

// A help that does not come within the wait: that dialog starts without the
// options, and the late answer is no "no options": a later dialog has them.
TEST_F(Fallback, AHelpThatComesLateIsAskedForAgainNotTakenForNoOptions)
{
    install("zenity");
    const std::string gate = bus->makeFolder("gate") + "/open";
    ::setenv("ZEL_CHOOSER_HELP_GATE", gate.c_str(), 1);
    CFileDialogRequest request = dialogRequest(Kind::Save);
    request.parentWindow = 0x3a0001e;
    scriptAnswer("", 1);
    run(request);
    EXPECT_EQ(chooserRuns(), runLine("zenity", {"--file-selection", "--title=Save", "--save", "--confirm-overwrite"}));

    std::ofstream(gate).close();
    // The help check ends (its descriptor leaves the loop host).
    EXPECT_TRUE(host.runUntil([&] { return host.watchCount() == 1; }, 10000));
    ::truncate(chooserLog.c_str(), 0);
    run(request);
    EXPECT_EQ(chooserRuns(), runLine("zenity", {"--file-selection", "--title=Save", "--modal", "--attach=60817438",
                                                "--save", "--confirm-overwrite"}));
}

// A dialog waiting for its program's help, closed with its editor: nothing
// completes, nothing stays watched, and the close does not wait for the help.
TEST_F(Fallback, CloseAllDropsADialogWaitingForTheHelp)
{
    install("zenity");
    ::setenv("ZEL_CHOOSER_HELP_GATE", (bus->makeFolder("gate") + "/never").c_str(), 1);
    bool completed = false;
    chooser->open(dialogRequest(Kind::Open), [&](const CFileDialogResult&) { completed = true; });
    const auto start = std::chrono::steady_clock::now();
    chooser->closeAll();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    EXPECT_EQ(chooser->openCount(), 0u);
    EXPECT_EQ(host.watchCount(), 1u);
    idle(50);
    EXPECT_FALSE(completed);
    EXPECT_EQ(chooserRuns(), "");
}

// Asked ahead of need (as the editor opens), the help is there for the
// first dialog, which starts at once with the options it lists.
TEST_F(Fallback, PrepareAsksTheHelpBeforeTheFirstDialog)
{
    install("zenity");
    const std::string helpLog = bus->makeFolder("help") + "/calls";
    ::setenv("ZEL_CHOOSER_HELP_LOG", helpLog.c_str(), 1);
    chooser->prepare();
    EXPECT_EQ(host.watchCount(), 1u) << "nothing waits for the help: the loop host watches nothing for it";
    bool known = false;
    for (int step = 0; step < 500 && !(known = chooser->knowsProgramOptions()); ++step)
        idle(10);
    EXPECT_TRUE(known) << "the help was not asked";
    CFileDialogRequest request = dialogRequest(Kind::Open);
    request.parentWindow = 0x3a0001e;
    scriptAnswer("", 1);
    const uint64_t ticket = chooser->open(request, [](const CFileDialogResult&) {});
    EXPECT_GT(chooser->processOf(ticket), 0) << "the dialog waited for a help asked before";
    ASSERT_TRUE(host.runUntil([&] { return chooser->openCount() == 0; }, 5000));
    EXPECT_EQ(chooserRuns(), runLine("zenity", {"--file-selection", "--title=Open", "--modal", "--attach=60817438"}));
}

// One help check per program file in the process: the help still asked for
// a chooser that went (an editor closed and opened again), or for another
// editor's chooser, is followed, not asked again, and its answer serves the
// dialog that waits for it.
TEST_F(Fallback, AHelpStillAskedIsFollowedNotAskedAgain)
{
    install("zenity");
    const std::string gate = bus->makeFolder("gate") + "/open";
    const std::string helpLog = bus->makeFolder("help") + "/calls";
    ::setenv("ZEL_CHOOSER_HELP_GATE", gate.c_str(), 1);
    ::setenv("ZEL_CHOOSER_HELP_LOG", helpLog.c_str(), 1);
    auto helpCalls = [&] {
        std::stringstream calls;
        calls << std::ifstream(helpLog).rdbuf();
        return calls.str();
    };
    chooser->prepare();
    ASSERT_TRUE(host.runUntil([&] { return helpCalls() == "zenity\n"; }, 5000)) << "the help was not asked";
    for (int reopen = 0; reopen < 3; ++reopen) {
        chooser = std::make_unique<CLinuxFileChooser>(host, CLinuxFileChooser::COptions{bus->address()});
        chooser->prepare();
    }
    CLinuxFileChooser other(host, CLinuxFileChooser::COptions{bus->address()});
    other.prepare();
    CFileDialogRequest request = dialogRequest(Kind::Open);
    request.parentWindow = 0x3a0001e;
    scriptAnswer("", 1);
    bool done = false;
    other.open(request, [&](const CFileDialogResult&) { done = true; });
    idle(200);
    EXPECT_EQ(helpCalls(), "zenity\n") << "a help check was started beside the one running";
    EXPECT_FALSE(done);
    std::ofstream(gate).close();
    EXPECT_TRUE(host.runUntil([&] { return done; }, 5000));
    EXPECT_EQ(chooserRuns(), runLine("zenity", {"--file-selection", "--title=Open", "--modal", "--attach=60817438"}));
    EXPECT_TRUE(chooser->knowsProgramOptions());
    EXPECT_EQ(helpCalls(), "zenity\n");
}

// The editor closed while its program's help came whole but the program has
// not exited yet: the close does not wait for the help check, which ends on
// its own (the program reaped, or killed after its grace time).
TEST_F(Fallback, ClosingDoesNotWaitForAHelpWhoseProgramGoesOn)
{
    install("zenity");
    const std::string lingering = bus->makeFolder("help-linger") + "/pid";
    ::setenv("ZEL_CHOOSER_HELP_LINGER", lingering.c_str(), 1);
    chooser->open(dialogRequest(Kind::Open), [](const CFileDialogResult&) {});
    // Nothing wakes the loop meanwhile: looked at in short steps.
    int helpProcess = 0;
    for (int step = 0; step < 500 && !((std::ifstream(lingering) >> helpProcess) && helpProcess > 0); ++step)
        idle(10);
    ASSERT_GT(helpProcess, 0) << "the help never came";
    idle(100); // the check reads the end of the help

    const auto start = std::chrono::steady_clock::now();
    chooser.reset();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 0.3) << "the close waited for the help check";
    bool ended = false;
    for (int step = 0; step < 500 && !ended; ++step) {
        ended = ::kill(helpProcess, 0) == -1 && errno == ESRCH;
        idle(10);
    }
    EXPECT_TRUE(ended) << "the help's program was left running";
}

TEST(FallbackHelp, TheOptionsAreReadFromTheHelpAsListed)
{
    using Program = CFallbackFileChooser::Program;
    const struct {
        Program program;
        const char* help;
        bool attach, modal;
    } rows[] = {
        {Program::Zenity, "  --modal     Set the modal hint\n  --attach=WINDOW  Set the parent", true, true},
        {Program::Zenity, "--modal", false, true},
        {Program::Zenity, "  --modality  --attached", false, false},
        {Program::Kdialog, "  --attach <winid>  Makes the dialog transient", true, false},
        {Program::Kdialog, "  --modal", false, false}, // kdialog has no such option
        {Program::Zenity, "", false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.help);
        const CFallbackFileChooser::CProgramOptions options = CFallbackFileChooser::optionsInHelp(r.program, r.help);
        EXPECT_EQ(options.attach, r.attach);
        EXPECT_EQ(options.modal, r.modal);
    }
}

TEST_F(Fallback, AnExitStatusOtherThanZeroCancels)
{
    install("zenity");
    scriptAnswer("/x/y/a.cbf\n", 1);
    const CFileDialogResult result = run(dialogRequest(Kind::Open));
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(result.paths.empty());
    EXPECT_EQ(result.notice, "");
}

// Its end is awaited beside the loop: no callback waits for it.
TEST_F(Fallback, AChildThatGoesOnAfterItsAnswerIsEndedAndCancels)
{
    install("zenity");
    scriptAnswer("/x/y/a.cbf\n");
    ::setenv("ZEL_CHOOSER_LINGER", "1", 1);
    bool done = false;
    CFileDialogResult result;
    chooser->open(dialogRequest(Kind::Open), [&](const CFileDialogResult& r) {
        result = r;
        done = true;
    });
    double longest = 0.0;
    const auto start = std::chrono::steady_clock::now();
    while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        const auto before = std::chrono::steady_clock::now();
        host.runOnce(50);
        longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
    }
    ASSERT_TRUE(done);
    EXPECT_TRUE(result.cancelled) << "no exit status, no choice";
    EXPECT_EQ(chooser->openCount(), 0u);
    EXPECT_LT(longest, 0.5) << "a callback waited for the child to end";
    EXPECT_EQ(host.watchCount(), 1u);
}

// Runs `scenario` in a process of a private process-id space, where ids are
// handed out in order and the next one can be chosen (ns_last_pid), and
// returns what it reports; `skip` tells why no such space could be made.
std::string inPrivatePidSpace(const std::function<std::string()>& scenario, std::string& skip)
{
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return "no pipe";
    const pid_t outer = ::fork();
    if (outer == 0) {
        ::close(report[0]);
        auto say = [&](const std::string& text) {
            for (size_t at = 0; at < text.size();) {
                const ssize_t n = ::write(report[1], text.data() + at, text.size() - at);
                if (n <= 0)
                    break;
                at += size_t(n);
            }
        };
        if (::unshare(CLONE_NEWPID) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) {
            say(std::string("skip: no private process-id space: ") + std::strerror(errno));
            ::_exit(0);
        }
        const pid_t inner = ::fork(); // the first process of the space
        if (inner == 0) {
            say(scenario());
            ::_exit(0);
        }
        int status = 0;
        while (::waitpid(inner, &status, 0) < 0 && errno == EINTR) {}
        if (!WIFEXITED(status))
            say("the scenario's process ended by a signal");
        ::_exit(0);
    }
    ::close(report[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            text.append(buffer, size_t(n));
        else if (errno != EINTR)
            break;
    ::close(report[0]);
    int status = 0;
    while (::waitpid(outer, &status, 0) < 0 && errno == EINTR) {}
    if (text.rfind("skip: ", 0) == 0) {
        skip = text.substr(6);
        return {};
    }
    return text;
}

// Where the host ignores SIGCHLD the kernel reaps a chooser program as it
// ends, and its process id may go to another process of the host before the
// loop hears of the end. The dialog still completes (its output decides),
// and that other process is never signalled: not by the kill that follows
// the grace time of a program that goes on after its answer. When the loop
// hears of the end at once, the end completes the dialog and the kill is
// not reached; when the host's loop was busy past the grace time, the kill's
// timer runs first (the main loop is watched before the program's end).
TEST_F(Fallback, AProgramReapedElsewhereIsNotTakenForTheProcessThatGotItsId)
{
    install("zenity");
    const std::string note = bus->makeFolder("linger") + "/closed";
    constexpr int kOtherWatchMs = 500;
    const struct {
        const char* label;
        int busyMs; // how long the loop runs nothing once the id is taken
    } rows[] = {
        {"the loop hears of the end at once", 0},
        // The main loop runs a timer at the first of its ticks after the
        // due time, less than one interval late.
        {"the loop is busy past the grace time", 2 * CFallbackFileChooser::kExitGraceMs + 200},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        ::unlink(note.c_str());
        std::string skip;
        const std::string failures = inPrivatePidSpace(
                [&]() -> std::string {
                    CLinuxMainLoop ownLoop;
                    CMainLoop::setInstance(&ownLoop);
                    CSelectLoopHost ownHost;
                    ownHost.watchMainLoop(ownLoop);
                    struct sigaction ignore {};
                    ignore.sa_handler = SIG_IGN;
                    ::sigaction(SIGCHLD, &ignore, nullptr);
                    CFallbackFileChooser fallback(ownHost);
                    // The program's help first: its check takes no id later.
                    int completions = 0;
                    CFileDialogResult result;
                    auto done = [&](const CFileDialogResult& got) {
                        result = got;
                        ++completions;
                    };
                    fallback.open(dialogRequest(Kind::Open), done);
                    if (!ownHost.runUntil([&] { return completions == 1; }, 5000))
                        return "the first dialog never completed";

                    scriptAnswer("/x/y/a.cbf\n");
                    ::setenv("ZEL_CHOOSER_LINGER", "1", 1);
                    ::setenv("ZEL_CHOOSER_LINGER_NOTE", note.c_str(), 1);
                    uint64_t key = 0;
                    fallback.open(dialogRequest(Kind::Open), done, &key);
                    const pid_t program = fallback.processOf(key);
                    // The loop is run in short turns: a turn that waits (for
                    // nothing readable) would last until the grace time's
                    // kill, which would end the program itself.
                    const auto turnsUntil = [&](const std::function<bool()>& done) {
                        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                        while (!done() && std::chrono::steady_clock::now() < end)
                            ownHost.runOnce(5);
                        return done();
                    };
                    if (program <= 0 || !turnsUntil([&] { return ::access(note.c_str(), F_OK) == 0; }))
                        return "the program never closed its output";
                    // The chooser reads the end of its output (closed before
                    // the note was made); the grace time runs from then.
                    for (int i = 0; i < 4; ++i)
                        ownHost.runOnce(0);
                    const auto graceFrom = std::chrono::steady_clock::now();
                    if (completions != 1)
                        return "the dialog completed while its program ran";
                    // It ends on its own (here: killed by someone else) and is
                    // reaped by the kernel; the next process takes its id.
                    ::kill(program, SIGKILL);
                    for (int i = 0; i < 2500 && ::kill(program, 0) == 0; ++i)
                        ::usleep(2000);
                    std::ofstream("/proc/sys/kernel/ns_last_pid") << program - 1;
                    const pid_t other = ::fork();
                    if (other == 0) {
                        ::pause();
                        ::_exit(0);
                    }
                    if (other != program) {
                        ::kill(other, SIGKILL);
                        return "skip: the id could not be handed out again";
                    }
                    std::this_thread::sleep_until(graceFrom + std::chrono::milliseconds(r.busyMs));
                    ownHost.runUntil([&] { return completions == 2; }, 2000);
                    std::string report;
                    // A signal ends its process after kill() returned: the
                    // other process is watched for its end a while.
                    const int otherEnd = int(::syscall(SYS_pidfd_open, other, 0));
                    struct pollfd ended = {otherEnd, POLLIN, 0};
                    if (otherEnd < 0 || ::poll(&ended, 1, kOtherWatchMs) != 0)
                        report += "the process that took the program's id was killed; ";
                    if (otherEnd >= 0)
                        ::close(otherEnd);
                    if (completions != 2)
                        report += "the dialog never completed; ";
                    else if (result.paths != std::vector<std::string>{"/x/y/a.cbf"})
                        report += "the dialog's output was not its result; ";
                    ::kill(other, SIGKILL);
                    fallback.closeAll();
                    return report;
                },
                skip);
        ::unsetenv("ZEL_CHOOSER_LINGER");
        ::unsetenv("ZEL_CHOOSER_LINGER_NOTE");
        if (!skip.empty())
            GTEST_SKIP() << skip;
        if (failures.rfind("skip: ", 0) == 0)
            GTEST_SKIP() << failures.substr(6);
        EXPECT_EQ(failures, "");
    }
}

TEST_F(Fallback, WhenTheHostIgnoresChildrenTheOutputDecides)
{
    install("zenity");
    scriptAnswer("/x/y/a.cbf\n");
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGCHLD, &ignore, &previous);
    const CFileDialogResult result = run(dialogRequest(Kind::Open));
    ::sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.paths, (std::vector<std::string>{"/x/y/a.cbf"}));
}

TEST_F(Fallback, KdialogServesWhenZenityIsMissing)
{
    install("kdialog");
    const std::string folder = bus->makeFolder("start");
    CFileDialogRequest request = dialogRequest(Kind::Save);
    request.fileName = "preset";
    request.extensions = {"ccf", "cpf"};
    request.descriptions = {"Colours", "Presets"};
    request.folder = folder;
    request.parentWindow = 0x3a0001e;
    scriptAnswer("/home/u/preset.cpf\n");
    EXPECT_EQ(run(request).paths, (std::vector<std::string>{"/home/u/preset.cpf"}));
    EXPECT_EQ(chooserRuns(),
              runLine("kdialog",
                      {"--title", "Save", "--attach", "60817438", "--getsavefilename", folder + "/preset",
                       "Colours (*.ccf)\nPresets (*.cpf)"}));

    ::truncate(chooserLog.c_str(), 0);
    CFileDialogRequest open = dialogRequest(Kind::Open);
    open.multiple = true;
    scriptAnswer("/a\n/b\n");
    EXPECT_EQ(run(open).paths, (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(chooserRuns(),
              runLine("kdialog", {"--title", "Open", "--multiple", "--separate-output", "--getopenfilename", "", ""}));
}

TEST_F(Fallback, CloseAllEndsARunningChildWithoutCompleting)
{
    install("zenity");
    ::setenv("ZEL_CHOOSER_HOLD", "1", 1);
    bool completed = false;
    chooser->open(dialogRequest(Kind::Open), [&](const CFileDialogResult&) { completed = true; });
    EXPECT_EQ(chooser->openCount(), 1u);
    EXPECT_EQ(host.watchCount(), 2u);
    chooser->closeAll();
    EXPECT_EQ(chooser->openCount(), 0u);
    EXPECT_EQ(host.watchCount(), 1u);
    idle(50);
    EXPECT_FALSE(completed);
}

TEST_F(Fallback, CloseEndsOneDialogsProgramAndCompletesItAsCancelled)
{
    install("zenity");
    ::setenv("ZEL_CHOOSER_HOLD", "1", 1);
    int completions[2] = {};
    CFileDialogResult closed;
    const uint64_t first = chooser->open(dialogRequest(Kind::Open), [&](const CFileDialogResult& r) {
        ++completions[0];
        closed = r;
    });
    const uint64_t second =
        chooser->open(dialogRequest(Kind::Open), [&](const CFileDialogResult&) { ++completions[1]; });
    ASSERT_NE(first, 0u);
    // Both programs start once their help has answered.
    ASSERT_TRUE(host.runUntil([&] { return chooser->processOf(first) > 0 && chooser->processOf(second) > 0; }, 5000));
    const pid_t process = chooser->processOf(first);
    chooser->close(0);         // no program's ticket
    chooser->close(second + 1); // none
    chooser->close(first);
    EXPECT_EQ(chooser->processOf(first), -1);
    EXPECT_GT(chooser->processOf(second), 0) << "the other dialog ended too";
    EXPECT_EQ(completions[0], 0) << "completed inside the call";
    idle(50);
    EXPECT_EQ(completions[0], 1);
    EXPECT_TRUE(closed.cancelled);
    EXPECT_TRUE(closed.paths.empty());
    EXPECT_EQ(completions[1], 0);
    EXPECT_TRUE(host.runUntil([&] { return ::kill(process, 0) == -1; }, 5000)) << "its program still runs";
    chooser->close(first); // again: nothing more
    idle(20);
    EXPECT_EQ(completions[0], 1);
    chooser->closeAll();
}

// A dialog's window went and its program does not end when asked: the
// call returns at once, the dialog completes as cancelled, and the program
// is killed and reaped beside the loop after its grace time.
TEST_F(Fallback, CloseDoesNotWaitForAProgramThatGoesOn)
{
    install("zenity");
    ::setenv("ZEL_CHOOSER_HOLD", "1", 1);
    ::setenv("ZEL_CHOOSER_IGNORE_TERM", "1", 1);
    int completions = 0;
    CFileDialogResult closed;
    const uint64_t key = chooser->open(dialogRequest(Kind::Open), [&](const CFileDialogResult& r) {
        ++completions;
        closed = r;
    });
    ASSERT_TRUE(host.runUntil([&] { return chooser->processOf(key) > 0; }, 5000));
    const pid_t process = chooser->processOf(key);
    // Its log line is written before it holds: the trap is set by then.
    ASSERT_TRUE(host.runUntil([&] { return chooserRuns().find("--end") != std::string::npos; }, 5000));
    const size_t watches = host.watchCount();
    chooser->close(key);
    EXPECT_EQ(::kill(process, 0), 0) << "close waited for the program to end";
    EXPECT_EQ(chooser->openCount(), 0u);
    ASSERT_TRUE(host.runUntil([&] { return completions == 1; }, 5000));
    EXPECT_TRUE(closed.cancelled);
    // Killed and reaped: no process of that id is left, not even a zombie.
    EXPECT_TRUE(host.runUntil([&] { return ::kill(process, 0) == -1 && errno == ESRCH; }, 5000))
            << "the program was not ended";
    EXPECT_LE(host.watchCount(), watches) << "its end is still watched";
    EXPECT_EQ(completions, 1);
}

// A dialog whose window went while its program's help is still asked ends
// as cancelled, later, from the loop.
TEST_F(Fallback, CloseOfADialogWaitingForItsProgramsHelpCompletesItAsCancelled)
{
    install("zenity");
    ::setenv("ZEL_CHOOSER_HELP_GATE", (bus->makeFolder("gate") + "/never").c_str(), 1);
    int completions = 0;
    CFileDialogResult closed;
    const uint64_t key = chooser->open(dialogRequest(Kind::Open), [&](const CFileDialogResult& r) {
        ++completions;
        closed = r;
    });
    ASSERT_NE(key, 0u);
    ASSERT_EQ(chooser->processOf(key), -1) << "the help is asked beside the loop";
    chooser->close(key);
    EXPECT_EQ(chooser->openCount(), 0u);
    EXPECT_EQ(completions, 0) << "completed inside the call";
    idle(50);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(closed.cancelled);
    chooser->closeAll();
}

TEST(FallbackSearch, OnlyExecutableFilesOnThePathAreFound)
{
    EXPECT_EQ(CFallbackFileChooser::findOnPath("sh").empty(), false);
    EXPECT_EQ(CFallbackFileChooser::findOnPath("no-such-program-here"), "");
    EXPECT_EQ(CFallbackFileChooser::findOnPath("/bin/sh"), "") << "names only";
}

} // namespace
} // namespace zel::test
