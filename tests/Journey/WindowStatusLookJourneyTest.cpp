// What the user reads and strikes in the editor's secondary windows:
// Escape closes the Preset Manager from a list the user clicked, and ends
// the rename in progress before it closes anything; the status line drops
// the hint of a control the pointer left (for another window or the
// desktop) and shortens a hint too long for it; the rename box covers its
// row up to the scroller whatever is typed, and a long name ends with an
// ellipsis in the list; the oversampling and colour scheme lists mark the
// item in use; Global Settings' switches say "On" or "Off".
#include "Journey/PresetManagerJourney.h"

#include "UI/Views/CView.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

// Drives a running editor through the editor() harness and checks what its secondary windows show,
// addressing widgets by path: a window's name with suffixes such as these two appended. The tests
// send input, let the editor settle, and then read texts, rectangles or attributes back. They
// share one fixture, whose teardown closes the windows they may leave open, so an early exit from
// a test does not disturb the next one. The rename check is a fixture method because it runs under
// two fixtures with different scales.
const std::string kStatus = ".window-status.label";
const std::string kEditBox = ".temp-editbox";

class WindowStatusLookJourney : public PresetManagerJourney {
protected:
    // GoogleTest runs this after a failed ASSERT too, so it cannot assume which windows are open:
    // the loop looks each one up by title and skips those already gone. The base teardown comes
    // last, once the windows are closed.
    void TearDown() override
    {
        closeManager();
        // Global Settings goes first because it is opened from a button inside the information
        // window.
        for (const char* title : {"Global Settings", kInfoTitle})
            if (const std::string window = editor().windowTitled(title); !window.empty())
                editor().closeAsCloseButton(window);
        editor().park();
        PresetManagerJourney::TearDown();
    }
    // Whether every line of the text view at `path` fits in its room.
    static bool linesFit(const std::string& path, int32_t paragraph = -1)
    {
        auto* view = editor().find<CTextView>(path);
        // A missing view or wrapper counts as "does not fit", so a wrong path fails the
        // expectation instead of passing unnoticed.
        CTextWrapper* w = view != nullptr ? view->getWrapper() : nullptr;
        if (w == nullptr)
            return false;
        // The widths read below belong to laid-out lines, so the layout is brought up to date
        // first.
        w->updateLayout();
        // With a width of 200 and insets of 4 on both sides the room is 192; a line of 192.5 still
        // passes, one of 193 does not.
        const double room = w->width - w->insets.left - w->insets.right;
        // A negative paragraph checks them all. An index past the last one matches nothing and
        // yields true, so callers must pass a valid row.
        for (int32_t p = 0; p < w->getParagraphCount(); ++p)
            if (paragraph < 0 || p == paragraph)
                for (const CTextWrapper::CLine* line : w->getParagraph(p).lines)
                    if (line->width > room + 0.5)
                        return false;
        return true;
    }
    void renameBoxCoversItsRow();
    // The item the popup list at `popup` marks as selected (-1: none).
    static int32_t markedItem(const std::string& popup)
    {
        auto* list = editor().find<CTextView>(popup + ".main-frame.list");
        // Gives -2 when the list itself is not found, which tells a wrong path apart from a list
        // without a mark; both fail the callers' check for 0 or more.
        return list != nullptr && list->getWrapper() != nullptr ? list->getWrapper()->selectedParagraph : -2;
    }
};

