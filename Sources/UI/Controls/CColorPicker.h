#pragma once
// Main thread only.
//
// "ui:color-picker": the editor of the palette's colours. The user picks a
// colour in a list, then changes its tone with a hue strip and a
// saturation/value field (or by typing six hexadecimal digits into a
// read-out), and its brightness, contrast and opacity with three sliders;
// for a switch colour (editable feature e) an enable check box replaces
// the brightness slider. The picker edits one dynamic colour at a time by
// writing its attributes; the palette's "palette-updated-from-param"
// brings the controls back in step.
//
// The parts are ordinary objects anywhere in the tree, named by path
// attributes of the picker (every one required):
//   "color-list"         the palette's value list of "text;Name" entries
//   "color-list-object"  the list view (CTextView) whose selected paragraph
//                        chooses the colour
//   "color-readout"      the read-out (CReadOut) whose "title" is the tone
//   "color-fill"         the fill (CColorFill) of the pure hue behind the
//                        field
//   "grad", "grad-selector"  the field picture (256 x 256 units) and its
//                        marker picture
//   "spec", "spec-selector"  the hue strip picture (256 units tall) and its
//                        marker picture (512 units tall, docked at the top)
//   "brightness-param", "contrast-param", "opacity-param"  the sliders'
//                        UI parameters (simple-attribute mode, 0..1)
//   "enabled-checkbox"   the check box's button (CButton); its parent gets
//                        "checked"
//   "edit-group-brightness", "edit-group-contrast", "edit-group-enabled",
//   "edit-group-opacity", "edit-group-tone"  the rows (views) of the five
//                        controls, dimmed or hidden for the edited colour
//   "update-timer"       any object raising "tick" (an interval timer)
// A part that does not resolve is logged by its reference, and every step
// that needs it does nothing.
//
// While a button is down the picker must receive the moves over its own
// parts too: give it "is-intercepting". Slider, check box and pointer
// changes only raise pending flags; each "tick" writes what is pending
// into the colour, in the order tone, brightness, contrast, enabled,
// opacity, so the colour follows a drag at the tick rate, not the
// pointer's. A tone typed into the read-out is
// written at once. Without an edited colour a tick logs "target null".

#include "Core/CTarget.h"
#include "UI/Views/CView.h"

namespace zel {

class CButton;
class CColorFill;
class CDynamicColor;
class CPicture;
class CReadOut;
class CTextView;
class CUIParam;
class CValueList;

class CColorPicker : public CView {
public:
    static constexpr char kTag[] = "ui:color-picker";
    // Edge of the field and height of the strip, in layout units.
    static constexpr double kFieldUnits = 256.0;
    // The field marker's top-left corner from the picked point, in units.
    static constexpr double kFieldMarkerOffset = 15.0;
    static constexpr char kTargetNullLine[] = "target null";

    // Changes waiting for the next tick.
    struct CPending {
        bool tone = true;
        bool brightness = true;
        bool contrast = true;
        bool enabled = true;
        bool opacity = true;
    };

    CColorPicker();
    ~CColorPicker() override;

    static CObject* create() { return new CColorPicker(); }

    // Clears the writing guard and the drags, marks everything pending.
    CError* init() override;
    // Finds the parts, places the markers at saturation 0, value 1, red,
    // listens to the parts and the palette, loads the selected colour.
    CError* initChilds() override;
    // Pointer input on the field and the strip (CColorPickerTone.cpp). A
    // release outside the picker reaches it as a cancel, which ends a drag
    // too.
    CError* onMouseCancel() override;
    CError* onMouseMove(CAttrMap& args) override;
    CError* onMousePress(CAttrMap& args) override;
    CError* onMouseRelease(CAttrMap& args) override;

    // --- virtual operations after those of CView, in this order
    virtual CError* onBrightnessUpdate();
    virtual CError* onColorReadoutChanged();
    virtual CError* onColorIndexUpdate();
    virtual CError* onContrastUpdate();
    virtual CError* onEnabledUpdate();
    virtual CError* onOpacityUpdate();
    virtual CError* onPaletteUpdatedFromParam();
    virtual CError* onUpdateTimer();

