// The product's palette and colour records, generated from the colour
// source product/colors/Colors.xml: its groups and counts, the names
// stored with the palette, the built-in records, the legibility of every
// scheme, and a start from the built-in cache.

#include "ProductPaletteFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

using Names = std::vector<std::string>;

// The names the built-in stored palette holds, in its order.
Names storedNames()
{
    // The list is kept in byte order by hand, because namesOf results are compared with it element
    // by element, unsorted. Capitals come before the underscore and the underscore before small
    // letters, so "ButtonUnderlayText_Active" precedes "Button_Active" and "BackPlate5" precedes
    // "Background". A new name must go in at its sorted place.
    Names names = {"Action", "ActionAlt", "ActionAltText", "ActionError", "ActionErrorText", "ActionKnob",
                   "ActionText", "AlarmText", "AlarmText_Active", "AlarmText_Error", "BackPlate1", "BackPlate2",
                   "BackPlate3", "BackPlate4", "BackPlate5", "Background", "Border", "Button", "ButtonAB",
                   "ButtonABIndicator", "ButtonABLetter", "ButtonABText", "ButtonText", "ButtonText_Active", "ButtonText_Error",
                   "ButtonUnderlay", "ButtonUnderlayText", "ButtonUnderlayText_Active", "Button_Active",
                   "Button_Error", "Bypass", "BypassText", "BypassText_Active", "CSBackground", "CSPoint",
                   "CSPointMod", "CSPointNum", "CSPointNumText", "CSPointOff", "CSReadoutDescrText", "CSReadouts",
                   "CSReadoutsGrey", "CSReadoutsText", "CSSegment", "CSSelectLine", "CSSliderBarPit", "Checkbox",
                   "CheckboxTick", "CheckboxTick_Active", "Checkbox_Active", "ComplexButton", "ComplexButtonText",
                   "ComplexButtonText_Active", "ComplexButtonText_ActiveError", "ComplexButtonText_Error",
                   "ComplexButton_Active", "ComplexButton_ActiveError", "ComplexButton_Error", "CrosshairLine"};
    // Adds 9 * 5 = 45 names. The suffixes stand in byte order too: n = 1 gives Custom1,
    // Custom1Text, Custom1Text_Active, Custom1Text_Error, Custom1_Error.
    for (int n = 1; n <= 9; ++n)
        for (const char* suffix : {"", "Text", "Text_Active", "Text_Error", "_Error"})
            names.push_back("Custom" + std::to_string(n) + suffix);
    // Continues after "Custom9_Error", since digits sort before capitals. With the 59 names above
    // and the 45 generated ones, these 79 make 183 stored names.
    const Names rest = {"CustomColorActive", "CustomSpec11", "CustomSpec12", "CustomSpec13", "CustomSpec14",
                        "CustomSpec15", "CustomSpec16", "Disabled", "DisabledText", "GraphCurrentAltLines",
                        "GraphCurrentLines", "GraphLines", "GraphSummaryAltLines", "GraphSummaryLines",
                        "GraphWeightedLines", "HIDIcon", "HIDIcon[2]", "HintPanel", "HintPanelText", "HoveredControl",
                        "HoveredParagraph", "Indicator", "Knob", "KnobCaption", "KnobHoverGlow", "KnobIndicator",
                        "KnobLabels", "KnobLabelsText", "KnobText", "LevelMeter", "LevelMeterGraph",
                        "LevelMeterGraph2", "LevelMeterPeak", "LevelMeterPeakRed", "LevelMeterThreshold",
                        "LevelMeterWaveform", "LevelMeterWaveform2", "LevelMeterZone1", "LevelMeterZone2",
                        "LevelMeterZone3", "Line", "ListItemMarker", "MaxFrequencyLine", "MeterBorder",
                        "OfflineRender", "OfflineRenderText", "OfflineRenderText_Active", "OfflineRender_Active1",
                        "Panel", "PanelBorderBrightness", "PanelText", "PanelTexture", "RealisticPanelText",
                        "RulerLabel", "RulerLabelSpec", "RulerLabelSpecText", "RulerLabelText", "ScrollerBar",
                        "ScrollerBarEdge", "ScrollerBarNeutral", "ScrollerBarNeutralEdge", "ScrollerButton",
                        "ScrollerButtonGlyph", "Selection", "SelectionLetter", "SelectionLetterGround", "SelectionText", "Shadow", "SimpleFrame",
                        "SpectrumFillOpacity", "SpectrumLineOpacity", "SpectrumSecondaryOpacity", "SpotlightColor",
                        "TitleFrame", "TitleFrameText", "UnderlaySliderOpacity", "WindowTitle", "WindowTitleText",
                        "WoodPanel"};
    names.insert(names.end(), rest.begin(), rest.end());
    return names;
}

