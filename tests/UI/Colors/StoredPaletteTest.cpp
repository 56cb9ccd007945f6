// The stored palette: applying the palette parameter's data to the colours
// (entries, defaults, damaged data) and storing the colours back into it.

#include "PaletteFixture.h"

#include "Core/CMemoryReader.h"
#include "UI/Colors/ColorConversion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// As the default for tone2 and tone3 it lets a test entry give one tone and mark the other two as
// absent. That differs from 0x000000, which is a real black tone.
constexpr uint32_t kNoStoredTone = CPaletteData::kNoTone;

// The three numbers are passed as brightness, contrast, opacity. They are all doubles, so a
// swapped pair would compile and silently test something else.
CPaletteData::CEntry entry(const char* name, double brightness, double contrast, double opacity, uint32_t tone,
                           uint32_t tone2 = kNoStoredTone, uint32_t tone3 = kNoStoredTone)
{
    CPaletteData::CEntry e;
    e.name = CString(name);
    e.brightness = brightness;
    e.contrast = contrast;
    e.opacity = opacity;
    e.tone = tone;
    e.tone2 = tone2;
    e.tone3 = tone3;
    return e;
}

// The version comes back through the reference, the entries as the result in the order they have
// in the data.
std::vector<CPaletteData::CEntry> readEntries(const std::vector<uint8_t>& bytes, uint32_t& version)
{
    return readPaletteEntries(bytes.data(), uint32_t(bytes.size()), version);
}

class EmptyStoredPaletteTest : public PaletteTest {
protected:
    // A buffer without a single byte, not even a version. This is a separate case from damaged
    // data: nothing is applied and no update is announced.
    CBuffer initialStoredPalette() override { return CBuffer(); }
};

class DamagedStoredPaletteTest : public PaletteTest {
protected:
    // A cut entry: the colours before it are set, the rest take defaults.
    CBuffer initialStoredPalette() override
    {
        // By the sizes the storing test checks, data takes 8 bytes plus 40 and the name's length
        // for each entry: 8 + 45 + 45 = 98 bytes here.
        const CBuffer whole =
            paletteData({entry("Alarm", 0, 0.5, 0.5, 0xfe5555), entry("Panel", 0, 0.5, 1, 0x102030)});
        // Dropping 10 of the 98 bytes removes more than the 8 that lie outside the entries, so the
        // cut falls inside Panel's entry and leaves Alarm's whole.
        return CBuffer(whole.data(), whole.size() - 10);
    }
};

TEST_F(DamagedStoredPaletteTest, DamagedDataAtStartUpIsLoggedAndTheEditorStillStarts)
{
    EXPECT_THAT(loadLog, ::testing::Contains(::testing::HasSubstr("Premature end of memory resource")));
    // Alarm's own default is 0.75, so 0.5 can only come from the entry that was read before the
    // failure.
    EXPECT_EQ(color("Alarm")->getAttrDouble("opacity"), 0.5);
    // Panel's entry says 102030; the default tone shows that nothing of a half-read entry is used.
    EXPECT_EQ(color("Panel")->getAttrString("tone"), CString("e67933"));
    for (const char* name : {"Panel", "Button", "Alarm", "Sky"})
        EXPECT_TRUE(color(name)->isReady()) << name;
    // The default tone e67933 byte by byte: e6 is 230, 79 is 121, 33 is 51.
    EXPECT_EQ(find("Panel"), (Rgb{230, 121, 51}));
    // A failed read still ends in exactly one announcement, so listeners learn of the colours that
    // were set.
    EXPECT_EQ(recorder->take(), Lines({"palette/dynamic-palette-updated"}));
    EXPECT_FALSE(palette->isApplying());
}

TEST_F(EmptyStoredPaletteTest, EmptyDataLeavesTheColoursNotReadyAndGrey)
{
    // Looking up a colour that is not ready gives the fixed grey instead of its default tone.
    for (const char* name : {"Panel", "Button", "Alarm"}) {
        EXPECT_FALSE(color(name)->isReady()) << name;
        EXPECT_EQ(find(name), (Rgb{64, 64, 64})) << name;
    }
    EXPECT_TRUE(recorder->take().empty());
    EXPECT_FALSE(palette->isApplying());
}

