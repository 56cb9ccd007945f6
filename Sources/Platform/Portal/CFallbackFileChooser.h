#pragma once
// Main thread only, but for the help check's own thread.
//
// The file chooser when no desktop portal answers: "zenity", else "kdialog",
// found on the search path and run as a child process whose standard output
// (one chosen path a line) is read through the loop host. Exit status 0 with
// at least one path confirms; anything else counts as cancelled. The end of
// a child whose output ended is awaited beside the loop too (its process
// descriptor, CChildProcess), and a child still running after a grace time
// is killed.
//
// A program is given a parent window (made transient for it) and made modal
// only with the options it knows: what its help lists (zenity's
// "--help-general", kdialog's "--help"). The help is asked on a thread of
// the chooser's own, never waited for on the main thread: `prepare` asks it
// ahead of need (as the editor opens), and a dialog whose program's options
// are not known yet starts on a later loop callback, when the help came, or
// without the options when it has not come within `kHelpWaitMs` of the
// first waiting dialog's request. The answer
// is kept for the process (every chooser) per program file while the file
// stays the same; a help that could not be asked, or came only after
// `kHelpGiveUpMs`, is asked again by the next dialog, never kept as "no
// options". One help check runs at a time per program file in the process:
// a chooser that needs the help while another chooser's check of the file
// runs (or one left by a chooser that went) follows that one. A chooser that
// goes leaves its help check to end on its own; checks still running when
// the module unloads are ended and awaited then.

#include "Platform/CFileDialogCompletion.h"
#include "Platform/CLoopHost.h"
#include "Platform/PlatformUITypes.h"
#include "Platform/Portal/CChildProcess.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zel {

class CFallbackFileChooser {
public:
    enum class Program : uint8_t { Zenity, Kdialog };
    // How long a dialog waits for its program's help (a toolkit starting up
    // on a busy machine), and how long the help may take before it counts
    // as not answered.
    static constexpr int kHelpWaitMs = 3000;
    static constexpr int kHelpGiveUpMs = 30000;
    // How long a child may take to end after its output closed; then it is
    // killed.
    static constexpr int kExitGraceMs = 1000;

    explicit CFallbackFileChooser(CLoopHost& host);
    ~CFallbackFileChooser();
    CFallbackFileChooser(const CFallbackFileChooser&) = delete;
    CFallbackFileChooser& operator=(const CFallbackFileChooser&) = delete;

    // What a program's help says it takes besides the dialog's own options.
    struct CProgramOptions {
        bool attach = false; // a parent window: zenity's --attach=ID, kdialog's --attach ID
        bool modal = false;  // zenity's --modal
    };
    // The options named in a program's help text.
    static CProgramOptions optionsInHelp(Program program, const std::string& help);

    // Asks the help of the program a dialog would run, when its options are
    // not known yet, beside the loop; nothing waits for it, and nothing is
    // watched on the loop host for it until a dialog waits.
    void prepare();
    // Whether the options of the program a dialog would run are known.
    bool knowsOptions();

    enum class Start : uint8_t { Started, NoProgram };
    // Runs the first program found; `done` runs later from the main loop.
    // With NoProgram (neither found, or it could not be started) `done` is
    // dropped. `key` receives the dialog's key (for processOf). A dialog
    // that waited for its program's help and whose program cannot be
    // started then completes as cancelled with `kNoChooserNotice`.
    Start open(const CFileDialogRequest& request, FileDialogDone done, uint64_t* key = nullptr);
    static constexpr const char* kNoChooserNotice = "No file chooser available: the XDG desktop portal is not running.";
    // The process of the child `key` while it runs; -1 while it waits for
    // its program's help, and when it ended.
    pid_t processOf(uint64_t key) const;
    // Ends the dialog `key` (its child, or its wait for the help); its
    // completion follows as cancelled. Its child is asked to end and is
    // reaped beside the loop (killed after a grace time), never waited for
    // here.
    void close(uint64_t key);
    // Ends every child still running and drops the dialogs waiting for their
    // help; their completions are dropped. The help check is left to end on
    // its own.
    void closeAll();
    size_t openCount() const { return children_.size() + waiting_.size(); }