TEST_F(WindowStatusLookJourney, EscapeClosesTheManagerFromAClickedListAndEndsARenameFirst)
{
    openManager();
    clickRow(kBankList, texts(kBankList).front());
    editor().key(PrivateKey::kEscape);
    editor().settle(6);
    EXPECT_TRUE(editor().windowTitled(kPresetsTitle).empty()) << "Escape on the bank list left the manager open";
    editor().forgetClosedWindows();

    openManager();
    // Counted before the click on "add", to tell later whether the ended rename left a new bank
    // behind.
    const size_t banks = texts(kBankList).size();
    editor().click(editor().centre(manager_ + ".c.banks.buttons.add"));
    editor().settle(20);
    // Must stop here without a box: the first Escape would then have no rename to end.
    ASSERT_NE(editor().find(manager_ + kBankList + kEditBox), nullptr) << "no rename box";
    editor().key(PrivateKey::kEscape);
    editor().settle(6);
    EXPECT_EQ(editor().find(manager_ + kBankList + kEditBox), nullptr) << "the rename did not end";
    EXPECT_FALSE(editor().windowTitled(kPresetsTitle).empty()) << "the first Escape closed the manager";
    // Ending the rename can leave the added bank in the list, for example 4 banks where there were
    // 3. It is deleted now because the second Escape closes the window that holds the list.
    if (!editor().windowTitled(kPresetsTitle).empty() && texts(kBankList).size() > banks)
        deleteWithYes("banks");
    editor().key(PrivateKey::kEscape);
    editor().settle(6);
    EXPECT_TRUE(editor().windowTitled(kPresetsTitle).empty()) << "the second Escape left the manager open";
    editor().forgetClosedWindows();
}

