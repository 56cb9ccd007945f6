#include "UI/Resources/CEditorResources.h"

#include "Core/CNeverDestroyed.h"
#include "Core/CObject.h"
#include "Core/CResourceReader.h"
#include "Core/CWorkerThread.h"
#include "Core/CWorkerThreadPool.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Windows/RenderLoopMath.h"

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace zel {

namespace {

std::atomic<bool> gDeferring{false};
std::atomic<int32_t> gPending{0};

// A font or an image set recorded while deferring, with the bytes of its
// files.
struct CDeferred {
    const CFontObject* font = nullptr;
    const CImageSetObject* set = nullptr;
    int64_t bytes = 0;

    void finishLoading() const
    {
        if (font != nullptr)
            font->finishLoading();
        else
            set->finishLoading();
    }
};

// The deferred fonts and image sets under `object`, in tree order.
void collectDeferred(CObject* object, std::vector<CDeferred>& deferred)
{
    if (const auto* font = dynamic_cast<CFontObject*>(object); font != nullptr && font->isDeferred())
        deferred.push_back(CDeferred{font, nullptr, font->deferredBytes()});
    else if (const auto* set = dynamic_cast<CImageSetObject*>(object); set != nullptr && set->isDeferred())
        deferred.push_back(CDeferred{nullptr, set, set->deferredBytes()});
    for (CObject* child : object->getChildren())
        collectDeferred(child, deferred);
}

// The resources to decode, taken one at a time by whichever thread is free,
// the largest first, so that the longest decode is not the last to start.
struct CDecodeQueue {
    std::vector<CDeferred> objects;
    std::atomic<size_t> next{0};

    explicit CDecodeQueue(CObject* root)
    {
        collectDeferred(root, objects);
        std::stable_sort(objects.begin(), objects.end(),
                         [](const CDeferred& a, const CDeferred& b) { return a.bytes > b.bytes; });
    }

    bool decodeNext()
    {
        const size_t i = next.fetch_add(1, std::memory_order_relaxed);
        if (i >= objects.size())
            return false;
        objects[i].finishLoading();
        return true;
    }
};

class CDecodeThread : public CWorkerThread {
public:
    explicit CDecodeThread(CDecodeQueue& queue) : queue_(queue) {}
    CError* run() override
    {
        while (queue_.decodeNext()) {
        }
        return nullptr;
    }

private:
    CDecodeQueue& queue_;
};

// A decoding started ahead of the views that need it: its queue and the
// workers that take from it.
struct CAheadDecode {
    std::unique_ptr<CDecodeQueue> queue;
    std::unique_ptr<CWorkerThreadPool> pool;
    // The thread that started it, the only one that ends it: the queue is
    // there for it while the pool is.
    std::atomic<std::thread::id> owner{};
};

CAheadDecode& aheadDecode()
{
    static CNeverDestroyed<CAheadDecode> ahead;
    return ahead.get();
}

} // namespace

void CEditorResources::startDeferring()
{
    gDeferring.store(true, std::memory_order_release);
}

void CEditorResources::stopDeferring()
{
    gDeferring.store(false, std::memory_order_release);
}

bool CEditorResources::isDeferring()
{
    return gDeferring.load(std::memory_order_acquire);
}

void CEditorResources::decodeAhead(CObject* root)
{
    CAheadDecode& ahead = aheadDecode();
    if (root == nullptr || ahead.pool != nullptr || gPending.load(std::memory_order_acquire) == 0)
        return;
    ahead.queue = std::make_unique<CDecodeQueue>(root);
    // The render workers' share of the processors: the largest set, not
    // the sum, is the wait.
    const int32_t threads = std::min(RenderLoopMath::maxExtraThreads(RenderLoopMath::processorCount()) + 1,
                                     int32_t(ahead.queue->objects.size()));
    ahead.pool = std::make_unique<CWorkerThreadPool>();
    ahead.owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    for (int32_t i = 0; i < threads; ++i)
        CError::logAndRelease(ahead.pool->addTask(new CDecodeThread(*ahead.queue)));
    ahead.pool->startTasks();
}

void CEditorResources::finishAhead()
{
    CAheadDecode& ahead = aheadDecode();
    if (ahead.pool == nullptr)
        return;
    // This thread takes its part of what the workers have not begun.
    while (ahead.queue->decodeNext()) {
    }
    ahead.pool->withdrawUnbegun();
    CError::logAndRelease(ahead.pool->run(/*returnErrors=*/false));
    ahead.owner.store(std::thread::id(), std::memory_order_relaxed);
    ahead.pool.reset();
    ahead.queue.reset();
}

bool CEditorResources::startedDecodingAhead()
{
    return aheadDecode().owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

std::unique_lock<std::mutex> CEditorResources::lockForDecoding(std::mutex& decoding)
{
    std::unique_lock<std::mutex> lock(decoding, std::try_to_lock);
    // Held by another thread's decode (a worker's, which may be off the
    // processor): the thread that started the decoding ahead does not wait.
    if (!lock.owns_lock() && !startedDecodingAhead())
        lock.lock();
    return lock;
}

void CEditorResources::loadAll(CObject* root)
{
    decodeAhead(root);
    finishAhead();
}

int32_t CEditorResources::pendingCount()
{
    return gPending.load(std::memory_order_acquire);
}

void CEditorResources::notePending()
{
    gPending.fetch_add(1, std::memory_order_acq_rel);
}

void CEditorResources::noteLoaded()
{
    gPending.fetch_sub(1, std::memory_order_acq_rel);
}

int64_t CEditorResources::resourceBytes(const CString& name)
{
    CResourceReader reader;
    int64_t size = 0;
    if (CError* error = reader.open(name)) {
        CError::release(error);
        return 0;
    }
    if (CError* error = reader.getSize(size)) {
        CError::release(error);
        return 0;
    }
    return size;
}

} // namespace zel
