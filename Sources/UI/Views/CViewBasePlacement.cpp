/*
 * Gives a view its place in the tree: it owns the layout area, links the view to its parent and
 * root, and derives z-index, opacity and disabled state from them. A parent must be initialised
 * before its children, because a child takes its area's parent, root, dynamic flag, unclip level
 * and z-index base from it. Later changes of opacity or disabled state travel down through the
 * child views, while repaint requests are marked on the view and queued with the area's engine.
 */
#include "UI/Views/CViewBasePlacement.h"

#include "UI/Views/CLayoutDriver.h"
#include "UI/Views/CLayoutEngine.h"
#include "UI/Views/CViewArea.h"
#include "UI/Windows/CWindowSharedData.h"

#include <cstdio>

// A placement setter runs only on a view whose init has made its area; an
// attribute stored before (or after a failed init) waits for the next set.
#define ZEL_BIND_PLACEMENT_ATTR(info, name, method)                                                                    \
    (::zel::CClassInfo::findOrAddAttr((info).attrs, name) = [](::zel::CObject* o,                                      \
                                                               ::zel::CAttrValue& v) -> ::zel::CError* {               \
        auto* view = static_cast<::zel::CViewBasePlacement*>(o);                                                       \
        if (view->getArea() == nullptr)                                                                                \
            return nullptr;                                                                                            \
        ::zel::CError* e = view->method(v);                                                                            \
        return e ? ::zel::CError::add(e, ZEL_HERE) : nullptr;                                                          \
    })

namespace zel {

CViewBasePlacement::CViewBasePlacement() = default;

// The view owns its area, so the area never outlives it.
CViewBasePlacement::~CViewBasePlacement()
{
    delete area_;
    area_ = nullptr;
}

// Chooses between the root and the child path, then computes both opacities. These come last
// because they multiply in the parent's values and so need parentView_ to be set.
CError* CViewBasePlacement::init()
{
    if (CError* err = CObject::init())
        return CError::add(err, ZEL_HERE, getFullName());
    // Debug flag and name are in place before the area is made, so a report from it can already be
    // logged under the right name.
    setHandlerDebug(getAttrBool(CString("debug")));
    setHandlerName(getFullName());
    const bool isRoot = getAttrBool(CString("is-root-view"));
    CWindowSharedData* shared = nullptr;
    if (CError* err = findObjectChecked(shared, CString(CWindowSharedData::kPath)))
        return CError::add(err, ZEL_HERE, getFullName());
    // Both helpers return errors that already carry a location and the view's name, so none is
    // added here.
    if (CError* err = isRoot ? initRoot() : initChild())
        return err;
    updateCumulative(Opacity::Own);
    updateCumulative(Opacity::Draw);
    return nullptr;
}

// A root is its own root view and has no parent, a fixed area and z-index 0.
CError* CViewBasePlacement::initRoot()
{
    // Done before any field is changed, so a refused re-initialisation leaves the view's links as
    // they were.
    if (CError* err = replaceArea(nullptr, false))
        return err;
    isRoot_ = true;
    rootView_ = this;
    parentView_ = nullptr;
    decorative_ = getAttrBool(CString("is-decorative"));
    dynamic_ = false;
    zIndex_ = 0;
    return nullptr;
}

// The direct parent object must itself be a view; a plain object in between makes init fail.
CError* CViewBasePlacement::initChild()
{
    auto* parent = dynamic_cast<CViewBasePlacement*>(getParent());
    if (parent == nullptr)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CViewBasePlacement_init_NoParentView Unable to locate parent view.");
    // Catches a parent whose own init has not run or did not get as far as making its area.
    if (parent->rootView_ == nullptr || parent->area_ == nullptr)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CViewBasePlacement_init_NoRootView Unable to locate root view.");
    if (CError* err = replaceArea(parent->area_, getAttrBool(CString("is-scrollable"))))
        return err;
    isRoot_ = false;
    parentView_ = parent;
    rootView_ = parent->rootView_;
    scrollable_ = area_->isScrollable();
    // Needs both the new area and parentView_, so it cannot move further up.
    inheritUnclipLevel();
    decorative_ = getAttrBool(CString("is-decorative"));
    // Being dynamic passes down to all descendants until one of them sets "is-force-non-dynamic".
    // That attribute beats both the inherited and the own flag, and the views below it then
    // inherit false.
    dynamic_ = parent->dynamic_ || getAttrBool(CString("is-dynamic"));
    if (getAttrBool(CString("is-force-non-dynamic")))
        dynamic_ = false;
    // Comes after dynamic_ is settled, since the default rule picks its base attribute and offset
    // by that flag.
    zIndex_ = computeZIndex();
    return nullptr;
}

// Makes a fresh area, or refuses and keeps the old one. A view without laid-out children can
// therefore be initialised again.
CError* CViewBasePlacement::replaceArea(CViewArea* parentArea, bool scrollable)
{
    // Destroying an area destroys the layout state its children build on
    // (on a root, the whole engine): a laid-out view keeps its area.
    if (area_ != nullptr && area_->getChildren().count() > 0)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CViewBasePlacement_init_HasChildAreas Cannot re-initialise a view whose children "
                           "are laid out.");
    delete area_;
    area_ =
        new CViewArea(this, parentArea, scrollable ? CViewArea::Scrolling::Scrollable : CViewArea::Scrolling::Fixed);
    return nullptr;
}

