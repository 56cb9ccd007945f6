// What the value knobs show around themselves: the value labels while the
// pointer is over a band knob, and the pointer in its colour ramp.

#include "Journey/JourneyHarness.h"

#include "UI/Controls/CKnob.h"
#include "UI/Views/CViewColors.h"

#include <algorithm>

using namespace zel;
using namespace zel::test::journey;

namespace {

// Moves the pointer over the three band knobs and checks the result in the view tree as well as in
// the rendered pixels. Both tests reach the views through paths built from a knob group's path.
// The hover test takes a baseline picture with the pointer away, then compares it with one taken
// while the labels show. It parks the pointer at the end of each row, because the next row's
// baseline needs the labels gone. The colour test only reads the names a knob holds, and covers
// the gain knob too.
struct CBandRow {
    const char* title;
    std::string group;
};

// The title serves both as the host's parameter name and as the suffix of the saved picture, so it
// must match a parameter exactly.
const CBandRow kBands[] = {
    {"Lo", paths::bandGroup("column-lo")},
    {"Mid", paths::bandGroup("column-mid")},
    {"Hi", paths::bandGroup("column-hi")},
};

class KnobLookJourney : public JourneyTest {
protected:
    static std::string knobPath(const CBandRow& row) { return row.group + ".knob-base"; }
    // Walks depth first, a view's own title before its children's, so the first entry is the first
    // titled view in the tree. Untitled views add nothing, but their children are still visited.
    static void collectTitles(CObject* o, std::vector<std::string>& texts)
    {
        const CString& title = o->getAttrString(CString("title"));
        if (!title.isEmpty())
            texts.push_back(title.toStdString());
        for (int32_t i = 0; i < o->getChildCount(); ++i)
            collectTitles(o->getChild(i), texts);
    }
    // The titles of the labels child's views, in tree order.
    static std::vector<std::string> labelTexts(const CBandRow& row)
    {
        std::vector<std::string> texts;
        CObject* labels = editor().find(knobPath(row) + ".knob-labels");
        // With no labels child the list is empty, so the caller's count check fails instead of a
        // null pointer being followed.
        if (labels == nullptr)
            return texts;
        collectTitles(labels, texts);
        return texts;
    }
    // The darkest of a few pixels around the knob's middle (0..255, green).
    static int darkestAroundMiddle(const CBandRow& row)
    {
        const CUIPoint c = editor().centre(knobPath(row));
        int darkest = 255;
        // Nine samples, 10 apart across and 4 apart down. The shift keeps bits 8 to 15: a pixel of
        // 0x204060 gives 0x40, which is 64.
        for (double dx : {-10.0, 0.0, 10.0})
            for (double dy : {-4.0, 0.0, 4.0})
                darkest = std::min(darkest, int((editor().pixel(CUIPoint{c.x + dx, c.y + dy}) >> 8) & 0xFF));
        return darkest;
    }
};

TEST_F(KnobLookJourney, HoveringABandKnobShowsItsLabelsUntilThePointerLeaves)
{
    for (const CBandRow& row : kBands) {
        SCOPED_TRACE(row.title);
        auto* knob = editor().find<CKnob>(knobPath(row));
        ASSERT_NE(knob, nullptr);
        const uint32_t id = uint32_t(host().paramId(row.title));
        // Both baselines have to be read before the pointer moves onto the knob.
        const CJourneyEditor::CPicture parked = editor().picture();
        const int parkedMiddle = darkestAroundMiddle(row);
        editor().moveTo(editor().centre(knobPath(row)));
        editor().settle(12);
        EXPECT_TRUE(knob->isLabelsShown());
        // The labels' ring leaves the knob's face in view (it lights up).
        EXPECT_GE(darkestAroundMiddle(row), parkedMiddle - 8);
        editor().savePicture(std::string("hover-") + row.title);
        // Each label is drawn whole, and the window shows it.
        const CJourneyEditor::CPicture hovered = editor().picture();
        CObject* labels = editor().find(knobPath(row) + ".knob-labels");
        ASSERT_NE(labels, nullptr);
        int captions = 0;
        for (int32_t i = 0; i < labels->getChildCount(); ++i) {
            // Children of other types are skipped, so the count below covers placed views only.
            auto* caption = dynamic_cast<CViewBasePlacement*>(labels->getChild(i));
            if (caption == nullptr)
                continue;
            const std::string path = knobPath(row) + ".knob-labels." + caption->getName().toStdString();
            const CViewRect full = editor().rect(path), shown = editor().shownRect(path);
            SCOPED_TRACE(path);
            EXPECT_GT(full.width, 0.0);
            EXPECT_NEAR(shown.width, full.width, 0.01);
            EXPECT_NEAR(shown.height, full.height, 0.01);
            EXPECT_GT(editor().changedPixels(parked, hovered, full), 0);
            ++captions;
        }
        EXPECT_EQ(captions, 7);
        const std::vector<std::string> texts = labelTexts(row);
        EXPECT_EQ(texts.size(), 7u) << ::testing::PrintToString(texts);
        // The range's ends, as the host names them.
        if (!texts.empty()) {
            // The host's text is cut to the label's length, so a label "20" would match "20.0 Hz".
            // The label can't be empty here, since empty titles are never collected.
            EXPECT_EQ(texts.front(), host().valueText(id, 0.0).substr(0, texts.front().size()))
                << ::testing::PrintToString(texts);
            EXPECT_NE(std::find(texts.begin(), texts.end(), texts.front()), texts.end());
        }
        editor().park();
        editor().settle(12);
        EXPECT_FALSE(knob->isLabelsShown());
        EXPECT_EQ(editor().find(knobPath(row) + ".knob-labels"), nullptr);
        EXPECT_TRUE(host().takeEdits().empty()); // hovering edits nothing
    }
}

TEST_F(KnobLookJourney, KnobPointersTakeTheirColourRamp)
{
    for (const std::string& group : {kBands[0].group, kBands[1].group, kBands[2].group, paths::kGainGroup}) {
        SCOPED_TRACE(group);
        auto* knob = editor().find<CKnob>(group + ".knob-base");
        ASSERT_NE(knob, nullptr);
        ASSERT_NE(knob->getColors(), nullptr);
        const CStringArray& names = knob->getColors()->getColorNames();
        // Stops the test before the slot is used as an index into a list too short for it.
        ASSERT_GT(names.count(), CKnob::kSlotPointer);
        EXPECT_EQ(names[CKnob::kSlotPointer].toStdString(), CViewColors::kRawColorName);
    }
}

} // namespace
