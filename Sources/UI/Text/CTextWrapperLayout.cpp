// The text wrapper's line breaking, alignment and vertical layout.

#include "UI/Text/CTextWrapper.h"

#include "Graphics/CFont.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/RoundHalfAway.h"
#include "UI/Text/CTextMarkup.h"
#include "UI/Views/CLayoutEngine.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// A missing glyph draws this image of a font that has it.
constexpr int32_t kReplacementGlyph = 164;
// Characters below this code have no glyph.
constexpr uint32_t kFirstPrintable = 32;
constexpr uint32_t kNoPosition = 0xFFFFFFFFu;

// The glyph image of a character in a font, or null (nothing is placed).
CImage* glyphOf(const CFont* font, uint32_t code)
{
    if (font == nullptr || code < kFirstPrintable)
        return nullptr;
    CImage* image = code < uint32_t(font->getImageCount()) ? font->getImage(int32_t(code)) : nullptr;
    if (image == nullptr && font->getImageCount() > kReplacementGlyph)
        image = font->getImage(kReplacementGlyph);
    return image != nullptr && !image->layers.isEmpty() ? image : nullptr;
}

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
    CTextLineBuilder(CTextWrapper& w, CTextWrapper::CParagraph& p, uint32_t index, double s, double a)
        : wrapper(w), paragraph(p), paragraphIndex(index), scale(s), avail(a)
    {
    }

    CTextWrapper& wrapper;
    CTextWrapper::CParagraph& paragraph;
    uint32_t paragraphIndex;
    double scale;
    double avail;

    CArray<CTextWrapper::CRun, 1> runs;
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
        runs.clear();
        pen = gapPen = right = 0.0;
        blanks = 0;
        lineHeight = wrapper.ascent + wrapper.descent;
        topOffset = 0.0;
        rule = false;
        lineStart = start;
    }

    void endLine(bool broken)
    {
        auto* line = new CTextWrapper::CLine();
        line->runs = runs;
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

    // The run that a line overflowing at the item at k breaks before, or
    // -1: the blank read last, unless it is run 0 or placed no run (then
    // the word stays on the line rather than losing the text after it).
    int32_t findBreak(bool itemIsBlank, const CBlankMark& mark) const
    {
        if (itemIsBlank)
            return runs.count() >= 1 ? runs.count() : -1;
        for (int32_t r = runs.count() - 1; r >= 1; --r)
            if (runs[r].isBlank)
                return runs[r].charIndex == mark.position ? r : -1;
        return -1;
    }
};

} // namespace

void CTextWrapper::wrapParagraph(int32_t index)
{
    if (index < 0 || index >= paragraphs.count())
        return;
    ++wrapCount;
    CParagraph& paragraph = *paragraphs[index];
    paragraph.colourNames.clear();
    paragraph.destroyLines();
    layoutDirty = true;

    const double scale = readScale();
    CTextLineBuilder line(*this, paragraph, uint32_t(index), scale, width - insets.left - insets.right);
    if (wrapped && line.avail < 1.0)
        return;
    CString composed;
    const bool plain = !password && index != activeParagraph;
    if (!plain)
        composed = composedText(index);
    const CString& text = plain ? paragraph.text : composed;
    const uint32_t n = text.length();
    line.startLine(0);
    if (n == 0) {
        line.endLine(/*broken=*/false);
        return;
    }
    if (text == CTextMarkup::kSeparator)
        line.lineHeight = 0.0;

    const double base = roundHalfAway(lineHeightModifier * 0.5 * scale);
    const double plainHeight = ascent + descent;
    const double glyphShift = base + std::ceil(plainHeight) - std::ceil(descent);
    CTextStyle style;
    CBlankMark mark;
    CTextMarkupItem item;
    uint32_t k = 0;
    while (k <= n) {
        const bool isBlank = k < n && text.at(k) == CTextMarkup::kBlank;
        if (isBlank) {
            ++line.blanks;
            mark = CBlankMark{k, line.lineHeight, line.topOffset, line.gapPen, style, line.rule};
        }
        CTextMarkup::readItem(text, k, style, item);

        CImage* image = nullptr;
        double advance = 0.0;
        double shiftY = 0.0;
        if (item.kind == CTextMarkupItem::Kind::Character) {
            image = glyphOf(fonts[size_t(style.fontSlot())], item.code);
            if (image != nullptr) {
                const CImageLayer* layer = image->layers[0];
                const double exact = layer->advance * scale * layer->invScale;
                const bool lastOfLine = k + 1 >= n || text.at(k + 1) == CTextMarkup::kLineFeed;
                advance = lastOfLine ? double(roundHalfAway(exact)) : std::floor(exact);
                shiftY = glyphShift + (style.superscript ? -0.5 * fontHeight : 0.0);
            }
        } else if (item.kind == CTextMarkupItem::Kind::Picture) {
            image = item.picture;
            const CImageLayer* layer = image->layers[0];
            const double h = (layer->height + layer->extraHeight) * scale * layer->invScale;
            if (h > line.lineHeight) {
                line.topOffset = 0.5 * h + 0.5 * fontHeight - ascent;
                line.lineHeight = h;
            }
            if (item.isRule) {
                line.topOffset = 0.0;
                line.rule = true;
            }
            advance = line.rule ? 0.0 : std::trunc((layer->width + layer->extraWidth) * scale * layer->invScale);
            shiftY = line.rule ? base : base + plainHeight * 0.5 - h * 0.5;
        }

        if (image != nullptr) {
            line.right = line.pen + advance;
            line.gapPen = line.right + 1.0;
            line.pen = line.right;
        } else {
            line.right = line.pen;
            line.gapPen = line.pen;
        }

        if (image != nullptr && wrapped && line.right > line.avail) {
            const int32_t b = line.findBreak(isBlank, mark);
            if (b >= 1) {
                line.runs.resize(b);
                --line.blanks;
                line.lineHeight = mark.lineHeight;
                line.topOffset = mark.topOffset;
                line.pen = line.right = mark.pen;
                line.rule = mark.rule;
                style = mark.style;
                line.endLine(/*broken=*/true);
                k = mark.position + 1;
                line.startLine(k);
                continue;
            }
        }

        if (item.kind == CTextMarkupItem::Kind::LineEnd) {
            line.endLine(/*broken=*/false);
            k = item.next;
            line.startLine(k);
            continue;
        }

        if (image != nullptr) {
            CRun& run = *line.runs.addEmpty();
            run.colour = style.colour();
            run.image = image;
            run.colourName = -1;
            run.advance = advance;
            run.isGlyph = item.kind == CTextMarkupItem::Kind::Character;
            run.followsTextColour = 1;
            if (!run.isGlyph && !item.colourName.isEmpty()) {
                run.colourName = paragraph.colourNames.indexOf(item.colourName);
                if (run.colourName < 0) {
                    paragraph.colourNames.add(item.colourName);
                    run.colourName = paragraph.colourNames.count() - 1;
                }
                run.followsTextColour = 0;
            }
            run.isRule = line.rule;
            run.isBlank = isBlank;
            run.charIndex = k;
            run.shiftY = shiftY;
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
    if (!layoutDirty && !scaleChanged)
        return;
    layoutDirty = false;
    lastScale = scale;
    positionLines(scale);
}

void CTextWrapper::positionLines(double scale)
{
    lineIndex.clear();
    textWidth = 0.0;
    double y = 0.0;
    CLine* prev = nullptr;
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
            lineIndex[y] = line;
            y += line->height;
            paragraph.height += line->height;
            textWidth = std::max(textWidth, line->width);
            prev = line;
        }
    }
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
