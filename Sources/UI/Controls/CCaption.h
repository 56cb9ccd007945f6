#pragma once
// Main thread only.
//
// The editor's single-line label (tag "ui:caption"): its "title" in one font,
// aligned in its rectangle, optionally outlined with a small drop shadow in
// "shadow-color". The title may hold inline pictures (CCaptionText.h). A
// caption whose "width" or "height" is "compact" publishes the measured size
// of its title as its compact size; any other value is copied once into
// "compact-width" / "compact-height". A changed title raises
// "title-changed", which a frame follows to re-open the gap in its top edge.
//
//   <ui:caption font-name="shared::font.base" text-color="Text" right-side-gap="2"
//               text-alignment-v="center" width="compact" title="Gain"/>

#include "UI/Text/CCaptionText.h"
#include "UI/Views/CView.h"

namespace zel {

class CCaption : public CView {
public:
    static constexpr char kTag[] = "ui:caption";
    static constexpr char kTitleChangedEvent[] = "title-changed";

    CCaption() = default;
    ~CCaption() override = default;

    static CObject* create() { return new CCaption(); }
    static void bindClass(CClassInfo& info)
    {
        CView::bindClass(info);
        ZEL_BIND_ATTR(info, CCaption, "font-name", attrFontName);
        ZEL_BIND_ATTR(info, CCaption, "text-alignment", attrTextAlignment);
        ZEL_BIND_ATTR(info, CCaption, "text-alignment-v", attrTextAlignmentV);
        ZEL_BIND_ATTR(info, CCaption, "text-color", attrTextColor);
        ZEL_BIND_ATTR(info, CCaption, "title", attrTitle);
    }

    // The view's init; makes the caption its title run's owner and reads
    // "right-side-gap".
    CError* init() override;
    // Copies a "width" / "height" that is not "compact" into the compact
    // size, and names colour slot 0 (text) and, with "shadow-color", slot 1
    // (outline).
    CError* initChilds() override;
    // Copies the rectangle and the right inner border into the title run; a
    // new window scale queues the caption's area for measuring.
    CError* handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip) override;
    // The layout asks for the content size: the compact size.
    CError* measureContent() override;
    void draw(CTileContext& tile) override;
    // Builds the glyph list; false only without a font.
    bool prepareLayers(CTileContext& tile) override;

    // --- virtual operations after those of CView, in this order
    virtual CError* attrFontName(CAttrValue& value);
    virtual CError* attrTextAlignment(CAttrValue& value);
    virtual CError* attrTextAlignmentV(CAttrValue& value);
    virtual CError* attrTextColor(CAttrValue& value);
    virtual CError* attrTitle(CAttrValue& value);
    // Publishes the measured size where "width" / "height" is "compact".
    virtual CError* updateCompactSize();

    // The current title's size with the caption's font at the current scale;
    // with `thousandths` the last glyph counts to 1/1000 pixel.
    void measureText(double& width, double& height, bool thousandths) const;

    const CCaptionText& getTitleRun() const { return run_; }
    // Glyph lists built since the caption was made.
    uint32_t getGlyphLayoutCount() const { return glyphLayoutCount_; }

private:
    CCaptionText run_;
    uint32_t glyphLayoutCount_ = 0;
};

} // namespace zel
