// The secondary windows as a user uses them: the title bar's "?" switch of
// the status line's hints. (The windows' scrolled lists:
// ScrolledListJourneyTest.cpp.)
#include "Journey/JourneyHarness.h"

#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CViewArea.h"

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

// --- the information window

// Its texts fit their boxes with the host's own plug-in format, which takes
// two lines.
TEST_F(WindowsJourney, TheInformationWindowsTextsFitTheirBoxes)
{
    const std::string window = editor().openWindow("Information and Settings", "window-title.settings");
    ASSERT_FALSE(window.empty());
    for (const char* name : {"rights", "credits", "technology"}) {
        SCOPED_TRACE(name);
        auto* text = editor().find<CTextView>(window + ".c.about." + name);
        ASSERT_NE(text, nullptr);
        ASSERT_NE(text->getArea(), nullptr);
        EXPECT_LE(text->getWrapper()->textHeight, text->getArea()->value(CViewArea::Var::height) + 0.5);
    }
    EXPECT_NE(editor().text(window + ".c.about.technology").find("VST3"), std::string::npos);
    editor().savePicture("information-window", window);
    editor().closeWindow("Information and Settings", "window-title.settings");
}

} // namespace