TEST_F(PaletteTest, EntriesSetTheEditableFeaturesOnlyAndDeriveEachColourOnce)
{
    // Moves brightness off its default, so the check below can tell "left alone" from both the
    // entry's 20 and a reset.
    ASSERT_OK(color("Panel")->setAttribute(CString("brightness"), CString("3")));
    // Taken after the brightness change, so the difference checked later counts the builds of the
    // apply alone.
    const uint32_t before = totalBuilds(palette);
    recorder->take();
    setStoredPalette(paletteData({
        entry("ButtonABIndicator", 9, 0.9, 0.1, kNoStoredTone), // only t: the tone becomes empty
        entry("Nowhere", 1, 1, 1, 0x123456),             // not registered: skipped
        entry("Panel", 20, 0.6, 0.8, 0x102030, 0x00FF00, 0x0000FF),
    }));
    CDynamicColor* panel = color("Panel");
    EXPECT_EQ(panel->getAttrString("tone"), CString("102030"));
    EXPECT_EQ(panel->getAttrDouble("contrast"), 0.6);
    EXPECT_EQ(panel->getAttrDouble("opacity"), 0.8);
    EXPECT_EQ(panel->getAttrDouble("brightness"), 3.0) << "brightness is not editable for Panel";
    // The gradient's second and third tones come with the first.
    EXPECT_EQ(panel->getAttrString("tone2"), CString("00ff00"));
    EXPECT_EQ(panel->getAttrString("tone3"), CString("0000ff"));
    EXPECT_EQ(panel->getColorData()->getTone2(), 0x00FF00u);
    EXPECT_EQ(panel->getColorData()->getTone3(), 0x0000FFu);
    CDynamicColor* indicator = color("ButtonABIndicator");
    EXPECT_TRUE(indicator->getAttrString("tone").isEmpty());
    // The same absence seen in the derived data: an empty tone attribute becomes the "no tone"
    // value, not black.
    EXPECT_EQ(indicator->getColorData()->getTone(), kNoStoredTone);
    // The entry asks for 9, but this colour lets only its tone be edited.
    EXPECT_EQ(indicator->getAttrDouble("brightness"), 0.0);
    EXPECT_EQ(color("Accent")->getAttrString("tone"), CString("102030"))
        << "a colour not in the data takes its copy-default-from source's values";
    // Each step counts two builds, the colour and its hover colour. Three changed features in one
    // entry still cost one derivation, not three.
    EXPECT_EQ(builds("Panel"), 2u + 2u + 2u) << "start, the brightness change, this apply";
    // The sum is 5. The unregistered "Nowhere" adds nothing, and a second derivation of any colour
    // would show here.
    EXPECT_EQ(totalBuilds(palette), before + 2 + 2 + 1)
        << "Panel and the indicator with their hover colours, Accent";
    EXPECT_FALSE(palette->isApplying());

    // Data without Panel gives it back its own tones.
    setStoredPalette(paletteData({entry("Nowhere", 1, 1, 1, 0x123456)}));
    // Tones left over from the previous apply must not survive: an absent entry resets the second
    // and third tone as well as the first.
    EXPECT_TRUE(panel->getAttrString("tone2").isEmpty());
    EXPECT_EQ(panel->getColorData()->getTone3(), CDynamicColorData::kNoTone);
}

TEST_F(PaletteTest, ACopyDefaultFromNameThatIsNotRegisteredGivesTheOwnDefaults)
{
    CObject* made = nullptr;
    ASSERT_OK(create(palette, "ui:dynamic-color", "Orphan",
                     {{"palette", "ui.palette"},
                      {"editable-features", "t"},
                      {"tone", "abcdef"},
                      {"copy-default-from", "Nowhere"},
                      {"contrast", "0.5"},
                      {"opacity", "1"},
                      {"gradient-size", "1"}},
                     &made));
    // Moves the tone away from its default first; otherwise the apply below would have nothing to
    // restore and the test would prove nothing.
    ASSERT_OK(made->setAttribute(CString("tone"), CString("000000")));
    ASSERT_OK(palette->applyPalette());
    EXPECT_EQ(made->getAttrString("tone"), CString("abcdef"));
    // The found colour equals the tone unchanged, with the contrast of 0.5 and opacity of 1 given
    // above.
    EXPECT_EQ(find("Orphan"), (Rgb{0xab, 0xcd, 0xef}));
}

