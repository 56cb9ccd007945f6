#pragma once
// Main thread only.
//
// The first level of every view above CObject: where the view sits in the
// window. It links the view to its parent and root views, owns the view's
// layout area, and keeps the z-index, the layering flags (decorative,
// dynamic, scrollable), the own and cumulative opacities, the disabled flag
// and the repaint requests (the whole view, or rectangles, queued once on
// the layout engine's repaint list until the window renderer takes them).
//
// The 32 placement attributes are bound here; their setters parse the value
// and hand it to the area or to this state (CViewBasePlacementAttrs.cpp).
// They run only after `init` has made the area: while product data loads,
// attribute handlers wait for the second init stage.
//
// A root view is one with "is-root-view": its area has no parent area, it is
// its own root view, never dynamic, and its z-index is 0.

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "UI/Views/CViewAreaUpdateHandler.h"
#include "UI/Views/CViewRect.h"

#include <cstdint>

namespace zel {

class CViewArea;

class CViewBasePlacement : public CObject, public CViewAreaUpdateHandler {
public:
    // The z-index of the topmost form "topmost N": N * kTopmostStep + kTopmostBase.
    static constexpr int32_t kTopmostBase = 900000000;
    static constexpr int32_t kTopmostStep = 100000;
    // The default rule: base + child count + kStaticOffset (kDynamicOffset for
    // a dynamic view) + own number, + count * kRootChildStep under the root.
    static constexpr int32_t kStaticOffset = 1000;
    static constexpr int32_t kDynamicOffset = 1500;
    static constexpr int32_t kRootChildStep = 100000;
    static constexpr int32_t kUnsetZIndex = -1;

    // How `parseBorder` treats each number.
    struct CBorderOptions {
        bool round = false; // to whole numbers, halves away from zero
        bool scale = false; // times the pixel scale
    };
    struct CBorder {
        double left = 0.0;
        double top = 0.0;
        double right = 0.0;
        double bottom = 0.0;
    };

    CViewBasePlacement();
    ~CViewBasePlacement() override;

    // Links, area, flags, z-index and cumulative opacities.
    CError* init() override;

    // --- virtual operations after those of CObject, in this order
    // The opaque share of the view's cover of a render tile; the base: 0.
    virtual double getCoverOpacity(const CViewRect& tileRect);
    virtual CError* setDisabled(bool disabled);
    virtual CError* attrAlignmentH(CAttrValue& value);
    virtual CError* attrAlignmentV(CAttrValue& value);
    virtual CError* attrCompactWidth(CAttrValue& value);
    virtual CError* attrCompactHeight(CAttrValue& value);
    virtual CError* attrDrawOpacity(CAttrValue& value);
    virtual CError* attrInlineAlignmentH(CAttrValue& value);
    virtual CError* attrInlineAlignmentV(CAttrValue& value);
    virtual CError* attrInnerBorder(CAttrValue& value);
    virtual CError* attrIsDisabled(CAttrValue& value);
    virtual CError* attrIsHidden(CAttrValue& value);
    virtual CError* attrIsInlineVertical(CAttrValue& value);
    virtual CError* attrIsNewInlineRow(CAttrValue& value);
    virtual CError* attrIsVisible(CAttrValue& value);
    virtual CError* attrMaxWidth(CAttrValue& value);
    virtual CError* attrMaxHeight(CAttrValue& value);
    virtual CError* attrMinRatioX(CAttrValue& value);
    virtual CError* attrMinRatioY(CAttrValue& value);
    virtual CError* attrMinWidth(CAttrValue& value);
    virtual CError* attrMinHeight(CAttrValue& value);
    virtual CError* attrOffsetX(CAttrValue& value);
    virtual CError* attrOffsetY(CAttrValue& value);
    virtual CError* attrOpacity(CAttrValue& value);
    virtual CError* attrOpaqueBorder(CAttrValue& value);
    virtual CError* attrOuterBorder(CAttrValue& value);
    virtual CError* attrPlacement(CAttrValue& value);
    virtual CError* attrRatioX(CAttrValue& value);
    virtual CError* attrRatioY(CAttrValue& value);
    virtual CError* attrScrollerWidth(CAttrValue& value);
    virtual CError* attrScrollerHeight(CAttrValue& value);
    virtual CError* attrSpread(CAttrValue& value);
    virtual CError* attrWidth(CAttrValue& value);
    virtual CError* attrHeight(CAttrValue& value);
    // Marks the window's cells under this view's frame for drawing and drops
    // `view` from their cached lists.
    virtual void placeInSectorMap(const CViewRect& frame, CViewBasePlacement* view) = 0;
    // Hover and the pointer's view follow a change of visibility.
    virtual CError* refreshHover() = 0;
    // The default tells every child view, in order.
    virtual CError* onDisabledChanged();

