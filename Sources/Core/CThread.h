#pragma once
// One operating-system thread with a signal (mutex, condition and flag)
// through which it is woken and stopped. The body, `run`, waits for work with
// `waitSignal` and returns when that reports stopping; an error record it
// returns ends in CSystem::showErrorAlert. Named threads are entered in a
// process-wide map from thread handle to name.
//
// A subclass whose body reads the subclass's own fields calls stopThread() in
// its destructor: the base destructor runs after those fields are gone.

#include "Core/CCheckedObject.h"
#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>

namespace zel {

class CThread : public CCheckedObject, public CZelMemAllocator {
public:
    explicit CThread(const CString& name = CString::empty());
    ~CThread() override;
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // The thread body.
    virtual CError* run() = 0;

    // Starts the thread; with `highPriority` it gets the round-robin real-time
    // policy at its highest priority (which the system may refuse).
    CError* runThread(bool highPriority);
    // For the thread itself: runs it `steps` nice steps below the priority
    // it has (the normal one, or a niced host's), so that on a busy core the threads at the normal priority (a
    // host's GUI thread) go first, and under the batch policy: woken (a wait
    // that polls, say), it never takes the processor from the thread running
    // there, but waits for a free one or its turn. A refusal leaves it as it
    // was.
    static void lowerOwnPriority(int32_t steps);
    // When running: asks the body to stop, wakes it and waits for its end.
    void stopThread();
    // For the thread itself: blocks until signalled and clears the signal;
    // false when the thread is asked to stop.
    bool waitSignal();
    // Any thread: wakes the thread (a signal given before it waits is kept).
    void signal();
    // Any thread: takes back a signal the thread has not woken for yet. True
    // when taken back: the thread goes on waiting as if never signalled.
    bool withdrawSignal();

    bool isRunning() const { return running_ != 0; }
    bool isStopping() const { return stopping_.load(std::memory_order_acquire) != 0; }
    const CString& name() const { return name_; }
    uint64_t handle() const { return uint64_t(handle_); }

    static void registerName(uint64_t handle, const CString& name);
    static void unregisterName(uint64_t handle);
    // The name of a registered thread, or the empty string.
    static CString getThreadName(uint64_t handle);
    // Makes sure the name map outlives objects created after this call
    // (process-wide holders of threads call it in their constructor).
    static void keepNamesAlive();
    // Empties the name map (the library's teardown, before the pool goes).
    static void clearNames();

private:
    pthread_t handle_{};
    std::mutex mutex_;
    std::condition_variable condition_;
    uint8_t signalled_ = 0;
    pthread_attr_t attributes_{};
    uint8_t running_ = 0;
    std::atomic<uint8_t> stopping_{0};
    CString name_;
};

} // namespace zel
