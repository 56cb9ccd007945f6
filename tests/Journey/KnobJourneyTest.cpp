// The value knobs of the main window: each gesture a user makes on a knob
// reaches the host as edits of that knob's parameter only, in one
// begin ... end, and the knob's pointer and read-out follow; the host's
// automation moves that knob and no other.

#include "Journey/JourneyHarness.h"

#include "Platform/X11/CX11PlatformUI.h"
#include "UI/Controls/CKnob.h"

#include <algorithm>
#include <cmath>

using namespace zel;
using namespace zel::test::journey;

namespace {

struct CKnobRow {
    const char* title; // the host's parameter
    std::string group; // the knob group under the main window
};

const std::vector<CKnobRow>& knobRows()
{
    static const std::vector<CKnobRow> rows = {
        {"Lo", paths::bandGroup("column-lo")},
        {"Mid", paths::bandGroup("column-mid")},
        {"Hi", paths::bandGroup("column-hi")},
        {"OutGain", paths::kGainGroup},
    };
    return rows;
}

enum class Gesture : uint8_t { DragUp, DragDown, Wheel, FineDragUp, DoubleClick };

struct CGestureRow {
    const char* name;
    Gesture gesture;
    int direction; // +1 up, -1 down, 0 to the default
    int brackets;  // begin ... end brackets the host receives
};

const CGestureRow kGestures[] = {
    {"drag up", Gesture::DragUp, +1, 1},
    {"drag down", Gesture::DragDown, -1, 1},
    // Each wheel step is a gesture of its own.
    {"three wheel steps up", Gesture::Wheel, +1, 3},
    {"fine drag up (Shift)", Gesture::FineDragUp, +1, 1},
    {"double-click", Gesture::DoubleClick, 0, 1},
};

class KnobJourney : public JourneyTest {
protected:
    // Every knob's parameter back at a value off its default (so that a
    // double-click shows), through the host's automation.
    void SetUp() override
    {
        JourneyTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        for (const CKnobRow& row : knobRows())
            host().automate(id(row), kStart);
        host().process();
        editor().settle();
        host().takeEdits();
    }

    static constexpr double kStart = 0.4;

    static uint32_t id(const CKnobRow& row) { return uint32_t(host().paramId(row.title)); }
    static std::string knobPath(const CKnobRow& row) { return row.group + ".knob-base"; }
    static std::string readoutPath(const CKnobRow& row) { return row.group + ".readout"; }
    static double pointer(const CKnobRow& row)
    {
        auto* knob = editor().find<CKnob>(knobPath(row));
        return knob != nullptr ? knob->getCachedValue() : -1.0;
    }

    // The knob's pointer and read-out show the host's value of its
    // parameter.
    static void expectShows(const CKnobRow& row)
    {
        const double value = host().normalized(id(row));
        EXPECT_NEAR(pointer(row), value, 1e-6) << row.title << " pointer";
        EXPECT_EQ(editor().text(readoutPath(row)), host().valueText(id(row), value)) << row.title << " read-out";
    }

    void perform(const CKnobRow& row, Gesture gesture)
    {
        CJourneyEditor& e = editor();
        const CUIPoint c = e.centre(knobPath(row));
        switch (gesture) {
        case Gesture::DragUp:
            e.drag(c, CUIPoint{c.x, c.y - 30});
            break;
        case Gesture::DragDown:
            e.drag(c, CUIPoint{c.x, c.y + 30});
            break;
        case Gesture::Wheel:
            e.wheel(c, 3);
            break;
        case Gesture::FineDragUp:
            e.holdModifiers(ModifierKey::kShift);
            e.drag(c, CUIPoint{c.x, c.y - 30});
            e.holdModifiers(0);
            break;
        case Gesture::DoubleClick:
            e.doubleClick(c);
            break;
        }
        e.settle(4);
    }