    // The base binding, "release-child-bridged" again, then the 32
    // placement attributes.
    static void bindClass(CClassInfo& info);

    // --- repaint requests
    // The whole view; nothing while it is not effectively visible or is
    // preparing its layers.
    void invalidate();
    // A rectangle relative to the view's frame.
    void invalidateRect(const CViewRect& r);
    // What the window renderer clears after taking the repaint list.
    bool isWholeViewDirty() const { return wholeViewDirty_; }
    const CArray<CViewRect, 2>& getDirtyRects() const { return dirtyRects_; }
    void clearDirty();
    int32_t getLayersStamp() const { return layersStamp_; }
    void setLayersStamp(int32_t stamp) { layersStamp_ = stamp; }

    // Runs the layout driver on the view's tree now.
    CError* updateLayout();

    // The border syntax of "inner-border", "outer-border", "spread" and
    // "opaque-border"; a syntax error is logged with this view's name and
    // ends the parse (what was read before stays).
    CBorder parseBorder(const CString& text, CBorderOptions options) const;
    // The text without its last character as a number, times 0.01.
    static double parsePercent(const CString& text);

    // --- state
    CViewArea* getArea() const { return area_; }
    CViewBasePlacement* getParentPlacement() const { return parentView_; }
    CViewBasePlacement* getRootPlacement() const { return rootView_; }
    bool isRootView() const { return isRoot_; }
    int32_t getZIndex() const { return zIndex_; }
    bool isDecorative() const { return decorative_; }
    void setDecorative(bool decorative) { decorative_ = decorative; }
    bool isDynamic() const { return dynamic_; }
    void setDynamic(bool dynamic) { dynamic_ = dynamic; }
    bool isScrollable() const { return scrollable_; }
    // The own flag; `isDisabledInTree` also looks at the ancestors.
    bool isDisabled() const { return disabled_; }
    bool isDisabledInTree() const;
    double getOwnOpacity() const { return ownOpacity_; }
    double getCumulativeOpacity() const { return cumulativeOpacity_; }
    double getOwnDrawOpacity() const { return ownDrawOpacity_; }
    double getCumulativeDrawOpacity() const { return cumulativeDrawOpacity_; }
    // The area and every ancestor area visible.
    bool isEffectivelyVisible() const;

protected:
    // For a view already listed somewhere under its old z-index.
    void storeZIndex(int32_t zIndex) { zIndex_ = zIndex; }

private:
    enum class Opacity { Own, Draw };
    CError* initRoot();
    CError* initChild();
    // The area made new, unless the old one has child areas (refused).
    CError* replaceArea(CViewArea* parentArea, bool scrollable);
    void inheritUnclipLevel();
    int32_t computeZIndex();
    int32_t defaultZIndex(int32_t own);
    // Cumulative := own * parent's; descends while it changes.
    void updateCumulative(Opacity which);
    CError* setOwnOpacity(Opacity which, double value);
    CError* setSizeAttr(CAttrValue& value, bool width);
    CError* setPlacementFirst(const char* placement);
    CError* setBoundAttr(CAttrValue& value, bool width, bool maximum);

    int32_t layersStamp_ = 0;
    CArray<CViewRect, 2> dirtyRects_;
    double ownDrawOpacity_ = 1.0;
    double cumulativeDrawOpacity_ = 1.0;
    bool decorative_ = false;
    bool disabled_ = false;
    bool dynamic_ = false;
    bool wholeViewDirty_ = false;
    bool scrollable_ = false;
    bool isRoot_ = false;
    double ownOpacity_ = 1.0;
    double cumulativeOpacity_ = 1.0;
    CViewBasePlacement* parentView_ = nullptr;
    CViewBasePlacement* rootView_ = nullptr;
    CViewArea* area_ = nullptr;
    int32_t zIndex_ = 0;
};

} // namespace zel
