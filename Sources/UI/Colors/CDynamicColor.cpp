/*
 * Reads a colour's declaration, feeds its adjustments to a record of derived colours and picks
 * colours from that record by position. init fetches the record from the palette and registers the
 * names. The attribute setters do nothing until the colour is made ready; then they go through
 * readAdjustments, which hands over the full set of values and tells the palette only when the
 * record reports a change. A copying colour has no record, so its lookups climb through
 * recordOwner to an ancestor.
 */
#include "UI/Colors/CDynamicColor.h"

#include "Core/CStringArray.h"
#include "Graphics/CColor.h"
#include "UI/Colors/CDynamicColorData.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Colors/ColorConversion.h"

#include <cmath>

namespace zel {

namespace {

// The gradient index of `position` on `count` colours: rounded half away
// from zero, 0 when out of range (NaN included).
int32_t gradientIndex(double position, int32_t count)
{
    // With 5 colours, position 0.4 gives 4 * 0.4 = 1.6, which rounds to index 2.
    const double at = double(count - 1) * position;
    const double rounded = at >= 0.0 ? std::floor(at + 0.5) : -std::floor(0.5 - at);
    // The negated test catches not-a-number before the cast. A position too far above 1 falls back
    // to the first colour, not the last: 1.2 on 5 colours gives 4.8, rounds to 5 and returns 0.
    if (!(rounded >= 0.0) || rounded >= double(count))
        return 0;
    return int32_t(rounded);
}

} // namespace

CDynamicColor::CDynamicColor() = default;
CDynamicColor::~CDynamicColor() = default;

CError* CDynamicColor::init()
{
    if (CError* error = CObject::init())
        return CError::add(error, ZEL_HERE, getFullName());
    if (CError* error = findObjectByAttr(palette_, CString("palette"), true))
        return CError::add(error, ZEL_HERE, getFullName());
    copyDefaultFrom_ = getAttrString("copy-default-from");
    // Keeps the attribute setters inert until the palette calls setReady.
    isReady_ = false;
    isCopyParentColor_ = getAttrBool("is-copy-parent-color");
    auto* parentColor = dynamic_cast<CDynamicColor*>(getParent());
    // Past this check a copying colour has a parent colour, which registerColor below relies on.
    if (isCopyParentColor_ && parentColor == nullptr)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CDynamicColor_init_NoParentColor Parent dynamic color not found.");
    // The defaults are the values that stand at init; later adjustment changes leave them alone.
    defaultBrightness_ = getAttrDouble("brightness");
    defaultContrast_ = getAttrDouble("contrast");
    defaultOpacity_ = getAttrDouble("opacity");
    defaultTone_ = parseHexColorText(getAttrString("tone"));
    defaultTone2_ = parseHexColorText(getAttrString("tone2"));
    defaultTone3_ = parseHexColorText(getAttrString("tone3"));
    // Passed on as it is, because readFeatures has already added this object's name.
    if (CError* error = readFeatures())
        return error;
    // Without the attribute the member keeps its initial limit.
    if (CAttrValue* min = findAttr(CString("editable-brightness-min")))
        brightnessMin_ = min->getDouble(kDefaultBrightnessMin);
    if (CAttrValue* max = findAttr(CString("editable-brightness-max")))
        brightnessMax_ = max->getDouble(kDefaultBrightnessMax);

    name_ = getName();
    CStringArray words;
    name_.split('_', words, true, true);
    hoverName_ = name_;
    // The separator depends on the name: "red" becomes "red_Hover", while "text_red" becomes
    // "text_redHover".
    hoverName_.append(words.count() == 1 ? "_Hover" : "Hover");

    // A copying colour skips this block, so it needs no "gradient-size" and its colorData_ stays
    // null.
    if (!isCopyParentColor_) {
        const int32_t gradientSize = getAttrInt("gradient-size");
        if (gradientSize < 1)
            return CError::add(nullptr, ZEL_HERE, getFullName(),
                               "@zelstr_CDynamicColor_init_BadGradientSize Gradient size not defined.");
        colorData_ = palette_->getColorData(name_, gradientSize, getAttrBool("is-hoverable"));
    }
    // A copying colour enters its own two names for its parent, so asking for them leads to the
    // parent's colours. If that parent copies too, recordOwner climbs on from there.
    palette_->registerColor(isCopyParentColor_ ? parentColor : this, name_, hoverName_);
    return nullptr;
}

CError* CDynamicColor::readFeatures()
{
    features_ = CEditableFeatures();
    isEnabled_ = false;
    const CString& text = getAttrString("editable-features");
    // Letters ahead of the first sign switch on, and when a letter occurs twice the last one
    // counts.
    bool on = true;
    for (uint32_t i = 0; i < text.length(); ++i) {
        switch (text.at(i)) {
        case '+':
            on = true;
            break;
        case '-':
            on = false;
            break;
        case 'b':
            features_.brightness = on;
            break;
        case 'c':
            features_.contrast = on;
            break;
        case 'e':
            features_.enabled = on;
            break;
        case 'o':
            features_.opacity = on;
            break;
        case 't':
            features_.tone = on;
            break;
        default:
            // Any other character fails, a space or capital letter included, and this makes init
            // fail.
            return CError::add(nullptr, ZEL_HERE, getFullName(),
                               "@zelstr_CDynamicColor_init_BadEditableFeatures Invalid characters in "
                               "editable-features attribute.");
        }
    }
    return nullptr;
}

CError* CDynamicColor::attrAdjustment(CAttrValue&)
{
    // The value passed in is not used: readAdjustments rereads the attributes, so one setter can
    // serve six of them.
    if (!isReady_)
        return nullptr;
    if (CError* error = readAdjustments())
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CDynamicColor::attrHoverBrightness(CAttrValue& value)
{
    if (!isReady_ || !getAttrBool("is-hoverable"))
        return nullptr;
    return attrAdjustment(value);
}

CError* CDynamicColor::readAdjustments()
{
    const double brightness = getAttrDouble("brightness");
    // Set before the early return, so a copying colour also keeps its switch state. Zero or
    // negative brightness means off.
    isEnabled_ = brightness > 0.0;
    if (isCopyParentColor_ || colorData_ == nullptr)
        return nullptr;
    const bool changed =
        colorData_->setValues(parseHexColorText(getAttrString("tone")), parseHexColorText(getAttrString("tone2")),
                              parseHexColorText(getAttrString("tone3")), brightness, getAttrDouble("contrast"),
                              getAttrDouble("opacity"), getAttrDouble("hover-brightness"));
    // Setting the same values again ends here, which spares the palette a needless notification.
    if (!changed)
        return nullptr;
    if (CError* error = palette_->onColorChanged())
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

const CDynamicColor* CDynamicColor::recordOwner() const
{
    const CDynamicColor* color = this;
    // If C copies B and B copies A, C climbs two steps to A.
    while (color->isCopyParentColor_) {
        const auto* parent = dynamic_cast<const CDynamicColor*>(color->getParent());
        // The climb ends at a copying colour here; it has no record, so the lookups return null.
        if (parent == nullptr)
            break;
        color = parent;
    }
    return color;
}

CColor* CDynamicColor::getGradientColor(double position) const
{
    const CDynamicColorData* data = recordOwner()->colorData_;
    if (data == nullptr)
        return nullptr;
    // Most colours have one: every position gives it.
    const int32_t count = data->getGradientSize();
    // An empty record gives null, and gradientIndex is called only with two or more colours.
    if (count <= 1)
        return count == 1 ? data->getColor(0) : nullptr;
    return data->getColor(gradientIndex(position, count));
}

CColor* CDynamicColor::getHoverColor(double position) const
{
    const CDynamicColorData* data = recordOwner()->colorData_;
    // A record has a single hover colour, so the position matters only in the fallback below.
    if (data != nullptr && data->getHoverColor() != nullptr)
        return data->getHoverColor();
    return getGradientColor(position);
}

void CDynamicColor::bindClass(CClassInfo& info)
{
    CObject::bindClass(info);
    ZEL_BIND_ATTR(info, CDynamicColor, "brightness", attrAdjustment);
    ZEL_BIND_ATTR(info, CDynamicColor, "contrast", attrAdjustment);
    // Has its own setter because it counts only for hoverable colours.
    ZEL_BIND_ATTR(info, CDynamicColor, "hover-brightness", attrHoverBrightness);
    ZEL_BIND_ATTR(info, CDynamicColor, "opacity", attrAdjustment);
    ZEL_BIND_ATTR(info, CDynamicColor, "tone", attrAdjustment);
    ZEL_BIND_ATTR(info, CDynamicColor, "tone2", attrAdjustment);
    ZEL_BIND_ATTR(info, CDynamicColor, "tone3", attrAdjustment);
}

} // namespace zel