// Editable colours that the built-in stored palette does not contain but a palette written at run
// time does. The tests add them to storedNames() or strip them from the written entries, depending
// on which side of the comparison has them.
const Names kSwitches = {"FlatPanels", "LargerPanelBorder", "MeterInnerBorder"};

// Goes through the fixture's reader, so a failed read or bytes left over after the end mark fail
// the calling test as well. `version` receives what stands at the head of the data.
std::vector<CPaletteData::CEntry> entriesOf(const CBuffer& bytes, uint32_t& version)
{
    return readPaletteEntries(bytes.data(), bytes.size(), version);
}

// Keeps the order and any duplicates of the entries, so comparing the result with storedNames()
// checks the order of the data and not just its set of names.
Names namesOf(const std::vector<CPaletteData::CEntry>& entries)
{
    Names names;
    for (const CPaletteData::CEntry& e : entries)
        names.push_back(e.name.toStdString());
    return names;
}

double linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const Rgb& rgb)
{
    return 0.2126 * linear(rgb[0]) + 0.7152 * linear(rgb[1]) + 0.0722 * linear(rgb[2]);
}

// The order of the arguments does not matter, as the lighter colour is put on top. The result runs
// from 1.0 for equal luminance to 1.05 / 0.05 = 21 for white against black; the 0.05 also keeps
// the division defined for black.
double contrastRatio(const Rgb& a, const Rgb& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Checks the shape of the loaded tree: the group titles in order, the number of colours on each
// side of the nesting, a load without errors, and which names can be edited. A colour added to or
// removed from the source changes the totals here.
TEST_F(ProductPaletteTest, NineGroupsHold102ColoursWith176DerivedOnes)
{
    load(builtInRecord("AppDataLocal_uicolor-palette", CAppData::kTypeData));
    Names groups;
    int topLevel = 0;
    // Groups and top-level colours are siblings under the palette: a group is a titled plain
    // object, not a parent of its colours. Plain objects without a title are passed over.
    for (CObject* child : palette->getChildren()) {
        if (dynamic_cast<CDynamicColor*>(child) != nullptr)
            ++topLevel;
        else if (child->getTag() == CString("core:object") && !child->getAttrString("title").isEmpty())
            groups.push_back(child->getAttrString("title").toStdString());
    }
    int all = 0;
    // A lambda cannot name itself, so it receives itself as `self` to recurse. It descends only
    // through colours, so a colour below some other kind of object would not be counted.
    auto count = [&all](auto& self, CObject* object) -> void {
        for (CObject* child : object->getChildren())
            if (dynamic_cast<CDynamicColor*>(child) != nullptr) {
                ++all;
                self(self, child);
            }
    };
    count(count, palette);
    EXPECT_EQ(groups, (Names{"Base colors", "Action control", "Selection", "Rulers", "Control surface (EQ)", "Knob",
                             "Level meter", "Color modifiers", "Visual features"}));
    EXPECT_EQ(topLevel, 102);
    // 102 top-level colours and 176 nested ones at whatever depth.
    EXPECT_EQ(all, 278);
    // load() clears the log just before it loads the tree, so these are the lines of the load
    // alone.
    EXPECT_THAT(log.texts, ::testing::Not(::testing::Contains(::testing::HasSubstr("Error"))));

    // The derived colours the views name, under their parents.
    const struct {
        const char* parent;
        std::vector<const char*> children;
    } derived[] = {
        {"Border", {"LevelMeter", "ScrollerBarEdge_Hilite"}},
        {"Panel", {"RealisticPanel", "RealisticPanelGradient", "PanelBorder", "KnobLabels"}},
        {"Action", {"Button", "ButtonAB", "Bypass", "ComplexButton", "OfflineRender", "ShadowLight"}},
        {"ActionKnob", {"Knob"}},
        {"Selection", {"Button_Active", "ScrollerBar", "ScrollerBar_Hilite", "Bypass_Active"}},
        {"ActionError", {"Button_Error", "Bypass_Error"}},
    };
    for (const auto& d : derived)
        for (const char* child : d.children) {
            // The leading dot makes the path relative to the palette, as in ".Border.LevelMeter".
            // The cast yields null both for a missing object and for one that is not a colour.
            const CObject* found = palette->findObject(CString::fromUtf8(std::string(".") + d.parent + "." + child));
            EXPECT_NE(dynamic_cast<const CDynamicColor*>(found), nullptr) << d.parent << "." << child;
        }

    // The names registered with an editable owner: the stored ones and the switches.
    Names editable;
    for (const auto& entry : palette->getColorsByName())
        if (entry.value->getFeatures().isEditable())
            editable.push_back(entry.key.toStdString());
    Names expected = storedNames();
    expected.insert(expected.end(), kSwitches.begin(), kSwitches.end());
    // The switches were appended at the end, so the expected names must be sorted again before
    // they are compared with the registered names, which are taken in the order the palette hands
    // them out.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(editable, expected);
    for (const std::string& name : kSwitches) {
        const CDynamicColor* color = palette->findRegisteredColor(CString::fromUtf8(name));
        ASSERT_NE(color, nullptr) << name;
        EXPECT_TRUE(color->getFeatures().brightness && color->getFeatures().enabled) << name;
        EXPECT_EQ(color->getBrightnessMin(), -5.0);
        EXPECT_EQ(color->getBrightnessMax(), 60.0);
        // The message applies to the whole set: FlatPanels must be enabled, LargerPanelBorder and
        // MeterInnerBorder must not.
        EXPECT_EQ(color->isEnabled(), name == "FlatPanels") << "flat panels on, the other two off";
    }
}

// Follows the built-in palette through a round trip: parse the record, load it, write it out again
// and compare the entries. Then it looks up the names the views use and lets the log tell whether
// one was missing.
TEST_F(ProductPaletteTest, TheBuiltInPaletteHoldsTheStoredNamesAndEveryNameTheViewsUseIsFound)
{
    const CBuffer builtIn = builtInRecord("AppDataLocal_uicolor-palette", CAppData::kTypeData);
    EXPECT_EQ(builtIn.size(), 9814u);
    uint32_t version = 0;
    const std::vector<CPaletteData::CEntry> entries = entriesOf(builtIn, version);
    EXPECT_EQ(version, 1u);
    EXPECT_EQ(namesOf(entries), storedNames());
    // Stops the test before entries[0] is read; the name comparison above reports a difference but
    // lets the test go on.
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].brightness, 0.0);
    // The numbers are compared exactly, without a tolerance, so the stored form must keep the full
    // value of 0.4112.
    EXPECT_EQ(entries[0].contrast, 0.4112);
    EXPECT_EQ(entries[0].opacity, 1.0);
    EXPECT_EQ(entries[0].tone, 0x00E4E4E4u);
    EXPECT_EQ(entries[0].tone2, 0xFFFFFFFFu);
    EXPECT_EQ(entries[0].tone3, 0xFFFFFFFFu);

    load(builtIn);
    // The same value as the first entry's tone, 0x00E4E4E4, now seen through the loaded palette at
    // full shade.
    EXPECT_EQ(find("Action"), (Rgb{0xe4, 0xe4, 0xe4}));
    // Stored again at run time: the built-in entries and the three switches.
    CBuffer stored;
    ASSERT_OK(palette->writePaletteData(stored));
    std::vector<CPaletteData::CEntry> again = entriesOf(stored, version);
    // 183 stored names and the 3 switches.
    EXPECT_EQ(again.size(), 186u);
    // Removing the switches leaves the other entries in their written order, so the loop below can
    // pair both lists by index.
    std::erase_if(again, [](const CPaletteData::CEntry& e) {
        return std::find(kSwitches.begin(), kSwitches.end(), e.name.toStdString()) != kSwitches.end();
    });
    // Must be fatal: the loop indexes `again` by the size of `entries`.
    ASSERT_EQ(again.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].name.toStdString());
        EXPECT_EQ(again[i].name, entries[i].name);
        EXPECT_EQ(again[i].brightness, entries[i].brightness);
        EXPECT_EQ(again[i].contrast, entries[i].contrast);
        EXPECT_EQ(again[i].opacity, entries[i].opacity);
        EXPECT_EQ(again[i].tone, entries[i].tone);
        EXPECT_EQ(again[i].tone2, entries[i].tone2);
        EXPECT_EQ(again[i].tone3, entries[i].tone3);
    }

    // The names the editor's views and the style ask for.
    log.clear();
    // The returned colours are ignored, as the check is on the log, which was emptied before the
    // loop. A line written during the lookups fails the test and is printed with it.
    for (const char* name :
         {"LevelMeter", "RealisticPanel", "RealisticPanelGradient", "PanelGradient", "PanelBorder", "KnobLabels",
          "Button", "ButtonAB", "Bypass", "ComplexButton", "OfflineRender", "ShadowLight", "Knob", "Button_Active",
          "ScrollerBar", "Panel", "Panel_Hover", "Button_ActiveHover", "ButtonABIndicator_Hover", "Alarm",
          "CSSliderBar", "CSSliderBar_Hover", "SpotlightColor", "Shadow", "PanelTexture", "WindowTitle", "HintPanel",
          "BackPlate1", "Custom1", "CustomSpec1", "CustomSpec16", "Indicator", "Selection", "Background", "Border",
          "Invisible", "Default", "FlatPanels", "LargerPanelBorder", "MeterInnerBorder", "LevelMeterZone1",
          "LevelMeterPeakRed", "ActionKnob", "KnobText", "TitleFrame", "TitleFrameText"})
        palette->findColor(CString(name), 0.0);
    EXPECT_TRUE(log.texts.empty()) << ::testing::PrintToString(log.texts);
}

