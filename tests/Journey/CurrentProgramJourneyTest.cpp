// The preset manager open on "Session Bank" while the current program
// changes: from the host's program list, the quick preset menu, the manager
// itself, undo and A/B. After each change the manager's highlighted item is
// the current program, by index and by name, and it is drawn marked.

#include "Journey/JourneyHarness.h"

#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CViewBaseState.h"
#include "support/PictureMeasure.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <string>

using namespace zel;
using namespace zel::test;
using namespace zel::test::journey;

namespace {

const std::string kManagerButton = "window-title.button-popup-presets-main";
const std::string kQuick = "window-title.button-popup-presets-quick";
const std::string kUndo = "window-title.history.button-undo";
const std::string kAb = "window-title.ab";
constexpr int32_t kSessionBankRow = 0;
constexpr int32_t kFactoryBankRow = 1;

class CurrentProgramJourney : public JourneyTest {
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        program_ = uint32_t(host().paramId("Program"));
        ASSERT_NE(int32_t(program_), -1);
        choose(0);
        manager_ = openManager();
        ASSERT_FALSE(manager_.empty());
        editor().click(listRow("banks", kSessionBankRow));
        editor().settle(8);
        ASSERT_EQ(list("banks")->getWrapper()->selectedParagraph, kSessionBankRow);
    }
    void TearDown() override
    {
        if (editor().isOpen()) {
            if (isB())
                editor().click(editor().centre(kAb));
            if (!manager_.empty() && windowOpen(manager_))
                editor().closeWithTitleBar(manager_);
            editor().settle(8);
            choose(0);
        }
        JourneyTest::TearDown();
    }

    std::string openManager()
    {
        editor().click(editor().centre(kManagerButton));
        editor().settle(30);
        const std::string manager = editor().popupOpenedBy(kManagerButton);
        return windowOpen(manager) ? manager : std::string();
    }
    bool windowOpen(const std::string& root) const
    {
        auto* r = editor().find<CWindowRenderer>(root + ".window-renderer");
        return r != nullptr && r->isOpen();
    }
    bool isB() const
    {
        auto* v = editor().find<CViewBaseState>(kAb);
        return v != nullptr && v->isStateSet(CString("b-state"));
    }
    CTextView* list(const char* which) const
    {
        return editor().find<CTextView>(manager_ + ".c." + which + ".frame.list");
    }
    // A row of one of the manager's lists, a little inside its left end.
    CUIPoint listRow(const char* which, int32_t row) const
    {
        const std::string path = manager_ + ".c." + which + ".frame.list";
        const double ratio = editor().windowOf(path)->getPixelRatio();
        const CTextWrapper::CParagraph& p = list(which)->getWrapper()->getParagraph(row);
        const CViewRect r = editor().rect(path);
        return {r.x + 12, r.y + (p.top + p.height / 2) / ratio};
    }
    // The host's program list: the program chosen as the host chooses it.
    void choose(int32_t index)
    {
        host().automate(program_, double(index) / double(kPrograms - 1));
        host().process();
        editor().settle(8);
    }
    int32_t currentProgram() const
    {
        return int32_t(std::lround(host().normalized(program_) * (kPrograms - 1)));
    }

    // The highlighted item is the current program, by index and by the
    // name the host shows for it, and the rows around it are unmarked.
    void expectHighlightOnCurrent(const char* after)
    {
        SCOPED_TRACE(after);
        editor().settle(8);
        const CTextWrapper& presets = *list("presets")->getWrapper();
        const int32_t current = currentProgram();
        ASSERT_EQ(presets.getParagraphCount(), kPrograms);
        EXPECT_EQ(presets.activeParagraph, current);
        EXPECT_EQ(presets.getParagraph(current).text.toStdString(),
                  host().valueText(program_, host().normalized(program_)));
        const CJourneyEditor::CPicture picture = editor().picture(manager_);
        for (int32_t row = 0; row < kPrograms; ++row)
            EXPECT_EQ(rowMarked(picture, row), row == current) << "row " << row << " of the picture";
        editor().savePicture(std::string("current-program-") + after, manager_);
    }

