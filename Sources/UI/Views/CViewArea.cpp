/*
 * Keeps one view's layout settings and turns its lengths into variables and small programs of the
 * tree's layout engine. An area built without a parent creates the engine, the scales record and
 * the two scale variables; areas below it copy those pointers and indices. The setters here lay
 * nothing out: they write engine variables, or store fields and queue later work where it is
 * needed. Settings that arrange an area's own children queue that area, settings that affect its
 * place among siblings queue the parent, and spread, opaque border and unclip level queue an area
 * update.
 */
#include "UI/Views/CViewArea.h"

#include "Core/CLog.h"
#include "Core/CMemPool.h"

#include <cmath>
#include <cstdio>

namespace zel {

namespace {

// An area that is not in the list is left alone, so the destructor may call this without checking
// membership first.
template<int N> void removeFirstArea(CArray<CViewArea*, N>& list, CViewArea* area)
{
    const int32_t at = list.indexOf(area);
    if (at >= 0)
        list.removeAt(at);
}

} // namespace

CViewArea::CViewArea(CViewAreaUpdateHandler* handler, CViewArea* parent, Scrolling scrolling)
    : handler_(handler), scrollable_(scrolling == Scrolling::Scrollable)
{
    // All slots are cleared, also the six scroll ones a fixed area never allocates; those keep
    // index -1 and a null pointer, so they must not be read through value().
    for (int32_t i = 0; i < kScrollVarCount; ++i) {
        varIndex_[i] = -1;
        varValue_[i] = nullptr;
    }
    // The shared engine and scale pointers have to be in place before allocVariables and
    // setVariable run below, since both go through them.
    if (parent != nullptr) {
        parent_ = parent;
        root_ = parent->root_;
        scales_ = parent->scales_;
        engine_ = parent->engine_;
        pixelScaleIndex_ = parent->pixelScaleIndex_;
        backingFactorIndex_ = parent->backingFactorIndex_;
        pixelScaleValue_ = parent->pixelScaleValue_;
        backingFactorValue_ = parent->backingFactorValue_;
        parent->children_.add(this);
        parent->queueStructureUnlessMarked();
        scrollerChild_ = parent->scrollerChild_;
        // Taken over directly because a new area has ownVisible_ true, so its effective visibility
        // equals the parent's.
        effectiveVisible_ = parent->effectiveVisible_;
    } else {
        placement_ = Placement::Full;
        root_ = this;
        scales_ = poolNew<CLayoutScales>();
        engine_ = poolNew<CLayoutEngine>();
        CLayoutVariable* record = nullptr;
        pixelScaleIndex_ = engine_->allocVariable(this, &record);
        pixelScaleValue_ = &record->value;
        backingFactorIndex_ = engine_->allocVariable(this, &record);
        backingFactorValue_ = &record->value;
        // Both scales start at 1, so lengths set before the first setScales call have a non-zero
        // scale to be divided by.
        engine_->setValue(pixelScaleIndex_, 1.0);
        engine_->setValue(backingFactorIndex_, 1.0);
    }
    allocVariables();
    setVariable(Var::maxWidth, Rounding::Round, LengthUnit::WindowPixels, kInitialMaxSize);
    setVariable(Var::maxHeight, Rounding::Round, LengthUnit::WindowPixels, kInitialMaxSize);
    maxWidthForm_ = SizeForm::Number;
    maxHeightForm_ = SizeForm::Number;
    if (scrollable_) {
        // With the initial minimum of 0.0001 this gives a ratio of 1.
        engine_->setValue(variableIndex(Var::scrollRatioX), std::fmax(minRatioX_, 1.0));
        engine_->setValue(variableIndex(Var::scrollRatioY), std::fmax(minRatioY_, 1.0));
    }
}

void CViewArea::allocVariables()
{
    for (int32_t i = 0; i < variableCount(); ++i) {
        CLayoutVariable* record = nullptr;
        varIndex_[i] = engine_->allocVariable(this, &record);
        // The address of the value is kept for the life of the area, so value() reads the engine's
        // result without a lookup. This relies on the record staying where it is until
        // freeVariable.
        varValue_[i] = &record->value;
    }
}

CViewArea::~CViewArea()
{
    // A mark points to a list that may still hold this area, so the area is taken out of each
    // marked list before its memory goes.
    for (CAreaList* mark : {structureMark_, measureMark_, updateMark_})
        if (mark != nullptr)
            removeFirstArea(*mark, this);
    structureMark_ = measureMark_ = updateMark_ = nullptr;
    engine_->removeArea(this);
    if (parent_ != nullptr) {
        removeFirstArea(parent_->children_, this);
        parent_->queueStructureUnlessMarked();
    }
    // Rows own engine variables, so they are released while the engine still exists; the root
    // deletes it further down.
    freeRows();
    for (int32_t i = 0; i < variableCount(); ++i)
        engine_->freeVariable(varIndex_[i]);
    if (parent_ == nullptr) {
        // The engine releases the remaining records, the scale variables too.
        poolDelete(engine_);
        poolDelete(scales_);
    }
}

void CViewArea::setVariable(Var v, Rounding rounding, LengthUnit unit, double length)
{
    const int32_t index = variableIndex(v);
    // Written as a negated comparison so that NaN lands here as well as zero: neither is greater
    // than its own product with the epsilon. The variable then becomes a plain 0 with no link to
    // the pixel scale.
    if (!(std::fabs(length) > std::fabs(length) * CLayoutEngine::kChangeEpsilon)) {
        engine_->setValue(index, 0.0);
        return;
    }
    // Dividing by the current scale makes the stored length independent of it: 30 pixels at scale
    // 1.5 are stored as 20 and come out as 40 once the scale is 2.
    if (unit == LengthUnit::WindowPixels)
        length /= pixelScale();
    // The words are in postfix order, so the first 0 and 0.5 wait on the stack as left operands of
    // the two SUBs. For 2 units at scale 1.25 the product is 2.5, 0.5 - 2.5 is -2, its floor is
    // -2, and 0 - (-2) gives 2.
    if (rounding == Rounding::RoundHalfDown) {
        // 0 - floor(0.5 - x) = ceil(x - 0.5): x.5 goes down, any other value
        // to its nearest whole pixel. (Exact constants only: the engine's
        // pool shares constants that lie close together.)
        const uint32_t words[12] = {uint32_t(LayoutOp::CONST), uint32_t(engine_->addConstant(0.0)),
                                    uint32_t(LayoutOp::CONST), uint32_t(engine_->addConstant(0.5)),
                                    uint32_t(LayoutOp::CONST), uint32_t(engine_->addConstant(length)),
                                    uint32_t(LayoutOp::VAR),   uint32_t(pixelScaleIndex_),
                                    uint32_t(LayoutOp::MUL),   uint32_t(LayoutOp::SUB),
                                    uint32_t(LayoutOp::FLOOR), uint32_t(LayoutOp::SUB)};
        engine_->setProgram(index, words, 12);
        return;
    }
    uint32_t words[6] = {uint32_t(LayoutOp::CONST), uint32_t(engine_->addConstant(length)),
                         uint32_t(LayoutOp::VAR),   uint32_t(pixelScaleIndex_),
                         uint32_t(LayoutOp::MUL),   uint32_t(LayoutOp::ROUND)};
    // A length of 5 words cuts off the final ROUND, which leaves the exact product.
    engine_->setProgram(index, words, rounding == Rounding::Round ? 6 : 5);
}

void CViewArea::queueStructureUnlessMarked()
{
    if (structureMark_ == nullptr)
        engine_->queueStructure(this);
}

void CViewArea::queueParentStructure()
{
    // The root has no parent to rearrange it, so for the root this does nothing.
    if (parent_ != nullptr)
        parent_->queueStructureUnlessMarked();
}

// Alignment places this area inside its parent, so the parent is rebuilt; the inline alignment
// setters below arrange this area's own children and queue the area itself.
void CViewArea::setAlignmentH(Alignment a)
{
    if (a == alignH_)
        return;
    alignH_ = a;
    queueParentStructure();
}

void CViewArea::setAlignmentV(Alignment a)
{
    if (a == alignV_)
        return;
    alignV_ = a;
    queueParentStructure();
}

void CViewArea::setInlineAlignmentH(Alignment a)
{
    inlineAlignH_ = a;
    queueStructureUnlessMarked();
}

void CViewArea::setInlineAlignmentV(Alignment a)
{
    inlineAlignV_ = a;
    queueStructureUnlessMarked();
}

void CViewArea::setInlineVertical(bool vertical)
{
    inlineVertical_ = vertical;
    queueStructureUnlessMarked();
}

void CViewArea::setNewInlineRow(bool newRow)
{
    newInlineRow_ = newRow;
    queueParentStructure();
}

void CViewArea::setPlacement(Placement p)
{
    // The root keeps the Full placement it got in the constructor.
    if (parent_ == nullptr)
        return;
    placement_ = p;
    if (p == Placement::ScrollerH || p == Placement::ScrollerV || p == Placement::ScrollerP) {
        scrollerChild_ = true;
        // Scroller placements need a scrollable parent. Under any other parent the request is
        // logged and the area is laid out as Inline instead.
        if (!parent_->scrollable_) {
            logFormat("Invalid placement %i, parent view does not support scrolling", int(p));
            placement_ = Placement::Inline;
            queueParentStructure();
            return;
        }
    }
    if (p == Placement::Full)
        compactWidthAuto_ = false;
    queueParentStructure();
}

void CViewArea::setVisible(bool visible)
{
    // The root cannot be hidden through this call; it stays visible.
    if (parent_ == nullptr)
        return;
    ownVisible_ = visible;
    updateVisibility();
}

void CViewArea::updateVisibility()
{
    if (parent_ == nullptr)
        return;
    const bool effective = parent_->effectiveVisible_ && ownVisible_;
    // Stopping here prunes the whole subtree, whose state depends on this value. Hiding a child of
    // an already hidden parent changes only ownVisible_: the effective value was false and stays
    // false, so nothing is queued.
    if (effective == effectiveVisible_)
        return;
    // Stored before the loop because each child reads it through its parent_ pointer.
    effectiveVisible_ = effective;
    for (CViewArea* child : children_)
        child->updateVisibility();
    queueParentStructure();
}

void CViewArea::setInnerBorderBottom(double units)
{
    setVariable(Var::innerBorderBottom, Rounding::RoundHalfDown, LengthUnit::LayoutUnits, units);
}

void CViewArea::setInnerBorderLeft(double units)
{
    setVariable(Var::innerBorderLeft, Rounding::Round, LengthUnit::LayoutUnits, units);
}

void CViewArea::setInnerBorderRight(double units)
{
    setVariable(Var::innerBorderRight, Rounding::RoundHalfDown, LengthUnit::LayoutUnits, units);
}

void CViewArea::setInnerBorderTop(double units)
{
    setVariable(Var::innerBorderTop, Rounding::Round, LengthUnit::LayoutUnits, units);
}

void CViewArea::setOuterBorderBottom(double pixels)
{
    setVariable(Var::outerBorderBottom, Rounding::Round, LengthUnit::WindowPixels, pixels);
}

void CViewArea::setOuterBorderLeft(double pixels)
{
    setVariable(Var::outerBorderLeft, Rounding::Round, LengthUnit::WindowPixels, pixels);
}

void CViewArea::setOuterBorderRight(double pixels)
{
    setVariable(Var::outerBorderRight, Rounding::Round, LengthUnit::WindowPixels, pixels);
}

void CViewArea::setOuterBorderTop(double pixels)
{
    setVariable(Var::outerBorderTop, Rounding::Round, LengthUnit::WindowPixels, pixels);
}

void CViewArea::setScrollerWidth(double pixels)
{
    if (scrollable_)
        setVariable(Var::scrollerWidth, Rounding::Round, LengthUnit::WindowPixels, pixels);
}

void CViewArea::setScrollerHeight(double pixels)
{
    if (scrollable_)
        setVariable(Var::scrollerHeight, Rounding::Round, LengthUnit::WindowPixels, pixels);
}

void CViewArea::setScrollVariable(Var v, double value)
{
    // In a fixed area the index would be -1, so the guard keeps an invalid index from reaching the
    // engine.
    if (scrollable_)
        engine_->setValue(variableIndex(v), value);
}

void CViewArea::setScrollOffsetX(double fraction)
{
    setScrollVariable(Var::scrollOffsetX, fraction);
}

void CViewArea::setScrollOffsetY(double fraction)
{
    setScrollVariable(Var::scrollOffsetY, fraction);
}

void CViewArea::setScrollRatioX(double fraction)
{
    // The ratio is raised to the minimum: a fraction of 0 becomes 0.0001 by default. fmax also
    // returns the minimum when the fraction is NaN.
    setScrollVariable(Var::scrollRatioX, std::fmax(fraction, minRatioX_));
}

void CViewArea::setScrollRatioY(double fraction)
{
    setScrollVariable(Var::scrollRatioY, std::fmax(fraction, minRatioY_));
}

namespace {

double boundedMinRatio(double ratio)
{
    // The result lies between 0.0001 and 1, so a minimum ratio is never zero: 1.7 gives 1 and -0.2
    // gives 0.0001. NaN gives 1, because fmin returns its other argument.
    return std::fmax(std::fmax(std::fmin(ratio, 1.0), 0.0), CViewArea::kInitialMinRatio);
}

} // namespace

void CViewArea::setMinRatioX(double ratio)
{
    // Only the bound changes here. A ratio already in the engine stays as it is until the next
    // setScrollRatioX call applies the new minimum.
    minRatioX_ = boundedMinRatio(ratio);
}

void CViewArea::setMinRatioY(double ratio)
{
    minRatioY_ = boundedMinRatio(ratio);
}

void CViewArea::setSpreadBottom(double pixels)
{
    // Spread is a plain field, not an engine variable, so it is stored in layout units and the
    // getter multiplies by the scale of the moment: 6 pixels set at scale 1.5 are kept as 4 and
    // read back as 8 at scale 2.
    spreadBottom_ = pixels / pixelScale();
    engine_->queueAreaUpdate(this);
}

void CViewArea::setSpreadLeft(double pixels)
{
    spreadLeft_ = pixels / pixelScale();
    engine_->queueAreaUpdate(this);
}

void CViewArea::setSpreadRight(double pixels)
{
    spreadRight_ = pixels / pixelScale();
    engine_->queueAreaUpdate(this);
}

void CViewArea::setSpreadTop(double pixels)
{
    spreadTop_ = pixels / pixelScale();
    engine_->queueAreaUpdate(this);
}

double CViewArea::getSpreadBottom() const
{
    return spreadBottom_ * pixelScale();
}

double CViewArea::getSpreadLeft() const
{
    return spreadLeft_ * pixelScale();
}

double CViewArea::getSpreadRight() const
{
    return spreadRight_ * pixelScale();
}

double CViewArea::getSpreadTop() const
{
    return spreadTop_ * pixelScale();
}

void CViewArea::setOpaqueBorder(bool opaque, double left, double top, double right, double bottom)
{
    // Repeating the same values returns early and so does not force another report.
    if (opaque == opaque_ && left == opaqueLeft_ && top == opaqueTop_ && right == opaqueRight_ &&
        bottom == opaqueBottom_)
        return;
    // The view's opaque rectangle follows at once, not at its next move.
    forceReport_ = true;
    engine_->queueAreaUpdate(this);
    opaque_ = opaque;
    opaqueLeft_ = left;
    opaqueTop_ = top;
    opaqueRight_ = right;
    opaqueBottom_ = bottom;
}

// Shrinks the rectangle passed in, which must already hold the bounds in window pixels. With
// insets of 4 left and 6 right at scale 1.5, x moves by 6 and a width of 100 becomes 85. opaque_
// is not consulted, so the caller has to check isOpaque itself.
void CViewArea::getOpaqueRect(CViewRect& r) const
{
    const double s = pixelScale();
    r.x += opaqueLeft_ * s;
    r.y += opaqueTop_ * s;
    r.width -= (opaqueLeft_ + opaqueRight_) * s;
    r.height -= (opaqueTop_ + opaqueBottom_) * s;
}

void CViewArea::setUnclipLevel(int32_t level)
{
    unclipLevel_ = level;
    // The level is not part of any layout variable, so the report is forced rather than left to
    // depend on a changed rectangle.
    forceReport_ = true;
    engine_->queueAreaUpdate(this);
}

void CViewArea::setScales(double pixelScale, double backingFactor)
{
    // A scale that is no finite number above 0 would turn every length into
    // a division by zero; such a call is ignored.
    if (!(std::isfinite(pixelScale) && pixelScale > 0.0 && std::isfinite(backingFactor) && backingFactor > 0.0))
        return;
    // The scales live twice: in this record, with their inverses, and as engine variables that the
    // length programs multiply by. Both are updated together here so that they agree. The indices
    // are shared by the tree, so the call has the same effect on any of its areas.
    scales_->pixelScale = pixelScale;
    scales_->pixelScaleInverse = 1.0 / pixelScale;
    scales_->backingFactor = backingFactor;
    scales_->backingFactorInverse = 1.0 / backingFactor;
    engine_->setValue(pixelScaleIndex_, pixelScale);
    engine_->setValue(backingFactorIndex_, backingFactor);
}

void CViewArea::dumpPlacement(const CString& prefix) const
{
    // The std::string needs a name so that the character pointer taken from it stays valid for all
    // the log calls.
    const std::string p = prefix.toStdString();
    const char* s = p.c_str();
    logFormat("%s* COMPACT-SIZE: %.1f %.1f (AUTO %i %i)", s, value(Var::compactWidth), value(Var::compactHeight),
              compactWidthAuto_ ? 1 : 0, compactHeightAuto_ ? 1 : 0);
    // These are the current engine variables, not the clip rectangle last reported to the view.
    logFormat("%s* CLIP-AREA: %.1f %.1f %.1f %.1f", s, value(Var::x), value(Var::y), value(Var::width),
              value(Var::height));
    logFormat("%s* INNER-BORDER: %.1f %.1f %.1f %.1f", s, value(Var::innerBorderTop), value(Var::innerBorderRight),
              value(Var::innerBorderBottom), value(Var::innerBorderLeft));
    logFormat("%s* OUTER-BORDER: %.1f %.1f %.1f %.1f", s, value(Var::outerBorderTop), value(Var::outerBorderRight),
              value(Var::outerBorderBottom), value(Var::outerBorderLeft));
    logFormat("%s* PLACEMENT: %.1f %.1f %.1f %.1f | %.1f %.1f", s, value(Var::placementX), value(Var::placementY),
              value(Var::placementWidth), value(Var::placementHeight), value(Var::availableWidth),
              value(Var::availableHeight));
}

} // namespace zel
