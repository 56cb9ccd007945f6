// The text wrapper's line breaking, alignment, line heights and vertical
// layout, what marks make `updateLayout` work, the line index and links, and
// the layout dump.

#include "UI/Text/TextWrapperFixture.h"

#include "support/GoldenDump.h"

#include <cmath>
#include <random>

namespace zel::test {
namespace {

// ascent x 0.9998 + descent of the base metrics at scale 1.
constexpr double kBaseLine = 14.5 * 0.9998 + 3.25;
// The ascent factor 0.9998 has no exact binary value, so heights and offsets built from it are
// compared within this margin. Values that come out as whole or exact binary fractions are
// compared for equality.
constexpr double kTolerance = 1e-9;

// `firstChar` counts in the source text, markup included, while `shown` holds the drawn characters
// only. In "ab[BR]" the empty second line therefore starts at 6.
struct ExpectedLine {
    uint32_t firstChar;
    const char* shown;
    double width;
};

struct WrapCase {
    const char* text;
    double scale;
    double width;
    std::vector<ExpectedLine> lines;
};

// Left and top alignment are set for each test, so a line's x is the left inset and no vertical
// offset is added unless a test asks for it.
class TextLayoutTest : public TextWrapperTest {
protected:
    void SetUp() override
    {
        TextWrapperTest::SetUp();
        wrapper->setAlignment(CTextWrapper::Alignment::Left);
        wrapper->setTopAligned(CTextWrapper::VerticalAlignment::Top);
    }

