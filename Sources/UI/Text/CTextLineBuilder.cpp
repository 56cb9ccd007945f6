#include "UI/Text/CTextLineBuilder.h"

#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/RoundHalfAway.h"

#include <algorithm>
#include <cmath>

namespace zel {

CTextLineBuilder::CTextLineBuilder(CTextWrapper& wrapper, CTextWrapper::CParagraph& paragraph,
                                   uint32_t paragraphIndex, double scale, const Tools& tools)
    : wrapper_(wrapper),
      paragraph_(paragraph),
      paragraphIndex_(paragraphIndex),
      scale_(scale),
      avail_(wrapper.width - wrapper.insets.left - wrapper.insets.right),
      wrap_(wrapper.wrapped),
      glyphs_(tools.glyphs),
      runStorage_(tools.runStorage),
      spareLines_(tools.spareLines),
      keptRuns_(tools.runs)
{
}

void CTextLineBuilder::wrap(const CString& text)
{
    text_ = &text;
    units8_ = text.isWide() ? nullptr : text.data8();
    units32_ = text.isWide() ? text.data32() : nullptr;
    length_ = text.length();
    reserveRuns(length_);
    startLine(0);
    if (length_ == 0) {
        endLine(/*broken=*/false);
        return;
    }
    // The separator paragraph's line is as high as its rule.
    if (text == CTextMarkup::kSeparator)
        lineHeight_ = 0.0;
    base_ = roundHalfAway(wrapper_.lineHeightModifier * 0.5 * scale_);
    plainHeight_ = wrapper_.ascent + wrapper_.descent;
    plainShiftY_ = base_ + std::ceil(plainHeight_) - std::ceil(wrapper_.descent);
    // A superscript glyph is raised by half the font height.
    superscriptShiftY_ = plainShiftY_ - 0.5 * wrapper_.fontHeight;
    restyle();
    // Position length_ is the end of the text, read as a line feed.
    uint32_t k = 0;
    while (k <= length_)
        k = k < length_ && isOrdinary(unitAt(k)) ? readOrdinaryRun(k) : readItem(k);
}

void CTextLineBuilder::restyle()
{
    slot_ = style_.fontSlot();
    colour_ = style_.colour();
    glyphShiftY_ = style_.superscript ? superscriptShiftY_ : plainShiftY_;
}

uint32_t CTextLineBuilder::readOrdinaryRun(uint32_t k)
{
    // The common case, without the markup reader. Everything the loop reads
    // is copied into locals first: the run stores hold byte fields, which
    // could alias any member, so members would be read again for every
    // character. A character that would run past the room is left to
    // advanceOrBreak.
    CRun* const runs = runs_;
    int32_t count = runCount_;
    double pen = pen_;
    double gapPen = gapPen_;
    double right = right_;
    bool onlyGlyphs = onlyGlyphsSinceMark_;
    const double limit = wrap_ ? avail_ : HUGE_VAL;
    const uint8_t rule = rule_;
    const uint32_t colour = colour_;
    const double shiftY = glyphShiftY_;
    const int32_t slot = slot_;
    const CTextGlyphCache::Entry* const table = glyphs_.row(slot);
    const uint8_t* const units8 = units8_;
    const uint32_t* const units32 = units32_;
    const uint32_t n = length_;
    const auto unit = [units8, units32](uint32_t i) { return units8 != nullptr ? uint32_t(units8[i]) : units32[i]; };
    CTextGlyphCache::Entry glyph;
    double advance = 0.0;
    bool overflow = false;
    for (uint32_t c = unit(k);;) {
        // The next character (a line feed past the end) tells the last of a
        // line, and is the next one to read.
        const uint32_t next = k + 1 < n ? unit(k + 1) : CTextMarkup::kLineFeed;
        glyph = c < CTextGlyphCache::kCodes ? table[c] : glyphs_.lookup(slot, c);
        if (glyph.image == nullptr) {
            right = gapPen = pen;
            onlyGlyphs = false;
        } else {
            advance = next == CTextMarkup::kLineFeed ? glyph.roundAdvance : glyph.floorAdvance;
            if (pen + advance > limit) {
                overflow = true;
                break;
            }
            right = pen + advance;
            gapPen = right + 1.0;
            pen = right;
            runs[count++] = CRun{.colour = colour, .image = glyph.image, .colourName = -1, .advance = advance,
                                 .followsTextColour = 1, .isGlyph = 1, .isRule = rule, .isBlank = 0, .charIndex = k,
                                 .shiftY = shiftY};
        }
        ++k;
        c = next;
        if (!isOrdinary(c))
            break;
    }
    runCount_ = count;
    pen_ = pen;
    gapPen_ = gapPen;
    right_ = right;
    onlyGlyphsSinceMark_ = onlyGlyphs;
    if (!overflow)
        return k;
    if (advanceOrBreak(advance, /*itemIsBlank=*/false, k))
        return resumeAt_;
    runs_[runCount_++] = CRun{.colour = colour_, .image = glyph.image, .colourName = -1, .advance = advance,
                              .followsTextColour = 1, .isGlyph = 1, .isRule = rule_, .isBlank = 0, .charIndex = k,
                              .shiftY = glyphShiftY_};
    return k + 1;
}

uint32_t CTextLineBuilder::readItem(uint32_t k)
{
    if (k < length_ && unitAt(k) == CTextMarkup::kBlank) {
        ++blanks_;
        // Field by field: a whole-record copy here stalls on its byte fields.
        mark_.position = k;
        mark_.lineHeight = lineHeight_;
        mark_.topOffset = topOffset_;
        mark_.pen = gapPen_;
        mark_.style = style_;
        mark_.rule = rule_;
        onlyGlyphsSinceMark_ = true;
        return placeCharacter(k, CTextMarkup::kBlank, /*isBlank=*/true);
    }
    onlyGlyphsSinceMark_ = false;
    CTextMarkup::readItem(*text_, k, style_, item_);
    switch (item_.kind) {
    case CTextMarkupItem::Kind::Switch:
        restyle();
        skipItem();
        return item_.next;
    case CTextMarkupItem::Kind::LineEnd:
        skipItem();
        endLine(/*broken=*/false);
        startLine(item_.next);
        return item_.next;
    case CTextMarkupItem::Kind::Picture:
        return placePicture(k);
    case CTextMarkupItem::Kind::Character:
    default:
        // A "[" that opens no tag, or a control character.
        return placeCharacter(k, item_.code, /*isBlank=*/false);
    }
}

uint32_t CTextLineBuilder::placeCharacter(uint32_t k, uint32_t code, bool isBlank)
{
    const CTextGlyphCache::Entry glyph = glyphs_.lookup(slot_, code);
    if (glyph.image == nullptr) {
        skipItem();
        return k + 1;
    }
    const double advance = isLastOfLine(k) ? glyph.roundAdvance : glyph.floorAdvance;
    if (advanceOrBreak(advance, isBlank, k))
        return resumeAt_;
    runs_[runCount_++] = CRun{.colour = colour_, .image = glyph.image, .colourName = -1, .advance = advance,
                              .followsTextColour = 1, .isGlyph = 1, .isRule = uint8_t(rule_),
                              .isBlank = uint8_t(isBlank), .charIndex = k, .shiftY = glyphShiftY_};
    return k + 1;
}

uint32_t CTextLineBuilder::placePicture(uint32_t k)
{
    const CImageLayer* layer = item_.picture->layers[0];
    const double h = (layer->height + layer->extraHeight) * scale_ * layer->invScale;
    if (h > lineHeight_) {
        // A tall picture moves the line's content down.
        topOffset_ = 0.5 * h + 0.5 * wrapper_.fontHeight - wrapper_.ascent;
        lineHeight_ = h;
    }
    if (item_.isRule) {
        topOffset_ = 0.0;
        rule_ = true;
    }
    const double advance = rule_ ? 0.0 : std::trunc((layer->width + layer->extraWidth) * scale_ * layer->invScale);
    if (advanceOrBreak(advance, /*itemIsBlank=*/false, k))
        return resumeAt_;
    const bool named = !item_.colourName.isEmpty();
    runs_[runCount_++] =
        CRun{.colour = colour_, .image = item_.picture, .colourName = named ? colourEntry(item_.colourName) : -1,
             .advance = advance, .followsTextColour = uint8_t(named ? 0 : 1), .isGlyph = 0,
             .isRule = uint8_t(rule_), .isBlank = 0, .charIndex = k,
             .shiftY = rule_ ? base_ : base_ + plainHeight_ * 0.5 - h * 0.5};
    return item_.next;
}

void CTextLineBuilder::reserveRuns(uint32_t n)
{
    // A line has at most one run per character: appending checks nothing.
    if (runStorage_.capacity() < int32_t(n))
        runStorage_.setCapacity(int32_t(n));
    runs_ = runStorage_.data();
}

void CTextLineBuilder::startLine(uint32_t start)
{
    runCount_ = 0;
    pen_ = gapPen_ = right_ = 0.0;
    blanks_ = 0;
    lineHeight_ = wrapper_.ascent + wrapper_.descent;
    topOffset_ = 0.0;
    rule_ = false;
    lineStart_ = start;
}

void CTextLineBuilder::endLine(bool broken)
{
    CLine* line = nullptr;
    if (spareLines_.isEmpty()) {
        line = new CLine();
    } else {
        line = spareLines_[spareLines_.count() - 1];
        spareLines_.removeAt(spareLines_.count() - 1);
        line->next = line->prev = nullptr;
    }
    line->runsPending = keptRuns_ == CTextWrapper::CRuns::Pending;
    if (line->runsPending) {
        line->runs.resize(0);
    } else {
        if (line->runs.capacity() < runCount_)
            line->runs.setCapacity(runCount_);
        line->runs.resize(runCount_);
        std::copy(runs_, runs_ + runCount_, line->runs.data());
    }
    line->naturalHeight = lineHeight_;
    line->firstChar = lineStart_;
    line->paragraph = paragraphIndex_;
    line->topOffset = topOffset_;
    line->width = std::max(pen_, right_);
    align(*line, broken);
    paragraph_.lines.add(line);
}

void CTextLineBuilder::align(CLine& line, bool broken) const
{
    using Alignment = CTextWrapper::Alignment;
    line.blankExtra = 0.0;
    if (rule_) {
        line.x = 0.0;
        return;
    }
    switch (wrapper_.alignment) {
    case Alignment::Centre:
        line.x = (wrapper_.width - line.width) * 0.5;
        break;
    case Alignment::Right:
        line.x = wrapper_.width - line.width - 2.0 * scale_ - wrapper_.insets.right;
        break;
    case Alignment::Justify:
        line.x = wrapper_.insets.left;
        // Only a broken line is justified, never a paragraph's last line.
        if (broken && blanks_ > 0)
            line.blankExtra = (avail_ - line.width) / blanks_;
        break;
    case Alignment::Left:
    default:
        line.x = wrapper_.insets.left;
        break;
    }
}

bool CTextLineBuilder::breakLine(bool itemIsBlank, uint32_t k)
{
    const int32_t b = findBreak(itemIsBlank);
    if (b < 1)
        return false;
    // Glyph runs alone after the break blank (no tag, picture or rule) are
    // what reading them again would give: they move to the new line as they
    // are, and reading goes on at the item that overflowed.
    const bool carry = !itemIsBlank && onlyGlyphsSinceMark_ && !rule_;
    const int32_t carried = carry ? runCount_ - (b + 1) : 0;
    runCount_ = b;
    --blanks_;
    lineHeight_ = mark_.lineHeight;
    topOffset_ = mark_.topOffset;
    pen_ = right_ = mark_.pen;
    rule_ = mark_.rule;
    style_ = mark_.style;
    endLine(/*broken=*/true);
    startLine(mark_.position + 1);
    restyle();
    resumeAt_ = lineStart_;
    if (carry) {
        std::copy(runs_ + b + 1, runs_ + b + 1 + carried, runs_);
        runCount_ = carried;
        for (int32_t r = 0; r < carried; ++r)
            pen_ += runs_[r].advance;
        right_ = pen_;
        gapPen_ = carried > 0 ? pen_ + 1.0 : pen_;
        resumeAt_ = k;
    }
    return true;
}

int32_t CTextLineBuilder::findBreak(bool itemIsBlank) const
{
    // The item itself when it is a blank; else the blank read last, unless
    // that is run 0 or placed no run (then the word stays on the line
    // rather than losing the text after that blank).
    if (itemIsBlank)
        return runCount_ >= 1 ? runCount_ : -1;
    for (int32_t r = runCount_ - 1; r >= 1; --r)
        if (runs_[r].isBlank)
            return runs_[r].charIndex == mark_.position ? r : -1;
    return -1;
}

int32_t CTextLineBuilder::colourEntry(const CString& name)
{
    int32_t entry = paragraph_.colourNames.indexOf(name);
    if (entry < 0) {
        paragraph_.colourNames.add(name);
        entry = paragraph_.colourNames.count() - 1;
    }
    return entry;
}

} // namespace zel