void CViewBasePlacement::inheritUnclipLevel()
{
    // 0 means not set, so a view cannot use 0 to opt out of its parent's level.
    const int32_t own = getAttrInt(CString("unclip-level"));
    if (own != 0) {
        area_->setUnclipLevel(own);
        return;
    }
    // A positive level grows by one per generation; a negative one is
    // inherited as it is.
    const int32_t p = parentView_->area_->getUnclipLevel();
    // A parent at 2 gives this view 3 and its children 4, while a parent at -1 gives -1 all the
    // way down. At 0 the new area keeps its own starting level.
    if (p > 0)
        area_->setUnclipLevel(p + 1);
    else if (p < 0)
        area_->setUnclipLevel(p);
}

namespace {

// z-index arithmetic wraps in 32 bits.
int32_t wrapAdd(int32_t a, int32_t b)
{
    // The detour through unsigned is needed because signed overflow is undefined in C++.
    // 2147483647 plus 1 gives -2147483648.
    return int32_t(uint32_t(a) + uint32_t(b));
}

// Wraps in the same way: 65536 times 65536 gives 0.
int32_t wrapMul(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) * uint32_t(b));
}

} // namespace

// Reads three forms of the attribute. "topmost 2" gives 2 * kTopmostStep + kTopmostBase, "5
// some-path" gives 5 above the view found at that path, and a plain "3" adds 3 to the default
// rule.
int32_t CViewBasePlacement::computeZIndex()
{
    const CString& text = getAttrString(CString("z-index"));
    // The trailing blank is part of the prefix, so a bare "topmost" does not match and ends up in
    // the default rule.
    static const CString kTopmost("topmost ");
    if (text.startsWith(kTopmost)) {
        const int32_t n = text.substring(int32_t(kTopmost.length())).toInt(0);
        return wrapAdd(wrapMul(n, kTopmostStep), kTopmostBase);
    }
    int32_t z = kUnsetZIndex;
    const int32_t blank = text.findChar(' ');
    if (blank >= 0) {
        // Only the first blank separates; later blanks belong to the path.
        const CString path = text.substring(blank + 1);
        auto* target = dynamic_cast<CViewBasePlacement*>(findObject(path));
        if (target != nullptr) {
            // The target's z-index is read once, so a target initialised later, or changed
            // afterwards, does not move this view.
            z = wrapAdd(text.substring(0, uint32_t(blank)).toInt(0), target->zIndex_);
        } else {
            char line[1024];
            std::snprintf(line, sizeof line, "Z-index target not found: %s", path.narrowCopy().c_str());
            // A missing target is only logged. z stays unset and the view gets its default place
            // instead of failing init.
            logWithName(line);
        }
    }
    // Also a target sum of exactly -1 takes the default rule.
    return z == kUnsetZIndex ? defaultZIndex(text.toInt(0)) : z;
}

// Needs parentView_, which only a child has. A base of 10, a child count of 3 and an own value of
// 2 give 15 plus the static or dynamic offset; directly under the root, 3 * kRootChildStep is
// added as well.
int32_t CViewBasePlacement::defaultZIndex(int32_t own)
{
    CViewBasePlacement* parent = parentView_;
    int32_t base = parent->getAttrInt(CString(dynamic_ ? "z-index-dynamic-childs" : "z-index-static-childs"));
    // 0 in the attribute means not set, so the parent's own z-index is the base.
    if (base == 0)
        base = parent->zIndex_;
    // Uses the count at the time of init, so a view initialised once its parent has more children
    // lands higher.
    const int32_t count = parent->getChildCount();
    int32_t z = wrapAdd(wrapAdd(base, count), dynamic_ ? kDynamicOffset : kStaticOffset);
    z = wrapAdd(z, own);
    if (parent->isRoot_)
        z = wrapAdd(z, wrapMul(count, kRootChildStep));
    return z;
}

