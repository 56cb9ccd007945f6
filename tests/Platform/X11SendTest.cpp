// Writing to an X server that died without SIGPIPE: a write to a socket whose
// peer is gone ends a host that keeps the signal's default action, unless
// CNoSigPipe blocks it around the write; the host's own mask and a signal
// pending before are left as they were. Each case runs in a child process.
#include "Platform/X11/X11Send.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zel {
namespace {

enum class Exit : int { Fine = 0, NoBrokenPipe = 2, MaskChanged = 3, PendingChanged = 4 };

// A write to a socket whose peer closed, as to a server that died; true
// when it failed with EPIPE.
bool writeToClosedPeer()
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return false;
    close(fds[1]);
    const char byte = 0;
    const bool broken = write(fds[0], &byte, 1) < 0 && errno == EPIPE;
    close(fds[0]);
    return broken;
}

bool sigPipeBlocked()
{
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGPIPE) == 1;
}

bool sigPipePending()
{
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
}

void blockSigPipe()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

TEST(X11SendDeathTest, AWriteToADeadPeerSignalsOnlyOutsideTheGuard)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // What the guard is for: the host dies of the write.
    EXPECT_EXIT(
        {
            std::signal(SIGPIPE, SIG_DFL);
            writeToClosedPeer();
            std::_Exit(int(Exit::Fine));
        },
        ::testing::KilledBySignal(SIGPIPE), "");

    struct CHost {
        const char* what;
        bool blocks;     // the host blocks SIGPIPE itself
        bool hasPending; // and one is pending already
    };
    const CHost hosts[] = {
        {"the default action, unblocked", false, false},
        {"SIGPIPE blocked by the host", true, false},
        {"SIGPIPE blocked and one pending", true, true},
    };
    for (const CHost& host : hosts) {
        SCOPED_TRACE(host.what);
        EXPECT_EXIT(
            {
                std::signal(SIGPIPE, SIG_DFL);
                if (host.blocks)
                    blockSigPipe();
                if (host.hasPending)
                    pthread_kill(pthread_self(), SIGPIPE);
                {
                    CNoSigPipe outer;
                    {
                        CNoSigPipe inner; // nested: only the outermost acts
                        if (!writeToClosedPeer())
                            std::_Exit(int(Exit::NoBrokenPipe));
                    }
                    if (!writeToClosedPeer())
                        std::_Exit(int(Exit::NoBrokenPipe));
                }
                if (sigPipeBlocked() != host.blocks)
                    std::_Exit(int(Exit::MaskChanged));
                if (sigPipePending() != host.hasPending)
                    std::_Exit(int(Exit::PendingChanged));
                std::_Exit(int(Exit::Fine));
            },
            ::testing::ExitedWithCode(int(Exit::Fine)), "");
    }
}

} // namespace
} // namespace zel