    void expectLines(const std::vector<ExpectedLine>& expected, int32_t paragraph = 0)
    {
        // A failed count returns from this helper only, and the calling test goes on. It guards
        // the loop, which would otherwise ask for lines that do not exist.
        ASSERT_EQ(lineCount(paragraph), int32_t(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("line " + std::to_string(i));
            const CTextWrapper::CLine& l = line(paragraph, int32_t(i));
            EXPECT_EQ(l.firstChar, expected[i].firstChar);
            EXPECT_EQ(shown(l), expected[i].shown);
            EXPECT_DOUBLE_EQ(l.width, expected[i].width);
            EXPECT_EQ(l.paragraph, uint32_t(paragraph));
        }
    }

    // The lines of the index in key order, each checked to be a line its
    // paragraph owns and read whole.
    std::vector<const CTextWrapper::CLine*> indexedLines() const
    {
        std::vector<const CTextWrapper::CLine*> lines;
        for (auto& entry : wrapper->lineIndex) {
            const CTextWrapper::CLine* l = entry.value;
            // These checks cannot be ASSERTs, because those return without a value and this
            // function returns the list.
            EXPECT_LT(int32_t(l->paragraph), wrapper->getParagraphCount());
            EXPECT_GE(wrapper->getParagraph(int32_t(l->paragraph)).lines.indexOf(entry.value), 0);
            // The sum has no meaning of its own. It makes the test touch the line's fields and its
            // runs, so that a stale pointer in the index is really read.
            double sum = l->x + l->y + l->height + l->width;
            for (const CTextWrapper::CRun& run : l->runs)
                sum += run.advance + run.shiftY;
            EXPECT_TRUE(std::isfinite(sum));
            lines.push_back(l);
        }
        return lines;
    }
};

TEST_F(TextLayoutTest, WrappedLinesBreakAtTheLastBlankThatFits)
{
    // Characters are 10 pixels wide at scale 1. In the first case ten characters fill 100, the
    // eleventh overflows, and the line goes back to the blank at index 9: 90 + 1 = 91, with the
    // next line from 10. A line that ends with the paragraph gets no extra pixel, so the last
    // "abcd" is 40.
    const WrapCase cases[] = {
        // The break blank is on neither line; the first line's width is the
        // pen after the second word plus one.
        {"abcd abcd abcd", 1.0, 100.0, {{0, "abcd abcd", 91.0}, {10, "abcd", 40.0}}},
        {"abcd abcd abcd", 2.0, 100.0, {{0, "abcd", 81.0}, {5, "abcd", 81.0}, {10, "abcd", 80.0}}},
        // A word longer than the line is never split.
        {"abcdefghijklmno", 1.0, 100.0, {{0, "abcdefghijklmno", 150.0}}},
        {"abcdefghijklmno abc", 1.0, 100.0, {{0, "abcdefghijklmno", 151.0}, {16, "abc", 30.0}}},
        // A blank that overflows is the break itself.
        {"abcdefghij k", 1.0, 100.0, {{0, "abcdefghij", 101.0}, {11, "k", 10.0}}},
        // The first run is never a break.
        {" abcdefghijk", 1.0, 100.0, {{0, " abcdefghijk", 120.0}}},
        // Line breaks.
        {"ab[BR]", 1.0, 100.0, {{0, "ab", 20.0}, {6, "", 0.0}}},
        {"a\nb", 1.0, 100.0, {{0, "a", 10.0}, {2, "b", 10.0}}},
        {"a[BR]\nb", 1.0, 100.0, {{0, "a", 10.0}, {5, "", 0.0}, {6, "b", 10.0}}},
        // Markup takes no room; a tag just before the break blank leaves the
        // line without the extra pixel.
        {"[B]abc [I]abc[/I] abc", 1.0, 100.0, {{0, "abc abc", 70.0}, {18, "abc", 30.0}}},
    };
    wrapper->setWrapped(true);
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at scale " + std::to_string(c.scale));
        setScale(c.scale);
        wrapper->setWidth(c.width);
        layOut(c.text);
        expectLines(c.lines);
    }
}

TEST_F(TextLayoutTest, ATagThatChangesNothingChangesNoBreak)
{
    // The same words with and without a tag inside each word lay out the
    // same (only the character indices differ), however the line breaks
    // fall: words that run past the line move with or without markup.
    std::mt19937 random(74);
    wrapper->setWrapped(true);
    // Justifying makes `blankExtra` part of the comparison, so a difference in the count of blanks
    // or in the broken width would show.
    wrapper->setAlignment(CTextWrapper::Alignment::Justify);
    // The generator has a fixed seed and is used through plain remainders, so the rounds are the
    // same on each run and with each standard library. Distributions would not promise that.
    for (int32_t round = 0; round < 60; ++round) {
        std::string plain;
        std::string marked;
        const int32_t words = 1 + int32_t(random() % 12);
        for (int32_t w = 0; w < words; ++w) {
            const int32_t length = 1 + int32_t(random() % 9);
            std::string word;
            for (int32_t c = 0; c < length; ++c)
                word += char('a' + random() % 26);
            const std::string separator = w + 1 < words ? std::string(1 + random() % 2, ' ') : "";
            plain += word + separator;
            // Never just before a blank, where a tag takes the extra pixel
            // off a broken line's width.
            const size_t cut = word.size() > 1 ? 1 + random() % (word.size() - 1) : 0;
            // "[/I]" closes a style that was never opened, so it changes nothing but the indices.
            // The cut is from 1 to size - 1, which puts the tag inside the word; a word of one
            // letter gets it in front.
            marked += word.substr(0, cut) + "[/I]" + word.substr(cut) + separator;
        }
        const double scale = round % 3 == 0 ? 2.0 : 1.0;
        // Widths run from 30 to 179 pixels and words up to 9 letters, or 180 pixels at scale 2, so
        // some words are longer than their line.
        const double width = 30.0 + double(random() % 150);
        SCOPED_TRACE(plain + " | " + marked + " width " + std::to_string(width) + " scale " + std::to_string(scale));
        setScale(scale);
        wrapper->setWidth(width);
        // Both texts are laid out together as paragraphs 0 and 1, so they share the width, scale
        // and alignment.
        layOutParagraphs({plain, marked});
        ASSERT_EQ(lineCount(0), lineCount(1));
        for (int32_t l = 0; l < lineCount(0); ++l) {
            const CTextWrapper::CLine& a = line(0, l);
            const CTextWrapper::CLine& b = line(1, l);
            EXPECT_EQ(shown(a), shown(b)) << "line " << l;
            EXPECT_EQ(a.width, b.width) << "line " << l;
            EXPECT_EQ(a.x, b.x) << "line " << l;
            EXPECT_EQ(a.blankExtra, b.blankExtra) << "line " << l;
            ASSERT_EQ(a.runs.count(), b.runs.count());
            for (int32_t r = 0; r < a.runs.count(); ++r) {
                EXPECT_EQ(a.runs[r].advance, b.runs[r].advance);
                EXPECT_EQ(a.runs[r].isBlank, b.runs[r].isBlank);
                EXPECT_EQ(a.runs[r].shiftY, b.runs[r].shiftY);
            }
        }
    }
}

TEST_F(TextLayoutTest, TextAfterARuleMovesToTheNextLineUnmarked)
{
    wrapper->setWrapped(true);
    wrapper->setAlignment(CTextWrapper::Alignment::Right);
    wrapper->setWidth(50.0);
    // The seven letters need 70 of 50 pixels and move down at the blank after the rule. The rule
    // mark must stay behind: a line that holds the rule gets x 0.
    layOut("[IMG=is.button#HR] abcdefg");
    ASSERT_EQ(lineCount(), 2);
    EXPECT_EQ(line(0, 0).x, 0.0);
    EXPECT_EQ(shown(line(0, 1)), "abcdefg");
    for (const CTextWrapper::CRun& run : line(0, 1).runs)
        EXPECT_EQ(run.isRule, 0);
    // The result is -22. Right alignment does not clamp, so a word wider than the line starts left
    // of it.
    EXPECT_EQ(line(0, 1).x, 50.0 - 70.0 - 2.0);
}

TEST_F(TextLayoutTest, UnwrappedTextBreaksOnlyAtLineFeeds)
{
    // The width of 30 plays no part without wrapping. The line feed is at 14, so "x" starts at 15,
    // and the first line gets no extra pixel.
    wrapper->setWidth(30.0);
    layOut("abcd abcd abcd\nx");
    expectLines({{0, "abcd abcd abcd", 140.0}, {15, "x", 10.0}});
}

TEST_F(TextLayoutTest, TheLastCharacterOfALineIsRoundedAndTheOthersFloored)
{
    // 20 layer pixels at scale 1.25: 12.5 pixels.
    setScale(1.25);
    layOut("ab\nc");
    ASSERT_EQ(lineCount(), 2);
    // 12.5 is floored to 12 for "a" and rounded to 13 for "b", which ends its line. The sum of 25
    // is the exact width of two characters, and "c", alone on its line, counts as a last character
    // too.
    EXPECT_EQ(line(0, 0).runs[0].advance, 12.0);
    EXPECT_EQ(line(0, 0).runs[1].advance, 13.0);
    EXPECT_EQ(line(0, 1).runs[0].advance, 13.0);
    EXPECT_EQ(line(0, 0).width, 25.0);
}

TEST_F(TextLayoutTest, WrappedTextWithoutRoomHasNoLines)
{
    wrapper->setWrapped(true);
    wrapper->setWidth(0.5);
    // The empty paragraph gets no line either, though with room it would have an empty one. The
    // text still reports the height of one base line.
    layOutParagraphs({"abc", ""});
    EXPECT_EQ(lineCount(0), 0);
    EXPECT_EQ(lineCount(1), 0);
    EXPECT_TRUE(wrapper->lineIndex.isEmpty());
    EXPECT_NEAR(wrapper->textHeight, kBaseLine, kTolerance);
    EXPECT_EQ(wrapper->textWidth, 0.0);
    // Insets take from the room too.
    wrapper->setWidth(20.0);
    // 20 - 10 - 9.5 leaves the same 0.5 as before. The insets are written as fields, with no
    // setter to mark the layout, so the remeasure is requested by hand.
    wrapper->insets.left = 10.0;
    wrapper->insets.right = 9.5;
    wrapper->requestRemeasure();
    wrapper->updateLayout();
    EXPECT_EQ(lineCount(0), 0);
}

TEST_F(TextLayoutTest, AStyleCarriesOverTheBreakAsItWasAtTheBlank)
{
    wrapper->setWrapped(true);
    wrapper->setWidth(75.0);
    // The line overflows at "g" (80 of 75 pixels), after "[/B]" was already read. The break goes
    // back to the blank, so the style must go back as well: "d" and "e" keep the slot from inside
    // "[B]", and only "fgh" has the later one.
    layOut("[B]abc de[/B]fgh");
    expectLines({{0, "abc", 31.0}, {7, "defgh", 50.0}});
    EXPECT_EQ(slots(line(0, 1)), (std::vector<int32_t>{0, 0, 3, 3, 3}));
}

TEST_F(TextLayoutTest, APictureRaisesItsLineAndABreakBeforeItRestoresTheHeight)
{
    layOut("a[IMG=is.button#Tall]b");
    const CTextWrapper::CLine& tall = line(0, 0);
    // 48 layer pixels at layer scale 2: 24 pixels.
    EXPECT_EQ(tall.naturalHeight, 24.0);
    // Half the picture plus half the font height of 10.5, less the ascent of 14.4971, gives about
    // 2.75 more room above the text.
    EXPECT_NEAR(tall.topOffset, 12.0 + 5.25 - 14.5 * 0.9998, kTolerance);
    EXPECT_EQ(tall.runs[1].advance, 4.0);
    EXPECT_NEAR(tall.runs[1].shiftY, kBaseLine * 0.5 - 12.0, kTolerance);
    EXPECT_EQ(tall.runs[0].shiftY, 14.0);

    wrapper->setWrapped(true);
    wrapper->setWidth(100.0);
    // The picture raises the line while it is still on it: 60 + 4 pixels, then letters until "e"
    // overflows at 104. The break at the blank moves the picture down, so the first line has to
    // return to the height and offset it had before.
    layOut("abcde [IMG=is.button#Tall]bcdefgh");
    ASSERT_EQ(lineCount(), 2);
    EXPECT_NEAR(line(0, 0).naturalHeight, kBaseLine, kTolerance);
    EXPECT_EQ(line(0, 0).topOffset, 0.0);
    EXPECT_EQ(line(0, 1).naturalHeight, 24.0);
    EXPECT_EQ(line(0, 1).firstChar, 6u);
}

TEST_F(TextLayoutTest, LinesAreAlignedByTheAlignment)
{
    using A = CTextWrapper::Alignment;
    struct Case {
        A alignment;
        double scale;
        const char* text;
        double x;
    };
    // Centring uses the full width and ignores the insets: (200 - 20) / 2 = 90. Right alignment
    // keeps a gap of 2 pixels that grows with the scale, while the inset of 3 does not. An
    // unbroken justified line is placed as a left-aligned one.
    const Case cases[] = {
        {A::Centre, 1.0, "", 100.0},
        {A::Centre, 1.0, "ab", 90.0},
        {A::Left, 1.0, "ab", 5.0},
        {A::Right, 1.0, "ab", 200.0 - 20.0 - 2.0 - 3.0},
        // width - lineWidth - 4 - right inset.
        {A::Right, 2.0, "ab", 200.0 - 40.0 - 4.0 - 3.0},
        {A::Right, 2.0, "", 200.0 - 4.0 - 3.0},
        {A::Justify, 1.0, "ab", 5.0},
        // A line that holds the rule keeps x 0.
        {A::Right, 1.0, CTextMarkup::kSeparator, 0.0},
        {A::Centre, 2.0, CTextMarkup::kSeparator, 0.0},
    };
    wrapper->setWidth(200.0);
    wrapper->insets.left = 5.0;
    wrapper->insets.right = 3.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " alignment " + std::to_string(int(c.alignment)) + " scale " +
                     std::to_string(c.scale));
        wrapper->setAlignment(c.alignment);
        setScale(c.scale);
        layOut(c.text);
        ASSERT_EQ(lineCount(), 1);
        EXPECT_DOUBLE_EQ(line(0, 0).x, c.x);
        EXPECT_EQ(line(0, 0).blankExtra, 0.0);
    }
}

