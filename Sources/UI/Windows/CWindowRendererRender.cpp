// The render tick: layout, the repaint requests into the tile grid and the
// redraw request for the dirty area snapped to whole points; on the main
// window's tick, the notices of the settings files, over the window the
// user acts in.

#include "Core/CAppData.h"
#include "Core/CArray.h"
#include "Platform/CPlatformUI.h"
#include "UI/CRecordNotice.h"
#include "UI/Views/CLayoutEngine.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"
#include "UI/Windows/RenderLoopMath.h"

namespace zel {

CError* CWindowRenderer::onRenderTimer()
{
    if (frameHook_)
        frameHook_();
    CWindowSharedData* shared = getSharedData();
    if (shared != nullptr)
        shared->updateCurrentTime();
    // Nothing is on the screen before the first paint, nor while the host's
    // window cannot be seen: what changes meanwhile waits in the views'
    // repaint requests for the first tick or exposure after it shows.
    if (paintCount_ == 0 || (shared != nullptr && !shared->getHostFollow().isHostViewable())) {
        quietTicks_ = 0;
        return nullptr;
    }
    if (CError* err = raiseEvent(CString(kRenderEvent)))
        return CError::add(err, ZEL_HERE, getFullName());
    // A settings file that could not be read, or was kept aside as
    // unreadable, and a setting the settings folder did not take, are told
    // of once (whoever met it: this editor, another, the host), by the main
    // window of the editor the user acts in. Neither while an edit box holds
    // the keys: the typed text stays the box's.
    const bool whereUserActs = shared != nullptr && shared->isWhereUserActs();
    const bool notices = CAppData::hasNotices() && whereUserActs;
    const bool refused = CAppData::hasRefused() && whereUserActs;
    if ((notices || refused) && rootView_ != nullptr && shared != nullptr && shared->getMainWindow() == this &&
        !CWindowSharedData::editBoxHoldsKeys()) {
        // A notice that no action of the user's in this editor met (one
        // read as the editor opens in a session the host loads) shows
        // without taking the keyboard from the host.
        CView& over = noticeOwner(*shared);
        const bool takesKeys = shared->isActedIn();
        if (notices)
            CRecordNotice::showPending(over, takesKeys);
        if (refused)
            CRecordNotice::showRefused(over, takesKeys);
    }
    if (CError* err = processViewAreaUpdates())
        return CError::add(err, ZEL_HERE, getFullName());
    const bool dirty = sectorMap_ != nullptr && !sectorMap_->dirtyCells().isEmpty();
    quietTicks_ = dirty || framePending_ ? 0 : quietTicks_ + 1;
    if (framePending_)
        return applyNativeFrame();
    if (!dirty)
        return nullptr;
    invalidateNativeRect(RenderLoopMath::snappedDirtyRect(*sectorMap_), 1.0, 1.0);
    return nullptr;
}

CView& CWindowRenderer::noticeOwner(CWindowSharedData& shared)
{
    // The window the user acts in (its OK gives the keys back to it): the
    // one pressed in last while it is open and not blocked; else this one.
    CWindowRenderer* acted = shared.getLastPressedWindow();
    const bool usable = acted != nullptr && acted != this && acted->isOpen() && !acted->isClosing() &&
        !acted->isBlocked() && !acted->isMenuWindow() && !acted->isHelperWindow() && !acted->isPopupWindow() &&
        acted->getRootView() != nullptr;
    return usable ? *acted->getRootView() : *rootView_;
}

bool CWindowRenderer::isIdle()
{
    // Unseen, nothing is drawn until the host's window shows again.
    CWindowSharedData* shared = getSharedData();
    if (shared != nullptr && !shared->getHostFollow().isHostViewable())
        return true;
    if (paintCount_ == 0 || quietTicks_ == 0)
        return false;
    if (sectorMap_ != nullptr && !sectorMap_->dirtyCells().isEmpty())
        return false;
    const CViewArea* area = rootView_ != nullptr ? rootView_->getArea() : nullptr;
    const CLayoutEngine* engine = area != nullptr ? area->getEngine() : nullptr;
    if (engine == nullptr)
        return true;
    for (CLayoutEngine::PendingList which :
         {CLayoutEngine::PendingList::Structure, CLayoutEngine::PendingList::Measure,
          CLayoutEngine::PendingList::Repaint, CLayoutEngine::PendingList::AreaUpdate}) {
        const CAreaList* list = engine->list(which);
        if (list != nullptr && list->count() > 0)
            return false;
    }
    return true;
}

CError* CWindowRenderer::processViewAreaUpdates()
{
    if (rootView_ == nullptr)
        return nullptr;
    if (CError* err = rootView_->updateLayout())
        return CError::add(err, ZEL_HERE, getFullName());
    CViewArea* area = rootView_->getArea();
    if (area == nullptr || area->getEngine() == nullptr)
        return nullptr;
    // Requests made while the list is handled start a new list.
    CAreaList* list = area->getEngine()->takeList(CLayoutEngine::PendingList::Repaint);
    if (list == nullptr)
        return nullptr;
    for (int32_t i = 0; i < list->count(); ++i) {
        auto* view = dynamic_cast<CView*>((*list)[i]->getHandler());
        if (view == nullptr)
            continue;
        if (sectorMap_ != nullptr) {
            const CArray<CViewRect, 2>& rects = view->getDirtyRects();
            if (!view->isWholeViewDirty() && rects.count() > 0) {
                for (int32_t r = 0; r < rects.count(); ++r)
                    sectorMap_->invalidateRect(rects[r], view);
            } else {
                sectorMap_->invalidateRect(view->getPlacedRect(), view);
            }
        }
        view->clearDirty();
    }
    CLayoutEngine::releaseList(list);
    return nullptr;
}

void CWindowRenderer::invalidateNativeRect(const CPixelRect& r, double factorX, double factorY)
{
    const CUIRect points = RenderLoopMath::toViewPoints(r, factorX, factorY, 1.0 / getPixelRatio());
    if (points.width > 0 && points.height > 0 && contentView_ != kNoView)
        CPlatformUI::instance().requestRedraw(contentView_, points);
}

} // namespace zel
