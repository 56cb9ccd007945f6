#pragma once
// A gate that stops the first worker thread to reach it until the test
// opens it: a render or prepare worker held in the middle of its piece of
// work, as one preempted on a busy machine is. The main thread, reaching the
// gate first, waits until a worker is held, so that the work it does next
// runs beside a held worker. Every wait is bounded: a held worker goes on
// by itself after kLongest and notes that nobody opened the gate (the main
// thread waited for it instead of finishing without it).

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zel::test {

class CWorkerHold {
public:
    static constexpr std::chrono::seconds kLongest{5};

    // The thread that calls this is the main thread.
    CWorkerHold() : main_(std::this_thread::get_id()) {}
    ~CWorkerHold() { open(); }

    // Any thread, from inside the work.
    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (std::this_thread::get_id() == main_) {
            if (!condition_.wait_for(lock, kLongest, [this] { return held_; }))
                noWorker_ = true;
            return;
        }
        if (held_)
            return;
        held_ = true;
        condition_.notify_all();
        if (!condition_.wait_for(lock, kLongest, [this] { return opened_; }))
            outwaited_ = true;
        released_ = true;
        condition_.notify_all();
    }
    // Lets the held worker go on and waits (bounded) until it has.
    void open()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        opened_ = true;
        condition_.notify_all();
        if (held_)
            condition_.wait_for(lock, kLongest, [this] { return released_; });
    }
    // A worker was held.
    bool held()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_;
    }
    // The held worker went on by itself: nobody opened the gate in time.
    bool outwaited()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return outwaited_;
    }
    // The main thread found no worker held in time.
    bool noWorker()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return noWorker_;
    }

private:
    const std::thread::id main_;
    std::mutex mutex_;
    std::condition_variable condition_;
    bool held_ = false;
    bool opened_ = false;
    bool released_ = false;
    bool outwaited_ = false;
    bool noWorker_ = false;
};

} // namespace zel::test
