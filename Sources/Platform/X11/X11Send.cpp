/*
 * Blocks SIGPIPE in the calling thread while a guard lives. The state is kept per thread with a
 * depth count, so only the outermost guard changes the mask. Its end takes away a signal raised
 * meanwhile before it restores the mask; the other order would deliver it. Threads share only the
 * counter.
 */
#include "Platform/X11/X11Send.h"

#include <atomic>
#include <csignal>
#include <ctime>
#include <pthread.h>

namespace zel {

namespace {

struct CSigPipeBlockState {
    int depth = 0;
    bool wasBlocked = false;   // the thread's mask blocked SIGPIPE already
    bool wasPending = false;   // one was pending already (not ours)
    sigset_t previous;
};

thread_local CSigPipeBlockState gSigPipeBlock;
std::atomic<unsigned long> gSigPipesConsumed{0};

sigset_t sigPipeSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

bool sigPipePending()
{
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

} // namespace

CNoSigPipe::CNoSigPipe()
{
    if (gSigPipeBlock.depth++ > 0)
        return;
    const sigset_t pipe = sigPipeSet();
    pthread_sigmask(SIG_BLOCK, &pipe, &gSigPipeBlock.previous);
    gSigPipeBlock.wasBlocked = sigismember(&gSigPipeBlock.previous, SIGPIPE) == 1;
    gSigPipeBlock.wasPending = sigPipePending();
}

CNoSigPipe::~CNoSigPipe()
{
    if (--gSigPipeBlock.depth > 0)
        return;
    if (!gSigPipeBlock.wasPending && sigPipePending()) {
        const sigset_t pipe = sigPipeSet();
        const timespec now{0, 0};
        // The zero timeout makes this a poll: the destructor does not wait if the signal is gone
        // by now.
        if (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE)
            gSigPipesConsumed.fetch_add(1, std::memory_order_relaxed);
    }
    if (!gSigPipeBlock.wasBlocked)
        pthread_sigmask(SIG_SETMASK, &gSigPipeBlock.previous, nullptr);
}

unsigned long CNoSigPipe::consumed()
{
    return gSigPipesConsumed.load(std::memory_order_relaxed);
}

} // namespace zel