TEST_F(TextLayoutTest, JustifiedBrokenLinesSpreadTheirBlanks)
{
    wrapper->setAlignment(CTextWrapper::Alignment::Justify);
    wrapper->setWrapped(true);
    wrapper->setWidth(120.0);
    // The eleven characters up to "ccc" take 110 + 1 pixels. The blank where the line breaks is
    // not on it, so the 9 left over are shared by two blanks, 4.5 each.
    layOutParagraphs({"aaa bbb ccc ddd eee", "aaa bbb[BR]ccc"});
    ASSERT_EQ(lineCount(0), 2);
    // Two blanks stay on the broken line of width 111.
    EXPECT_EQ(shown(line(0, 0)), "aaa bbb ccc");
    EXPECT_DOUBLE_EQ(line(0, 0).blankExtra, (120.0 - 111.0) / 2.0);
    // The paragraph's last line and lines ended by "[BR]" are not justified.
    EXPECT_EQ(line(0, 1).blankExtra, 0.0);
    EXPECT_EQ(line(1, 0).blankExtra, 0.0);
    EXPECT_EQ(line(1, 1).blankExtra, 0.0);
}

TEST_F(TextLayoutTest, LineHeightsAreWholePixelsWithTheContentCentred)
{
    layOut("a[SUP]b");
    const CTextWrapper::CLine& l = line(0, 0);
    // The natural height of 14.4971 + 3.25 is rounded up to 18, and half of the 0.2529 gained goes
    // above the content, which gives the y of 0.12645.
    EXPECT_NEAR(l.naturalHeight, 17.7471, kTolerance);
    EXPECT_EQ(l.height, 18.0);
    EXPECT_NEAR(l.y, 0.12645, kTolerance);
    // ceil(ascent + descent) - ceil(descent); raised by half the font height.
    EXPECT_EQ(l.runs[0].shiftY, 14.0);
    // 14 less half the font height of 10.5 is 8.75. Only the baseline of the raised run moves; the
    // line's height stays as it is.
    EXPECT_EQ(l.runs[1].shiftY, 8.75);
}

