// The inline rows of a view area and its automatic compact size.
//
// Inline children form rows (columns when the area runs them vertically):
// a new row starts at the first visible inline child and at every inline
// child that asks for one, never because of the space available. Each row
// owns four variables measuring it; the compact size of the area is one
// program over the rows' intrinsic measures and the docked children's sizes,
// so it follows the children's sizes through the engine and grows bottom-up
// through the tree.

#include "UI/Views/CProgramWriter.h"
#include "UI/Views/CViewArea.h"

namespace zel {

namespace {

using Var = CViewArea::Var;
using Placement = CViewArea::Placement;
using SizeForm = CViewArea::SizeForm;

// The variables of a child along one axis.
struct ChildAxis {
    Var size, compact, innerStart, innerEnd, outerStart, outerEnd;
    SizeForm (CViewArea::*form)() const;
};

const ChildAxis kHorizontal = {
    Var::width,           Var::compactWidth,     Var::innerBorderLeft,    Var::innerBorderRight,
    Var::outerBorderLeft, Var::outerBorderRight, &CViewArea::getWidthForm};
const ChildAxis kVertical = {
    Var::height,         Var::compactHeight,     Var::innerBorderTop,      Var::innerBorderBottom,
    Var::outerBorderTop, Var::outerBorderBottom, &CViewArea::getHeightForm};

bool isVisibleInline(const CViewArea* child)
{
    return child->getEffectiveVisibility() && child->getPlacement() == Placement::Inline;
}

bool isDocked(Placement p)
{
    return p == Placement::Full || p == Placement::Top || p == Placement::Bottom || p == Placement::Left ||
        p == Placement::Right;
}

// Sizes that follow the size of the area being measured.
bool isRelative(SizeForm form)
{
    return form == SizeForm::Balanced || form == SizeForm::Percentage;
}

// size + start border + end border
void outerSize(CProgramWriter& w, const CViewArea& child, const ChildAxis& a)
{
    w.var(child, a.size).var(child, a.outerStart).op(LayoutOp::ADD).var(child, a.outerEnd).op(LayoutOp::ADD);
}

// A child's share of the parent's compact size; false when it has none.
bool compactTerm(CProgramWriter& w, const CViewArea& child, const ChildAxis& a)
{
    const SizeForm form = (child.*a.form)();
    if (isRelative(form))
        return false;
    if (form == SizeForm::CompactPercent || form == SizeForm::FullSimple) {
        w.var(child, a.compact).var(child, a.innerStart).op(LayoutOp::ADD).var(child, a.innerEnd).op(LayoutOp::ADD);
        w.var(child, a.outerStart).op(LayoutOp::ADD).var(child, a.outerEnd).op(LayoutOp::ADD);
    } else {
        outerSize(w, child, a);
    }
    return true;
}

} // namespace

void CViewArea::freeRows()
{
    for (const Row& row : rows_)
        for (int32_t index : {row.mainSum, row.crossMax, row.mainSumIntrinsic, row.crossMaxIntrinsic})
            engine_->freeVariable(index);
    rows_.clear();
}

void CViewArea::buildInlineRows()
{
    freeRows();
    bool pendingNewRow = true;
    int32_t first = -1, last = -1;
    for (int32_t i = 0; i < children_.count(); ++i) {
        const CViewArea* child = children_[i];
        if (child->newInlineRow_ && child->placement_ == Placement::Inline)
            pendingNewRow = true;
        if (!isVisibleInline(child))
            continue;
        if (pendingNewRow) {
            if (first >= 0)
                addInlineRow(first, last);
            first = i;
            pendingNewRow = false;
        }
        last = i;
    }
    if (first >= 0)
        addInlineRow(first, last);
}

void CViewArea::addInlineRow(int32_t first, int32_t last)
{
    const ChildAxis& main = inlineVertical_ ? kVertical : kHorizontal;
    const ChildAxis& cross = inlineVertical_ ? kHorizontal : kVertical;
    CProgramWriter mainSum(*engine_, *this), mainIntrinsic(*engine_, *this);
    CProgramWriter crossMax(*engine_, *this), crossIntrinsic(*engine_, *this);
    int32_t crossCount = 0, crossIntrinsicCount = 0;
    for (int32_t i = first; i <= last; ++i) {
        const CViewArea& child = *children_[i];
        if (!isVisibleInline(&child))
            continue;
        const bool firstTerm = mainSum.isEmpty();
        outerSize(mainSum, child, main);
        if (!firstTerm)
            mainSum.op(LayoutOp::ADD);
        if (!isRelative((child.*main.form)())) {
            const bool firstIntrinsic = mainIntrinsic.isEmpty();
            outerSize(mainIntrinsic, child, main);
            if (!firstIntrinsic)
                mainIntrinsic.op(LayoutOp::ADD);
        }
        outerSize(crossMax, child, cross);
        ++crossCount;
        if (!isRelative((child.*cross.form)())) {
            outerSize(crossIntrinsic, child, cross);
            ++crossIntrinsicCount;
        }
    }
    appendMaxN(crossMax.words(), engine_->addConstant(crossCount));
    appendMaxN(crossIntrinsic.words(), engine_->addConstant(crossIntrinsicCount));

    Row row;
    row.first = first;
    row.last = last;
    row.mainSum = engine_->allocVariable(this);
    row.crossMax = engine_->allocVariable(this);
    row.mainSumIntrinsic = engine_->allocVariable(this);
    row.crossMaxIntrinsic = engine_->allocVariable(this);
    rows_.add(row);
    engine_->setProgram(row.mainSum, mainSum.words());
    engine_->setProgram(row.mainSumIntrinsic, mainIntrinsic.words());
    engine_->setProgram(row.crossMax, crossMax.words());
    engine_->setProgram(row.crossMaxIntrinsic, crossIntrinsic.words());
}

void CViewArea::appendMaxN(CLayoutProgram& program, int32_t countConstant)
{
    program.add(uint32_t(LayoutOp::CONST));
    program.add(uint32_t(countConstant));
    program.add(uint32_t(LayoutOp::MAXN));
}

bool CViewArea::sumRowCrossSizes(CLayoutProgram& program, RowMeasure measure) const
{
    program.clear();
    CProgramWriter w(*engine_, *this);
    if (rows_.isEmpty()) {
        w.constant(0.0);
    } else {
        for (int32_t r = 0; r < rows_.count(); ++r) {
            w.varIndex(measure == RowMeasure::Intrinsic ? rows_[r].crossMaxIntrinsic : rows_[r].crossMax);
            if (r > 0)
                w.op(LayoutOp::ADD);
        }
    }
    program = w.words();
    return !rows_.isEmpty();
}

bool CViewArea::maxRowMainSizes(CLayoutProgram& program, RowMeasure measure) const
{
    program.clear();
    CProgramWriter w(*engine_, *this);
    if (rows_.isEmpty()) {
        w.constant(0.0);
    } else {
        for (const Row& row : rows_)
            w.varIndex(measure == RowMeasure::Intrinsic ? row.mainSumIntrinsic : row.mainSum);
        appendMaxN(w.words(), engine_->addConstant(rows_.count()));
    }
    program = w.words();
    return !rows_.isEmpty();
}

void CViewArea::buildCompactWidth()
{
    buildCompactSize(LayoutAxis::Horizontal);
}

void CViewArea::buildCompactHeight()
{
    buildCompactSize(LayoutAxis::Vertical);
}

// Width: the longest row (rows) or all columns side by side, plus the
// full, left and right children side by side, at least as wide as every top
// and bottom child. Height: the same with the axes exchanged.
void CViewArea::buildCompactSize(LayoutAxis axis)
{
    const bool horizontal = axis == LayoutAxis::Horizontal;
    const Var target = horizontal ? Var::compactWidth : Var::compactHeight;
    if (children_.isEmpty()) {
        engine_->setValue(variableIndex(target), 0.0);
        return;
    }
    const ChildAxis& a = horizontal ? kHorizontal : kVertical;
    // The placements whose sizes add up along this axis, and those that lie
    // across it and only set a lower bound.
    const Placement summedStart = horizontal ? Placement::Left : Placement::Top;
    const Placement summedEnd = horizontal ? Placement::Right : Placement::Bottom;
    const Placement acrossStart = horizontal ? Placement::Top : Placement::Left;
    const Placement acrossEnd = horizontal ? Placement::Bottom : Placement::Right;

    CProgramWriter w(*engine_, *this);
    const bool rowsRunAlong = horizontal != inlineVertical_;
    const bool hasRows = rowsRunAlong ? maxRowMainSizes(w.words(), RowMeasure::Intrinsic)
                                      : sumRowCrossSizes(w.words(), RowMeasure::Intrinsic);
    // Without rows the last docked child counts as lying beside the others.
    const CViewArea* lastDocked = nullptr;
    if (!hasRows)
        for (const CViewArea* child : children_)
            if (child->effectiveVisible_ && isDocked(child->placement_))
                lastDocked = child;

    for (const CViewArea* child : children_) {
        const Placement p = child->placement_;
        const bool summed = p == Placement::Full || p == summedStart || p == summedEnd;
        if (child == lastDocked || (child->effectiveVisible_ && summed))
            if (compactTerm(w, *child, a))
                w.op(LayoutOp::ADD);
    }
    int32_t count = 0;
    for (const CViewArea* child : children_) {
        const Placement p = child->placement_;
        if (child->effectiveVisible_ && (p == acrossStart || p == acrossEnd) && compactTerm(w, *child, a))
            ++count;
    }
    appendMaxN(w.words(), engine_->addConstant(count + 1));
    w.installAs(target);
}

} // namespace zel
