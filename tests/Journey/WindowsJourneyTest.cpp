// The secondary windows as a user uses them: the title bar's "?" switch of
// the status line's hints. (The windows' scrolled lists:
// ScrolledListJourneyTest.cpp.)
#include "Journey/JourneyHarness.h"

#include <string>

using namespace zel;
using namespace zel::test::journey;

namespace {

constexpr char kStatus[] = "c.window-status.frame.label";
constexpr char kHintsSwitch[] = "window-title.show-hints-switch";

class WindowsJourney : public JourneyTest {
protected:
    // Clicks the view at `path` and lets the editor answer.
    void clickOn(const std::string& path)
    {
        editor().click(editor().centre(path));
        editor().settle(6);
    }
};

// --- hints

TEST_F(WindowsJourney, TheHintsSwitchDecidesWhetherHoveringLoShowsItsHint)
{
    const std::string lo = paths::bandGroup("column-lo") + ".knob-base";
    const auto statusOverLo = [&] {
        editor().moveTo(editor().centre("window-title.label"));
        editor().settle();
        editor().moveTo(editor().centre(lo));
        editor().settle();
        return editor().text(kStatus);
    };
    const std::string hint = statusOverLo();
    ASSERT_FALSE(hint.empty()) << "hints are on when the editor opens";
    struct Row {
        const char* step;
        bool shown;
    } rows[] = {{"hints off", false}, {"still off", false}, {"hints on", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.step);
        if (std::string(r.step) != "still off")
            clickOn(kHintsSwitch);
        EXPECT_EQ(statusOverLo(), r.shown ? hint : "");
    }
    editor().park();
}

} // namespace
