// The size programs of a view area: one program per form of the "width",
// "height", "min-*" and "max-*" attributes. The programs read the variables
// the parent's layout passes fill in, so a size follows every later change of
// them without a further call.

#include "UI/Views/CProgramWriter.h"
#include "UI/Views/CViewArea.h"

#include <cmath>

namespace zel {

// The variables and form fields of one axis.
struct CViewArea::Axis {
    // Each Var names a slot, not a value. A setter resolves it against the area it runs on through
    // variableIndex, or against the parent's, so one constant Axis can serve every area.
    Var size, minSize, maxSize, available, compact;
    // Start and end mean left and right on the width axis, top and bottom on the height axis.
    Var innerStart, innerEnd, outerStart, outerEnd, scroller;
    // Pointers to members let the shared setters record the chosen form with this->*a.form without
    // knowing which axis they work on.
    SizeForm CViewArea::*form;
    SizeForm CViewArea::*minForm;
    SizeForm CViewArea::*maxForm;
};

namespace {

// A NaN comes out as 0, because std::fmax returns its other argument when one of them is NaN. So
// 1.4 gives 1, -0.2 gives 0 and NaN gives 0.
double clampedFraction(double f)
{
    return std::fmin(std::fmax(f, 0.0), 1.0);
}

} // namespace

// The initialiser is positional and must keep the field order of Axis. The first ten entries share
// one type and the last three another, so two swapped entries would still compile and would
// quietly mix up borders or bounds.
const CViewArea::Axis CViewArea::kWidthAxis = {Var::width,
                                               Var::minWidth,
                                               Var::maxWidth,
                                               Var::availableWidth,
                                               Var::compactWidth,
                                               Var::innerBorderLeft,
                                               Var::innerBorderRight,
                                               Var::outerBorderLeft,
                                               Var::outerBorderRight,
                                               Var::scrollerWidth,
                                               &CViewArea::widthForm_,
                                               &CViewArea::minWidthForm_,
                                               &CViewArea::maxWidthForm_};
// Same order as the width axis, entry for entry; a field added to Axis needs a value in both
// constants.
const CViewArea::Axis CViewArea::kHeightAxis = {Var::height,
                                                Var::minHeight,
                                                Var::maxHeight,
                                                Var::availableHeight,
                                                Var::compactHeight,
                                                Var::innerBorderTop,
                                                Var::innerBorderBottom,
                                                Var::outerBorderTop,
                                                Var::outerBorderBottom,
                                                Var::scrollerHeight,
                                                &CViewArea::heightForm_,
                                                &CViewArea::minHeightForm_,
                                                &CViewArea::maxHeightForm_};

namespace {

// The words of clamp(e): VAR min, VAR max, CLAMP (the maximum wins).
void clampTo(CProgramWriter& w, CViewArea::Var minSize, CViewArea::Var maxSize)
{
    // The value to bound must already be on the stack, since these words only push the two bounds
    // above it. With a minimum of 200 and a maximum of 150 the result is 150.
    w.var(minSize).var(maxSize).op(LayoutOp::CLAMP);
}

// The root's size is a whole number of points before the final rounding.
void rootRounding(CProgramWriter& w, int32_t backingFactor)
{
    // Expects the size on the stack and takes the index of the factor's variable, not the factor
    // itself, so the factor is read when the program runs. With a factor of 2, a size of 101.4
    // becomes 50.7, then 51, then 102.
    w.varIndex(backingFactor).op(LayoutOp::DIV).op(LayoutOp::ROUND).varIndex(backingFactor).op(LayoutOp::MUL);
}

} // namespace

// Takes the area's share from the parent's available length and its number of flow children. The
// outer borders come off the result of GDIV, not off its operands, so each area pays for its own
// borders.
void CViewArea::setSizeBalanced(const Axis& a)
{
    CProgramWriter w(*engine_, *this);
    if (parent_ != nullptr) {
        // The count lives in the parent's variables, hence varIndex with the parent's index; var
        // would name this area's own slot.
        w.var(a.available).varIndex(parent_->variableIndex(Var::flowChildCount)).var(a.available).op(LayoutOp::GDIV);
        w.var(a.outerStart).op(LayoutOp::SUB).var(a.outerEnd).op(LayoutOp::SUB);
    } else {
        // There is no flow to share without a parent. The program still needs a value for the
        // clamp, and starting from 0 lets a positive minimum decide the size.
        w.constant(0.0);
    }
    clampTo(w, a.minSize, a.maxSize);
    w.op(LayoutOp::ROUND);
    engine_->setProgram(variableIndex(a.size), w.words());
    this->*a.form = SizeForm::Balanced;
}

// Content plus inner borders, plus the scroller's length when the area scrolls. A content width of
// 100 with borders of 5 and 5 gives 110, and a scroller of 15 makes it 125. The scroller word is
// written only if scrollable_ is set at this moment; the program does not test it later.
void CViewArea::setSizeCompact(const Axis& a)
{
    CProgramWriter w(*engine_, *this);
    w.var(a.compact).var(a.innerStart).op(LayoutOp::ADD).var(a.innerEnd).op(LayoutOp::ADD);
    if (scrollable_)
        w.var(a.scroller).op(LayoutOp::ADD);
    clampTo(w, a.minSize, a.maxSize);
    if (parent_ == nullptr)
        rootRounding(w, backingFactorIndex_);
    w.op(LayoutOp::ROUND);
    engine_->setProgram(variableIndex(a.size), w.words());
    this->*a.form = SizeForm::Compact;
}

void CViewArea::setSizeCompactPercent(const Axis& a, double fraction)
{
    // The form reads the parent's compact size; an area without a parent
    // takes the compact form instead.
    if (parent_ == nullptr) {
        setSizeCompact(a);
        // setSizeCompact has just recorded Compact; this puts back the form that was asked for,
        // though the fraction plays no part in the program.
        this->*a.form = SizeForm::CompactPercent;
        return;
    }
    CProgramWriter w(*engine_, *this);
    w.varIndex(parent_->variableIndex(a.compact));
    // The parent's compact size stays on the stack beneath this difference until MAX takes both.
    w.var(a.available).var(a.outerStart).op(LayoutOp::SUB).var(a.outerEnd).op(LayoutOp::SUB).op(LayoutOp::MAX);
    w.timesUnlessOne(fraction);
    clampTo(w, a.minSize, a.maxSize);
    // Only the whole size is rounded. With a real fraction the program ends at the clamp, so half
    // of 191 stays 95.5.
    if (CProgramWriter::countsAsOne(fraction))
        w.op(LayoutOp::ROUND);
    engine_->setProgram(variableIndex(a.size), w.words());
    this->*a.form = SizeForm::CompactPercent;
}

// Fills the available length less the outer borders. A scrollable area adds its scroller's length
// on top, before the clamp, so the maximum still bounds the sum.
void CViewArea::setSizeFull(const Axis& a)
{
    CProgramWriter w(*engine_, *this);
    w.var(a.available).var(a.outerStart).op(LayoutOp::SUB).var(a.outerEnd).op(LayoutOp::SUB);
    if (scrollable_)
        w.var(a.scroller).op(LayoutOp::ADD);
    clampTo(w, a.minSize, a.maxSize);
    w.op(LayoutOp::ROUND);
    engine_->setProgram(variableIndex(a.size), w.words());
    this->*a.form = SizeForm::FullSimple;
}

// Keeps a size given in pixels proportional to the pixel scale. A negative or NaN input counts as
// 0.
void CViewArea::setSizeNumber(const Axis& a, double pixels)
{
    CProgramWriter w(*engine_, *this);
    // The constant is the length at scale 1, and the program multiplies it by the scale variable
    // each time it runs. 300 pixels set at scale 2 are stored as 150 and become 225 if the scale
    // changes to 1.5.
    w.constant(std::fmax(pixels, 0.0) / pixelScale()).varIndex(pixelScaleIndex_).op(LayoutOp::MUL);
    clampTo(w, a.minSize, a.maxSize);
    if (parent_ == nullptr)
        rootRounding(w, backingFactorIndex_);
    w.op(LayoutOp::ROUND);
    engine_->setProgram(variableIndex(a.size), w.words());
    this->*a.form = SizeForm::Number;
}

// The borders come off after the fraction is applied: half of 400 with borders of 10 and 10 is
// 180. The compact percent form takes them off first and would give 190 from the same numbers.
void CViewArea::setSizePercent(const Axis& a, double fraction)
{
    const double f = clampedFraction(fraction);
    CProgramWriter w(*engine_, *this);
    w.var(a.available).timesUnlessOne(f);
    w.var(a.outerStart).op(LayoutOp::SUB).var(a.outerEnd).op(LayoutOp::SUB);
    clampTo(w, a.minSize, a.maxSize);
    w.op(LayoutOp::ROUND);
    engine_->setProgram(variableIndex(a.size), w.words());
    this->*a.form = SizeForm::Percentage;
}

// Same share as setSizeBalanced, but without clamp or rounding, because the size programs that
// read this bound do both themselves.
void CViewArea::setMinSizeBalanced(const Axis& a)
{
    CProgramWriter w(*engine_, *this);
    if (parent_ != nullptr) {
        w.var(a.available).varIndex(parent_->variableIndex(Var::flowChildCount)).var(a.available).op(LayoutOp::GDIV);
        w.var(a.outerStart).op(LayoutOp::SUB).var(a.outerEnd).op(LayoutOp::SUB);
    }
    // Without a parent the program is empty: the bound keeps its value.
    engine_->setProgram(variableIndex(a.minSize), w.words());
    // The form is recorded even when the program is empty.
    this->*a.minForm = SizeForm::Balanced;
}

// Builds the same sum as the compact size, so the area cannot shrink below its content unless the
// maximum is smaller.
void CViewArea::setMinSizeCompact(const Axis& a)
{
    CProgramWriter w(*engine_, *this);
    w.var(a.compact).var(a.innerStart).op(LayoutOp::ADD).var(a.innerEnd).op(LayoutOp::ADD);
    if (scrollable_)
        w.var(a.scroller).op(LayoutOp::ADD);
    engine_->setProgram(variableIndex(a.minSize), w.words());
    this->*a.minForm = SizeForm::Compact;
}

// The target must be the minSize or maxSize of the same axis, since any other variable would be
// recorded under maxForm. A quarter of 400 with borders of 10 and 10 gives a bound of 80.
void CViewArea::setBoundPercent(const Axis& a, Var target, double fraction)
{
    CProgramWriter w(*engine_, *this);
    w.var(a.available).constant(clampedFraction(fraction)).op(LayoutOp::MUL);
    w.var(a.outerStart).op(LayoutOp::SUB).var(a.outerEnd).op(LayoutOp::SUB);
    engine_->setProgram(variableIndex(target), w.words());
    this->*(target == a.minSize ? a.minForm : a.maxForm) = SizeForm::Percentage;
}

// The compact sizes and the number forms of the bounds: plain lengths.
void CViewArea::setCompactWidth(double pixels)
{
    // An explicit content size ends the automatic one, so flag and value change together.
    compactWidthAuto_ = false;
    setVariable(Var::compactWidth, Rounding::Round, LengthUnit::WindowPixels, std::fmax(pixels, 0.0));
}

void CViewArea::setCompactHeight(double pixels)
{
    compactHeightAuto_ = false;
    setVariable(Var::compactHeight, Rounding::Round, LengthUnit::WindowPixels, std::fmax(pixels, 0.0));
}

// A negative or NaN bound is stored as 0. The form becomes Number, replacing a percent, compact or
// balanced form recorded earlier.
void CViewArea::setMinWidth(double pixels)
{
    setVariable(Var::minWidth, Rounding::Round, LengthUnit::WindowPixels, std::fmax(pixels, 0.0));
    minWidthForm_ = SizeForm::Number;
}

void CViewArea::setMinHeight(double pixels)
{
    setVariable(Var::minHeight, Rounding::Round, LengthUnit::WindowPixels, std::fmax(pixels, 0.0));
    minHeightForm_ = SizeForm::Number;
}

void CViewArea::setMaxWidth(double pixels)
{
    setVariable(Var::maxWidth, Rounding::Round, LengthUnit::WindowPixels, std::fmax(pixels, 0.0));
    maxWidthForm_ = SizeForm::Number;
}

void CViewArea::setMaxHeight(double pixels)
{
    setVariable(Var::maxHeight, Rounding::Round, LengthUnit::WindowPixels, std::fmax(pixels, 0.0));
    maxHeightForm_ = SizeForm::Number;
}

void CViewArea::setWidthBalanced()
{
    setSizeBalanced(kWidthAxis);
}
void CViewArea::setWidthCompact()
{
    setSizeCompact(kWidthAxis);
}
void CViewArea::setWidthCompactPercent(double fraction)
{
    setSizeCompactPercent(kWidthAxis, fraction);
}
void CViewArea::setWidthFull()
{
    setSizeFull(kWidthAxis);
}
void CViewArea::setWidthPercent(double fraction)
{
    setSizePercent(kWidthAxis, fraction);
}
void CViewArea::setMinWidthBalanced()
{
    setMinSizeBalanced(kWidthAxis);
}
void CViewArea::setMinWidthCompact()
{
    setMinSizeCompact(kWidthAxis);
}
void CViewArea::setMinWidthPercent(double fraction)
{
    setBoundPercent(kWidthAxis, Var::minWidth, fraction);
}
void CViewArea::setMaxWidthPercent(double fraction)
{
    setBoundPercent(kWidthAxis, Var::maxWidth, fraction);
}
void CViewArea::setHeightBalanced()
{
    setSizeBalanced(kHeightAxis);
}
void CViewArea::setHeightCompact()
{
    setSizeCompact(kHeightAxis);
}
void CViewArea::setHeightCompactPercent(double fraction)
{
    setSizeCompactPercent(kHeightAxis, fraction);
}
void CViewArea::setHeightFull()
{
    setSizeFull(kHeightAxis);
}
void CViewArea::setHeightPercent(double fraction)
{
    setSizePercent(kHeightAxis, fraction);
}
void CViewArea::setMinHeightBalanced()
{
    setMinSizeBalanced(kHeightAxis);
}
void CViewArea::setMinHeightCompact()
{
    setMinSizeCompact(kHeightAxis);
}
void CViewArea::setMinHeightPercent(double fraction)
{
    setBoundPercent(kHeightAxis, Var::minHeight, fraction);
}
void CViewArea::setMaxHeightPercent(double fraction)
{
    setBoundPercent(kHeightAxis, Var::maxHeight, fraction);
}

// On a root the clip rectangle takes the new width at once; the compact, full and percent forms
// leave it alone.
void CViewArea::setWidth(double pixels)
{
    setSizeNumber(kWidthAxis, pixels);
    if (parent_ == nullptr)
        clipRect_.width = pixels;
}

void CViewArea::setHeight(double pixels)
{
    setSizeNumber(kHeightAxis, pixels);
    if (parent_ == nullptr)
        clipRect_.height = pixels;
}

} // namespace zel
