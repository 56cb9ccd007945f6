// The text wrapper's line breaking, alignment and vertical layout.

#include "UI/Text/CTextWrapper.h"

#include "Graphics/CFont.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/RoundHalfAway.h"
#include "UI/Text/CTextGlyphCache.h"
#include "UI/Text/CTextMarkup.h"
#include "UI/Views/CLayoutEngine.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

using CRun = CTextWrapper::CRun;

constexpr uint32_t kNoPosition = 0xFFFFFFFFu;

// What reading a blank remembers, for a break there.
struct CBlankMark {
    uint32_t position = kNoPosition;
    double lineHeight = 0.0;
    double topOffset = 0.0;
    double pen = 0.0;
    CTextStyle style;
    bool rule = false;
};

// A number of the layout dump: rounded to hundredths, two decimals.
CString dumpNumber(double value)
{
    const double hundredths = value * 100.0;
    const double rounded = hundredths >= 0.0 ? std::floor(hundredths + 0.5) : -std::floor(0.5 - hundredths);
    CString text;
    text.setFixed(int64_t(rounded), 2);
    return text;
}

// The line being built by wrapParagraph, and how a line is finished.
struct CTextLineBuilder {
    CTextLineBuilder(CTextWrapper& w, CArray<CRun, 1>& r, CArray<CTextWrapper::CLine*, 8>& spare,
                     CTextWrapper::CParagraph& p, uint32_t index, double s, double a)
        : wrapper(w), runStorage(r), spareLines(spare), paragraph(p), paragraphIndex(index), scale(s), avail(a),
          wrap(w.wrapped)
    {
    }

    // Room for every run of a text of n characters, so that appending
    // checks nothing.
    void reserveRuns(uint32_t n)
    {
        if (runStorage.capacity() < int32_t(n))
            runStorage.setCapacity(int32_t(n));
        runs = runStorage.data();
    }
    void appendRun(const CRun& run) { runs[runCount++] = run; }

    CTextWrapper& wrapper;
    // The working array (its storage; the count is runCount).
    CArray<CRun, 1>& runStorage;
    CArray<CTextWrapper::CLine*, 8>& spareLines;
    CTextWrapper::CParagraph& paragraph;
    uint32_t paragraphIndex;
    double scale;
    double avail;
    const bool wrap;

    CRun* runs = nullptr;
    int32_t runCount = 0;
    double pen = 0.0;
    double gapPen = 0.0;
    double right = 0.0;
    int32_t blanks = 0;
    double lineHeight = 0.0;
    double topOffset = 0.0;
    bool rule = false;
    uint32_t lineStart = 0;

    void startLine(uint32_t start)
    {
        runCount = 0;
        pen = gapPen = right = 0.0;
        blanks = 0;
        lineHeight = wrapper.ascent + wrapper.descent;
        topOffset = 0.0;
        rule = false;
        lineStart = start;
    }

    void endLine(bool broken)
    {
        CTextWrapper::CLine* line = nullptr;
        if (spareLines.isEmpty()) {
            line = new CTextWrapper::CLine();
        } else {
            line = spareLines[spareLines.count() - 1];
            spareLines.removeAt(spareLines.count() - 1);
            line->next = line->prev = nullptr;
        }
        if (line->runs.capacity() < runCount)
            line->runs.setCapacity(runCount);
        line->runs.resize(runCount);
        std::copy(runs, runs + runCount, line->runs.data());
        line->naturalHeight = lineHeight;
        line->firstChar = lineStart;
        line->paragraph = paragraphIndex;
        line->topOffset = topOffset;
        line->width = std::max(pen, right);
        align(*line, broken);
        paragraph.lines.add(line);
    }

    void align(CTextWrapper::CLine& line, bool broken) const
    {
        using Alignment = CTextWrapper::Alignment;
        line.blankExtra = 0.0;
        if (rule) {
            line.x = 0.0;
            return;
        }
        switch (wrapper.alignment) {
        case Alignment::Centre:
            line.x = (wrapper.width - line.width) * 0.5;
            break;
        case Alignment::Right:
            line.x = wrapper.width - line.width - 2.0 * scale - wrapper.insets.right;
            break;
        case Alignment::Justify:
            line.x = wrapper.insets.left;
            if (broken && blanks > 0)
                line.blankExtra = (avail - line.width) / blanks;
            break;
        case Alignment::Left:
        default:
            line.x = wrapper.insets.left;
            break;
        }
    }

