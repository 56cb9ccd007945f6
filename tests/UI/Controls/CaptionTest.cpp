// The caption view: its attributes, compact size, "title-changed" and the
// glyph list it builds, over the text wrapper's fixture fonts.

#include "UI/Controls/CCaption.h"
#include "UI/Text/TextWrapperFixture.h"
#include "UI/Views/CLayoutEngine.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CViewColors.h"
#include "support/EventRecorder.h"
#include "support/LogCapture.h"

#include <string>
#include <vector>

namespace zel::test {
namespace {

// Sets attributes on captions and checks what follows in the caption's text run, its published
// compact size, its events and its log lines. The tests get their captions from one helper, which
// hangs them under the fixture's window with a font already named. From there a test sets
// attributes, places the caption in window pixels, or prepares its layers, the step that fills the
// glyph list. Sizes depend on the scale, so a test that needs scale 2 from the start sets it
// before making the caption.
inline const CCreatorRecord kCaptionClasses[] = {
    {CCaption::kTag, &CCaption::create, &CCaption::bindClass},
};

class CaptionTest : public TextWrapperTest {
protected:
    void SetUp() override
    {
        TextWrapperTest::SetUp();
        // Captions are created by tag, so the class has to be registered before the first
        // `makeCaption` call.
        registerMissingClasses(kCaptionClasses);
    }

