#include "UI/Windows/CEditorAttach.h"

#include "UI/Colors/CPaletteCache.h"
#include "UI/Resources/CEditorResources.h"

#include "Core/CApplication.h"
#include "Core/CMemReserve.h"
#include "Core/CNeverDestroyed.h"
#include "Core/CObject.h"
#include "Core/CWorkerThreadPool.h"
#include "Platform/CMemQuietThread.h"
#include "Platform/CPreparedMemory.h"
#include "UI/Windows/CWindowRenderer.h"

#include <atomic>
#include <memory>

namespace zel {

namespace {

// What the process's first build of the tree takes of fresh pooled memory,
// with room to spare: the reserve the pool's new chunks come from then.
constexpr size_t kFirstTreeBytes = size_t(6) << 20;

// How an attach's build of the tree ended.
enum class TreeOutcome { Built, NotBuilt };

// What a worker does ahead of the process's first tree.
enum class AheadWork { FillReserve, ReadPalette, PopulatePrepared };

class CAheadTask : public CWorkerThread {
public:
    CAheadTask(AheadWork work, const std::atomic<bool>& stop) : work_(work), stop_(stop) {}
    CError* run() override
    {
        switch (work_) {
        case AheadWork::FillReserve:
            if (const size_t have = CMemReserve::availableBytes(); have < kFirstTreeBytes)
                CMemReserve::fill(kFirstTreeBytes - have, &stop_);
            break;
        case AheadWork::ReadPalette:
            CPaletteCache::readAhead();
            break;
        case AheadWork::PopulatePrepared:
            CPreparedMemory::populate(&stop_);
            break;
        }
        return nullptr;
    }

private:
    AheadWork work_;
    const std::atomic<bool>& stop_;
};

// Work for the first build of the tree in the process, on workers, from
// the first view's creation until a tree is built: the pool's reserve of
// present memory filled, the palette's stored record read, and the memory
// mapped ahead for the first attach and paint made present (until the
// workers are collected: the first paint comes after the tree's build).
struct CFirstTreeAhead {
    bool treeBuilt = false;
    std::atomic<bool> stopFill{false};     // the fill stops at its next slab
    std::atomic<bool> stopPopulate{false}; // at its next large page
    std::unique_ptr<CWorkerThreadPool> pool;

    void start()
    {
        if (treeBuilt || pool != nullptr)
            return;
        stopFill.store(false, std::memory_order_relaxed);
        stopPopulate.store(false, std::memory_order_relaxed);
        pool = std::make_unique<CWorkerThreadPool>();
        CError::logAndRelease(pool->addTask(new CAheadTask(AheadWork::PopulatePrepared, stopPopulate)));
        for (AheadWork work : {AheadWork::FillReserve, AheadWork::ReadPalette})
            CError::logAndRelease(pool->addTask(new CAheadTask(work, stopFill)));
        pool->startTasks();
    }
    // What the workers made is usable as each piece is ready: the tree does
    // not wait for them. Once the tree is built (or given up) the fill stops
    // at its next slab and a task not begun is withdrawn (the pool then takes
    // its chunks from the heap, the palette reads its record itself). A slab
    // being populated may take a while where the system makes room for a
    // huge page, so the attach does not wait for it: `join` collects the
    // workers at the tree's or the view's end, long after.
    void settle(TreeOutcome outcome)
    {
        treeBuilt = treeBuilt || outcome == TreeOutcome::Built;
        if (pool == nullptr)
            return;
        stopFill.store(true, std::memory_order_release);
        pool->withdrawUnbegun();
    }
    // Until a tree is built, the next view starts the work again.
    void join()
    {
        if (pool == nullptr)
            return;
        settle(TreeOutcome::NotBuilt);
        stopPopulate.store(true, std::memory_order_release);
        CError::logAndRelease(pool->run(/*returnErrors=*/false));
        pool.reset();
    }
};

CFirstTreeAhead& firstTreeAhead()
{
    static CNeverDestroyed<CFirstTreeAhead> ahead;
    return ahead.get();
}

// The end of an attach's build: the work ahead let go. The views took the
// fonts and sets they measured or laid out with; a set none of them asked
// for yet (a dialog's) decodes on, and a later first use waits for it
// alone. `collectAheadWork` collects the workers at the tree's or the
// view's end.
void endAheadWork(TreeOutcome outcome)
{
    firstTreeAhead().settle(outcome);
}

void collectAheadWork()
{
    CEditorResources::finishAhead();
    firstTreeAhead().join();
}

// The fonts and image sets decoded ahead; the first tree's work ahead.
void startAheadWork()
{
    CEditorResources::decodeAhead(CObject::getSharedObject());
    firstTreeAhead().start();
}

// A setter's failure does not stop the attachment.
void logSetterError(CError* error)
{
    if (error != nullptr)
        CError::logAndRelease(CError::add(error, ZEL_HERE));
}

} // namespace

CError* CEditorAttach::attach(const CArgs& args, CTree& tree)
{
    tree = CTree{};
    // The work ahead of the tree, started here where the view's creation
    // did not: the fonts and image sets the product deferred at start-up
    // decode on workers while the tree is built and after it (a view that
    // measures text or looks at an image waits for that resource alone),
    // and for the process's first tree its memory and the palette's record.
    // (The heap's room for the quiet stretch was made by the view's
    // creation: making it here would trim the heap.)
    CPreparedMemory::reserve();
    startAheadWork();
    // Until the tree's detach, this thread's allocator changes nothing in the
    // memory map where it can help it: it does not wait for a worker that
    // holds the map's lock.
    CMemQuietThread::begin();
    CObject* root = nullptr;
    if (CError* err = CApplication::initRootObject(&root, CString::empty())) {
        endAheadWork(TreeOutcome::NotBuilt);
        CMemQuietThread::end();
        return CError::add(err, ZEL_HERE);
    }

    logSetterError(root->setAttributeInt(CString("IsVST3"), 1));
    logSetterError(root->setAttributePtr(CString("BaseConnectorRootPtr"), args.instanceRoot));
    logSetterError(root->setAttributePtr(CString("ParentWindow"),
                                         reinterpret_cast<void*>(static_cast<uintptr_t>(args.parentWindow))));
    logSetterError(root->setAttributeDouble(CString("VisualScale"), args.visualScale));
    logSetterError(root->setAttribute(CString("plugin-tech"), args.pluginTech));

    CError* loadErr = CObject::loadXMLData(root, args.treeName, true);
    endAheadWork(loadErr == nullptr ? TreeOutcome::Built : TreeOutcome::NotBuilt);
    if (loadErr != nullptr) {
        CObject::destroy(root);
        CMemQuietThread::end();
        return CError::add(loadErr, ZEL_HERE);
    }
    tree.uiRoot = root;
    if (tree.renderer() == nullptr) {
        CObject::destroy(root);
        tree = CTree{};
        CMemQuietThread::end();
    }
    return nullptr;
}

void CEditorAttach::prepare()
{
    CMemQuietThread::prepare();
    startAheadWork();
}

void CEditorAttach::endPrepare()
{
    collectAheadWork();
}

CWindowRenderer* CEditorAttach::CTree::renderer() const
{
    return uiRoot != nullptr ? dynamic_cast<CWindowRenderer*>(uiRoot->findObject(CString(kRendererPath))) : nullptr;
}

void CEditorAttach::detach(CTree& tree)
{
    collectAheadWork();
    if (tree.uiRoot != nullptr) {
        CObject::destroy(tree.uiRoot);
        CMemQuietThread::end();
    }
    tree = CTree{};
}

} // namespace zel
