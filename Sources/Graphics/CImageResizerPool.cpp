/*
 * Keeps idle resampler states in a list linked through the states themselves; take and give do not
 * lock, so the caller must hold the lock around them.
 */
#include "Graphics/CImageResizerPool.h"

#include "Graphics/CImageResizer.h"

#include <mutex>

namespace zel {

CImageResizerPool imageResizerPool;

void CImageResizerPool::startup()
{
    imageResizerPool.deleteAll();
}

void CImageResizerPool::shutdown()
{
    imageResizerPool.deleteAll();
}

// Detaches the list under the lock and deletes the states after releasing it, which keeps the
// locked part short. States taken at that moment are not in the list and stay alive.
void CImageResizerPool::deleteAll()
{
    CImageResizer* state = nullptr;
    {
        std::lock_guard<CSpinLock> guard(lock_);
        state = head_;
        head_ = nullptr;
    }
    while (state != nullptr) {
        CImageResizer* next = state->link;
        delete state;
        state = next;
    }
}

CImageResizer* CImageResizerPool::take()
{
    CImageResizer* state = head_;
    if (state != nullptr) {
        head_ = state->link;
        state->link = nullptr;
    }
    return state;
}

void CImageResizerPool::give(CImageResizer* state)
{
    state->link = head_;
    head_ = state;
}

int CImageResizerPool::count()
{
    std::lock_guard<CSpinLock> guard(lock_);
    int n = 0;
    for (CImageResizer* s = head_; s != nullptr; s = s->link)
        ++n;
    return n;
}

} // namespace zel