TEST_F(TextLayoutTest, TheLineHeightModifierAddsWholePixelsAboveAndBelow)
{
    // ascent 0 and descent 13.5: a line of natural height 13.5.
    CFontObject* flat = makeFontObject("flat", {3}, 128, 0.0, 13.5, 10.0);
    ASSERT_TRUE(isOk("setFontObject", wrapper->setFontObject(flat)));
    wrapper->setLineHeightModifier(3.0);
    layOut("a");
    const CTextWrapper::CLine& l = line(0, 0);
    EXPECT_EQ(l.naturalHeight, 13.5);
    // m = round(1.5) = 2: ceil(17.5) = 18.
    EXPECT_EQ(l.height, 18.0);
    // The content with its margins is 13.5 + 2 + 2 = 17.5, and half of the 0.5 added by rounding
    // up goes above it. The run moves down by the upper margin of 2 only.
    EXPECT_EQ(l.y, 0.25);
    EXPECT_EQ(l.runs[0].shiftY, 2.0);
}

TEST_F(TextLayoutTest, ParagraphsStackWithTheirSpacingBeforeThem)
{
    wrapper->setParagraphSpacing(4.0);
    layOutParagraphs({"a", "b"});
    EXPECT_EQ(wrapper->getParagraph(0).top, 0.0);
    // A paragraph's top and height leave out the spacing before it. The second starts at 18, and
    // its line lies at 18 + 4 + 0.12645.
    EXPECT_EQ(wrapper->getParagraph(1).top, 18.0);
    EXPECT_EQ(wrapper->getParagraph(1).height, 18.0);
    EXPECT_NEAR(line(1, 0).y, 22.12645, kTolerance);
    EXPECT_EQ(wrapper->textHeight, 40.0);
    EXPECT_EQ(wrapper->textWidth, 10.0);
    // At scale 2 the spacing scales too.
    setScale(2.0);
    wrapper->updateLayout();
    EXPECT_EQ(wrapper->getParagraph(1).top, 36.0);
    // At scale 2 the natural height is 35.4942, so each paragraph is 36 high, with 8 for the
    // spacing between them.
    EXPECT_EQ(wrapper->textHeight, 36.0 + 8.0 + 36.0);
}

