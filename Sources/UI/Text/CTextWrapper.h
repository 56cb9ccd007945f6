#pragma once
// Main thread only (the editor's); no locks, never shared between views.
//
// The text model behind a text view: the view's text as a list of
// paragraphs with inline markup (CTextMarkup.h), wrapped into lines of glyph
// and picture runs in the view's fonts, and the positions that drawing and
// hit testing read back.
//
// Setters and paragraph operations only mark (remeasure, layoutDirty, the
// dirty list); `updateLayout` does the work and clears the marks, and every
// reader calls it first. Between a change and the next `updateLayout` the
// line index and the line links may name lines that are gone; once it has
// returned they name only the lines the paragraphs own.
//
// Sizes are window pixels: font metrics and image sizes times the total
// scale of the owner's window (the scale record of its view tree; 1 without
// an owner).

#include "Core/CArray.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CTreeMap.h"

#include <array>
#include <cstdint>

namespace zel {

class CError;
class CFont;
class CFontObject;
class CImage;
class CTextGlyphCache;
class CTextView;
class CView;

class CTextWrapper : public CZelMemAllocator {
public:
    // The caret's width as drawn.
    static constexpr double kCaretWidth = 2.0;
    // One glyph or picture.
    struct CRun {
        // CTextStyle::kColourText, kColourFirst or kColourSecond.
        uint32_t colour;
        CImage* image; // not owned
        // Index into the paragraph's colourNames; -1 none.
        int32_t colourName;
        double advance;
        // 1 for glyphs and pictures without a colour name: drawn in the text
        // colours.
        uint8_t followsTextColour;
        uint8_t isGlyph;
        // The rule picture, and the pictures after it on its line.
        uint8_t isRule;
        uint8_t isBlank;
        // In the composed text: the character, or the "[" of a picture tag.
        uint32_t charIndex;
        double shiftY;
    };

    struct CLine : public CZelMemAllocator {
        CArray<CRun, 1> runs;
        double height = 0.0;
        // ascent + descent, or the height of the tallest picture.
        double naturalHeight = 0.0;
        CLine* next = nullptr;
        // In the composed text.
        uint32_t firstChar = 0;
        uint32_t paragraph = 0;
        CLine* prev = nullptr;
        double x = 0.0;
        double y = 0.0;
        // Extra downward offset of the content caused by a tall picture.
        double topOffset = 0.0;
        double width = 0.0;
        double blankExtra = 0.0;
        // The runs are not built yet (fillRuns builds them): a line of a
        // long list, measured for its place and width only.
        bool runsPending = false;
    };

    struct CParagraph : public CZelMemAllocator {
        CParagraph() = default;
        ~CParagraph();
        CParagraph(const CParagraph&) = delete;
        CParagraph& operator=(const CParagraph&) = delete;
        void destroyLines();

        // Palette colour names of this paragraph's pictures; refilled by
        // every wrap.
        CStringArray colourNames;
        double height = 0.0;
        bool notAvailable = false;
        CArray<CLine*, 8> lines; // owned
        double top = 0.0;
        // The display text: rawText without the not-available marker, cut
        // to maxParagraphLength.
        CString text;
        CString rawText;
    };

    // The view's inner border; wrapping and alignment use left and right.
    struct CInsets {
        double left = 0.0;
        double right = 0.0;
        double top = 0.0;
        double bottom = 0.0;
    };

    // A position in the text: the line holding it (by its y), the character
    // index in its paragraph's display text and its horizontal pixel
    // position. lineY -1 means no position, -1000 that no line was found.
    struct CTextPos {
        double lineY = -1.0;
        uint32_t index = 0;
        double x = 0.0;
        double preferredX = 0.0;
    };
    struct CRect {
        double x = 0.0;
        double y = 0.0;
        double width = 0.0;
        double height = 0.0;
    };
    // The text before an edit, for undo: every paragraph's display text and
    // the caret with the number of lines before its line in text order (-1
    // when it had no line).
    struct CUndoSnapshot : public CZelMemAllocator {
        CTextPos caret;
        int32_t lineNumber = 0;
        CStringArray texts;
    };
    static constexpr double kNoLineY = -1000.0;
    static constexpr int32_t kLastAcceptedChar = 0xDFFF;
    // The separator item's text; its lines are skipped by `lineAt` unless
    // asked for.
    static constexpr char kSeparatorText[] = "[IMG=is.button#HR:Action]";

