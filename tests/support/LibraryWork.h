#pragma once
// Editor tests: the preset library's work on its way (CLibraryStoreQueue)
// done and answered before a test looks. Each round does the work first,
// then runs the harness's own `tick` (render ticks, a run loop's dispatch),
// which runs its answers; an answer may put more work on the worker, so the
// rounds go on while work is on its way, at most `kLibraryRounds`.
// CLibraryWorkerGate holds the worker while a test looks at what the GUI
// thread does meanwhile.

#include "Core/CError.h"
#include "UI/Presets/CLibraryStoreQueue.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace zel::test {

inline constexpr int kLibraryRounds = 50;

template<typename Tick> void finishLibraryWork(Tick&& tick)
{
    for (int round = 0; round < kLibraryRounds && CLibraryStoreQueue::pending() > 0; ++round) {
        CLibraryStoreQueue::flush();
        tick();
    }
}

// A job of the library's workers that runs `work` and answers nothing.
class CLibraryJobOf : public CLibraryStoreQueue::CJob {
public:
    explicit CLibraryJobOf(std::function<void()> work) : work_(std::move(work)) {}
    CError* store() override
    {
        work_();
        return nullptr;
    }
    void done(CError*) override {}

private:
    std::function<void()> work_;
};

// Holds the library's workers (both lanes) from the gate's making until
// `release` (or the gate's end), as a long store holds them: the work
// submitted meanwhile waits behind it. A latch the test opens, not a time; the wait gives up
// only after kGateGiveUp, so that a test that never opens it fails instead
// of hanging.
class CLibraryWorkerGate {
public:
    static constexpr std::chrono::seconds kGateGiveUp{120};

    CLibraryWorkerGate() : state_(std::make_shared<CState>())
    {
        for (const auto lane : {CLibraryStoreQueue::Lane::Store, CLibraryStoreQueue::Lane::Background})
            CLibraryStoreQueue::submit(std::make_unique<CJob>(state_), lane);
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->changed.wait_for(lock, kGateGiveUp,
                                 [this] { return state_->entered == CLibraryStoreQueue::kLanes; });
        ++gatesClosed();
    }
    ~CLibraryWorkerGate() { release(); }
    CLibraryWorkerGate(const CLibraryWorkerGate&) = delete;
    CLibraryWorkerGate& operator=(const CLibraryWorkerGate&) = delete;

    // The worker goes on.
    void release()
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        if (!state_->open)
            --gatesClosed();
        state_->open = true;
        state_->changed.notify_all();
    }
    // Whether a gate of the test holds the worker: a harness that waits for
    // the library's work would wait for the gate's release. The test's
    // thread, as the gates' making and release.
    static bool anyClosed() { return gatesClosed() > 0; }
    // The worker is in the gate still.
    bool holds() const
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->entered == CLibraryStoreQueue::kLanes && state_->left == 0;
    }

private:
    static int& gatesClosed()
    {
        static int closed = 0;
        return closed;
    }
    struct CState {
        std::mutex mutex;
        std::condition_variable changed;
        // The lanes' workers in the gate, and out of it again.
        size_t entered = 0;
        bool open = false;
        size_t left = 0;
    };
    class CJob : public CLibraryStoreQueue::CJob {
    public:
        explicit CJob(std::shared_ptr<CState> state) : state_(std::move(state)) {}
        CError* store() override
        {
            std::unique_lock<std::mutex> lock(state_->mutex);
            ++state_->entered;
            state_->changed.notify_all();
            state_->changed.wait_for(lock, kGateGiveUp, [this] { return state_->open; });
            ++state_->left;
            return nullptr;
        }
        void done(CError* err) override { CError::release(err); }

    private:
        std::shared_ptr<CState> state_;
    };

    std::shared_ptr<CState> state_;
};

} // namespace zel::test