TEST_F(TextLayoutTest, TextNotTopAlignedIsCentredInTheAvailableHeight)
{
    wrapper->setTopAligned(CTextWrapper::VerticalAlignment::Centre);
    wrapper->setAvailableHeight(10.0);
    layOut("a");
    // (10 - 18) / 2 = -4: text taller than its room sticks out equally above and below rather than
    // being held at the top.
    EXPECT_EQ(wrapper->alignOffsetY(), -4.0);
    EXPECT_EQ(wrapper->getParagraph(0).top, -4.0);
    EXPECT_NEAR(line(0, 0).y, 0.12645 - 4.0, kTolerance);
    // The index keeps the keys before the offset.
    ASSERT_EQ(wrapper->lineIndex.count(), 1u);
    EXPECT_EQ(wrapper->lineIndex.first()->key, 0.0);

    wrapper->setAvailableHeight(100.0);
    layOutParagraphs({"a", "b"});
    // Two lines of 18 in 100 leave (100 - 36) / 2 = 32, and the second paragraph follows 18 lower.
    EXPECT_EQ(wrapper->getParagraph(0).top, 32.0);
    EXPECT_EQ(wrapper->getParagraph(1).top, 50.0);
    EXPECT_NEAR(line(1, 0).y, 50.12645, kTolerance);
}

TEST_F(TextLayoutTest, TheSeparatorParagraphIsARuleLineOfThePicturesHeight)
{
    wrapper->setAlignment(CTextWrapper::Alignment::Centre);
    wrapper->setWidth(200.0);
    // The paragraph takes the picture's height, not the font's, and ignores the centring. The rule
    // run has no advance, so it adds nothing to the line's width.
    layOut(CTextMarkup::kSeparator);
    ASSERT_EQ(lineCount(), 1);
    const CTextWrapper::CLine& l = line(0, 0);
    // 6 layer pixels at layer scale 2.
    EXPECT_EQ(l.naturalHeight, 3.0);
    EXPECT_EQ(l.height, 3.0);
    EXPECT_EQ(l.x, 0.0);
    EXPECT_EQ(l.topOffset, 0.0);
    ASSERT_EQ(l.runs.count(), 1);
    EXPECT_EQ(l.runs[0].advance, 0.0);
    EXPECT_EQ(l.runs[0].isRule, 1);
    EXPECT_EQ(l.runs[0].shiftY, 0.0);
    EXPECT_EQ(l.runs[0].image, buttons->getImage(0));
    ASSERT_EQ(wrapper->getParagraph(0).colourNames.count(), 1);
    EXPECT_EQ(wrapper->getParagraph(0).colourNames[0], CString("Action"));

    // The rule inside other text keeps the text's line height.
    layOut(std::string("a") + CTextMarkup::kSeparator);
    EXPECT_NEAR(line(0, 0).naturalHeight, kBaseLine, kTolerance);
    EXPECT_EQ(line(0, 0).runs[1].isRule, 1);
}

