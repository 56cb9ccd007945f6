// The title bar's A/B comparison, the quick preset menu and the preset
// manager as a user works them: what the host receives and what the windows
// show.

#include "Journey/JourneyHarness.h"

#include "Platform/PrivateKeyCodes.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CViewBaseState.h"
#include "support/ZelTest.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

const std::string kAb = "window-title.ab";
const std::string kAbCopy = "window-title.ab-copy";
const std::string kQuick = "window-title.button-popup-presets-quick";
const std::string kManagerButton = "window-title.button-popup-presets-main";
constexpr double kLoStart = 0.25;

} // namespace

class PresetsJourney : public JourneyTest {
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        lo = uint32_t(host().paramId("Lo"));
        host().automate(lo, kLoStart);
        host().process();
        editor().settle();
        host().takeEdits();
    }
    void TearDown() override
    {
        // Back to side A for the next row.
        if (editor().isOpen() && isB(kAb)) {
            editor().click(editor().centre(kAb));
            editor().settle();
            host().process();
        }
        JourneyTest::TearDown();
    }
    bool isB(const std::string& path) const
    {
        auto* v = editor().find<CViewBaseState>(path);
        return v != nullptr && v->isStateSet(CString("b-state"));
    }
    bool windowOpen(const std::string& root) const
    {
        auto* r = editor().find<CWindowRenderer>(root + ".window-renderer");
        return r != nullptr && r->isOpen();
    }
    // The screen point of row `index` of the popup list at `popup`.
    CUIPoint row(const std::string& popup, int32_t index) const
    {
        auto* window = editor().find<CWindowRenderer>(popup + ".window-renderer");
        auto* list = editor().find<CTextView>(popup + ".main-frame.list");
        if (window == nullptr || list == nullptr)
            return {-1, -1};
        const CViewRect r = editor().rect(popup + ".main-frame.list");
        const double top = list->getWrapper()->getParagraph(index).top / window->getPixelRatio();
        return {r.x + 10, r.y + top + 6};
    }
    // The open window that the view at `opener` opened.
    std::string openedBy(const std::string& opener) const
    {
        const std::string popup = editor().popupOf(opener);
        return popup.empty() ? opener + ".popup-none" : popup;
    }
    std::string subPopup(const std::string& popup) const { return openedBy(popup + ".main-frame.list"); }
    // Opens the quick preset menu: its banks' popup.
    std::string openBanks()
    {
        editor().moveTo(editor().centre(kQuick));
        editor().press();
        editor().settle(12);
        editor().release();
        editor().settle();
        return openedBy(kQuick);
    }
    // "Dark Tape" (Lo +2.5 dB) from "Factory ROM", with the pointer: the
    // host gets its values, both popups close, the read-out follows.
    void chooseAFactoryProgramWithThePointer()
    {
        const std::string banks = openBanks();
        ASSERT_TRUE(windowOpen(banks));
        editor().click(row(banks, 1)); // "Factory ROM"
        editor().settle(12);
        const std::string programs = subPopup(banks);
        ASSERT_TRUE(windowOpen(programs));
        editor().moveTo(row(programs, 6));
        editor().settle();
        editor().click(row(programs, 6)); // "Dark Tape": Lo +2.5 dB
        editor().settle(12);
        host().process();
        EXPECT_FALSE(windowOpen(programs));
        EXPECT_FALSE(windowOpen(banks));
        EXPECT_EQ(host().valueText(lo, host().normalized(lo)), "2.5");
        EXPECT_EQ(editor().text(paths::bandGroup("column-lo") + ".readout"), host().valueText(lo, host().normalized(lo)));
    }

    int performsOf(const std::vector<CHostEdit>& edits, uint32_t id) const
    {
        return int(std::count_if(edits.begin(), edits.end(),
                                 [&](const CHostEdit& e) { return e.kind == CHostEdit::Kind::Perform && e.id == id; }));
    }

    uint32_t lo = 0;
};

TEST_F(PresetsJourney, ABExchangesTheValuesWithTheShadowAndShowsTheSide)
{
    // "A > B" copies; then Lo moves; A/B brings the copied value back.
    editor().click(editor().centre(kAbCopy));
    editor().settle();
    editor().drag(editor().centre(paths::bandGroup("column-lo") + ".knob-base"),
                  editor().at(paths::bandGroup("column-lo") + ".knob-base", 44, 20));
    host().process();
    editor().settle();
    const double moved = host().normalized(lo);
    ASSERT_NE(moved, kLoStart);
    host().takeEdits();

    editor().click(editor().centre(kAb));
    editor().settle();
    std::vector<CHostEdit> edits = host().takeEdits();
    host().process();
    EXPECT_GE(performsOf(edits, lo), 1);
    EXPECT_NEAR(host().normalized(lo), kLoStart, 1e-6);
    EXPECT_TRUE(isB(kAb));
    EXPECT_EQ(editor().attr(kAbCopy, "title"), "B[IMG=is.button#ArrowRight]A");
    EXPECT_EQ(editor().attr(kAb + ".labels.b", "color"), "Selection");

    editor().click(editor().centre(kAb));
    editor().settle();
    edits = host().takeEdits();
    host().process();
    EXPECT_GE(performsOf(edits, lo), 1);
    EXPECT_NEAR(host().normalized(lo), moved, 1e-6);
    EXPECT_FALSE(isB(kAb));
    EXPECT_EQ(editor().attr(kAbCopy, "title"), "A[IMG=is.button#ArrowRight]B");
}

