/*
 * Measures a one-line caption with inline pictures, turns it into a list of positioned glyph
 * images, and blits that list into tiles. Measuring and each layout pass walk the text the same
 * way: parseCaptionMarkup yields one item and leaves the index on that item's last code unit, and
 * the caller adds the item's advance. The measured size has to be in textWidth and textHeight
 * before layout, because alignment and the baseline are computed from them. Layout leaves its
 * result in the record's glyph list, which drawing only reads, so one layout can serve several
 * tiles.
 */
#include "UI/Text/CCaptionText.h"

#include "Core/CLog.h"
#include "Graphics/CFont.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CLinearBitmapDC.h"
#include "Graphics/RoundHalfAway.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewColors.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

constexpr char kPictureTag[] = "IMG=";
// Must match the length of kPictureTag: both the comparison and the start of the set path count on
// it. The "[" is not included, since the caller has already matched it.
constexpr int32_t kPictureTagLength = 4;
// The font image that stands in for a code the font has no glyph for.
constexpr int32_t kReplacementGlyph = 164;
// The colour name of a picture drawn in the text colour.
constexpr char kTextColourName[] = "Text";

CImageLayer* firstLayer(const CImage* image)
{
    return image != nullptr && !image->layers.isEmpty() ? image->layers[0] : nullptr;
}

// An image without layers counts as missing too and falls through to the replacement. The result
// is null when the font has no image 164 or that one has no layers; callers then place nothing.
CImageLayer* characterGlyph(const CFont& font, uint32_t code)
{
    if (code < uint32_t(font.getImageCount()))
        if (CImageLayer* layer = firstLayer(font.getImage(int32_t(code))))
            return layer;
    if (font.getImageCount() > kReplacementGlyph)
        return firstLayer(font.getImage(kReplacementGlyph));
    return nullptr;
}

bool startsPictureTag(const CString& text, int32_t index)
{
    // index + 4 is where the "=" would stand, so the text must reach that far before the loop may
    // read it.
    if (uint32_t(index) + kPictureTagLength >= text.length())
        return false;
    for (int32_t k = 0; k < kPictureTagLength; ++k)
        if (text[uint32_t(index + 1 + k)] != uint32_t(uint8_t(kPictureTag[k])))
            return false;
    return true;
}

// Logs the malformed item at `index` and moves past it: to the next "]"
// after it, or to the text's last code unit.
void skipBadItem(const CString& text, int32_t& index, CString* loggedText)
{
    if (loggedText == nullptr || *loggedText != text) {
        logFormat("Errors in caption: %s", text.narrowCopy().c_str());
        if (loggedText != nullptr)
            *loggedText = text;
    }
    const int32_t close = findCaptionChar(text, ']', index + 1);
    // Either end is the last code unit of the skipped stretch, so the caller's ++index goes on
    // behind it, or ends the loop.
    index = close >= 0 ? close : int32_t(text.length()) - 1;
}

CString between(const CString& text, int32_t from, int32_t to)
{
    return text.substring(from, uint32_t(std::max(0, to - from)));
}

// Rounded to 1/128 of a pixel, then to a whole pixel.
int32_t snapToPixel(double v)
{
    // The first step absorbs small errors just below a half: 10.498 becomes 1344/128 = 10.5 and
    // then 11, where rounding once would give 10.
    return roundHalfAway(double(roundHalfAway(v * 128.0)) / 128.0);
}

// A picture's size at the record's scale.
double pictureWidth(const CImageLayer& layer, double scale)
{
    return double(roundHalfAway(double(layer.width + layer.extraWidth) * scale * layer.invScale));
}
double pictureHeight(const CImageLayer& layer, double scale)
{
    return double(layer.height + layer.extraHeight) * scale * layer.invScale;
}

// A character's advance; the text's last one rounded to 1/unit pixel.
double glyphAdvance(const CImageLayer& layer, double scale, bool isLast, double unit)
{
    const double advance = scale * layer.advance * layer.invScale;
    // An advance of 7.6 counts as 7 inside the text; as the last one it counts as 8 with unit 1
    // and as 7.6 with unit 1000.
    return isLast ? double(roundHalfAway(unit * advance)) / unit : std::floor(advance);
}

const CFont* regularFont(const CCaptionText& text)
{
    return text.fontObject != nullptr ? text.fontObject->getFont(CFontObject::Style::kRegular) : nullptr;
}

