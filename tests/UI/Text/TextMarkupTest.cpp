// The text wrapper's paragraphs and inline markup: font slots and colours of
// runs, texts that are no markup, the not-available marker, cutting,
// password mode, the active paragraph, missing glyphs and the paragraph
// operations.

#include "UI/Text/TextWrapperFixture.h"

#include "UI/Views/CLayoutEngine.h"

namespace zel::test {
namespace {

using Run = CTextWrapper::CRun;

// One row of the markup table: text is laid out, shown is the expected text of its first line, and
// slots and colours hold one entry per glyph of that line. Both vectors must therefore be as long
// as shown, or the comparison fails on size alone.
struct MarkupCase {
    const char* text;
    const char* shown;
    std::vector<int32_t> slots;
    std::vector<uint32_t> colours;
};

TEST_F(TextWrapperTest, StyleSwitchesChooseTheFontSlotAndColourOfEachGlyph)
{
    const MarkupCase cases[] = {
        {"[B]a[/B]b[I]c[B]d", "abcd", {0, 3, 2, 1}, {0, 0, 0, 0}},
        {"[SUP][B]x", "x", {4}, {0}},
        {"[C1]a[C2]b[/C2]c", "abc", {3, 3, 3}, {1, 2, 1}},
        // Flags, not counters: one closing tag ends two openings.
        {"[B][B]x[/B]y", "xy", {0, 3}, {0, 0}},
        {"[I][B]x[/I]y[/B]z", "xyz", {1, 0, 3}, {0, 0, 0}},
        // Switches carry across "[BR]"; the second line is checked below.
        {"[B]a[BR]b", "a", {0}, {0}},
    };
    for (const MarkupCase& c : cases) {
        SCOPED_TRACE(c.text);
        layOut(c.text);
        EXPECT_EQ(shown(line(0, 0)), c.shown);
        EXPECT_EQ(slots(line(0, 0)), c.slots);
        EXPECT_EQ(colours(line(0, 0)), c.colours);
    }
    // This still reads the layout of the last table row, so the row with the line break has to
    // stay at the end of the table.
    ASSERT_EQ(lineCount(), 2);
    EXPECT_EQ(slots(line(0, 1)), std::vector<int32_t>{0});
}

TEST_F(TextWrapperTest, SwitchesStartOffInEveryParagraph)
{
    // Paragraph 0 leaves both switches open on purpose. Were their state kept between paragraphs,
    // b would come out with slot 0 and colour 2.
    layOutParagraphs({"[B][C2]a", "b"});
    EXPECT_EQ(slots(line(1, 0)), std::vector<int32_t>{3});
    EXPECT_EQ(colours(line(1, 0)), std::vector<uint32_t>{0});
}

TEST_F(TextWrapperTest, TextsThatAreNoMarkupShowCharacterForCharacter)
{
    // Near misses of real tags: lower-case letters, a space before the bracket, a missing closing
    // bracket, empty names and an image set that does not exist. Each has to fall back to plain
    // characters instead of being swallowed.
    for (const char* text : {"a[b", "x[]y", "[X]", "[b]", "[IMG=noset#x]", "[IMG=]", "[IMG=:Action]", "[", "a[B",
                             "[BR ]", "[/b]z"}) {
        SCOPED_TRACE(text);
        layOut(text);
        // A broken-off check here also protects the reads below, and one line proves that the
        // break tag with a space in it did not break.
        ASSERT_EQ(lineCount(), 1);
        EXPECT_EQ(shown(line(0, 0)), text);
        // The texts are plain ASCII, so the byte size equals the number of glyphs, all in the
        // regular slot 3.
        EXPECT_EQ(slots(line(0, 0)), std::vector<int32_t>(std::string(text).size(), 3));
        // Character indices count every character of the text.
        for (int32_t r = 0; r < line(0, 0).runs.count(); ++r)
            EXPECT_EQ(line(0, 0).runs[r].charIndex, uint32_t(r));
    }
}

TEST_F(TextWrapperTest, PictureTagsPlacePicturesWithTheirColourNames)
{
    // Indices count the source text, tags included: the first tag is 28 characters long and starts
    // at 1, so b follows at 29.
    layOut("a[IMG=is.button#Arrow:Action]b[IMG=is.button#X][IMG=is.button#Arrow:Action][IMG=is.button#X:Hi]");
    const CTextWrapper::CParagraph& p = wrapper->getParagraph(0);
    // The fixture's shown() writes a picture run as a hash sign, so the four pictures and two
    // letters give six runs.
    ASSERT_EQ(shown(line(0, 0)), "a#b###");
    const auto& runs = line(0, 0).runs;
    EXPECT_EQ(runs[1].image, buttons->getImage(1));
    EXPECT_EQ(runs[1].charIndex, 1u);
    EXPECT_EQ(runs[2].charIndex, 29u);
    // A colour name is entered once and referred to; without one the picture
    // follows the text colours.
    ASSERT_EQ(p.colourNames.count(), 2);
    EXPECT_EQ(p.colourNames[0], CString("Action"));
    EXPECT_EQ(p.colourNames[1], CString("Hi"));
    // Pairs of colour name index and followsTextColour, one per run. The letters and the picture
    // without a name have -1 and follow the text; Action is entry 0 both times it occurs, and Hi
    // is entry 1.
    const std::vector<std::pair<int32_t, uint8_t>> expected = {{-1, 1}, {0, 0}, {-1, 1}, {-1, 1}, {0, 0}, {1, 0}};
    for (int32_t r = 0; r < runs.count(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(runs[r].colourName, expected[size_t(r)].first);
        EXPECT_EQ(runs[r].followsTextColour, expected[size_t(r)].second);
        EXPECT_EQ(runs[r].isRule, 0);
    }
    // Arrow: 16 layer pixels at layer scale 2 -> 8 pixels.
    EXPECT_EQ(runs[1].advance, 8.0);
    // A rewrap refills the colour names rather than adding to them.
    wrapper->requestRemeasure();
    wrapper->updateLayout();
    EXPECT_EQ(wrapper->getParagraph(0).colourNames.count(), 2);
}

TEST_F(TextWrapperTest, AnUnknownImageNameTakesTheSetsFirstImage)
{
    // The first tag names an image the set lacks, the second names none at all; both end at image
    // 0 and neither is shown as text.
    layOut("[IMG=is.button#Nope][IMG=is.button]");
    ASSERT_EQ(shown(line(0, 0)), "##");
    EXPECT_EQ(line(0, 0).runs[0].image, buttons->getImage(0));
    EXPECT_EQ(line(0, 0).runs[1].image, buttons->getImage(0));
}

TEST_F(TextWrapperTest, TheNotAvailableMarkerIsTakenOffTheDisplayText)
{
    // What a raw text should yield: the flag and the display text. The raw text itself is expected
    // back unchanged in every case.
    struct Case {
        const char* text;
        bool notAvailable;
        const char* display;
    };
    // The marker counts only when it is complete, in capitals and at the very start. A text made
    // of nothing but the marker leaves an empty display text with the flag set.
    const Case cases[] = {
        {"[N/A]Bypass", true, "Bypass"},
        {"[n/a]x", false, "[n/a]x"},
        {"[N/A]", true, ""},
        {"x[N/A]", false, "x[N/A]"},
        {"[N/A", false, "[N/A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        layOut(c.text);
        const CTextWrapper::CParagraph& p = wrapper->getParagraph(0);
        EXPECT_EQ(p.notAvailable, c.notAvailable);
        EXPECT_EQ(p.text, CString(c.display));
        EXPECT_EQ(p.rawText, CString(c.text));
    }
    // Setting a new text clears the flag.
    wrapper->setParagraphText(0, CString("[N/A]x"));
    wrapper->setParagraphText(0, CString("y"));
    EXPECT_FALSE(wrapper->getParagraph(0).notAvailable);
}

TEST_F(TextWrapperTest, MaxParagraphLengthCutsTheDisplayText)
{
    wrapper->maxParagraphLength = 3;
    layOutParagraphs({"abcdef", "[N/A]abcdef", "ab"});
    EXPECT_EQ(wrapper->getParagraph(0).text, CString("abc"));
    EXPECT_EQ(wrapper->getParagraph(0).rawText, CString("abcdef"));
    // The marker comes off before the cut. Cutting first would leave only the three characters
    // "[N/" of this text.
    EXPECT_EQ(wrapper->getParagraph(1).text, CString("abc"));
    EXPECT_EQ(wrapper->getParagraph(2).text, CString("ab"));
    EXPECT_EQ(shown(line(0, 0)), "abc");
}

TEST_F(TextWrapperTest, PasswordModeShowsEveryCharacterAsAStar)
{
    wrapper->password = true;
    layOut("a[B]c");
    // Five stars for five source characters: the tag is masked like any other text, so it neither
    // disappears nor switches the slot.
    EXPECT_EQ(shown(line(0, 0)), "*****");
    EXPECT_EQ(slots(line(0, 0)), std::vector<int32_t>(5, 3));
}

TEST_F(TextWrapperTest, TheActiveParagraphIsComposedAfterThePrefix)
{
    wrapper->activeParagraphPrefix = CString("[B]>");
    wrapper->password = true;
    layOutParagraphs({"ab", "cd"});
    wrapper->setActiveParagraph(1);
    wrapper->updateLayout();
    // The prefix is put in front unmasked, while the paragraph's own two characters become stars.
    EXPECT_EQ(wrapper->composedText(1), CString("[B]>**"));
    // Paragraph 0 is not active, so it gets stars but no prefix.
    EXPECT_EQ(shown(line(0, 0)), "**");
    // The prefix's markup is read; the password stars are not.
    EXPECT_EQ(shown(line(1, 0)), ">**");
    // The bold switch opened in the prefix stays on through the stars, hence slot 0 for all three
    // glyphs.
    EXPECT_EQ(slots(line(1, 0)), (std::vector<int32_t>{0, 0, 0}));
    // Indices refer to the composed text, where the prefix's tag occupies 0 to 2.
    EXPECT_EQ(line(1, 0).runs[0].charIndex, 3u);
}

TEST_F(TextWrapperTest, CharactersWithoutGlyphPlaceNothingOrTheReplacement)
{
    // Image 164 of the regular font is what the wrapper places for a character it has no image
    // for.
    const CImage* replacement = glyph(base, CFontObject::Style::kRegular, 164);
    std::string text = "a";
    text += char(31);
    text += "\r";
    layOut(text);
    // The control character 31 and the carriage return place no run at all, not even the
    // replacement.
    EXPECT_EQ(shown(line(0, 0)), "a");

    // Past the font's images, and a hole in them: image 164.
    wrapper->clearParagraphs();
    CString wide("a");
    wide.appendCodePoint(0x4E2D);
    wide.appendCodePoint(kMissingCode);
    wrapper->addParagraph(wide);
    wrapper->updateLayout();
    // All three characters have a run here, unlike the control characters above.
    ASSERT_EQ(line(0, 0).runs.count(), 3);
    EXPECT_EQ(line(0, 0).runs[1].image, replacement);
    EXPECT_EQ(line(0, 0).runs[2].image, replacement);

    // A font of fewer than 165 images places nothing for them.
    ASSERT_TRUE(isOk("setFontObject", wrapper->setFontObject(small)));
    wrapper->clearParagraphs();
    CString beyond("a");
    beyond.appendCodePoint(130);
    beyond.append("b");
    wrapper->addParagraph(beyond);
    wrapper->updateLayout();
    EXPECT_EQ(shown(line(0, 0)), "ab");
    // The character that placed nothing still takes up index 1, so the second run belongs to
    // character 2.
    EXPECT_EQ(line(0, 0).runs[1].charIndex, 2u);
}

TEST_F(TextWrapperTest, AnEmptyStyleSlotUsesTheRegularFont)
{
    ASSERT_TRUE(isOk("setFontObject", wrapper->setFontObject(small)));
    const CFont* regular = small->getStyleFont(CFontObject::Style::kRegular);
    const CFont* bold = small->getStyleFont(CFontObject::Style::kBold);
    // The small font object fills only the regular and bold styles, so every slot but 0 ends up
    // with the regular font.
    const std::array<const CFont*, 5> expected = {bold, regular, regular, regular, regular};
    for (int32_t slot = 0; slot < 5; ++slot)
        EXPECT_EQ(wrapper->fonts[size_t(slot)], expected[size_t(slot)]) << slot;
    layOut("[I]a[B]b");
    EXPECT_EQ(line(0, 0).runs[0].image, regular->getImage('a'));
    EXPECT_EQ(line(0, 0).runs[1].image, regular->getImage('b'));
}

TEST_F(TextWrapperTest, SetFontObjectMarksOnlyAChange)
{
    // The layout pass clears the remeasure flag left from set-up, so that what follows shows only
    // the effect of setFontObject.
    wrapper->updateLayout();
    EXPECT_FALSE(wrapper->remeasure);
    ASSERT_TRUE(isOk("same object", wrapper->setFontObject(base)));
    EXPECT_FALSE(wrapper->remeasure);
    ASSERT_TRUE(isOk("other object", wrapper->setFontObject(small)));
    EXPECT_TRUE(wrapper->remeasure);
}

TEST_F(TextWrapperTest, SetFontObjectWithoutAnObjectFailsAndKeepsTheFonts)
{
    // A copy of the whole slot array, to prove that the failing call replaces none of the slots.
    const auto before = wrapper->fonts;
    wrapper->updateLayout();
    EXPECT_ERROR(wrapper->setFontObject(nullptr), "Font object is empty.");
    EXPECT_EQ(wrapper->fonts, before);
    EXPECT_FALSE(wrapper->remeasure);
}

TEST_F(TextWrapperTest, ParagraphOperationsKeepLinesNumberedByTheirParagraph)
{
    layOutParagraphs({"a", "b", "c"});
    // The list goes from a b c to a x b c, and then to a x b c end: index 4 equals the count at
    // that moment, which appends.
    wrapper->insertParagraph(1, CString("x"));
    wrapper->insertParagraph(4, CString("end"));
    ASSERT_EQ(wrapper->getParagraphCount(), 5);
    // Before the next layout the moved paragraphs' lines are renumbered.
    EXPECT_EQ(line(2, 0).paragraph, 2u);
    EXPECT_EQ(line(3, 0).paragraph, 3u);
    wrapper->removeParagraph(0);
    // Removing a moves b from index 2 to 1, and its existing line must follow without a layout
    // pass.
    EXPECT_EQ(line(1, 0).paragraph, 1u);
    wrapper->updateLayout();
    const std::vector<std::string> texts = {"x", "b", "c", "end"};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(shown(line(i, 0)), texts[size_t(i)]);
        EXPECT_EQ(line(i, 0).paragraph, uint32_t(i));
    }
    EXPECT_TRUE(wrapper->layoutDirty == false);
}

TEST_F(TextWrapperTest, ParagraphOperationsOutsideTheListDoNothing)
{
    // Two paragraphs make 0 and 1 valid for setting and removing. Inserting also accepts 2, the
    // end of the list, which is why 3 is the first index tried there.
    layOutParagraphs({"a", "b"});
    wrapper->setParagraphText(2, CString("x"));
    wrapper->setParagraphText(-1, CString("x"));
    wrapper->removeParagraph(2);
    wrapper->removeParagraph(-1);
    wrapper->insertParagraph(3, CString("x"));
    wrapper->insertParagraph(-1, CString("x"));
    EXPECT_FALSE(wrapper->updateParagraphText(5, CString("x")));
    EXPECT_EQ(wrapper->getParagraphCount(), 2);
    // A rejected call must not leave work behind for the next layout pass either.
    EXPECT_TRUE(wrapper->dirtyParagraphs.isEmpty());
    EXPECT_FALSE(wrapper->layoutDirty);
    // Readers get the empty default paragraph.
    EXPECT_EQ(&wrapper->getParagraph(7), &wrapper->defaultParagraph);
    EXPECT_TRUE(wrapper->getParagraph(-1).text.isEmpty());
    // If this wrapped anything, its lines would land in the shared default and every reader with a
    // bad index would see them.
    wrapper->wrapParagraph(9);
    EXPECT_TRUE(wrapper->defaultParagraph.lines.isEmpty());
}

TEST_F(TextWrapperTest, UpdateParagraphTextMarksOnlyANewText)
{
    layOutParagraphs({"[N/A]ab"});
    // The new text is compared with the display text, from which the marker has been taken. So
    // "ab" counts as unchanged, while the raw text with its marker counts as new.
    EXPECT_FALSE(wrapper->updateParagraphText(0, CString("ab")));
    EXPECT_TRUE(wrapper->dirtyParagraphs.isEmpty());
    EXPECT_TRUE(wrapper->updateParagraphText(0, CString("[N/A]ab")));
    EXPECT_EQ(wrapper->dirtyParagraphs.count(), 1);
}

TEST_F(TextWrapperTest, SetActiveParagraphMarksTheOldAndNewIndexAndQueuesTheView)
{
    layOutParagraphs({"a", "b", "c"});
    CViewArea* area = window->getArea();
    // Looks for the view's area in the engine's pending list; the list may be null when nothing is
    // queued.
    const auto queued = [&] {
        const CAreaList* list = area->getEngine()->list(CLayoutEngine::PendingList::AreaUpdate);
        return list != nullptr && list->indexOf(area) >= 0;
    };
    // Empties the list of what the set-up queued, so that queued() reports only the calls below. A
    // taken list belongs to the caller and has to be released.
    if (CAreaList* taken = area->getEngine()->takeList(CLayoutEngine::PendingList::AreaUpdate))
        CLayoutEngine::releaseList(taken);
    // No paragraph is active yet, so setting -1 changes nothing and queues nothing.
    wrapper->setActiveParagraph(-1);
    EXPECT_TRUE(wrapper->dirtyParagraphs.isEmpty());
    EXPECT_FALSE(queued());

    wrapper->setActiveParagraph(1);
    // The old index was -1, which is no paragraph, so only the new one is marked.
    EXPECT_EQ(std::vector<int32_t>(wrapper->dirtyParagraphs.begin(), wrapper->dirtyParagraphs.end()),
              std::vector<int32_t>{1});
    EXPECT_TRUE(queued());
    wrapper->updateLayout();
    wrapper->setActiveParagraph(2);
    // Paragraph 1 loses the prefix and paragraph 2 gains it, so both need wrapping again.
    EXPECT_EQ(std::vector<int32_t>(wrapper->dirtyParagraphs.begin(), wrapper->dirtyParagraphs.end()),
              (std::vector<int32_t>{1, 2}));
    const uint64_t wraps = wrapper->wrapCount;
    wrapper->updateLayout();
    // Exactly the two marked paragraphs are wrapped; paragraph 0 keeps its lines.
    EXPECT_EQ(wrapper->wrapCount - wraps, 2u);
    wrapper->setActiveParagraph(2);
    EXPECT_TRUE(wrapper->dirtyParagraphs.isEmpty());
}

} // namespace
} // namespace zel::test
