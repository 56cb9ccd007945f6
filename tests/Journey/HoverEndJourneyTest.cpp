// Hover states and hints end where the pointer leaves, gestures or not: a
// knob reset with a double-click keeps no glow, labels or hint once the
// pointer has left the editor, and the status line names the view under
// the pointer whatever was clicked before.
#include "Journey/JourneyHarness.h"

#include "UI/Controls/CKnob.h"

#include <chrono>
#include <string>

using namespace zel;
using namespace zel::test::journey;

namespace {

constexpr char kStatus[] = "c.window-status.frame.label";
// Far longer than a knob's glow takes to fade.
constexpr auto kFadeWait = std::chrono::seconds(2);

class HoverEndJourney : public JourneyTest {
protected:
    static std::string knobOf(const char* column) { return paths::bandGroup(column) + ".knob-base"; }
    static std::string readoutOf(const char* column) { return paths::bandGroup(column) + ".readout"; }

    // What the status line shows with the pointer come to rest on `path`
    // from the title bar.
    std::string hintOver(const std::string& path)
    {
        editor().moveTo(editor().centre("window-title.label"));
        editor().settle();
        editor().moveTo(editor().centre(path));
        editor().settle();
        return editor().text(kStatus);
    }

    // A double-click on the knob of `column`, its parameter back where it
    // was afterwards.
    void resetWithDoubleClick(const char* column, const char* title)
    {
        const uint32_t id = uint32_t(host().paramId(title));
        const double start = host().normalized(id);
        host().automate(id, 0.8);
        host().process();
        editor().settle();
        editor().doubleClick(editor().centre(knobOf(column)));
        editor().settle(4);
        host().process();
        EXPECT_NEAR(host().normalized(id), host().defaultNormalized(id), 1e-6) << "the double-click reset " << title;
        host().takeEdits();
        host().automate(id, start);
        host().process();
    }

    // Render ticks until the knob's glow fade has ended or its time is
    // well past.
    static void settleFade(const CKnob& view)
    {
        const auto until = std::chrono::steady_clock::now() + kFadeWait;
        editor().settle();
        while (view.getHoverLevel() != 0.0 && std::chrono::steady_clock::now() < until)
            editor().settle(1);
    }

    static void expectUnhovered(const std::string& knob)
    {
        auto* view = editor().find<CKnob>(knob);
        ASSERT_NE(view, nullptr);
        EXPECT_FALSE(view->isHovered()) << knob;
        EXPECT_FALSE(view->isLabelsShown()) << knob;
        EXPECT_EQ(editor().find(knob + "." + CKnob::kLabelsName), nullptr) << knob;
    }
};

TEST_F(HoverEndJourney, AKnobResetWithADoubleClickLosesItsHoverWhenThePointerLeavesTheEditor)
{
    struct Row {
        const char* column;
        const char* title;
    } rows[] = {{"column-lo", "Lo"}, {"column-mid", "Mid"}, {"column-hi", "Hi"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.title);
        const std::string knob = knobOf(r.column);
        resetWithDoubleClick(r.column, r.title);
        auto* view = editor().find<CKnob>(knob);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->isHovered()) << "under the pointer after the reset";
        editor().park();
        // The fade back has time to end: it runs on the clock, which
        // headless render ticks outrun (a cheap redraw makes them quicker).
        settleFade(*view);
        expectUnhovered(knob);
        EXPECT_EQ(view->getHoverLevel(), 0.0);
        EXPECT_EQ(editor().text(kStatus), "");
    }
}

// The status line after a reset of one knob follows the pointer to each
// view as it does from the title bar.
TEST_F(HoverEndJourney, TheStatusLineNamesTheViewUnderThePointerAfterAReset)
{
    const std::string targets[] = {readoutOf("column-hi"), knobOf("column-hi"), readoutOf("column-lo"),
                                   knobOf("column-mid"), "window-title.label"};
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        const std::string expected = hintOver(target);
        ASSERT_FALSE(expected.empty());
        resetWithDoubleClick("column-mid", "Mid");
        editor().moveTo(editor().centre(target));
        editor().settle();
        EXPECT_EQ(editor().text(kStatus), expected);
        // Out of the editor and back onto the view.
        resetWithDoubleClick("column-mid", "Mid");
        editor().park();
        editor().settle();
        editor().moveTo(editor().centre(target));
        editor().settle();
        EXPECT_EQ(editor().text(kStatus), expected);
    }
    editor().park();
}

} // namespace
