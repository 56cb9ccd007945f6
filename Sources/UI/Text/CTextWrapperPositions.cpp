// The text wrapper's positions: looking lines and characters up by pixel
// position and by index, and the index arithmetic across paragraphs.
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CLayoutEngine.h"

#include <algorithm>

namespace zel {

namespace {

// Converts between pixel places, character indices and lines. A position names its line by lineY
// rather than by pointer, so it is looked up again through lineAt at each use and must be renewed
// when a layout moves the lines. Index arithmetic runs across paragraphs, with each break counting
// as one index, and normalizeIndex brings the result back to a real paragraph and index. Callers
// can therefore step past either end of a paragraph without testing for it.
constexpr uint32_t kBlank = 32;

} // namespace

CTextWrapper::CLine* CTextWrapper::lineOf(const CTextPos& pos)
{
    // The marks for "no position" and "no line" are never a line's place,
    // though a single line or a line above the top could hold them.
    if (pos.lineY == -1.0 || pos.lineY == kNoLineY)
        return nullptr;
    return lineAt(pos.lineY);
}

int32_t CTextWrapper::paragraphOf(const CTextPos& pos)
{
    const CLine* line = lineOf(pos);
    return line != nullptr ? int32_t(line->paragraph) : -1;
}

// Clamps an index that lies past the text, such as 9 in a text of 5 characters, which gives 5.
int32_t CTextWrapper::indexIn(int32_t paragraph, uint32_t index) const
{
    return int32_t(std::min(index, getParagraph(paragraph).text.length()));
}

bool CTextWrapper::positionsEqual(const CTextPos& a, const CTextPos& b)
{
    return !CLayoutEngine::isChange(a.lineY, b.lineY) && !CLayoutEngine::isChange(a.x, b.x) && a.index == b.index;
}

// Finds the gap between characters nearest to x. With two runs 10 wide from 0, x = 4 gives the
// place before the first run, x = 6 the place after it at pen 10, and x = 25 the end, one past the
// last run's charIndex. A line with no runs gives its firstChar.
void CTextWrapper::hitOnLine(const CLine& line, double x, CTextPos& pos)
{
    double pen = line.x;
    const int32_t n = line.runs.count();
    int32_t k = 0;
    while (k < n) {
        const double w = line.runs[k].advance;
        if (pen + w * 0.5 > x)
            break; // the left half of run k: before it
        pen += w;
        ++k;
        if (pen > x)
            break; // the right half: after it
        // The extra width of a blank is added after the test for its right half, so a hit inside
        // that extra space goes before the next run.
        if (line.runs[k - 1].isBlank)
            pen += line.blankExtra;
    }
    if (k < n)
        pos.index = line.runs[k].charIndex;
    else if (n > 0)
        pos.index = line.runs[n - 1].charIndex + 1;
    else
        pos.index = line.firstChar;
    pos.lineY = line.y;
    pos.x = std::max(0.0, pen);
}

// The line must come from the current layout, since updateLayout destroys lines that a new wrap
// left over. The caret is invalidated at both its old and its new place.
void CTextWrapper::placeOnLine(CLine* line, double x, CTextPos& pos, bool invalidate, bool setPreferredX)
{
    updateLayout();
    if (invalidate)
        invalidateCaretAt(pos);
    if (line == nullptr) {
        pos.lineY = kNoLineY;
    } else {
        // Lines of a long read-only list may still wait for their runs; without them hitOnLine
        // would land on firstChar for any x.
        fillRuns(int32_t(line->paragraph));
        hitOnLine(*line, x, pos);
    }
    if (setPreferredX)
        pos.preferredX = pos.x;
    if (invalidate)
        invalidateCaretAt(pos);
}

void CTextWrapper::positionFromIndex(int32_t paragraph, int32_t index, CTextPos& pos, bool invalidate,
                                     bool setPreferredX, bool snapBackward)
{
    updateLayout();
    if (invalidate)
        invalidateCaretAt(pos);
    normalizeIndex(paragraph, index);
    fillRuns(paragraph);
    const uint32_t i = uint32_t(index);
    uint32_t found = i;
    double x = 0.0;
    const CLine* at = nullptr;
    bool done = false;
    for (const CLine* line : getParagraph(paragraph).lines) {
        // Lines starting after the index cannot hold it, so the search keeps the last line tried.
        // If no run matched there, the position is that line's end: index 2 in "ab", with runs 10
        // wide from 0, gives x = 20.
        if (line->firstChar > i)
            break;
        at = line;
        x = line->x;
        const int32_t n = line->runs.count();
        for (int32_t k = 0; k < n && !done; ++k) {
            const CRun& run = line->runs[k];
            done = snapBackward ? (k == n - 1 || line->runs[k + 1].charIndex > i) : run.charIndex >= i;
            if (done)
                found = run.charIndex;
            else
                x += run.advance + (run.isBlank ? line->blankExtra : 0.0);
        }
        if (done)
            break;
    }
    pos.lineY = at != nullptr ? at->y : kNoLineY;
    pos.index = found;
    pos.x = x;
    if (setPreferredX)
        pos.preferredX = x;
    if (invalidate)
        invalidateCaretAt(pos);
}

// With 5 characters in paragraph 0, index 6 there becomes index 0 of paragraph 1, and index -1 in
// paragraph 1 becomes index 5 of paragraph 0. Before the start of the text the result is 0, and
// past its end the last paragraph's length.
void CTextWrapper::normalizeIndex(int32_t& paragraph, int32_t& index) const
{
    const int32_t last = paragraphs.count() - 1;
    for (;;) {
        if (index < 0) {
            if (paragraph < 1) {
                paragraph = 0;
                index = 0;
                return;
            }
            paragraph -= 1;
            index += int32_t(getParagraph(paragraph).text.length()) + 1;
            continue;
        }
        const int32_t length = int32_t(getParagraph(paragraph).text.length());
        if (index <= length)
            return;
        if (paragraph >= last) {
            paragraph = last;
            index = int32_t(getParagraph(last).text.length());
            return;
        }
        index -= length + 1;
        paragraph += 1;
    }
}

// Both are normalized before comparing, since one place can be written as index 6 of paragraph 0
// or index 0 of paragraph 1.
void CTextWrapper::orderPositions(int32_t& pa, int32_t& ia, int32_t& pb, int32_t& ib) const
{
    normalizeIndex(pa, ia);
    normalizeIndex(pb, ib);
    if (pa > pb || (pa == pb && ia > ib)) {
        std::swap(pa, pb);
        std::swap(ia, ib);
    }
}

CTextWrapper::CLine* CTextWrapper::moveLines(CLine* line, int32_t n)
{
    for (; line != nullptr && n > 0 && line->next != nullptr; --n)
        line = line->next;
    for (; line != nullptr && n < 0 && line->prev != nullptr; ++n)
        line = line->prev;
    return line;
}

// Returns a signed count to add to the index. In "ab cd", going back from 5 stops at the blank at
// 2 and returns -2, the start of "cd"; going forward from 0 returns 2, just before the blank.
int32_t CTextWrapper::wordDistance(const CTextPos& pos, int32_t direction)
{
    int32_t p = paragraphOf(pos);
    if (direction == 0 || p < 0)
        return 0;
    const int32_t d = direction < 0 ? -1 : 1;
    int32_t i = indexIn(p, pos.index) - (d < 0 ? 1 : 0);
    int32_t count = 0;
    for (;;) {
        // Stepping before the first test passes over the character next to the caret, so a blank
        // there does not end the search at once.
        i += d;
        normalizeIndex(p, i);
        count += d;
        const CString& text = getParagraph(p).text;
        if (d < 0 && i < 1)
            return count - 1;
        if (d > 0 && i >= int32_t(text.length()) - 1)
            return count + 1;
        // After stepping back into the paragraph before, i is its end.
        if (uint32_t(i) < text.length() && text[uint32_t(i)] == kBlank)
            return count;
    }
}

} // namespace zel
