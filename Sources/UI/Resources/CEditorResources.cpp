#include "UI/Resources/CEditorResources.h"

#include "Core/CNeverDestroyed.h"
#include "Core/CObject.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

namespace zel {

namespace {

std::atomic<bool> gDeferring{false};
std::atomic<int32_t> gPending{0};

void loadUnder(CObject* object)
{
    if (auto* font = dynamic_cast<CFontObject*>(object))
        font->finishLoading();
    else if (auto* set = dynamic_cast<CImageSetObject*>(object))
        set->finishLoading();
    for (CObject* child : object->getChildren())
        loadUnder(child);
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

void CEditorResources::loadAll(CObject* root)
{
    if (root == nullptr || gPending.load(std::memory_order_acquire) == 0)
        return;
    loadUnder(root);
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

std::mutex& CEditorResources::loadMutex()
{
    static CNeverDestroyed<std::mutex> mutex;
    return mutex.get();
}

} // namespace zel
