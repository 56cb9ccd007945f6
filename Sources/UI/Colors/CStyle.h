#pragma once
// Main thread only (the editor's), like every object of the UI tree.
//
// "ui:style", found at "ui.style": turns the editor's look switches into
// attributes of its own that views bind to with live references
// ("{*/ui.style panel-color}"). The inputs are the brightness switches of
// three palette colours (flat panels, larger panel border, meter inner
// border: on while their brightness is above 0) and the style's own flags
// "ui-shadows", "ui-spotlight" and "ui-textures". Setting any of these
// flags or "ui-flat-panels" (whose value is never read: the flat state is
// the colour's), and every "dynamic-palette-updated" of the palette,
// recomputes all fourteen outputs in a fixed order and then repaints every
// open window. The inputs are read afresh each time; nothing else is kept.
//
// A switch colour that does not exist counts as flat panels on and the two
// borders off. Without the window shared data the outputs are still
// written, only the repaint is skipped.

#include "Core/CObject.h"
#include "Core/CTarget.h"

namespace zel {

class CDynamicColor;
class CDynamicPalette;
class CWindowSharedData;

class CStyle : public CObject {
public:
    static constexpr char kTag[] = "ui:style";
    static constexpr char kPalettePath[] = "ui.palette";
    static constexpr char kFlatPanelsPath[] = "ui.palette.FlatPanels";
    static constexpr char kLargerPanelBorderPath[] = "ui.palette.LargerPanelBorder";
    static constexpr char kMeterInnerBorderPath[] = "ui.palette.MeterInnerBorder";

    // The switches a recomputation reads.
    struct CInputs {
        bool flat = true;
        bool larger = false;
        bool meterInner = false;
        bool shadows = false;
        bool spotlight = false;
        bool textures = false;
    };

    CStyle();
    ~CStyle() override;

    // Sets the references and listens to the palette; computes nothing.
    CError* init() override;

    // --- virtual operations after those of CObject, in this order
    virtual CError* attrUiFlatPanels(CAttrValue& value);
    virtual CError* attrUiShadows(CAttrValue& value);
    virtual CError* attrUiSpotlight(CAttrValue& value);
    virtual CError* attrUiTextures(CAttrValue& value);
    virtual CError* onPaletteUpdated();

    // Recomputes and writes the outputs, then repaints the open windows.
    // A failing write ends it with its error: the later outputs keep their
    // values and nothing is repainted.
    CError* applyStyle();
    // The inputs as they are now.
    CInputs readInputs();

    static CObject* create() { return new CStyle(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_ATTR(info, CStyle, "ui-flat-panels", attrUiFlatPanels);
        ZEL_BIND_ATTR(info, CStyle, "ui-shadows", attrUiShadows);
        ZEL_BIND_ATTR(info, CStyle, "ui-spotlight", attrUiSpotlight);
        ZEL_BIND_ATTR(info, CStyle, "ui-textures", attrUiTextures);
        ZEL_BIND_EVENT(info, CStyle, "palette-updated", onPaletteUpdated);
    }

private:
    CError* writeOutputs(const CInputs& in);
    // Invalidates the root view of every window in the shared data's list.
    void repaintWindows();

    CTarget<CDynamicColor*> flatPanels_;
    CTarget<CDynamicColor*> largerPanelBorder_;
    CTarget<CDynamicColor*> meterInnerBorder_;
    CTarget<CDynamicPalette*> palette_;
    CTarget<CWindowSharedData*> windowSharedData_;
};

} // namespace zel