// Fixes the names and order of the schemes and that each holds a complete palette, with the same
// names in the same order. Other tests here rely on this: they apply one scheme after another to a
// single palette and treat the first as the default.
TEST_F(ProductPaletteTest, TheBuiltInSchemesAreTheFifteenInTheirOrder)
{
    const std::vector<CScheme> schemes = builtInSchemes();
    Names names;
    for (const CScheme& s : schemes) {
        names.push_back(s.name);
        EXPECT_EQ(s.modeName, "User") << s.name;
        EXPECT_EQ(s.palette.size(), 9814u) << s.name;
        uint32_t version = 0;
        EXPECT_EQ(namesOf(entriesOf(s.palette, version)), storedNames()) << s.name;
    }
    EXPECT_EQ(names, (Names{"ZLUS:Gray", "ZLUS:Gray Blue", "ZLUS:Blue", "ZLUS:Beige", "ZLUS:Red", "ZLUS:Green",
                            "ZLUS:Orange", "ZLUS:Brown", "ZLUS:White", "ZLUS:Cyan", "ZLUS:Black", "ZLUS:Navy",
                            "ZLUS:Gray Soft", "ZLUS:Beige Soft", "ZLUS:Femme Pink"}));
    ASSERT_FALSE(schemes.empty());
    const CBuffer builtIn = builtInRecord("AppDataLocal_uicolor-palette", CAppData::kTypeData);
    EXPECT_TRUE(schemes[0].palette == builtIn) << "the built-in palette is the Gray scheme";
}

