#pragma once
// Main thread only, like the layout engine.
//
// The layout record of one view: its layout variables in the engine of its
// view tree, the settings its placement attributes give, the rectangles last
// reported to the view, and its links to the parent, child and root areas.
// The root area of a tree creates and destroys the tree's layout engine and
// its scales record; every other area shares them.
//
// Lengths become variables that follow the pixel scale: a length L given in
// window pixels at pixel scale s is stored as the program
// CONST L/s, VAR pixelScale, MUL [, ROUND], so a new window scale rescales
// every length through the engine without any view being told.
//
// The area talks to its view only through the view's
// CViewAreaUpdateHandler part. Children are destroyed before their parent.

#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"
#include "UI/Views/CLayoutEngine.h"
#include "UI/Views/CViewRect.h"

#include <cstdint>

namespace zel {

class CViewAreaUpdateHandler;

// One per view tree, owned by the root area; the window renderer keeps it
// current and then calls `setScales`.
struct CLayoutScales {
    double backingFactor = 1.0; // device pixels per point
    double backingFactorInverse = 1.0;
    double pixelScale = 1.0; // window pixels per layout unit
    double pixelScaleInverse = 1.0;
};

class CViewArea : public CCheckedObject, public CZelMemAllocator {
public:
    // The layout variables of an area, in allocation order; the last six
    // exist only in scrollable areas.
    enum class Var : int32_t {
        x,
        y,
        width,
        height,
        innerBorderBottom,
        innerBorderLeft,
        innerBorderRight,
        innerBorderTop,
        outerBorderBottom,
        outerBorderLeft,
        outerBorderRight,
        outerBorderTop,
        flowChildCount,
        compactWidth,
        compactHeight,
        minWidth,
        minHeight,
        maxWidth,
        maxHeight,
        placementX,
        placementY,
        placementWidth,
        placementHeight,
        availableWidth,
        availableHeight,
        scrollOffsetX,
        scrollOffsetY,
        scrollRatioX,
        scrollRatioY,
        scrollerWidth,
        scrollerHeight,
    };
    static constexpr int32_t kPlainVarCount = 25;
    static constexpr int32_t kScrollVarCount = 31;
    static constexpr double kInitialMaxSize = 999999.0;
    static constexpr double kInitialMinRatio = 0.0001;

    enum class Scrolling { Fixed, Scrollable };
    // A length's rounding to whole pixels, and the unit it is given in.
    // RoundHalfDown is for the right and bottom inner borders: two borders
    // of x.5 pixels each (2 points at 125 %) take their exact sum from the
    // box, not one pixel more.
    enum class Rounding { Exact, Round, RoundHalfDown };
    enum class LengthUnit { LayoutUnits, WindowPixels };

    // The values of the "placement" attribute.
    enum class Placement : uint32_t {
        None = 0,
        Inline = 1,
        Full = 2,
        Top = 3,
        Bottom = 4,
        Left = 5,
        Right = 6,
        Overlay = 7,
        WindowOverlay = 8,
        Match = 9,
        ScrollerH = 10,
        ScrollerV = 11,
        ScrollerP = 12,
    };
    // How a size (or its bound) is given.
    enum class SizeForm : uint32_t {
        None = 0,
        Balanced = 1,
        Compact = 2,
        CompactPercent = 3,
        FullSimple = 4,
        Number = 5,
        Percentage = 6,
    };
    enum class Alignment : int32_t { Start = -1, Centre = 0, End = 1 };

    CViewArea(CViewAreaUpdateHandler* handler, CViewArea* parent, Scrolling scrolling);
    ~CViewArea() override;
    CViewArea(const CViewArea&) = delete;
    CViewArea& operator=(const CViewArea&) = delete;

    // --- links
    CViewArea* getParent() const { return parent_; }
    CViewArea* getRoot() const { return root_; }
    const CArray<CViewArea*, 8>& getChildren() const { return children_; }
    CLayoutEngine* getEngine() const { return engine_; }
    CLayoutScales* getScales() const { return scales_; }
    CViewAreaUpdateHandler* getHandler() const { return handler_; }
    bool isScrollable() const { return scrollable_; }
    bool isRoot() const { return parent_ == nullptr; }

