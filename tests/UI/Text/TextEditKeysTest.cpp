// Editing through the keys: the key map, the length limit and the character
// filter, the clipboard format, undo and redo.
#include "UI/Text/TextEditFixture.h"
#include "UI/Views/CViewArea.h"

namespace zel::test {

namespace {

using Pos = std::pair<int32_t, int32_t>;

// One row of the key table. The rows fill the fields by position, so inserting or reordering a
// field shifts every row, and a row that sets a later field has to spell out the ones before it:
// "cut" writes {-1, -1} twice only to reach the clipboard strings. Fields left off the end keep
// their defaults.
struct KeyCase {
    const char* what;
    Texts initial;
    Pos caret;
    const char* keys;
    Texts expected;
    Pos caretAfter;
    // The selection's ends in text order; both {-1, -1}: collapsed on the caret.
    Pos selectionFrom{-1, -1};
    // Only read when selectionFrom names a real paragraph; the test decides on selectionFrom.first
    // alone and otherwise expects caretAfter for both ends.
    Pos selectionTo{-1, -1};
    // The clipboard before the keys and after them (null: not checked).
    const char* clipboardBefore = "keep";
    // A row that leaves this null makes no statement about the clipboard. "copy of nothing"
    // therefore says "keep" explicitly to prove that the old content survived.
    const char* clipboardAfter = nullptr;
    // Added after the fixture's layout attributes for this row's view only, for example a
    // max-paragraph-length of 4 or a set of accept-chars.
    AttrList attrs{};
};

// clang-format off
const KeyCase kKeyCases[] = {
        // Words.
        {"command left from the end", {"ab cd"}, {0, 5}, "{C-Left}", {"ab cd"}, {0, 3}},
        {"command left twice", {"ab cd"}, {0, 5}, "{C-Left}{C-Left}", {"ab cd"}, {0, 0}},
        {"command right from the start", {"ab cd"}, {0, 0}, "{C-Right}", {"ab cd"}, {0, 2}},
        {"command right twice", {"ab cd"}, {0, 0}, "{C-Right}{C-Right}", {"ab cd"}, {0, 5}},
        {"command delete a word", {"ab cd"}, {0, 0}, "{C-Del}", {" cd"}, {0, 0}},
        {"command backspace a word", {"ab cd"}, {0, 5}, "{C-BS}", {"ab "}, {0, 3}},
        // Moving and joining across paragraphs.
        {"backspace joins", {"ab", "cd"}, {1, 0}, "{BS}", {"abcd"}, {0, 2}},
        {"delete joins", {"ab", "cd"}, {0, 2}, "{Del}", {"abcd"}, {0, 2}},
        {"left snaps before the last character", {"ab", "cd"}, {1, 0}, "{Left}", {"ab", "cd"}, {0, 1}},
        {"right from a paragraph's end", {"ab", "cd"}, {0, 2}, "{Right}", {"ab", "cd"}, {1, 0}},
        {"return splits", {"abcd"}, {0, 2}, "{Ret}", {"ab", "cd"}, {1, 0}},
        {"command return breaks the line", {"abcd"}, {0, 2}, "{C-Ret}", {"ab\ncd"}, {0, 3}},
        {"shift right selects", {"abcdef"}, {0, 1}, "{S-Right}{S-Right}{S-Right}", {"abcdef"}, {0, 4}, {0, 1}, {0, 4}},
        {"right collapses after the move", {"abcdef"}, {0, 1}, "{S-Right}{S-Right}{S-Right}{Right}", {"abcdef"},
         {0, 5}},
        {"typing replaces the selection", {"abcdef"}, {0, 1}, "{S-Right}{S-Right}x", {"axdef"}, {0, 2}},
        {"up on the first line", {"abc", "de"}, {0, 2}, "{Up}", {"abc", "de"}, {0, 0}},
        {"down on the last line", {"abc", "de"}, {1, 1}, "{Down}", {"abc", "de"}, {1, 2}},
        {"up to a shorter line", {"a", "abcd"}, {1, 3}, "{Up}", {"a", "abcd"}, {0, 1}},
        {"up then down keeps the x", {"a", "abcd"}, {1, 3}, "{Up}{Down}", {"a", "abcd"}, {1, 3}},
        {"page down stops on the last line", {"abc", "abc", "abc"}, {0, 1}, "{PgDn}", {"abc", "abc", "abc"}, {2, 1}},
        {"home and shift end", {"abc", "de"}, {0, 1}, "{Home}{S-End}", {"abc", "de"}, {0, 3}, {0, 0}, {0, 3}},
        {"command home", {"ab", "cd"}, {1, 1}, "{C-Home}", {"ab", "cd"}, {0, 0}},
        {"command shift end", {"ab", "cd"}, {0, 1}, "{CS-End}", {"ab", "cd"}, {1, 2}, {0, 1}, {1, 2}},
        {"a private-use character", {"ab"}, {0, 1}, "{#F000}", {"ab"}, {0, 1}},
        {"insert does nothing", {"ab"}, {0, 1}, "{Insert}", {"ab"}, {0, 1}},
        {"a wide character", {"ab"}, {0, 1}, "{#263A}", {"a\xE2\x98\xBA" "b"}, {0, 2}},
        {"tab without command", {"ab"}, {0, 1}, "{Tab}", {"ab"}, {0, 1}},
        {"command tab", {""}, {0, 0}, "{C-Tab}", {"    "}, {0, 4}},
        {"command tab with room for two", {"ab"}, {0, 2}, "{C-Tab}", {"ab  "}, {0, 4}, {-1, -1}, {-1, -1}, "keep",
         nullptr, {{"max-paragraph-length", "4"}}},
        {"select all", {"ab", "cd", "ef"}, {1, 1}, "{SelAll}", {"ab", "cd", "ef"}, {0, 2}, {0, 0}, {2, 2}},
        // Limits and the filter.
        {"typing at the limit", {"abcd"}, {0, 4}, "x", {"abcd"}, {0, 4}, {-1, -1}, {-1, -1}, "keep", nullptr,
         {{"max-paragraph-length", "4"}}},
        {"pasting at the limit", {"abcd"}, {0, 4}, "{Paste}", {"abcd"}, {0, 4}, {-1, -1}, {-1, -1}, "xyz", nullptr,
         {{"max-paragraph-length", "4"}}},
        {"pasting into room for one", {"abc"}, {0, 3}, "{Paste}", {"abcx"}, {0, 4}, {-1, -1}, {-1, -1}, "xyz", nullptr,
         {{"max-paragraph-length", "4"}}},
        {"a letter among digits", {"12"}, {0, 1}, "a", {"12"}, {0, 1}, {-1, -1}, {-1, -1}, "keep", nullptr,
         {{"accept-chars", "0123456789"}}},
        {"pasting among digits", {""}, {0, 0}, "{Paste}", {"123"}, {0, 3}, {-1, -1}, {-1, -1}, "1a2\n3", nullptr,
         {{"accept-chars", "0123456789"}}},
        // The clipboard format.
        {"copy across paragraphs", {"ab\nc", "de"}, {0, 1}, "{CS-End}{Copy}", {"ab\nc", "de"}, {1, 2}, {0, 1}, {1, 2},
         "keep", "b[BR]c\r\nde"},
        {"copy inside a paragraph", {"a\nb"}, {0, 0}, "{CS-End}{Copy}", {"a\nb"}, {0, 3}, {0, 0}, {0, 3}, "keep",
         "a\nb"},
        {"copy of nothing", {"ab"}, {0, 1}, "{Copy}", {"ab"}, {0, 1}, {-1, -1}, {-1, -1}, "keep", "keep"},
        {"cut", {"abcd"}, {0, 1}, "{S-Right}{S-Right}{Cut}", {"ad"}, {0, 1}, {-1, -1}, {-1, -1}, "keep", "bc"},
        {"paste paragraphs and a break", {""}, {0, 0}, "{Paste}", {"one", "two\nthree"}, {1, 9}, {-1, -1}, {-1, -1},
         "one\r\ntwo[BR]three"},
        {"paste drops empty lines", {""}, {0, 0}, "{Paste}", {"a", "b"}, {1, 1}, {-1, -1}, {-1, -1}, "a\n\nb"},
        {"paste keeps CR LF lines", {""}, {0, 0}, "{Paste}", {"a", "", "b"}, {2, 1}, {-1, -1}, {-1, -1},
         "a\r\n\r\nb"},
        {"paste at the caret", {"xx"}, {0, 1}, "{Paste}", {"xa", "bx"}, {1, 1}, {-1, -1}, {-1, -1}, "a\r\nb"},
        {"paste over the selection", {"abcd"}, {0, 1}, "{S-Right}{S-Right}{Paste}", {"aXd"}, {0, 2}, {-1, -1},
         {-1, -1}, "X"},
        {"read-only copies and selects nothing", {"ab"}, {0, 0}, "{SelAll}{Copy}", {"ab"}, {0, 0}, {-1, -1}, {-1, -1},
         "keep", "keep", {{"is-read-only", "true"}}},
        {"read-only takes no typing", {"ab"}, {0, 0}, "x{Del}", {"ab"}, {0, 0}, {-1, -1}, {-1, -1}, "keep", nullptr,
         {{"is-read-only", "true"}}},
        // Undo and redo.
        {"undo goes back to the blank", {""}, {0, 0}, "ab cd{Undo}", {"ab"}, {0, 2}},
        {"undo below the first snapshot", {""}, {0, 0}, "ab cd{Undo}{Undo}", {"ab"}, {0, 2}},
        {"redo", {""}, {0, 0}, "ab cd{Undo}{Redo}", {"ab cd"}, {0, 5}},
        {"an edit after undo ends redo", {""}, {0, 0}, "ab cd{Undo}x{Redo}", {"abx"}, {0, 3}},
        {"two undos, two redos", {""}, {0, 0}, "a b c{Undo}{Undo}{Redo}{Redo}", {"a b c"}, {0, 5}},
        {"undo, redo, undo, redo", {""}, {0, 0}, "a b c{Undo}{Redo}{Undo}{Redo}", {"a b c"}, {0, 5}},
        {"two undos, one redo", {""}, {0, 0}, "a b c{Undo}{Undo}{Redo}", {"a b"}, {0, 3}},
        {"redo past the newest", {""}, {0, 0}, "a b{Undo}{Redo}{Redo}", {"a b"}, {0, 3}},
        {"undo a return", {"abcd"}, {0, 2}, "{Ret}{Undo}", {"abcd"}, {0, 2}},
        {"undo a cut", {"abcd"}, {0, 1}, "{S-Right}{S-Right}{Cut}{Undo}", {"abcd"}, {0, 3}},
        {"undo a paste on the second line", {"ab", "cd"}, {1, 1}, "{Paste}{Undo}", {"ab", "cd"}, {1, 1}, {-1, -1},
         {-1, -1}, "xyz"},
};
// clang-format on

} // namespace

// Runs each row on a view of its own, so text, caret and undo history do not carry over. Traced
// for "typing replaces the selection": the caret starts at 1 in "abcdef", two shifted rights
// select "bc", and "x" replaces it, giving "axdef" with the caret at 2 and the selection collapsed
// there.
TEST_F(TextEditTest, KeySequences)
{
    for (const KeyCase& c : kKeyCases) {
        // All rows share one test and failed expectations do not stop the loop, so this label is
        // what tells which row a failure belongs to.
        SCOPED_TRACE(c.what);
        editView(c.initial, c.attrs);
        placeCaret(c.caret.first, c.caret.second);
        // The clipboard object outlives the row, so it is set again each time; otherwise the text
        // of an earlier copy or cut would be what a later row pastes or compares.
        clipboard.setText(c.clipboardBefore);
        keys(c.keys);
        EXPECT_EQ(texts(), c.expected);
        EXPECT_EQ(at(w->caret), c.caretAfter);
        // Paragraph -1 is the marker for "no selection given". A collapsed selection is still
        // checked: both of its ends must lie on the expected caret, so a selection left behind by
        // an edit fails the row.
        const bool collapsed = c.selectionFrom.first < 0;
        const Pos from = collapsed ? c.caretAfter : c.selectionFrom;
        const Pos to = collapsed ? c.caretAfter : c.selectionTo;
        // Pairs compare by paragraph first and index second, so min and max put the ends in text
        // order whichever of them is the anchor. For "select all" that gives (0, 0) and (2, 2).
        EXPECT_EQ(std::min(at(w->selectionAnchor), at(w->selectionEnd)), from);
        EXPECT_EQ(std::max(at(w->selectionAnchor), at(w->selectionEnd)), to);
        // The test is on the pointer, so an expected empty string would still be compared. If the
        // clipboard yields no text, clipboardText() returns "(none)", which then shows up in the
        // failure.
        if (c.clipboardAfter != nullptr) {
            EXPECT_EQ(clipboardText(), c.clipboardAfter);
        }
    }
}

// Leaving is reported through the flag that keys() returns, while the cancelled state stays on the
// wrapper after the key. An ordinary letter sets neither.
TEST_F(TextEditTest, EscapeCancelsAndLeaves)
{
    editView({"ab"});
    placeCaret(0, 1);
    EXPECT_FALSE(keys("x"));
    EXPECT_FALSE(w->cancelled);
    EXPECT_TRUE(keys("{Esc}"));
    EXPECT_TRUE(w->cancelled);
    // Focus again clears it.
    w->showCaret(false, false);
    // Were the state to outlast the new focus, an earlier Escape would still count against the
    // next round of editing.
    EXPECT_FALSE(w->cancelled);
}

// A key turns the caret on and also uses up the following blink, so the caret does not vanish
// right after typing. The sequence is: key on, first blink still on, second blink off, third blink
// on.
TEST_F(TextEditTest, KeysShowTheCaretThroughTheNextBlink)
{
    editView({"12"}, {{"accept-chars", "0123456789"}});
    placeCaret(0, 1);
    // Turned off by hand, so that finding it on afterwards can only be the work of the key.
    w->caretVisible = false;
    // A refused letter too.
    keys("a");
    EXPECT_TRUE(w->caretVisible);
    // This blink is the one the key holds back; the plain toggling starts with the next.
    w->blinkCaret();
    EXPECT_TRUE(w->caretVisible);
    w->blinkCaret();
    EXPECT_FALSE(w->caretVisible);
    w->blinkCaret();
    EXPECT_TRUE(w->caretVisible);
}

// Of the three code points handed over only "a" is kept: 0xE000 is the start of the private use
// area and 0x1F600 does not fit into 16 bits. The count of 1 shows that the others are not stored
// in some altered form either.
TEST_F(TextEditTest, AcceptedCharactersIgnoreCodesOutsideTheTypedRange)
{
    editView({""});
    CString chars("a");
    chars.appendCodePoint(0xE000);
    chars.appendCodePoint(0x1F600);
    w->setAcceptedChars(chars);
    EXPECT_EQ(w->acceptedChars.count(), 1);
    EXPECT_TRUE(w->isCharAccepted('a'));
    EXPECT_FALSE(w->isCharAccepted(0xE000));
    // Code 0 must not match by accident, for instance through a terminator or an unused entry of
    // the set.
    EXPECT_FALSE(w->isCharAccepted(0));
}

// Copying has two ways in, the Copy key and the view's "copy" event, and both are tried against a
// clipboard holding "keep", which must still be there after each of them.
TEST_F(TextEditTest, PasswordTextNeverReachesTheClipboard)
{
    CTextView* view = editView({"secret"}, {{"is-password", "true"}});
    placeCaret(0, 0);
    clipboard.setText("keep");
    keys("{CS-End}{Copy}");
    EXPECT_EQ(clipboardText(), "keep");
    ASSERT_OK(view->runEvent(CString("copy")));
    EXPECT_EQ(clipboardText(), "keep");
    // Cut still takes the selection out of the field.
    keys("{C-Home}{S-Right}{S-Right}{Cut}");
    // The cut removed "se" from the text but put nothing on the clipboard, so those characters
    // can't be pasted back from there.
    EXPECT_EQ(clipboardText(), "keep");
    EXPECT_EQ(texts(), Texts{"cret"});
    EXPECT_EQ(at(w->caret), Pos(0, 0));
    // Pasting into the field is fine.
    clipboard.setText("se");
    // The caret is still at index 0 after the cut, so pasting "se" in front of "cret" restores
    // "secret".
    keys("{Paste}");
    EXPECT_EQ(texts(), Texts{"secret"});
}

// A paragraph can shrink without the caret being told, leaving index 6 in a text of length 2. Keys
// must treat that as index 2: "x" gives "abx" with the caret at 3, and Backspace removes the "b".
TEST_F(TextEditTest, ACaretPastTheEndOfAChangedParagraphCountsAsItsEnd)
{
    // The copying row has to stay last, because the clipboard is checked once after the loop and
    // is set back to "keep" at the start of each row's keys.
    struct Case {
        const char* keys;
        Texts expected;
        Pos caret;
    } cases[] = {
        {"x", {"abx", "gh"}, {0, 3}},        {"{BS}", {"a", "gh"}, {0, 1}},
        {"{Left}", {"ab", "gh"}, {0, 1}},    {"{C-Left}", {"ab", "gh"}, {0, 0}},
        {"{Ret}", {"ab", "", "gh"}, {1, 0}}, {"{S-Left}{Copy}", {"ab", "gh"}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        editView({"abcdef", "gh"});
        placeCaret(0, 6);
        // A refresh from the text source shortens the paragraph under the
        // caret.
        ASSERT_TRUE(w->updateParagraphText(0, CString("ab")));
        // Confirms the starting condition: the update leaves the index alone. If it moved the
        // caret itself, the rows below would pass without testing anything.
        ASSERT_EQ(w->caret.index, 6u);
        clipboard.setText("keep");
        keys(c.keys);
        EXPECT_EQ(texts(), c.expected);
        EXPECT_EQ(at(w->caret), c.caret);
    }
    // Left by the last row: shift-left selects from the paragraph's real end at 2 back to 1, so
    // exactly "b" is copied. An unclamped index would have started the selection at 6.
    EXPECT_EQ(clipboardText(), "b");

    // The view's own size update puts such a caret at the paragraph's end.
    CTextView* view = editView({"abcdef", "gh"});
    placeCaret(0, 6);
    CAttrMap args;
    args.get(CString("text")).setText(CString("ab"));
    args.get(CString("paragraph-index")).setInt(0);
    // Unlike the direct wrapper call in the loop, the event goes through the view, and the caret
    // is already at index 2 when it returns, before any key is handled.
    ASSERT_OK(view->runEvent(CString(CTextView::kEditboxTextChangedEvent), args));
    EXPECT_EQ(at(w->caret), Pos(0, 2));
    keys("x");
    EXPECT_EQ(texts(), (Texts{"abx", "gh"}));
}

// Guards the cost of typing in a long text: one key may wrap one paragraph, not all fifty, and may
// dirty only that paragraph's strip of the view. The height of 2000 leaves room for all the lines.
TEST_F(TextEditTest, TypingIntoOneParagraphWrapsAndRedrawsOnlyThatParagraph)
{
    Texts fifty;
    for (int i = 0; i < 50; ++i)
        fifty.push_back("line " + std::to_string(i));
    CTextView* view = editView(fifty, {{"height", "2000"}});
    placeCaret(5, 2);
    // Finishes pending layout first, so that neither the dirty area nor the wrap count taken next
    // includes work left over from the set-up.
    ASSERT_OK(main->updateLayout());
    view->clearDirty();
    const uint64_t wraps = w->wrapCount;
    keys("x");
    EXPECT_EQ(texts()[5], "lixne 5");
    // Asks for layout explicitly, so a wrap that the key only scheduled is counted too; the
    // difference of 1 then covers both the key and the layout pass.
    w->updateLayout();
    EXPECT_EQ(w->wrapCount - wraps, 1u);
    const CTextWrapper::CParagraph& p = w->getParagraph(5);
    const CViewRect frame = view->getArea()->getFrameRect();
    EXPECT_FALSE(view->isWholeViewDirty());
    // An assertion, since with no dirty rectangles the loop below would check nothing and the test
    // would pass without any redraw.
    ASSERT_FALSE(view->getDirtyRects().isEmpty());
    for (const CViewRect& r : view->getDirtyRects()) {
        // Dirty rectangles and the paragraph's top have different origins, so the frame's y is
        // subtracted first. The lower bound is strict, while the bottom edge may reach one pixel
        // further.
        EXPECT_GE(r.y - frame.y, p.top);
        EXPECT_LE(r.y - frame.y + r.height, p.top + p.height + 1.0);
    }
}

TEST_F(TextEditTest, UndoFindsTheCaretsLineByItsNumber)
{
    for (const bool narrowed : {false, true}) {
        SCOPED_TRACE(narrowed ? "rewrapped to one line" : "same lines");
        editView({"ab cd ef"}, {{"is-text-wrapped", "true"}});
        // "ab", "cd" and "ef".
        w->setWidth(35.0);
        w->updateLayout();
        // Index 8 is the end of the text and lies on the third line only if the wrapping really
        // gave three, hence the assertion before the caret is placed.
        ASSERT_EQ(w->getParagraph(0).lines.count(), 3);
        placeCaret(0, 8);
        // Typing a space records a state to go back to, so a single undo returns to the text
        // without it and to caret index 8.
        keys(" ");
        // The caret's old line is gone after a rewrap; undo runs anyway.
        if (narrowed)
            w->setWidth(300.0);
        w->undo();
        EXPECT_EQ(texts(), Texts{"ab cd ef"});
        EXPECT_EQ(w->caret.index, 8u);
        const CTextWrapper::CParagraph& p = w->getParagraph(0);
        EXPECT_EQ(w->caret.lineY, narrowed ? CTextWrapper::kNoLineY : p.lines[2]->y);
    }
}

} // namespace zel::test