// The editor's texts on the grounds the views draw them on: a ground is
// its colour at the shade the body of the view's image set fills with
// (framesimple3 180, framedecor 190, button 190 and its Active range 250,
// popup 225, statusbar 140); a text is its colour's shade 255 at its
// opacity over the ground. The default scheme reads at 4.5 : 1 at least,
// every other at 3 : 1.
TEST_F(ProductPaletteTest, EveryTextReadsOnItsGroundAsDrawnInEveryScheme)
{
    const struct {
        const char* text;
        const char* ground;
        int level;
        const char* where;
    } texts[] = {
        {"PanelText", "BackPlate1", 190, "knob captions on the EQ plate"},
        {"PanelText", "Background", 225, "knob caption and meter scale in IN/OUT"},
        {"PanelText", "Panel", 180, "secondary windows' panels"},
        {"PanelTextDim", "Panel", 180, "secondary windows' notes"},
        {"KnobLabelsText", "BackPlate1", 190, "knob limit labels"},
        {"KnobLabelsText", "Background", 225, "knob limit labels in IN/OUT"},
        {"RulerLabelText", "BackPlate1", 190, "read-outs"},
        {"RulerLabelText", "Background", 225, "read-out in IN/OUT"},
        {"TitleFrameText", "Background", 225, "panel captions"},
        {"WindowTitleText", "WindowTitle", 180, "window titles"},
        {"HintPanelText", "HintPanel", 140, "status line"},
        {"ButtonText", "Button", 190, "buttons"},
        {"ButtonABText", "ButtonAB", 190, "A/B"},
        {"BypassText", "Bypass", 190, "bypass"},
        {"ComplexButtonText", "ComplexButton", 190, "title bar buttons"},
        {"ButtonText_Active", "Button_Active", 250, "active buttons"},
        {"SelectionText", "Selection", 250, "selected list lines"},
    };
    load(builtInRecord("AppDataLocal_uicolor-palette", CAppData::kTypeData));
    const std::vector<CScheme> schemes = builtInSchemes();
    ASSERT_EQ(schemes.size(), 15u);
    for (size_t i = 0; i < schemes.size(); ++i) {
        SCOPED_TRACE(schemes[i].name);
        ASSERT_OK(palette->applyPaletteData(schemes[i].palette));
        // Index 0 is the Gray scheme, which equals the built-in palette and so has the stricter
        // limit.
        const double least = i == 0 ? 4.5 : 3.0;
        for (const auto& t : texts) {
            const CColor* text = palette->findColor(CString(t.text), 0.0);
            ASSERT_NE(text, nullptr) << t.text;
            const Rgb ground = find(t.ground, t.level);
            const Rgb ink = find(t.text);
            // Clamped so that the mix below stays between ink and ground and each channel within 0
            // to 255.
            const double a = std::clamp(text->opacity(), 0.0, 1.0);
            Rgb drawn;
            // Contrast is measured on the colour as it appears, not on the pure ink. With opacity
            // 0.5, ink 200 over ground 100 is drawn as 150, which contrasts less than 200 would.
            for (size_t c = 0; c < 3; ++c)
                drawn[c] = int(std::lround(a * ink[c] + (1.0 - a) * ground[c]));
            const double ratio = contrastRatio(drawn, ground);
            EXPECT_GE(ratio, least) << t.text << " on " << t.ground << "@" << t.level << " (" << t.where << ")";
            // Printed for passing pairs too, so a run gives the whole table of 15 schemes by 17
            // pairs and shows how close each is to its limit.
            std::printf("%-16s %-18s on %-14s@%d %6.2f : 1\n", schemes[i].name.c_str(), t.text, t.ground, t.level,
                        ratio);
        }
    }
}