TEST_F(TextLayoutTest, SettersAndParagraphOperationsOnlyMark)
{
    layOutParagraphs({"a", "b", "c"});
    // `wrapCount` grows with each paragraph wrapped, so an unchanged count proves that the calls
    // below did no layout work.
    const uint64_t wraps = wrapper->wrapCount;
    wrapper->setWrapped(true);
    wrapper->setAlignment(CTextWrapper::Alignment::Right);
    wrapper->setWidth(300.0);
    wrapper->setAvailableHeight(50.0);
    wrapper->setLineHeightModifier(2.0);
    wrapper->setParagraphSpacing(3.0);
    // The texts go from a, b, c to x, b, c, then x, y, b, c; removing index 3 drops "c", and
    // adding puts "z" in its place. The index passed to each call counts the changes made before
    // it.
    wrapper->setParagraphText(0, CString("x"));
    wrapper->insertParagraph(1, CString("y"));
    wrapper->removeParagraph(3);
    wrapper->addParagraph(CString("z"));
    wrapper->setActiveParagraph(1);
    EXPECT_EQ(wrapper->wrapCount, wraps);
    // The old lines stay readable until the next update, even though the paragraph's text is
    // already "x".
    EXPECT_EQ(shown(line(0, 0)), "a");
    wrapper->updateLayout();
    EXPECT_GT(wrapper->wrapCount, wraps);
    EXPECT_EQ(shown(line(0, 0)), "x");
    EXPECT_EQ(shown(line(1, 0)), "y");
    EXPECT_EQ(shown(line(3, 0)), "z");
}

TEST_F(TextLayoutTest, UpdateLayoutWrapsOnlyWhatIsMarked)
{
    layOutParagraphs({"a", "b", "c"});
    // The count includes the update, so marks left from earlier would be charged to the change.
    // That is why `updateLayout` is called on its own after wrapping is turned on and after the
    // alignment is changed.
    const auto wrapsOf = [&](const auto& change) {
        const uint64_t before = wrapper->wrapCount;
        change();
        wrapper->updateLayout();
        return wrapper->wrapCount - before;
    };
    EXPECT_EQ(wrapsOf([] {}), 0u);
    EXPECT_EQ(wrapsOf([&] { wrapper->setParagraphText(1, CString("bb")); }), 1u);
    // The same text again is no change: the call returns false and marks nothing, unlike a new
    // text, which costs one wrap.
    EXPECT_EQ(wrapsOf([&] { EXPECT_FALSE(wrapper->updateParagraphText(1, CString("bb"))); }), 0u);
    EXPECT_EQ(wrapsOf([&] { wrapper->setParagraphSpacing(2.0); }), 0u);
    // Left-aligned and unwrapped, a line starts at the inset at any width.
    EXPECT_EQ(wrapsOf([&] { wrapper->setWidth(100.0); }), 0u);
    wrapper->setWrapped(true);
    wrapper->updateLayout();
    EXPECT_EQ(wrapsOf([&] { wrapper->setWidth(123.0); }), 3u);
    // Within the relative tolerance a width is no change.
    EXPECT_EQ(wrapsOf([&] { wrapper->setWidth(std::nextafter(123.0, 200.0)); }), 0u);
    EXPECT_EQ(wrapsOf([&] { wrapper->requestRemeasure(); }), 3u);
    // Top-aligned text does not depend on the available height.
    EXPECT_EQ(wrapsOf([&] { wrapper->setAvailableHeight(40.0); }), 0u);
    wrapper->setTopAligned(CTextWrapper::VerticalAlignment::Centre);
    wrapper->updateLayout();
    EXPECT_EQ(wrapsOf([&] { wrapper->setAvailableHeight(60.0); }), 3u);
    // Spacing moves the lines without a wrap.
    EXPECT_EQ(wrapper->getParagraph(1).top, (60.0 - 3 * 18.0 - 2 * 2.0) * 0.5 + 18.0);
}

TEST_F(TextLayoutTest, AScaleChangeRewrapsEverythingAtTheNewMetrics)
{
    layOutParagraphs({"a", "b"});
    const uint64_t wraps = wrapper->wrapCount;
    setScale(2.0);
    // The scale is noticed by the update, not when it is set, and both paragraphs are wrapped
    // once.
    wrapper->updateLayout();
    EXPECT_EQ(wrapper->wrapCount - wraps, 2u);
    EXPECT_DOUBLE_EQ(wrapper->ascent, 14.5 * 2.0 * 0.9998);
    EXPECT_EQ(wrapper->descent, 6.5);
    EXPECT_EQ(wrapper->fontHeight, 21.0);
    EXPECT_EQ(wrapper->lastScale, 2.0);
    EXPECT_EQ(line(1, 0).runs[0].advance, 20.0);
    EXPECT_EQ(wrapper->getParagraph(1).top, 36.0);
}