    // --- variables: direct reads through the stored value pointers
    int32_t variableCount() const { return scrollable_ ? kScrollVarCount : kPlainVarCount; }
    int32_t variableIndex(Var v) const { return varIndex_[int(v)]; }
    const double* valuePointer(Var v) const { return varValue_[int(v)]; }
    double value(Var v) const { return *varValue_[int(v)]; }
    double pixelScale() const { return *pixelScaleValue_; }
    double backingFactor() const { return *backingFactorValue_; }
    int32_t pixelScaleIndex() const { return pixelScaleIndex_; }
    int32_t backingFactorIndex() const { return backingFactorIndex_; }

    // A constant length that follows the pixel scale (see the header).
    void setVariable(Var v, Rounding rounding, LengthUnit unit, double length);

    // --- arrangement
    void setAlignmentH(Alignment a);
    void setAlignmentV(Alignment a);
    Alignment getAlignmentH() const { return alignH_; }
    Alignment getAlignmentV() const { return alignV_; }
    void setInlineAlignmentH(Alignment a);
    void setInlineAlignmentV(Alignment a);
    Alignment getInlineAlignmentH() const { return inlineAlignH_; }
    Alignment getInlineAlignmentV() const { return inlineAlignV_; }
    void setInlineVertical(bool vertical);
    bool isInlineVertical() const { return inlineVertical_; }
    void setNewInlineRow(bool newRow);
    bool isNewInlineRow() const { return newInlineRow_; }
    void setPlacement(Placement p);
    Placement getPlacement() const { return placement_; }
    bool isScrollerChild() const { return scrollerChild_; }
    CViewArea* getMatchTarget() const { return matchTarget_; }
    void setMatchTarget(CViewArea* target) { matchTarget_ = target; }

    // --- visibility
    // Only for areas with a parent: the own visibility, then `updateVisibility`.
    void setVisible(bool visible);
    void updateVisibility();
    bool getOwnVisibility() const { return ownVisible_; }
    // The own visibility of this area and of every ancestor.
    bool getEffectiveVisibility() const { return effectiveVisible_; }

    // --- lengths (units: layout units; pixels: window pixels at the current scale)
    void setCompactWidth(double pixels);
    void setCompactHeight(double pixels);
    bool isCompactWidthAuto() const { return compactWidthAuto_; }
    bool isCompactHeightAuto() const { return compactHeightAuto_; }
    void setInnerBorderBottom(double units);
    void setInnerBorderLeft(double units);
    void setInnerBorderRight(double units);
    void setInnerBorderTop(double units);
    void setOuterBorderBottom(double pixels);
    void setOuterBorderLeft(double pixels);
    void setOuterBorderRight(double pixels);
    void setOuterBorderTop(double pixels);
    void setMinWidth(double pixels);
    void setMinHeight(double pixels);
    void setMaxWidth(double pixels);
    void setMaxHeight(double pixels);

    // --- size programs (CViewAreaSizes.cpp)
    void setWidthBalanced();
    void setWidthCompact();
    void setWidthCompactPercent(double fraction);
    void setWidthFull();
    void setWidth(double pixels);
    void setWidthPercent(double fraction);
    void setMinWidthBalanced();
    void setMinWidthCompact();
    void setMinWidthPercent(double fraction);
    void setMaxWidthPercent(double fraction);
    void setHeightBalanced();
    void setHeightCompact();
    void setHeightCompactPercent(double fraction);
    void setHeightFull();
    void setHeight(double pixels);
    void setHeightPercent(double fraction);
    void setMinHeightBalanced();
    void setMinHeightCompact();
    void setMinHeightPercent(double fraction);
    void setMaxHeightPercent(double fraction);
    SizeForm getWidthForm() const { return widthForm_; }
    SizeForm getHeightForm() const { return heightForm_; }
    SizeForm getMinWidthForm() const { return minWidthForm_; }
    SizeForm getMinHeightForm() const { return minHeightForm_; }
    SizeForm getMaxWidthForm() const { return maxWidthForm_; }
    SizeForm getMaxHeightForm() const { return maxHeightForm_; }

    // --- scrolling (scrollable areas only; the others ignore these)
    void setScrollerWidth(double pixels);
    void setScrollerHeight(double pixels);
    void setScrollOffsetX(double fraction);
    void setScrollOffsetY(double fraction);
    void setScrollRatioX(double fraction);
    void setScrollRatioY(double fraction);
    void setMinRatioX(double ratio);
    void setMinRatioY(double ratio);
    double getMinRatioX() const { return minRatioX_; }
    double getMinRatioY() const { return minRatioY_; }

