// Typing into the read-outs: a click opens the edit box, the typed text
// applies on Return as one host gesture and one undo step, Escape keeps
// the value, a text outside the range gives the range's end, an empty text
// the read-out's "default-value", and letters cannot be typed. The
// read-outs under the main window's knobs and the level meter's times in
// the settings window.

#include "Journey/JourneyHarness.h"

#include "Platform/PrivateKeyCodes.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"

#include <cmath>
#include <cstdlib>

using namespace zel;
using namespace zel::test::journey;

namespace {

constexpr const char* kSettingsTitle = "Information and Settings";

class ReadoutJourney : public JourneyTest {
protected:
    void TearDown() override
    {
        if (editor().isOpen())
            closeSettings();
        JourneyTest::TearDown();
    }

    static std::string box(const std::string& readout) { return readout + ".temp-editbox"; }
    static bool boxOpen(const std::string& readout) { return editor().find(box(readout)) != nullptr; }
    // The text in the edit box as it is being edited.
    static std::string boxText(const std::string& readout)
    {
        auto* field = editor().find<CTextView>(box(readout) + ".readout");
        if (field == nullptr || field->getWrapper() == nullptr)
            return "<no box>";
        std::string text;
        for (int32_t i = 0; i < field->getWrapper()->getParagraphCount(); ++i)
            text += field->getWrapper()->getParagraph(i).rawText.toStdString();
        return text;
    }

    // Click, then the keys; settles after each.
    static void edit(const std::string& readout, const std::string& typed, int32_t finalKey)
    {
        editor().click(editor().centre(readout));
        editor().settle(4);
        if (!typed.empty())
            editor().type(typed);
        editor().key(finalKey);
        editor().settle(4);
    }
    static void clearAndEnter(const std::string& readout)
    {
        editor().click(editor().centre(readout));
        editor().settle(4);
        editor().key(PrivateKey::kBackspace);
        editor().key(PrivateKey::kEnter);
        editor().settle(4);
    }

