/*
 * Makes the scaled copies of an entry's waiting layers on the calling thread and on pool workers,
 * with a second copy begun for any job still open at the end. `prepare` moves the waiting layers
 * into a batch, whose atomic counter deals out the jobs; the first thread to move a job's state
 * from Open decides which copy is recorded. A batch with a busy worker stays late, and out of use,
 * until `settleLateWork`.
 */
#include "UI/Windows/CLayerTakeover.h"

#include "Core/CWorkerThread.h"
#include "Core/CWorkerThreadPool.h"
#include "Graphics/CImageLayer.h"

#include <utility>

namespace zel {

// A prepare worker: resamples jobs of its batch until none is left.
class CLayerTakeover::CWorker : public CWorkerThread {
public:
    explicit CWorker(CBatch& batch) : batch_(batch) {}

    CError* run() override
    {
        while (batch_.resampleNext()) {
        }
        return nullptr;
    }

private:
    CBatch& batch_; // not owned
};

bool CLayerTakeover::CBatch::resampleNext()
{
    // Each index goes to one thread. With three jobs, the calls get 0, 1, 2 and then 3, which ends
    // that caller's loop; the counter may run past `count`.
    const int32_t i = next.fetch_add(1, std::memory_order_relaxed);
    if (i >= count)
        return false;
    CJob& job = jobs[i];
    const CImageLayer* copy = shared->resampleLayer(*job.layer, scale);
    job.takerCopy = copy;
    CJob::State open = CJob::State::Open;
    // Publishes `takerCopy`, written just before, to the thread that reads Done. If the job was
    // taken over meanwhile, the exchange fails and the state stays.
    job.state.compare_exchange_strong(open, CJob::State::Done, std::memory_order_acq_rel);
    return true;
}

CLayerTakeover::CLayerTakeover(CWindowSharedData& shared) : shared_(shared)
{
}

CLayerTakeover::~CLayerTakeover()
{
    settleLateWork();
    for (CBatch* batch : batches_)
        delete batch;
}

void CLayerTakeover::prepare(CWindowSharedData::CScaleEntry& entry, int32_t threads)
{
    CBatch& batch = freeBatch();
    fill(batch, entry);
    for (int32_t i = 0; i < threads; ++i)
        CError::logAndRelease(batch.pool.addTask(new CWorker(batch)));
    batch.pool.startTasks();
    while (batch.resampleNext()) {
    }
    // Every layer is taken: a worker not awake yet would find none.
    batch.pool.withdrawUnbegun();
    takeOverOpenJobs(batch);
    for (int32_t i = 0; i < batch.count; ++i) {
        CJob& job = batch.jobs[i];
        // No job is Open by now, so the choice is final. `takerCopy` is read only after Done: in a
        // job taken over, the worker may still be writing it.
        const bool taker = job.state.load(std::memory_order_acquire) == CJob::State::Done;
        shared_.finishLayer(entry, job.layer, job.records, taker ? job.takerCopy : job.ownCopy);
    }
    if (batch.pool.hasBusyWorkers()) {
        // An overtaken worker still resamples: settled before anything
        // changes the layers it reads.
        batch.late = true;
        CLateWork::add(this);
        return;
    }
    batch.pool.finish();
}

CLayerTakeover::CBatch& CLayerTakeover::freeBatch()
{
    // A late batch is passed over because its worker still uses its jobs and counter.
    for (CBatch* batch : batches_)
        if (!batch->late)
            return *batch;
    auto* batch = new CBatch;
    batch->shared = &shared_;
    batches_.add(batch);
    return *batch;
}

void CLayerTakeover::fill(CBatch& batch, CWindowSharedData::CScaleEntry& entry)
{
    const int32_t count = int32_t(entry.waiting.count());
    // The array grows but never shrinks: five layers reuse room for eight. Old jobs need no
    // copying, as each one used is filled anew below.
    if (count > batch.capacity) {
        batch.jobs = std::make_unique<CJob[]>(size_t(count));
        batch.capacity = count;
    }
    // No worker runs yet: the entry's tables are this thread's.
    int32_t i = 0;
    for (auto& node : entry.waiting) {
        CJob& job = batch.jobs[i++];
        job.layer = node.key;
        job.records = std::move(node.value);
        job.takerCopy = job.ownCopy = nullptr;
        job.state.store(CJob::State::Open, std::memory_order_relaxed);
    }
    entry.waiting.clear();
    batch.count = count;
    batch.scale = entry.scale;
    batch.next.store(0, std::memory_order_relaxed);
}

void CLayerTakeover::takeOverOpenJobs(CBatch& batch)
{
    takenOver_ = 0;
    for (int32_t i = 0; i < batch.count; ++i) {
        CJob& job = batch.jobs[i];
        if (job.state.load(std::memory_order_acquire) == CJob::State::Done)
            continue;
        job.ownCopy = shared_.resampleLayer(*job.layer, batch.scale);
        CJob::State open = CJob::State::Open;
        // Fails when the worker finished during the resampling above; `prepare` then records the
        // worker's copy.
        if (job.state.compare_exchange_strong(open, CJob::State::TakenOver, std::memory_order_acq_rel))
            ++takenOver_;
    }
}

void CLayerTakeover::settleLateWork()
{
    // Several batches may be late at once, since a `prepare` that finds the others late adds its
    // own.
    for (CBatch* batch : batches_) {
        if (!batch->late)
            continue;
        batch->late = false;
        batch->pool.finish();
    }
    CLateWork::remove(this);
}

} // namespace zel