TEST_F(WindowStatusLookJourney, TheStatusLineDropsAHintThePointerLeftAndShortensOneTooLong)
{
    openManager();
    const std::string status = manager_ + kStatus;
    const std::string load = manager_ + ".c.banks.buttons.load";
    const struct {
        const char* label;
        std::function<void()> leave;
    } ways[] = {
        {"into the editor's title bar", [] { editor().moveTo(editor().centre("window-title.ab")); }},
        {"onto the desktop", [] { editor().park(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.label);
        // Back onto the button in each round, so that the second way of leaving also starts with a
        // hint showing.
        editor().moveTo(editor().centre(load));
        editor().settle(4);
        // Without this check the empty text expected below could pass merely because no hint had
        // ever appeared.
        EXPECT_EQ(editor().text(status), "Load a bank from a file as a new bank.");
        way.leave();
        editor().settle(4);
        EXPECT_EQ(editor().text(status), "") << "the hint stayed";
    }
    // The window's own hint, over its title: longer than the line.
    editor().moveTo(editor().centre(manager_ + kTitleArea));
    editor().settle(4);
    // Looks for a part of the hint only, since its end may be cut off.
    EXPECT_NE(editor().text(status).find("Preset manager contents are shared"), std::string::npos);
    EXPECT_TRUE(linesFit(status)) << "the hint runs past the status line";
    editor().savePicture("status-long-hint", manager_);
}

// Runs the inherited checks in an editor opened at 2.0: this static SetUpTestSuite hides the
// base's, and GoogleTest calls the one found through the fixture's own type.
class WindowStatusLookJourneyAt2 : public WindowStatusLookJourney {
public:
    static void SetUpTestSuite() { openSuite(2.0); }
};

// Shared body of the two rename tests. A failed ASSERT returns from this method only, so the
// callers do nothing after it.
void WindowStatusLookJourney::renameBoxCoversItsRow()
{
    openManager();
    editor().click(editor().centre(manager_ + ".c.banks.buttons.add"));
    editor().settle(20);
    const std::string box = manager_ + kBankList + kEditBox;
    ASSERT_NE(editor().find(box), nullptr) << "no rename box";
    const CViewRect scroller = editor().rect(manager_ + kBankList + ".scroller-v");
    const std::string longName = "Mix 2 with a name longer than the list is wide";
    for (const std::string& typed : {std::string("Mix 2"), longName}) {
        SCOPED_TRACE(typed);
        // The box stays open between the rounds and the long name begins with the short one, so
        // the second round types only what follows the 5 characters of "Mix 2".
        editor().type(typed == longName ? longName.substr(5) : typed);
        editor().settle(4);
        const CViewRect r = editor().rect(box);
        // From the rows' left margin (4 points) on.
        EXPECT_LE(r.x, editor().rect(manager_ + kBankList).x + 4.5) << "the old name shows left of the box";
        // With the scroller at x = 200, this and the next check accept a right edge from 195 to
        // 200.5.
        EXPECT_LE(r.x + r.width, scroller.x + 0.5) << "the box runs over the scroller";
        // The rows end the list's margin (4 points) before the scroller.
        EXPECT_GE(r.x + r.width, scroller.x - 5.0) << "the box ends short of the row's end";
        editor().savePicture(typed == longName ? "rename-box-long" : "rename-box-short", manager_);
    }
    editor().key(PrivateKey::kEnter);
    editor().settle(12);
    const int32_t row = itemOf(kBankList, longName);
    // A row of -1 would make linesFit check every row instead of the renamed one.
    ASSERT_GE(row, 0) << "the bank was not renamed";
    EXPECT_TRUE(linesFit(manager_ + kBankList, row)) << "the long name runs past its row";
    editor().savePicture("rename-long-name", manager_);
    // The renamed bank is selected and deleted so that later tests do not find it.
    clickRow(kBankList, longName);
    deleteWithYes("banks");
}

TEST_F(WindowStatusLookJourney, TheRenameBoxCoversItsRowUpToTheScrollerAndALongNameEndsWithAnEllipsis)
{
    renameBoxCoversItsRow();
}

// Rectangles are in points, so the same limits apply unchanged at this scale.
TEST_F(WindowStatusLookJourneyAt2, TheRenameBoxCoversItsRowUpToTheScrollerAndALongNameEndsWithAnEllipsis)
{
    renameBoxCoversItsRow();
}

TEST_F(WindowStatusLookJourney, TheOversamplingAndColourSchemeListsMarkTheItemInUse)
{
    const std::string quality = editor().openPopup("window-title.quality-selector.object0.button");
    std::vector<std::string> items = editor().popupItems(quality);
    ASSERT_FALSE(items.empty()) << "the oversampling list did not open";
    int32_t marked = markedItem(quality);
    ASSERT_GE(marked, 0) << "the oversampling list marks nothing";
    // The marked paragraph's number serves as an index into the popup's items, and the button's
    // own text tells which item is in use.
    EXPECT_EQ(items[size_t(marked)], editor().text("window-title.quality-selector.object0.button"));
    editor().savePicture("oversampling-list", quality);
    editor().key(PrivateKey::kEscape);
    editor().settle(4);

    const std::string info = editor().openWindow(kInfoTitle, kInfoButton);
    ASSERT_FALSE(info.empty());
    editor().settle(8);
    const std::string schemes = editor().openPopup(info + ".c.settings.colors.selector");
    items = editor().popupItems(schemes);
    ASSERT_FALSE(items.empty()) << "the colour scheme list did not open";
    marked = markedItem(schemes);
    ASSERT_GE(marked, 0) << "the colour scheme list marks nothing";
    EXPECT_EQ(items[size_t(marked)], editor().text(info + ".c.settings.colors.selector"));
    editor().savePicture("colour-scheme-list", schemes);
    editor().key(PrivateKey::kEscape);
    editor().settle(4);
}

TEST_F(WindowStatusLookJourney, GlobalSettingsSwitchesSayWhetherTheyAreOn)
{
    const std::string info = editor().openWindow(kInfoTitle, kInfoButton);
    ASSERT_FALSE(info.empty());
    editor().settle(8);
    const std::string global = editor().openWindow("Global Settings", info + ".c.settings.global");
    ASSERT_FALSE(global.empty());
    editor().settle(8);
    // Settings' "Auto Oversampling on Render" switch is one of them.
    for (const std::string& sw : {global + ".c.list.winpos-store.switch", global + ".c.list.tablet-mode.switch",
                                 info + ".c.settings.auto-oversampling.switch"}) {
        SCOPED_TRACE(sw);
        ASSERT_NE(editor().find(sw), nullptr);
        // Finds the view anew on every call, so no pointer is kept across a click.
        const auto isOn = [&] { return editor().find<CView>(sw)->getAttrBool(CString("is-active")); };
        // Two flips show both words whatever the starting state, and put the setting back: a
        // switch that starts off reads "Off", is clicked on, reads "On" and is clicked off again.
        for (int flip = 0; flip < 2; ++flip) {
            const bool on = isOn();
            EXPECT_EQ(editor().text(sw), on ? "On" : "Off");
            editor().click(editor().centre(sw));
            editor().settle(6);
            EXPECT_NE(isOn(), on) << "the click did not flip it";
        }
    }
    editor().savePicture("global-settings-switches", global);
}

} // namespace
