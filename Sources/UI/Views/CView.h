#pragma once
// Main thread only.
//
// The base of every visible object of the editor. So far it carries what the
// window's tile grid (CSectorMap) reads of a view: its layout area with the
// placed rectangle and effective visibility, the computed z-index, the
// is-decorative, is-dynamic and is-click-through flags, the effective
// opacity, the "hint" text, and in a root view the window's sector map. The
// setters store plain values; the attributes that fill them come with the
// view chain.
//
// A root view is a view whose parent is not a view. Its `init` makes the
// window's sector map (replacing an earlier one); the map lives until the
// root view is deleted. Every view keeps the map told of its placement:
// a new frame moves it between the cells, and detaching takes it and every
// view below it out of the cells, so no cell lists a view that is gone.

#include "Core/CError.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "UI/Views/CViewAreaUpdateHandler.h"
#include "UI/Views/CViewRect.h"

#include <cstdint>

namespace zel {

class CSectorMap;
class CViewArea;

class CView : public CObject, public CViewAreaUpdateHandler {
public:
#if defined(ZEL_DEBUG) || defined(ZEL_SANITIZE)
    static constexpr bool kTrackLiveViews = true;
#else
    static constexpr bool kTrackLiveViews = false;
#endif

    CView();
    ~CView() override;

    static CObject* create() { return new CView(); }
    static void bindClass(CClassInfo& info) { CObject::bindClass(info); }

    // Makes the view's layout area under its parent view's area; a root view
    // also makes the window's sector map.
    CError* init() override;
    // Takes the view and the views below it out of the window's sector map,
    // then leaves the parent.
    void detachFromParent() override;
    // Moves the view in the sector map from the rectangle it was placed at
    // to the new frame, which becomes its placed rectangle.
    CError* handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip) override;

    // Marks the cells under the view's placed rectangle for drawing; drops
    // their static caches where they hold `object` (when it is a view).
    void placeInSectorMap(CObject* object);

    // Debug and sanitizer builds keep a record of the views that exist:
    // false for a view that was deleted. Release builds always say true.
    static bool isLive(const CView* view);

    // --- tree
    // The parent when it is a view, else null.
    CView* getParentView() const { return dynamic_cast<CView*>(getParent()); }
    bool isRootView() const { return getParentView() == nullptr; }
    // The root view's sector map, from any view of the tree; null before the
    // root's init.
    CSectorMap* findSectorMap() const;
    // In a root view after init: the window's sector map; else null.
    CSectorMap* getSectorMap() const { return sectorMap_; }

    // --- what the sector map reads
    // Null before init.
    CViewArea* getArea() const { return area_; }
    // The placed rectangle that the layout keeps in the view's area (window
    // device pixels); empty before init.
    const CViewRect& getPlacedRect() const;
    // The frame the view last moved to in the sector map.
    const CViewRect& getSectorRect() const { return sectorRect_; }
    bool isEffectivelyVisible() const;
    int32_t getZIndex() const { return zIndex_; }
    // A view already placed in the sector map is listed again under the new
    // index.
    void setZIndex(int32_t zIndex);
    bool isDecorative() const { return decorative_; }
    void setDecorative(bool decorative) { decorative_ = decorative; }
    bool isDynamic() const { return dynamic_; }
    void setDynamic(bool dynamic) { dynamic_ = dynamic; }
    bool isClickThrough() const { return clickThrough_; }
    void setClickThrough(bool clickThrough) { clickThrough_ = clickThrough; }
    // The product of the own opacities up the parent chain.
    double getEffectiveOpacity() const { return effectiveOpacity_; }
    void setEffectiveOpacity(double opacity) { effectiveOpacity_ = opacity; }
    const CString& getHint() const { return hint_; }
    void setHint(const CString& hint) { hint_ = hint; }

private:
    // Takes this view (and, with children, every view below it) out of map.
    void leaveSectorMap(CSectorMap* map);

    CViewArea* area_ = nullptr;
    CSectorMap* sectorMap_ = nullptr;
    CViewRect sectorRect_;
    int32_t zIndex_ = 0;
    double effectiveOpacity_ = 1.0;
    CString hint_;
    bool decorative_ = false;
    bool dynamic_ = false;
    bool clickThrough_ = false;
};

} // namespace zel
