#include "UI/Presets/CLibraryStoreQueue.h"

#include "Core/CError.h"
#include "Core/CNeverDestroyed.h"
#include "Core/CThread.h"
#include "Platform/CMainLoopPost.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <malloc.h>
#include <mutex>
#include <utility>
#include <vector>

namespace zel {

namespace {

// Gives the heap's free memory back to the system. Where another allocator
// serves malloc (a host that preloads one, a sanitizer), the C library
// sets its own heap up at the first trim and marks it ready before it is:
// a second first trim at that moment walked its empty bins and crashed.
// The first trim runs alone.
void trimHeap()
{
    static std::once_flag first;
    bool trimmed = false;
    std::call_once(first, [&trimmed] {
        ::malloc_trim(0);
        trimmed = true;
    });
    if (!trimmed)
        ::malloc_trim(0);
}

using Lane = CLibraryStoreQueue::Lane;
constexpr size_t kLanes = CLibraryStoreQueue::kLanes;

struct CAnswer {
    std::unique_ptr<CLibraryStoreQueue::CJob> job;
    CError* err = nullptr;
    Lane lane = Lane::Store;
};

class CStoreThread;

// One lane's jobs and worker.
struct CLaneQueue {
    std::list<std::unique_ptr<CLibraryStoreQueue::CJob>> waiting;
    bool storing = false;
    // The main thread's counts: jobs submitted, and jobs whose answer ran
    // (a lane's answers run in the order submitted).
    uint64_t submitted = 0;
    uint64_t answeredRuns = 0;
    CStoreThread* thread = nullptr;
};

// Never destroyed (it outlives the statics of a module being unloaded), so
// it holds no memory once the teardown's finish has run: a list, unlike a
// deque, allocates nothing while empty.
struct CQueue {
    std::mutex mutex;
    // Signalled when a worker has run out of jobs.
    std::condition_variable idle;
    std::array<CLaneQueue, kLanes> lanes;
    std::vector<CAnswer> answered;
    // What waits for the answers of the jobs each lane had been given when
    // it was asked.
    struct CWaiting {
        std::array<uint64_t, kLanes> after{};
        std::function<void()> then;
    };
    std::list<CWaiting> afterStores;
};

CQueue& queue()
{
    static CNeverDestroyed<CQueue> q;
    return q.get();
}

CLaneQueue& laneOf(CQueue& q, Lane lane)
{
    return q.lanes[size_t(lane)];
}

bool allAnswered(const CQueue& q, const std::array<uint64_t, kLanes>& after)
{
    for (size_t i = 0; i < kLanes; ++i)
        if (q.lanes[i].answeredRuns < after[i])
            return false;
    return true;
}

// The main thread: what waited for the answers run so far. A job submitted
// after it asked does not hold it back.
void runAfterStores(CQueue& q)
{
    for (auto it = q.afterStores.begin(); it != q.afterStores.end();) {
        if (!allAnswered(q, it->after)) {
            ++it;
            continue;
        }
        std::function<void()> then = std::move(it->then);
        it = q.afterStores.erase(it);
        then();
        // `then` may have asked for more: look from the start again.
        it = q.afterStores.begin();
    }
}

// The main thread: runs the answers that came in.
void deliver()
{
    CQueue& q = queue();
    std::vector<CAnswer> answers;
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        answers.swap(q.answered);
    }
    for (CAnswer& answer : answers) {
        ++laneOf(q, answer.lane).answeredRuns;
        answer.job->done(answer.err);
        answer.job.reset();
        runAfterStores(q);
    }
}

// Stores the lane's waiting jobs, one after another, until none is left.
void storeWaiting(Lane lane)
{
    CQueue& q = queue();
    CLaneQueue& mine = laneOf(q, lane);
    for (;;) {
        std::unique_ptr<CLibraryStoreQueue::CJob> job;
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            if (mine.waiting.empty()) {
                mine.storing = false;
                q.idle.notify_all();
                return;
            }
            job = std::move(mine.waiting.front());
            mine.waiting.pop_front();
            mine.storing = true;
        }
        CError* err = job->store();
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            q.answered.push_back({std::move(job), err, lane});
        }
        // A delivery runs every answer that came in before it (a later one
        // finds none left). One for each answer: a delivery that never ran
        // (posted to a loop that went) leaves no answer waiting for good.
        postToMainLoop([] { deliver(); });
    }
}

class CStoreThread : public CThread {
public:
    static constexpr int32_t kBelowNormal = 5;

