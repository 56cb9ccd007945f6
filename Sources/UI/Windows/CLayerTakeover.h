#pragma once
// Main thread only (the editor's), but for the prepare workers it starts.
//
// The resampling of a paint's waiting layers of one display scale on the
// main thread and prepare workers. The main thread does not wait for a
// worker: once every layer is taken, a layer a worker is still resampling
// (one off the processor on a busy machine may not run again for many
// milliseconds) is resampled by the main thread too, and the layer keeps the
// first copy made (CImageLayer::getScaled). The main thread alone records
// the copies and fills the records. An overtaken worker still finishes its
// copy and then touches nothing but its job: until it has (CLateWork
// settles it before anything changes the layers) the jobs are kept.

#include "Core/CArray.h"
#include "Core/CLateWork.h"
#include "Core/CWorkerThreadPool.h"
#include "UI/Windows/CWindowSharedData.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace zel {

class CLayerTakeover : public CLateWork {
public:
    // `shared` (not owned) outlives this object.
    explicit CLayerTakeover(CWindowSharedData& shared);
    // Settles: waits for a worker still resampling.
    ~CLayerTakeover() override;
    CLayerTakeover(const CLayerTakeover&) = delete;
    CLayerTakeover& operator=(const CLayerTakeover&) = delete;

    // Takes every waiting layer of the entry, resamples them on this thread
    // and on up to `threads` workers (a refused worker leaves its share to
    // the others), then records each copy in the entry and fills its
    // records. Returns without waiting for a worker.
    void prepare(CWindowSharedData::CScaleEntry& entry, int32_t threads);
    // Layers the last preparations resampled here beside a worker that had
    // not finished them.
    int32_t takenOverCount() const { return takenOver_; }

    // Waits for the workers of earlier preparations.
    void settleLateWork() override;

private:
    class CWorker;
    struct CJob {
        enum class State : uint8_t { Open, Done, TakenOver };
        CImageLayer* layer = nullptr;
        CWindowSharedData::CScaleEntry::CWaitingRecords records;
        const CImageLayer* takerCopy = nullptr; // the taker's, written before Done
        const CImageLayer* ownCopy = nullptr;   // the main thread's
        std::atomic<State> state{State::Open};
    };
    // One preparation's jobs and workers; kept while a worker runs late.
    struct CBatch {
        CWindowSharedData* shared = nullptr;
        std::unique_ptr<CJob[]> jobs;
        int32_t capacity = 0;
        int32_t count = 0;
        double scale = 0.0;
        std::atomic<int32_t> next{0};
        // Lent workers only during a preparation, and while one runs late.
        CWorkerThreadPool pool;
        bool late = false;

        // Any thread: resamples the next job not taken; false when none is
        // left.
        bool resampleNext();
    };

    CBatch& freeBatch();
    void fill(CBatch& batch, CWindowSharedData::CScaleEntry& entry);
    // Resamples here each job not done yet, unless its worker finishes
    // first.
    void takeOverOpenJobs(CBatch& batch);

    CWindowSharedData& shared_;
    CArray<CBatch*, 2> batches_; // owned
    int32_t takenOver_ = 0;
};

} // namespace zel
