// Positions in a text: index arithmetic across paragraphs, positions from
// indices and from pixels, and finding lines by y.
#include "UI/Text/TextWrapperFixture.h"

namespace zel::test {

namespace {

using Texts = std::vector<std::string>;
using Pos = std::pair<int32_t, int32_t>;

} // namespace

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
    int32_t pa = 1, ia = 0, pb = 0, ib = 3;
    wrapper->orderPositions(pa, ia, pb, ib);
    EXPECT_EQ(std::vector<int32_t>({pa, ia, pb, ib}), std::vector<int32_t>({1, 0, 1, 0}));
    pa = 1, ia = 1, pb = 0, ib = 1;
    wrapper->orderPositions(pa, ia, pb, ib);
    EXPECT_EQ(std::vector<int32_t>({pa, ia, pb, ib}), std::vector<int32_t>({0, 1, 1, 1}));
}

TEST_F(TextWrapperTest, PositionFromIndexSnapsOffMarkup)
{
    wrapper->setAlignment(CTextWrapper::Alignment::Left);
    // Characters at 0 ("a"), 4 ("b") and 9 ("c"); the tags have no runs.
    layOut("a[B]b[/B]c");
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
        pos.preferredX = 77.0;
        wrapper->positionFromIndex(0, c.index, pos, false, false, c.backward);
        EXPECT_EQ(pos.index, c.expected) << c.index << (c.backward ? " backward" : "");
        EXPECT_EQ(pos.x, c.x) << c.index << (c.backward ? " backward" : "");
        EXPECT_EQ(pos.lineY, line(0, 0).y);
        EXPECT_EQ(pos.preferredX, 77.0);
    }
    CTextWrapper::CTextPos pos;
    wrapper->positionFromIndex(0, 9, pos, false, true, false);
    EXPECT_EQ(pos.preferredX, 20.0);
}

TEST_F(TextWrapperTest, PositionFromIndexOnWrappedLines)
{
    wrapper->setAlignment(CTextWrapper::Alignment::Left);
    wrapper->setWrapped(true);
    // "ab" and "cd": the blank at 2 belongs to no line.
    wrapper->setWidth(35.0);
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
    CTextWrapper::CLine& l = const_cast<CTextWrapper::CLine&>(line(0, 0));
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
    wrapper->positionFromIndex(0, 2, fromIndex, false, false, false);
    EXPECT_EQ(fromIndex.x, 25.0);

    // A line without runs gives its first character; no line only marks.
    CTextWrapper::CTextPos pos;
    wrapper->placeOnLine(const_cast<CTextWrapper::CLine*>(&line(1, 0)), 50.0, pos, false, true);
    EXPECT_EQ(pos.index, 0u);
    EXPECT_EQ(pos.preferredX, 0.0);
    pos.x = 12.0;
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
    EXPECT_EQ(CTextWrapper::moveLines(first, 1), &line(1, 0));
    EXPECT_EQ(CTextWrapper::moveLines(first, 10), last);
    EXPECT_EQ(CTextWrapper::moveLines(last, -10), first);
    EXPECT_EQ(CTextWrapper::moveLines(last, 0), last);
    EXPECT_EQ(CTextWrapper::moveLines(nullptr, 3), nullptr);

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
    CTextWrapper::CTextPos none;
    EXPECT_EQ(wrapper->wordDistance(none, 1), 0);
}

} // namespace zel::test