    // What the host saw of one gesture made from the knob's parameter at
    // kStart (set as automation): its value before, its edits and their
    // summary, checked to be that parameter's only, in the gesture's
    // brackets, with no change outside them.
    struct CGestureSeen {
        double before = 0.0;
        std::vector<CHostEdit> edits;
        CGestureSummary summary;
    };
    CGestureSeen performFromStart(const CKnobRow& row, const CGestureRow& g)
    {
        host().automate(id(row), kStart);
        host().process();
        editor().settle();
        host().takeEdits();
        CGestureSeen seen;
        seen.before = host().normalized(id(row));
        perform(row, g.gesture);
        seen.edits = host().takeEdits();
        host().process();
        seen.summary = summarise(seen.edits, id(row));
        EXPECT_EQ(seen.summary.gestures, g.brackets) << ::testing::PrintToString(seen.edits);
        EXPECT_EQ(seen.summary.otherIds, 0) << ::testing::PrintToString(seen.edits);
        EXPECT_EQ(seen.summary.strayPerforms, 0) << ::testing::PrintToString(seen.edits);
        return seen;
    }
};

TEST_F(KnobJourney, KnobsAreWhereTheWindowShowsThem)
{
    for (const CKnobRow& row : knobRows()) {
        SCOPED_TRACE(row.title);
        ASSERT_GE(host().paramId(row.title), 0);
        ASSERT_NE(editor().find<CKnob>(knobPath(row)), nullptr);
        const CViewRect r = editor().rect(knobPath(row));
        EXPECT_GT(r.width, 40.0);
        EXPECT_GT(r.height, 40.0);
        expectShows(row);
    }
}

TEST_F(KnobJourney, EachGestureEditsTheKnobsOwnParameterInOneBracket)
{
    for (const CKnobRow& row : knobRows()) {
        for (const CGestureRow& g : kGestures) {
            SCOPED_TRACE(std::string(row.title) + ": " + g.name);
            const CGestureSeen seen = performFromStart(row, g);
            const double before = seen.before;
            const std::vector<CHostEdit>& edits = seen.edits;
            const CGestureSummary& s = seen.summary;
            EXPECT_FALSE(s.unbalanced) << ::testing::PrintToString(edits);
            const double after = host().normalized(id(row));
            if (g.direction > 0)
                EXPECT_GT(s.last, before) << ::testing::PrintToString(edits);
            else if (g.direction < 0)
                EXPECT_LT(s.last, before) << ::testing::PrintToString(edits);
            else
                EXPECT_NEAR(s.last, host().defaultNormalized(id(row)), 1e-6);
            EXPECT_NEAR(after, s.last, 1e-6);
            expectShows(row);

            // Undo with the title bar's button: the host sees its value
            // from before the gesture again.
            for (int i = 0; i < g.brackets; ++i)
                editor().click(editor().centre("window-title.history.button-undo"));
            editor().settle(4);
            host().process();
            EXPECT_NEAR(host().normalized(id(row)), before, 1e-9);
            expectShows(row);
            host().takeEdits();
        }
    }
}

TEST_F(KnobJourney, AFineDragMovesLessThanAPlainOne)
{
    const CKnobRow& row = knobRows()[0];
    const uint32_t lo = id(row);
    perform(row, Gesture::DragUp);
    const double plain = host().normalized(lo) - kStart;
    host().automate(lo, kStart);
    host().process();
    editor().settle();
    perform(row, Gesture::FineDragUp);
    const double fine = host().normalized(lo) - kStart;
    EXPECT_GT(fine, 0.0);
    EXPECT_LT(fine, plain * 0.5);
}

TEST_F(KnobJourney, AutomationMovesThatKnobAndNoOther)
{
    for (const CKnobRow& row : knobRows()) {
        SCOPED_TRACE(row.title);
        host().automate(id(row), 0.8);
        host().process();
        editor().settle(4);
        for (const CKnobRow& other : knobRows()) {
            SCOPED_TRACE(std::string("shown by ") + other.title);
            expectShows(other);
            EXPECT_NEAR(pointer(other), &other == &row ? 0.8 : kStart, 1e-6);
        }
        host().automate(id(row), kStart);
        host().process();
        editor().settle(4);
        EXPECT_TRUE(host().takeEdits().empty()); // automation is no user edit
    }
}

// A session saved and reloaded: each knob shows its own parameter's
// restored value.
TEST_F(KnobJourney, AReloadedSessionShowsEachKnobsOwnValue)
{
    const double saved[] = {0.1, 0.35, 0.65, 0.9};
    for (size_t i = 0; i < knobRows().size(); ++i)
        host().automate(id(knobRows()[i]), saved[i]);
    host().process();
    editor().settle(4);
    const std::vector<char> state = host().saveState();
    ASSERT_FALSE(state.empty());
    for (const CKnobRow& row : knobRows())
        host().automate(id(row), kStart);
    host().process();
    editor().settle(4);

    ASSERT_TRUE(host().loadState(state));
    host().process();
    editor().settle(6);
    for (size_t i = 0; i < knobRows().size(); ++i) {
        SCOPED_TRACE(knobRows()[i].title);
        EXPECT_NEAR(host().normalized(id(knobRows()[i])), saved[i], 1e-6);
        expectShows(knobRows()[i]);
    }
    host().takeEdits();
}

// The editor at the top of the screen: a drag upward comes near the edge at
// once, and the editor wraps the pointer to the screen's far side. The
// journeys' pointer is absolute (XTEST), as a tablet's or a remote
// desktop's: its next position comes back where the device has it. The drag
// goes on from there as it does far from the edge, in steps no larger, and
// no step asks the X server anything (the position comes with the event,
// the screen is known).
TEST_F(KnobJourney, AnAbsolutePointerDragsAtTheScreensTopEdgeAsElsewhere)
{
    if (editor().pass() != Pass::X11)
        GTEST_SKIP() << "the host's window moves on the X11 pass only";
    auto* x11 = dynamic_cast<CX11PlatformUI*>(&CPlatformUI::instance());
    ASSERT_NE(x11, nullptr);
    const CKnobRow& row = knobRows()[0];
    struct CDragSeen {
        double change = 0.0;   // of the host's value
        double largest = 0.0;  // step between two performs
        size_t roundTrips = 0; // during the moves
    };
    auto dragUp = [&] {
        host().automate(id(row), kStart);
        host().process();
        editor().settle();
        host().takeEdits();
        CJourneyEditor& e = editor();
        const CUIPoint c = e.centre(knobPath(row));
        e.moveTo(c);
        e.press();
        const size_t before = x11->roundTrips();
        for (int i = 1; i <= 8; ++i)
            e.moveTo(CUIPoint{c.x, c.y - 3.0 * i});
        CDragSeen seen;
        seen.roundTrips = x11->roundTrips() - before;
        e.release();
        e.settle(4);
        double last = kStart;
        for (const CHostEdit& edit : host().takeEdits())
            if (edit.kind == CHostEdit::Kind::Perform && edit.id == id(row)) {
                seen.largest = std::max(seen.largest, std::fabs(edit.value - last));
                last = edit.value;
            }
        seen.change = last - kStart;
        return seen;
    };
    CPlatformUI::instance().screens(); // asked once, then known
    const CDragSeen far = dragUp();
    ASSERT_GT(far.change, 0.0);

    const CUIRect placed = CPlatformUI::instance().rectOnScreen(editor().renderer()->getContentView());
    const CUIPoint knob = editor().centre(knobPath(row));
    constexpr double kKnobY = 30.0; // within the wrap margin of the top edge
    ASSERT_TRUE(editor().moveHostWindow(CUIPoint{placed.x, placed.y + kKnobY - knob.y}));
    ASSERT_NEAR(editor().centre(knobPath(row)).y, kKnobY, 0.5);
    const CDragSeen top = dragUp();
    editor().moveHostWindow(CUIPoint{placed.x, placed.y});

    EXPECT_NEAR(top.change, far.change, 0.02);
    EXPECT_LE(top.largest, far.largest + 0.01);
    EXPECT_EQ(top.roundTrips, 0u);
    EXPECT_EQ(far.roundTrips, 0u);
    host().process();
    expectShows(row);
}

// The same at content scale 2: the view's pixels double, the gestures and
// what the host receives stay.
class KnobJourneyAtScale2 : public KnobJourney {
public:
    static void SetUpTestSuite() { openSuite(2.0); }
};

TEST_F(KnobJourneyAtScale2, EachGestureEditsTheKnobsOwnParameterInOneBracket)
{
    ASSERT_EQ(editor().renderer()->getPixelRatio(), 2.0);
    for (const CKnobRow& row : knobRows()) {
        for (const CGestureRow& g : {kGestures[0], kGestures[2], kGestures[4]}) {
            SCOPED_TRACE(std::string(row.title) + ": " + g.name);
            performFromStart(row, g);
            expectShows(row);
        }
    }
}

TEST_F(KnobJourneyAtScale2, AutomationMovesThatKnobAndNoOther)
{
    for (const CKnobRow& row : knobRows()) {
        SCOPED_TRACE(row.title);
        host().automate(id(row), 0.8);
        host().process();
        editor().settle(4);
        for (const CKnobRow& other : knobRows())
            EXPECT_NEAR(pointer(other), &other == &row ? 0.8 : kStart, 1e-6) << other.title;
        host().automate(id(row), kStart);
        host().process();
        editor().settle(4);
    }
}

} // namespace