    // An item that places nothing (a tag, a character without glyph).
    void skipItem()
    {
        right = pen;
        gapPen = pen;
    }

    // An item with a glyph or picture moves the pen. True when that runs
    // past the room and the line broke at the blank of `mark` (the new line
    // is started, the style is as it was at the blank).
    bool advanceOrBreak(double advance, bool itemIsBlank, const CBlankMark& mark, CTextStyle& style)
    {
        right = pen + advance;
        gapPen = right + 1.0;
        pen = right;
        if (!wrap || right <= avail)
            return false;
        const int32_t b = findBreak(itemIsBlank, mark);
        if (b < 1)
            return false;
        runCount = b;
        --blanks;
        lineHeight = mark.lineHeight;
        topOffset = mark.topOffset;
        pen = right = mark.pen;
        rule = mark.rule;
        style = mark.style;
        endLine(/*broken=*/true);
        startLine(mark.position + 1);
        return true;
    }

    // The run before which a line overflowing at an item breaks, or -1: the
    // item itself when it is a blank, else the blank read last, unless that
    // is run 0 or placed no run (then the word stays on the line rather
    // than losing the text after that blank).
    int32_t findBreak(bool itemIsBlank, const CBlankMark& mark) const
    {
        if (itemIsBlank)
            return runCount >= 1 ? runCount : -1;
        for (int32_t r = runCount - 1; r >= 1; --r)
            if (runs[r].isBlank)
                return runs[r].charIndex == mark.position ? r : -1;
        return -1;
    }

    // The entry of a picture's colour name in the paragraph's list.
    int32_t colourEntry(const CString& name)
    {
        int32_t entry = paragraph.colourNames.indexOf(name);
        if (entry < 0) {
            paragraph.colourNames.add(name);
            entry = paragraph.colourNames.count() - 1;
        }
        return entry;
    }
};

// Writes the line index anew in ascending keys. While the keys strictly
// ascend it rewrites the nodes it has in order (no node is made or freed on
// a relayout of as many lines); from the first key that does not, or when
// the nodes run out, it drops the nodes it has not rewritten and inserts,
// so a line at the key of the line before replaces it.
class CLineIndexWriter {
public:
    using Map = CTreeMap<double, CTextWrapper::CLine*>;

    explicit CLineIndexWriter(Map& map) : map_(map), node_(map.first()) {}

    void add(double key, CTextWrapper::CLine* line)
    {
        if (inPlace_ && node_ != nullptr && (!haveKey_ || key > lastKey_)) {
            node_->key = key;
            node_->value = line;
            node_ = Map::next(node_);
        } else {
            if (inPlace_)
                dropRest();
            map_[key] = line;
        }
        lastKey_ = key;
        haveKey_ = true;
    }

    void finish()
    {
        if (inPlace_)
            dropRest();
    }

private:
    void dropRest()
    {
        inPlace_ = false;
        while (node_ != nullptr) {
            Map::Node* next = Map::next(node_);
            map_.erase(node_);
            node_ = next;
        }
    }

    Map& map_;
    Map::Node* node_;
    bool inPlace_ = true;
    bool haveKey_ = false;
    double lastKey_ = 0.0;
};

} // namespace

