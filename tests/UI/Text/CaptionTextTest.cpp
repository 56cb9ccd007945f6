// Caption texts: their markup, measuring, glyph layout with outline passes,
// and drawing, over the text wrapper's fixture fonts and button set, with
// the bare root view of the fixture window as the owner.

#include "Graphics/CFont.h"
#include "UI/Text/CCaptionText.h"
#include "UI/Views/CViewColors.h"
#include "support/LogCapture.h"
#include "support/TestTile.h"
#include "TextWrapperFixture.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {
namespace {

// The tests work on one caption and follow it through three steps: parseCaptionMarkup turns the
// text item by item into glyph layers and colour names, measureCaptionText works out its width and
// height, and layoutCaptionGlyphs fills its glyph list with positions and colours. The measured
// size is kept in the caption, so a test that checks positions sets alignment and scale first,
// then calls setText, which measures, and only then lays out. Expected positions are whole pixels
// worked out from the fixture fonts' advances.
class CaptionTextTest : public TextWrapperTest {
protected:
    void SetUp() override
    {
        // Has to run first, since the base font object and the window assigned below come from the
        // parent fixture.
        TextWrapperTest::SetUp();
        caption.fontObject = base;
        caption.owner = window;
    }

    // "a" and "b" of advances 15.0 and 15.3 layer pixels at layer scale 2,
    // ascent 10 and descent 3: the glyphs' rounding shows in their sum.
    CFontObject* makeMeasuringFont()
    {
        auto* object = static_cast<CFontObject*>(add(shared, CFontObject::kTag, "measuring"));
        auto* font = new CFont();
        // Both images are 8 wide while their advances are about 15, so a measurement that used
        // image widths would give 4 + 4 = 8 instead of 15.
        font->setImage('a', solidGlyph(8, 16, 0, -14, 15.0));
        font->setImage('b', solidGlyph(8, 16, 0, -14, 15.3));
        font->ascent = 10.0;
        font->descent = 3.0;
        object->setStyleFont(CFontObject::Style::kRegular, font);
        return object;
    }

    // Stores the size in the caption's own textWidth and textHeight, ready for the layout. Call it
    // again after a change of scale, or the stored size still belongs to the old one.
    void setText(const std::string& text)
    {
        caption.text = CString::fromUtf8(text);
        measureCaptionText(caption, caption.textWidth, caption.textHeight, false);
    }

