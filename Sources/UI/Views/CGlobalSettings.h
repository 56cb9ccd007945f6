#pragma once
// Main thread only.
//
// "ui:global-settings", found at "ui.global-settings": the user's editor-wide
// input preferences in the form the controls use them. The three precisions
// (numbers in [0, 1], higher meaning finer; nothing clamps them) are turned
// into multiplication factors once, when they are set; the switches are kept
// as they come. The product data binds every attribute live to the shared
// attribute of the same name under "ui.global-data", so a change made in any
// editor of the process reaches this object without a restart. Readers keep
// a target to it and read the fields at every use, never a copy.
//
// Setters never fail: a value that does not convert counts as 0 (numbers) or
// false (switches), so a precision that is no number gives the factor of 0.

#include "Core/CClassInfo.h"
#include "Core/CError.h"
#include "Core/CObject.h"

#include <cstdint>

namespace zel {

class CGlobalSettings : public CObject {
public:
    static constexpr char kTag[] = "ui:global-settings";
    // Where readers look it up.
    static constexpr char kPath[] = "ui.global-settings";

    CGlobalSettings();
    ~CGlobalSettings() override = default;

    static CObject* create() { return new CGlobalSettings(); }

    // The factors of a precision p: 0.05 x 0.02^p, 0.2 x 0.025^p and
    // 1 / (1.5 x (20/3)^p). A p that is not finite counts as 0.
    static double dragFactorOf(double precision);
    static double wheelFactorOf(double precision);
    static double shiftFactorOf(double precision);
    // A wheel notch's scroll of a list (or any scrolled view) at the
    // default precision, in points: 5.6 rows of the editor's lists.
    static constexpr double kWheelScrollPoints = 100.0;

    // --- what the controls read
    // Drag scale of value controls, before the backing factor and their own
    // sensitivity.
    double dragFactor() const { return dragFactor_; }
    int32_t framesPerSecond() const { return framesPerSecond_; }
    bool isCurveDragAddsPoints() const { return isCurveDragAddsPoints_; }
    bool isEqAutoClick() const { return isEqAutoClick_; }
    bool isMouseWheelOnLists() const { return isMouseWheelOnLists_; }
    // Times the wheel delta.
    double wheelFactor() const { return wheelFactor_; }
    // How far a wheel notch scrolls a list or any other scrolled view, in
    // points: kWheelScrollPoints times the wheel factor over the default
    // precision's, so a higher precision scrolls finer as it steps the
    // controls finer.
    double wheelScrollPoints() const;
    bool isRadialKnobMode() const { return isRadialKnobMode_; }
    // Extra factor while Shift is held.
    double shiftFactor() const { return shiftFactor_; }
    bool isShowKnobLabels() const { return isShowKnobLabels_; }
    bool isShowPresetSelector() const { return isShowPresetSelector_; }
    bool isShowVirtualKeyboard() const { return isShowVirtualKeyboard_; }
    // The mouse cursor is never hidden, moved or wrapped.
    bool isTabletMode() const { return isTabletMode_; }

    // --- virtual operations after those of CObject, in this order
    virtual CError* attrDragPrecision(CAttrValue& value);
    virtual CError* attrFramesPerSecond(CAttrValue& value);
    virtual CError* attrIsCurveDragAddsPoints(CAttrValue& value);
    virtual CError* attrIsEqAutoClick(CAttrValue& value);
    virtual CError* attrIsMouseWheelOnLists(CAttrValue& value);
    virtual CError* attrMouseWheelPrecision(CAttrValue& value);
    virtual CError* attrRadialKnobMode(CAttrValue& value);
    virtual CError* attrShiftKeyPrecision(CAttrValue& value);
    virtual CError* attrShowKnobLabels(CAttrValue& value);
    virtual CError* attrShowPresetSelector(CAttrValue& value);
    virtual CError* attrShowVirtualKeyboard(CAttrValue& value);
    virtual CError* attrTabletMode(CAttrValue& value);

    // Creator-table record:
    //   {CGlobalSettings::kTag, &CGlobalSettings::create, &CGlobalSettings::bindClass}
    static void bindClass(CClassInfo& info);

private:
    // The precisions the stored settings start from ("ui.global-data").
    static constexpr double kDefaultDragPrecision = 0.8;
    static constexpr double kDefaultWheelPrecision = 0.5;
    static constexpr double kDefaultShiftPrecision = 0.5;

    // Fields in record order; each written only by its setter. Before the
    // first setter the factors are those of the stored settings' defaults,
    // so that an object without the attributes still drags and scrolls.
    double dragFactor_ = dragFactorOf(kDefaultDragPrecision);
    int32_t framesPerSecond_ = 40;
    bool isCurveDragAddsPoints_ = true;
    bool isEqAutoClick_ = false;
    bool isMouseWheelOnLists_ = false;
    double wheelFactor_ = wheelFactorOf(kDefaultWheelPrecision);
    bool isRadialKnobMode_ = false;
    double shiftFactor_ = shiftFactorOf(kDefaultShiftPrecision);
    bool isShowKnobLabels_ = true;
    bool isShowPresetSelector_ = false;
    bool isShowVirtualKeyboard_ = true;
    bool isTabletMode_ = false;
};

} // namespace zel
