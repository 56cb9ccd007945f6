#pragma once
// One thread at a time per child (the main thread, or the help check's).
//
// A chooser program run as a child process, held by its process descriptor
// (a pidfd, taken as it starts): it is signalled and waited for through the
// descriptor, never by its process id. Where a host ignores SIGCHLD the
// kernel reaps the child as it ends, and its id may then belong to another
// process. Only a kernel without process descriptors has it done by the id.

#include <string>
#include <sys/types.h>
#include <vector>

namespace zel {

class CChildProcess {
public:
    // What `poll` and `reap` answer besides an exit status.
    static constexpr int kNoExitStatus = -1; // ended by a signal, or killed here
    static constexpr int kGone = -2;         // reaped elsewhere (the host ignores SIGCHLD)
    static constexpr int kRunning = -3;

    CChildProcess() = default;
    ~CChildProcess();
    CChildProcess(CChildProcess&& other) noexcept;
    CChildProcess& operator=(CChildProcess&& other) noexcept;
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // Runs `executable` with `args`, its input from /dev/null, its errors to
    // /dev/null and its output into a pipe whose reading end (non-blocking,
    // close-on-exec) goes to `output`. False when it could not be started.
    bool start(const std::string& executable, const std::vector<std::string>& args, int& output);

    pid_t pid() const { return pid_; }
    // The descriptor that becomes readable once the child ended; -1 when
    // there is none.
    int exitDescriptor() const { return pidfd_; }

    // Its exit status once it ended (then reaped), kNoExitStatus when a
    // signal ended it, kGone when it was reaped elsewhere, kRunning while it
    // runs.
    int poll() const;
    // Sends `signal` to the child while it is there.
    void signal(int signal) const;
    // Waits up to `graceMs` for it to end and kills it when it does not (at
    // once when `stopFd` turns readable meanwhile); answers as `poll`.
    int reap(int graceMs, int stopFd = -1) const;

private:
    void release();

    pid_t pid_ = -1;
    int pidfd_ = -1;
    bool gone_ = false; // it ended and was reaped elsewhere before its descriptor was taken
};

} // namespace zel
