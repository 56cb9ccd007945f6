// The level meter's times in the settings window: each is a knob with its
// read-out below. Dragging, the wheel and a double-click on the knob move
// the time and the read-out follows; a value typed into the read-out turns
// the knob. They are settings of the editor: the host receives no edits.

#include "Journey/JourneyHarness.h"

#include "Platform/PrivateKeyCodes.h"
#include "UI/Controls/CKnob.h"

#include <cstdlib>

using namespace zel;
using namespace zel::test::journey;

namespace {

constexpr const char* kSettingsTitle = "Information and Settings";
constexpr const char* kSettingsButton = "window-title.settings";

struct CTimeRow {
    const char* name;  // the view under the settings window's meter panel
    const char* start; // a value inside the range, typed before each gesture
};

const CTimeRow kTimes[] = {
    {"integration", "300"},
    {"release", "1500"},
    {"peak-hold", "3000"},
};

enum class Gesture : uint8_t { DragUp, DragDown, WheelUp, WheelDown, DoubleClick };

struct CGestureRow {
    const char* name;
    Gesture gesture;
    int direction; // +1 the time grows, -1 it shrinks, 0 back to the default
};

const CGestureRow kGestures[] = {
    {"drag up", Gesture::DragUp, +1},
    {"drag down", Gesture::DragDown, -1},
    {"wheel up", Gesture::WheelUp, +1},
    {"wheel down", Gesture::WheelDown, -1},
    {"double-click", Gesture::DoubleClick, 0},
};

class MeterTimeKnobsJourney : public JourneyTest {
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        window_ = editor().openWindow(kSettingsTitle, kSettingsButton);
        ASSERT_FALSE(window_.empty());
        host().takeEdits();
    }
    void TearDown() override
    {
        // Every time back at its default.
        if (editor().isOpen() && !window_.empty()) {
            for (const CTimeRow& row : kTimes)
                type(readout(row), "");
            editor().closeWindow(kSettingsTitle, kSettingsButton);
        }
        JourneyTest::TearDown();
    }

    std::string group(const CTimeRow& row) const { return window_ + ".c.settings.meter." + row.name; }
    std::string knob(const CTimeRow& row) const { return group(row) + ".knob-base"; }
    std::string readout(const CTimeRow& row) const { return group(row) + ".readout"; }
    double shown(const CTimeRow& row) const { return std::atof(editor().text(readout(row)).c_str()); }
    double pointer(const CTimeRow& row) const
    {
        auto* k = editor().find<CKnob>(knob(row));
        return k != nullptr ? k->getCachedValue() : -1.0;
    }

    // Click the read-out, replace its text, Return; an empty text applies
    // the default.
    static void type(const std::string& path, const std::string& text)
    {
        editor().click(editor().centre(path));
        editor().settle(4);
        if (text.empty())
            editor().key(PrivateKey::kBackspace);
        else
            editor().type(text);
        editor().key(PrivateKey::kEnter);
        editor().settle(4);
    }

    void perform(const CTimeRow& row, Gesture gesture)
    {
        CJourneyEditor& e = editor();
        const CUIPoint c = e.centre(knob(row));
        switch (gesture) {
        case Gesture::DragUp:
            e.drag(c, CUIPoint{c.x, c.y - 20});
            break;
        case Gesture::DragDown:
            e.drag(c, CUIPoint{c.x, c.y + 20});
            break;
        case Gesture::WheelUp:
            e.wheel(c, 2);
            break;
        case Gesture::WheelDown:
            e.wheel(c, -2);
            break;
        case Gesture::DoubleClick:
            e.doubleClick(c);
            break;
        }
        e.park();
        e.settle(6);
    }

    std::string window_;
};

TEST_F(MeterTimeKnobsJourney, TheKnobsAndTheirReadoutsFitTheWindow)
{
    const CViewRect panel = editor().rect(window_ + ".c.settings");
    const CViewRect meter = editor().rect(window_ + ".c.settings.meter");
    CViewRect previous{};
    for (const CTimeRow& row : kTimes) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(editor().find<CKnob>(knob(row)), nullptr);
        const CViewRect k = editor().rect(knob(row));
        const CViewRect r = editor().rect(readout(row));
        const CViewRect label = editor().rect(group(row) + ".label");
        // A knob a pointer can hold, drawn whole inside the meter panel,
        // with its caption above and its read-out below it.
        EXPECT_GE(k.width, 28.0);
        EXPECT_GE(k.height, 28.0);
        for (const CViewRect& v : {k, r, label}) {
            EXPECT_GE(v.x, meter.x);
            EXPECT_LE(v.x + v.width, meter.x + meter.width + 1e-9);
            EXPECT_GE(v.y, meter.y);
            EXPECT_LE(v.y + v.height, meter.y + meter.height + 1e-9);
            EXPECT_LE(v.x + v.width, panel.x + panel.width + 1e-9);
        }
        EXPECT_LE(label.y + label.height, k.y + 1e-9);
        EXPECT_LE(k.y + k.height, r.y + 1e-9);
        EXPECT_NEAR(k.x + k.width / 2, r.x + r.width / 2, 1.0);
        // Side by side, left to right.
        if (previous.width > 0) {
            EXPECT_GE(k.x, previous.x + previous.width);
        }
        previous = k;
        // The shown knob and read-out agree with the time.
        EXPECT_FALSE(editor().text(readout(row)).empty());
        EXPECT_GE(pointer(row), 0.0);
        EXPECT_LE(pointer(row), 1.0);
    }
    editor().savePicture("meter-time-knobs", window_);
}

TEST_F(MeterTimeKnobsJourney, DragWheelAndDoubleClickMoveTheTimeAndTheReadoutFollows)
{
    for (const CTimeRow& row : kTimes) {
        const std::string fallback = editor().attr(readout(row), "default-value");
        ASSERT_FALSE(fallback.empty());
        for (const CGestureRow& g : kGestures) {
            SCOPED_TRACE(std::string(row.name) + ": " + g.name);
            type(readout(row), row.start);
            ASSERT_EQ(shown(row), std::atof(row.start)) << editor().text(readout(row));
            const double beforePointer = pointer(row);

            perform(row, g.gesture);
            const double after = shown(row);
            if (g.direction > 0) {
                EXPECT_GT(after, std::atof(row.start)) << editor().text(readout(row));
                EXPECT_GT(pointer(row), beforePointer);
            } else if (g.direction < 0) {
                EXPECT_LT(after, std::atof(row.start)) << editor().text(readout(row));
                EXPECT_LT(pointer(row), beforePointer);
            } else {
                EXPECT_EQ(after, std::atof(fallback.c_str())) << editor().text(readout(row));
            }
            EXPECT_TRUE(host().takeEdits().empty());
        }
    }
}

TEST_F(MeterTimeKnobsJourney, ATypedTimeTurnsTheKnob)
{
    for (const CTimeRow& row : kTimes) {
        SCOPED_TRACE(row.name);
        type(readout(row), row.start);
        const double low = pointer(row);
        const CJourneyEditor::CPicture before = editor().picture(knob(row));
        // Twice the start value is still inside every range.
        type(readout(row), std::to_string(2 * std::atoi(row.start)));
        EXPECT_EQ(shown(row), 2.0 * std::atof(row.start)) << editor().text(readout(row));
        EXPECT_GT(pointer(row), low);
        // The knob's pointer is redrawn.
        editor().park();
        editor().settle(4);
        EXPECT_GT(editor().changedPixels(before, editor().picture(knob(row)), editor().rect(knob(row)), knob(row)), 0);
        EXPECT_TRUE(host().takeEdits().empty());
    }
}

} // namespace