    enum class Alignment : uint32_t { Centre = 0, Left = 1, Right = 2, Justify = 3 };
    enum class VerticalAlignment : uint32_t { Centre = 0, Top = 1 };

    static constexpr int32_t kFontSlotCount = 5;
    // The regular font's ascent is taken a little smaller.
    static constexpr double kAscentFactor = 0.9998;

    explicit CTextWrapper(CView* owner);
    ~CTextWrapper();
    CTextWrapper(const CTextWrapper&) = delete;
    CTextWrapper& operator=(const CTextWrapper&) = delete;

    // --- settings (they only mark)
    // The fonts of the five style slots, an empty slot taking the regular
    // font; a slot whose font changes sets remeasure. Without an object:
    // the error, nothing changed.
    CError* setFontObject(CFontObject* fontObject);
    void setWrapped(bool wrap);
    void setAlignment(Alignment align);
    void setTopAligned(VerticalAlignment vertical);
    // Wraps anew only where the width places lines (widthPlacesLines).
    void setWidth(double newWidth);
    // Sets remeasure too unless the text is top-aligned.
    void setAvailableHeight(double height);
    void setLineHeightModifier(double modifier);
    // Sets layoutDirty only.
    void setParagraphSpacing(double spacing);
    // Every line wrapped anew at the next layout; a list set aside goes.
    void requestRemeasure()
    {
        remeasure = true;
        dropStash();
    }

    // --- paragraphs (they only mark). An index outside the list does
    // nothing (a caller may hold a stale one).
    int32_t addParagraph(const CString& text);
    // 0 <= index <= count. Insertion and removal renumber the lines and
    // the waiting (dirty) indices of the paragraphs after the index, so a
    // paragraph waiting to be wrapped is still wrapped; activeParagraph is
    // the caller's to move.
    void insertParagraph(int32_t index, const CString& text);
    void removeParagraph(int32_t index);
    void clearParagraphs();
    void setParagraphText(int32_t index, const CString& text);
    // False for an index outside the list or a text equal to the display
    // text (nothing marked then).
    bool updateParagraphText(int32_t index, const CString& text);
    // --- a long list set aside (CTextWrapperStash.cpp). A list of at least
    // kStashedParagraphs paragraphs, laid out, that the whole text's
    // replacement sets aside comes back without a wrap when the same texts
    // are set again, unless what places lines changed meanwhile (fonts,
    // width, scale, alignment, wrapping: every setter that remeasures drops
    // it). One list at most is set aside.
    static constexpr int32_t kStashedParagraphs = 256;
    // Sets the paragraphs aside, leaving none; nothing for a short list or
    // one whose every line waits for a wrap (the list stays then).
    void stashParagraphs();
    // The list set aside, when it holds exactly `texts` (raw texts), in
    // place of the paragraphs, which are set aside in turn when they can be.
    bool takeStashed(const CStringArray& texts);
    void dropStash();

    // -1 clears it. A new index marks the old and the new paragraph and
    // queues the owner's area for an update, so that the view redraws.
    void setActiveParagraph(int32_t index);
    // The paragraph, or defaultParagraph for an index outside the list.
    const CParagraph& getParagraph(int32_t index) const
    {
        return index >= 0 && index < paragraphs.count() ? *paragraphs[index] : defaultParagraph;
    }
    int32_t getParagraphCount() const { return paragraphs.count(); }

