#pragma once
// Main thread only: one paragraph's wrap inside CTextWrapper::wrapParagraph.
//
// Reads a paragraph's composed text item by item (CTextMarkup.h), measures
// glyphs and pictures at the window's total scale, and builds the lines:
// a line ends at a line feed, "[BR]" or the end of the text, and, when the
// wrapper wraps, before the last blank once a glyph or picture runs past
// the room (avail = width - left inset - right inset). The break blank
// belongs to no line; the text after it is read again for the new line,
// with the style it had at the blank. A word longer than the line is never
// split.
//
// Widths: the pen moves by each advance; the width of a broken line is the
// pen after the glyph or picture before the break blank plus one pixel.

#include "Core/CArray.h"
#include "Core/CString.h"
#include "UI/Text/CTextGlyphCache.h"
#include "UI/Text/CTextMarkup.h"
#include "UI/Text/CTextWrapper.h"

#include <cstdint>

namespace zel {

class CTextLineBuilder {
public:
    using CLine = CTextWrapper::CLine;
    using CRun = CTextWrapper::CRun;

    // What the wrapper lends a wrap: its glyph table, the working run array
    // and the lines to reuse, and whether the lines keep their runs.
    struct Tools {
        const CTextGlyphCache& glyphs;
        CArray<CRun, 1>& runStorage;
        CArray<CLine*, 8>& spareLines;
        CTextWrapper::CRuns runs = CTextWrapper::CRuns::Built;
    };

    CTextLineBuilder(CTextWrapper& wrapper, CTextWrapper::CParagraph& paragraph, uint32_t paragraphIndex,
                     double scale, const Tools& tools);

    // The room a line has.
    double avail() const { return avail_; }

    // Builds the paragraph's lines (it has none before) from its composed
    // text.
    void wrap(const CString& text);

private:
    // What reading a blank remembers, for a break there.
    struct BlankMark {
        uint32_t position = 0xFFFFFFFFu;
        double lineHeight = 0.0;
        double topOffset = 0.0;
        double pen = 0.0;
        CTextStyle style;
        bool rule = false;
    };

    uint32_t unitAt(uint32_t i) const { return units8_ != nullptr ? uint32_t(units8_[i]) : units32_[i]; }
    // A character that is no blank, no control character and opens no tag.
    static bool isOrdinary(uint32_t c) { return c > CTextMarkup::kBlank && c != '['; }
    bool isLastOfLine(uint32_t k) const { return k + 1 >= length_ || unitAt(k + 1) == CTextMarkup::kLineFeed; }

    // The reading steps; each returns where reading goes on.
    uint32_t readOrdinaryRun(uint32_t k);
    uint32_t readItem(uint32_t k);
    uint32_t placeCharacter(uint32_t k, uint32_t code, bool isBlank);
    uint32_t placePicture(uint32_t k);
    void restyle();

    // The line being built.
    void reserveRuns(uint32_t n);
    void startLine(uint32_t start);
    void endLine(bool broken);
    void align(CLine& line, bool broken) const;
    // An item that places nothing (a tag, a character without glyph).
    void skipItem()
    {
        right_ = pen_;
        gapPen_ = pen_;
    }
    // Moves the pen by an item's advance; true when that ran past the room
    // and the line broke, reading to go on at resumeAt_.
    bool advanceOrBreak(double advance, bool itemIsBlank, uint32_t k)
    {
        right_ = pen_ + advance;
        gapPen_ = right_ + 1.0;
        pen_ = right_;
        return wrap_ && right_ > avail_ && breakLine(itemIsBlank, k);
    }
    // Ends the line before the break blank when there is one (true).
    bool breakLine(bool itemIsBlank, uint32_t k);
    int32_t findBreak(bool itemIsBlank) const;
    int32_t colourEntry(const CString& name);

    CTextWrapper& wrapper_;
    CTextWrapper::CParagraph& paragraph_;
    const uint32_t paragraphIndex_;
    const double scale_;
    const double avail_;
    const bool wrap_;
    const CTextGlyphCache& glyphs_;
    CArray<CRun, 1>& runStorage_;
    CArray<CLine*, 8>& spareLines_;
    const CTextWrapper::CRuns keptRuns_;

    // The text.
    const CString* text_ = nullptr;
    const uint8_t* units8_ = nullptr;
    const uint32_t* units32_ = nullptr;
    uint32_t length_ = 0;

    // Vertical measures of the paragraph.
    double base_ = 0.0;
    double plainHeight_ = 0.0;
    // shiftY of a glyph, plain and superscript.
    double plainShiftY_ = 0.0;
    double superscriptShiftY_ = 0.0;

    // The reading state.
    CTextStyle style_;
    int32_t slot_ = 0;
    uint32_t colour_ = 0;
    double glyphShiftY_ = 0.0;
    BlankMark mark_;
    // Nothing but glyphs has been read since the mark.
    bool onlyGlyphsSinceMark_ = false;
    uint32_t resumeAt_ = 0;
    CTextMarkupItem item_;

    // The line: its runs live in the working array (runCount_ of them).
    CRun* runs_ = nullptr;
    int32_t runCount_ = 0;
    double pen_ = 0.0;
    double gapPen_ = 0.0;
    double right_ = 0.0;
    int32_t blanks_ = 0;
    double lineHeight_ = 0.0;
    double topOffset_ = 0.0;
    bool rule_ = false;
    uint32_t lineStart_ = 0;
};

} // namespace zel