    static void bindClass(CClassInfo& info)
    {
        CView::bindClass(info);
        ZEL_BIND_EVENT(info, CColorPicker, "brightness-update", onBrightnessUpdate);
        ZEL_BIND_EVENT(info, CColorPicker, "color-index-update", onColorIndexUpdate);
        ZEL_BIND_EVENT(info, CColorPicker, "color-readout-changed", onColorReadoutChanged);
        ZEL_BIND_EVENT(info, CColorPicker, "contrast-update", onContrastUpdate);
        ZEL_BIND_EVENT(info, CColorPicker, "enabled-update", onEnabledUpdate);
        ZEL_BIND_EVENT(info, CColorPicker, "opacity-update", onOpacityUpdate);
        ZEL_BIND_EVENT(info, CColorPicker, "palette-updated-from-param", onPaletteUpdatedFromParam);
        ZEL_BIND_EVENT(info, CColorPicker, "update-timer", onUpdateTimer);
    }

    // Loads the colour selected in the list into the controls; an entry
    // that is not "text;Name" changes nothing.
    CError* selectColor();

    // --- tone picking (CColorPickerTone.cpp)
    // A point in pixels relative to the field: saturation across, value up;
    // places the field marker.
    void setFieldPos(const CViewPoint& point);
    // A point in pixels relative to the strip: the hue (1 at the top, 0 at
    // the bottom) into the hue colour and the fill; places the strip marker.
    void setHuePos(const CViewPoint& point);
    // The picked tone as six hex digits into the read-out's "title"; clears
    // the pending tone once written. Nothing without an edited colour whose
    // tone is editable.
    CError* updateReadout();
    // Moves both markers to the tone in the read-out; nothing while the
    // writing guard is set or when the text is no colour.
    void updateSelectors();

    // --- state for tests
    double getSaturation() const { return saturation_; }
    double getValue() const { return value_; }
    const double* getHueColor() const { return hueColor_; }
    const CPending& getPending() const { return pending_; }
    bool isWriting() const { return writing_; }
    void setWriting(bool writing) { writing_ = writing; }
    bool isFieldDrag() const { return fieldDrag_; }
    bool isStripDrag() const { return stripDrag_; }
    // The colour being edited, or null (without a log line when none was
    // ever chosen).
    CDynamicColor* editedColor();

private:
    // The rows of the five controls, in their attribute order.
    enum Row { kRowBrightness, kRowContrast, kRowEnabled, kRowOpacity, kRowTone, kRowCount };

    // 0..1; below 0 (and not a number) gives 0.
    static double clampUnit(double x) { return !(x > 0.0) ? 0.0 : (x > 1.0 ? 1.0 : x); }
    void setPartTargets();
    // The steps of selectColor: the control values, then the look of the
    // parts for the colour's features.
    CError* loadControls(CDynamicColor& color);
    CError* showFeatures(CDynamicColor& color);
    // The steps of onUpdateTimer; `stop` ends the tick without error.
    CError* writeTone(bool& stop);
    CError* writeBrightness(bool& stop);
    CError* writeContrast(bool& stop);
    CError* writeEnabled(bool& stop);
    CError* writeOpacity(bool& stop);
    // The edited colour for a tick step; logs "target null" without one.
    CDynamicColor* colorForTick();
    // A step's start: nothing when the flag is clear; else clears it and
    // gives the edited colour, or null with `stop` set without one.
    CDynamicColor* takePending(bool& pending, bool& stop);
    // Whether the edited colour exists and its tone is editable.
    bool isToneEditable();
    // The slider's value, 0 when the part is missing.
    double sliderValue(CTarget<CUIParam*>& param);
    // Pointer relative to a part's frame; false when the part is missing
    // or the pointer is outside it.
    bool pointerIn(CTarget<CPicture*>& part, CViewPoint& point);

    CTarget<CColorFill*> colorFill_;
    CTarget<CValueList*> colorList_;
    CTarget<CTextView*> colorListObject_;
    CTarget<CReadOut*> colorReadout_;
    CTarget<CPicture*> grad_;
    CTarget<CPicture*> gradSelector_;
    CTarget<CPicture*> spec_;
    CTarget<CPicture*> specSelector_;
    CTarget<CObject*> updateTimer_;
    CTarget<CUIParam*> brightnessParam_;
    CTarget<CUIParam*> contrastParam_;
    CTarget<CButton*> enabledCheckbox_;
    CTarget<CUIParam*> opacityParam_;
    CTarget<CView*> rows_[kRowCount];
    CTarget<CDynamicColor*> editedColor_;

    double saturation_ = 0.0;
    double value_ = 1.0;
    double hueColor_[3] = {1.0, 0.0, 0.0};
    bool writing_ = false;
    bool fieldDrag_ = false;
    bool stripDrag_ = false;
    CPending pending_;
};

} // namespace zel
