/*
 * Edits one dynamic palette colour through controls that live elsewhere in the tree. A list
 * selection runs selectColor, which points editedColor_ at the colour, loads its values into the
 * controls and shows the rows its features allow. In the other direction the slider and check box
 * handlers only set flags in pending_, and each timer tick runs the write steps that turn flagged
 * control values into colour attributes. writing_ keeps the markers still while the picker's own
 * tone write is announced. The part targets must be named before anything listens to them or reads
 * them.
 */
#include "UI/Controls/CColorPicker.h"

#include "Core/CStringArray.h"
#include "UI/Colors/CDynamicColor.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CColorFill.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CValueList.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"

#include <cmath>

namespace zel {

namespace {

constexpr char kToneAttr[] = "tone";
constexpr char kPickerTitleAttr[] = "title";

// Writes to a part that may be missing (then nothing happens).
CError* writeText(CObject* part, const char* name, const CString& text)
{
    return part != nullptr ? part->setAttribute(CString(name), text) : nullptr;
}

CError* writeInt(CObject* part, const char* name, int32_t value)
{
    return part != nullptr ? part->setAttributeInt(CString(name), value) : nullptr;
}

CError* writeDouble(CObject* part, const char* name, double value)
{
    return part != nullptr ? part->setAttributeDouble(CString(name), value) : nullptr;
}

} // namespace

CColorPicker::CColorPicker() = default;

CColorPicker::~CColorPicker()
{
    editedColor_.reset();
    for (auto& row : rows_)
        row.reset();
    // The list type is spelled out because the targets are different template types, and a plain
    // braced list of their addresses has no common type to deduce.
    for (CTargetBase* part : std::initializer_list<CTargetBase*>{
             &colorFill_, &colorList_, &colorListObject_, &colorReadout_, &grad_, &gradSelector_, &spec_,
             &specSelector_, &updateTimer_, &brightnessParam_, &contrastParam_, &enabledCheckbox_, &opacityParam_})
        part->reset();
}

CError* CColorPicker::init()
{
    if (CError* error = CView::init())
        return CError::add(error, ZEL_HERE, getFullName());
    writing_ = false;
    fieldDrag_ = false;
    stripDrag_ = false;
    // A fresh CPending has every flag set, so the first tick tries all the steps, except those
    // whose flags a successful selectColor has cleared by then.
    pending_ = CPending();
    return nullptr;
}

void CColorPicker::setPartTargets()
{
    // No path is given here: each target receives the name of the picker attribute that holds its
    // path, so the layout decides where a part lives.
    const auto part = [this](CTargetBase& target, const char* attr) {
        target.set(this, {}, {}, nullptr, CString(attr));
        target.required = true;
    };
    part(colorFill_, "color-fill");
    part(colorList_, "color-list");
    part(colorListObject_, "color-list-object");
    part(colorReadout_, "color-readout");
    part(grad_, "grad");
    part(gradSelector_, "grad-selector");
    part(spec_, "spec");
    part(specSelector_, "spec-selector");
    part(updateTimer_, "update-timer");
    part(brightnessParam_, "brightness-param");
    part(contrastParam_, "contrast-param");
    part(enabledCheckbox_, "enabled-checkbox");
    part(opacityParam_, "opacity-param");
    // The rows are indexed by the Row enum, and showFeatures fills its table in that same order; a
    // new row must be added in all three places.
    part(rows_[kRowBrightness], "edit-group-brightness");
    part(rows_[kRowContrast], "edit-group-contrast");
    part(rows_[kRowEnabled], "edit-group-enabled");
    part(rows_[kRowOpacity], "edit-group-opacity");
    part(rows_[kRowTone], "edit-group-tone");
}

CError* CColorPicker::initChilds()
{
    if (CError* error = CView::initChilds())
        return CError::add(error, ZEL_HERE, getFullName());
    // Comes first because the marker placement, the listeners and the selection below all go
    // through these targets.
    setPartTargets();
    // Gives the markers a defined place even when the list has no usable selection; otherwise
    // updateSelectors moves them to the loaded tone afterwards.
    setFieldPos(CViewPoint{0.0, 0.0});
    setHuePos(CViewPoint{0.0, 0.0});
    // The second name is an event of the picker itself, which bindClass ties to the handler; both
    // spellings must match.
    colorListObject_.listen(CString(CTextView::kSelectedParagraphChangedEvent), CString("color-index-update"));
    brightnessParam_.listen(CString(CUIParam::kValueChangedEvent), CString("brightness-update"));
    colorReadout_.listen(CString(CTextView::kTextChangedEvent), CString("color-readout-changed"));
    contrastParam_.listen(CString(CUIParam::kValueChangedEvent), CString("contrast-update"));
    enabledCheckbox_.listen(CString(CButton::kStateChangedEvent), CString("enabled-update"));
    opacityParam_.listen(CString(CUIParam::kValueChangedEvent), CString("opacity-update"));
    updateTimer_.listen(CString("tick"), CString("update-timer"));
    // A selection made before the listener existed is not announced again, so it is loaded by a
    // direct call.
    if (CError* error = onColorIndexUpdate())
        return CError::add(error, ZEL_HERE, getFullName());
    listenObject(CString(kPalettePath), CString(CDynamicPalette::kUpdatedFromParamEvent),
                 CString("palette-updated-from-param"));
    return nullptr;
}

// Only notes the change. Several slider moves between two ticks therefore end in one write, which
// reads the slider's latest value.
CError* CColorPicker::onBrightnessUpdate()
{
    pending_.brightness = true;
    return nullptr;
}

CError* CColorPicker::onContrastUpdate()
{
    pending_.contrast = true;
    return nullptr;
}

CError* CColorPicker::onEnabledUpdate()
{
    pending_.enabled = true;
    return nullptr;
}

CError* CColorPicker::onOpacityUpdate()
{
    pending_.opacity = true;
    return nullptr;
}

CError* CColorPicker::onColorIndexUpdate()
{
    if (CError* error = selectColor())
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

// Repeats the whole selection, so the index, the colour and every control are read afresh. During
// writeTone this can run inside the picker's own write; the controls are then reloaded but
// writing_ holds the markers.
CError* CColorPicker::onPaletteUpdatedFromParam()
{
    if (CError* error = selectColor())
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

// Takes a typed tone straight to the colour. Unlike writeTone it does not set writing_, so when
// the palette announces the change the markers can follow the typed value.
CError* CColorPicker::onColorReadoutChanged()
{
    CDynamicColor* color = editedColor();
    if (color == nullptr || !color->getFeatures().tone)
        return nullptr;
    CReadOut* readout = colorReadout_.get();
    if (readout == nullptr)
        return nullptr;
    // A copy: the write may lead back to the read-out.
    const CString tone = readout->getAttrString(CString(kPickerTitleAttr));
    if (CError* error = color->setAttribute(CString(kToneAttr), tone))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

CDynamicColor* CColorPicker::editedColor()
{
    if (editedColor_.getTargetName().isEmpty())
        return nullptr;
    return editedColor_.resolve();
}

bool CColorPicker::isToneEditable()
{
    const CDynamicColor* color = editedColor();
    return color != nullptr && color->getFeatures().tone;
}

// A missing slider reads as 0, which cannot be told from a real 0. The write steps therefore test
// the part first, so that an absent slider does not set the colour to an end value.
double CColorPicker::sliderValue(CTarget<CUIParam*>& param)
{
    CUIParam* found = param.get();
    return found != nullptr ? found->getAttrDouble(CString(CUIParam::kValueAttr)) : 0.0;
}

CError* CColorPicker::selectColor()
{
    CTextView* listView = colorListObject_.get();
    CValueList* list = colorList_.get();
    if (listView == nullptr || list == nullptr)
        return nullptr;
    // No wrapper counts as no selection. Any index outside the list gives an empty item, which the
    // piece count below rejects.
    const int32_t index = listView->getWrapper() != nullptr ? listView->getWrapper()->selectedParagraph : -1;
    const CStringArray& items = list->getFullItems();
    const CString item = index >= 0 && index < items.count() ? items[index] : CString();
    // Colours are "text;Name"; group headings have no ';'.
    CStringArray pieces;
    item.split(';', pieces, /*skipEmpty=*/false, /*clearFirst=*/true);
    // A heading yields one piece and "a;b;c" yields three; both leave the previous colour being
    // edited, and ticks go on writing to it. An entry "Text;Accent" continues with the palette
    // path followed by ".Accent".
    if (pieces.count() != 2)
        return nullptr;
    CString path(kPalettePath);
    path.append(".");
    path.append(pieces[1]);
    // The target is switched before any control is loaded. Loading can raise change events, such
    // as the read-out's, and these must act on the new colour rather than write its values into
    // the previous one.
    editedColor_.set(this, path, {}, nullptr, {});
    editedColor_.required = true;
    CDynamicColor* color = editedColor_.get();
    // The new path stays set, so a tick with something pending finds no colour and logs it until
    // the path resolves or another entry is chosen.
    if (color == nullptr)
        return nullptr;
    if (CError* error = loadControls(*color))
        return CError::add(error, ZEL_HERE, getFullName());
    if (CError* error = showFeatures(*color))
        return CError::add(error, ZEL_HERE, getFullName());
    // Must follow loadControls, because the markers are placed from the tone text just written to
    // the read-out.
    updateSelectors();
    // Brightness and enabled stay pending: the next tick writes them back
    // from the freshly loaded controls.
    pending_.contrast = false;
    pending_.opacity = false;
    pending_.tone = false;
    return nullptr;
}

// Converts the colour's attributes into control values; the write steps hold the inverse formulas,
// and the two sides must be changed together. Errors are returned as they are, since selectColor
// adds the location.
CError* CColorPicker::loadControls(CDynamicColor& color)
{
    const double min = color.getBrightnessMin();
    const double range = color.getBrightnessMax() - min;
    const double brightness = color.getAttrDouble(CString("brightness"));
    const int32_t positive = color.isEnabled() ? 1 : 0;
    CButton* checkbox = enabledCheckbox_.get();
    if (CError* error = writeText(colorReadout_.get(), kPickerTitleAttr, CString(color.getAttrString(CString(kToneAttr)))))
        return error;
    // Maps the editable range to 0..1: with a range of 50 to 150, brightness 75 gives 0.25 and 200
    // is held at 1. An empty range gives 0 instead of dividing by zero.
    if (CError* error = writeDouble(brightnessParam_.get(), CUIParam::kValueAttr,
                                    range != 0.0 ? clampUnit((brightness - min) / range) : 0.0))
        return error;
    if (CError* error = writeInt(checkbox, "is-active", positive))
        return error;
    if (CError* error = writeInt(checkbox != nullptr ? checkbox->getParent() : nullptr, "checked", positive))
        return error;
    // The slider runs against the attribute: contrast 0.3 shows as 0.7, and writeContrast turns
    // 0.7 back into 0.3.
    if (CError* error =
            writeDouble(contrastParam_.get(), CUIParam::kValueAttr, 1.0 - color.getAttrDouble(CString("contrast"))))
        return error;
    if (CError* error = writeDouble(opacityParam_.get(), CUIParam::kValueAttr, color.getAttrDouble(CString("opacity"))))
        return error;
    return nullptr;
}

CError* CColorPicker::showFeatures(CDynamicColor& color)
{
    const CDynamicColor::CEditableFeatures& f = color.getFeatures();
    const int32_t tone = f.tone ? 1 : 0;
    for (CTarget<CPicture*>* part : {&grad_, &spec_}) {
        if (CError* error = writeInt(part->get(), "opacity", tone))
            return error;
    }
    for (CTarget<CPicture*>* part : {&gradSelector_, &specSelector_}) {
        if (CError* error = writeInt(part->get(), "is-hidden", 1 - tone))
            return error;
    }
    // Entries follow the Row enum. The enabled row depends on the brightness feature, because the
    // check box is another way of setting brightness; writeEnabled asks for both features too.
    const bool shown[kRowCount] = {f.brightness, f.contrast, f.brightness, f.opacity, f.tone};
    for (int32_t row = 0; row < kRowCount; ++row) {
        if (CError* error = writeInt(rows_[row].get(), "opacity", shown[row] ? 1 : 0))
            return error;
    }
    // A switch colour shows its check box in place of the slider.
    const Row hidden = f.enabled ? kRowBrightness : kRowEnabled;
    const Row visible = f.enabled ? kRowEnabled : kRowBrightness;
    // One row is hidden before the other is shown, so the slider and the check box do not appear
    // together.
    if (CError* error = writeInt(rows_[hidden].get(), "is-hidden", 1))
        return error;
    return writeInt(rows_[visible].get(), "is-hidden", 0);
}

CDynamicColor* CColorPicker::colorForTick()
{
    CDynamicColor* color = editedColor();
    if (color == nullptr)
        logWithName(kTargetNullLine);
    return color;
}

CError* CColorPicker::onUpdateTimer()
{
    using Step = CError* (CColorPicker::*)(bool&);
    // The table order is the order of the writes within a tick.
    static constexpr Step kSteps[] = {&CColorPicker::writeTone, &CColorPicker::writeBrightness,
                                      &CColorPicker::writeContrast, &CColorPicker::writeEnabled,
                                      &CColorPicker::writeOpacity};
    for (Step step : kSteps) {
        bool stop = false;
        if (CError* error = (this->*step)(stop))
            return CError::add(error, ZEL_HERE, getFullName());
        // Ends the tick as a success. The flags of the steps not reached stay set, so their
        // changes wait for a later tick.
        if (stop)
            return nullptr;
    }
    return nullptr;
}

CError* CColorPicker::writeTone(bool& stop)
{
    if (!pending_.tone)
        return nullptr;
    // Brings the read-out up to date with the picked tone, which is then read back from it below.
    // This call also clears the flag, and only after writing, so unlike the other steps the tone
    // stays pending while there is no colour.
    if (CError* error = updateReadout())
        return error;
    CDynamicColor* color = colorForTick();
    // With the tone still pending and no colour chosen, every tick logs one line and stops here,
    // leaving the other four flags untouched.
    if (color == nullptr) {
        stop = true;
        return nullptr;
    }
    if (!color->getFeatures().tone)
        return nullptr;
    CReadOut* readout = colorReadout_.get();
    if (readout == nullptr)
        return nullptr;
    const CString tone = readout->getAttrString(CString(kPickerTitleAttr));
    // The palette's announcement of this write must not move the markers
    // away from the pointer.
    writing_ = true;
    // The error is held until the guard is down again, so a failed write does not leave the
    // markers frozen.
    CError* error = color->setAttribute(CString(kToneAttr), tone);
    writing_ = false;
    return error;
}

CDynamicColor* CColorPicker::takePending(bool& pending, bool& stop)
{
    if (!pending)
        return nullptr;
    // Cleared before the colour and its features are checked, so a change that the colour cannot
    // take is dropped rather than tried again at each tick.
    pending = false;
    CDynamicColor* color = colorForTick();
    // Null with a clear flag leaves `stop` alone and the tick goes on; null for lack of a colour
    // ends it.
    stop = color == nullptr;
    return color;
}

CError* CColorPicker::writeBrightness(bool& stop)
{
    CDynamicColor* color = takePending(pending_.brightness, stop);
    // A switch colour is left to writeEnabled, so only one of the two steps writes brightness for
    // any colour.
    if (color == nullptr || !color->getFeatures().brightness || color->getFeatures().enabled ||
        brightnessParam_.get() == nullptr)
        return nullptr;
    const double min = color->getBrightnessMin();
    const double brightness = min + (color->getBrightnessMax() - min) * sliderValue(brightnessParam_);
    // Stored as a whole number: with a range of 50 to 150, slider 0.25 gives 75 and 0.333 gives
    // 83. As the flag survives a selection, a loaded value outside the range is brought to its
    // nearer end at the next tick: 200 loads as 1 and is written as 150.
    return color->setAttributeInt(CString("brightness"), int32_t(std::round(brightness)));
}

CError* CColorPicker::writeContrast(bool& stop)
{
    CDynamicColor* color = takePending(pending_.contrast, stop);
    if (color == nullptr || !color->getFeatures().contrast || contrastParam_.get() == nullptr)
        return nullptr;
    return color->setAttributeDouble(CString("contrast"), 1.0 - sliderValue(contrastParam_));
}

CError* CColorPicker::writeEnabled(bool& stop)
{
    CDynamicColor* color = takePending(pending_.enabled, stop);
    const CButton* checkbox = enabledCheckbox_.get();
    if (color == nullptr || !color->getFeatures().brightness || !color->getFeatures().enabled ||
        checkbox == nullptr)
        return nullptr;
    // The switch has no attribute of its own here: on and off are the two ends of the colour's
    // editable brightness range.
    const char* bound = checkbox->isActiveValue() ? "editable-brightness-max" : "editable-brightness-min";
    return color->setAttributeDouble(CString("brightness"), color->getAttrDouble(CString(bound)));
}

CError* CColorPicker::writeOpacity(bool& stop)
{
    CDynamicColor* color = takePending(pending_.opacity, stop);
    if (color == nullptr || !color->getFeatures().opacity || opacityParam_.get() == nullptr)
        return nullptr;
    // Opacity uses the slider's 0..1 directly, with no conversion in either direction.
    return color->setAttributeDouble(CString("opacity"), sliderValue(opacityParam_));
}

} // namespace zel
