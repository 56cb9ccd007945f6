// The colour picker: choosing a colour loads the controls; slider, check
// box and pointer changes are written at the tick in a fixed order; the
// field and strip geometry at scales 1 and 2; the pointer's rules; parts
// that do not exist; and the writing rate. Fixture: ColorPickerFixture.h.

#include "ColorPickerFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace zel::test {
namespace {

using ColorPicker = ColorPickerTest;

// Drives a colour picker as a user would: a list entry picks the palette colour to edit, sliders,
// check box or pointer change the picker's state, and tick() writes what is pending into that
// colour. The checks then read back the controls, the colour's attributes and the messages sent.
// Several tests tick once right after choosing, because loading a colour may itself leave
// brightness or enabled pending. The constants are positions in the fixture's list, so they must
// follow the order of its palette.
constexpr int32_t kHeading = 0;
constexpr int32_t kPanel = 1;
constexpr int32_t kSemi = 2;
constexpr int32_t kFlatPanels = 7;

TEST_F(ColorPicker, ChoosingAColourLoadsTheControlsForItsFeatures)
{
    // The three doubles are slider positions, not attribute values. The flags are ints so that
    // they compare directly with the attributes; toneShown serves as an opacity for field and
    // strip and, inverted, as the markers' is-hidden.
    struct Case {
        const char* name;
        const char* tone;
        double brightness, contrast, opacity;
        int toneShown;
        int brightnessRowHidden, enabledRowHidden;
        int checked;
    };
    const Case cases[] = {
        {"Panel", "e67933", 0.7, 0.8, 0.75, 1, 0, 1, 1},
        {"Bright", "808080", 1.0, 0.5, 1.0, 0, 0, 1, 1},
        {"Dark", "808080", 0.0, 0.5, 1.0, 0, 0, 1, 0},
        {"Label", "202020", 0.5, 0.5, 1.0, 0, 0, 1, 0},
        {"FlatPanels", "808080", 1.0, 0.5, 1.0, 0, 1, 0, 1},
        // A range of one value would divide by zero: the slider shows 0.
        {"Fixed", "808080", 0.0, 0.5, 1.0, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chooseColor(c.name);
        EXPECT_EQ(nameOf(picker->editedColor()), c.name);
        EXPECT_EQ(title(), c.tone);
        EXPECT_NEAR(sliderValue("brightness"), c.brightness, 1e-9);
        EXPECT_NEAR(sliderValue("contrast"), c.contrast, 1e-9);
        EXPECT_NEAR(sliderValue("opacity"), c.opacity, 1e-9);
        EXPECT_EQ(grad()->getAttrInt(CString("opacity")), c.toneShown);
        EXPECT_EQ(spec()->getAttrInt(CString("opacity")), c.toneShown);
        EXPECT_EQ(gradSelector()->getAttrInt(CString("is-hidden")), 1 - c.toneShown);
        EXPECT_EQ(specSelector()->getAttrInt(CString("is-hidden")), 1 - c.toneShown);
        EXPECT_EQ(row("tone")->getAttrInt(CString("opacity")), c.toneShown);
        // The two rows swap: a colour with a brightness range shows the slider, while the switch
        // colour FlatPanels hides it and shows the check box instead.
        EXPECT_EQ(row("brightness")->getAttrInt(CString("is-hidden")), c.brightnessRowHidden);
        EXPECT_EQ(row("enabled")->getAttrInt(CString("is-hidden")), c.enabledRowHidden);
        EXPECT_EQ(checkbox()->isActiveValue() ? 1 : 0, c.checked);
        EXPECT_EQ(checkbox()->getParent()->getAttrInt(CString("checked")), c.checked);
        // Contrast and opacity were loaded, not changed: nothing of them
        // is pending; brightness and enabled may be.
        EXPECT_FALSE(picker->getPending().contrast);
        EXPECT_FALSE(picker->getPending().opacity);
        EXPECT_FALSE(picker->getPending().tone);
    }
    // Label's tone is not editable, yet its three slider rows stay visible; Bright keeps its
    // brightness row but loses contrast and opacity. Rows therefore follow the features of the
    // colour one by one.
    chooseColor("Label");
    EXPECT_EQ(row("brightness")->getAttrInt(CString("opacity")), 1);
    EXPECT_EQ(row("contrast")->getAttrInt(CString("opacity")), 1);
    EXPECT_EQ(row("opacity")->getAttrInt(CString("opacity")), 1);
    chooseColor("Bright");
    EXPECT_EQ(row("contrast")->getAttrInt(CString("opacity")), 0);
    EXPECT_EQ(row("opacity")->getAttrInt(CString("opacity")), 0);
}

TEST_F(ColorPicker, EntriesThatAreNoColourChangeNothing)
{
    choose(kPanel);
    ASSERT_EQ(nameOf(picker->editedColor()), "Panel");
    // Moved away from the loaded 0.8 and not ticked: if one of the entries below reloaded the
    // controls, the slider would jump back and show it.
    setSlider("contrast", 0.3);
    for (int32_t index : {kHeading, kSemi, 99, -1}) {
        SCOPED_TRACE(index);
        choose(index);
        EXPECT_EQ(nameOf(picker->editedColor()), "Panel");
        EXPECT_NEAR(sliderValue("contrast"), 0.3, 1e-9);
    }
}

TEST_F(ColorPicker, TheTickWritesTheSlidersIntoTheColour)
{
    choose(kPanel);
    // Flushes what loading left pending, so that the cases below see their own change alone.
    tick();
    struct Case {
        const char* slider;
        double value;
        const char* attr;
        double written;
    };
    // Brightness runs over a span of 50 centred on 0: (0.31 - 0.5) * 50 = -9.5. Contrast is not
    // stored as the slider's position, since 0.25 is written as 0.75. A case's result must differ
    // from the value the colour holds before it, or the check before the tick fails.
    const Case cases[] = {
        {"brightness", 0.31, "brightness", -10.0}, // -9.5, halves away from zero
        {"brightness", 0.5, "brightness", 0.0},
        {"contrast", 0.25, "contrast", 0.75},
        {"opacity", 0.4, "opacity", 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slider) + " " + std::to_string(c.value));
        setSlider(c.slider, c.value);
        EXPECT_NE(color("Panel")->getAttrDouble(CString(c.attr)), c.written) << "written before the tick";
        tick();
        EXPECT_DOUBLE_EQ(color("Panel")->getAttrDouble(CString(c.attr)), c.written);
    }
    // The palette stored itself: its announcement reloaded the controls.
    EXPECT_NEAR(sliderValue("brightness"), 0.5, 1e-9);
    EXPECT_NEAR(sliderValue("contrast"), 0.25, 1e-9);
}

TEST_F(ColorPicker, ASwitchColourIsWrittenByItsCheckBoxOnly)
{
    choose(kFlatPanels);
    tick();
    // The tick after loading must leave the colour at its "on" value, so that the -5 below can
    // come from the check box alone.
    ASSERT_DOUBLE_EQ(color("FlatPanels")->getAttrDouble(CString("brightness")), 60.0);
    ASSERT_OK(checkbox()->setAttributeInt(CString("is-active"), 0));
    tick();
    EXPECT_DOUBLE_EQ(color("FlatPanels")->getAttrDouble(CString("brightness")), -5.0);
    ASSERT_OK(checkbox()->setAttributeInt(CString("is-active"), 1));
    tick();
    EXPECT_DOUBLE_EQ(color("FlatPanels")->getAttrDouble(CString("brightness")), 60.0);
    // Its brightness slider is never written back.
    setSlider("brightness", 0.0);
    // Slider position 1 belongs to 60 here, so a write of position 0 would move the colour off
    // that value.
    tick();
    EXPECT_DOUBLE_EQ(color("FlatPanels")->getAttrDouble(CString("brightness")), 60.0);
}

TEST_F(ColorPicker, WithoutAColourEveryTickLogsAndWritesNothing)
{
    choose(kHeading);
    // Choosing the heading as the first entry leaves no edited colour at all, which the rest of
    // this test needs.
    ASSERT_EQ(picker->editedColor(), nullptr);
    const CBuffer before = *palette->getRegisteredUIParam(palette->getPaletteParamId())->getElementData(0, 0);
    setSlider("contrast", 0.1);
    // Drops the lines logged while choosing and moving the slider; the count below is for the two
    // ticks.
    log.clear();
    tick();
    tick();
    int lines = 0;
    for (const std::string& text : log.texts)
        lines += text.find("target null // ui.editor.picker") != std::string::npos ? 1 : 0;
    // One line per tick: the missing target is reported again at the second tick, not just once.
    EXPECT_EQ(lines, 2);
    // No colour took the write, so the tone is still marked as pending after both ticks.
    EXPECT_TRUE(picker->getPending().tone);
    EXPECT_TRUE(sent().empty());
    const CBuffer* after = palette->getRegisteredUIParam(palette->getPaletteParamId())->getElementData(0, 0);
    EXPECT_EQ(std::vector<uint8_t>(after->data(), after->data() + after->size()),
              std::vector<uint8_t>(before.data(), before.data() + before.size()));
}

TEST_F(ColorPicker, ATypedToneIsWrittenAtOnceAndMovesTheMarkers)
{
    choose(kPanel);
    tick();
    ASSERT_OK(readout()->setAttribute(CString("title"), CString("0000ff")));
    // The title is set from code, so the test raises the event that a typed change would bring.
    ASSERT_OK(readout()->raiseEvent(CString(CTextView::kTextChangedEvent)));
    // Checked without a tick in between: the event's handler does the write itself.
    EXPECT_EQ(color("Panel")->getAttrString(CString("tone")), "0000ff");
    drain();
    // Blue: hue 2/3, saturation 1, value 1.
    const CViewPoint field = markerPos(gradSelector());
    // A marker's corner lies 15 units left of and above its point: x = 256 * 1 - 15 = 241, y = 256
    // * (1 - 1) - 15 = -15.
    EXPECT_DOUBLE_EQ(field.x, 241.0);
    EXPECT_DOUBLE_EQ(field.y, -15.0);
    // The strip's marker sits at -256 * hue, here about -170.7. Half a unit is allowed for the hue
    // worked out from the text.
    EXPECT_NEAR(markerPos(specSelector()).y, -256.0 * 2.0 / 3.0, 0.5);
}

TEST_F(ColorPicker, AToneThatIsNotEditableIgnoresThePointerAndTheReadOut)
{
    chooseColor("Label");
    press(grad(), 100, 100);
    EXPECT_FALSE(picker->isFieldDrag());
    EXPECT_FALSE(picker->getPending().tone);
    release();
    press(spec(), 10, 100);
    EXPECT_FALSE(picker->isStripDrag());
    release();
    // Neither press reached the default handling.
    EXPECT_TRUE(trace().empty()) << ::testing::PrintToString(trace());
    ASSERT_OK(readout()->setAttribute(CString("title"), CString("0000ff")));
    ASSERT_OK(readout()->raiseEvent(CString(CTextView::kTextChangedEvent)));
    EXPECT_EQ(color("Label")->getAttrString(CString("tone")), "202020");
}

TEST_F(ColorPicker, APressBesideTheFieldAndStripGoesToTheDefaultHandling)
{
    choose(kPanel);
    // The point is given in the editor's own units and hits neither field nor strip, so the press
    // must reach the default handling, which leaves "target.select" in the trace.
    press(editor, 410, 290);
    EXPECT_EQ(trace(), std::vector<std::string>{"target.select"});
    EXPECT_FALSE(picker->isFieldDrag());
}

// --- geometry at scales 1 and 2
class ColorPickerGeometry : public ColorPickerTest, public ::testing::WithParamInterface<int> {
protected:
    // The scale is set before the colour is chosen, so that the controls load at the scale under
    // test. Positions in the tests are in unscaled units, which is why the same expected numbers
    // hold for both scales.
    void SetUp() override
    {
        ColorPickerTest::SetUp();
        setScale(GetParam());
        choose(kPanel);
        tick();
    }
};

TEST_P(ColorPickerGeometry, TheFieldGivesSaturationAcrossAndValueUp)
{
    struct Case {
        double x, y;
        const char* text;
    };
    // The hue is red (the strip's top) throughout.
    press(spec(), 5, 0);
    release();
    // Saturation is x / 256 and value is 1 - y / 256. At (128, 0) that is 0.5 and 1, so red stays
    // 255 and the others become 127.5, rounded to 80 in hex. Along the bottom edge the value is 0
    // and the saturation no longer matters.
    const Case cases[] = {
        {0, 0, "ffffff"}, {256, 256, "000000"}, {128, 0, "ff8080"}, {256, 0, "ff0000"}, {0, 256, "000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        press(grad(), c.x, c.y);
        EXPECT_TRUE(picker->isFieldDrag());
        release();
        EXPECT_FALSE(picker->isFieldDrag());
        // The release comes before the tick: ending a drag must not drop the tone it left pending.
        tick();
        EXPECT_EQ(title(), c.text);
        EXPECT_EQ(color("Panel")->getAttrString(CString("tone")), c.text);
    }
}

TEST_P(ColorPickerGeometry, DragsClampAtTheEdgesAndEndAnywhere)
{
    press(grad(), 100, 100);
    // Both coordinates are outside, so they clamp separately: 300 to 256 and -10 to 0, giving
    // saturation 1 and value 1.
    moveTo(grad(), 300, -10);
    EXPECT_DOUBLE_EQ(picker->getSaturation(), 1.0);
    EXPECT_DOUBLE_EQ(picker->getValue(), 1.0);
    moveTo(grad(), -40, 400);
    EXPECT_DOUBLE_EQ(picker->getSaturation(), 0.0);
    EXPECT_DOUBLE_EQ(picker->getValue(), 0.0);
    // Released far outside: the drag ends, later moves change nothing.
    pointerAt(editor, 1000, 1000);
    release();
    // A drag still running would turn this move into saturation 0.5.
    moveTo(grad(), 128, 128);
    EXPECT_DOUBLE_EQ(picker->getSaturation(), 0.0);
}

TEST_P(ColorPickerGeometry, TheStripGivesTheHue)
{
    struct Case {
        double y;
        double r, g, b;
    };
    // Dragged from the strip's middle; above the top clamps to the top.
    const Case cases[] = {{0, 1, 0, 0}, {256, 1, 0, 0}, {128, 0, 1, 1}, {-20, 1, 0, 0}, {64, 0.5, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        press(spec(), 12, 100);
        EXPECT_TRUE(picker->isStripDrag());
        moveTo(spec(), 12, c.y);
        release();
        const double* rgb = picker->getHueColor();
        EXPECT_NEAR(rgb[0], c.r, 1e-9);
        EXPECT_NEAR(rgb[1], c.g, 1e-9);
        EXPECT_NEAR(rgb[2], c.b, 1e-9);
    }
    // The fill shows the hue: cyan.
    press(spec(), 12, 128);
    release();
    const CColor::Shade* shades = fill()->getFillColor().shades();
    ASSERT_NE(shades, nullptr);
    // Loose limits are enough to tell cyan from the red, which the strip gives at its ends,
    // without fixing the exact shade.
    EXPECT_LT(shades[255].red, 40);
    EXPECT_GT(shades[255].green, 200);
    EXPECT_GT(shades[255].blue, 200);
}

TEST_P(ColorPickerGeometry, MarkersSitAtThePickedPoint)
{
    press(grad(), 100, 50);
    release();
    CViewPoint at = markerPos(gradSelector());
    // No tick has run: markers follow the pointer at once, while the colour waits. The offsets are
    // 100 - 15 and 50 - 15; on the strip, hue 0.75 gives -256 * 0.75 = -192.
    EXPECT_DOUBLE_EQ(at.x, 85.0);
    EXPECT_DOUBLE_EQ(at.y, 35.0);
    press(spec(), 12, 64);
    release();
    EXPECT_DOUBLE_EQ(markerPos(specSelector()).y, -192.0);
}

TEST_P(ColorPickerGeometry, UpdateSelectorsFollowsOnlyAColourText)
{
    press(grad(), 100, 50);
    release();
    const CViewPoint before = markerPos(gradSelector());
    // Not a colour: the markers stay.
    ASSERT_OK(readout()->setAttribute(CString("title"), CString("not a colour")));
    picker->updateSelectors();
    EXPECT_EQ(markerPos(gradSelector()), before);
    // While the picker writes its own tone, the markers stay too.
    ASSERT_OK(readout()->setAttribute(CString("title"), CString("000000")));
    // The flag keeps the picker's own write of the read-out from moving the markers under the
    // pointer. The text is a valid colour this time, so the flag alone holds them.
    picker->setWriting(true);
    picker->updateSelectors();
    EXPECT_EQ(markerPos(gradSelector()), before);
    picker->setWriting(false);
    // Black: value 0, saturation and hue read back as 0.
    picker->updateSelectors();
    EXPECT_EQ(markerPos(gradSelector()), (CViewPoint{-15.0, 241.0}));
    // Hue 0 puts the marker at the opposite end from hue 1, although both are red.
    EXPECT_DOUBLE_EQ(markerPos(specSelector()).y, -256.0 * 0.0);
}

INSTANTIATE_TEST_SUITE_P(Scales, ColorPickerGeometry, ::testing::Values(1, 2));

TEST_F(ColorPicker, MarkersStartAtTheTopLeftAfterInit)
{
    // No colour is chosen yet: saturation 0, value 1, hue 1.
    ASSERT_EQ(picker->editedColor(), nullptr);
    EXPECT_DOUBLE_EQ(picker->getSaturation(), 0.0);
    EXPECT_DOUBLE_EQ(picker->getValue(), 1.0);
    EXPECT_EQ(markerPos(gradSelector()), (CViewPoint{-15.0, -15.0}));
    // The start hue is 1 and not 0, hence -256, the strip's top.
    EXPECT_DOUBLE_EQ(markerPos(specSelector()).y, -256.0);
}

TEST_F(ColorPicker, WritesAtMostOncePerTickWhateverThePointerRate)
{
    choose(kPanel);
    tick();
    // Forgets what choosing and the first tick sent, so the count covers the drag alone.
    clearSent();
    press(grad(), 10, 10);
    for (int i = 0; i < 20; ++i)
        moveTo(grad(), 10 + 5 * i, 10 + 3 * i);
    EXPECT_TRUE(sent().empty());
    tick();
    int changes = 0;
    // rfind with position 0 matches at the start of the line only, so other messages that mention
    // the words are not counted.
    for (const std::string& line : sent())
        changes += line.rfind("change-param", 0) == 0 ? 1 : 0;
    EXPECT_EQ(changes, 1) << ::testing::PrintToString(sent());
    release();
    // A tick with nothing pending writes nothing and repaints nothing.
    fill()->clearDirty();
    // Cleared after the release, so that whatever is found afterwards comes from the idle tick.
    clearSent();
    tick();
    EXPECT_TRUE(sent().empty()) << ::testing::PrintToString(sent());
    EXPECT_FALSE(fill()->isWholeViewDirty());
}

TEST_F(ColorPicker, AMissingPartMakesItsStepsDoNothing)
{
    // These are attributes of the picker that hold the paths of its parts. Each round breaks one
    // of them.
    const char* parts[] = {"color-fill", "color-list", "color-list-object", "color-readout", "grad",
                           "grad-selector", "spec", "spec-selector", "brightness-param", "contrast-param",
                           "enabled-checkbox", "opacity-param", "edit-group-brightness", "edit-group-tone"};
    for (const char* name : parts) {
        SCOPED_TRACE(name);
        choose(kHeading);
        // The path is kept and put back at the end of the round, so that a single part is missing
        // at a time.
        const CString path = picker->getAttrString(CString(name));
        ASSERT_OK(picker->setAttribute(CString(name), CString(".missing")));
        log.clear();
        choose(kPanel);
        press(grad(), 20, 20);
        moveTo(grad(), 40, 40);
        release();
        press(spec(), 5, 20);
        release();
        setSlider("contrast", 0.5);
        tick();
        ASSERT_OK(picker->runEvent(CString("color-readout-changed")));
        picker->updateSelectors();
        // Which of the two messages appears depends on the step that misses its part, so either
        // will do. The other demand is that the whole sequence runs through.
        EXPECT_TRUE(logged("Target object not found") || logged("NULL pointer usage detected!"));
        ASSERT_OK(picker->setAttribute(CString(name), path));
    }
}

} // namespace
} // namespace zel::test