    // --- drawing extent
    void setSpreadBottom(double pixels);
    void setSpreadLeft(double pixels);
    void setSpreadRight(double pixels);
    void setSpreadTop(double pixels);
    double getSpreadBottom() const;
    double getSpreadLeft() const;
    double getSpreadRight() const;
    double getSpreadTop() const;
    void setOpaqueBorder(bool opaque, double left, double top, double right, double bottom);
    bool isOpaque() const { return opaque_; }
    void getOpaqueRect(CViewRect& r) const;
    void setUnclipLevel(int32_t level);
    int32_t getUnclipLevel() const { return unclipLevel_; }
    bool isForceReport() const { return forceReport_; }
    void setForceReport(bool force) { forceReport_ = force; }
    // A scrollable area whose content (its compact size) grew or shrank
    // since it was last reported must be reported again even when its
    // rectangles stayed: its view's scroll ratio follows the content.
    bool takeCompactChange()
    {
        if (!isScrollable())
            return false;
        const double w = value(Var::compactWidth);
        const double h = value(Var::compactHeight);
        const bool changed = w != reportedCompactWidth_ || h != reportedCompactHeight_;
        reportedCompactWidth_ = w;
        reportedCompactHeight_ = h;
        return changed;
    }

    // --- rectangles last reported to the view (stored by the layout driver)
    const CViewRect& getFrameRect() const { return frameRect_; }
    void setFrameRect(const CViewRect& r) { frameRect_ = r; }
    const CViewRect& getClipRect() const { return clipRect_; }
    void setClipRect(const CViewRect& r) { clipRect_ = r; }

    // --- marks of the pending lists the layout driver works through
    CAreaList* getStructureMark() const { return structureMark_; }
    void setStructureMark(CAreaList* list) { structureMark_ = list; }
    CAreaList* getMeasureMark() const { return measureMark_; }
    void setMeasureMark(CAreaList* list) { measureMark_ = list; }
    CAreaList* getUpdateMark() const { return updateMark_; }
    void setUpdateMark(CAreaList* list) { updateMark_ = list; }
    // Queues the area for structure unless it is being rebuilt (marked).
    void queueStructureUnlessMarked();

    // New pixel scale and backing factor of the whole tree.
    void setScales(double pixelScale, double backingFactor);

    // Five debug-log lines: compact size, clip area, inner and outer borders
    // (top, right, bottom, left) and the placement box.
    void dumpPlacement(const CString& prefix) const;

    // --- layout passes, run in this order by the layout driver for an area
    // whose arrangement of children must be rebuilt. They only install
    // programs for this area's and its children's variables.
    // (CViewAreaRows.cpp: rows and compact size; CViewAreaPasses.cpp: the rest)

    // One row of inline children (a column when the area runs them
    // vertically): the child index range, which may include hidden children
    // and children of other placements, and four engine variables owned by
    // the area that measure the visible inline children of the range.
    struct Row {
        int32_t first;
        int32_t last;
        int32_t mainSum;           // outer main-axis sizes, added
        int32_t crossMax;          // largest outer cross-axis size
        int32_t mainSumIntrinsic;  // as mainSum, without balanced and percentage sizes
        int32_t crossMaxIntrinsic; // as crossMax, the same
    };
    // Which row measures an aggregate reads.
    enum class RowMeasure { All, Intrinsic };
    // Whether the content box leaves out the inner borders.
    enum class InnerBorders { Included, Excluded };