// The owner's window scale: what the right gap is multiplied by.
double totalScale(const CCaptionText& text)
{
    return text.owner != nullptr ? text.owner->getPixelScale() : text.scale;
}

const CColor* paletteColour(const CCaptionText& text, const CString& name)
{
    if (text.owner == nullptr || text.owner->getColors() == nullptr)
        return nullptr;
    CDynamicPalette* palette = text.owner->getColors()->getPalette();
    return palette != nullptr ? palette->findColor(name, 0.0) : nullptr;
}

const CColor* ownerColour(const CCaptionText& text, int32_t slot)
{
    return text.owner != nullptr ? text.owner->getSlotColor(slot) : nullptr;
}

} // namespace

int32_t findCaptionChar(const CString& text, uint32_t code, int32_t from)
{
    if (from < 0 || uint32_t(from) >= text.length())
        return -1;
    for (uint32_t i = uint32_t(from); i < text.length(); ++i)
        if (text[i] == code)
            return int32_t(i);
    return -1;
}

void parseCaptionMarkup(const CString& text, const CFont& font, int32_t& index, CImageLayer*& glyph,
                        CString& colourName, CString* loggedText)
{
    glyph = nullptr;
    colourName.clear();
    const uint32_t c = text[uint32_t(index)];
    if (c != '[') {
        glyph = characterGlyph(font, c);
        return;
    }
    if (!startsPictureTag(text, index)) {
        skipBadItem(text, index, loggedText);
        return;
    }
    const int32_t nameStart = index + 1 + kPictureTagLength;
    const int32_t hash = findCaptionChar(text, '#', nameStart);
    const int32_t close = hash >= 0 ? findCaptionChar(text, ']', hash + 1) : -1;
    if (close < 0) {
        skipBadItem(text, index, loggedText);
        return;
    }
    // A ":" counts only inside the tag: one after the "]" belongs to the text.
    int32_t colon = findCaptionChar(text, ':', hash + 1);
    if (colon > close)
        colon = -1;
    // In "[IMG=a#b:Red]" nameStart is 5, hash 6, colon 8 and close 12, which gives "a", "b" and
    // "Red".
    const CString setPath = between(text, nameStart, hash);
    const CString imageName = between(text, hash + 1, colon >= 0 ? colon : close);
    // Callers tell a picture from a character by a colour name that is not empty, so a tag without
    // ":" gets "Text" rather than nothing.
    colourName = colon >= 0 ? between(text, colon + 1, close) : CString(kTextColourName);
    glyph = firstLayer(CImageSetObject::findImage(setPath, imageName, /*fallback=*/true));
    index = close;
}

void measureCaptionText(const CCaptionText& text, double& width, double& height, bool thousandths)
{
    width = height = 0.0;
    const CFont* font = regularFont(text);
    if (font == nullptr || text.text.isEmpty())
        return;
    const double unit = thousandths ? 1000.0 : 1.0;
    const double scale = text.scale;
    height = scale * font->descent + font->ascent * scale;
    const int32_t last = int32_t(text.text.length()) - 1;
    CString colourName;
    for (int32_t index = 0; index <= last; ++index) {
        CImageLayer* glyph = nullptr;
        parseCaptionMarkup(text.text, *font, index, glyph, colourName, &text.loggedText);
        if (glyph == nullptr)
            continue;
        if (!colourName.isEmpty()) {
            width += pictureWidth(*glyph, scale);
            height = std::max(height, pictureHeight(*glyph, scale));
        } else {
            // For a character the index has not moved, so the test holds only when it ends the
            // text; a character followed by a closing picture is still floored.
            width += glyphAdvance(*glyph, scale, index == last, unit);
        }
    }
}