TEST_F(PaletteTest, DamagedDataIsLoggedAndEveryColourStillGetsItsValues)
{
    struct Case {
        const char* label;
        CBuffer data;
    };
    // The first case holds a complete entry and lacks only the end. The second keeps 30 of 8 + 45
    // = 53 bytes, which ends inside the entry, so no entry is complete. The third stops within the
    // version.
    const Case cases[] = {
        {"without the end", paletteData({entry("Alarm", 0, 0.5, 0.5, 0xfe5555)}, 1, false)},
        {"a cut entry", CBuffer(paletteData({entry("Alarm", 0, 0.5, 0.5, 0xfe5555)}).data(), 30)},
        {"a cut version", CBuffer("\x01\x00", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both colours are moved off their defaults in each round, so the values found afterwards
        // must come from this apply and not from the round before.
        ASSERT_OK(color("Panel")->setAttribute(CString("tone"), CString("000080")));
        ASSERT_OK(color("Alarm")->setAttribute(CString("opacity"), CString("0.25")));
        recorder->take();
        // The log gathers across rounds; without clearing it, the first case's message would
        // satisfy the check for the later ones.
        log.clear();
        setStoredPalette(c.data);
        EXPECT_EQ(color("Panel")->getAttrString("tone"), CString("e67933")) << "defaults for the colours not set";
        // One side is a std::string, so the labels are compared by their characters and not by
        // address. Only the first case has a whole entry, hence 0.5; the others fall back to the
        // default 0.75.
        EXPECT_EQ(color("Alarm")->getAttrDouble("opacity"), c.label == std::string("without the end") ? 0.5 : 0.75)
            << "entries before the failure are applied";
        for (const char* name : {"Panel", "Button", "Alarm", "Accent"})
            EXPECT_TRUE(color(name)->isReady()) << name;
        EXPECT_FALSE(palette->isApplying());
        EXPECT_THAT(recorder->take(), ::testing::Contains("palette/dynamic-palette-updated"));
        EXPECT_THAT(log.texts, ::testing::Contains(::testing::HasSubstr("Premature end of memory resource")));
    }
}

TEST_F(PaletteTest, StoringWritesEveryNameOfAnEditableOwnerInNameOrder)
{
    ASSERT_OK(palette->storePalette());
    const std::vector<uint8_t> first = storedPalette();
    uint32_t version = 0;
    const std::vector<CPaletteData::CEntry> entries = readEntries(first, version);
    EXPECT_EQ(version, 1u);
    std::vector<std::string> names;
    for (const CPaletteData::CEntry& e : entries)
        names.push_back(e.name.toStdString());
    // The order is by character code: '_' comes after the capital letters, so
    // "ButtonABIndicator_Hover" stands before "Button_Active".
    EXPECT_EQ(names, (std::vector<std::string>{"Accent", "Alarm", "Button", "ButtonABIndicator",
                                               "ButtonABIndicator_Hover", "Button_Active", "Button_Pressed", "Panel"}))
        << "copying colours are stored under their names with their parent's values; Switch (only e) and Sky "
           "(nothing editable) are not";
    // The fixed indexes rely on the name order checked above: 1 is Alarm, 5 is Button_Active.
    const CPaletteData::CEntry& alarm = entries[1];
    EXPECT_EQ(alarm.brightness, 0.0);
    EXPECT_EQ(alarm.opacity, 0.75);
    EXPECT_EQ(alarm.tone, 0xfe5555u);
    // A stored black second tone next to a missing third one: the two must stay distinct in the
    // data.
    EXPECT_EQ(alarm.tone2, 0x000000u);
    EXPECT_EQ(alarm.tone3, kNoStoredTone);
    EXPECT_EQ(entries[5].brightness, 2.0) << "Button_Active: Button's brightness, not its own";
    // The names have 89 characters together, so the data is 8 + 320 + 89 = 417 bytes.
    EXPECT_EQ(first.size(), 8u + 8 * 40 + std::string("AccentAlarmButtonButtonABIndicatorButtonABIndicator_Hover"
                                                          "Button_ActiveButton_PressedPanel")
                                             .size());

    ASSERT_OK(palette->storePalette());
    EXPECT_EQ(storedPalette(), first) << "storing twice without a change gives the same bytes";
}

TEST_F(PaletteTest, AChangeIsStoredAsOneMergeableUndoStepWhoseEchoDerivesNothing)
{
    clearSent();
    recorder->take();
    ASSERT_OK(color("Panel")->setAttribute(CString("tone"), CString("204060")));
    // Both counts are read after the change but before drain(), so they already hold the change's
    // own builds and anything added later is due to the echo.
    const uint32_t panelBuilds = builds("Panel");
    const uint32_t all = totalBuilds(palette);
    drain();
    EXPECT_EQ(sent(), (Lines{"create-undo-data Blob change (G0)", "change-param g0 0+1", "submit-undo-data ''"}));
    // Mergeable under no merge id: a drag's stores, and back-to-back drags,
    // leave one undo entry.
    PayloadReader create(sentMessages()[0]);
    create.u32();
    create.str();
    EXPECT_EQ(create.u32(), 1u) << "mergeable";
    EXPECT_EQ(create.u32(), 0xFFFFFFFFu) << "no merge id";
    EXPECT_EQ(builds("Panel"), panelBuilds) << "the echo applies the same values";
    EXPECT_EQ(totalBuilds(palette), all);
    uint32_t version = 0;
    const std::vector<CPaletteData::CEntry> entries = readEntries(storedPalette(), version);
    ASSERT_FALSE(entries.empty());
    // Panel is the last name in the stored order, so its entry is at the back.
    EXPECT_EQ(entries.back().tone, 0x204060u);
    EXPECT_THAT(recorder->take(), ::testing::Contains("palette/palette-updated-from-param"));
}

} // namespace
