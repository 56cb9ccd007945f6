/*
 * Spawns a program with its output on a pipe, then watches, signals and reaps it through a pidfd,
 * or through its process id where no descriptor could be had. `start` sets the state that `poll`
 * and `signal` read; `reap` is built from those two. A child is to be reaped with `poll` or `reap`
 * before the object is reused, moved onto or destroyed, since those only close the descriptor and
 * forget the id: they neither kill nor wait.
 */
#include "Platform/Portal/CChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace zel {

namespace {

constexpr int kReapPauseMs = 2;

int statusOf(const siginfo_t& info)
{
    // `si_status` is an exit status only for CLD_EXITED; for a killed child it holds the signal
    // number, which must not pass for one.
    return info.si_code == CLD_EXITED ? info.si_status : CChildProcess::kNoExitStatus;
}

} // namespace

CChildProcess::~CChildProcess()
{
    release();
}

// The source is left as if default-constructed, so its destructor cannot close the descriptor that
// moved here.
CChildProcess::CChildProcess(CChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), pidfd_(std::exchange(other.pidfd_, -1)),
      gone_(std::exchange(other.gone_, false))
{
}

CChildProcess& CChildProcess::operator=(CChildProcess&& other) noexcept
{
    if (this != &other) {
        release();
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::exchange(other.pidfd_, -1);
        gone_ = std::exchange(other.gone_, false);
    }
    return *this;
}

void CChildProcess::release()
{
    if (pidfd_ >= 0)
        ::close(pidfd_);
    pidfd_ = -1;
    pid_ = -1;
    gone_ = false;
}

bool CChildProcess::start(const std::string& executable, const std::vector<std::string>& args, int& output)
{
    release();
    int pipeFds[2];
    // Close-on-exec keeps both ends out of other programs the host starts; a leaked writing end
    // would hold off end-of-file. The child's copy on descriptor 1, made by dup2, lacks the flag
    // and survives the exec.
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
    output = pipeFds[0];
    pid_ = pid;
    // Until it is reaped its id is its own; a child that already ended
    // unreaped (a zombie) still gives a descriptor.
    pidfd_ = int(::syscall(SYS_pidfd_open, pid, 0));
    // ESRCH marks the child as gone, so the id is not used again. Other errors, such as ENOSYS,
    // leave `pid_` as the way to reach it.
    if (pidfd_ < 0) {
        gone_ = errno == ESRCH; // ended and reaped by the kernel already
        pidfd_ = -1;
    }
    return true;
}

int CChildProcess::poll() const
{
    if (gone_)
        return kGone;
    if (pidfd_ >= 0) {
        for (;;) {
            // With WNOHANG, waitid also returns 0 when nothing has ended; the zeroed `info` then
            // shows `si_pid` 0. A successful wait reaps the child, so its status is given once and
            // a later `poll` gets kGone.
            siginfo_t info{};
            if (::waitid(idtype_t(P_PIDFD), id_t(pidfd_), &info, WEXITED | WNOHANG) == 0)
                return info.si_pid == 0 ? kRunning : statusOf(info);
            if (errno != EINTR)
                return kGone;
        }
    }
    if (pid_ <= 0)
        return kGone;
    for (;;) {
        int status = 0;
        const pid_t waited = ::waitpid(pid_, &status, WNOHANG);
        if (waited == pid_)
            return WIFEXITED(status) ? WEXITSTATUS(status) : kNoExitStatus;
        if (waited == 0)
            return kRunning;
        if (errno != EINTR)
            return kGone;
    }
}

void CChildProcess::signal(int signal) const
{
    if (gone_)
        return;
    if (pidfd_ >= 0)
        ::syscall(SYS_pidfd_send_signal, pidfd_, signal, nullptr, 0);
    else if (pid_ > 0)
        ::kill(pid_, signal);
}

int CChildProcess::reap(int graceMs, int stopFd) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    for (;;) {
        // Polling precedes the deadline check, so a child that has already ended gives its status
        // even with `graceMs` 0. With 5 ms of grace it is polled at about 0, 2 and 4 ms and killed
        // at about 6.
        const int status = poll();
        if (status != kRunning)
            return status;
        bool stopped = false;
        if (stopFd >= 0) {
            struct pollfd stop = {stopFd, POLLIN, 0};
            // This wait doubles as the pause between polls.
            stopped = ::poll(&stop, 1, kReapPauseMs) > 0;
        } else {
            const struct timespec pause {
                0, kReapPauseMs * 1000000L
            };
            ::nanosleep(&pause, nullptr);
        }
        if (stopped || std::chrono::steady_clock::now() >= end) {
            signal(SIGKILL);
            // Killed: it ends at once (a zombie until reaped here).
            while (poll() == kRunning) {
                const struct timespec pause {
                    0, kReapPauseMs * 1000000L
                };
                ::nanosleep(&pause, nullptr);
            }
            return kNoExitStatus;
        }
    }
}

} // namespace zel