    // A caption under the window with the base font and the attributes.
    CCaption* makeCaption(const char* name, const std::vector<std::pair<const char*, const char*>>& attrs = {})
    {
        CAttrMap pending;
        // Set before the caller's attributes, so an entry for "font-name" in `attrs` takes its
        // place.
        pending.get("font-name").setText(CString("shared::base"));
        for (const auto& [key, value] : attrs)
            pending.get(key).setText(CString::fromUtf8(value));
        auto* caption = dynamic_cast<CCaption*>(add(window, CCaption::kTag, name, &pending));
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void; on failure
        // the caller receives null.
        EXPECT_NE(caption, nullptr);
        return caption;
    }
    static std::string attr(CObject* object, const char* name)
    {
        return object->getAttrString(CString(name)).toStdString();
    }
};

TEST_F(CaptionTest, OnlyTheExactAlignmentWordsMoveTheText)
{
    // One caption serves all cases, so each starts from the previous value: "left" and "top"
    // follow "center" and must bring the alignment back to the start.
    CCaption* caption = makeCaption("label");
    struct Case {
        const char* attribute;
        const char* value;
        uint32_t expected;
    };
    const Case cases[] = {
        {"text-alignment", "right", CCaptionText::kAlignEnd},
        {"text-alignment", "center", CCaptionText::kAlignCenter},
        {"text-alignment", "left", CCaptionText::kAlignStart},
        {"text-alignment", "justify", CCaptionText::kAlignStart},
        {"text-alignment", "Right", CCaptionText::kAlignStart},
        {"text-alignment", "", CCaptionText::kAlignStart},
        {"text-alignment-v", "bottom", CCaptionText::kAlignEnd},
        {"text-alignment-v", "center", CCaptionText::kAlignCenter},
        {"text-alignment-v", "top", CCaptionText::kAlignStart},
        {"text-alignment-v", "right", CCaptionText::kAlignStart},
    };
    for (const Case& c : cases) {
        ASSERT_OK(caption->setAttribute(CString(c.attribute), CString(c.value)));
        const CCaptionText& run = caption->getTitleRun();
        // The name is wrapped in std::string because comparing two `const char*` would compare
        // addresses, not text.
        EXPECT_EQ(std::string(c.attribute) == "text-alignment" ? run.hAlign : run.vAlign, c.expected)
                << c.attribute << " " << c.value;
    }
}

TEST_F(CaptionTest, TheSameTitleTwiceRaisesTitleChangedOnce)
{
    CCaption* caption = makeCaption("label");
    // The recorder hears events on this thread.
    CObject* ui = root->findObject(CString("ui"));
    ui->startEventContext(nullptr);
    CEventRecorder* recorder = addEventRecorder(ui);
    ASSERT_NE(recorder, nullptr);
    recorder->watch(caption, CCaption::kTitleChangedEvent);
    ASSERT_OK(caption->setAttribute(CString("title"), CString("Gain")));
    ASSERT_OK(caption->setAttribute(CString("title"), CString("Gain")));
    // `take` also empties the recorder: the later check expects one line again, not two.
    EXPECT_EQ(recorder->take(), Lines({"label/title-changed"}));
    ASSERT_OK(caption->setAttribute(CString("title"), CString("Gain dB")));
    EXPECT_EQ(recorder->take(), Lines({"label/title-changed"}));
}

TEST_F(CaptionTest, AFixedSizeIsCopiedOnceAndCompactPublishesTheMeasuredSize)
{
    // At scale 2 a fixed width of 80 is still published as 80, since compact sizes are in layout
    // units, not window pixels.
    setScale(2.0);
    CCaption* fixed = makeCaption("fixed", {{"width", "80"}, {"height", "20"}, {"title", "abc"}});
    EXPECT_EQ(attr(fixed, "compact-width"), "80");
    EXPECT_EQ(attr(fixed, "compact-height"), "20");
    // Six glyphs of 20 pixels would measure 60 units; the published 80 shows that a title change
    // does not remeasure a fixed width.
    ASSERT_OK(fixed->setAttribute(CString("title"), CString("abcdef")));
    EXPECT_EQ(attr(fixed, "compact-width"), "80");

    // Base glyphs: 10 pixels wide at scale 1; text height 17.75.
    CCaption* compact = makeCaption("compact", {{"width", "compact"}, {"height", "compact"}, {"title", "abc"}});
    // Three glyphs of 10 x 2 pixels make 60 pixels, or 30 units. The height, 17.75 x 2 = 35.5,
    // becomes 36 whole pixels before it is divided back to 18 units.
    EXPECT_DOUBLE_EQ(compact->getAttrDouble(CString("compact-width")), 60.0 / 2.0);
    EXPECT_DOUBLE_EQ(compact->getAttrDouble(CString("compact-height")), 36.0 / 2.0);
    ASSERT_OK(compact->setAttribute(CString("title"), CString("a")));
    EXPECT_DOUBLE_EQ(compact->getAttrDouble(CString("compact-width")), 20.0 / 2.0);
}

TEST_F(CaptionTest, AScaleChangeQueuesANewMeasurementWithoutATitleChange)
{
    CCaption* caption = makeCaption("label", {{"width", "compact"}, {"title", "abc"}});
    place(caption, CViewRect{0, 0, 100, 20});
    CLayoutEngine* engine = caption->getArea()->getEngine();
    ASSERT_NE(engine, nullptr);
    // Tells whether the caption's area waits in the engine's measure list; a missing list counts
    // as not queued.
    const auto queued = [&]() {
        const CAreaList* list = engine->list(CLayoutEngine::PendingList::Measure);
        if (list == nullptr)
            return false;
        for (const CViewArea* area : *list)
            if (area == caption->getArea())
                return true;
        return false;
    };
    // Drops whatever creation and the first placement queued, so later entries can only come from
    // the steps below. A taken list belongs to the caller, who must release it.
    CLayoutEngine::releaseList(engine->takeList(CLayoutEngine::PendingList::Measure));
    place(caption, CViewRect{0, 0, 100, 20});
    EXPECT_FALSE(queued());
    setScale(2.0);
    // The rectangle is in pixels, so doubling it with the scale keeps the caption at 100 x 20
    // units: only the scale differs.
    place(caption, CViewRect{0, 0, 200, 40});
    EXPECT_TRUE(queued());
    EXPECT_EQ(caption->getTitleRun().scale, 2.0);
    ASSERT_OK(caption->measureContent());
    // The run's width stays in pixels, 3 x 20, unlike "compact-width", which is divided by the
    // scale.
    EXPECT_DOUBLE_EQ(caption->getTitleRun().textWidth, 60.0);
}

TEST_F(CaptionTest, FontNameErrors)
{
    CCaption* caption = makeCaption("label");
    CError* err = caption->setAttribute(CString("font-name"), CString(""));
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(errorLines(err)[0], "Attribute 'font-name' is empty");
    // A returned error belongs to the caller, so it is released before `err` is reused.
    CError::release(err);
    err = caption->setAttribute(CString("font-name"), CString("shared::nofont"));
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(errorLines(err)[0], "Font 'shared::nofont' not found.");
    CError::release(err);
    // The font it had stays.
    EXPECT_EQ(caption->getTitleRun().fontObject, base);
}

TEST_F(CaptionTest, TheShadowColourAddsTheOutlinePasses)
{
    CCaption* plain = makeCaption("plain", {{"title", "ab"}, {"text-color", "Text"}});
    CCaption* outlined = makeCaption("outlined", {{"title", "ab"}, {"shadow-color", "Shadow"}});
    CTileContext tile;
    ASSERT_TRUE(plain->prepareLayers(tile));
    EXPECT_EQ(plain->getTitleRun().glyphs.count(), 2);
    // -1 means no outline colour; "text-color" alone adds no pass, so two letters give two glyphs.
    EXPECT_EQ(plain->getTitleRun().outlineColourSlot, -1);
    ASSERT_TRUE(outlined->prepareLayers(tile));
    // Scale 1: four outline passes, one shadow pass, the text.
    EXPECT_EQ(outlined->getTitleRun().glyphs.count(), 2 * 6);
    EXPECT_EQ(outlined->getColors()->getSlotColorNames()[1].toStdString(), "Shadow");
    // All six passes go into a single glyph list, so the build count is 1, not 6.
    EXPECT_EQ(outlined->getGlyphLayoutCount(), 1u);
}

TEST_F(CaptionTest, RightAlignedTextKeepsClearOfTheGapAndTheInnerBorder)
{
    setScale(2.0);
    // Inner border 3 units on the right: 6 window pixels at scale 2.
    CCaption* caption = makeCaption("label", {{"text-alignment", "right"}, {"right-side-gap", "2"},
                                              {"inner-border", "R3"}, {"title", "abc"}});
    place(caption, CViewRect{10, 0, 200, 40});
    // The inset is already in pixels once the caption is placed, before any glyph list exists.
    EXPECT_EQ(caption->getTitleRun().rightInset, 6.0);
    CTileContext tile;
    ASSERT_TRUE(caption->prepareLayers(tile));
    const CCaptionText& run = caption->getTitleRun();
    ASSERT_EQ(run.glyphs.count(), 3);
    // Three glyphs of 20 pixels end at 210 - 2 x 2 - 6.
    EXPECT_EQ(run.glyphs[0].x, 210 - 4 - 6 - 60);
    EXPECT_EQ(run.glyphs[2].x + 20, 210 - 4 - 6);
}

TEST_F(CaptionTest, AMalformedTitleIsLoggedOncePerTitle)
{
    setScale(2.0);
    // Capturing starts before the caption is made, so a line logged while it is created counts
    // too.
    LogCapture capture;
    CCaption* caption = makeCaption("label", {{"title", "[B]x"}, {"shadow-color", "Shadow"}});
    place(caption, CViewRect{0, 0, 100, 20});
    CTileContext tile;
    // Measured, then laid out in seven passes, twice.
    ASSERT_TRUE(caption->prepareLayers(tile));
    ASSERT_TRUE(caption->prepareLayers(tile));
    // Only "x" yields a glyph, once per pass. The count is still 7 after the second call, so
    // glyphs do not pile up.
    EXPECT_EQ(caption->getTitleRun().glyphs.count(), 7);
    // (The fixture's palette has no colours: their lines are left out.)
    const auto captionLines = [&capture]() {
        std::vector<std::string> lines;
        for (const std::string& line : capture.texts)
            if (line.rfind("Errors in caption", 0) == 0)
                lines.push_back(line);
        return lines;
    };
    EXPECT_EQ(captionLines(), std::vector<std::string>{"Errors in caption: [B]x"});
    ASSERT_OK(caption->setAttribute(CString("title"), CString("a[b")));
    ASSERT_TRUE(caption->prepareLayers(tile));
    // The capture keeps earlier lines, so the first title's line is still there, once, beside the
    // new one.
    EXPECT_EQ(captionLines(), (std::vector<std::string>{"Errors in caption: [B]x", "Errors in caption: a[b"}));
}

} // namespace
} // namespace zel::test
