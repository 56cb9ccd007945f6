#include "Platform/Portal/CFallbackFileChooser.h"

#include "Platform/CMainLoop.h"
#include "Platform/Portal/CChooserRequest.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace zel {

namespace {

// How long a child may take to end: after its output closed, and after it
// was asked to terminate. Then it is killed.
constexpr int kExitGraceMs = 1000;
constexpr int kTerminateGraceMs = 200;

// A program file as it is now: device, inode, change time and size; false
// when it cannot be looked at.
using CFileStampKey = std::array<int64_t, 4>;
bool stampOf(const std::string& path, CFileStampKey& stamp)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    stamp = {int64_t(info.st_dev), int64_t(info.st_ino),
             int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec, int64_t(info.st_size)};
    return true;
}

// The options of the program files whose help answered, for every chooser
// of the process, by path and as the file was when asked. Never destroyed:
// a help check may end while the module unloads.
struct CKnownPrograms {
    std::mutex mutex;
    std::map<std::string, std::pair<CFileStampKey, CFallbackFileChooser::CProgramOptions>> programs;
};

CKnownPrograms& knownPrograms()
{
    static CKnownPrograms* known = new CKnownPrograms;
    return *known;
}

// The options kept for the program file as it is now.
bool knownOptions(const std::string& executable, CFallbackFileChooser::CProgramOptions& options)
{
    CFileStampKey now{};
    if (!stampOf(executable, now))
        return false;
    CKnownPrograms& known = knownPrograms();
    std::lock_guard<std::mutex> lock(known.mutex);
    auto it = known.programs.find(executable);
    if (it == known.programs.end() || it->second.first != now)
        return false;
    options = it->second.second;
    return true;
}

// The start of the dialog: the folder when it exists (with the proposed name
// in save mode), else the name alone.
std::string startPath(const CFileDialogRequest& request, bool withName)
{
    std::string start = CChooserRequest::startFolder(request);
    if (!start.empty() && start.back() != '/')
        start += '/';
    if (withName)
        start += request.fileName;
    return start;
}

std::vector<std::string> zenityArguments(const CFileDialogRequest& request, const std::string& title,
                                         const CFallbackFileChooser::CProgramOptions& options)
{
    using Kind = CFileDialogRequest::Kind;
    // Modal to its parent, with the options this zenity knows: an unknown
    // one ends it at once.
    std::vector<std::string> args = {"--file-selection", "--title=" + title};
    if (options.modal && request.parentWindow != 0)
        args.push_back("--modal");
    if (options.attach && request.parentWindow != 0)
        args.push_back("--attach=" + std::to_string(request.parentWindow));
    switch (request.kind) {
    case Kind::Open:
        if (request.multiple) {
            args.push_back("--multiple");
            args.push_back("--separator=\n");
        }
        break;
    case Kind::Save:
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
        break;
    case Kind::ChooseFolder:
        args.push_back("--directory");
        break;
    }
    const std::string start = startPath(request, request.kind == Kind::Save);
    if (!start.empty())
        args.push_back("--filename=" + start);
    if (request.kind != Kind::ChooseFolder)
        for (size_t i = 0; i < request.extensions.size(); ++i)
            args.push_back("--file-filter=" + CChooserRequest::filterLabel(request, i) + " | *." +
                           request.extensions[i]);
    return args;
}

std::vector<std::string> kdialogArguments(const CFileDialogRequest& request, const std::string& title,
                                          const CFallbackFileChooser::CProgramOptions& options)
{
    using Kind = CFileDialogRequest::Kind;
    std::vector<std::string> args = {"--title", title};
    if (options.attach && request.parentWindow != 0) {
        args.push_back("--attach");
        args.push_back(std::to_string(request.parentWindow));
    }
    std::string filter;
    for (size_t i = 0; i < request.extensions.size(); ++i) {
        if (i > 0)
            filter += '\n';
        filter += CChooserRequest::filterLabel(request, i);
        filter += " (*." + request.extensions[i] + ")";
    }
    switch (request.kind) {
    case Kind::Open:
        if (request.multiple) {
            args.push_back("--multiple");
            args.push_back("--separate-output");
        }
        args.push_back("--getopenfilename");
        args.push_back(startPath(request, false));
        args.push_back(filter);
        break;
    case Kind::Save:
        args.push_back("--getsavefilename");
        args.push_back(startPath(request, true));
        args.push_back(filter);
        break;
    case Kind::ChooseFolder:
        args.push_back("--getexistingdirectory");
        args.push_back(startPath(request, false));
        break;
    }
    return args;
}

} // namespace

