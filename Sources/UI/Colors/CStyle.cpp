/*
 * Recomputes a set of look attributes whenever a switch flag is set or the palette reports an
 * update. The attribute handlers and the palette event all lead to applyStyle, which takes a
 * snapshot with readInputs, passes it to writeOutputs and, when the writes succeed, invalidates
 * the windows. One snapshot serves the whole run, so the outputs agree with each other even if a
 * write sets off other code.
 */
#include "UI/Colors/CStyle.h"

#include "UI/Colors/CDynamicColor.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Views/CViewBasePlacement.h"
#include "UI/Windows/CWindowSharedData.h"

namespace zel {

namespace {

// One switch colour: its brightness flag, or `fallback` when it is absent.
bool switchState(CTarget<CDynamicColor*>& color, bool fallback)
{
    // A colour that is found decides by itself; the fallback does not override one that is
    // switched off.
    const CDynamicColor* found = color.resolve();
    return found != nullptr ? found->isEnabled() : fallback;
}

} // namespace

CStyle::CStyle() = default;

CStyle::~CStyle()
{
    // The references are released in the reverse of their declaration order, while the object is
    // still a whole CStyle.
    windowSharedData_.reset();
    palette_.reset();
    meterInnerBorder_.reset();
    largerPanelBorder_.reset();
    flatPanels_.reset();
}

CError* CStyle::init()
{
    if (CError* error = CObject::init())
        return CError::add(error, ZEL_HERE, getFullName());
    palette_.set(this, CString(kPalettePath), {}, nullptr, {});
    palette_.required = true;
    // The second name is the style's own event, which bindClass ties to onPaletteUpdated; the two
    // strings must stay the same.
    palette_.listen(CString(CDynamicPalette::kUpdatedEvent), CString("palette-updated"));
    // The three switch colours are not marked as required, because readInputs has a fallback for
    // each of them.
    flatPanels_.set(this, CString(kFlatPanelsPath), {}, nullptr, {});
    largerPanelBorder_.set(this, CString(kLargerPanelBorderPath), {}, nullptr, {});
    meterInnerBorder_.set(this, CString(kMeterInnerBorderPath), {}, nullptr, {});
    windowSharedData_.set(this, CString(CWindowSharedData::kPath), {}, nullptr, {});
    windowSharedData_.required = true;
    return nullptr;
}

CError* CStyle::attrUiFlatPanels(CAttrValue&)
{
    if (CError* error = applyStyle())
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CStyle::attrUiShadows(CAttrValue& value)
{
    // The value passed in is not used: readInputs asks the attribute itself, so the new value has
    // to be stored before the handler runs.
    return attrUiFlatPanels(value);
}

CError* CStyle::attrUiSpotlight(CAttrValue& value)
{
    return attrUiFlatPanels(value);
}

CError* CStyle::attrUiTextures(CAttrValue& value)
{
    return attrUiFlatPanels(value);
}

CError* CStyle::onPaletteUpdated()
{
    if (CError* error = applyStyle())
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

CStyle::CInputs CStyle::readInputs()
{
    CInputs in;
    in.flat = switchState(flatPanels_, true);
    in.larger = switchState(largerPanelBorder_, false);
    in.meterInner = switchState(meterInnerBorder_, false);
    in.shadows = getAttrBool(CString("ui-shadows"));
    in.spotlight = getAttrBool(CString("ui-spotlight"));
    in.textures = getAttrBool(CString("ui-textures"));
    return in;
}

CError* CStyle::applyStyle()
{
    if (CError* error = writeOutputs(readInputs()))
        return CError::add(error, ZEL_HERE, getFullName());
    // Comes after the writes, so that the windows are redrawn with the new attributes and not with
    // a mixture.
    repaintWindows();
    return nullptr;
}

CError* CStyle::writeOutputs(const CInputs& in)
{
    // The kind tells the loop which field of a row counts: text for Text, number for Int and
    // Double. The other one is only a filler.
    enum class Kind { Text, Int, Double };
    struct COutput {
        const char* name;
        Kind kind;
        const char* text;
        double number;
    };
    // Textures on give 0.75 on flat panels and 1.0 otherwise; textures off give 0.0 on flat panels
    // and still a faint 0.33 otherwise.
    const double textureOpacity = in.textures ? (in.flat ? 0.75 : 1.0) : (in.flat ? 0.0 : 0.33);
    // Written in this order; views follow each write through their live
    // references.
    const COutput outputs[] = {
        {"title-frame-spread", Kind::Text, in.larger ? "0.25" : "1", 0.0},
        {"title-frame-caption-border", Kind::Text, in.larger ? "B4" : "B5.5", 0.0},
        {"title-frame-spread-overlays", Kind::Text, in.larger ? "-1.75" : "-1", 0.0},
        {"meter-inner-border", Kind::Text, in.meterInner ? "1" : "0", 0.0},
        {"meter-inner-border-spread", Kind::Text, in.meterInner ? "3" : "2", 0.0},
        {"meter-inner-border-spread2", Kind::Text, in.meterInner ? "5" : "4", 0.0},
        {"is-global-light-hidden", Kind::Int, nullptr, in.spotlight ? 0.0 : 1.0},
        {"is-shadow-hidden", Kind::Int, nullptr, in.shadows ? 0.0 : 1.0},
        {"overlay-gradient-opacity", Kind::Double, nullptr, in.flat ? 0.0 : (in.spotlight ? 0.66 : 1.0)},
        {"scroller-shadow-opacity", Kind::Double, nullptr, in.shadows ? 0.33 : 0.0},
        {"overlay-texture-opacity", Kind::Double, nullptr, textureOpacity},
        {"overlay-texture-opacity-bg", Kind::Double, nullptr, in.textures ? 1.0 : 0.0},
        {"panel-color", Kind::Text, in.textures || in.flat ? "Panel" : "RealisticPanel", 0.0},
        {"panel-gradient-color", Kind::Text, in.textures ? "PanelGradient" : "RealisticPanelGradient", 0.0},
    };
    for (const COutput& out : outputs) {
        const CString name(out.name);
        CError* error = nullptr;
        switch (out.kind) {
        case Kind::Text:
            error = setAttribute(name, CString(out.text));
            break;
        case Kind::Int:
            // The Int rows hold only 0.0 or 1.0, so the conversion loses nothing.
            error = setAttributeInt(name, int32_t(out.number));
            break;
        case Kind::Double:
            error = setAttributeDouble(name, out.number);
            break;
        }
        if (error != nullptr)
            return CError::add(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

void CStyle::repaintWindows()
{
    CWindowSharedData* shared = windowSharedData_.resolve();
    if (shared == nullptr)
        return;
    // A copy: a repaint must not see the list change under it.
    const CStringArray windows = shared->getWindowList();
    for (const CString& path : windows) {
        // A listed path may lead to no object; that entry is skipped and the remaining windows are
        // still repainted.
        const CObject* window = findObject(path);
        if (window == nullptr)
            continue;
        // The view to invalidate is the parent of the listed object, not the object itself. A
        // missing parent or one of another type is passed over.
        if (auto* view = dynamic_cast<CViewBasePlacement*>(window->getParent()))
            view->invalidate();
    }
}

} // namespace zel
