// The title bar's buttons as a user sees them: the pointer over a button
// and a press on it change its face at a glance, and undo and redo look
// disabled while the history has nothing for them.

#include "Journey/JourneyHarness.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

// A plain change of a face: this many levels of 255 over the three
// channels.
constexpr double kVisibleChange = 12.0;

} // namespace

// The faces of the title bar's buttons.
class ButtonFaces : public JourneyTest {
protected:
    // The face of a button, sampled on a grid inside its edge (a grab a point
    // on X11, so a few points only).
    static std::vector<int32_t> face(const std::string& path)
    {
        const CViewRect r = editor().rect(path);
        std::vector<int32_t> out;
        for (int row = 1; row <= 3; ++row)
            for (int column = 1; column <= 5; ++column)
                out.push_back(
                    editor().pixel(CUIPoint{r.x + 3 + (r.width - 6) * column / 6.0, r.y + 3 + (r.height - 6) * row / 4.0}));
        return out;
    }

    // The change of the face between two samplings: the median over the
    // points of each point's change (averaged over its channels), so that a
    // button's glyph, which keeps its colour, does not count.
    static double change(const std::vector<int32_t>& a, const std::vector<int32_t>& b)
    {
        std::vector<double> changes;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            double sum = 0.0;
            for (int shift : {16, 8, 0})
                sum += std::abs(((a[i] >> shift) & 0xFF) - ((b[i] >> shift) & 0xFF));
            changes.push_back(sum / 3.0);
        }
        if (changes.empty())
            return 0.0;
        std::nth_element(changes.begin(), changes.begin() + ptrdiff_t(changes.size() / 2), changes.end());
        return changes[changes.size() / 2];
    }
};

class ButtonStateJourney : public ButtonFaces {};

// Pointer over each enabled title-bar button, then away.
TEST_F(ButtonStateJourney, HoverBrightensEachTitleBarButtonPlainly)
{
    const char* buttons[] = {"show-hints-switch", "button-popup-presets-main", "button-popup-presets-quick",
                             "ab-copy", "quality-selector.object0.button", "audio-bypass-switch", "settings"};
    for (const char* name : buttons) {
        const std::string path = std::string("window-title.") + name;
        SCOPED_TRACE(path);
        editor().park();
        editor().settle();
        const std::vector<int32_t> idle = face(path);
        editor().moveTo(editor().centre(path));
        editor().settle();
        EXPECT_GE(change(idle, face(path)), kVisibleChange);
    }
    editor().park();
    editor().settle();
}

// A press on "A > B" darkens its face until the release.
TEST_F(ButtonStateJourney, APressShowsOnTheCopyButton)
{
    const std::string path = "window-title.ab-copy";
    editor().moveTo(editor().centre(path));
    editor().settle();
    const std::vector<int32_t> hovered = face(path);
    editor().press();
    editor().settle();
    EXPECT_GE(change(hovered, face(path)), kVisibleChange) << "pressed";
    editor().release();
    editor().settle();
    EXPECT_LT(change(hovered, face(path)), kVisibleChange) << "released";
    editor().park();
    editor().settle();
}

// Its own editor, so that the history starts empty.
class HistoryButtonJourney : public ButtonFaces {};

TEST_F(HistoryButtonJourney, UndoAndRedoLookDisabledWithNothingToDo)
{
    const std::string undo = "window-title.history.button-undo";
    const std::string redo = "window-title.history.button-redo";
    editor().park();
    editor().settle();
    const std::vector<int32_t> undoDisabled = face(undo), redoDisabled = face(redo);
    // A change enables undo ...
    const CUIPoint knob = editor().centre(paths::bandGroup("column-lo") + ".knob-base");
    editor().drag(knob, CUIPoint{knob.x, knob.y - 20});
    host().process();
    editor().park();
    editor().settle();
    EXPECT_GE(change(undoDisabled, face(undo)), kVisibleChange) << "undo enabled";
    EXPECT_LT(change(redoDisabled, face(redo)), kVisibleChange) << "redo still disabled";
    // ... and undoing it enables redo and disables undo again.
    editor().click(editor().centre(undo));
    host().process();
    editor().park();
    editor().settle();
    EXPECT_GE(change(redoDisabled, face(redo)), kVisibleChange) << "redo enabled";
    EXPECT_LT(change(undoDisabled, face(undo)), kVisibleChange) << "undo disabled again";
    host().takeEdits();
}