CFallbackFileChooser::CFallbackFileChooser(CLoopHost& host) : host_(host)
{
}

CFallbackFileChooser::~CFallbackFileChooser()
{
    closeAll();
}

std::string CFallbackFileChooser::findOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr || name.empty() || name.find('/') != std::string::npos)
        return {};
    const std::string folders = path;
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty()) {
            const std::string candidate = folder + "/" + name;
            struct stat info;
            if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

std::vector<std::string> CFallbackFileChooser::arguments(Program program, const CFileDialogRequest& request,
                                                         const CProgramOptions& options)
{
    const std::string title = CChooserRequest::title(request);
    return program == Program::Zenity ? zenityArguments(request, title, options)
                                      : kdialogArguments(request, title, options);
}

CFallbackFileChooser::CProgramOptions CFallbackFileChooser::optionsInHelp(Program program, const std::string& help)
{
    // An option as the help lists it: at a line's start or after blanks,
    // followed by '=', a blank or the line's end.
    auto lists = [&help](const std::string& option) {
        for (size_t at = help.find(option); at != std::string::npos; at = help.find(option, at + 1)) {
            const bool starts = at == 0 || help[at - 1] == ' ' || help[at - 1] == '\n' || help[at - 1] == '\t';
            const size_t end = at + option.size();
            const bool ends = end == help.size() || help[end] == '=' || help[end] == ' ' || help[end] == '\n' ||
                help[end] == '\t';
            if (starts && ends)
                return true;
        }
        return false;
    };
    CProgramOptions options;
    options.attach = lists("--attach");
    options.modal = program == Program::Zenity && lists("--modal");
    return options;
}

// A help check: its thread asks the program, the main loop hears of it
// through `wake` when the thread is done.
struct CFallbackFileChooser::CHelpCheck {
    Program program = Program::Zenity;
    std::string executable;
    CFileStampKey stamp{}; // the file as it was before it was asked
    std::array<int, 2> wake{-1, -1}; // the thread -> the main loop
    std::array<int, 2> stop{-1, -1}; // the main loop -> the thread
    CLoopHost::WatchId watch = CLoopHost::kNoWatch;
    std::thread thread;
    // Main thread only: dialogs started without the options, waiting for
    // it longer than kHelpWaitMs.
    bool lateSeen = false;

    std::mutex mutex; // guards what follows
    bool finished = false; // the thread is done (the options kept when the help came whole)

    ~CHelpCheck()
    {
        for (const int fd : {wake[0], wake[1], stop[0], stop[1]})
            if (fd >= 0)
                ::close(fd);
    }
    void tellLoop()
    {
        const char note = 1;
        while (::write(wake[1], &note, 1) < 0 && errno == EINTR) {}
    }
    void stopThread()
    {
        const char note = 1;
        while (::write(stop[1], &note, 1) < 0 && errno == EINTR) {}
    }
    bool hasFinished()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return finished;
    }
};

// Help checks whose chooser went while they ran: each ends on its own (its
// program answered, or was given up after kHelpGiveUpMs) and is joined once
// it has, when the next check is left; those still running when the module
// unloads are stopped and joined then, so that no thread runs its code
// afterwards.
class CFallbackFileChooser::CLeftChecks {
public:
    ~CLeftChecks()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::unique_ptr<CHelpCheck>& check : checks_)
            check->stopThread();
        for (const std::unique_ptr<CHelpCheck>& check : checks_)
            check->thread.join();
    }
    void take(std::unique_ptr<CHelpCheck> left)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        checks_.push_back(std::move(left));
        std::erase_if(checks_, [](const std::unique_ptr<CHelpCheck>& check) {
            if (!check->hasFinished())
                return false;
            check->thread.join(); // it has ended: at once
            return true;
        });
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<CHelpCheck>> checks_;
};

CFallbackFileChooser::CLeftChecks& CFallbackFileChooser::leftChecks()
{
    static CLeftChecks left;
    return left;
}

