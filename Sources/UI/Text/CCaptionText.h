#pragma once
// Main thread only.
//
// Single-line captions: one text record with its own small markup, measured
// and laid out into a list of prepared glyph images without the text
// wrapper. The markup knows one tag, the inline picture
//
//   [IMG=<set path>#<image name>]          in the text colour ("Text")
//   [IMG=<set path>#<image name>:<colour>] in that palette colour
//
// Any other bracket item is logged as "Errors in caption: <text>" and
// skipped up to its "]" (to the end without one). A record logs its text's
// errors once: measuring and every pass of every layout parse the text
// again, and one title would otherwise fill the log at each paint. Sizes are window pixels:
// font metrics and picture sizes are multiplied by the record's scale, the
// right gap by the owner's total scale.

#include "Core/CArray.h"
#include "Core/CString.h"
#include "UI/Windows/CWindowSharedData.h"

#include <cstdint>

namespace zel {

class CColor;
class CFont;
class CFontObject;
class CImageLayer;
class CView;
struct CTileContext;

// One laid-out glyph or picture: its position in window pixels, the owner's
// prepared image of its layer (null without an owner or a free record) and
// the colour it was prepared in.
struct CCaptionGlyph {
    int32_t x = 0;
    int32_t y = 0;
    CWindowSharedData::CBlitRecord* image = nullptr;
    const CColor* color = nullptr;
};

struct CCaptionText {
    // Alignment codes of hAlign and vAlign; any other value is the start.
    static constexpr uint32_t kAlignCenter = 0;
    static constexpr uint32_t kAlignEnd = 1;
    static constexpr uint32_t kAlignStart = 2;

    // The owner's colour slot of the text.
    uint32_t textColourSlot = 0;
    // The owner's colour slot of the outline and shadow; -1 for none.
    int32_t outlineColourSlot = -1;
    // Only its regular font is used; not owned.
    CFontObject* fontObject = nullptr;
    // Kept free right of right-aligned text, in unscaled pixels.
    double rightGap = 0.0;
    CString text;
    uint32_t hAlign = kAlignStart;
    uint32_t vAlign = kAlignStart;
    // The measured size, written by the owner from measureCaptionText.
    double textWidth = 0.0;
    double textHeight = 0.0;
    // The box the text is placed in.
    double left = 0.0;
    double top = 0.0;
    double boxWidth = 0.0;
    double boxHeight = 0.0;
    // Further distance from the right edge for right alignment.
    double rightInset = 0.0;
    double scale = 1.0;
    CArray<CCaptionGlyph, 4> glyphs;
    // Its colour slots, palette, layer cache and window; not owned. Without
    // one the glyphs get positions but no colours and no images.
    CView* owner = nullptr;
    // The last text whose markup errors were logged.
    mutable CString loggedText;
};

// The outline and shadow passes: a pass colour replaces every colour of the
// text; the main pass (no pass colour) takes the text and picture colours.
struct CCaptionPass {
    double dx = 0.0;
    double dy = 0.0;
    bool hasPassColour = false;
    const CColor* passColour = nullptr;
};

// The position of the first code unit equal to `code` at or after `from`;
// -1 when there is none or `from` is not below the text's length.
int32_t findCaptionChar(const CString& text, uint32_t code, int32_t from);

// Reads the item at `index` (moved to the item's last code unit): its glyph
// layer (null for none) and, for a picture, its colour name (empty for a
// character glyph). With `loggedText` a malformed item is logged only when
// the text differs from it, which then takes the text.
void parseCaptionMarkup(const CString& text, const CFont& font, int32_t& index, CImageLayer*& glyph,
                        CString& colourName, CString* loggedText = nullptr);

// The size of the record's text; with `thousandths` the last glyph's advance
// counts to 1/1000 pixel instead of whole pixels. 0 x 0 without a font or
// a text.
void measureCaptionText(const CCaptionText& text, double& width, double& height, bool thousandths);

// Rebuilds the glyph list: the outline passes first when the record has an
// outline slot, then the text. False (the list as it was) without a font
// object.
bool layoutCaptionGlyphs(CCaptionText& text);

// Appends one pass of the whole text to the glyph list.
void layoutCaptionPass(CCaptionText& text, const CFont& font, const CCaptionPass& pass);

// Blits the glyph list into the tile, in list order, clipped to its clip.
void drawCaptionGlyphs(const CCaptionText& text, CTileContext& tile);

} // namespace zel
