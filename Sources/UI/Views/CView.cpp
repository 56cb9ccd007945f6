/*
 * Builds a view's state in `init`, keeps the window's tile grid in step with it and takes it apart
 * on detach or deletion. A root view owns the grid and the other views reach it through rootView_,
 * so until initLinks has run they find none. The colour record is either owned or borrowed;
 * colorsShared_ tells which, and releaseColors alone frees it. Handlers must expect colors_ to be
 * null, before `init` as well as after a detach. bindClass ties the attribute and event names to
 * the handlers.
 */
#include "UI/Views/CView.h"

#include "Core/CLateWork.h"
#include "Core/CNeverDestroyed.h"
#include "Core/CTreeMap.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewColors.h"
#include "UI/Views/CViewSlot.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"

namespace zel {

namespace {

// The views that exist, for the tile grid's check that it lists none that
// is gone (debug and sanitizer builds). Main thread only, like the views.
CTreeMap<const CView*, uint32_t>& liveViews()
{
    // Made on first use, so a view constructed during static initialisation already finds the map.
    static CNeverDestroyed<CTreeMap<const CView*, uint32_t>> views;
    return views.get();
}

} // namespace

CView::CView()
{
    // The value 1 carries no meaning; isLive looks only at whether the key is there.
    if constexpr (kTrackLiveViews)
        liveViews()[this] = 1;
}

CView::~CView()
{
    // A render worker of a paint may still draw this view.
    CLateWork::settleAll();
    delete localPopupName_;
    localPopupName_ = nullptr;
    for (CViewSlot* slot : slots_)
        delete slot;
    slots_.clear();
    // Null in a view that is not a root, where the delete does nothing.
    delete sectorMap_;
    sectorMap_ = nullptr;
    // Detaching frees an own record; a view never attached still owns it.
    releaseColors();
    if constexpr (kTrackLiveViews)
        liveViews().remove(this);
}

// Looks the pointer up by address and never follows it, so the question may be asked about a
// deleted view.
bool CView::isLive(const CView* view)
{
    if constexpr (kTrackLiveViews)
        return liveViews().contains(view);
    return true;
}

// The order of the steps matters: initColors makes the record that initLinks gives the palette to
// in a root view, and initLinks finds the rootView_ whose colours are handed on below. initColors
// and initLinks put the view's name on their errors themselves, so these are returned as they are.
CError* CView::init()
{
    if (CError* err = CViewBase::init())
        return CError::add(err, ZEL_HERE, getFullName());
    if (isRootView()) {
        // A window opened again starts from an empty grid.
        delete sectorMap_;
        sectorMap_ = new CSectorMap();
    }
    if (CError* err = findObjectChecked(windowSharedData_, CString(CWindowSharedData::kPath)))
        return CError::add(err, ZEL_HERE, getFullName());
    isAutoRatioX_ = getAttrBool(CString("is-auto-ratio-x"));
    isAutoRatioY_ = getAttrBool(CString("is-auto-ratio-y"));
    debugArea_ = false;
    if (CError* err = initColors())
        return err;
    if (CError* err = initLinks())
        return err;
    // Tops up instead of adding two, since slots from an earlier init are kept: a view with none
    // gets two, one with three gets no more.
    while (slots_.count() < 2)
        addSlot();
    // A borrowed record was set up by its owner; setting the prefix or state here would change the
    // owner's colours too.
    if (!colorsShared_) {
        colors_->setRootColors(rootView_->colors_);
        colors_->setColorPrefix(CString(CViewColors::kDefaultPrefix));
        colors_->selectColorState(getBaseColorState());
    }
    applyColorSlots();
    return nullptr;
}

CError* CView::initColors()
{
    // On a second init this frees the earlier own record, or forgets the borrowed one, before
    // colors_ is set again.
    releaseColors();
    const CString& shared = getAttrString(CString("shared-color"));
    // A root view ignores "shared-color" and makes its own record.
    if (!isRootView() && !shared.isEmpty()) {
        auto* owner = dynamic_cast<CView*>(findObject(shared));
        // The named view must have run its own initColors first. A view that names itself also
        // ends here, because releaseColors has just cleared its record.
        if (owner == nullptr || owner->colors_ == nullptr)
            return CError::add(nullptr, ZEL_HERE, getFullName(),
                               "@zelstr_CView_init_NoSharedColor Unable to find shared color.");
        colors_ = owner->colors_;
        colorsShared_ = true;
    } else {
        colors_ = new CViewColors(getFullName());
    }
    const CString& disabled = getAttrString(CString("disabled-color"));
    if (!disabled.isEmpty())
        colors_->setDisabledColorNames(disabled);
    return nullptr;
}

CError* CView::initLinks()
{
    rootView_ = dynamic_cast<CView*>(getRootPlacement());
    if (rootView_ == nullptr)
        return CError::add(nullptr, ZEL_HERE, getFullName(), "@zelstr_CView_init_NoRootView Unable to find root view.");
    if (isRootView()) {
        parentView_ = nullptr;
        isWindowDraggable_ = getAttrBool(CString("is-window-draggable"));
        return initRootPalette();
    }
    parentView_ = dynamic_cast<CView*>(getParent());
    // Every view but the root needs a parent that is itself a CView; any other placement fails the
    // init.
    if (parentView_ == nullptr)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CView_init_NoSectorMap Unable to find sector map.");
    return nullptr;
}

CError* CView::initRootPalette()
{
    CDynamicPalette* palette = nullptr;
    if (CError* err = findObjectChecked(palette, CString(kPalettePath)))
        return CError::add(err, ZEL_HERE, getFullName());
    const CString event(kPaletteUpdatedEvent);
    // The name must stay the one that bindClass ties to onDynamicPaletteUpdated, or palette
    // changes would not reach the handler.
    listenObject(palette->getFullName(), event, event);
    colors_->setPalette(palette);
    return nullptr;
}

void CView::applyColorSlots()
{
    const CString& text = getAttrString(CString("color-slots"));
    if (text.isEmpty())
        return;
    CStringArray pieces;
    text.split('|', pieces, true, true);
    // The position in the list is the slot colour's index and "." stands for an empty name:
    // "a|.|b" gives index 0 "a", index 1 an empty name and index 2 "b".
    for (int32_t i = 0; i < pieces.count(); ++i)
        colors_->setSlotColorName(i, pieces[i] == "." ? CString::empty() : pieces[i]);
}

void CView::releaseColors()
{
    // Both fields are reset afterwards, so a further call, as from the destructor after a detach,
    // deletes null and does no harm.
    if (!colorsShared_)
        delete colors_;
    colors_ = nullptr;
    colorsShared_ = false;
}

int32_t CView::addSlot()
{
    auto* slot = new CViewSlot();
    if (slots_.count() > 0)
        slot->parent = slots_[0];
    slots_.add(slot);
    return slots_.count() - 1;
}

CError* CView::postInit()
{
    if (CError* err = CViewBase::postInit())
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = measureContent())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CView::initChilds()
{
    if (CError* err = CViewBase::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    if (isRootView()) {
        if (CError* err = updateLayout())
            return CError::add(err, ZEL_HERE, getFullName());
        // Without a window "content-ready" is skipped, but "view-ready" below is still raised. An
        // error in any earlier step returns before it.
        if (CWindowRenderer* window = getWindow())
            if (CError* err = window->runEvent(CString(kContentReadyEvent)))
                return CError::add(err, ZEL_HERE, getFullName());
    }
    if (CError* err = raiseEvent(CString(kViewReadyEvent)))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

double CView::getCurrentTime()
{
    // Before `init` has found the shared data, the base class's clock answers.
    return windowSharedData_ != nullptr ? windowSharedData_->getCurrentTime() : CViewBase::getCurrentTime();
}

CSectorMap* CView::findSectorMap() const
{
    return rootView_ != nullptr ? rootView_->sectorMap_ : nullptr;
}

const CViewRect& CView::getPlacedRect() const
{
    // Static, so that the returned reference outlives the call.
    static const CViewRect kNone;
    return getArea() != nullptr ? getArea()->getFrameRect() : kNone;
}

void CView::setZIndex(int32_t zIndex)
{
    if (zIndex == getZIndex())
        return;
    CSectorMap* map = findSectorMap();
    // With no grid there is nothing to list again; storing the index is enough.
    if (map == nullptr) {
        storeZIndex(zIndex);
        return;
    }
    // The cells list the view under its index: out under the old one, in
    // under the new one.
    map->invalidateView(this, sectorRect_);
    storeZIndex(zIndex);
    map->moveView(this, CViewRect{}, sectorRect_);
}

// The frame passed in is not used; the cells are invalidated over this view's own placed
// rectangle. A placement that is not a CView is passed on as null.
void CView::placeInSectorMap(const CViewRect&, CViewBasePlacement* view)
{
    if (CSectorMap* map = findSectorMap())
        map->invalidateCells(getPlacedRect(), dynamic_cast<CView*>(view));
}

void CView::detachFromParent()
{
    releaseColors();
    if (CSectorMap* map = findSectorMap())
        leaveSectorMap(map);
    CViewBase::detachFromParent();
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

// --- handlers

CError* CView::attrColor(CAttrValue& value)
{
    // The prefix of a borrowed record is left to its owner, yet the view is still redrawn.
    if (!colorsShared_ && colors_ != nullptr)
        colors_->setColorPrefix(value.getString());
    invalidate();
    return nullptr;
}

CError* CView::attrDebugArea(CAttrValue& value)
{
    const bool debugArea = value.getBool(false);
    if (debugArea == debugArea_)
        return nullptr;
    debugArea_ = debugArea;
    invalidate();
    return nullptr;
}

CError* CView::onDropFiles(CAttrMap&)
{
    return nullptr;
}

CError* CView::onDynamicPaletteUpdated()
{
    // The palette is followed by the root view, through initRootPalette; the record is null once
    // the view is detached.
    if (colors_ != nullptr)
        colors_->markDirty();
    invalidate();
    return nullptr;
}

void CView::draw(CTileContext&)
{
}

// True by default, so a derived view that overrides only `draw` still counts as having content.
bool CView::prepareLayers(CTileContext&)
{
    return true;
}

void CView::bindClass(CClassInfo& info)
{
    CViewBase::bindClass(info);
    ZEL_BIND_ATTR(info, CView, "color", attrColor);
    ZEL_BIND_ATTR(info, CView, "debug-area", attrDebugArea);
    ZEL_BIND_ATTR(info, CView, "image-set", attrImageSet);
    ZEL_BIND_ATTR(info, CView, "image-set-range", attrImageSetRange);
    ZEL_BIND_ATTR(info, CView, "is-gradient-animated", attrIsGradientAnimated);
    // Handlers that take a CAttrMap are bound with the ARGS form, those without parameters with
    // the plain one; a changed signature needs the matching macro.
    ZEL_BIND_EVENT(info, CView, "close-window", onCloseWindow);
    ZEL_BIND_EVENT_ARGS(info, CView, "drop-files", onDropFiles);
    ZEL_BIND_EVENT(info, CView, "dynamic-palette-updated", onDynamicPaletteUpdated);
    ZEL_BIND_EVENT(info, CView, "gradient-timer", onGradientTimer);
    ZEL_BIND_EVENT(info, CView, "minimize-window", onMinimizeWindow);
    ZEL_BIND_EVENT_ARGS(info, CView, "pre-close-window", onPreCloseWindow);
    ZEL_BIND_EVENT(info, CView, "popup-closed", onPopupClosed);
    ZEL_BIND_EVENT_ARGS(info, CView, "popup-created", onPopupCreated);
    ZEL_BIND_EVENT_ARGS(info, CView, "popup-result", onPopupResult);
    ZEL_BIND_EVENT_ARGS(info, CView, "popup-toggle", onPopupToggle);
    ZEL_BIND_EVENT(info, CView, "request-view-area-updates", onRequestViewAreaUpdates);
    ZEL_BIND_ATTR(info, CView, "hint", attrHint);
}

} // namespace zel