    explicit CStoreThread(Lane lane)
        : CThread(CString(lane == Lane::Store ? "library-store" : "library-work")), lane_(lane)
    {
    }
    ~CStoreThread() override { stopThread(); }
    CError* run() override
    {
        // Background work below the GUI thread: a frame never waits for it
        // on a busy core. The user's changes at its priority: they never
        // wait for it, nor for other processes' work on a busy machine.
        if (lane_ == Lane::Background)
            lowerOwnPriority(kBelowNormal);
        while (waitSignal()) {
            storeWaiting(lane_);
            // A long library's record went through buffers of tens of
            // megabytes, and its banks were freed: the heap keeps such free
            // memory for good unless told, and the host's resident memory
            // grew with each change.
            trimHeap();
        }
        return nullptr;
    }

private:
    Lane lane_;
};

bool anyWorker(const CQueue& q)
{
    for (const CLaneQueue& lane : q.lanes)
        if (lane.thread != nullptr)
            return true;
    return false;
}

} // namespace

void CLibraryStoreQueue::submit(std::unique_ptr<CJob> job, Lane lane)
{
    CQueue& q = queue();
    CLaneQueue& mine = laneOf(q, lane);
    CStoreThread* thread = nullptr;
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        if (mine.thread == nullptr) {
            auto* made = new CStoreThread(lane);
            if (CError* err = made->runThread(/*highPriority=*/false)) {
                // No worker: the job runs here, as it did before there
                // was one.
                delete made;
                CError::logAndRelease(err);
            } else {
                mine.thread = made;
            }
        }
        thread = mine.thread;
        if (thread != nullptr) {
            mine.waiting.push_back(std::move(job));
            ++mine.submitted;
        }
    }
    if (thread == nullptr) {
        CError* err = job->store();
        job->done(err);
        return;
    }
    thread->signal();
}

void CLibraryStoreQueue::releaseBehind(std::shared_ptr<const void> held)
{
    // Another holder keeps it: dropping it here frees nothing.
    if (held == nullptr || held.use_count() > 1)
        return;
    class CRelease : public CJob {
    public:
        explicit CRelease(std::shared_ptr<const void> held) : held_(std::move(held)) {}
        CError* store() override
        {
            held_.reset();
            return nullptr;
        }
        void done(CError*) override {}

    private:
        std::shared_ptr<const void> held_;
    };
    CQueue& q = queue();
    {
        // No worker is started for it (nor after the teardown's finish).
        std::lock_guard<std::mutex> lock(q.mutex);
        if (!anyWorker(q))
            return;
    }
    submit(std::make_unique<CRelease>(std::move(held)), Lane::Background);
}

void CLibraryStoreQueue::finish()
{
    flush();
    CQueue& q = queue();
    std::vector<CAnswer> answers;
    std::array<CStoreThread*, kLanes> threads{};
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        answers.swap(q.answered);
        for (size_t i = 0; i < kLanes; ++i) {
            CLaneQueue& lane = q.lanes[i];
            std::list<std::unique_ptr<CJob>>().swap(lane.waiting);
            std::swap(threads[i], lane.thread);
            lane.answeredRuns = lane.submitted;
        }
    }
    std::list<CQueue::CWaiting>().swap(q.afterStores);
    for (CStoreThread* thread : threads)
        delete thread;
    for (CAnswer& answer : answers)
        if (answer.err != nullptr)
            CError::logAndRelease(answer.err);
}

namespace {

bool isIdle(const CLaneQueue& lane)
{
    return lane.waiting.empty() && !lane.storing;
}

} // namespace

void CLibraryStoreQueue::flush()
{
    CQueue& q = queue();
    std::unique_lock<std::mutex> lock(q.mutex);
    q.idle.wait(lock, [&q] { return std::all_of(q.lanes.begin(), q.lanes.end(), isIdle); });
}

void CLibraryStoreQueue::flushStores()
{
    CQueue& q = queue();
    std::unique_lock<std::mutex> lock(q.mutex);
    q.idle.wait(lock, [&q] { return isIdle(laneOf(q, Lane::Store)); });
}

void CLibraryStoreQueue::afterStores(std::function<void()> then)
{
    CQueue& q = queue();
    CQueue::CWaiting waiting;
    for (size_t i = 0; i < kLanes; ++i)
        waiting.after[i] = q.lanes[i].submitted;
    if (allAnswered(q, waiting.after)) {
        then();
        return;
    }
    waiting.then = std::move(then);
    q.afterStores.push_back(std::move(waiting));
}

size_t CLibraryStoreQueue::pending()
{
    const CQueue& q = queue();
    size_t jobs = 0;
    for (const CLaneQueue& lane : q.lanes)
        jobs += size_t(lane.submitted - lane.answeredRuns);
    return jobs;
}

uint64_t CLibraryStoreQueue::submittedTotal()
{
    const CQueue& q = queue();
    uint64_t jobs = 0;
    for (const CLaneQueue& lane : q.lanes)
        jobs += lane.submitted;
    return jobs;
}

} // namespace zel
