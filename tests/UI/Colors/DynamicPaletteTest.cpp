// The palette: lookups by name and hover name, the fallback, records kept
// or replaced, change announcements, the colour list and the timing lines.

#include "PaletteFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// What the recorder hears for a colour change after start-up: the change is
// stored into the palette parameter, whose write and echo each apply the
// palette again (deriving nothing), then the change itself is announced.
const Lines kChangeAnnounced = {"palette/dynamic-palette-updated", "palette/palette-updated-from-param",
                                "palette/dynamic-palette-updated", "palette/palette-updated-from-param",
                                "palette/dynamic-palette-updated"};

// The build counter goes up once for each derived colour, not once per name: Alarm counts its 16
// gradient colours, Sky its 3, and Panel its base and its hover colour. However many colours are
// derived, start-up ends in a single announcement, and the cache is left dirty because the new
// records still have to be written.
TEST_F(PaletteTest, StartUpDerivesEveryColourOnceAndAnnouncesIt)
{
    for (const char* name :
         {"Panel", "Button", "Switch", "ButtonABIndicator", "ButtonABIndicator_Hover", "Alarm", "Accent", "Sky"})
        EXPECT_EQ(builds(name),
                  name == std::string("Alarm")                   ? 16u
                      : name == std::string("Sky")               ? 3u
                      : name == std::string("Panel")             ? 2u
                      : name == std::string("ButtonABIndicator") ? 2u
                                                                 : 1u)
            << name;
    EXPECT_EQ(recorder->take(), Lines({"palette/dynamic-palette-updated"}));
    EXPECT_TRUE(palette->isCacheDirty());
    EXPECT_FALSE(palette->isApplying());
    for (const char* name : {"Panel", "Button", "Alarm"})
        EXPECT_TRUE(color(name)->isReady()) << name;
}

// The lookup tries registered names first and hover names second. The order matters for
// ButtonABIndicator_Hover, which is both a colour of its own and the hover name of
// ButtonABIndicator.
TEST_F(PaletteTest, FindsColoursByNameThenByHoverName)
{
    EXPECT_EQ(find("Panel"), (Rgb{230, 121, 51}));
    EXPECT_EQ(find("Panel_Hover"), (Rgb{249, 137, 66})) << "the hover colour of a hoverable colour";
    EXPECT_EQ(find("Panel_Hover", 128), (Rgb{144, 50, 0}));
    EXPECT_EQ(palette->findColor(CString("Alarm_Hover"), 1.0), palette->findColor(CString("Alarm"), 1.0))
        << "a colour without hover colour answers its gradient colour at the position";
    EXPECT_EQ(find("ButtonABIndicator_Hover"), (Rgb{0, 0, 255})) << "a colour of that name wins over a hover name";
    // Sky has 3 colours, so position 0.5 is index 1, the middle one.
    EXPECT_EQ(find("Sky", 255, 0.5), (Rgb{0, 255, 0}));
    // A miss would have written a log line, so an empty log shows that no lookup above ended in
    // the fallback.
    EXPECT_TRUE(log.texts.empty()) << ::testing::PrintToString(log.texts);
}

// A miss returns the address of the palette's own fallback colour instead of null, so callers may
// use the result without a check.
TEST_F(PaletteTest, AnUnknownNameGetsTheFallbackAndOneLogLinePerCall)
{
    CColor* fallback = palette->findColor(CString("Nowhere"), 0.0);
    EXPECT_EQ(fallback, &palette->getFallbackColor());
    EXPECT_EQ(shadeOf(fallback, 255), (Rgb{0x45, 0x45, 0x45}));
    EXPECT_EQ(fallback->opacity(), 1.0);
    palette->findColor(CString("panel"), 0.0); // names are case-sensitive
    EXPECT_EQ(log.texts, (Lines{"Color not found: 'Nowhere' // ui.palette", "Color not found: 'panel' // ui.palette"}));
}

