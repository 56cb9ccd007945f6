#include "Platform/Portal/CLinkOpener.h"

#include "Platform/CMainLoop.h"
#include "Platform/Portal/CChildProcess.h"
#include "Platform/Portal/CFallbackFileChooser.h"

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace zel {

namespace {

// Run by /bin/sh -c with the opener as $0 and the address as $1: the
// opener in the background, without input and with its output dropped; its
// exit status goes to the shell's standard output, the pipe.
constexpr char kScript[] = "( \"$0\" \"$1\" </dev/null >/dev/null 2>&1; echo $? ) &";
// The shell forks its background part and exits: this is far beyond that.
constexpr int kShellEndMs = 5000;

} // namespace

CLinkOpener::CLinkOpener(CLoopHost& host) : CLinkOpener(host, COptions{})
{
}

CLinkOpener::CLinkOpener(CLoopHost& host, COptions options)
    : host_(host), options_(options), alive_(std::make_shared<bool>(true))
{
}

CLinkOpener::~CLinkOpener()
{
    // A background shell that writes later meets a closed pipe and ends.
    for (auto& [key, run] : runs_) {
        host_.unwatchFd(run.watch);
        ::close(run.fd);
    }
    *alive_ = false;
}

UrlOpenOutcome CLinkOpener::outcomeOfStatus(const std::string& text)
{
    const size_t end = text.find_first_of("\r\n");
    return text.substr(0, end) == "0" ? UrlOpenOutcome::Opened : UrlOpenOutcome::Failed;
}

void CLinkOpener::post(UrlOpenDone done, UrlOpenOutcome outcome)
{
    if (!done)
        return;
    CMainLoop::instance().post([alive = std::weak_ptr<bool>(alive_), done = std::move(done), outcome] {
        const std::shared_ptr<bool> still = alive.lock();
        if (still && *still)
            done(outcome);
    });
}

void CLinkOpener::open(const std::string& url, UrlOpenDone done)
{
    const std::string program = CFallbackFileChooser::findOnPath(kProgram);
    CChildProcess shell;
    int output = -1;
    if (program.empty() || !shell.start("/bin/sh", {"-c", kScript, program, url}, output)) {
        post(std::move(done), UrlOpenOutcome::NoOpener);
        return;
    }
    // The shell only starts its background part: it ends at once. A host
    // that ignores SIGCHLD has it reaped already.
    shell.reap(kShellEndMs);
    const uint64_t key = nextKey_++;
    CRun& run = runs_[key];
    run.fd = output;
    run.done = std::move(done);
    run.started = std::chrono::steady_clock::now();
    run.watch = host_.watchFd(run.fd, [this, key] { onReadable(key); });
    if (run.watch == CLoopHost::kNoWatch) {
        // Not to be heard of: the opener runs, told as opened.
        ::close(run.fd);
        post(std::move(run.done), UrlOpenOutcome::Opened);
        runs_.erase(key);
    }
}

void CLinkOpener::onReadable(uint64_t key)
{
    auto it = runs_.find(key);
    if (it == runs_.end())
        return;
    CRun& run = it->second;
    char buffer[64];
    for (;;) {
        const ssize_t got = ::read(run.fd, buffer, sizeof buffer);
        if (got > 0) {
            // A status is a few digits; more is not read into memory.
            if (run.status.size() < sizeof buffer)
                run.status.append(buffer, size_t(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return;
        break; // the end of the pipe, or an error
    }
    host_.unwatchFd(run.watch);
    ::close(run.fd);
    UrlOpenOutcome outcome = outcomeOfStatus(run.status);
    if (std::chrono::steady_clock::now() - run.started > std::chrono::milliseconds(options_.failureWithinMs))
        outcome = UrlOpenOutcome::Opened;
    post(std::move(run.done), outcome);
    runs_.erase(it);
}

} // namespace zel