    // The executable of that name in $PATH, empty when there is none.
    static std::string findOnPath(const std::string& name);
    // The program's arguments for a request (without the program itself).
    static std::vector<std::string> arguments(Program program, const CFileDialogRequest& request,
                                              const CProgramOptions& options);

private:
    struct CChild {
        CChildProcess process;
        int fd = -1;
        CLoopHost::WatchId watch = CLoopHost::kNoWatch;
        std::string output;
        FileDialogDone done;
        // After its output ended, while it exits: the watch of its process
        // descriptor (readable once it ended) and the timer that kills it
        // when it goes on.
        CLoopHost::WatchId exitWatch = CLoopHost::kNoWatch;
        uint64_t killTimer = 0;
    };
    // A dialog whose program's help is being asked.
    struct CWaiting {
        uint64_t key = 0;
        Program program = Program::Zenity;
        std::string executable;
        CFileDialogRequest request;
        FileDialogDone done;
    };
    struct CHelpCheck;
    // The help checks of the process, running or ended but not joined yet.
    class CHelpChecks;
    static CHelpChecks& helpChecks();

    // Starts the program for a dialog (taking `done`); false when it could
    // not be started (`done` left).
    bool start(uint64_t key, Program program, const std::string& executable, const CFileDialogRequest& request,
               const CProgramOptions& options, FileDialogDone& done);
    // Follows the help check of the program file running in the process, or
    // starts one; false when none runs or could start.
    bool startHelpCheck(Program program, const std::string& executable);
    // Has the loop host hear of the help check's end (for dialogs waiting);
    // false when it cannot.
    bool watchHelpCheck();
    // Lets a help check that ended go.
    void collectHelpCheck();
    // The help check's thread: asks the program for its help and keeps the
    // options it lists for the process when it answered.
    static void askHelp(CHelpCheck& check);
    // The help check ended: starts the dialogs waiting.
    void onHelpCheck();
    // A dialog waited kHelpWaitMs for the help: the dialogs waiting start
    // without the options.
    void onHelpWaitOver();
    // Dialogs wait for the help: for at most kHelpWaitMs from the first of
    // them on (the check may have been asked before, by `prepare`).
    void awaitHelp();
    void endHelpWait();
    // Starts the dialogs waiting, with the options known by now.
    void startWaiting();
    // Lets the help check go: its thread, when it has not ended, is left to
    // end on its own.
    void stopHelpCheck();
    // Lets a help check of another program file go (or of this one as it
    // was before it changed): it serves none of the dialogs to come.
    void stopHelpCheckOfOther(const std::string& executable);
    void onReadable(uint64_t key);
    // The output ended: completes once the child exited, without waiting
    // for it here.
    void finish(uint64_t key);
    // Completes the dialog with the child's exit status (reap's answers).
    void complete(uint64_t key, int status);
    // Watches the child's end beside the loop: `ended` gets its status
    // (reap's answers) once it exited, and it is killed after `graceMs`.
    // False when it cannot be watched (nothing left watched).
    bool watchExit(CChild& child, int graceMs, std::function<void(int)> ended);
    // Stops watching the child's exit.
    void unwatchExit(CChild& child);
    // Stops watching the child's output and its exit.
    void stopWatching(CChild& child);
    // Stops watching the child, ends its process and waits for it (a
    // bounded wait: only where no loop will hear of it any more).
    void end(CChild& child);
    // A child asked to end by close() has ended and been reaped.
    void forgetEnding(uint64_t key);

    CLoopHost& host_;
    CFileDialogCompletion completion_;
    std::map<uint64_t, CChild> children_;
    std::map<uint64_t, CChild> ending_; // closed, while their process ends
    std::shared_ptr<CHelpCheck> check_; // while one runs
    bool helpLate_ = false; // dialogs started without waiting for check_ any longer
    std::array<int, 2> wake_{-1, -1}; // check_'s thread -> the main loop, while watched
    CLoopHost::WatchId wakeWatch_ = CLoopHost::kNoWatch;
    std::vector<CWaiting> waiting_;
    uint64_t helpWait_ = 0; // the timer of the dialogs' wait for the help
    uint64_t nextKey_ = 1;
};

} // namespace zel
