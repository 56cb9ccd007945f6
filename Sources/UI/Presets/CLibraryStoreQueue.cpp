#include "UI/Presets/CLibraryStoreQueue.h"

#include "Core/CError.h"
#include "Core/CNeverDestroyed.h"
#include "Core/CThread.h"
#include "Platform/CMainLoopPost.h"

#include <condition_variable>
#include <cstdint>
#include <list>
#include <malloc.h>
#include <mutex>
#include <utility>
#include <vector>

namespace zel {

namespace {

struct CAnswer {
    std::unique_ptr<CLibraryStoreQueue::CJob> job;
    CError* err = nullptr;
};

class CStoreThread;

// Never destroyed (it outlives the statics of a module being unloaded), so
// it holds no memory once the teardown's finish has run: a list, unlike a
// deque, allocates nothing while empty.
struct CQueue {
    std::mutex mutex;
    // Signalled when the worker has run out of jobs.
    std::condition_variable idle;
    std::list<std::unique_ptr<CLibraryStoreQueue::CJob>> waiting;
    std::vector<CAnswer> answered;
    bool storing = false;
    // The main thread's counts: jobs submitted, and jobs whose answer ran
    // (answers run in the order submitted); what waits for the answer of
    // the job counted last when it was asked.
    uint64_t submitted = 0;
    uint64_t answeredRuns = 0;
    struct CWaiting {
        uint64_t after = 0;
        std::function<void()> then;
    };
    std::list<CWaiting> afterStores;
    CStoreThread* thread = nullptr;
};

CQueue& queue()
{
    static CNeverDestroyed<CQueue> q;
    return q.get();
}

// The main thread: what waited for the answers run so far. A job submitted
// after it asked does not hold it back.
void runAfterStores(CQueue& q)
{
    while (!q.afterStores.empty() && q.afterStores.front().after <= q.answeredRuns) {
        std::function<void()> then = std::move(q.afterStores.front().then);
        q.afterStores.pop_front();
        then();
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
        ++q.answeredRuns;
        answer.job->done(answer.err);
        answer.job.reset();
        runAfterStores(q);
    }
}

// Stores the waiting jobs, one after another, until none is left.
void storeWaiting()
{
    CQueue& q = queue();
    for (;;) {
        std::unique_ptr<CLibraryStoreQueue::CJob> job;
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            if (q.waiting.empty()) {
                q.storing = false;
                q.idle.notify_all();
                return;
            }
            job = std::move(q.waiting.front());
            q.waiting.pop_front();
            q.storing = true;
        }
        CError* err = job->store();
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            q.answered.push_back({std::move(job), err});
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

    CStoreThread() : CThread(CString("library-store")) {}
    ~CStoreThread() override { stopThread(); }
    CError* run() override
    {
        // Below the GUI thread: a frame never waits for a store on a busy
        // core.
        lowerOwnPriority(kBelowNormal);
        while (waitSignal()) {
            storeWaiting();
            // A long library's record went through buffers of tens of
            // megabytes, and its banks were freed: the heap keeps such free
            // memory for good unless told, and the host's resident memory
            // grew with each change.
            ::malloc_trim(0);
        }
        return nullptr;
    }
};

} // namespace

void CLibraryStoreQueue::submit(std::unique_ptr<CJob> job)
{
    CQueue& q = queue();
    CStoreThread* thread = nullptr;
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        if (q.thread == nullptr) {
            auto* made = new CStoreThread;
            if (CError* err = made->runThread(/*highPriority=*/false)) {
                // No worker: the store runs here, as it did before there
                // was one.
                delete made;
                CError::logAndRelease(err);
            } else {
                q.thread = made;
            }
        }
        thread = q.thread;
        if (thread != nullptr) {
            q.waiting.push_back(std::move(job));
            ++q.submitted;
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
        if (q.thread == nullptr)
            return;
    }
    submit(std::make_unique<CRelease>(std::move(held)));
}

void CLibraryStoreQueue::finish()
{
    flush();
    CQueue& q = queue();
    std::vector<CAnswer> answers;
    CStoreThread* thread = nullptr;
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        answers.swap(q.answered);
        std::list<std::unique_ptr<CJob>>().swap(q.waiting);
        std::swap(thread, q.thread);
        q.answeredRuns = q.submitted;
    }
    std::list<CQueue::CWaiting>().swap(q.afterStores);
    delete thread;
    for (CAnswer& answer : answers)
        if (answer.err != nullptr)
            CError::logAndRelease(answer.err);
}

void CLibraryStoreQueue::flush()
{
    CQueue& q = queue();
    std::unique_lock<std::mutex> lock(q.mutex);
    q.idle.wait(lock, [&q] { return q.waiting.empty() && !q.storing; });
}

void CLibraryStoreQueue::afterStores(std::function<void()> then)
{
    CQueue& q = queue();
    if (q.answeredRuns == q.submitted) {
        then();
        return;
    }
    q.afterStores.push_back({q.submitted, std::move(then)});
}

size_t CLibraryStoreQueue::pending()
{
    const CQueue& q = queue();
    return size_t(q.submitted - q.answeredRuns);
}

uint64_t CLibraryStoreQueue::submittedTotal()
{
    return queue().submitted;
}

} // namespace zel