    // The settings window, opened with the title bar's button; its path.
    static std::string openSettings() { return editor().openWindow(kSettingsTitle, "window-title.settings"); }
    static void closeSettings() { editor().closeWindow(kSettingsTitle, "window-title.settings"); }
};

struct CReadoutRow {
    const char* title; // the host's parameter
    std::string group;
};

const CReadoutRow kKnobReadouts[] = {
    {"Lo", paths::bandGroup("column-lo")},
    {"Mid", paths::bandGroup("column-mid")},
    {"Hi", paths::bandGroup("column-hi")},
    {"OutGain", paths::kGainGroup},
};

TEST_F(ReadoutJourney, AClickOpensTheEditBoxWithTheKeyFocus)
{
    for (const CReadoutRow& row : kKnobReadouts) {
        SCOPED_TRACE(row.title);
        const std::string readout = row.group + ".readout";
        editor().click(editor().centre(readout));
        editor().settle(4);
        ASSERT_TRUE(boxOpen(readout));
        EXPECT_EQ(boxText(readout), editor().text(readout));
        editor().savePicture(std::string("readout-box-") + row.title);
        // The box covers the read-out, so no part of the old text shows
        // beside it.
        const CViewRect shown = editor().rect(readout), edit = editor().rect(box(readout));
        EXPECT_NEAR(edit.x, shown.x, 0.01);
        EXPECT_NEAR(edit.y, shown.y, 0.01);
        EXPECT_NEAR(edit.width, shown.width, 0.01);
        EXPECT_NEAR(edit.height, shown.height, 0.01);
        // The whole text is selected: the first key replaces it, and only
        // the accepted characters arrive.
        editor().type("a1b.");
        EXPECT_EQ(boxText(readout), "1.");
        editor().key(PrivateKey::kEscape);
        EXPECT_FALSE(boxOpen(readout));
        EXPECT_TRUE(host().takeEdits().empty());
    }
}

struct CTypedRow {
    const char* what;
    const char* typed;  // nullptr: clear the box
    int32_t finalKey;
    const char* shown;  // the read-out afterwards; nullptr: as before
    int gestures;       // brackets the host receives
};

const CTypedRow kTyped[] = {
    {"a value and Return", "2.5", PrivateKey::kEnter, "2.5", 1},
    {"a value and Escape", "2.5", PrivateKey::kEscape, nullptr, 0},
    {"above the range", "99", PrivateKey::kEnter, "9.0", 1},
    {"below the range", "-99", PrivateKey::kEnter, "-3.0", 1},
    {"letters", "abc", PrivateKey::kEnter, nullptr, 0},
};

TEST_F(ReadoutJourney, TypedTextsApplyAsOneHostGestureAndOneUndoStep)
{
    const CReadoutRow& row = kKnobReadouts[0];
    const std::string readout = row.group + ".readout";
    const uint32_t id = uint32_t(host().paramId(row.title));
    for (const CTypedRow& c : kTyped) {
        SCOPED_TRACE(c.what);
        host().automate(id, host().defaultNormalized(id));
        host().process();
        editor().settle(4);
        host().takeEdits();
        const std::string before = editor().text(readout);
        const double beforeValue = host().normalized(id);

        edit(readout, c.typed, c.finalKey);
        const std::vector<CHostEdit> edits = host().takeEdits();
        host().process();
        EXPECT_FALSE(boxOpen(readout));
        EXPECT_EQ(editor().text(readout), c.shown != nullptr ? c.shown : before);
        const CGestureSummary s = summarise(edits, id);
        EXPECT_EQ(s.gestures, c.gestures) << ::testing::PrintToString(edits);
        EXPECT_EQ(s.otherIds, 0) << ::testing::PrintToString(edits);
        EXPECT_EQ(s.strayPerforms, 0) << ::testing::PrintToString(edits);
        EXPECT_EQ(host().valueText(id, host().normalized(id)), editor().text(readout));
        if (c.gestures == 0)
            continue;
        // Undo with the title bar's button gives the host its value back.
        editor().click(editor().centre("window-title.history.button-undo"));
        editor().settle(4);
        host().process();
        EXPECT_NEAR(host().normalized(id), beforeValue, 1e-9);
        EXPECT_EQ(editor().text(readout), before);
        host().takeEdits();
    }
}

TEST_F(ReadoutJourney, AnEmptyTextAppliesTheDefaultValue)
{
    for (const CReadoutRow& row : kKnobReadouts) {
        SCOPED_TRACE(row.title);
        const std::string readout = row.group + ".readout";
        const uint32_t id = uint32_t(host().paramId(row.title));
        host().automate(id, 0.8);
        host().process();
        editor().settle(4);
        host().takeEdits();
        clearAndEnter(readout);
        const std::vector<CHostEdit> edits = host().takeEdits();
        host().process();
        const std::string fallback = editor().attr(readout, "default-value");
        ASSERT_FALSE(fallback.empty());
        EXPECT_EQ(summarise(edits, id).gestures, 1) << ::testing::PrintToString(edits);
        EXPECT_EQ(editor().text(readout), fallback);
        EXPECT_NEAR(host().normalized(id), host().defaultNormalized(id), 1e-9);
    }
}

// The level meter's times: settings of the editor, no host parameters;
// they start at their defaults.
TEST_F(ReadoutJourney, TheSettingsWindowsMeterTimesTakeTypedValues)
{
    const std::string window = openSettings();
    ASSERT_FALSE(window.empty());
    const std::string meter = window + ".c.settings.meter.";
    struct Field {
        const char* name;
        const char* highest; // the range's end, as shown
    } fields[] = {{"integration", "1000"}, {"release", "5000"}, {"peak-hold", "10000"}};
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        const std::string readout = meter + f.name + ".readout";
        ASSERT_NE(editor().find(readout), nullptr) << readout;
        const std::string initial = editor().text(readout);

        edit(readout, "500", PrivateKey::kEscape);
        EXPECT_EQ(editor().text(readout), initial);
        edit(readout, "abc", PrivateKey::kEnter);
        EXPECT_EQ(editor().text(readout), initial);
        edit(readout, "500", PrivateKey::kEnter);
        EXPECT_EQ(std::atof(editor().text(readout).c_str()), 500.0) << editor().text(readout);
        edit(readout, "99999", PrivateKey::kEnter);
        EXPECT_EQ(editor().text(readout).rfind(f.highest, 0), 0u) << editor().text(readout);
        clearAndEnter(readout);
        EXPECT_EQ(editor().text(readout), initial);
        EXPECT_EQ(editor().text(readout).rfind(editor().attr(readout, "default-value"), 0), 0u);
        EXPECT_TRUE(host().takeEdits().empty());
    }
}

} // namespace