void CTextWrapper::wrapParagraph(int32_t index)
{
    if (index < 0 || index >= paragraphs.count())
        return;
    ++wrapCount;
    CParagraph& paragraph = *paragraphs[index];
    paragraph.colourNames.clear();
    for (CLine* old : paragraph.lines)
        spareLines_.add(old);
    paragraph.lines.clear();
    layoutDirty = true;

    const double scale = readScale();
    CTextLineBuilder line(*this, lineRuns_, spareLines_, paragraph, uint32_t(index), scale,
                          width - insets.left - insets.right);
    if (wrapped && line.avail < 1.0)
        return;
    CString composed;
    const bool plain = !password && index != activeParagraph;
    if (!plain)
        composed = composedText(index);
    const CString& text = plain ? paragraph.text : composed;
    const uint32_t n = text.length();
    line.reserveRuns(n);
    line.startLine(0);
    if (n == 0) {
        line.endLine(/*broken=*/false);
        return;
    }
    if (text == CTextMarkup::kSeparator)
        line.lineHeight = 0.0;

    if (glyphCache_ == nullptr)
        glyphCache_ = new CTextGlyphCache();
    glyphCache_->update(fonts, scale);
    const CTextGlyphCache& glyphs = *glyphCache_;
    const uint8_t* units8 = text.isWide() ? nullptr : text.data8();
    const uint32_t* units32 = text.isWide() ? text.data32() : nullptr;
    const auto unitAt = [units8, units32](uint32_t i) { return units8 != nullptr ? uint32_t(units8[i]) : units32[i]; };
    // A character that is no blank, no control character and opens no tag.
    const auto isOrdinary = [](uint32_t c) { return c > CTextMarkup::kBlank && c != '['; };

    const double base = roundHalfAway(lineHeightModifier * 0.5 * scale);
    const double plainHeight = ascent + descent;
    CTextStyle style;
    int32_t slot = 0;
    double glyphShiftY = 0.0;
    const auto restyle = [&] {
        slot = style.fontSlot();
        glyphShiftY = base + std::ceil(plainHeight) - std::ceil(descent) + (style.superscript ? -0.5 * fontHeight : 0.0);
    };
    restyle();
    CBlankMark mark;
    CTextMarkupItem item;
    uint32_t k = 0;
    while (k <= n) {
        uint32_t c = k < n ? unitAt(k) : CTextMarkup::kLineFeed;
        const bool isBlank = c == CTextMarkup::kBlank;
        if (isOrdinary(c)) {
            // Ordinary characters, the common case: no markup to read. The
            // pen and the runs stay in locals while they last; a character
            // that would run past the room is left to advanceOrBreak.
            CRun* runs = line.runs;
            int32_t count = line.runCount;
            double pen = line.pen;
            double gapPen = line.gapPen;
            double right = line.right;
            const double limit = line.wrap ? line.avail : HUGE_VAL;
            const uint32_t colour = style.colour();
            const uint8_t rule = line.rule;
            CTextGlyphCache::Entry glyph;
            double advance = 0.0;
            bool overflow = false;
            for (;;) {
                glyph = glyphs.lookup(slot, c);
                if (glyph.image == nullptr) {
                    right = gapPen = pen;
                } else {
                    const bool lastOfLine = k + 1 >= n || unitAt(k + 1) == CTextMarkup::kLineFeed;
                    advance = lastOfLine ? glyph.roundAdvance : glyph.floorAdvance;
                    if (pen + advance > limit) {
                        overflow = true;
                        break;
                    }
                    right = pen + advance;
                    gapPen = right + 1.0;
                    pen = right;
                    runs[count++] = CRun{.colour = colour, .image = glyph.image, .colourName = -1,
                                         .advance = advance, .followsTextColour = 1, .isGlyph = 1, .isRule = rule,
                                         .isBlank = 0, .charIndex = k, .shiftY = glyphShiftY};
                }
                if (++k >= n)
                    break;
                c = unitAt(k);
                if (!isOrdinary(c))
                    break;
            }
            line.runCount = count;
            line.pen = pen;
            line.gapPen = gapPen;
            line.right = right;
            if (!overflow)
                continue;
            if (line.advanceOrBreak(advance, /*itemIsBlank=*/false, mark, style)) {
                k = line.lineStart;
                restyle();
                continue;
            }
            line.appendRun(CRun{.colour = colour, .image = glyph.image, .colourName = -1, .advance = advance,
                               .followsTextColour = 1, .isGlyph = 1, .isRule = rule, .isBlank = 0, .charIndex = k,
                               .shiftY = glyphShiftY});
            ++k;
            continue;
        }

        if (isBlank) {
            ++line.blanks;
            // Field by field: a whole-record copy here stalls on its byte fields.
            mark.position = k;
            mark.lineHeight = line.lineHeight;
            mark.topOffset = line.topOffset;
            mark.pen = line.gapPen;
            mark.style = style;
            mark.rule = line.rule;
            // What the markup reader gives for a blank, without the call.
            item.kind = CTextMarkupItem::Kind::Character;
            item.code = CTextMarkup::kBlank;
            item.next = k + 1;
        } else {
            CTextMarkup::readItem(text, k, style, item);
        }
        switch (item.kind) {
        case CTextMarkupItem::Kind::Switch:
            restyle();
            line.skipItem();
            break;
        case CTextMarkupItem::Kind::LineEnd:
            line.skipItem();
            line.endLine(/*broken=*/false);
            line.startLine(item.next);
            break;
        case CTextMarkupItem::Kind::Character: {
            // A blank, a "[" that opens no tag, or a control character.
            const CTextGlyphCache::Entry glyph = glyphs.lookup(slot, item.code);
            if (glyph.image == nullptr) {
                line.skipItem();
                break;
            }
            const bool lastOfLine = k + 1 >= n || unitAt(k + 1) == CTextMarkup::kLineFeed;
            const double advance = lastOfLine ? glyph.roundAdvance : glyph.floorAdvance;
            if (line.advanceOrBreak(advance, isBlank, mark, style)) {
                restyle();
                k = line.lineStart;
                continue;
            }
            line.appendRun(CRun{.colour = style.colour(), .image = glyph.image, .colourName = -1, .advance = advance,
                               .followsTextColour = 1, .isGlyph = 1, .isRule = uint8_t(line.rule),
                               .isBlank = uint8_t(isBlank), .charIndex = k, .shiftY = glyphShiftY});
            break;
        }
        case CTextMarkupItem::Kind::Picture: {
            const CImageLayer* layer = item.picture->layers[0];
            const double h = (layer->height + layer->extraHeight) * scale * layer->invScale;
            if (h > line.lineHeight) {
                line.topOffset = 0.5 * h + 0.5 * fontHeight - ascent;
                line.lineHeight = h;
            }
            if (item.isRule) {
                line.topOffset = 0.0;
                line.rule = true;
            }
            const double advance =
                line.rule ? 0.0 : std::trunc((layer->width + layer->extraWidth) * scale * layer->invScale);
            if (line.advanceOrBreak(advance, /*itemIsBlank=*/false, mark, style)) {
                restyle();
                k = line.lineStart;
                continue;
            }
            const bool named = !item.colourName.isEmpty();
            line.appendRun(CRun{.colour = style.colour(), .image = item.picture,
                               .colourName = named ? line.colourEntry(item.colourName) : -1, .advance = advance,
                               .followsTextColour = uint8_t(named ? 0 : 1), .isGlyph = 0, .isRule = uint8_t(line.rule),
                               .isBlank = 0, .charIndex = k,
                               .shiftY = line.rule ? base : base + plainHeight * 0.5 - h * 0.5});
            break;
        }
        }
        k = item.next;
    }
}

