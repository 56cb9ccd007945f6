// The text wrapper's clipboard commands and their text format: paragraphs
// separated by CR LF, a line break inside a paragraph written "[BR]" when
// the text spans paragraphs.
#include "Core/CSystem.h"
#include "UI/Text/CTextWrapper.h"

namespace zel {

namespace {

constexpr char kParagraphBreak[] = "\r\n";
constexpr char kLineBreakTag[] = "[BR]";
constexpr char kLineFeed[] = "\n";
constexpr uint32_t kLineFeedCode = 10;

} // namespace

void CTextWrapper::copySelection()
{
    int32_t pa = paragraphOf(selectionAnchor);
    int32_t pb = paragraphOf(selectionEnd);
    if (pa < 0 || pb < 0 || positionsEqual(selectionAnchor, selectionEnd))
        return;
    // A secret never leaves its field.
    if (password)
        return;
    int32_t ia = indexIn(pa, selectionAnchor.index);
    int32_t ib = indexIn(pb, selectionEnd.index);
    // After ordering, ib is not below ia within one paragraph, so the unsigned length taken from
    // their difference cannot wrap.
    orderPositions(pa, ia, pb, ib);
    CString result;
    if (pa == pb) {
        result = getParagraph(pa).text.substring(ia, uint32_t(ib - ia));
    } else {
        for (int32_t q = pa; q <= pb; ++q) {
            CString t(getParagraph(q).text);
            if (q == pb)
                t = t.substring(0, uint32_t(ib));
            if (q == pa)
                t = t.substring(ia);
            // Runs after the cuts, since ia and ib count a break as one character and the tag has
            // four. The tag keeps pasteClipboard, which splits at line feeds, from turning the
            // break into a new paragraph.
            t.replaceAll(kLineFeed, kLineBreakTag);
            result.append(t);
            if (q != pb)
                result.append(kParagraphBreak);
        }
    }
    CSystem::setClipboardText(result);
}

void CTextWrapper::pasteClipboard()
{
    CString text;
    CSystem::getClipboardText(text);
    // Filtering precedes the split, so it also judges line feeds: where acceptedChars lacks code
    // 10, the pasted lines run together into one.
    if (!acceptedChars.isEmpty()) {
        CString kept;
        for (uint32_t k = 0; k < text.length(); ++k) {
            const uint32_t c = text[k];
            if (isCharAccepted(int32_t(c)))
                kept.appendCodePoint(c);
        }
        text = kept;
    }
    CStringArray lines;
    text.split(kLineFeedCode, lines, true, true);
    for (int32_t k = 0; k < lines.count(); ++k) {
        CString line(lines[k]);
        // Splitting CR LF text at the line feed leaves the CR on the piece before it.
        line.replaceAll("\r", "");
        line.replaceAll(kLineBreakTag, kLineFeed);
        insertText(line, true);
        // Splits only between pieces, so the caret ends right after the last inserted text.
        if (k + 1 < lines.count())
            splitParagraph();
    }
    collapseSelection(true);
}

} // namespace zel
