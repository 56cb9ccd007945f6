// The text wrapper's layout dump.

#include "UI/Text/CTextWrapper.h"

#include "Graphics/CFont.h"
#include "Graphics/RoundHalfAway.h"
#include "UI/Text/CTextMarkup.h"

#include <cmath>

namespace zel {

namespace {

// A number of the layout dump: rounded to hundredths, two decimals.
CString dumpNumber(double value)
{
    const double hundredths = value * 100.0;
    // Halves go away from zero on both sides: 0.125 gives 12.5, then 13; -0.125 gives -13.
    const double rounded = hundredths >= 0.0 ? std::floor(hundredths + 0.5) : -std::floor(0.5 - hundredths);
    CString text;
    // The integer cast also drops the sign of a negative zero, which a value such as -0.001 rounds
    // to.
    text.setFixed(int64_t(rounded), 2);
    return text;
}

} // namespace

void CTextWrapper::dumpLayout(CStringArray& lines)
{
    const CFont* regular = fonts[size_t(CTextStyle::kSlotRegular)];
    if (regular == nullptr)
        return;
    const double scale = readScale();
    const auto add = [&lines](const char* name, const CString& value) { lines.add(CString::concat(name, value)); };
    // The font figures and the modifier come from the regular font and the settings, not from the
    // layout, so they can be written before updateLayout.
    add("FontAscent ", dumpNumber(regular->ascent * scale * kAscentFactor));
    add("FontDescent ", dumpNumber(regular->descent * scale));
    add("FontHeight ", dumpNumber(regular->height * scale));
    // Half the modifier is rounded to whole pixels and then doubled, so the result is even: a
    // modifier of 3 at scale 1.5 gives 2.25, then 2, then 4.
    CString modifier = dumpNumber(2.0 * roundHalfAway(lineHeightModifier * 0.5 * scale));
    modifier.append(" (original ");
    modifier.append(dumpNumber(lineHeightModifier));
    modifier.append(", winscale ");
    modifier.append(dumpNumber(scale));
    modifier.append(")");
    add("LineHeightModifier ", modifier);

    // The values from here on depend on the layout and may be out of date until this returns.
    updateLayout();
    CString size = dumpNumber(textWidth);
    size.append(" x ");
    size.append(dumpNumber(textHeight));
    add("TextSize ", size);
    add("AvailableHeight ", dumpNumber(availableHeight));
    add("AlignOffsetY ", dumpNumber(alignOffsetY()));
    for (int32_t i = 0; i < paragraphs.count(); ++i) {
        // A long list's lines may have their runs pending; without this call they would show no
        // Char entries.
        fillRuns(i);
        const CParagraph& paragraph = *paragraphs[i];
        const CString p = CString::concat(CString::concat("Paragraph[", CString::fromInt(i)), "]");
        add(CString::concat(p, ".StartY ").c_str(), dumpNumber(paragraph.top));
        for (int32_t j = 0; j < paragraph.lines.count(); ++j) {
            const CLine& line = *paragraph.lines[j];
            const CString l = CString::concat(CString::concat(CString::concat(p, ".Line["), CString::fromInt(j)), "]");
            add(CString::concat(l, ".StartY ").c_str(), dumpNumber(line.y));
            add(CString::concat(l, ".Height ").c_str(), dumpNumber(line.height));
            for (int32_t r = 0; r < line.runs.count(); ++r) {
                // Char counts the runs of the line from 0, pictures included, so it is not a
                // character index in the paragraph.
                const CString c =
                    CString::concat(CString::concat(CString::concat(l, ".Char["), CString::fromInt(r)), "]");
                add(CString::concat(c, ".ShiftY ").c_str(), dumpNumber(line.runs[r].shiftY));
            }
        }
    }
}

} // namespace zel