    // --- layout (CTextWrapperLayout.cpp, the dump CTextWrapperDump.cpp)
    // Rebuilds the lines of one paragraph; nothing for an index outside.
    // The lines of a read-only, unwrapped list of at least
    // kPendingRunsParagraphs paragraphs get their places and widths only,
    // their runs pending: a menu of thousands of items shows a dozen, and
    // the runs of all were a third of its memory and of its first opening.
    void wrapParagraph(int32_t index);
    static constexpr int32_t kPendingRunsParagraphs = 256;
    // Builds the runs of a paragraph's lines where they are pending, as its
    // wrap would have; nothing for an index outside. Whoever reads runs
    // calls it once the layout is up to date (drawing, positions, the dump).
    void fillRuns(int32_t index);
    static constexpr uint32_t kEllipsis = 0x2026;
    void updateLayout();
    void getTextSize(double& outWidth, double& outHeight);
    // Appends the layout dump lines; nothing without a regular font.
    void dumpLayout(CStringArray& lines);

    // --- selection and redrawing (CTextWrapperSelection.cpp)
    // The line whose box holds y, or null. With a single line: that line
    // while y is above its bottom. Lines of the separator paragraph count
    // as none unless includeSeparator.
    CLine* lineAt(double y, bool includeSeparator = false);
    // The selected paragraph of a list-like view. A paragraph marked not
    // available keeps the selection (-1 when that one is marked too).
    // False when not selectable or unchanged.
    bool setSelectedParagraph(int32_t index);
    // The characters that may be typed or pasted: those of `chars` from 1 to
    // 0xDFFF; none given means every one.
    void setAcceptedChars(const CString& chars);
    bool isCharAccepted(int32_t c) const
    {
        return c >= 1 && c <= kLastAcceptedChar && (acceptedChars.isEmpty() || acceptedChars.contains(c));
    }
    // Asks the owner to redraw the paragraph's row (the default paragraph's
    // for an index outside the list).
    void invalidateParagraph(int32_t index);

    // --- positions (CTextWrapperPositions.cpp). Every operation brings the
    // layout up to date first. A position "updated in place" is written back.
    // The line of a position: null for the no-position marks and for a
    // lineY that no line holds.
    CLine* lineOf(const CTextPos& pos);
    // The paragraph of a position's line; -1 without one.
    int32_t paragraphOf(const CTextPos& pos);
    // pos := the character boundary of the line nearest to x (the nearer
    // side of each run's middle). Without a line only lineY changes (to
    // kNoLineY). With invalidate the caret rectangle of pos is redrawn
    // before and after.
    void placeOnLine(CLine* line, double x, CTextPos& pos, bool invalidate, bool setPreferredX);
    // pos := the position of character `index` of `paragraph` (normalised
    // first). An index on markup snaps to the next visible character, or
    // with snapBackward to the one before.
    void positionFromIndex(int32_t paragraph, int32_t index, CTextPos& pos, bool invalidate, bool setPreferredX,
                           bool snapBackward);
    // A paragraph boundary counts as one character: index -1 is the end of
    // the paragraph before, length + 1 the start of the next. Clamped to the
    // start of the text and the end of the last paragraph.
    void normalizeIndex(int32_t& paragraph, int32_t& index) const;
    // Normalises both and puts the earlier first.
    void orderPositions(int32_t& pa, int32_t& ia, int32_t& pb, int32_t& ib) const;
    // The line n lines after (n < 0: before) `line`, stopping at the first
    // or last line of the text.
    static CLine* moveLines(CLine* line, int32_t n);
    // Signed characters from pos to the next word boundary in `direction`
    // (+1, -1); 0 for direction 0 or a position without a line.
    int32_t wordDistance(const CTextPos& pos, int32_t direction);
    static bool positionsEqual(const CTextPos& a, const CTextPos& b);

