#pragma once
// Runs a set of tasks on persistent worker threads. The owner adds the tasks
// (`addTask`), starts them (each worker's `start`, or `startTasks`), does its
// own share of the work and then waits with `run`; the destructor finishes:
// it waits for what is still running, deletes the tasks and returns the
// workers to the process-wide idle list, so that the next pool creates no
// thread. One owner thread uses a pool; it is not shared.

#include "Core/CArray.h"
#include "Core/CError.h"
#include "Core/CPersistentThread.h"
#include "Core/CShortLock.h"

#include <condition_variable>
#include <mutex>

namespace zel {

class CWorkerThreadPool {
public:
    CWorkerThreadPool() = default;
    ~CWorkerThreadPool();
    CWorkerThreadPool(const CWorkerThreadPool&) = delete;
    CWorkerThreadPool& operator=(const CWorkerThreadPool&) = delete;

    // Lends an idle worker (or a new one named "worker-thread") to this pool
    // and gives it the task, which the worker then owns. When no thread can be
    // started the error is returned and the task is deleted.
    CError* addTask(CWorkerThread* task);
    // Starts every task of the pool that is not started yet.
    void startTasks();
    // Takes back every started task whose worker has not woken for it yet:
    // that task never runs and its worker never reports to this pool. For an
    // owner that has itself taken the last piece of a shared queue of work,
    // so that it does not wait for a worker to wake only to find nothing.
    // Returns how many were taken back.
    int32_t withdrawUnbegun();
    // Whether a started worker has not reported back yet; waits for nothing.
    bool hasBusyWorkers();
    // Starts the tasks not yet started and waits until no worker is busy.
    // With `returnErrors` the first task error found is returned at once,
    // without waiting for the rest; without it, task errors are logged and
    // released and null is returned.
    CError* run(bool returnErrors);
    // Starts the tasks not yet started and, with `wait`, waits until every
    // task has finished; returns the first task error (later ones are logged
    // and released). Without `wait` it only starts them.
    CError* runAll(bool wait);
    // Waits for every started task (logging their errors), deletes the tasks
    // and returns the workers to the idle list; the pool is empty afterwards.
    void finish();

    int32_t count() const { return threads_.count(); }
    CPersistentThread* thread(int32_t i) const { return threads_[i]; }

    // Ends every idle worker thread (the list is taken out under its mutex and
    // deleted). Pools made afterwards start new threads.
    static void deleteIdleWorkers();
    static int32_t idleWorkerCount();
    // Tasks handed to workers by every pool of the process so far: what a
    // piece of work cost in hand-offs to other threads.
    static uint64_t tasksAdded();

private:
    friend class CPersistentThread;
    enum class Errors { kLog, kReturnFirst, kKeepFirst };

    CError* waitForWorkers(Errors errors);
    // Called by a worker whose task has returned.
    void workerDone(CPersistentThread* worker);

    CShortLock lock_; // busy flags and waiting
    CArray<CPersistentThread*, 8> threads_;
    std::mutex mutex_;
    std::condition_variable condition_;
    uint8_t signalled_ = 0; // guarded by mutex_
    uint8_t waiting_ = 0;   // guarded by lock_
};

} // namespace zel
