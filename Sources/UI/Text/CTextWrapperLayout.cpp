// The text wrapper's line wrapping and vertical layout.

#include "UI/Text/CTextWrapper.h"

#include "Graphics/CFont.h"
#include "Graphics/RoundHalfAway.h"
#include "UI/Text/CTextGlyphCache.h"
#include "UI/Text/CTextLineBuilder.h"
#include "UI/Text/CTextMarkup.h"
#include "UI/Views/CLayoutEngine.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace zel {

namespace {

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
    // The old lines are reused for the new ones; updateLayout destroys the
    // rest.
    for (CLine* old : paragraph.lines)
        spareLines_.add(old);
    paragraph.lines.clear();
    layoutDirty = true;

    const double scale = readScale();
    if (glyphCache_ == nullptr)
        glyphCache_ = new CTextGlyphCache();
    glyphCache_->update(fonts, scale);
    CString composed;
    const CString& text = wrappedText(index, composed);
    const bool longList = readOnly && !wrapped && paragraphs.count() >= kPendingRunsParagraphs;
    const double avail = buildLines(paragraph, index, text, longList ? CRuns::Pending : CRuns::Built);
    if (!elided || wrapped || avail < 1.0 || !overruns(paragraph, avail))
        return;
    // Too long for its line: the longest start of the text that fits with
    // an ellipsis, ending after a word where one fits, else after a letter;
    // built with its runs (fillRuns builds from the whole text).
    CString shortened;
    const auto fitsCut = [&](uint32_t cut) {
        uint32_t end = cut;
        while (end > 0 && text[end - 1] == CTextMarkup::kBlank)
            --end;
        shortened = text.substring(0, end);
        shortened.appendCodePoint(kEllipsis);
        for (CLine* old : paragraph.lines)
            spareLines_.add(old);
        paragraph.lines.clear();
        paragraph.colourNames.clear();
        buildLines(paragraph, index, shortened);
        return !overruns(paragraph, avail);
    };
    // Cuts inside a tag ("[B]", "[IMG=...]") are never tried.
    const uint32_t length = text.length();
    std::vector<bool> inTag(length, false);
    for (uint32_t i = 0, open = 0; i < length; ++i) {
        if (text[i] == '[')
            open = 1;
        inTag[i] = open != 0;
        if (text[i] == ']')
            open = 0;
    }
    const auto cuttable = [&](uint32_t cut) { return !inTag[cut - 1] || text[cut - 1] == ']'; };
    for (uint32_t cut = length - 1; cut > 0; --cut)
        if (cuttable(cut) && text[cut - 1] != CTextMarkup::kBlank && text[cut] == CTextMarkup::kBlank &&
            fitsCut(cut))
            return;
    for (uint32_t cut = length - 1; cut > 0; --cut)
        if (cuttable(cut) && fitsCut(cut))
            return;
    fitsCut(0);
}

double CTextWrapper::buildLines(CParagraph& paragraph, int32_t index, const CString& text, CRuns runs)
{
    CTextLineBuilder builder(*this, paragraph, uint32_t(index), readScale(),
                             CTextLineBuilder::Tools{*glyphCache_, lineRuns_, spareLines_, runs});
    if (wrapped && builder.avail() < 1.0)
        return builder.avail();
    builder.wrap(text);
    return builder.avail();
}

void CTextWrapper::fillRuns(int32_t index)
{
    if (index < 0 || index >= paragraphs.count())
        return;
    CParagraph& paragraph = *paragraphs[index];
    if (paragraph.lines.isEmpty() || !paragraph.lines[0]->runsPending || glyphCache_ == nullptr)
        return;
    // The paragraph's wrap again, from the same text under the same
    // settings (any change of them wraps it anew first): the same lines,
    // whose runs go to the lines shown.
    glyphCache_->update(fonts, readScale());
    CString composed;
    CParagraph again;
    buildLines(again, index, wrappedText(index, composed));
    for (int32_t k = 0; k < paragraph.lines.count(); ++k) {
        CLine& line = *paragraph.lines[k];
        if (k < again.lines.count())
            std::swap(line.runs, again.lines[k]->runs);
        line.runsPending = false;
    }
}

const CString& CTextWrapper::wrappedText(int32_t index, CString& composed) const
{
    if (!password && index != activeParagraph)
        return getParagraph(index).text;
    composed = composedText(index);
    return composed;
}

bool CTextWrapper::overruns(const CParagraph& paragraph, double avail)
{
    for (const CLine* line : paragraph.lines)
        if (line->width > avail)
            return true;
    return false;
}

void CTextWrapper::updateLayout()
{
    if (!allowNoParagraphs && paragraphs.isEmpty())
        addParagraph(CString::empty());
    const double scale = readScale();
    const bool scaleChanged = CLayoutEngine::isChange(scale, lastScale);
    const CFont* regular = fonts[size_t(CTextStyle::kSlotRegular)];
    if (scaleChanged)
        dropStash();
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

} // namespace zel