TEST_F(TextLayoutTest, ARemeasureWithoutARegularFontStaysPending)
{
    CTextWrapper bare(window);
    bare.addParagraph(CString("a"));
    // There is no font to measure, so the request must outlive this update. If the flag were
    // cleared here, the font set later would find nothing left to do.
    bare.requestRemeasure();
    bare.updateLayout();
    EXPECT_TRUE(bare.remeasure);
    EXPECT_EQ(bare.ascent, 0.0);
    // The paragraph was wrapped from the dirty list, with nothing to place.
    ASSERT_EQ(bare.getParagraph(0).lines.count(), 1);
    EXPECT_EQ(bare.getParagraph(0).lines[0]->runs.count(), 0);
    CStringArray dump;
    bare.dumpLayout(dump);
    EXPECT_TRUE(dump.isEmpty());

    ASSERT_TRUE(isOk("setFontObject", bare.setFontObject(base)));
    bare.updateLayout();
    EXPECT_FALSE(bare.remeasure);
    // The same paragraph, wrapped again with the font, now has the run for "a" that could not be
    // placed before.
    EXPECT_EQ(bare.getParagraph(0).lines[0]->runs.count(), 1);
}

TEST_F(TextLayoutTest, AnEmptyTextGetsOneEmptyParagraphUnlessAllowed)
{
    // The update adds the paragraph itself, so readers can count on a first line.
    wrapper->updateLayout();
    ASSERT_EQ(wrapper->getParagraphCount(), 1);
    EXPECT_EQ(lineCount(), 1);
    wrapper->clearParagraphs();
    wrapper->allowNoParagraphs = true;
    wrapper->updateLayout();
    EXPECT_EQ(wrapper->getParagraphCount(), 0);
    EXPECT_TRUE(wrapper->lineIndex.isEmpty());
    // Even with no paragraph the height is that of one base line, not zero.
    EXPECT_NEAR(wrapper->textHeight, kBaseLine, kTolerance);
}

TEST_F(TextLayoutTest, TheLineIndexAndLinksFollowTextOrder)
{
    // Two, one and three lines: the empty paragraph has a line of its own, and the links run
    // across paragraph ends without a gap.
    layOutParagraphs({"a[BR]b", "", "c\nd\ne"});
    const std::vector<const CTextWrapper::CLine*> indexed = indexedLines();
    ASSERT_EQ(indexed.size(), 6u);
    const std::vector<std::string> texts = {"a", "b", "", "c", "d", "e"};
    const CTextWrapper::CLine* expectedPrev = nullptr;
    for (size_t i = 0; i < indexed.size(); ++i) {
        EXPECT_EQ(shown(*indexed[i]), texts[i]);
        EXPECT_EQ(indexed[i]->prev, expectedPrev);
        EXPECT_EQ(indexed[i]->next, i + 1 < indexed.size() ? indexed[i + 1] : nullptr);
        expectedPrev = indexed[i];
    }
}

TEST_F(TextLayoutTest, TheLineIndexFollowsMoreFewerAndCoincidingLines)
{
    const auto indexedTexts = [&] {
        std::vector<std::string> texts;
        for (const CTextWrapper::CLine* l : indexedLines())
            texts.push_back(shown(*l));
        return texts;
    };
    layOutParagraphs({"a", "b"});
    // One paragraph grows from one line to three and then shrinks to one, so the entries of the
    // paragraph below must move to new keys without leaving old ones behind.
    wrapper->setParagraphText(0, CString("a\nc\nd"));
    wrapper->updateLayout();
    EXPECT_EQ(indexedTexts(), (std::vector<std::string>{"a", "c", "d", "b"}));
    wrapper->setParagraphText(0, CString("x"));
    wrapper->updateLayout();
    EXPECT_EQ(indexedTexts(), (std::vector<std::string>{"x", "b"}));

    // Lines of height 0 share one key: the later line replaces the earlier.
    CFontObject* none = makeFontObject("none", {3}, 128, 0.0, 0.0, 0.0);
    ASSERT_TRUE(isOk("setFontObject", wrapper->setFontObject(none)));
    wrapper->setParagraphText(0, CString("p\nq"));
    wrapper->updateLayout();
    EXPECT_EQ(indexedTexts(), (std::vector<std::string>{"b"}));
    // The replaced lines still belong to their paragraph and are only absent from the index. With
    // real heights the keys differ again and all three return.
    ASSERT_TRUE(isOk("setFontObject", wrapper->setFontObject(base)));
    wrapper->updateLayout();
    EXPECT_EQ(indexedTexts(), (std::vector<std::string>{"p", "q", "b"}));
}

TEST_F(TextLayoutTest, AFontReplacedInItsObjectIsUsedAfterSetFontObject)
{
    layOut("a");
    auto* font = new CFont();
    font->setImage('a', solidGlyph(8, 16, 0, -14, 40.0));
    font->ascent = kAscent;
    font->descent = kDescent;
    font->height = kHeight;
    base->setStyleFont(CFontObject::Style::kRegular, font);
    // The wrapper already holds this very object, so an equal pointer must not count as no change;
    // only this call tells it that the font inside is another one.
    ASSERT_TRUE(isOk("setFontObject", wrapper->setFontObject(base)));
    wrapper->updateLayout();
    EXPECT_EQ(line(0, 0).runs[0].image, font->getImage('a'));
    // The new glyph is 40 layer pixels wide, which is 20 at layer scale 2, where the old one gave
    // 10.
    EXPECT_EQ(line(0, 0).runs[0].advance, 20.0);
}

