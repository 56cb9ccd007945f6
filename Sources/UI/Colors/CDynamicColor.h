#pragma once
// Main thread only (the editor's), like every object of the UI tree.
//
// "ui:dynamic-color": one named colour of the editor, a child of the palette
// (CDynamicPalette, named by "palette"). It describes its colour by
// adjustments ("tone", "tone2", "tone3" as hexadecimal texts, "brightness",
// "contrast", "opacity", "hover-brightness") and keeps the derived colours in
// the record the palette holds under its name; a colour with
// "is-copy-parent-color" has no record and lends its names to its parent
// colour instead. Views never ask a colour directly: they ask the palette
// by name.
//
// A colour takes adjustment changes over only while it is ready; the
// palette makes it ready once it has given every colour its values, so
// each colour is derived once at start. From then on a changed adjustment
// re-derives the colour at once and tells the palette.
//
// "editable-features" declares what the colour editor offers: letters b
// (brightness), c (contrast), e (brightness used as an on/off switch),
// o (opacity), t (tone); "-" switches the letters after it off and "+" on
// again ("tco-o" is tone and contrast).

#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace zel {

class CColor;
class CDynamicColorData;
class CDynamicPalette;

class CDynamicColor : public CObject {
public:
    static constexpr char kTag[] = "ui:dynamic-color";
    static constexpr double kDefaultBrightnessMin = -25.0;
    static constexpr double kDefaultBrightnessMax = 25.0;

    // The adjustments the colour editor can offer ("editable-features").
    struct CEditableFeatures {
        bool brightness = false;
        bool contrast = false;
        bool enabled = false;
        bool opacity = false;
        bool tone = false;

        // b, c, o or t: the colour is stored with the user's palette and
        // listed in the colour editor.
        bool isEditable() const { return brightness || contrast || opacity || tone; }
    };

    CDynamicColor();
    ~CDynamicColor() override;

    // Reads the declaration, fetches the record and registers the colour's
    // names with the palette.
    CError* init() override;

    // --- virtual operations after those of CObject, in this order
    // Setter of "brightness", "contrast", "opacity", "tone", "tone2",
    // "tone3": re-derives a ready colour.
    virtual CError* attrAdjustment(CAttrValue& value);
    // Setter of "hover-brightness": as attrAdjustment, for a hoverable colour.
    virtual CError* attrHoverBrightness(CAttrValue& value);

    // Updates the switch state and hands the adjustments to the record; a
    // change tells the palette.
    CError* readAdjustments();

    // The gradient colour at `position` (0..1) of this colour, or of the
    // colour it copies; null only for a record without colours.
    CColor* getGradientColor(double position) const;
    // The hover colour, or the gradient colour at `position` without one.
    CColor* getHoverColor(double position) const;

    // --- read by the palette and the colour editor
    const CString& getColorName() const { return name_; }
    const CString& getHoverName() const { return hoverName_; }
    const CString& getCopyDefaultFrom() const { return copyDefaultFrom_; }
    const CEditableFeatures& getFeatures() const { return features_; }
    double getBrightnessMin() const { return brightnessMin_; }
    double getBrightnessMax() const { return brightnessMax_; }
    CDynamicPalette* getPalette() const { return palette_; }
    CDynamicColorData* getColorData() const { return colorData_; }
    bool isCopyParentColor() const { return isCopyParentColor_; }
    bool isReady() const { return isReady_; }
    void setReady(bool ready) { isReady_ = ready; }
    bool isSetFromPalette() const { return isSetFromPalette_; }
    void setSetFromPalette(bool set) { isSetFromPalette_ = set; }
    bool isEnabled() const { return isEnabled_; }
    double getDefaultBrightness() const { return defaultBrightness_; }
    double getDefaultContrast() const { return defaultContrast_; }
    double getDefaultOpacity() const { return defaultOpacity_; }
    uint32_t getDefaultTone() const { return defaultTone_; }
    uint32_t getDefaultTone2() const { return defaultTone2_; }
    uint32_t getDefaultTone3() const { return defaultTone3_; }

    static CObject* create() { return new CDynamicColor(); }
    static void bindClass(CClassInfo& info);

private:
    CError* readFeatures();
    // The colour whose record serves this one: itself, or the nearest
    // ancestor colour that does not copy its parent.
    const CDynamicColor* recordOwner() const;

    CDynamicColorData* colorData_ = nullptr; // the palette's
    CString name_;
    CString hoverName_;
    CString copyDefaultFrom_;
    double brightnessMin_ = kDefaultBrightnessMin;
    double brightnessMax_ = kDefaultBrightnessMax;
    CDynamicPalette* palette_ = nullptr;
    bool isReady_ = false;
    bool isCopyParentColor_ = false;
    CEditableFeatures features_;
    bool isEnabled_ = false;
    bool isSetFromPalette_ = false;
    double defaultBrightness_ = 0.0;
    double defaultContrast_ = 0.0;
    double defaultOpacity_ = 0.0;
    uint32_t defaultTone_ = 0xFFFFFFFFu;
    uint32_t defaultTone2_ = 0xFFFFFFFFu;
    uint32_t defaultTone3_ = 0xFFFFFFFFu;
};

} // namespace zel