// A copying colour has no record and no entry of its own. Its name and its hover name both lead to
// the parent, and its `getGradientColor` passes the question on, so both return the same pointer.
TEST_F(PaletteTest, CopyingColoursLendTheirNamesToTheParent)
{
    CDynamicColor* button = color("Button");
    CDynamicColor* active = color("Button.Button_Active");
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(palette->findRegisteredColor(CString("Button_Active")), button);
    EXPECT_EQ(palette->getColorsByHoverName().lookup(CString("Button_ActiveHover"))[0], button);
    EXPECT_EQ(active->getColorData(), nullptr);
    EXPECT_FALSE(active->isReady()) << "a copying colour is reached through its parent";
    EXPECT_EQ(active->getGradientColor(0.0), button->getGradientColor(0.0));
    EXPECT_EQ(palette->findColor(CString("Button_Pressed"), 0.0), button->getGradientColor(0.0));
    EXPECT_FALSE(palette->getColorRecords().contains(CString("Button_Active")));

    const uint32_t before = builds("Button");
    // `take` also empties the recorder; what is heard from here on comes from the attribute change
    // alone.
    recorder->take();
    ASSERT_OK(active->setAttribute(CString("brightness"), CString("20")));
    EXPECT_EQ(builds("Button"), before) << "the copying colour's own brightness changes nothing";
    EXPECT_TRUE(recorder->take().empty());
}

// Each effective change of Panel derives its base and its hover colour, so the count goes from 2
// at start-up to 4 and then 6. A change that cannot alter the result must neither derive nor
// announce.
TEST_F(PaletteTest, AChangeAfterStartUpRederivesAndAnnouncesOnce)
{
    recorder->take();
    CDynamicColor* panel = color("Panel");
    ASSERT_OK(panel->setAttribute(CString("brightness"), CString("10")));
    EXPECT_EQ(builds("Panel"), 4u);
    EXPECT_EQ(recorder->take(), kChangeAnnounced);
    EXPECT_NE(find("Panel"), (Rgb{230, 121, 51}));
    EXPECT_TRUE(panel->isEnabled());

    ASSERT_OK(panel->setAttribute(CString("brightness"), CString("10")));
    EXPECT_EQ(builds("Panel"), 4u) << "the same value again derives nothing";
    EXPECT_TRUE(recorder->take().empty());

    // Alarm has no hover colour, so this new value affects nothing that is derived.
    ASSERT_OK(color("Alarm")->setAttribute(CString("hover-brightness"), CString("6")));
    EXPECT_EQ(builds("Alarm"), 16u) << "hover brightness of a colour without hover colour";
    EXPECT_TRUE(recorder->take().empty());
    // Changing only the hover brightness still derives both colours of the record, hence 6 and not
    // 5.
    ASSERT_OK(panel->setAttribute(CString("hover-brightness"), CString("12")));
    EXPECT_EQ(builds("Panel"), 6u);
    EXPECT_EQ(recorder->take(), kChangeAnnounced);
}

// Only the palette is written to here, yet Panel is derived again because its contrast follows the
// palette's. At contrast 1 even shade 0 shows the plain tone e67933, which is 230, 121, 51.
TEST_F(PaletteTest, ColoursFollowThePalettesOwnAttributesThroughLiveReferences)
{
    recorder->take();
    ASSERT_OK(palette->setAttribute(CString("contrast"), CString("1")));
    EXPECT_EQ(builds("Panel"), 4u);
    EXPECT_EQ(find("Panel", 0), (Rgb{230, 121, 51})) << "contrast 1: every shade is the tone";
    EXPECT_EQ(recorder->take(), kChangeAnnounced);
}

