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

// How long a child may take to end after it was asked to terminate (after
// its output closed: kExitGraceMs). Then it is killed.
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
// of the process, by path and as the file was when asked. Made before the
// process's help checks (CHelpChecks), hence gone only after they were
// awaited as the module unloads.
struct CKnownPrograms {
    std::mutex mutex;
    std::map<std::string, std::pair<CFileStampKey, CFallbackFileChooser::CProgramOptions>> programs;
};

CKnownPrograms& knownPrograms()
{
    static CKnownPrograms known;
    return known;
}

void closeBoth(std::array<int, 2>& pipe)
{
    for (int& fd : pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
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
    closeBoth(wake_);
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

// A help check: its thread asks the program and tells the choosers that
// follow it (their wake pipes) when it is done.
struct CFallbackFileChooser::CHelpCheck {
    Program program = Program::Zenity;
    std::string executable;
    CFileStampKey stamp{}; // the file as it was before it was asked
    std::array<int, 2> stop{-1, -1}; // -> the thread, while it runs
    std::thread thread;

    std::mutex mutex; // guards what follows
    bool finished = false; // the thread is done (the options kept when the help came whole)
    std::vector<int> listeners; // the wake pipes of the choosers waiting for it

    ~CHelpCheck() { closeBoth(stop); }
    // The thread is done: the choosers waiting hear of it; it holds no
    // descriptor any more.
    void finish()
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        closeBoth(stop);
        for (const int fd : listeners)
            tell(fd);
        listeners.clear();
    }
    void stopThread()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!finished)
            tell(stop[1]);
    }
    // `fd` hears of the end (at once when it ended); until `unlisten`.
    void listen(int fd)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (finished)
            tell(fd);
        else
            listeners.push_back(fd);
    }
    void unlisten(int fd)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::erase(listeners, fd);
    }
    bool hasFinished()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return finished;
    }
    bool isOf(const std::string& path, const CFileStampKey& now) const { return executable == path && stamp == now; }

private:
    static void tell(int fd)
    {
        const char note = 1;
        while (::write(fd, &note, 1) < 0 && errno == EINTR) {}
    }
};

// The help checks of the process: one at a time per program file, followed
// by every chooser that needs its help, and left to end on their own when
// their choosers went. Each is joined once it has ended, at the next look;
// those still running when the module unloads are stopped and joined then,
// so that no thread runs its code afterwards.
class CFallbackFileChooser::CHelpChecks {
public:
    CHelpChecks() { knownPrograms(); } // gone after this
    ~CHelpChecks()
    {
        std::vector<std::shared_ptr<CHelpCheck>> checks;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            checks.swap(checks_);
        }
        for (const std::shared_ptr<CHelpCheck>& check : checks)
            check->stopThread();
        for (const std::shared_ptr<CHelpCheck>& check : checks)
            check->thread.join();
    }
    // The check of the program file as it is now still running; null when
    // none runs.
    std::shared_ptr<CHelpCheck> running(const std::string& executable, const CFileStampKey& now)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        collect();
        for (const std::shared_ptr<CHelpCheck>& check : checks_)
            if (check->isOf(executable, now))
                return check;
        return nullptr;
    }
    void add(std::shared_ptr<CHelpCheck> check)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        checks_.push_back(std::move(check));
    }
    void collectEnded()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        collect();
    }

private:
    void collect()
    {
        std::erase_if(checks_, [](const std::shared_ptr<CHelpCheck>& check) {
            if (!check->hasFinished())
                return false;
            check->thread.join(); // it has ended: at once
            return true;
        });
    }

    std::mutex mutex_;
    std::vector<std::shared_ptr<CHelpCheck>> checks_;
};

CFallbackFileChooser::CHelpChecks& CFallbackFileChooser::helpChecks()
{
    static CHelpChecks checks;
    return checks;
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
    check.finish();
}

bool CFallbackFileChooser::startHelpCheck(Program program, const std::string& executable)
{
    CFileStampKey now{};
    if (!stampOf(executable, now))
        return false;
    CHelpChecks& checks = helpChecks();
    std::shared_ptr<CHelpCheck> check = checks.running(executable, now);
    if (check == nullptr) {
        check = std::make_shared<CHelpCheck>();
        check->program = program;
        check->executable = executable;
        check->stamp = now;
        if (::pipe2(check->stop.data(), O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        try {
            check->thread = std::thread(askHelp, std::ref(*check));
        } catch (const std::system_error&) {
            return false;
        }
        checks.add(check);
    }
    check_ = std::move(check);
    helpLate_ = false;
    return true;
}

bool CFallbackFileChooser::watchHelpCheck()
{
    if (check_ == nullptr)
        return false;
    if (wakeWatch_ != CLoopHost::kNoWatch)
        return true;
    if (wake_[0] < 0 && ::pipe2(wake_.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    wakeWatch_ = host_.watchFd(wake_[0], [this] { onHelpCheck(); });
    if (wakeWatch_ == CLoopHost::kNoWatch)
        return false;
    // A check that ended meanwhile tells at once: the watch fires.
    check_->listen(wake_[1]);
    return true;
}

void CFallbackFileChooser::collectHelpCheck()
{
    if (check_ != nullptr && check_->hasFinished())
        stopHelpCheck();
}

void CFallbackFileChooser::stopHelpCheck()
{
    if (check_ != nullptr)
        check_->unlisten(wake_[1]);
    host_.unwatchFd(wakeWatch_);
    wakeWatch_ = CLoopHost::kNoWatch;
    if (wake_[0] >= 0) {
        char buffer[64];
        while (::read(wake_[0], buffer, sizeof buffer) > 0) {}
    }
    // The process's checks join it once it has ended.
    check_.reset();
    helpLate_ = false;
    helpChecks().collectEnded();
}

void CFallbackFileChooser::stopHelpCheckOfOther(const std::string& executable)
{
    CFileStampKey now{};
    if (check_ != nullptr && (!stampOf(executable, now) || !check_->isOf(executable, now)))
        stopHelpCheck();
}

void CFallbackFileChooser::onHelpCheck()
{
    if (check_ == nullptr || !check_->hasFinished())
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
        helpLate_ = true;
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
    const bool late = check_ != nullptr && helpLate_;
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
