// Positions in a text: index arithmetic across paragraphs, positions from
// indices and from pixels, finding lines by y, and the runs of a long menu's
// lines, built when a reader needs them.
#include "UI/Text/TextWrapperFixture.h"

#include <functional>
#include <string>

namespace zel::test {

namespace {

using Texts = std::vector<std::string>;
using Pos = std::pair<int32_t, int32_t>;

} // namespace

// Past the end of a paragraph its length plus one is taken off, and below zero the same is added
// for the paragraph before. From (0, 4) in "ab", "", "cd", 4 - 3 leaves 1 in the empty paragraph
// and 1 - 1 leaves 0 in "cd". Outside the whole text the result clamps: (1, -4) becomes (0, -1)
// and then (0, 0).
TEST_F(TextWrapperTest, NormalizeIndexCountsAParagraphBoundaryAsOneCharacter)
{
    struct Case {
        Texts texts;
        Pos given;
        Pos expected;
    } cases[] = {
        {{"ab", "cd"}, {1, -1}, {0, 2}},    {{"ab", "cd"}, {0, 3}, {1, 0}},  {{"ab", "cd"}, {1, 9}, {1, 2}},
        {{"ab"}, {0, -5}, {0, 0}},          {{"ab", "cd"}, {1, -4}, {0, 0}}, {{"ab", "cd"}, {0, 5}, {1, 2}},
        {{"ab", "", "cd"}, {0, 4}, {2, 0}}, {{"ab", "cd"}, {0, 2}, {0, 2}},
    };
    for (const Case& c : cases) {
        layOutParagraphs(c.texts);
        Pos pos = c.given;
        wrapper->normalizeIndex(pos.first, pos.second);
        EXPECT_EQ(pos, c.expected) << c.texts.size() << " paragraphs, (" << c.given.first << ", " << c.given.second
                                   << ")";
    }
    // orderPositions normalises, then puts the earlier first.
    layOutParagraphs({"ab", "cd"});
    // (0, 3) is one past the boundary and normalises to (1, 0), the same place as the first
    // position, so the two come out equal.
    int32_t pa = 1, ia = 0, pb = 0, ib = 3;
    wrapper->orderPositions(pa, ia, pb, ib);
    EXPECT_EQ(std::vector<int32_t>({pa, ia, pb, ib}), std::vector<int32_t>({1, 0, 1, 0}));
    // Both positions are in range already, so this pair shows the swap alone: paragraph and index
    // must move together.
    pa = 1, ia = 1, pb = 0, ib = 1;
    wrapper->orderPositions(pa, ia, pb, ib);
    EXPECT_EQ(std::vector<int32_t>({pa, ia, pb, ib}), std::vector<int32_t>({0, 1, 1, 1}));
}

TEST_F(TextWrapperTest, PositionFromIndexSnapsOffMarkup)
{
    wrapper->setAlignment(CTextWrapper::Alignment::Left);
    // Characters at 0 ("a"), 4 ("b") and 9 ("c"); the tags have no runs.
    layOut("a[B]b[/B]c");
    // Index 2 lies inside "[B]": forwards it snaps to "b" at 4, backwards to "a" at 0. Index 10 is
    // the end of the text, a valid place at x 30 after three characters of 10 pixels, but
    // searching backwards from it gives "c" at 9.
    struct Case {
        int32_t index;
        bool backward;
        uint32_t expected;
        double x;
    } cases[] = {
        {2, false, 4, 10.0},   {2, true, 0, 0.0},   {4, true, 4, 10.0}, {9, false, 9, 20.0},
        {10, false, 10, 30.0}, {10, true, 9, 20.0}, {0, false, 0, 0.0}, {-3, false, 0, 0.0},
    };
    for (const Case& c : cases) {
        CTextWrapper::CTextPos pos;
        // No case yields 77, so the value shows whether the call wrote the field. With the fifth
        // argument false the preferred x must survive.
        pos.preferredX = 77.0;
        wrapper->positionFromIndex(0, c.index, pos, false, false, c.backward);
        EXPECT_EQ(pos.index, c.expected) << c.index << (c.backward ? " backward" : "");
        EXPECT_EQ(pos.x, c.x) << c.index << (c.backward ? " backward" : "");
        EXPECT_EQ(pos.lineY, line(0, 0).y);
        EXPECT_EQ(pos.preferredX, 77.0);
    }
    CTextWrapper::CTextPos pos;
    // With the fifth argument true the preferred x takes the new x, here two characters of 10
    // pixels.
    wrapper->positionFromIndex(0, 9, pos, false, true, false);
    EXPECT_EQ(pos.preferredX, 20.0);
}

TEST_F(TextWrapperTest, PositionFromIndexOnWrappedLines)
{
    wrapper->setAlignment(CTextWrapper::Alignment::Left);
    wrapper->setWrapped(true);
    // "ab" and "cd": the blank at 2 belongs to no line.
    wrapper->setWidth(35.0);
    // Five characters need 50 pixels and only 35 are there, so the line breaks at the blank. Index
    // 2 then still counts as the end of the first line at x 20, and index 3 starts the second at x
    // 0.
    layOut("ab cd");
    ASSERT_EQ(lineCount(), 2);
    struct Case {
        int32_t index;
        int32_t line;
        uint32_t expected;
        double x;
    } cases[] = {{1, 0, 1, 10.0}, {2, 0, 2, 20.0}, {3, 1, 3, 0.0}, {5, 1, 5, 20.0}};
    for (const Case& c : cases) {
        CTextWrapper::CTextPos pos;
        wrapper->positionFromIndex(0, c.index, pos, false, false, false);
        EXPECT_EQ(pos.lineY, line(0, c.line).y) << c.index;
        EXPECT_EQ(pos.index, c.expected) << c.index;
        EXPECT_EQ(pos.x, c.x) << c.index;
    }
}

TEST_F(TextWrapperTest, PlaceOnLineTakesTheNearerSideOfEachRun)
{
    wrapper->setAlignment(CTextWrapper::Alignment::Left);
    layOutParagraphs({"a b", ""});
    // The test writes `blankExtra` straight into the laid-out line, which gives the effect of
    // justified text without having to find a width that produces it.
    CTextWrapper::CLine& l = const_cast<CTextWrapper::CLine&>(line(0, 0));
    // The middle of a run decides. With 10 pixel runs, 4.9 stays before the first and 5.0 goes
    // behind it. Extra room belongs to the blank: with 5 more pixels it spans 10 to 25, so x 24 is
    // past its middle and gives index 2 at 25, where without the extra 24 is in the left half of
    // "b".
    struct Case {
        double blankExtra;
        double x;
        uint32_t index;
        double placed;
    } cases[] = {
        {0.0, -5.0, 0, 0.0},  {0.0, 4.9, 0, 0.0},    {0.0, 5.0, 1, 10.0},  {0.0, 14.0, 1, 10.0},
        {0.0, 24.0, 2, 20.0}, {0.0, 999.0, 3, 30.0}, {5.0, 24.0, 2, 25.0}, {5.0, 31.0, 3, 35.0},
    };
    for (const Case& c : cases) {
        l.blankExtra = c.blankExtra;
        CTextWrapper::CTextPos pos;
        pos.preferredX = 7.0;
        wrapper->placeOnLine(&l, c.x, pos, false, false);
        EXPECT_EQ(pos.index, c.index) << c.x << " with " << c.blankExtra;
        EXPECT_EQ(pos.x, c.placed) << c.x << " with " << c.blankExtra;
        EXPECT_EQ(pos.lineY, l.y);
        EXPECT_EQ(pos.preferredX, 7.0);
    }
    // The index agrees with the position of that index.
    CTextWrapper::CTextPos fromIndex;
    // This relies on the 5 extra pixels the last case left in the line: 10 for "a" and 15 for the
    // blank give 25.
    wrapper->positionFromIndex(0, 2, fromIndex, false, false, false);
    EXPECT_EQ(fromIndex.x, 25.0);

    // A line without runs gives its first character; no line only marks.
    CTextWrapper::CTextPos pos;
    wrapper->placeOnLine(const_cast<CTextWrapper::CLine*>(&line(1, 0)), 50.0, pos, false, true);
    EXPECT_EQ(pos.index, 0u);
    EXPECT_EQ(pos.preferredX, 0.0);
    pos.x = 12.0;
    // Without a line there is no place to compute, so x keeps its 12 and the preferred x is taken
    // from it.
    wrapper->placeOnLine(nullptr, 50.0, pos, false, true);
    EXPECT_EQ(pos.lineY, CTextWrapper::kNoLineY);
    EXPECT_EQ(pos.x, 12.0);
    EXPECT_EQ(pos.preferredX, 12.0);
}

TEST_F(TextWrapperTest, LineAtSkipsTheSeparatorUnlessItIsTheOnlyLine)
{
    layOutParagraphs({"a", CTextMarkup::kSeparator, "b"});
    const CTextWrapper::CLine& rule = line(1, 0);
    ASSERT_GT(rule.height, 0.0);
    // The middle of the rule is surely inside its line, so a null result can only come from the
    // separator being skipped. The second argument lifts that.
    const double y = rule.y + rule.height * 0.5;
    EXPECT_EQ(wrapper->lineAt(y), nullptr);
    EXPECT_EQ(wrapper->lineAt(y, true), &rule);
    EXPECT_EQ(wrapper->lineAt(line(2, 0).y), &line(2, 0));
    EXPECT_EQ(wrapper->lineAt(-1.0), nullptr);

    layOut(CTextMarkup::kSeparator);
    EXPECT_EQ(wrapper->lineAt(line(0, 0).y), &line(0, 0));
}

TEST_F(TextWrapperTest, LineAtFindsTheLinesOfAVerticallyCentredText)
{
    wrapper->setTopAligned(CTextWrapper::VerticalAlignment::Centre);
    wrapper->setAvailableHeight(200.0);
    layOutParagraphs({"a", "b", "c"});
    // Three lines of 18 pixels in 200 leave an offset of (200 - 54) / 2 = 73. That is more than
    // the text's own height, so a search that forgot the offset would miss these lines.
    ASSERT_GT(wrapper->alignOffsetY(), 50.0);
    for (int32_t p = 0; p < 3; ++p) {
        const CTextWrapper::CLine& l = line(p, 0);
        EXPECT_EQ(wrapper->lineAt(l.y), &l) << p;
        EXPECT_EQ(wrapper->lineAt(l.y + l.height - 0.5), &l) << p;
    }
    EXPECT_EQ(wrapper->lineAt(line(0, 0).y - 1.0), nullptr);
    EXPECT_EQ(wrapper->lineAt(line(2, 0).y + line(2, 0).height), nullptr);
}

TEST_F(TextWrapperTest, MoveLinesAndWordDistance)
{
    layOutParagraphs({"ab cd", "ef", "g"});
    CTextWrapper::CLine* first = const_cast<CTextWrapper::CLine*>(&line(0, 0));
    CTextWrapper::CLine* last = const_cast<CTextWrapper::CLine*>(&line(2, 0));
    // The walk stops at the first or last line when the count runs out of lines, and it crosses
    // paragraphs as if the lines were one list.
    EXPECT_EQ(CTextWrapper::moveLines(first, 1), &line(1, 0));
    EXPECT_EQ(CTextWrapper::moveLines(first, 10), last);
    EXPECT_EQ(CTextWrapper::moveLines(last, -10), first);
    EXPECT_EQ(CTextWrapper::moveLines(last, 0), last);
    EXPECT_EQ(CTextWrapper::moveLines(nullptr, 3), nullptr);

    // The distance is signed and counts characters to the word edge. From the end of "ab cd",
    // forwards is one for the boundary plus two for "ef", so 3; from the start of "ef", backwards
    // is one for the boundary plus two for "cd", so -3.
    struct Case {
        Pos from;
        int32_t direction;
        int32_t distance;
    } cases[] = {
        {{0, 5}, -1, -2},
        {{0, 3}, -1, -3},
        {{0, 0}, 1, 2},
        {{0, 2}, 1, 3},
        // Across a paragraph boundary the count runs on.
        {{0, 5}, 1, 3},
        {{1, 0}, -1, -3},
        {{0, 1}, 0, 0},
    };
    for (const Case& c : cases) {
        CTextWrapper::CTextPos pos;
        wrapper->positionFromIndex(c.from.first, c.from.second, pos, false, false, false);
        EXPECT_EQ(wrapper->wordDistance(pos, c.direction), c.distance)
            << "(" << c.from.first << ", " << c.from.second << ") " << c.direction;
    }
    // A position never placed on a line has no word to measure from and gives 0.
    CTextWrapper::CTextPos none;
    EXPECT_EQ(wrapper->wordDistance(none, 1), 0);
}

TEST_F(TextWrapperTest, ALongMenuBuildsTheRunsOfALineOnlyWhenTheyAreReadAndAsAnyListDoes)
{
    // The same texts in a read-only wrapper and an editable one, which builds
    // every line's runs at once.
    const auto texts = [](int32_t count) {
        Texts t;
        // Rows 3, 10, 17 and so on carry markup. The readers below use 10, 17 and 24, so the runs
        // built late are ones where character indices and run numbers differ.
        for (int32_t i = 0; i < count; ++i)
            t.push_back(i % 7 == 3 ? "[B]Bold[/B] " + std::to_string(i) : "Preset " + std::to_string(i));
        return t;
    };
    const int32_t rows = CTextWrapper::kPendingRunsParagraphs;
    CTextWrapper built(window);
    ASSERT_OK(built.setFontObject(base));
    for (const std::string& text : texts(rows))
        built.addParagraph(CString::fromUtf8(text));
    built.updateLayout();
    // Call this only after something has read the row, since it first expects the runs to be
    // there. A failed ASSERT leaves just the lambda; it keeps the loop from indexing runs that one
    // side lacks.
    const auto sameRuns = [&](int32_t p) {
        const CTextWrapper::CLine& a = line(p, 0);
        const CTextWrapper::CLine& b = *built.getParagraph(p).lines[0];
        EXPECT_FALSE(a.runsPending) << p;
        ASSERT_EQ(a.runs.count(), b.runs.count()) << p;
        for (int32_t r = 0; r < a.runs.count(); ++r) {
            EXPECT_EQ(a.runs[r].image, b.runs[r].image) << p << " run " << r;
            EXPECT_EQ(a.runs[r].advance, b.runs[r].advance) << p << " run " << r;
            EXPECT_EQ(a.runs[r].charIndex, b.runs[r].charIndex) << p << " run " << r;
            EXPECT_EQ(a.runs[r].shiftY, b.runs[r].shiftY) << p << " run " << r;
        }
    };

    // One row fewer: every run at once.
    wrapper->readOnly = true;
    layOutParagraphs(texts(rows - 1));
    for (int32_t p = 0; p < rows - 1; ++p)
        sameRuns(p);

    layOutParagraphs(texts(rows));
    double width = 0.0, height = 0.0, builtWidth = 0.0, builtHeight = 0.0;
    // The size is asked for before any runs exist, so it has to come from line widths measured
    // without them.
    wrapper->getTextSize(width, height);
    built.getTextSize(builtWidth, builtHeight);
    EXPECT_EQ(width, builtWidth);
    EXPECT_EQ(height, builtHeight);
    // This must come before the readers, because reading a row's runs ends its pending state.
    for (int32_t p = 0; p < rows; ++p) {
        EXPECT_TRUE(line(p, 0).runsPending) << p;
        EXPECT_EQ(line(p, 0).runs.count(), 0) << p;
        EXPECT_EQ(line(p, 0).width, built.getParagraph(p).lines[0]->width) << p;
    }

    // Each reader of runs finds those of the list built at once.
    struct Reader {
        const char* what;
        int32_t paragraph;
        std::function<void(CTextWrapper&, CTextWrapper::CTextPos&)> read;
    } readers[] = {
        {"a position from an index", 10,
         [](CTextWrapper& w, CTextWrapper::CTextPos& pos) { w.positionFromIndex(10, 4, pos, false, false, false); }},
        {"a position from a pixel", 17,
         [](CTextWrapper& w, CTextWrapper::CTextPos& pos) {
             w.placeOnLine(const_cast<CTextWrapper::CLine*>(w.getParagraph(17).lines[0]), 47.0, pos, false, false);
         }},
        {"the runs asked for", 24, [](CTextWrapper& w, CTextWrapper::CTextPos&) { w.fillRuns(24); }},
    };
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.what);
        CTextWrapper::CTextPos pos, builtPos;
        r.read(*wrapper, pos);
        r.read(built, builtPos);
        EXPECT_EQ(pos.index, builtPos.index);
        EXPECT_EQ(pos.x, builtPos.x);
        sameRuns(r.paragraph);
        // Reading one row must not build its neighbour.
        EXPECT_TRUE(line(r.paragraph + 1, 0).runsPending);
    }
    CStringArray dump, builtDump;
    // The dump reads runs too, so it comes last: after it no row is pending and all can be
    // compared.
    wrapper->dumpLayout(dump);
    built.dumpLayout(builtDump);
    EXPECT_TRUE(dump == builtDump);
    for (int32_t p = 0; p < rows; ++p)
        sameRuns(p);
}

} // namespace zel::test