    // Whether the row is drawn marked, as the picture shows it: its ink
    // begins with a dot, a short blot with a clear gap after it, where a
    // plain row begins with its first word.
    bool rowMarked(const CJourneyEditor::CPicture& picture, int32_t row) const
    {
        const std::string path = manager_ + ".c.presets.frame.list";
        const CWindowRenderer* window = editor().windowOf(path);
        const double ratio = window->getPixelRatio();
        const CUIRect origin = CPlatformUI::instance().rectOnScreen(window->getContentView());
        const CTextWrapper::CParagraph& p = list("presets")->getWrapper()->getParagraph(row);
        const CViewRect r = editor().rect(path);
        const int x0 = int((r.x - origin.x) * ratio), y0 = int((r.y - origin.y) * ratio + p.top) + 1;
        const CPictureMeasure::CBox band{x0, y0, x0 + int(kScanWidth * ratio), y0 + int(p.height) - 2};
        const CPictureMeasure measure(picture.rgb, picture.width, picture.height);
        const std::vector<bool> ink = measure.inkColumns(band, measure.at(x0 + 1, y0), kInkContrast);
        const auto first = std::find(ink.begin(), ink.end(), true);
        if (first == ink.end())
            return false;
        const int f = int(first - ink.begin());
        const int dot = int(kDotAtMost * ratio), gap = int(kGapAtLeast * ratio);
        for (int s = f + 1; s <= f + dot && s + gap <= int(ink.size()); ++s)
            if (std::none_of(ink.begin() + s, ink.begin() + s + gap, [](bool b) { return b; }))
                return true;
        return false;
    }
    // Opens the quick preset menu, then the bank at `bankRow` and chooses
    // its program at `programRow` with the pointer.
    void chooseFromQuickMenu(int32_t bankRow, int32_t programRow)
    {
        const std::string banks = editor().openPopup(kQuick);
        ASSERT_TRUE(windowOpen(banks));
        editor().click(editor().popupRow(banks, bankRow));
        editor().settle(12);
        const std::string programs = editor().popupOpenedBy(banks + ".main-frame.list");
        ASSERT_TRUE(windowOpen(programs));
        editor().click(editor().popupRow(programs, programRow));
        editor().settle(12);
        host().process();
    }

    // Points: how far a row is scanned, the widest the dot is drawn and
    // the narrowest gap after it (a plain row's first word is wider, the
    // gaps between its letters narrower); the contrast that counts as ink.
    static constexpr double kScanWidth = 30.0;
    static constexpr double kDotAtMost = 8.0;
    static constexpr double kGapAtLeast = 4.0;
    static constexpr double kInkContrast = 1.8;
    static constexpr int32_t kPrograms = 8;
    uint32_t program_ = 0;
    std::string manager_;
};

TEST_F(CurrentProgramJourney, TheHostsProgramListMovesTheHighlight)
{
    expectHighlightOnCurrent("start");
    for (const int32_t index : {6, 3, 0}) {
        choose(index);
        ASSERT_EQ(currentProgram(), index);
        expectHighlightOnCurrent(("host-" + std::to_string(index)).c_str());
    }
}

TEST_F(CurrentProgramJourney, TheQuickPresetMenuMovesTheHighlight)
{
    // "Session Bank", then its sixth program.
    chooseFromQuickMenu(kSessionBankRow, 5);
    ASSERT_EQ(currentProgram(), 5);
    expectHighlightOnCurrent("quick-session");

    // A factory preset becomes the current program's sound and name.
    chooseFromQuickMenu(kFactoryBankRow, 6); // "Dark Tape"
    EXPECT_EQ(currentProgram(), 5);
    EXPECT_EQ(host().valueText(program_, host().normalized(program_)), "Dark Tape");
    expectHighlightOnCurrent("quick-factory");
}

TEST_F(CurrentProgramJourney, TheManagerItselfMovesTheHighlight)
{
    // A double-click activates; so does "Activate" on a selected row.
    editor().doubleClick(listRow("presets", 4));
    editor().settle(12);
    host().process();
    ASSERT_EQ(currentProgram(), 4);
    expectHighlightOnCurrent("manager-double-click");

    editor().click(listRow("presets", 2));
    editor().settle(4);
    editor().click(editor().centre(manager_ + ".c.presets.buttons.activate"));
    editor().settle(12);
    host().process();
    ASSERT_EQ(currentProgram(), 2);
    expectHighlightOnCurrent("manager-activate");
}

TEST_F(CurrentProgramJourney, UndoAndABKeepTheHighlightOnTheCurrentProgram)
{
    choose(3);
    const std::string before = host().valueText(program_, host().normalized(program_));
    // A factory preset into program 3 from the manager's "Factory ROM",
    // then back to the session bank.
    editor().click(listRow("banks", kFactoryBankRow));
    editor().settle(8);
    editor().doubleClick(listRow("presets", 6)); // "Dark Tape"
    editor().settle(12);
    host().process();
    editor().click(listRow("banks", kSessionBankRow));
    editor().settle(8);
    ASSERT_EQ(host().valueText(program_, host().normalized(program_)), "Dark Tape");
    expectHighlightOnCurrent("factory-into-program");

    // Undo brings the program's own name back.
    editor().click(editor().centre(kUndo));
    editor().settle(12);
    host().process();
    EXPECT_EQ(host().valueText(program_, host().normalized(program_)), before);
    expectHighlightOnCurrent("undo");

    // A/B: the other side's sound and name, and back.
    editor().click(editor().centre(kAb));
    editor().settle(12);
    host().process();
    ASSERT_TRUE(isB());
    expectHighlightOnCurrent("ab-b");
    editor().click(editor().centre(kAb));
    editor().settle(12);
    host().process();
    expectHighlightOnCurrent("ab-a");
}

} // namespace
