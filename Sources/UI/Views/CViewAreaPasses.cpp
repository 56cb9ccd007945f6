// The placement passes of a view area: the content box, the reset of the
// children's placement programs, docked children, inline children in their
// rows, and the overlay, match and scroller children.
//
// The passes compute no numbers. They compile programs for the children's
// placement variables and positions, starting from four box programs that
// describe the part of the area still free; a later change of any size or
// border moves the children through the engine without a new layout.

#include "UI/Views/CProgramWriter.h"
#include "UI/Views/CViewArea.h"

namespace zel {

namespace {

using Var = CViewArea::Var;
using Placement = CViewArea::Placement;
using Alignment = CViewArea::Alignment;

bool isFlowPlacement(Placement p)
{
    return p >= Placement::Inline && p <= Placement::Right;
}

// The variables of a child along one axis, for the passes.
struct PlaceAxis {
    Var pos, size, outerStart, outerEnd, placementPos, placementSize, available;
};

const PlaceAxis kAlongX = {Var::x,          Var::width,          Var::outerBorderLeft, Var::outerBorderRight,
                           Var::placementX, Var::placementWidth, Var::availableWidth};
const PlaceAxis kAlongY = {Var::y,          Var::height,          Var::outerBorderTop, Var::outerBorderBottom,
                           Var::placementY, Var::placementHeight, Var::availableHeight};

// size + start border + end border
void outerSize(CProgramWriter& w, const CViewArea& child, const PlaceAxis& a)
{
    w.var(child, a.size).var(child, a.outerStart).op(LayoutOp::ADD).var(child, a.outerEnd).op(LayoutOp::ADD);
}

// Appends the offset of an aligned child inside `space`, that is nothing
// at the start, (space - outer size) * 0.5 centred, space - outer size at
// the end, followed by ADD when there is an offset.
void addAlignedOffset(CProgramWriter& w, Alignment align, const CViewArea& child, const PlaceAxis& a,
                      const CProgramWriter& space)
{
    if (align == Alignment::Start)
        return;
    w.append(space.words());
    outerSize(w, child, a);
    w.op(LayoutOp::SUB);
    if (align == Alignment::Centre)
        w.op(LayoutOp::HALF);
    w.op(LayoutOp::ADD);
}

} // namespace

void CViewArea::updateFlowChildCount()
{
    int32_t count = 0;
    for (const CViewArea* child : children_)
        if (child->effectiveVisible_ && isFlowPlacement(child->placement_))
            ++count;
    engine_->setValue(variableIndex(Var::flowChildCount), count);
}

void CViewArea::buildContentBox(InnerBorders borders)
{
    const bool inner = borders == InnerBorders::Included;
    CProgramWriter x(*engine_, *this), y(*engine_, *this), w(*engine_, *this), h(*engine_, *this);
    if (!scrollable_) {
        x.var(Var::x);
        y.var(Var::y);
        w.var(Var::width);
        h.var(Var::height);
    } else {
        // The whole scrolled content: the viewport without the scroller strip
        // divided by the visible ratio, shifted by the scroll offset.
        x.var(Var::x).var(Var::scrollOffsetX).var(Var::width).var(Var::scrollerWidth).op(LayoutOp::SUB);
        x.op(LayoutOp::MUL).var(Var::scrollRatioX).op(LayoutOp::DIV).op(LayoutOp::SUB);
        y.var(Var::y).var(Var::scrollOffsetY).var(Var::height).var(Var::scrollerHeight).op(LayoutOp::SUB);
        y.op(LayoutOp::MUL).var(Var::scrollRatioY).op(LayoutOp::DIV).op(LayoutOp::SUB);
        w.var(Var::width).var(Var::scrollerWidth).op(LayoutOp::SUB).var(Var::scrollRatioX).op(LayoutOp::DIV);
        h.var(Var::height).var(Var::scrollerHeight).op(LayoutOp::SUB).var(Var::scrollRatioY).op(LayoutOp::DIV);
    }
    if (inner) {
        x.var(Var::innerBorderLeft).op(LayoutOp::ADD);
        y.var(Var::innerBorderTop).op(LayoutOp::ADD);
        w.var(Var::innerBorderLeft).op(LayoutOp::SUB).var(Var::innerBorderRight).op(LayoutOp::SUB);
        h.var(Var::innerBorderTop).op(LayoutOp::SUB).var(Var::innerBorderBottom).op(LayoutOp::SUB);
    }
    if (!scrollable_)
        for (CProgramWriter* p : {&x, &y, &w, &h})
            p->op(LayoutOp::ROUND);
    boxX_ = x.words();
    boxY_ = y.words();
    boxWidth_ = w.words();
    boxHeight_ = h.words();
}

void CViewArea::resetChildPlacements()
{
    static constexpr Var kCleared[] = {Var::x,
                                       Var::y,
                                       Var::placementX,
                                       Var::placementY,
                                       Var::placementWidth,
                                       Var::placementHeight,
                                       Var::availableWidth,
                                       Var::availableHeight};
    for (CViewArea* child : children_) {
        for (Var v : kCleared)
            engine_->clearProgram(child->variableIndex(v));
        engine_->queueAreaUpdate(child);
    }
}

void CViewArea::layoutDockedChildren()
{
    enum class Group { None, LeftRight, TopBottom };
    Group group = Group::None;
    SizeForm groupWidthForm = SizeForm::None, groupHeightForm = SizeForm::None;
    CLayoutProgram groupWidth = boxWidth_, groupHeight = boxHeight_;

    for (CViewArea* child : children_) {
        const Placement p = child->placement_;
        if (!child->effectiveVisible_ || p < Placement::Full || p > Placement::Right)
            continue;
        // 1. The size a run of same-side children with the same size rules
        //    shares: the box as it was when the run began.
        if (p == Placement::Full) {
            groupWidth = boxWidth_;
            groupHeight = boxHeight_;
        } else {
            const Group kind = p == Placement::Left || p == Placement::Right ? Group::LeftRight : Group::TopBottom;
            if (kind != group || child->widthForm_ != groupWidthForm || child->heightForm_ != groupHeightForm) {
                groupWidth = boxWidth_;
                groupHeight = boxHeight_;
                group = kind;
                groupWidthForm = child->widthForm_;
                groupHeightForm = child->heightForm_;
            }
        }
        // 2. The placement box and the available size.
        CLayoutEngine& e = *engine_;
        e.setProgram(child->variableIndex(Var::placementX), boxX_);
        e.setProgram(child->variableIndex(Var::placementY), boxY_);
        e.setProgram(child->variableIndex(Var::placementWidth), boxWidth_);
        e.setProgram(child->variableIndex(Var::placementHeight), boxHeight_);
        e.setProgram(child->variableIndex(Var::availableWidth), groupWidth);
        e.setProgram(child->variableIndex(Var::availableHeight), groupHeight);

        // 3. Take the space (the box now reads the child's placement).
        CProgramWriter bx(e, *child), by(e, *child), bw(e, *child), bh(e, *child);
        bx.var(Var::placementX);
        by.var(Var::placementY);
        bw.var(Var::placementWidth);
        bh.var(Var::placementHeight);
        if (p == Placement::Left) {
            outerSize(bx, *child, kAlongX);
            bx.op(LayoutOp::ADD);
        }
        if (p == Placement::Top) {
            outerSize(by, *child, kAlongY);
            by.op(LayoutOp::ADD);
        }
        if (p == Placement::Left || p == Placement::Right) {
            outerSize(bw, *child, kAlongX);
            bw.op(LayoutOp::SUB);
        }
        if (p == Placement::Top || p == Placement::Bottom) {
            outerSize(bh, *child, kAlongY);
            bh.op(LayoutOp::SUB);
        }
        boxX_ = bx.words();
        boxY_ = by.words();
        boxWidth_ = bw.words();
        boxHeight_ = bh.words();

        // 4., 5. The position: flush with the far edge for right and bottom
        //        children, else by the child's alignment across its side.
        CProgramWriter placementWidth(e, *child), placementHeight(e, *child);
        placementWidth.var(Var::placementWidth);
        placementHeight.var(Var::placementHeight);
        CProgramWriter x(e, *child), y(e, *child);
        x.var(Var::placementX).var(Var::outerBorderLeft).op(LayoutOp::ADD);
        if (p == Placement::Right) {
            x.var(Var::placementWidth);
            outerSize(x, *child, kAlongX);
            x.op(LayoutOp::ROUND).op(LayoutOp::SUB).op(LayoutOp::ADD);
        } else if (p != Placement::Left) {
            addAlignedOffset(x, child->alignH_, *child, kAlongX, placementWidth);
        }
        x.op(LayoutOp::ROUND);
        y.var(Var::placementY).var(Var::outerBorderTop).op(LayoutOp::ADD);
        if (p == Placement::Bottom) {
            y.var(Var::placementHeight);
            outerSize(y, *child, kAlongY);
            y.op(LayoutOp::ROUND).op(LayoutOp::SUB).op(LayoutOp::ADD);
        } else if (p != Placement::Top) {
            addAlignedOffset(y, child->alignV_, *child, kAlongY, placementHeight);
        }
        y.op(LayoutOp::ROUND);
        x.installAs(Var::x);
        y.installAs(Var::y);
    }
}

// Moves the start of the block of rows by its share of the free space across
// the rows: half of it rounded when centred, all of it when at the end.
void CViewArea::alignInlineRows()
{
    const Alignment align = inlineVertical_ ? inlineAlignH_ : inlineAlignV_;
    if (align == Alignment::Start)
        return;
    CLayoutProgram& stackPos = inlineVertical_ ? boxX_ : boxY_;
    const CLayoutProgram& stackSize = inlineVertical_ ? boxWidth_ : boxHeight_;
    CProgramWriter w(*engine_, *this);
    w.append(stackPos).append(stackSize);
    for (const Row& row : rows_)
        w.varIndex(row.crossMax).op(LayoutOp::SUB);
    if (align == Alignment::Centre)
        w.op(LayoutOp::HALF).op(LayoutOp::ROUND);
    w.op(LayoutOp::ADD);
    stackPos = w.words();
}

void CViewArea::layoutInlineChildren()
{
    alignInlineRows();
    CLayoutEngine& e = *engine_;
    const CLayoutProgram availableWidth = boxWidth_, availableHeight = boxHeight_;
    // Main axis: along a row; cross axis: the axis the rows stack on.
    const PlaceAxis& main = inlineVertical_ ? kAlongY : kAlongX;
    const PlaceAxis& cross = inlineVertical_ ? kAlongX : kAlongY;
    CLayoutProgram& mainPos = inlineVertical_ ? boxY_ : boxX_;
    CLayoutProgram& mainSize = inlineVertical_ ? boxHeight_ : boxWidth_;
    CLayoutProgram& crossPos = inlineVertical_ ? boxX_ : boxY_;
    CLayoutProgram& crossSize = inlineVertical_ ? boxWidth_ : boxHeight_;
    const Alignment rowAlign = inlineVertical_ ? inlineAlignV_ : inlineAlignH_;

    for (const Row& row : rows_) {
        // The running main-axis position, not rounded.
        CProgramWriter m(e, *this);
        m.append(mainPos);
        if (rowAlign != Alignment::Start) {
            m.append(mainSize).varIndex(row.mainSum).op(LayoutOp::SUB);
            if (rowAlign == Alignment::Centre)
                m.op(LayoutOp::HALF);
            m.op(LayoutOp::ADD);
        }
        CProgramWriter crossSpace(e, *this);
        crossSpace.varIndex(row.crossMax);
        const CViewArea* lastPlaced = nullptr;
        for (int32_t i = row.first; i <= row.last; ++i) {
            CViewArea* child = children_[i];
            if (!child->effectiveVisible_ || child->placement_ != Placement::Inline)
                continue;
            e.setProgram(child->variableIndex(Var::placementX), boxX_);
            e.setProgram(child->variableIndex(Var::placementY), boxY_);
            e.setProgram(child->variableIndex(Var::placementWidth), boxWidth_);
            e.setProgram(child->variableIndex(Var::placementHeight), boxHeight_);
            e.setProgram(child->variableIndex(Var::availableWidth), availableWidth);
            e.setProgram(child->variableIndex(Var::availableHeight), availableHeight);

            CProgramWriter along(e, *child), across(e, *child);
            along.append(m.words()).var(main.outerStart).op(LayoutOp::ADD).op(LayoutOp::ROUND);
            across.append(crossPos).var(cross.outerStart).op(LayoutOp::ADD);
            addAlignedOffset(across, inlineVertical_ ? child->alignH_ : child->alignV_, *child, cross, crossSpace);
            across.op(LayoutOp::ROUND);
            m.clear();
            m.var(*child, main.pos).var(*child, main.size).op(LayoutOp::ADD).var(*child, main.outerEnd);
            m.op(LayoutOp::ADD);
            const CProgramWriter& x = inlineVertical_ ? across : along;
            const CProgramWriter& y = inlineVertical_ ? along : across;
            x.installAs(Var::x);
            y.installAs(Var::y);
            lastPlaced = child;
        }
        if (lastPlaced == nullptr)
            continue;
        // Move the box past the row; the row's children share one placement box.
        CProgramWriter pos(e, *lastPlaced), size(e, *lastPlaced);
        pos.var(cross.placementPos).varIndex(row.crossMax).op(LayoutOp::ADD);
        size.var(cross.placementSize).varIndex(row.crossMax).op(LayoutOp::SUB);
        crossPos = pos.words();
        crossSize = size.words();
    }
}

void CViewArea::layoutOverlayChildren()
{
    CLayoutEngine& e = *engine_;
    for (CViewArea* child : children_) {
        const Placement p = child->placement_;
        if (!child->effectiveVisible_ || p < Placement::Overlay)
            continue;
        auto install = [&](Var v, const CLayoutProgram& program) { e.setProgram(child->variableIndex(v), program); };
        // A copy of a variable of another area.
        auto copy = [&](Var v, const CViewArea& from, Var source) {
            CProgramWriter w(e, *child);
            w.var(from, source).installAs(v);
        };
        CProgramWriter pos(e, *child);
        switch (p) {
        case Placement::Overlay:
            install(Var::placementX, boxX_);
            install(Var::placementY, boxY_);
            install(Var::placementWidth, boxWidth_);
            install(Var::availableWidth, boxWidth_);
            install(Var::placementHeight, boxHeight_);
            install(Var::availableHeight, boxHeight_);
            break;
        case Placement::WindowOverlay:
        case Placement::Match:
            copy(Var::placementX, *root_, Var::x);
            copy(Var::placementY, *root_, Var::y);
            copy(Var::placementWidth, *root_, Var::width);
            copy(Var::availableWidth, *root_, Var::width);
            copy(Var::placementHeight, *root_, Var::height);
            copy(Var::availableHeight, *root_, Var::height);
            break;
        default: // the scroller placements: the parent's own frame
            copy(Var::placementX, *this, Var::x);
            copy(Var::placementY, *this, Var::y);
            if (p != Placement::ScrollerH) {
                copy(Var::placementWidth, *this, Var::width);
                copy(Var::availableWidth, *this, Var::width);
            }
            if (p != Placement::ScrollerV) {
                copy(Var::placementHeight, *this, Var::height);
                copy(Var::availableHeight, *this, Var::height);
            }
            break;
        }

        // The position, and for match children and scroller bars a size.
        auto farEdge = [&](const PlaceAxis& a) {
            pos.clear();
            pos.var(a.placementPos).var(a.placementSize).op(LayoutOp::ADD).var(a.size).op(LayoutOp::SUB);
            pos.installAs(a.pos);
        };
        auto stripLength = [&](Var size, Var strip) {
            CProgramWriter w(e, *child);
            w.var(*this, size).var(*this, strip).op(LayoutOp::SUB);
            return w;
        };
        switch (p) {
        case Placement::Overlay:
        case Placement::WindowOverlay:
            pos.var(Var::placementX).var(Var::outerBorderLeft).op(LayoutOp::ADD).installAs(Var::x);
            pos.clear();
            pos.var(Var::placementY).var(Var::outerBorderTop).op(LayoutOp::ADD).installAs(Var::y);
            break;
        case Placement::Match:
            if (const CViewArea* target = child->matchTarget_)
                for (Var v : {Var::x, Var::y, Var::width, Var::height})
                    copy(v, *target, v);
            break;
        case Placement::ScrollerH: {
            copy(Var::x, *child, Var::placementX);
            farEdge(kAlongY);
            const CProgramWriter length = stripLength(Var::width, Var::scrollerWidth);
            length.installAs(Var::placementWidth);
            length.installAs(Var::availableWidth);
            break;
        }
        case Placement::ScrollerV: {
            farEdge(kAlongX);
            copy(Var::y, *child, Var::placementY);
            const CProgramWriter length = stripLength(Var::height, Var::scrollerHeight);
            length.installAs(Var::placementHeight);
            length.installAs(Var::availableHeight);
            break;
        }
        default: // ScrollerP, the corner
            farEdge(kAlongX);
            farEdge(kAlongY);
            break;
        }
    }
}

} // namespace zel