TEST_F(PresetsJourney, AFactoryProgramChosenWithThePointer)
{
    chooseAFactoryProgramWithThePointer();
}

TEST_F(PresetsJourney, ASessionProgramChosenWithTheKeys)
{
    const std::string banks = openBanks();
    ASSERT_TRUE(windowOpen(banks));
    editor().key(PrivateKey::kDown); // "Session Bank"
    editor().key(PrivateKey::kEnter);
    editor().settle(12);
    const std::string programs = subPopup(banks);
    ASSERT_TRUE(windowOpen(programs));
    for (int i = 0; i < 7; ++i) // the last program, "Radio Voice"
        editor().key(PrivateKey::kDown);
    editor().key(PrivateKey::kEnter);
    editor().settle(12);
    host().process();
    EXPECT_FALSE(windowOpen(programs));
    EXPECT_FALSE(windowOpen(banks));
    EXPECT_NE(host().normalized(lo), kLoStart);
    EXPECT_EQ(editor().text(paths::bandGroup("column-lo") + ".readout"), host().valueText(lo, host().normalized(lo)));
}

TEST_F(PresetsJourney, EscapeClosesTheTopmostPopupWithoutAChoice)
{
    const std::string banks = openBanks();
    editor().click(row(banks, 1));
    editor().settle(12);
    const std::string programs = subPopup(banks);
    ASSERT_TRUE(windowOpen(programs));
    editor().key(PrivateKey::kDown);
    editor().key(PrivateKey::kEscape);
    editor().settle(12);
    EXPECT_FALSE(windowOpen(programs));
    EXPECT_TRUE(windowOpen(banks));
    editor().key(PrivateKey::kEscape);
    editor().settle(12);
    EXPECT_FALSE(windowOpen(banks));
    host().process();
    EXPECT_TRUE(host().takeEdits().empty());
    EXPECT_NEAR(host().normalized(lo), kLoStart, 1e-6);
}

TEST_F(PresetsJourney, ANewBankAndPresetAreNamedByTyping)
{
    editor().click(editor().centre(kManagerButton));
    editor().settle(30);
    const std::string manager = openedBy(kManagerButton);
    ASSERT_TRUE(windowOpen(manager));
    auto* window = editor().find<CWindowRenderer>(manager + ".window-renderer");
    // "+" of a list, then the name typed into the edit box over the new row:
    // that list's rows.
    auto addAndName = [&](const char* list, const std::string& name) {
        editor().click(editor().centre(manager + ".c." + list + ".buttons.add"));
        editor().settle(20);
        editor().type(name);
        editor().key(PrivateKey::kEnter);
        editor().settle(12);
        return editor().find<CTextView>(manager + ".c." + list + ".frame.list")->getWrapper();
    };
    CTextWrapper* banks = addAndName("banks", "Journey Bank");
    const int32_t added = banks->selectedParagraph;
    ASSERT_GE(added, 2);
    EXPECT_EQ(banks->getParagraph(added).text.toStdString(), "Journey Bank");
    // A preset of the current values in it, named the same way.
    CTextWrapper* presets = addAndName("presets", "Journey Preset");
    ASSERT_EQ(presets->selectedParagraph, 0);
    EXPECT_EQ(presets->getParagraph(0).text.toStdString(), "Journey Preset");
    // A click on the list gives it the keys: Up (Down on the first row)
    // moves the selection by one.
    editor().click(editor().centre(manager + ".c.banks.frame.list"));
    editor().settle();
    const int32_t clicked = banks->selectedParagraph;
    editor().key(clicked > 0 ? PrivateKey::kUp : PrivateKey::kDown);
    editor().settle();
    EXPECT_EQ(banks->selectedParagraph, clicked > 0 ? clicked - 1 : clicked + 1);
    // Closed for the next row.
    ASSERT_OK(window->runEvent(CString("close-window")));
    editor().settle(12);
}

class PresetsJourneyAt2 : public PresetsJourney {
public:
    static void SetUpTestSuite() { openSuite(2.0); }
};

TEST_F(PresetsJourneyAt2, AFactoryProgramChosenWithThePointer)
{
    ASSERT_EQ(editor().renderer()->getPixelRatio(), 2.0);
    chooseAFactoryProgramWithThePointer();
}