void CTextWrapper::updateLayout()
{
    if (!allowNoParagraphs && paragraphs.isEmpty())
        addParagraph(CString::empty());
    const double scale = readScale();
    const bool scaleChanged = CLayoutEngine::isChange(scale, lastScale);
    const CFont* regular = fonts[size_t(CTextStyle::kSlotRegular)];
    if ((remeasure || scaleChanged) && regular != nullptr) {
        remeasure = false;
        ascent = regular->ascent * scale * kAscentFactor;
        descent = regular->descent * scale;
        fontHeight = regular->height * scale;
        for (int32_t i = 0; i < paragraphs.count(); ++i)
            wrapParagraph(i);
    } else {
        for (int32_t i = 0; i < dirtyParagraphs.count(); ++i)
            wrapParagraph(dirtyParagraphs[i]);
    }
    dirtyParagraphs.clear();
    destroySpareLines();
    if (!layoutDirty && !scaleChanged)
        return;
    layoutDirty = false;
    lastScale = scale;
    positionLines(scale);
}

void CTextWrapper::positionLines(double scale)
{
    textWidth = 0.0;
    double y = 0.0;
    CLine* prev = nullptr;
    CLineIndexWriter index(lineIndex);
    const double margin = roundHalfAway(lineHeightModifier * 0.5 * scale);
    for (int32_t i = 0; i < paragraphs.count(); ++i) {
        CParagraph& paragraph = *paragraphs[i];
        paragraph.top = y;
        paragraph.height = 0.0;
        if (i > 0)
            y += paragraphSpacing * scale;
        for (CLine* line : paragraph.lines) {
            line->prev = prev;
            if (prev != nullptr)
                prev->next = line;
            const double t = line->naturalHeight + 2.0 * margin;
            line->height = std::ceil(t);
            line->y = y + (line->height - t) * 0.5;
            index.add(y, line);
            y += line->height;
            paragraph.height += line->height;
            textWidth = std::max(textWidth, line->width);
            prev = line;
        }
    }
    index.finish();
    if (prev != nullptr)
        prev->next = nullptr;
    textHeight = prev != nullptr ? y : ascent + descent;
    const double offset = alignOffsetY();
    if (offset == 0.0)
        return;
    for (CParagraph* paragraph : paragraphs) {
        paragraph->top += offset;
        for (CLine* line : paragraph->lines)
            line->y += offset;
    }
}