void CFallbackFileChooser::askHelp(CHelpCheck& check)
{
    std::string help;
    bool answered = false;
    CChild child;
    if (child.process.start(check.executable, {check.program == Program::Zenity ? "--help-general" : "--help"},
                            child.fd)) {
        // Read until the help ends; past kHelpGiveUpMs it is given up.
        const auto start = std::chrono::steady_clock::now();
        bool ended = false, stopped = false;
        for (;;) {
            const int64_t elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            if (elapsed >= kHelpGiveUpMs)
                break;
            struct pollfd ready[2] = {{child.fd, POLLIN, 0}, {check.stop[0], POLLIN, 0}};
            if (::poll(ready, 2, int(kHelpGiveUpMs - elapsed)) < 0 && errno != EINTR)
                break;
            if (ready[1].revents != 0) {
                stopped = true;
                break;
            }
            if (ready[0].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(child.fd, buffer, sizeof buffer);
            if (n > 0) {
                help.append(buffer, size_t(n));
            } else if (n == 0) {
                ended = true;
                break;
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                break;
            }
        }
        ::close(child.fd);
        child.fd = -1;
        if (ended) {
            // The help is whole: the program is exiting on its own.
            answered = child.process.reap(kExitGraceMs, check.stop[0]) != CChildProcess::kNoExitStatus;
        } else {
            child.process.signal(stopped ? SIGKILL : SIGTERM);
            child.process.reap(kTerminateGraceMs);
        }
    }
    if (answered) {
        CKnownPrograms& known = knownPrograms();
        std::lock_guard<std::mutex> lock(known.mutex);
        known.programs[check.executable] = {check.stamp, optionsInHelp(check.program, help)};
    }
    {
        std::lock_guard<std::mutex> lock(check.mutex);
        check.finished = true;
    }
    check.tellLoop();
}

bool CFallbackFileChooser::startHelpCheck(Program program, const std::string& executable)
{
    auto check = std::make_unique<CHelpCheck>();
    check->program = program;
    check->executable = executable;
    if (!stampOf(executable, check->stamp) || ::pipe2(check->wake.data(), O_CLOEXEC | O_NONBLOCK) != 0 ||
        ::pipe2(check->stop.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    try {
        check->thread = std::thread(askHelp, std::ref(*check));
    } catch (const std::system_error&) {
        return false;
    }
    check_ = std::move(check);
    return true;
}

bool CFallbackFileChooser::watchHelpCheck()
{
    if (check_ == nullptr)
        return false;
    // A check that ended meanwhile has told already: the watch fires.
    if (check_->watch == CLoopHost::kNoWatch)
        check_->watch = host_.watchFd(check_->wake[0], [this] { onHelpCheck(); });
    return check_->watch != CLoopHost::kNoWatch;
}

void CFallbackFileChooser::collectHelpCheck()
{
    if (check_ != nullptr && check_->hasFinished())
        stopHelpCheck();
}


void CFallbackFileChooser::stopHelpCheck()
{
    if (check_ == nullptr)
        return;
    host_.unwatchFd(check_->watch);
    check_->watch = CLoopHost::kNoWatch;
    leftChecks().take(std::move(check_));
}

void CFallbackFileChooser::stopHelpCheckOfOther(const std::string& executable)
{
    CFileStampKey now{};
    if (check_ != nullptr && (check_->executable != executable || !stampOf(executable, now) || now != check_->stamp))
        stopHelpCheck();
}

void CFallbackFileChooser::onHelpCheck()
{
    if (check_ == nullptr)
        return;
    char buffer[64];
    while (::read(check_->wake[0], buffer, sizeof buffer) > 0) {}
    if (!check_->hasFinished())
        return;
    // Its options are kept when it answered; else the next dialog asks.
    stopHelpCheck();
    startWaiting();
}

void CFallbackFileChooser::onHelpWaitOver()
{
    // The dialogs waiting start without the options; the help may still
    // come for the next ones.
    if (check_ != nullptr)
        check_->lateSeen = true;
    startWaiting();
}

void CFallbackFileChooser::awaitHelp()
{
    if (helpWait_ != 0)
        return;
    CMainLoop::TimerId id = 0;
    if (CMainLoop::instance().addTimer(kHelpWaitMs / 1000.0, [this] { onHelpWaitOver(); }, id) == 0)
        helpWait_ = id;
    else
        onHelpWaitOver(); // no timer: no wait
}

void CFallbackFileChooser::endHelpWait()
{
    if (helpWait_ != 0)
        CMainLoop::instance().removeTimer(helpWait_);
    helpWait_ = 0;
}

void CFallbackFileChooser::startWaiting()
{
    endHelpWait();
    std::vector<CWaiting> waiting = std::move(waiting_);
    waiting_.clear();
    for (CWaiting& dialog : waiting) {
        CProgramOptions options;
        knownOptions(dialog.executable, options);
        if (!start(dialog.key, dialog.program, dialog.executable, dialog.request, options, dialog.done))
            completion_.post(std::move(dialog.done), CFileDialogCompletion::cancelled(kNoChooserNotice));
    }
}

bool CFallbackFileChooser::start(uint64_t key, Program program, const std::string& executable,
                                 const CFileDialogRequest& request, const CProgramOptions& options, FileDialogDone& done)
{
    CChild child;
    if (!child.process.start(executable, arguments(program, request, options), child.fd))
        return false;
    child.done = std::move(done);
    child.watch = host_.watchFd(child.fd, [this, key] { onReadable(key); });
    const bool watched = child.watch != CLoopHost::kNoWatch;
    children_.emplace(key, std::move(child));
    if (!watched)
        finish(key); // unreadable: ends as cancelled
    return true;
}

namespace {

// The program a dialog runs: zenity, else kdialog; empty when neither is
// on the search path.
std::string dialogProgram(CFallbackFileChooser::Program& program)
{
    program = CFallbackFileChooser::Program::Zenity;
    std::string executable = CFallbackFileChooser::findOnPath("zenity");
    if (executable.empty()) {
        program = CFallbackFileChooser::Program::Kdialog;
        executable = CFallbackFileChooser::findOnPath("kdialog");
    }
    return executable;
}

} // namespace

void CFallbackFileChooser::prepare()
{
    Program program = Program::Zenity;
    const std::string executable = dialogProgram(program);
    if (executable.empty())
        return;
    collectHelpCheck();
    stopHelpCheckOfOther(executable);
    CProgramOptions options;
    if (check_ == nullptr && !knownOptions(executable, options))
        startHelpCheck(program, executable);
}

bool CFallbackFileChooser::knowsOptions()
{
    collectHelpCheck();
    Program program = Program::Zenity;
    const std::string executable = dialogProgram(program);
    CProgramOptions options;
    return !executable.empty() && knownOptions(executable, options);
}

CFallbackFileChooser::Start CFallbackFileChooser::open(const CFileDialogRequest& request, FileDialogDone done,
                                                      uint64_t* key)
{
    Program program = Program::Zenity;
    const std::string executable = dialogProgram(program);
    if (executable.empty())
        return Start::NoProgram;

    const uint64_t opened = nextKey_++;
    // The options when the process knows them for this file; without them
    // while its help runs late. Else the dialog waits for the help, which
    // is asked beside the loop.
    if (waiting_.empty()) {
        collectHelpCheck();
        stopHelpCheckOfOther(executable);
    }
    CProgramOptions options;
    const bool known = knownOptions(executable, options);
    const bool late = check_ != nullptr && check_->lateSeen;
    const bool waits = !known && !late && (check_ != nullptr || startHelpCheck(program, executable)) &&
        watchHelpCheck();
    if (waits) {
        waiting_.push_back({opened, program, executable, request, std::move(done)});
        awaitHelp();
    } else if (!start(opened, program, executable, request, options, done)) {
        return Start::NoProgram;
    }
    if (key != nullptr)
        *key = opened;
    return Start::Started;
}

pid_t CFallbackFileChooser::processOf(uint64_t key) const
{
    auto it = children_.find(key);
    return it != children_.end() ? it->second.process.pid() : pid_t(-1);
}

void CFallbackFileChooser::onReadable(uint64_t key)
{
    auto it = children_.find(key);
    if (it == children_.end())
        return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(it->second.fd, buffer, sizeof buffer);
        if (n > 0) {
            it->second.output.append(buffer, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return; // more to come
        break;      // end of output (or a read error)
    }
    finish(key);
}

void CFallbackFileChooser::finish(uint64_t key)
{
    auto it = children_.find(key);
    if (it == children_.end())
        return;
    CChild& child = it->second;
    stopWatching(child);

    // The output is complete: the child is exiting. Its status when it has
    // ended (or is gone: the host ignores SIGCHLD); else its end is watched
    // and it is killed after kExitGraceMs.
    const int status = child.process.poll();
    if (status != CChildProcess::kRunning) {
        complete(key, status);
        return;
    }
    if (!watchExit(child, kExitGraceMs, [this, key](int ended) { complete(key, ended); }))
        complete(key, child.process.reap(kExitGraceMs)); // no way to hear of its end beside the loop
}

bool CFallbackFileChooser::watchExit(CChild& child, int graceMs, std::function<void(int)> ended)
{
    if (child.process.exitDescriptor() < 0)
        return false;
    // The child stays in its node of children_ or ending_ while watched.
    const CChildProcess* process = &child.process;
    child.exitWatch = host_.watchFd(process->exitDescriptor(), [process, ended = std::move(ended)] {
        const int status = process->poll();
        if (status != CChildProcess::kRunning)
            ended(status);
    });
    if (child.exitWatch == CLoopHost::kNoWatch ||
        CMainLoop::instance().addTimer(graceMs / 1000.0, [process] { process->signal(SIGKILL); }, child.killTimer) !=
                0) {
        unwatchExit(child);
        return false;
    }
    return true;
}

void CFallbackFileChooser::unwatchExit(CChild& child)
{
    host_.unwatchFd(child.exitWatch);
    child.exitWatch = CLoopHost::kNoWatch;
    if (child.killTimer != 0)
        CMainLoop::instance().removeTimer(child.killTimer);
    child.killTimer = 0;
}

void CFallbackFileChooser::complete(uint64_t key, int status)
{
    auto it = children_.find(key);
    if (it == children_.end())
        return;
    CChild child = std::move(it->second);
    children_.erase(it);
    unwatchExit(child);

    // When the host ignores SIGCHLD the status is gone; the output then
    // decides.
    const bool confirmed = status == 0 || status == CChildProcess::kGone;
    CFileDialogResult result;
    size_t start = 0;
    while (confirmed && start < child.output.size()) {
        size_t end = child.output.find('\n', start);
        if (end == std::string::npos)
            end = child.output.size();
        if (end > start)
            result.paths.push_back(child.output.substr(start, end - start));
        start = end + 1;
    }
    result.cancelled = result.paths.empty();
    completion_.post(std::move(child.done), std::move(result));
}

void CFallbackFileChooser::close(uint64_t key)
{
    // A dialog still waiting for its program's help has no process yet.
    for (auto w = waiting_.begin(); w != waiting_.end(); ++w) {
        if (w->key != key)
            continue;
        FileDialogDone done = std::move(w->done);
        waiting_.erase(w);
        if (waiting_.empty())
            endHelpWait();
        completion_.post(std::move(done), CFileDialogCompletion::cancelled());
        return;
    }
    auto it = children_.find(key);
    if (it == children_.end())
        return;
    CChild child = std::move(it->second);
    children_.erase(it);
    FileDialogDone done = std::move(child.done);
    stopWatching(child);
    child.process.signal(SIGTERM);
    // Its end is heard of beside the loop; killed when it goes on.
    CChild& ending = ending_[key];
    ending.process = std::move(child.process);
    if (!watchExit(ending, kTerminateGraceMs, [this, key](int) { forgetEnding(key); })) {
        ending.process.reap(kTerminateGraceMs);
        ending_.erase(key);
    }
    completion_.post(std::move(done), CFileDialogCompletion::cancelled());
}

void CFallbackFileChooser::forgetEnding(uint64_t key)
{
    auto it = ending_.find(key);
    if (it == ending_.end())
        return;
    unwatchExit(it->second);
    ending_.erase(it);
}

void CFallbackFileChooser::stopWatching(CChild& child)
{
    host_.unwatchFd(child.watch);
    child.watch = CLoopHost::kNoWatch;
    if (child.fd >= 0)
        ::close(child.fd);
    child.fd = -1;
    unwatchExit(child);
}

void CFallbackFileChooser::end(CChild& child)
{
    stopWatching(child);
    child.process.signal(SIGTERM);
    child.process.reap(kTerminateGraceMs);
}

void CFallbackFileChooser::closeAll()
{
    stopHelpCheck();
    endHelpWait();
    waiting_.clear();
    for (auto& [key, child] : children_)
        end(child);
    children_.clear();
    // Those already asked to end: no loop to hear of it any more.
    for (auto& [key, child] : ending_) {
        unwatchExit(child);
        child.process.signal(SIGKILL);
        child.process.reap(kTerminateGraceMs);
    }
    ending_.clear();
    completion_.dropAll();
}

} // namespace zel
