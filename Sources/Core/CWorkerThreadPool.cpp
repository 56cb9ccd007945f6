/*
 * Lends persistent worker threads to a pool, one task per worker, and collects the task errors.
 * `addTask` takes a worker from the process-wide idle list or starts a new one, `startTasks` sets
 * the workers going, `waitForWorkers` sleeps until none is busy, and `finish` deletes the tasks
 * and puts the workers back on the list. Owner and workers meet in the busy flags and `waiting_`,
 * both under `lock_`, and in `signalled_`, under `mutex_` with the condition variable.
 */
#include "Core/CWorkerThreadPool.h"

#include "Core/CNeverDestroyed.h"

#include <atomic>

namespace zel {

namespace {

// The workers that no pool uses, linked through their `next`. Never
// destroyed: `deleteIdleWorkers` in the library's teardown ends them.
struct CIdleWorkers {
    CIdleWorkers() { CThread::keepNamesAlive(); }

    std::recursive_mutex mutex;
    CPersistentThread* head = nullptr;
};

CIdleWorkers& idleWorkers()
{
    static CNeverDestroyed<CIdleWorkers> list;
    return list.get();
}

// A plain tally that orders no other data, so relaxed access is enough.
std::atomic<uint64_t> gTasksAdded{0};

} // namespace

CWorkerThreadPool::~CWorkerThreadPool()
{
    finish();
}

CError* CWorkerThreadPool::addTask(CWorkerThread* task)
{
    CPersistentThread* worker;
    {
        // The list mutex covers only the unlinking, so other pools are not held up while a thread
        // is being created below.
        CIdleWorkers& idle = idleWorkers();
        std::lock_guard<std::recursive_mutex> lock(idle.mutex);
        worker = idle.head;
        if (worker != nullptr) {
            idle.head = worker->next;
            worker->next = nullptr;
        }
    }
    if (worker == nullptr) {
        worker = new CPersistentThread();
        // The worker joins `threads_` only further down, so a failure here leaves the pool as it
        // was.
        if (CError* error = worker->runThread(false)) {
            delete worker;
            delete task;
            return CError::add(error, __FILE__, 222);
        }
    }
    gTasksAdded.fetch_add(1, std::memory_order_relaxed);
    task->thread = worker;
    worker->pool = this;
    // `finish` leaves `task` null, so for a worker from the idle list this deletes nothing.
    delete worker->task;
    worker->task = task;
    worker->started = 0;
    threads_.add(worker);
    return nullptr;
}

void CWorkerThreadPool::startTasks()
{
    // Workers already marked as started are skipped, so `run` can follow an earlier `startTasks`
    // and start only the tasks added since.
    for (CPersistentThread* worker : threads_)
        if (!worker->started)
            worker->start();
}

int32_t CWorkerThreadPool::withdrawUnbegun()
{
    int32_t withdrawn = 0;
    for (CPersistentThread* worker : threads_) {
        // A worker whose start is still pending has not passed its wait: with
        // the signal taken back it stays asleep, and its busy flag is ours.
        if (!worker->started || !worker->withdrawSignal())
            continue;
        std::lock_guard<CShortLock> lock(lock_);
        // `started` stays set, so a later `startTasks` passes over this worker too. With the busy
        // flag down and no result, `waitForWorkers` counts it as done, and its task lives on until
        // `finish` deletes it.
        worker->busy = 0;
        ++withdrawn;
    }
    return withdrawn;
}

bool CWorkerThreadPool::hasBusyWorkers()
{
    std::lock_guard<CShortLock> lock(lock_);
    for (CPersistentThread* worker : threads_)
        if (worker->busy)
            return true;
    return false;
}

CError* CWorkerThreadPool::run(bool returnErrors)
{
    startTasks();
    return waitForWorkers(returnErrors ? Errors::kReturnFirst : Errors::kLog);
}

CError* CWorkerThreadPool::runAll(bool wait)
{
    startTasks();
    return wait ? waitForWorkers(Errors::kKeepFirst) : nullptr;
}

// Each round scans all workers under `lock_`, takes the results of those that are done, and sleeps
// if some are still busy. The "first" error is the first one a scan meets: if workers 0 and 1 have
// both failed by then, worker 0's error wins even if worker 1 failed earlier.
CError* CWorkerThreadPool::waitForWorkers(Errors errors)
{
    CError* first = nullptr;
    for (;;) {
        int32_t busy = 0;
        lock_.lock();
        for (CPersistentThread* worker : threads_) {
            if (worker->busy) {
                ++busy;
                continue;
            }
            CWorkerThread* task = worker->task;
            if (task == nullptr || task->result == nullptr)
                continue;
            CError* error = task->result;
            // Taking the error out of the task hands it to this function; otherwise the next scan
            // would report it again and the task's destructor would release it a second time.
            task->result = nullptr;
            if (errors == Errors::kReturnFirst) {
                lock_.unlock();
                // The other workers may still be running; their errors stay in their tasks for a
                // later wait, at the latest the one in `finish`.
                return CError::add(error, __FILE__, 52);
            }
            if (errors == Errors::kKeepFirst && first == nullptr)
                first = CError::add(error, __FILE__, 52);
            else
                CError::logAndRelease(error);
        }
        if (busy == 0) {
            waiting_ = 0;
            lock_.unlock();
            return first;
        }
        // Set under the same hold of `lock_` as the scan, so a worker that finishes after the
        // unlock sees it and signals. Set any later, that finish could go unnoticed and the owner
        // would sleep on.
        waiting_ = 1;
        lock_.unlock();
        std::unique_lock<std::mutex> wait(mutex_);
        // Testing `signalled_` covers a signal sent before the wait began as well as a spurious
        // wake-up.
        condition_.wait(wait, [this] { return signalled_ != 0; });
        signalled_ = 0;
    }
}

void CWorkerThreadPool::workerDone(CPersistentThread* worker)
{
    bool wake = false;
    {
        std::lock_guard<CShortLock> lock(lock_);
        worker->busy = 0;
        wake = waiting_ != 0;
        // Only the first worker to finish after the owner's scan sends the signal. A second one
        // finishing before the owner looks again needs none, because the new scan reads its busy
        // flag.
        waiting_ = 0;
    }
    // Signalled after letting go of the busy flags' lock, so that the owner
    // does not wake up into a lock that this thread still holds.
    if (wake) {
        std::lock_guard<std::mutex> signalLock(mutex_);
        signalled_ = 1;
        condition_.notify_one();
    }
}

void CWorkerThreadPool::finish()
{
    // Tasks that were never started are not run now: they are deleted.
    CError::logAndRelease(waitForWorkers(Errors::kLog));
    CIdleWorkers& idle = idleWorkers();
    for (CPersistentThread* worker : threads_) {
        delete worker->task;
        worker->task = nullptr;
        worker->pool = nullptr;
        worker->started = 0;
        // The worker's fields are reset before it is linked in, because another pool may take it
        // as soon as this mutex is free.
        std::lock_guard<std::recursive_mutex> lock(idle.mutex);
        worker->next = idle.head;
        idle.head = worker;
    }
    // With the array empty, a second `finish`, such as the destructor's after an explicit call,
    // finds nothing to wait for or return.
    threads_.clear();
}

void CWorkerThreadPool::deleteIdleWorkers()
{
    CIdleWorkers& idle = idleWorkers();
    CPersistentThread* head;
    {
        std::lock_guard<std::recursive_mutex> lock(idle.mutex);
        // The list is detached first so that the threads end outside the mutex. Workers still lent
        // to a pool are not on it and are left alone.
        head = idle.head;
        idle.head = nullptr;
    }
    delete head;
}

int32_t CWorkerThreadPool::idleWorkerCount()
{
    CIdleWorkers& idle = idleWorkers();
    std::lock_guard<std::recursive_mutex> lock(idle.mutex);
    int32_t n = 0;
    for (CPersistentThread* w = idle.head; w != nullptr; w = w->next)
        ++n;
    return n;
}

uint64_t CWorkerThreadPool::tasksAdded()
{
    return gTasksAdded.load(std::memory_order_relaxed);
}

} // namespace zel
