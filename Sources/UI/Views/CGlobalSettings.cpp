/*
 * Turns the user's input preferences into the values that controls read. Each setter converts one
 * attribute value and overwrites one field, so setters may run in any order and none depends on
 * another's result. The three precision setters pass their number through a factor function that
 * maps it to a multiplier; the others store the converted value as it is. The header's field
 * initialisers call the same factor functions, so defaults and set values follow one formula.
 */
#include "UI/Views/CGlobalSettings.h"

#include "Core/CAttrValue.h"

#include <cmath>

namespace zel {

CGlobalSettings::CGlobalSettings() = default;

namespace {

// Natural logarithms of the factors' bases and scales: each factor is
// exp(slope x p + offset).
constexpr double kLnDragBase = -3.912023005428146;    // ln 0.02
constexpr double kLnDragScale = -2.995732273553991;   // ln 0.05
constexpr double kLnWheelBase = -3.6888794541139363;  // ln 0.025
constexpr double kLnWheelScale = -1.6094379124341003; // ln 0.2
// Both are positive because shiftFactorOf inverts the exponential; the drag and wheel logarithms
// are negative and used directly.
constexpr double kLnShiftBase = 1.8971199848858813;   // ln (20/3)
constexpr double kLnShiftScale = 0.4054651081081644;  // ln 1.5

// A precision that is no finite number counts as 0, so that no NaN or
// infinite factor reaches a drag.
double usablePrecision(double p)
{
    return std::isfinite(p) ? p : 0.0;
}

double precisionOf(CAttrValue& value)
{
    return usablePrecision(value.getDouble(0.0));
}

} // namespace

// p = 0 gives 0.05, p = 1 gives 0.05 x 0.02 = 0.001, and the default 0.8 gives about 0.0022. The
// guard repeats that of precisionOf because this function is public and can be called without it.
double CGlobalSettings::dragFactorOf(double precision)
{
    return std::exp(kLnDragBase * usablePrecision(precision) + kLnDragScale);
}

double CGlobalSettings::wheelFactorOf(double precision)
{
    return std::exp(kLnWheelBase * usablePrecision(precision) + kLnWheelScale);
}

// The default precision gives a ratio of 1 and so 100 points. At precision 1 the stored factor is
// 0.005 against about 0.0316, which makes about 15.8 points; at 0 it is 0.2, about 632 points.
double CGlobalSettings::wheelScrollPoints() const
{
    return wheelFactor_ / wheelFactorOf(kDefaultWheelPrecision) * kWheelScrollPoints;
}

// p = 0 gives 1 / 1.5, about 0.67, and p = 1 gives 1 / 10, so within [0, 1] Shift slows a drag.
double CGlobalSettings::shiftFactorOf(double precision)
{
    return 1.0 / std::exp(kLnShiftBase * usablePrecision(precision) + kLnShiftScale);
}

CError* CGlobalSettings::attrDragPrecision(CAttrValue& value)
{
    dragFactor_ = dragFactorOf(precisionOf(value));
    return nullptr;
}

// A value that does not convert stores 0, not the initial 40, and no range is applied.
CError* CGlobalSettings::attrFramesPerSecond(CAttrValue& value)
{
    framesPerSecond_ = value.getInt(0);
    return nullptr;
}

CError* CGlobalSettings::attrIsCurveDragAddsPoints(CAttrValue& value)
{
    isCurveDragAddsPoints_ = value.getBool(false);
    return nullptr;
}

CError* CGlobalSettings::attrIsEqAutoClick(CAttrValue& value)
{
    isEqAutoClick_ = value.getBool(false);
    return nullptr;
}

CError* CGlobalSettings::attrIsMouseWheelOnLists(CAttrValue& value)
{
    isMouseWheelOnLists_ = value.getBool(false);
    return nullptr;
}

CError* CGlobalSettings::attrMouseWheelPrecision(CAttrValue& value)
{
    wheelFactor_ = wheelFactorOf(precisionOf(value));
    return nullptr;
}

CError* CGlobalSettings::attrRadialKnobMode(CAttrValue& value)
{
    isRadialKnobMode_ = value.getBool(false);
    return nullptr;
}

CError* CGlobalSettings::attrShiftKeyPrecision(CAttrValue& value)
{
    shiftFactor_ = shiftFactorOf(precisionOf(value));
    return nullptr;
}

CError* CGlobalSettings::attrShowKnobLabels(CAttrValue& value)
{
    isShowKnobLabels_ = value.getBool(false);
    return nullptr;
}

CError* CGlobalSettings::attrShowPresetSelector(CAttrValue& value)
{
    isShowPresetSelector_ = value.getBool(false);
    return nullptr;
}

CError* CGlobalSettings::attrShowVirtualKeyboard(CAttrValue& value)
{
    isShowVirtualKeyboard_ = value.getBool(false);
    return nullptr;
}

CError* CGlobalSettings::attrTabletMode(CAttrValue& value)
{
    isTabletMode_ = value.getBool(false);
    return nullptr;
}

void CGlobalSettings::bindClass(CClassInfo& info)
{
    CObject::bindClass(info);
    ZEL_BIND_ATTR(info, CGlobalSettings, "drag-precision", attrDragPrecision);
    ZEL_BIND_ATTR(info, CGlobalSettings, "frames-per-second", attrFramesPerSecond);
    ZEL_BIND_ATTR(info, CGlobalSettings, "is-curve-drag-adds-points", attrIsCurveDragAddsPoints);
    ZEL_BIND_ATTR(info, CGlobalSettings, "is-eq-auto-click", attrIsEqAutoClick);
    ZEL_BIND_ATTR(info, CGlobalSettings, "is-mouse-wheel-on-lists", attrIsMouseWheelOnLists);
    ZEL_BIND_ATTR(info, CGlobalSettings, "mouse-wheel-precision", attrMouseWheelPrecision);
    ZEL_BIND_ATTR(info, CGlobalSettings, "radial-knob-mode", attrRadialKnobMode);
    ZEL_BIND_ATTR(info, CGlobalSettings, "shift-key-precision", attrShiftKeyPrecision);
    ZEL_BIND_ATTR(info, CGlobalSettings, "show-knob-labels", attrShowKnobLabels);
    ZEL_BIND_ATTR(info, CGlobalSettings, "show-preset-selector", attrShowPresetSelector);
    ZEL_BIND_ATTR(info, CGlobalSettings, "show-virtual-keyboard", attrShowVirtualKeyboard);
    ZEL_BIND_ATTR(info, CGlobalSettings, "tablet-mode", attrTabletMode);
}

} // namespace zel