    const CArray<Row, 1>& getRows() const { return rows_; }
    void buildInlineRows();
    void addInlineRow(int32_t first, int32_t last);
    // Replace `program` by the rows' cross measures added up / the largest
    // main measure; both give the constant 0 and return false without rows.
    bool sumRowCrossSizes(CLayoutProgram& program, RowMeasure measure) const;
    bool maxRowMainSizes(CLayoutProgram& program, RowMeasure measure) const;
    // Appends CONST count, MAXN.
    static void appendMaxN(CLayoutProgram& program, int32_t countConstant);
    void buildCompactWidth();
    void buildCompactHeight();
    void updateFlowChildCount();
    void buildContentBox(InnerBorders borders);
    void resetChildPlacements();
    void layoutDockedChildren();
    void alignInlineRows();
    void layoutInlineChildren();
    void layoutOverlayChildren();
    // The box programs: the part of the area still free during the passes.
    const CLayoutProgram& getBoxX() const { return boxX_; }
    const CLayoutProgram& getBoxY() const { return boxY_; }
    const CLayoutProgram& getBoxWidth() const { return boxWidth_; }
    const CLayoutProgram& getBoxHeight() const { return boxHeight_; }

private:
    void allocVariables();
    void queueParentStructure();
    void setScrollVariable(Var v, double value);
    // Size programs (CViewAreaSizes.cpp).
    struct Axis;
    static const Axis kWidthAxis;
    static const Axis kHeightAxis;
    void setSizeBalanced(const Axis& axis);
    void setSizeCompact(const Axis& axis);
    void setSizeCompactPercent(const Axis& axis, double fraction);
    void setSizeFull(const Axis& axis);
    void setSizeNumber(const Axis& axis, double pixels);
    void setSizePercent(const Axis& axis, double fraction);
    void setMinSizeBalanced(const Axis& axis);
    void setMinSizeCompact(const Axis& axis);
    void setBoundPercent(const Axis& axis, Var target, double fraction);
    void freeRows();
    enum class LayoutAxis { Horizontal, Vertical };
    void buildCompactSize(LayoutAxis axis);

    CArray<CViewArea*, 8> children_;
    CLayoutEngine* engine_ = nullptr;
    CViewRect clipRect_;
    CViewArea* matchTarget_ = nullptr;
    SizeForm maxWidthForm_ = SizeForm::Number;
    SizeForm maxHeightForm_ = SizeForm::Number;
    double minRatioX_ = kInitialMinRatio;
    double minRatioY_ = kInitialMinRatio;
    SizeForm minWidthForm_ = SizeForm::None;
    SizeForm minHeightForm_ = SizeForm::None;
    CViewAreaUpdateHandler* handler_ = nullptr;
    // Insets in layout units, unscaled.
    double opaqueBottom_ = 0.0, opaqueLeft_ = 0.0, opaqueRight_ = 0.0, opaqueTop_ = 0.0;
    CViewArea* parent_ = nullptr;
    Placement placement_ = Placement::None;
    CViewArea* root_ = nullptr;
    SizeForm widthForm_ = SizeForm::None;
    SizeForm heightForm_ = SizeForm::None;
    // Spread in layout units.
    double spreadBottom_ = 0.0, spreadLeft_ = 0.0, spreadRight_ = 0.0, spreadTop_ = 0.0;
    CViewRect frameRect_;
    int32_t unclipLevel_ = 0;
    int32_t varIndex_[kScrollVarCount];
    double* varValue_[kScrollVarCount];
    int32_t pixelScaleIndex_ = -1;
    int32_t backingFactorIndex_ = -1;
    double* pixelScaleValue_ = nullptr;
    double* backingFactorValue_ = nullptr;
    Alignment alignH_ = Alignment::Centre;
    Alignment alignV_ = Alignment::Centre;
    Alignment inlineAlignH_ = Alignment::Centre;
    Alignment inlineAlignV_ = Alignment::Centre;
    bool scrollable_ = false;
    bool compactWidthAuto_ = true;
    bool compactHeightAuto_ = true;
    bool inlineVertical_ = false;
    bool newInlineRow_ = false;
    bool opaque_ = false;
    bool scrollerChild_ = false;
    bool forceReport_ = false;
    double reportedCompactWidth_ = 0.0;
    double reportedCompactHeight_ = 0.0;
    bool ownVisible_ = true;
    bool effectiveVisible_ = true;
    CAreaList* structureMark_ = nullptr;
    CAreaList* measureMark_ = nullptr;
    CAreaList* updateMark_ = nullptr;
    CLayoutScales* scales_ = nullptr;
    // One bit per pending list of the engine that holds the area now
    // (CLayoutEngine::PendingList order); kept by the engine.
    uint8_t queuedIn_ = 0;
    CArray<Row, 1> rows_;
    CLayoutProgram boxX_, boxY_, boxWidth_, boxHeight_;
    friend class CLayoutEngine;
};

} // namespace zel
