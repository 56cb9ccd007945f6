#include "Platform/Portal/CFallbackFileChooser.h"

#include "Platform/Portal/CChooserRequest.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace zel {

namespace {

// How long a child may take to end: after its output closed, and after it
// was asked to terminate. Then it is killed.
constexpr int kExitGraceMs = 1000;
constexpr int kTerminateGraceMs = 200;
// How long a program may take to print its help (a toolkit starting up).
constexpr int kHelpWaitMs = 3000;
// What `reap` answers besides an exit status.
constexpr int kNoExitStatus = -1; // ended by a signal, or killed here
constexpr int kStatusGone = -2;   // reaped elsewhere (the host ignores SIGCHLD)

// Waits up to `graceMs` for the child to end, killing it when it does not;
// returns its exit status or one of the two answers above.
int reap(pid_t pid, int graceMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    for (;;) {
        int status = 0;
        const pid_t waited = ::waitpid(pid, &status, WNOHANG);
        if (waited == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : kNoExitStatus;
        if (waited < 0 && errno != EINTR)
            return kStatusGone;
        if (waited == 0 && std::chrono::steady_clock::now() >= end) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            return kNoExitStatus;
        }
        const struct timespec pause {
            0, 2000000
        };
        ::nanosleep(&pause, nullptr);
    }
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

CFallbackFileChooser::CProgramOptions CFallbackFileChooser::optionsOf(Program program, const std::string& executable)
{
    struct stat info {};
    if (::stat(executable.c_str(), &info) != 0)
        return {};
    const int64_t modified = int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    auto it = known_.find(executable);
    if (it != known_.end() && it->second.modified == modified && it->second.size == int64_t(info.st_size))
        return it->second.options;

    CKnownProgram known{modified, int64_t(info.st_size), {}};
    CChild child;
    if (spawn(executable, {program == Program::Zenity ? "--help-general" : "--help"}, child)) {
        // Read until the help ends, at most kHelpWaitMs.
        std::string help;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHelpWaitMs);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                break;
            struct pollfd ready {
                child.fd, POLLIN, 0
            };
            if (::poll(&ready, 1, int(left)) < 0 && errno != EINTR)
                break;
            char buffer[4096];
            const ssize_t n = ::read(child.fd, buffer, sizeof buffer);
            if (n > 0)
                help.append(buffer, size_t(n));
            else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                break;
        }
        ::close(child.fd);
        ::kill(child.pid, SIGTERM);
        reap(child.pid, kTerminateGraceMs);
        known.options = optionsInHelp(program, help);
    }
    known_[executable] = known;
    return known.options;
}

CFallbackFileChooser::Start CFallbackFileChooser::open(const CFileDialogRequest& request, FileDialogDone done,
                                                      uint64_t* key)
{
    Program program = Program::Zenity;
    std::string executable = findOnPath("zenity");
    if (executable.empty()) {
        program = Program::Kdialog;
        executable = findOnPath("kdialog");
    }
    if (executable.empty())
        return Start::NoProgram;

    const CProgramOptions options = optionsOf(program, executable);
    CChild child;
    if (!spawn(executable, arguments(program, request, options), child))
        return Start::NoProgram;
    const uint64_t started = nextKey_++;
    if (key != nullptr)
        *key = started;
    child.done = std::move(done);
    child.watch = host_.watchFd(child.fd, [this, started] { onReadable(started); });
    children_.emplace(started, std::move(child));
    if (children_[started].watch == CLoopHost::kNoWatch)
        finish(started); // unreadable: ends as cancelled
    return Start::Started;
}

pid_t CFallbackFileChooser::processOf(uint64_t key) const
{
    auto it = children_.find(key);
    return it != children_.end() ? it->second.pid : pid_t(-1);
}

bool CFallbackFileChooser::spawn(const std::string& executable, const std::vector<std::string>& args, CChild& child)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    // The toolkits' warnings would end up in the host's output.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int status = ::posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (status != 0) {
        ::close(pipeFds[0]);
        return false;
    }
    ::fcntl(pipeFds[0], F_SETFL, ::fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
    child.pid = pid;
    child.fd = pipeFds[0];
    return true;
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
    CChild child = std::move(it->second);
    children_.erase(it);
    host_.unwatchFd(child.watch);
    ::close(child.fd);

    // The output is complete: the child is exiting. When the host ignores
    // SIGCHLD the status is gone; the output then decides.
    const int status = reap(child.pid, kExitGraceMs);
    const bool confirmed = status == 0 || status == kStatusGone;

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
    auto it = children_.find(key);
    if (it == children_.end())
        return;
    CChild child = std::move(it->second);
    children_.erase(it);
    end(child);
    completion_.post(std::move(child.done), CFileDialogCompletion::cancelled());
}

void CFallbackFileChooser::end(CChild& child)
{
    host_.unwatchFd(child.watch);
    ::close(child.fd);
    ::kill(child.pid, SIGTERM);
    reap(child.pid, kTerminateGraceMs);
}

void CFallbackFileChooser::closeAll()
{
    for (auto& [key, child] : children_)
        end(child);
    children_.clear();
    completion_.dropAll();
}

} // namespace zel