// A button's hover and disabled faces differ plainly from its face in
// every scheme: by 12 levels of 255 or more on average over the three
// channels, at the shade the button's body fills with (190).
TEST_F(ProductPaletteTest, HoveredAndDisabledButtonsShowInEveryScheme)
{
    constexpr int kBody = 190;
    // Mean absolute difference of the channels. Shifting all three by 12 gives exactly 12.0 and
    // passes; shifting one by 35 gives 11.67 and does not. Dividing by 3.0 keeps that fraction.
    auto change = [](const Rgb& a, const Rgb& b) {
        return (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2])) / 3.0;
    };
    load(builtInRecord("AppDataLocal_uicolor-palette", CAppData::kTypeData));
    for (const CScheme& scheme : builtInSchemes()) {
        SCOPED_TRACE(scheme.name);
        ASSERT_OK(palette->applyPaletteData(scheme.palette));
        for (const char* button : {"Button", "ComplexButton", "Bypass", "ButtonAB"}) {
            const Rgb face = find(button, kBody);
            EXPECT_GE(change(face, find(std::string(button) + "_Hover", kBody)), 12.0) << button << " hovered";
            // There is one disabled colour shared by the four buttons, while each has a hover
            // colour of its own.
            EXPECT_GE(change(face, find("Disabled", kBody)), 12.0) << button << " disabled";
        }
    }
}

// Puts the built-in cache in place, loads the built-in palette and expects that no colour record
// had to be built. The two built-in records must therefore match: changing the colours without
// renewing the cache record shows up here as a list of names.
TEST_F(ProductPaletteTest, AStartWithTheBuiltInCacheDerivesNothing)
{
    const CBuffer cache = builtInRecord("AppDataLocal_ui-palette-cache", CAppData::kTypeData);
    // The reader stays open over `cache` for the whole test: the version is read now, the record
    // count that follows it at the end.
    CMemoryReader in(cache.data(), cache.size());
    uint32_t version = 0;
    ASSERT_OK(in.readU32(version));
    EXPECT_EQ(version, CPaletteCache::kVersion);
    // As a store without the record answers with the built-in default.
    CAppData::local()->writeData(CString(CPaletteCache::kRecordName), cache, nullptr, CAppData::kTypeData);
    // The cache has to be written before this call, because the palette is created inside it;
    // SetUp left an empty cache record there.
    load(builtInRecord("AppDataLocal_uicolor-palette", CAppData::kTypeData));
    // Collects the names rather than a total, so a failure says which colours were built. This is
    // done before find() asks the palette for a colour.
    Names derived;
    for (const auto& record : palette->getColorRecords())
        if (builds(*record.value) != 0)
            derived.push_back(record.key.toStdString());
    EXPECT_EQ(derived, Names{});
    // A dirty cache would be written when the palette is destroyed; a start that derived nothing
    // has nothing to write.
    EXPECT_FALSE(palette->isCacheDirty());
    EXPECT_EQ(find("Action"), (Rgb{0xe4, 0xe4, 0xe4}));
    uint32_t count = 0;
    // Continues right behind the version read above, so the two reads must stay in this order.
    ASSERT_OK(in.readU32(count));
    EXPECT_EQ(count, palette->getColorRecords().count()) << "a record for every colour with its own";
}

} // namespace