    // --- caret and selection (CTextWrapperCaret.cpp)
    void showCaret(bool selectAllText, bool keepSelectAllOnClick);
    void hideCaret();
    // One tick of the caret timer.
    void blinkCaret();
    // Puts the caret back on its character after a layout change.
    void refreshCaret();
    void invalidateCaretAt(const CTextPos& pos);
    void collapseSelection(bool invalidateOld);
    void setSelectionEnd(const CTextPos& pos);
    // Selects the whole text; with moveCaret the caret goes to the end of
    // the first line.
    void selectAll(bool moveCaret);
    void updateSelectionRects();
    void invalidateSelection();

    // --- pointer (CTextWrapperPointer.cpp); x and y as the view's mouse
    // events give them.
    void trackPointer(bool dragging, double x, double y);
    void pressAt(bool doubleClick, double x, double y);
    void releaseAt(double x, double y);
    // Decides by y alone.
    bool isNotAvailableAt(double x, double y);

    // --- editing (CTextWrapperEdit.cpp); all at the caret, nothing without
    // a caret line. Indices past the end of a paragraph (a caret kept across
    // a change from outside) count as its end.
    void insertChar(uint32_t c, bool advance);
    // As much of `text` as maxParagraphLength leaves room for.
    void insertText(const CString& text, bool advance);
    void splitParagraph();
    // Deletes between two positions in either order; (p, i) := the start.
    void deleteRange(int32_t pa, int32_t ia, int32_t pb, int32_t ib, int32_t& p, int32_t& i);
    // n characters from pos (backwards for n < 0); pos is the caret.
    void deleteChars(CTextPos& pos, int32_t n);
    void deleteSelection(bool snapshotFirst);

    // --- clipboard (CTextWrapperClipboard.cpp). Paragraphs are separated
    // by CR LF; a line break inside one is written "[BR]" when the text
    // spans paragraphs. A password text never goes to the clipboard.
    void copySelection();
    void pasteClipboard();

    // --- undo (CTextWrapperUndo.cpp). The first undo after an edit keeps
    // the text it leaves as the newest entry, so redo steps forward through
    // the list to it; an edit drops what redo could reach.
    void pushUndoSnapshot();
    // Brings back the snapshot at undoIndex.
    void restoreUndoSnapshot();
    void undo();
    void redo();

    // --- keys (CTextWrapperKeys.cpp): a typed character or a private key
    // code; command is "is-ctrl". leave is set when the key ends editing.
    void handleEditKey(int32_t keyCode, bool command, bool shift, bool& leave);

    // The text wrapping reads for a paragraph: the display text, as "*"s in
    // password mode, after the prefix when it is the active paragraph.
    CString composedText(int32_t index) const;
    // The text a wrap reads for a paragraph: its display text, or the
    // composed text, made in `composed`, where that differs.
    const CString& wrappedText(int32_t index, CString& composed) const;
    // Whether a line's runs are built with it or left pending.
    enum class CRuns { Built, Pending };
    // Builds the paragraph's lines (it has none) from `text`; the room a
    // line has.
    double buildLines(CParagraph& paragraph, int32_t index, const CString& text, CRuns runs = CRuns::Built);
    static bool overruns(const CParagraph& paragraph, double avail);
    // The owner's total scale; 1 without an owner.
    double readScale() const;
    // Whether the lines depend on the width: a wrapped or elided text, or
    // one centred or right-aligned.
    bool widthPlacesLines() const;
    // The vertical offset of a text not top-aligned (0 when top-aligned or
    // without paragraphs); the line index keys lack it.
    double alignOffsetY() const;

