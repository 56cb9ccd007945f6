/*
 * Checks the three ways an input record is filled: from an event's arguments, from its modifier
 * arguments alone, and from the windowing interface. Most cases start with a busy record, so a
 * field that was cleared can be told from one left alone. The whole record is then compared as one
 * line of text, whose positions carry the six decimals of std::to_string.
 */
#include "UI/Views/CHIDInfo.h"
#include "support/HeadlessDesktop.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zel {
namespace {

using Args = std::vector<std::pair<const char*, const char*>>;

// Values are stored as text, so the record has to do the conversion to numbers and switches
// itself.
CAttrMap makeArgs(const Args& pairs)
{
    CAttrMap args;
    for (const auto& [name, text] : pairs)
        args.get(name).setText(text);
    return args;
}

// The switches and positions of a record as one line, for table checks.
std::string describe(const CHIDInfo& hid)
{
    auto flag = [](bool on, const char* name) { return on ? std::string(" ") + name : std::string(); };
    return "pointer " + std::to_string(hid.pointerX) + "," + std::to_string(hid.pointerY) + " event " +
           std::to_string(hid.eventX) + "," + std::to_string(hid.eventY) + flag(hid.isButtonL, "L") +
           flag(hid.isButtonR, "R") + flag(hid.isAlt, "alt") + flag(hid.isCtrl, "ctrl") + flag(hid.isShift, "shift");
}

// A record with every switch on and both positions at (7, 8).
CHIDInfo busyRecord()
{
    CHIDInfo hid;
    hid.isButtonL = hid.isButtonR = hid.isAlt = hid.isCtrl = hid.isShift = true;
    hid.pointerX = hid.eventX = 7;
    hid.pointerY = hid.eventY = 8;
    return hid;
}

// Missing or unconvertible arguments reset their field to 0 or off. With positionOnly the switches
// keep their state, even where the arguments say "false".
TEST(HIDInfo, ReadFromEventTakesTheArgumentsAsNumbersAndSwitches)
{
    const struct {
        const char* label;
        Args args;
        bool positionOnly;
        const char* expected;
    } cases[] = {
        {"everything",
         {{"x", "10.5"},
          {"y", "-3"},
          {"is-button-l", "true"},
          {"is-button-r", "false"},
          {"is-alt", "true"},
          {"is-ctrl", "false"},
          {"is-shift", "true"}},
         false,
         "pointer 10.500000,-3.000000 event 10.500000,-3.000000 L alt shift"},
        {"nothing given", {}, false, "pointer 0.000000,0.000000 event 0.000000,0.000000"},
        {"no numbers",
         {{"x", "left"}, {"y", "nan"}, {"is-button-l", "pressed"}},
         false,
         "pointer 0.000000,0.000000 event 0.000000,0.000000"},
        {"dropped files: the position only",
         {{"x", "4"}, {"y", "5"}, {"is-button-l", "false"}, {"is-alt", "false"}},
         true,
         "pointer 4.000000,5.000000 event 4.000000,5.000000 L R alt ctrl shift"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CHIDInfo hid = busyRecord();
        const CAttrMap args = makeArgs(c.args);
        hid.readFromEvent(args, c.positionOnly);
        EXPECT_EQ(describe(hid), c.expected);
        // Looking up a name with get() can add it to a map, as makeArgs relies on, so the count
        // shows that reading left the arguments unchanged.
        EXPECT_EQ(args.count(), c.args.size()); // nothing inserted
    }
}

// A modifier that is not given counts as released, so alt and shift go off, while the position and
// button arguments are ignored.
TEST(HIDInfo, ReadModifiersReadsTheThreeKeysOnly)
{
    CHIDInfo hid = busyRecord();
    hid.readModifiers(makeArgs({{"is-ctrl", "true"}, {"x", "99"}, {"is-button-l", "false"}}));
    EXPECT_EQ(describe(hid), "pointer 7.000000,8.000000 event 7.000000,8.000000 L R ctrl");
}

TEST(HIDInfo, ReadFromSystemAsksTheWindowingInterface)
{
    test::HeadlessDesktop desktop;
    desktop.ui.movePointer({300.25, 200});
    // The super key has no switch in the record, so it must leave no trace in the result.
    desktop.ui.setModifiers(ModifierKey::kAlt | ModifierKey::kControl | ModifierKey::kSuper);
    desktop.ui.press(PointerButton::Right);

    CHIDInfo hid = busyRecord();
    hid.isButtonL = hid.isShift = false;
    hid.isCtrl = false;
    // The host's wheel callback: modifiers and buttons only.
    hid.readFromSystem(false, false);
    EXPECT_EQ(describe(hid), "pointer 7.000000,8.000000 event 7.000000,8.000000 R alt ctrl");

    desktop.ui.release(PointerButton::Right);
    desktop.ui.press(PointerButton::Left);
    desktop.ui.setModifiers(ModifierKey::kShift);
    // The first flag refreshes the pointer position and the second the event position, so here the
    // event stays at (7, 8).
    hid.readFromSystem(true, false);
    EXPECT_EQ(describe(hid), "pointer 300.250000,200.000000 event 7.000000,8.000000 L shift");

    desktop.ui.movePointer({12, 34});
    hid.readFromSystem(true, true);
    EXPECT_EQ(describe(hid), "pointer 12.000000,34.000000 event 12.000000,34.000000 L shift");
    desktop.ui.release(PointerButton::Left);
}

} // namespace
} // namespace zel
