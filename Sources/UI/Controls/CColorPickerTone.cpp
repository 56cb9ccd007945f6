// The colour picker's tone picking: the field and strip geometry, the
// pointer on them, and the tone between the pick and the read-out's text.

#include "Graphics/CColor.h"
#include "UI/Colors/CDynamicColor.h"
#include "UI/Colors/ColorConversion.h"
#include "UI/Controls/CColorFill.h"
#include "UI/Controls/CColorPicker.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Views/CViewArea.h"

#include <cmath>
#include <cstdio>

namespace zel {

namespace {

// updateSelectors reads a tone from the low 24 bits, so even white, 0xFFFFFF, differs from this.
constexpr uint32_t kToneUnset = 0xFFFFFFFFu;

// 0..1 to a byte, halves away from zero.
int toByte(double c)
{
    return int(std::round(c * 255.0));
}

} // namespace

// Takes a point relative to the field in scaled pixels. Saturation grows to the right and value
// grows upwards; both are stored before the marker is looked up, so the pick holds even without a
// marker to move.
void CColorPicker::setFieldPos(const CViewPoint& point)
{
    const double scale = getPixelScale();
    saturation_ = clampUnit(point.x / (kFieldUnits * scale));
    value_ = 1.0 - clampUnit(point.y / (kFieldUnits * scale));
    CPicture* marker = gradSelector_.get();
    if (marker == nullptr || marker->getArea() == nullptr)
        return;
    // Placed from the clamped values rather than the raw point, so a drag past an edge leaves the
    // marker at that edge.
    marker->getArea()->setOuterBorderLeft((saturation_ * kFieldUnits - kFieldMarkerOffset) * scale);
    marker->getArea()->setOuterBorderTop(((1.0 - value_) * kFieldUnits - kFieldMarkerOffset) * scale);
}

// Only the height counts: the strip's top is hue 1, its bottom hue 0. The pure hue kept in
// hueColor_ is what updateReadout mixes.
void CColorPicker::setHuePos(const CViewPoint& point)
{
    const double scale = getPixelScale();
    const double hue = 1.0 - clampUnit(point.y / (kFieldUnits * scale));
    CColor::hueToRGB(hueColor_, hue);
    if (CColorFill* fill = colorFill_.get()) {
        fill->getFillColor().buildFromRGB(toByte(hueColor_[0]), toByte(hueColor_[1]), toByte(hueColor_[2]), 0.5, 1.0,
                                          0.0);
        fill->invalidate();
    }
    // The 512-unit marker's middle sits at the hue's height.
    CPicture* marker = specSelector_.get();
    if (marker != nullptr && marker->getArea() != nullptr)
        marker->getArea()->setOuterBorderTop(-kFieldUnits * hue * scale);
}

CError* CColorPicker::updateReadout()
{
    if (!isToneEditable())
        return nullptr;
    CReadOut* readout = colorReadout_.get();
    if (readout == nullptr)
        return nullptr;
    int bytes[3];
    for (int c = 0; c < 3; ++c) {
        // The hue mixed towards white by 1 - saturation, then darkened.
        const double mixed = clampUnit((1.0 - hueColor_[c]) * (1.0 - saturation_) + hueColor_[c]);
        // Hue (1, 0, 0) with saturation 0.5 and value 0.5 mixes to (1, 0.5, 0.5) and darkens to
        // (0.5, 0.25, 0.25): bytes 128, 64, 64, text 804040.
        bytes[c] = toByte(mixed * value_);
    }
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", bytes[0], bytes[1], bytes[2]);
    if (CError* error = readout->setAttribute(CString("title"), CString(text)))
        return CError::add(error, ZEL_HERE, getFullName());
    // Cleared only once the text is set, so a failed write leaves the tone pending.
    pending_.tone = false;
    return nullptr;
}

// The way back from the text to the pick. It uses the same setters as the pointer but does not
// mark the tone pending.
void CColorPicker::updateSelectors()
{
    // Reading the text back would swap the pick for one rounded to bytes, and black text carries
    // no hue or saturation at all.
    if (writing_)
        return;
    CReadOut* readout = colorReadout_.get();
    if (readout == nullptr)
        return;
    const uint32_t tone = parseHexColorText(readout->getAttrString(CString("title")));
    if (tone == kToneUnset)
        return;
    const double rgb[3] = {double((tone >> 16) & 0xFF) / 255.0, double((tone >> 8) & 0xFF) / 255.0,
                           double(tone & 0xFF) / 255.0};
    double hsv[3];
    rgbToHsv(rgb, hsv);
    const double units = kFieldUnits * getPixelScale();
    // These points undo the setters' arithmetic: value 0.25 gives a height of 0.75 units, which
    // setFieldPos turns back into 0.25.
    setHuePos(CViewPoint{0.0, (1.0 - hsv[0]) * units});
    setFieldPos(CViewPoint{hsv[1] * units, (1.0 - hsv[2]) * units});
}

bool CColorPicker::pointerIn(CTarget<CPicture*>& part, CViewPoint& point)
{
    const CPicture* found = part.get();
    return found != nullptr && found->getMousePos(point, /*useClipRect=*/false, /*relative=*/true);
}

// A press on the field or strip is consumed even when the tone is not editable; other presses go
// on to CView.
CError* CColorPicker::onMousePress(CAttrMap& args)
{
    CViewPoint point;
    if (pointerIn(grad_, point)) {
        if (isToneEditable()) {
            fieldDrag_ = true;
            setFieldPos(point);
            pending_.tone = true;
        }
        return nullptr;
    }
    if (pointerIn(spec_, point)) {
        if (isToneEditable()) {
            stripDrag_ = true;
            setHuePos(point);
            pending_.tone = true;
        }
        return nullptr;
    }
    if (CError* error = CView::onMousePress(args))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CColorPicker::onMouseMove(CAttrMap& args)
{
    CViewPoint point;
    if (fieldDrag_) {
        // Outside the field too: the position clamps to its edges.
        if (const CPicture* field = grad_.get()) {
            field->getMousePos(point, false, true);
            setFieldPos(point);
            pending_.tone = true;
        }
        return nullptr;
    }
    if (stripDrag_) {
        if (const CPicture* strip = spec_.get(); strip != nullptr && isToneEditable()) {
            strip->getMousePos(point, false, true);
            setHuePos(point);
            pending_.tone = true;
        }
        return nullptr;
    }
    if (CError* error = CView::onMouseMove(args))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CColorPicker::onMouseRelease(CAttrMap& args)
{
    // Cleared before the base call, so an error there cannot leave a drag running.
    fieldDrag_ = false;
    stripDrag_ = false;
    if (CError* error = CView::onMouseRelease(args))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

// Ends the drag without restoring the earlier pick; a tone already pending stays so.
CError* CColorPicker::onMouseCancel()
{
    fieldDrag_ = false;
    stripDrag_ = false;
    if (CError* error = CView::onMouseCancel())
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