    // --- fields, in this order
    CInsets insets;
    // Every line by the top of its line box (before the vertical offset).
    CTreeMap<double, CLine*> lineIndex;
    uint32_t maxParagraphLength = 0; // 0: unlimited
    CView* owner = nullptr;          // not owned
    int32_t activeParagraph = -1;
    CString activeParagraphPrefix;
    double availableHeight = 0.0;
    // Always empty; stands for every index outside the list.
    CParagraph defaultParagraph;
    // By style slot (CTextStyle::kSlot...); not owned.
    std::array<CFont*, kFontSlotCount> fonts{};
    bool layoutDirty = false;
    bool allowNoParagraphs = false;
    bool password = false;
    bool wrapped = false;
    // A line too long for an unwrapped view ends with an ellipsis.
    bool elided = false;
    double lastScale = 0.0;
    double lineHeightModifier = 0.0;
    double ascent = 0.0;
    double descent = 0.0;
    double fontHeight = 0.0;
    bool remeasure = false;
    double paragraphSpacing = 0.0;
    CArray<CParagraph*, 8> paragraphs; // owned
    Alignment alignment = Alignment::Centre;
    VerticalAlignment topAligned = VerticalAlignment::Centre;
    double textHeight = 0.0;
    double textWidth = 0.0;
    CArray<int32_t, 16> dirtyParagraphs;
    double width = 0.0;

    // --- editing state, in this order (the editing commands use it)
    CTextPos caret;
    bool caretVisible = false;
    bool caretHold = false;
    CArray<CUndoSnapshot*, 8> undoSnapshots; // owned
    int32_t undoIndex = -1;
    int32_t hoveredParagraph = -1;
    bool cancelled = false;
    // Code points that may be typed or pasted; empty: every one.
    CTreeMap<int32_t, bool> acceptedChars;
    bool selectAllOnClick = false;
    bool hoverable = false;
    bool selectable = false;
    bool readOnly = false;
    std::array<CRect, 3> selectionRects{};
    int32_t selectedParagraph = -1;
    CTextPos selectionAnchor;
    CTextPos selectionEnd;

    // Paragraph wraps since creation, for checks that a layout did no work.
    uint64_t wrapCount = 0;

private:
    void markDirty(int32_t index);
    // Edits from the commands: the paragraph rectangles redrawn before and
    // after, and what redo could reach dropped when the text changes.
    void editParagraphText(int32_t index, const CString& text);
    void editInsertParagraph(int32_t index, const CString& text);
    void editRemoveParagraph(int32_t index);
    void dropRedo();
    // Asks the owner to redraw a rectangle, a text view owner after it has
    // placed its drawing slots from the model anew.
    void redrawOwner(double x, double y, double width, double height);
    // The index of pos in its paragraph, at most the paragraph's length.
    int32_t indexIn(int32_t paragraph, uint32_t index) const;
    // The line of a character boundary hit at x (preferredX untouched).
    static void hitOnLine(const CLine& line, double x, CTextPos& pos);
    CUndoSnapshot* makeSnapshot();
    void restoreSnapshot(int32_t at);
    void moveVertically(int32_t lines, bool shift);
    void selectionStep(bool shift);
    void destroySnapshots();
    void renumberLinesFrom(int32_t index);
    void positionLines(double scale);
    void destroySpareLines();

    // The owner when it is a text view, whose drawing slots follow the
    // model; not owned.
    CTextView* textOwner_ = nullptr;
    // Made at the first wrap; owned.
    CTextGlyphCache* glyphCache_ = nullptr;
    // The runs of the line being built, kept between wraps.
    CArray<CRun, 1> lineRuns_;
    // Lines of rewrapped paragraphs that new lines reuse (with their run
    // storage) before new ones are made; what is left is destroyed when
    // `updateLayout` ends. No paragraph, link or index refers to them.
    CArray<CLine*, 8> spareLines_;
    // The list set aside (owned), with the settings its lines were wrapped
    // under that a setter does not drop it for.
    CArray<CParagraph*, 8> stash_;
    CArray<int32_t, 16> stashDirty_;
    int32_t stashActive_ = -1;
    bool stashPassword_ = false;
    bool stashElided_ = false;
    uint32_t stashMaxLength_ = 0;
};

} // namespace zel