TEST_F(TextLayoutTest, NoLineThatIsGoneStaysReachableAfterALayout)
{
    // Under AddressSanitizer any read of a destroyed line fails the test.
    wrapper->setWrapped(true);
    wrapper->setWidth(100.0);
    layOutParagraphs({"abcd abcd abcd", "x[BR]y", "abcd abcd abcd"});
    ASSERT_EQ(indexedLines().size(), 6u);
    wrapper->removeParagraph(1);
    wrapper->updateLayout();
    // Removing the middle paragraph takes two of the six lines, and the paragraph after it moves
    // from number 2 to 1, so the numbers stored in its lines have to follow.
    std::vector<const CTextWrapper::CLine*> indexed = indexedLines();
    ASSERT_EQ(indexed.size(), 4u);
    // The links are a second way to reach a line besides the index. The walk checks that the
    // neighbours of the removed lines were joined to each other.
    for (const CTextWrapper::CLine* l = indexed.front(); l != nullptr; l = l->next)
        EXPECT_GE(wrapper->getParagraph(int32_t(l->paragraph)).lines.indexOf(const_cast<CTextWrapper::CLine*>(l)), 0);

    // A new text, a rewrap and a removal of the last paragraph together.
    wrapper->setParagraphText(0, CString("z"));
    wrapper->insertParagraph(0, CString("new"));
    wrapper->removeParagraph(2);
    wrapper->updateLayout();
    indexed = indexedLines();
    ASSERT_EQ(indexed.size(), 2u);
    EXPECT_EQ(shown(*indexed[0]), "new");
    EXPECT_EQ(shown(*indexed[1]), "z");
    // The line that followed "z" was destroyed, so a link that was not reset would point at freed
    // memory.
    EXPECT_EQ(indexed[1]->next, nullptr);

    wrapper->allowNoParagraphs = true;
    wrapper->clearParagraphs();
    wrapper->updateLayout();
    EXPECT_TRUE(wrapper->lineIndex.isEmpty());
}

TEST_F(TextLayoutTest, TheDumpStartsWithTheScaledMetrics)
{
    CStringArray dump;
    // No layout is run here first, and the dump still shows a height of 18: it brings the layout
    // up to date itself, which gives the empty text its one paragraph.
    wrapper->dumpLayout(dump);
    ASSERT_GE(dump.count(), 7);
    const std::vector<std::string> head = {
        "FontAscent 14.50",
        "FontDescent 3.25",
        "FontHeight 10.50",
        "LineHeightModifier 0.00 (original 0.00, winscale 1.00)",
        "TextSize 0.00 x 18.00",
        "AvailableHeight 0.00",
        "AlignOffsetY 0.00",
    };
    for (size_t i = 0; i < head.size(); ++i)
        EXPECT_EQ(dump[int32_t(i)].toStdString(), head[i]);

    setScale(2.0);
    wrapper->setLineHeightModifier(1.5);
    dump.clear();
    wrapper->dumpLayout(dump);
    EXPECT_EQ(dump[0].toStdString(), "FontAscent 28.99");
    // 1.5 at scale 2 is 3, half of which rounds to 2, and 2 above plus 2 below make 4. The
    // original value is kept beside it unscaled.
    EXPECT_EQ(dump[3].toStdString(), "LineHeightModifier 4.00 (original 1.50, winscale 2.00)");
}

TEST_F(TextLayoutTest, TheDumpOfASmallLayoutMatchesItsGolden)
{
    wrapper->setTopAligned(CTextWrapper::VerticalAlignment::Centre);
    wrapper->setAvailableHeight(30.0);
    wrapper->setParagraphSpacing(2.5);
    wrapper->setLineHeightModifier(1.0);
    wrapper->setWrapped(true);
    wrapper->setWidth(50.0);
    // The three paragraphs bring raised text, a picture with a colour name and the rule into one
    // dump, together with wrapping, spacing, a modifier and a vertical offset.
    layOutParagraphs({"ab[SUP]c[/SUP] de", "x[IMG=is.button#Arrow:Action]", CTextMarkup::kSeparator});
    CStringArray dump;
    wrapper->dumpLayout(dump);
    std::string text;
    for (const CString& l : dump)
        text += l.toStdString() + "\n";
    // The whole text is compared, so a change to the dump's format fails here just as a change in
    // the layout does. On failure the new dump is printed.
    EXPECT_TRUE(matchesGoldenText("text-wrapper-layout.txt", text)) << text;
}

} // namespace
} // namespace zel::test