bool layoutCaptionGlyphs(CCaptionText& text)
{
    if (text.fontObject == nullptr)
        return false;
    text.glyphs.clear();
    const CFont* font = regularFont(text);
    // The list is already cleared here, so an empty text or a missing regular font succeeds with
    // nothing to draw, unlike the missing font object above.
    if (font == nullptr || text.text.isEmpty())
        return true;
    if (text.outlineColourSlot >= 0) {
        const CColor* outline = ownerColour(text, text.outlineColourSlot);
        const auto outlinePass = [&](double dx, double dy) {
            // hasPassColour is set even when the slot yields no colour: the pass then carries null
            // instead of falling back to the text and picture colours.
            layoutCaptionPass(text, *font, CCaptionPass{dx, dy, /*hasPassColour=*/true, outline});
        };
        // The outline is one window pixel wide at any scale; only the shadow below grows with the
        // scale.
        outlinePass(-1.0, 0.0);
        outlinePass(0.0, -1.0);
        outlinePass(1.0, 0.0);
        outlinePass(0.0, 1.0);
        // Scale 2 gives two steps, at 0.75 and 1.5 pixels down and right; scale 1 gives one at
        // 0.75. A scale that rounds to 0 gives no step, so the division is never reached.
        const int32_t shadowSteps = roundHalfAway(text.scale);
        for (int32_t j = 1; j <= shadowSteps; ++j) {
            const double d = text.scale * 0.75 * double(j) / double(shadowSteps);
            outlinePass(d, d);
        }
    }
    // Added last because drawing follows list order: the text has to cover its outline and shadow.
    layoutCaptionPass(text, *font, CCaptionPass{});
    return true;
}

void layoutCaptionPass(CCaptionText& text, const CFont& font, const CCaptionPass& pass)
{
    if (text.text.isEmpty())
        return;
    const double scale = text.scale;
    double x0 = text.left;
    // With a box of 100, a text of 40, a gap of 3 at window scale 2 and an inset of 5, the text
    // starts 49 right of the box's left edge.
    if (text.hAlign == CCaptionText::kAlignEnd)
        x0 += text.boxWidth - text.textWidth - text.rightGap * totalScale(text) - text.rightInset;
    else if (text.hAlign == CCaptionText::kAlignCenter)
        x0 += std::max(0.0, (text.boxWidth - text.textWidth) * 0.5);
    double y0 = text.top;
    if (text.vAlign == CCaptionText::kAlignEnd)
        y0 += text.boxHeight - text.textHeight;
    else if (text.vAlign == CCaptionText::kAlignCenter)
        y0 += (text.boxHeight - text.textHeight) * 0.5;
    const double ascent = font.ascent * scale;
    const double descent = font.descent * scale;
    // A tall picture can make textHeight exceed the font's line; half of the excess goes above the
    // characters. With ascent 12, descent 4 and height 24 the baseline lies 16 below y0. It is
    // rounded once, so all characters of the pass share one row.
    const int32_t baseline = snapToPixel(y0 + pass.dy + ascent + (text.textHeight - ascent - descent) * 0.5);
    double x = x0 + pass.dx;

    const int32_t last = int32_t(text.text.length()) - 1;
    CString colourName;
    for (int32_t index = 0; index <= last; ++index) {
        CImageLayer* layer = nullptr;
        parseCaptionMarkup(text.text, font, index, layer, colourName, &text.loggedText);
        if (layer == nullptr)
            continue;
        const bool isPicture = !colourName.isEmpty();
        CCaptionGlyph entry;
        if (pass.hasPassColour)
            entry.color = pass.passColour;
        else if (isPicture && colourName != kTextColourName)
            entry.color = paletteColour(text, colourName);
        else
            entry.color = ownerColour(text, int32_t(text.textColourSlot));
        entry.x = snapToPixel(x);
        double advance = 0.0;
        if (isPicture) {
            // Pictures are centred in the box itself, whatever vAlign and the baseline are.
            entry.y = snapToPixel(text.top + text.boxHeight * 0.5 - 0.5 * pictureHeight(*layer, scale));
            advance = pictureWidth(*layer, scale);
        } else {
            entry.y = baseline;
            // Always whole pixels here, even if the size was measured in thousandths. Only the
            // last advance can differ, and no glyph follows it.
            advance = glyphAdvance(*layer, scale, index == last, 1.0);
        }
        // Has to come after the colour is chosen and before the add, which copies the entry
        // together with the image set here.
        if (text.owner != nullptr)
            text.owner->queueImageLayer(entry.image, layer, entry.color, /*isText=*/true, 0, 1.0);
        text.glyphs.add(entry);
        x += advance;
    }
}

void drawCaptionGlyphs(const CCaptionText& text, CTileContext& tile)
{
    if (tile.bitmap == nullptr)
        return;
    // Positions are window pixels; subtracting the tile's origin makes them tile pixels. Entries
    // without a prepared image are passed over.
    for (const CCaptionGlyph& entry : text.glyphs)
        if (entry.image != nullptr)
            CLinearBitmapDC::blitLayer(*tile.bitmap, entry.image->blit, entry.x - tile.originX,
                                       entry.y - tile.originY, tile.clip);
}

} // namespace zel