// Applying palette data sets editable attributes back to their defaults and leaves the others
// alone. The attribute changes it makes on the way must not be announced one by one, so a single
// line is heard instead of the longer `kChangeAnnounced` sequence.
TEST_F(PaletteTest, ApplyingDefaultsDerivesEachColourOnceAndAnnouncesOnlyAtTheEnd)
{
    CDynamicColor* panel = color("Panel");
    ASSERT_OK(panel->setAttribute(CString("tone"), CString("000080")));
    ASSERT_OK(panel->setAttribute(CString("hover-brightness"), CString("0")));
    recorder->take();
    // Read after the two changes above, which derive Panel themselves, so that only the work of
    // `applyPaletteData` is counted.
    const uint32_t before = builds("Panel");

    ASSERT_OK(palette->applyPaletteData(paletteData({}, 2)));
    EXPECT_EQ(panel->getAttrString("tone"), CString("e67933")) << "the editable tone is back at its default";
    EXPECT_EQ(panel->getAttrDouble("hover-brightness"), 0.0) << "not editable: left as it is";
    EXPECT_EQ(builds("Panel"), before + 2);
    EXPECT_EQ(builds("Alarm"), 16u) << "unchanged colours are not derived again";
    EXPECT_EQ(recorder->take(), Lines({"palette/dynamic-palette-updated"}));
    EXPECT_TRUE(palette->isCacheDirty());
}

// Here the parameter is written directly, not through a colour. The palette has to react by
// applying itself, which takes the changed tone of Panel back to its default.
TEST_F(PaletteTest, AChangeOfThePaletteParameterAppliesThePaletteAgain)
{
    ASSERT_TRUE(palette->isUIParamActive());
    CUIParam* param = palette->getRegisteredUIParam(palette->getPaletteParamId());
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->getName(), CString("ui-param-palette"));
    ASSERT_OK(color("Panel")->setAttribute(CString("tone"), CString("000080")));
    recorder->take();
    const uint32_t panelBuilds = builds("Panel");
    param->setKindTwoValue(0, 0, CBuffer("hi", 2));
    // The echo arrives later, so it has to be processed before the results are read.
    drain();
    EXPECT_EQ(color("Panel")->getAttrString("tone"), CString("e67933"));
    EXPECT_EQ(builds("Panel"), panelBuilds + 2);
    // The write and the parameter's echo each apply the palette (the echo
    // derives nothing): each time the colours are announced, then the
    // change of the parameter.
    const Lines heard = recorder->take();
    // Without this check an empty recording would equal an empty expectation and pass.
    ASSERT_GE(heard.size(), 2u);
    Lines expected;
    // The number of rounds is left open, but each has to be a full pair in this order. An odd
    // number of lines fails too, since the halving rounds down and `expected` comes out shorter.
    for (size_t i = 0; i < heard.size() / 2; ++i) {
        expected.push_back("palette/dynamic-palette-updated");
        expected.push_back("palette/palette-updated-from-param");
    }
    EXPECT_EQ(heard, expected);
}

// The tone in use comes from the source colour, while `getDefaultTone` still gives what Accent
// declares itself.
TEST_F(PaletteTest, DefaultsComeFromTheCopyDefaultFromSource)
{
    EXPECT_EQ(color("Accent")->getAttrString("tone"), CString("e67933"));
    EXPECT_EQ(find("Accent"), (Rgb{230, 121, 51}));
    EXPECT_EQ(color("Accent")->getDefaultTone(), 0x112233u) << "its own declared default stays recorded";
}

// A record is reused only if its gradient size and its hover presence both match the request; a
// difference in either puts a new record under the name. The replaced record must stay allocated,
// or a new one could land at the same address and the pointer comparisons would mean nothing.
TEST_F(PaletteTest, ColourRecordsAreKeptWhileTheyMatchAndRetiredOtherwise)
{
    CDynamicColorData* cached = palette->getColorData(CString("Cached"), 1, true);
    EXPECT_EQ(palette->getColorData(CString("Cached"), 1, true), cached);
    CDynamicColorData* plain = palette->getColorData(CString("Cached"), 1, false);
    EXPECT_NE(plain, cached);
    EXPECT_EQ(plain->getHoverColor(), nullptr);
    EXPECT_NE(palette->getColorData(CString("Cached"), 2, false), plain);
    EXPECT_EQ(palette->getColorRecords().lookup(CString("Cached"))[0]->getGradientSize(), 2);
}