double CTextWrapper::alignOffsetY() const
{
    if (topAligned == VerticalAlignment::Top || paragraphs.isEmpty())
        return 0.0;
    return (availableHeight - textHeight) * 0.5;
}

void CTextWrapper::getTextSize(double& outWidth, double& outHeight)
{
    updateLayout();
    outWidth = textWidth;
    outHeight = textHeight;
}

void CTextWrapper::dumpLayout(CStringArray& lines)
{
    const CFont* regular = fonts[size_t(CTextStyle::kSlotRegular)];
    if (regular == nullptr)
        return;
    const double scale = readScale();
    const auto add = [&lines](const char* name, const CString& value) { lines.add(CString::concat(name, value)); };
    add("FontAscent ", dumpNumber(regular->ascent * scale * kAscentFactor));
    add("FontDescent ", dumpNumber(regular->descent * scale));
    add("FontHeight ", dumpNumber(regular->height * scale));
    CString modifier = dumpNumber(2.0 * roundHalfAway(lineHeightModifier * 0.5 * scale));
    modifier.append(" (original ");
    modifier.append(dumpNumber(lineHeightModifier));
    modifier.append(", winscale ");
    modifier.append(dumpNumber(scale));
    modifier.append(")");
    add("LineHeightModifier ", modifier);

    updateLayout();
    CString size = dumpNumber(textWidth);
    size.append(" x ");
    size.append(dumpNumber(textHeight));
    add("TextSize ", size);
    add("AvailableHeight ", dumpNumber(availableHeight));
    add("AlignOffsetY ", dumpNumber(alignOffsetY()));
    for (int32_t i = 0; i < paragraphs.count(); ++i) {
        const CParagraph& paragraph = *paragraphs[i];
        const CString p = CString::concat(CString::concat("Paragraph[", CString::fromInt(i)), "]");
        add(CString::concat(p, ".StartY ").c_str(), dumpNumber(paragraph.top));
        for (int32_t j = 0; j < paragraph.lines.count(); ++j) {
            const CLine& line = *paragraph.lines[j];
            const CString l = CString::concat(CString::concat(CString::concat(p, ".Line["), CString::fromInt(j)), "]");
            add(CString::concat(l, ".StartY ").c_str(), dumpNumber(line.y));
            add(CString::concat(l, ".Height ").c_str(), dumpNumber(line.height));
            for (int32_t r = 0; r < line.runs.count(); ++r) {
                const CString c =
                    CString::concat(CString::concat(CString::concat(l, ".Char["), CString::fromInt(r)), "]");
                add(CString::concat(c, ".ShiftY ").c_str(), dumpNumber(line.runs[r].shiftY));
            }
        }
    }
}

} // namespace zel