// Multiplies the own value with the parent's cumulative one: 0.5 under a parent at 0.8 gives 0.4.
// The two kinds of opacity are separate products and never mix.
void CViewBasePlacement::updateCumulative(Opacity which)
{
    const bool own = which == Opacity::Own;
    double value = own ? ownOpacity_ : ownDrawOpacity_;
    if (parentView_ != nullptr)
        value *= own ? parentView_->cumulativeOpacity_ : parentView_->cumulativeDrawOpacity_;
    double& cumulative = own ? cumulativeOpacity_ : cumulativeDrawOpacity_;
    // An unchanged product ends the walk here, since the children's values were built from it and
    // still hold.
    if (!CLayoutEngine::isChange(cumulative, value))
        return;
    cumulative = value;
    for (CObject* child : getChildren())
        if (auto* view = dynamic_cast<CViewBasePlacement*>(child))
            view->updateCumulative(which);
}

// Limits the value to 0..1 before comparing, so setting 1.7 on a view already at 1 changes nothing
// and asks for no repaint.
CError* CViewBasePlacement::setOwnOpacity(Opacity which, double value)
{
    value = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
    double& own = which == Opacity::Own ? ownOpacity_ : ownDrawOpacity_;
    if (!CLayoutEngine::isChange(own, value))
        return nullptr;
    own = value;
    updateCumulative(which);
    invalidate();
    return nullptr;
}

double CViewBasePlacement::getCoverOpacity(const CViewRect&)
{
    return 0.0;
}

bool CViewBasePlacement::isEffectivelyVisible() const
{
    return area_ != nullptr && area_->getEffectiveVisibility();
}

// Walks up from the view itself on each call. The state is not stored in descendants, so
// setDisabled has nothing to correct in them.
bool CViewBasePlacement::isDisabledInTree() const
{
    for (const CViewBasePlacement* view = this; view != nullptr; view = view->parentView_)
        if (view->disabled_)
            return true;
    return false;
}

// Does nothing while the stamp is negative or the view is not effectively visible. The visibility
// test also covers a missing area, which is why area_ is used below without another check.
void CViewBasePlacement::invalidate()
{
    if (layersStamp_ < 0 || !isEffectivelyVisible())
        return;
    layersStamp_ = 0;
    wholeViewDirty_ = true;
    area_->getEngine()->queueRepaint(area_);
}

// Takes a rectangle relative to the view. It is dropped when the whole view is already dirty, as
// it would add nothing.
void CViewBasePlacement::invalidateRect(const CViewRect& r)
{
    if (layersStamp_ < 0 || wholeViewDirty_ || area_ == nullptr || r.isEmpty())
        return;
    layersStamp_ = 0;
    const CViewRect& frame = area_->getFrameRect();
    // Stored shifted by the frame's origin: with a frame at (100, 50), a rectangle at (10, 5) is
    // kept at (110, 55).
    dirtyRects_.add(CViewRect{r.x + frame.x, r.y + frame.y, r.width, r.height});
    area_->getEngine()->queueRepaint(area_);
}

// Both parts must go together: if wholeViewDirty_ stayed set, invalidateRect would go on dropping
// every rectangle.
void CViewBasePlacement::clearDirty()
{
    wholeViewDirty_ = false;
    dirtyRects_.clear();
}