// Colours hold a plain pointer to their record, so a record replaced under its name has to live on
// for the colour that still uses it. The second Alarm asks for 1 colour where the first has 16,
// which forces the replacement; the name then leads to the later colour.
TEST_F(PaletteTest, AColourWhoseRecordWasReplacedByAnotherDeclarationStaysUsable)
{
    CDynamicColor* alarm = color("Alarm");
    CDynamicColorData* old = alarm->getColorData();
    CObject* group = nullptr;
    // The group gives the second Alarm a parent other than the palette itself.
    ASSERT_OK(create(palette, "core:object", "later-group", {}, &group));
    CObject* made = nullptr;
    ASSERT_OK(create(group, CDynamicColor::kTag, "Alarm",
                     {{"palette", "ui.palette"}, {"tone", "ffffff"}, {"gradient-size", "1"}}, &made));
    EXPECT_NE(palette->getColorRecords().lookup(CString("Alarm"))[0], old);
    EXPECT_EQ(palette->findRegisteredColor(CString("Alarm")), made);
    // The first colour still derives into its retired record.
    ASSERT_OK(alarm->setAttribute(CString("opacity"), CString("0.5")));
    EXPECT_EQ(alarm->getColorData(), old);
    EXPECT_EQ(alarm->getGradientColor(0.0)->opacity(), 0.5);
}

// The whole list is compared, so order counts as well as content. A colour's item ends in a
// semicolon and its name, while a heading has no such part. Sky, Switch and the copying colours of
// Button exist in the palette but must not be listed.
TEST_F(PaletteTest, TheColourListShowsEditableColoursUnderTitledGroups)
{
    const CValueList* list = dynamic_cast<CValueList*>(palette->findChild(CString("color-list")));
    ASSERT_NE(list, nullptr);
    const std::string heading = "[N/A][IMG=is.button#Color:Invisible] [B]";
    const std::string headingEnd = "[/B][IMG=is.button#IconCMD:Invisible]";
    std::vector<std::string> items;
    for (const CString& item : list->getFullItems())
        items.push_back(item.toStdString());
    EXPECT_EQ(items,
              (std::vector<std::string>{
                  heading + "Base colors" + headingEnd,
                  "[IMG=is.button#Color:Panel] Window base;Panel",
                  "[IMG=is.button#Color:Button] Button;Button",
                  heading + "Action control" + headingEnd,
                  "[IMG=is.button#Color:ButtonABIndicator] A/B indicator;ButtonABIndicator",
                  "[IMG=is.button#Color:ButtonABIndicator_Hover] A/B indicator, hover;ButtonABIndicator_Hover",
                  "[IMG=is.button#Color:Alarm] Alarm;Alarm",
                  "[IMG=is.button#Color:Accent] Accent;Accent",
              }));
}

TEST_F(PaletteTest, WritesBothTimingLines)
{
    std::vector<std::string> timing;
    // `rfind` with position 0 can match only at the start of the line, which makes this a prefix
    // test.
    for (const std::string& line : loadLog)
        if (line.rfind("Dynamic palette init time", 0) == 0)
            timing.push_back(line);
    // An assertion, because the checks below index both entries.
    ASSERT_EQ(timing.size(), 2u) << ::testing::PrintToString(loadLog);
    EXPECT_THAT(timing[0],
                ::testing::MatchesRegex("Dynamic palette init time 1: [0-9]+\\.[0-9]{4} s @ [0-9]+\\.[0-9]{4} s "
                                        "// ui\\.palette"));
    EXPECT_THAT(timing[1], ::testing::StartsWith("Dynamic palette init time 2: "));
}

// An index claimed by two children goes to the later one, and a child without `is-color` claims
// none. Indices without a name give an empty string.
TEST_F(PaletteTest, TheSwatchMapsIndicesToColourNames)
{
    const auto* swatch = dynamic_cast<CColorSwatch*>(ui->findChild(CString("color-swatch")));
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(swatch->getColorName(3), CString("Custom4")) << "the later child wins";
    EXPECT_EQ(swatch->getColorName(0), CString("Custom1")) << "no index: index 0";
    EXPECT_EQ(swatch->getColorName(5), CString("")) << "without is-color: ignored";
    EXPECT_EQ(swatch->getColorName(7), CString(""));
    // Only 0 and 3 are stored: the replaced entry counts once, and asking for 5 and 7 has added
    // nothing.
    EXPECT_EQ(swatch->getColorNames().count(), 2u);
}

} // namespace
