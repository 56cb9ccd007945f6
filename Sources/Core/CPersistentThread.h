#pragma once
// A worker thread that outlives the pools it serves: it sleeps until a pool
// starts it, runs its current task once, reports back to the pool and sleeps
// again. Between pools it waits in the process-wide list of idle workers
// (linked through `next`); deleting a worker deletes the rest of that list.

#include "Core/CThread.h"
#include "Core/CWorkerThread.h"

namespace zel {

class CWorkerThreadPool;

class CPersistentThreadBase : public CThread {
public:
    using CThread::CThread;
    // Wakes the thread to run its task once.
    virtual void start() = 0;
};

class CPersistentThread : public CPersistentThreadBase {
public:
    CPersistentThread();
    ~CPersistentThread() override;

    CError* run() override;
    // Marks the worker busy (under its pool's lock) and wakes it.
    void start() override;

    CPersistentThread* next = nullptr; // owned: the next idle worker
    CWorkerThreadPool* pool = nullptr; // the pool it is lent to
    CWorkerThread* task = nullptr;     // owned: the current task
    uint8_t busy = 0;                  // guarded by the pool's lock
    uint8_t started = 0;               // the current task was started (owner's side)

    // Worker threads whose body is running, process-wide.
    static int32_t liveCount();
};

} // namespace zel
