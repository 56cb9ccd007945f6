// The font object: which children declare styles, the style slots and the
// reader's fall-back to the regular font, and its two errors.

#include "UI/Resources/ResourceFixture.h"

using namespace zel;
using namespace zel::test;

namespace {

using Style = CFontObject::Style;

// Each test builds a font object below the shared object with makeFont, whose children name font
// files and style flags, and then reads the outcome in two ways. getStyleFont shows what a style's
// own slot holds, while getFont also applies the fall-back to the regular font. SetUp writes two
// font files of different heights before each test, so a height read back tells which file landed
// in a slot. When a load fails, makeFont hands back the error record and the test checks that it
// names the object.
class FontObject : public ResourceObjectTest {
protected:
    void SetUp() override
    {
        // Registers the font and image-set classes, which makeFont needs before it can add a font
        // object by its tag.
        ResourceObjectTest::SetUp();
        // The two heights differ and are both exact in binary, so the tests can compare them with
        // EXPECT_EQ.
        regular = writeFont("regular.fnt", 10.5);
        bold = writeFont("bold.fnt", 11.5);
    }
    // A null font reads as -1, a height that neither file has, so an empty slot fails the
    // comparison instead of crashing the test.
    static double heightOf(const CFont* font) { return font != nullptr ? font->height : -1.0; }

    std::string regular;
    std::string bold;
};

TEST_F(FontObject, RegularAndBoldFillTheirSlotsAndTheOtherStylesReadTheRegularFont)
{
    CFontObject* font = nullptr;
    ASSERT_OK(makeFont("f",
                       {{"regular", {{"is-font-style", "true"}, {"file", regular}}},
                        {"bold", {{"is-font-style", "true"}, {"file", bold}}}},
                       font));
    EXPECT_EQ(heightOf(font->getStyleFont(Style::kBold)), 11.5);
    EXPECT_EQ(heightOf(font->getStyleFont(Style::kRegular)), 10.5);
    // The slot itself stays null, and the fall-back happens only in getFont, which returns the
    // very same pointer as the regular slot.
    for (Style absent : {Style::kBoldItalic, Style::kItalic, Style::kSuperscript}) {
        EXPECT_EQ(font->getStyleFont(absent), nullptr);
        EXPECT_EQ(font->getFont(absent), font->getStyleFont(Style::kRegular));
    }
    EXPECT_EQ(font->getFont(Style::kBold), font->getStyleFont(Style::kBold));
    ASSERT_NE(font->getFont(Style::kRegular), nullptr);
    // writeFont gives the glyph's advance the same value as the height, so 10.5 here shows that
    // the glyph images were loaded along with the font's height.
    EXPECT_EQ(markOf(font->getFont(Style::kRegular)->getImage('A')), 10.5);
}

TEST_F(FontObject, OnlyChildrenWithATrueStyleFlagDeclareStyles)
{
    // Named like styles, but not declared as such: neither is loaded, nor
    // is the file that does not exist opened.
    CFontObject* font = nullptr;
    // Opening any missing.fnt would make initChilds return an error, so success shows that those
    // three children were passed over. Without the flag, even the unknown name "oblique" is no
    // error.
    ASSERT_OK(makeFont("f",
                       {{"italic", {{"file", "missing.fnt"}}},
                        {"bold", {{"is-font-style", "false"}, {"file", "missing.fnt"}}},
                        {"oblique", {{"file", "missing.fnt"}}},
                        {"superscript", {{"is-font-style", "true"}, {"file", bold}}}},
                       font));
    EXPECT_EQ(font->getStyleFont(Style::kItalic), nullptr);
    EXPECT_EQ(font->getStyleFont(Style::kBold), nullptr);
    EXPECT_EQ(heightOf(font->getStyleFont(Style::kSuperscript)), 11.5);
    // no regular font: a style without a font of its own reads nothing
    EXPECT_EQ(font->getFont(Style::kItalic), nullptr);
}

TEST_F(FontObject, AnUnknownStyleNameStopsTheLoadNamingTheFontObject)
{
    CFontObject* font = nullptr;
    // The order of the children matters: "regular" comes before the bad name and is loaded, "bold"
    // comes after it and is not.
    CError* error = makeFont("f",
                             {{"regular", {{"is-font-style", "true"}, {"file", regular}}},
                              {"oblique", {{"is-font-style", "true"}, {"file", bold}}},
                              {"bold", {{"is-font-style", "true"}, {"file", bold}}}},
                             font);
    // The font pointer is usable despite the error, because makeFont sets it before it runs
    // initChilds.
    EXPECT_TRUE(recordNames(error, font->getFullName().toStdString())) << errorText(error);
    EXPECT_ERROR(error, "Unknown font style 'oblique'.");
    EXPECT_NE(font->getStyleFont(Style::kRegular), nullptr);
    EXPECT_EQ(font->getStyleFont(Style::kBold), nullptr); // a later child: not loaded
}

TEST_F(FontObject, AFontThatFailsToLoadLeavesItsStyleEmptyAndNamesTheObject)
{
    const std::string broken = writeTruncated("broken.fnt", bold);
    struct Case {
        const char* label;
        std::string file;
    } cases[] = {{"truncated", broken}, {"missing", homePath("missing.fnt")}};
    // The label also serves as the object's name, so the two cases build separate objects under
    // the shared one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CFontObject* font = nullptr;
        CError* error = makeFont(c.label, {{"regular", {{"is-font-style", "true"}, {"file", c.file}}}}, font);
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(recordNames(error, font->getFullName().toStdString())) << errorText(error);
        // recordNames only reads the record, so it has to be released here, after its last use.
        CError::release(error);
        // the text of this font draws nothing rather than half a font
        for (int32_t s = 0; s < CFontObject::kStyleCount; ++s)
            EXPECT_EQ(font->getFont(Style(s)), nullptr);
    }
}

TEST_F(FontObject, StyleNamesMapToTheirSortedSlots)
{
    const struct {
        const char* name;
        Style style;
    } known[] = {{"bold", Style::kBold},
                 {"bold-italic", Style::kBoldItalic},
                 {"italic", Style::kItalic},
                 {"regular", Style::kRegular},
                 {"superscript", Style::kSuperscript}};
    for (const auto& k : known) {
        Style style = Style::kRegular;
        EXPECT_TRUE(CFontObject::styleOfName(CString(k.name), style)) << k.name;
        EXPECT_EQ(style, k.style) << k.name;
    }
    // Names must match exactly: a capital letter, a space in place of the hyphen and an empty name
    // are all refused.
    for (const char* unknown : {"Regular", "oblique", "", "bold italic"}) {
        Style style = Style::kBold;
        EXPECT_FALSE(CFontObject::styleOfName(CString(unknown), style)) << unknown;
    }
}

} // namespace
