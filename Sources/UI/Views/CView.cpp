#include "UI/Views/CView.h"

#include "Core/CNeverDestroyed.h"
#include "Core/CTreeMap.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CViewArea.h"

namespace zel {

namespace {

// The views that exist, for the sector map's check that it lists none that
// is gone (debug and sanitizer builds). Main thread only, like the views.
CTreeMap<const CView*, uint32_t>& liveViews()
{
    static CNeverDestroyed<CTreeMap<const CView*, uint32_t>> views;
    return views.get();
}

} // namespace

CView::CView()
{
    if constexpr (kTrackLiveViews)
        liveViews()[this] = 1;
}

CView::~CView()
{
    if (sectorMap_ != nullptr)
        delete sectorMap_;
    sectorMap_ = nullptr;
    delete area_;
    area_ = nullptr;
    if constexpr (kTrackLiveViews)
        liveViews().remove(this);
}

bool CView::isLive(const CView* view)
{
    if constexpr (kTrackLiveViews)
        return liveViews().contains(view);
    return true;
}

CError* CView::init()
{
    if (CError* err = CObject::init())
        return CError::add(err, ZEL_HERE, getFullName());
    CView* parent = getParentView();
    if (area_ == nullptr)
        area_ = new CViewArea(this, parent != nullptr ? parent->area_ : nullptr, CViewArea::Scrolling::Fixed);
    if (parent == nullptr) {
        // A window opened again starts from an empty grid.
        delete sectorMap_;
        sectorMap_ = new CSectorMap();
    }
    return nullptr;
}

CSectorMap* CView::findSectorMap() const
{
    const CView* view = this;
    while (CView* parent = view->getParentView())
        view = parent;
    return view->sectorMap_;
}

bool CView::isEffectivelyVisible() const
{
    return area_ != nullptr && area_->getEffectiveVisibility();
}

const CViewRect& CView::getPlacedRect() const
{
    static const CViewRect kNone;
    return area_ != nullptr ? area_->getFrameRect() : kNone;
}

void CView::setZIndex(int32_t zIndex)
{
    if (zIndex == zIndex_)
        return;
    CSectorMap* map = findSectorMap();
    if (map == nullptr) {
        zIndex_ = zIndex;
        return;
    }
    // The cells list the view under its index: out under the old one, in
    // under the new one.
    map->invalidateView(this, sectorRect_);
    zIndex_ = zIndex;
    map->moveView(this, CViewRect{}, sectorRect_);
}

CError* CView::handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip)
{
    if (CSectorMap* map = findSectorMap())
        map->moveView(this, sectorRect_, frame);
    sectorRect_ = frame;
    return CViewAreaUpdateHandler::handleViewAreaUpdate(frame, clip);
}

void CView::placeInSectorMap(CObject* object)
{
    if (CSectorMap* map = findSectorMap())
        map->invalidateCells(getPlacedRect(), dynamic_cast<CView*>(object));
}

void CView::detachFromParent()
{
    if (CSectorMap* map = findSectorMap())
        leaveSectorMap(map);
    CObject::detachFromParent();
}

void CView::leaveSectorMap(CSectorMap* map)
{
    map->invalidateView(this, sectorRect_);
    // Listed by a build at a frame the view was never told of.
    if (!(getPlacedRect() == sectorRect_))
        map->invalidateView(this, getPlacedRect());
    // A subtree that leaves the window leaves the grid with it.
    for (CObject* child : getChildren())
        if (auto* view = dynamic_cast<CView*>(child))
            view->leaveSectorMap(map);
}

} // namespace zel
