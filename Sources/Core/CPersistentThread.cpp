/*
 * Runs the loop of a worker: start() sets busy under the pool's lock and signals, the thread wakes
 * in run(), stores the task's outcome in the task itself and reports to the pool. The loop ends
 * once waitSignal() returns false.
 */
#include "Core/CPersistentThread.h"

#include "Core/CWorkerThreadPool.h"

#include <atomic>

namespace zel {

namespace {

std::atomic<int32_t> gLiveWorkers{0};

} // namespace

CPersistentThread::CPersistentThread() : CPersistentThreadBase(CString("worker-thread"))
{
}

CPersistentThread::~CPersistentThread()
{
    // This thread's body reads the fields below: end it first.
    stopThread();
    delete next;
    delete task;
}

CError* CPersistentThread::run()
{
    gLiveWorkers.fetch_add(1, std::memory_order_relaxed);
    while (waitSignal()) {
        if (task != nullptr)
            task->result = task->run();
        pool->workerDone(this);
    }
    gLiveWorkers.fetch_sub(1, std::memory_order_relaxed);
    return nullptr;
}

void CPersistentThread::start()
{
    {
        // Set before the signal, so that busy is already 1 when the woken thread reports to the
        // pool.
        std::lock_guard<CShortLock> lock(pool->lock_);
        busy = 1;
    }
    started = 1;
    signal();
}

int32_t CPersistentThread::liveCount()
{
    return gLiveWorkers.load(std::memory_order_relaxed);
}

} // namespace zel