// A view without an area has no layout to update, which counts as success.
CError* CViewBasePlacement::updateLayout()
{
    if (area_ == nullptr)
        return nullptr;
    if (CError* err = CLayoutDriver::updateLayoutNow(area_))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

namespace {

// Invalidates the child views of `view` in depth-first pre-order; a child
// that is not a view is skipped with its subtree.
void invalidateDescendants(CObject* view)
{
    for (CObject* child : view->getChildren())
        if (auto* childView = dynamic_cast<CViewBasePlacement*>(child)) {
            childView->invalidate();
            invalidateDescendants(childView);
        }
}

} // namespace

// The new flag is stored before "mouse-exit" runs, so the event's commands already see it. The
// event runs when enabling as well as when disabling.
CError* CViewBasePlacement::setDisabled(bool disabled)
{
    if (disabled == disabled_)
        return nullptr;
    disabled_ = disabled;
    if (CError* err = runEvent(CString("mouse-exit")))
        return CError::add(err, ZEL_HERE, getFullName());
    invalidate();
    // Descendants need a repaint too, because isDisabledInTree answers for them through this view.
    invalidateDescendants(this);
    if (CError* err = onDisabledChanged())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// Passes the notice down to the child views and stops at the first error. A descendant is told
// even if it is disabled by its own flag and its effective state stays the same.
CError* CViewBasePlacement::onDisabledChanged()
{
    for (CObject* child : getChildren())
        if (auto* view = dynamic_cast<CViewBasePlacement*>(child))
            if (CError* err = view->onDisabledChanged())
                return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// The placement macro casts the object without a check, so these setters may only be bound for
// classes derived from CViewBasePlacement.
void CViewBasePlacement::bindClass(CClassInfo& info)
{
    CObject::bindClass(info);
    ZEL_BIND_EVENT_ARGS(info, CViewBasePlacement, "release-child-bridged", onReleaseChildBridged);
    ZEL_BIND_PLACEMENT_ATTR(info, "alignment-h", attrAlignmentH);
    ZEL_BIND_PLACEMENT_ATTR(info, "alignment-v", attrAlignmentV);
    ZEL_BIND_PLACEMENT_ATTR(info, "compact-width", attrCompactWidth);
    ZEL_BIND_PLACEMENT_ATTR(info, "compact-height", attrCompactHeight);
    ZEL_BIND_PLACEMENT_ATTR(info, "draw-opacity", attrDrawOpacity);
    ZEL_BIND_PLACEMENT_ATTR(info, "inline-alignment-h", attrInlineAlignmentH);
    ZEL_BIND_PLACEMENT_ATTR(info, "inline-alignment-v", attrInlineAlignmentV);
    ZEL_BIND_PLACEMENT_ATTR(info, "inner-border", attrInnerBorder);
    ZEL_BIND_PLACEMENT_ATTR(info, "is-disabled", attrIsDisabled);
    ZEL_BIND_PLACEMENT_ATTR(info, "is-hidden", attrIsHidden);
    ZEL_BIND_PLACEMENT_ATTR(info, "is-inline-vertical", attrIsInlineVertical);
    ZEL_BIND_PLACEMENT_ATTR(info, "is-new-inline-row", attrIsNewInlineRow);
    ZEL_BIND_PLACEMENT_ATTR(info, "is-visible", attrIsVisible);
    ZEL_BIND_PLACEMENT_ATTR(info, "max-width", attrMaxWidth);
    ZEL_BIND_PLACEMENT_ATTR(info, "max-height", attrMaxHeight);
    ZEL_BIND_PLACEMENT_ATTR(info, "min-ratio-x", attrMinRatioX);
    ZEL_BIND_PLACEMENT_ATTR(info, "min-ratio-y", attrMinRatioY);
    ZEL_BIND_PLACEMENT_ATTR(info, "min-width", attrMinWidth);
    ZEL_BIND_PLACEMENT_ATTR(info, "min-height", attrMinHeight);
    ZEL_BIND_PLACEMENT_ATTR(info, "offset-x", attrOffsetX);
    ZEL_BIND_PLACEMENT_ATTR(info, "offset-y", attrOffsetY);
    ZEL_BIND_PLACEMENT_ATTR(info, "opacity", attrOpacity);
    ZEL_BIND_PLACEMENT_ATTR(info, "opaque-border", attrOpaqueBorder);
    ZEL_BIND_PLACEMENT_ATTR(info, "outer-border", attrOuterBorder);
    ZEL_BIND_PLACEMENT_ATTR(info, "placement", attrPlacement);
    ZEL_BIND_PLACEMENT_ATTR(info, "ratio-x", attrRatioX);
    ZEL_BIND_PLACEMENT_ATTR(info, "ratio-y", attrRatioY);
    ZEL_BIND_PLACEMENT_ATTR(info, "scroller-width", attrScrollerWidth);
    ZEL_BIND_PLACEMENT_ATTR(info, "scroller-height", attrScrollerHeight);
    ZEL_BIND_PLACEMENT_ATTR(info, "spread", attrSpread);
    ZEL_BIND_PLACEMENT_ATTR(info, "width", attrWidth);
    ZEL_BIND_PLACEMENT_ATTR(info, "height", attrHeight);
}

} // namespace zel