    // Fresh for each test, but settings made in one round of a loop carry over to the next.
    CCaptionText caption;
};

TEST_F(CaptionTextTest, FindCaptionCharNeverLooksPastTheText)
{
    // The text is four characters long, so a start at 4 is just at its end and a start at 9 is
    // well beyond it; both must give -1.
    const CString text("a]b]");
    EXPECT_EQ(findCaptionChar(text, ']', 0), 1);
    EXPECT_EQ(findCaptionChar(text, ']', 2), 3);
    EXPECT_EQ(findCaptionChar(text, ']', 4), -1);
    EXPECT_EQ(findCaptionChar(text, ']', 9), -1);
    EXPECT_EQ(findCaptionChar(text, '#', 0), -1);
}

// Every item of a text, parsed as the layout does: "c" for a character
// glyph, "[set#image:colour]" for a picture (its image's width), "-" for an
// item without glyph, and the log lines written.
struct ParsedCaption {
    std::string items;
    std::vector<std::string> log;
};

ParsedCaption parseAll(const CFont& font, const std::string& utf8)
{
    // Must exist before the first parse, so that the lines written by the parser and by the image
    // lookup are both collected.
    LogCapture capture;
    ParsedCaption parsed;
    const CString text = CString::fromUtf8(utf8);
    // parseCaptionMarkup moves the index to the last character of the item it read, and the loop's
    // increment steps past it. In "[B]x" the index goes from 0 to 2, and the next item is the "x"
    // at 3.
    for (int32_t index = 0; index < int32_t(text.length()); ++index) {
        CImageLayer* glyph = nullptr;
        CString colourName;
        // Keeps the item's first position, as the call below may move the index.
        const int32_t at = index;
        parseCaptionMarkup(text, font, index, glyph, colourName);
        // The order of these tests matters: an item without glyph has to be caught before its
        // layer's width is read. A picture is told from a character by its colour name, which is
        // set even when the tag gives none ("Text").
        if (glyph == nullptr)
            parsed.items += "-";
        else if (colourName.isEmpty())
            parsed.items += char(text[uint32_t(at)]);
        else
            parsed.items += "[" + std::to_string(glyph->width) + ":" + colourName.toStdString() + "]";
    }
    parsed.log = capture.texts;
    return parsed;
}

TEST_F(CaptionTextTest, MarkupShowsPicturesAndSkipsMalformedItemsWithOneLogLine)
{
    const CFont& font = *base->getFont(CFontObject::Style::kRegular);
    struct Case {
        const char* text;
        const char* items;
        bool logged;
        // What the image lookup itself writes.
        const char* lookupLog = nullptr;
    };
    // A malformed tag yields one item without glyph. If it is closed, parsing goes on after its
    // "]", so "[B]x" gives "-x"; if it is not, the rest of the text is swallowed, so "a[b" gives
    // "a-" and the "b" is never shown.
    const Case cases[] = {
        {"Gain [IMG=is.button#Arrow:Action] dB", "Gain [16:Action] dB", false},
        {"[IMG=is.button#X]", "[12:Text]", false},
        // An unknown image takes the set's first image.
        {"[IMG=is.button#Nothing:Action]", "[40:Action]", false, "Range not found <Nothing>"},
        {"[B]x", "-x", true},
        {"[IMG=nohash]x", "-x", true},
        {"a[b", "a-", true},
        // Ends of the text inside the tag: nothing is read past it.
        {"[IMG=", "-", true},
        {"[IMG=is.button#", "-", true},
        {"[IMG=is.button#X:", "-", true},
        {"x[IMG", "x-", true},
        // A ":" after the tag's "]" is text, not the tag's colour.
        {"[IMG=is.button#X]a:b", "[12:Text]a:b", false},
    };
    for (const Case& c : cases) {
        const ParsedCaption parsed = parseAll(font, c.text);
        EXPECT_EQ(parsed.items, c.items) << c.text;
        if (c.logged) {
            // Stops the test here unless there is exactly one line, because the next check reads
            // the first entry. That line quotes the whole caption, not just the bad tag.
            ASSERT_EQ(parsed.log.size(), 1u) << c.text;
            EXPECT_EQ(parsed.log[0], std::string("Errors in caption: ") + c.text) << c.text;
        } else {
            EXPECT_EQ(parsed.log, c.lookupLog != nullptr ? std::vector<std::string>{c.lookupLog}
                                                         : std::vector<std::string>{})
                    << c.text;
        }
    }
}

TEST_F(CaptionTextTest, CodesWithoutGlyphFallBackToImage164OrTakeNoRoom)
{
    // Image 200 is missing from the base font, which has an image 164; the
    // small font has neither.
    for (auto [object, expected] : {std::pair{base, 164}, std::pair{small, -1}}) {
        const CFont& font = *object->getFont(CFontObject::Style::kRegular);
        const CString text = CString::fromCodePoints(std::vector<uint32_t>{200}.data(), 1);
        int32_t index = 0;
        CImageLayer* glyph = nullptr;
        CString colourName;
        parseCaptionMarkup(text, font, index, glyph, colourName);
        // An expected value of -1 stands for no glyph at all, which the comparison below turns
        // into a null pointer.
        const CImage* image = expected >= 0 ? font.getImage(expected) : nullptr;
        // Compares pointers: the parser must return the font's own first layer of the image, not a
        // copy.
        EXPECT_EQ(glyph, image != nullptr ? image->layers[0] : nullptr);
        EXPECT_TRUE(colourName.isEmpty());
    }
}

TEST_F(CaptionTextTest, MeasuringRoundsOnlyTheLastGlyph)
{
    caption.fontObject = makeMeasuringFont();
    caption.text = CString("ab");
    double width = 0.0, height = 0.0;
    // Inverse layer scale 0.5: floor(7.5) + round(7.65).
    measureCaptionText(caption, width, height, false);
    EXPECT_DOUBLE_EQ(width, 15.0);
    EXPECT_DOUBLE_EQ(height, 13.0);
    // With the last argument true the final glyph is not rounded: floor(7.5) + 7.65 = 14.65. The
    // earlier glyph is still floored, otherwise the sum would be 15.15.
    measureCaptionText(caption, width, height, true);
    EXPECT_DOUBLE_EQ(width, 14.65);
    // At scale 2 the factor is 0.5 x 2 = 1, so the width is floor(15.0) + round(15.3) = 30 and the
    // height is 13 x 2 = 26.
    caption.scale = 2.0;
    measureCaptionText(caption, width, height, false);
    EXPECT_DOUBLE_EQ(width, 15.0 + 15.0);
    EXPECT_DOUBLE_EQ(height, 26.0);
}

TEST_F(CaptionTextTest, PicturesAddTheirWidthAndMayRaiseTheHeight)
{
    double width = 0.0, height = 0.0;
    // Arrow: 16 x 16 layer pixels at layer scale 2 -> 8 x 8; "a" 10 wide.
    caption.text = CString::fromUtf8("a[IMG=is.button#Arrow]");
    measureCaptionText(caption, width, height, false);
    EXPECT_DOUBLE_EQ(width, 10.0 + 8.0);
    // The picture is 8 high, less than the font's 17.75, so the font still decides the height.
    EXPECT_DOUBLE_EQ(height, kAscent + kDescent);
    // Tall: 8 x 48 -> 4 x 24, above the font's 17.75.
    caption.text = CString::fromUtf8("[IMG=is.button#Tall]");
    measureCaptionText(caption, width, height, false);
    EXPECT_DOUBLE_EQ(width, 4.0);
    EXPECT_DOUBLE_EQ(height, 24.0);
}

TEST_F(CaptionTextTest, EmptyTextsAndMissingFonts)
{
    // Starting from 1 shows that the zeros are written by the call and not just left over.
    double width = 1.0, height = 1.0;
    measureCaptionText(caption, width, height, false);
    EXPECT_EQ(width, 0.0);
    EXPECT_EQ(height, 0.0);
    // A leftover glyph makes the difference visible: laying out an empty text succeeds and clears
    // the list, whereas the missing font further down makes the layout fail and leaves the list as
    // it was.
    caption.glyphs.add(CCaptionGlyph{});
    EXPECT_TRUE(layoutCaptionGlyphs(caption));
    EXPECT_TRUE(caption.glyphs.isEmpty());

    caption.text = CString("ab");
    caption.glyphs.add(CCaptionGlyph{});
    caption.fontObject = nullptr;
    measureCaptionText(caption, width, height, false);
    EXPECT_EQ(width, 0.0);
    EXPECT_EQ(height, 0.0);
    EXPECT_FALSE(layoutCaptionGlyphs(caption));
    EXPECT_EQ(caption.glyphs.count(), 1);
}

TEST_F(CaptionTextTest, OutlinePassesComeFirstInTheirOrder)
{
    setText("i");
    // Gives each glyph's offset from the last one, which is the text itself, so the expected
    // values do not depend on where the caption stands.
    const auto offsets = [&]() {
        std::vector<std::pair<int32_t, int32_t>> result;
        for (const CCaptionGlyph& g : caption.glyphs)
            result.emplace_back(g.x - caption.glyphs[caption.glyphs.count() - 1].x,
                                g.y - caption.glyphs[caption.glyphs.count() - 1].y);
        return result;
    };
    ASSERT_TRUE(layoutCaptionGlyphs(caption));
    EXPECT_EQ(caption.glyphs.count(), 1);

    // Giving the outline a colour slot turns the extra passes on; the layout above, without one,
    // made a single glyph.
    caption.outlineColourSlot = 1;
    caption.scale = 2.0;
    setText("i");
    ASSERT_TRUE(layoutCaptionGlyphs(caption));
    // (0.75, 0.75) snaps to (1, 1), (1.5, 1.5) to (2, 2).
    const std::vector<std::pair<int32_t, int32_t>> atScale2 = {{-1, 0}, {0, -1}, {1, 0}, {0, 1},
                                                                {1, 1},  {2, 2},  {0, 0}};
    EXPECT_EQ(offsets(), atScale2);
    // The six outline glyphs take the colour of slot 1, and the text drawn last, over them, takes
    // slot 0.
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(caption.glyphs[i].color, window->getSlotColor(1)) << i;
    EXPECT_EQ(caption.glyphs[6].color, window->getSlotColor(0));

    caption.scale = 1.0;
    setText("i");
    ASSERT_TRUE(layoutCaptionGlyphs(caption));
    // One pass fewer than at scale 2: five outline glyphs and the text itself.
    EXPECT_EQ(caption.glyphs.count(), 6);
}

TEST_F(CaptionTextTest, PicturesTakeTheirPaletteColourAndSitInTheMiddleOfTheBox)
{
    CDynamicPalette* palette = window->getColors()->getPalette();
    ASSERT_NE(palette, nullptr);
    caption.boxHeight = 40.0;
    for (const char* alignment : {"top", "center", "bottom"}) {
        caption.vAlign = std::string(alignment) == "center" ? CCaptionText::kAlignCenter
                         : std::string(alignment) == "bottom" ? CCaptionText::kAlignEnd
                                                               : CCaptionText::kAlignStart;
        setText("Gain [IMG=is.button#Arrow:Action] dB");
        ASSERT_TRUE(layoutCaptionGlyphs(caption));
        // Five characters in "Gain ", one picture and three characters in " dB" make nine glyphs,
        // which puts the picture at index 5.
        ASSERT_EQ(caption.glyphs.count(), 9) << alignment;
        const CCaptionGlyph& picture = caption.glyphs[5];
        // 8 x 8 pixels centred in a 40-pixel box, whatever the alignment.
        EXPECT_EQ(picture.y, 16) << alignment;
        // Five characters of 10 pixels come before the picture, and the text after it goes on at
        // 50 + 8 = 58.
        EXPECT_EQ(picture.x, 50) << alignment;
        EXPECT_EQ(caption.glyphs[6].x, 58) << alignment;
        EXPECT_EQ(picture.color, palette->findColor(CString("Action"), 0.0)) << alignment;
        EXPECT_EQ(caption.glyphs[0].color, window->getSlotColor(0)) << alignment;
    }
    // A picture whose tag names no colour is drawn in the text's own colour, slot 0.
    setText("[IMG=is.button#X]");
    ASSERT_TRUE(layoutCaptionGlyphs(caption));
    ASSERT_EQ(caption.glyphs.count(), 1);
    EXPECT_EQ(caption.glyphs[0].color, window->getSlotColor(0));
}

TEST_F(CaptionTextTest, AlignmentPlacesTheTextInItsBox)
{
    caption.left = 10.0;
    caption.top = 5.0;
    caption.boxWidth = 100.0;
    caption.boxHeight = 30.0;
    // The two right-hand distances count differently: the gap is multiplied by the total scale,
    // the inset is taken as it is.
    caption.rightGap = 2.0;
    caption.rightInset = 3.0;
    struct Case {
        uint32_t hAlign;
        const char* text;
        int32_t firstX;
    };
    setScale(2.0);
    // "abc" is 30 wide. Centred, it starts (100 - 30) / 2 = 35 into the box, and the right-hand
    // distances play no part. The twelve letters are 120 wide, so plain centring would start them
    // at 10 - 10 = 0, left of the box.
    const Case cases[] = {
        {CCaptionText::kAlignStart, "abc", 10},
        // Ends 2 x total scale 2 + 3 before the box's right edge: 110 - 7.
        {CCaptionText::kAlignEnd, "abc", 103 - 30},
        {CCaptionText::kAlignCenter, "abc", 10 + 35},
        // Wider than its box: starts at the box's left edge.
        {CCaptionText::kAlignCenter, "abcdefghijkl", 10},
    };
    for (const Case& c : cases) {
        caption.hAlign = c.hAlign;
        setText(c.text);
        ASSERT_TRUE(layoutCaptionGlyphs(caption));
        ASSERT_FALSE(caption.glyphs.isEmpty());
        EXPECT_EQ(caption.glyphs[0].x, c.firstX) << c.text << " " << c.hAlign;
        EXPECT_EQ(caption.glyphs[1].x, c.firstX + 10) << c.text;
    }
}

TEST_F(CaptionTextTest, BaselineFollowsTheVerticalAlignmentSnappedToPixels)
{
    caption.top = 0.0;
    caption.boxHeight = 30.0;
    // Text height 17.75, ascent 14.5: baseline 14.5 below the text's top.
    struct Case {
        uint32_t vAlign;
        int32_t baseline;
    };
    // The baseline is rounded only after the whole sum is made. Start gives 14.5, so 15; centre
    // gives (30 - 17.75) / 2 + 14.5 = 20.625, so 21; end gives 12.25 + 14.5 = 26.75, so 27.
    for (const Case& c : {Case{CCaptionText::kAlignStart, 15}, Case{CCaptionText::kAlignCenter, 21},
                          Case{CCaptionText::kAlignEnd, 27}}) {
        caption.vAlign = c.vAlign;
        setText("a");
        ASSERT_TRUE(layoutCaptionGlyphs(caption));
        EXPECT_EQ(caption.glyphs[0].y, c.baseline) << c.vAlign;
    }
}

} // namespace
} // namespace zel::test
