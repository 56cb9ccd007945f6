// The preset lists when they are long, as a user works them: the preset
// manager's bank and preset lists scroll like the editor's other lists
// (scroller bar, arrows, wheel), keep a selection moved by the keys in view
// and show a new row before its name is typed; the quick preset menu's
// pop-up of a 3,000-preset shared bank reaches every item with the pointer
// and the keys, and the item chosen is the one shown; names that cannot be
// seen are refused; Escape in a list leaves its items alone.
//
// The shared banks are written as the manager stores them (the "alst"
// record "shared-banks" of the local store), made of copies of the factory
// bank's presets under new names.

#include "Journey/JourneyHarness.h"

#include "Platform/PrivateKeyCodes.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Views/CViewArea.h"
#include "support/SharedBankFixture.h"
#include "support/ZelTest.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <span>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

const std::string kQuick = "window-title.button-popup-presets-quick";
const std::string kManagerButton = "window-title.button-popup-presets-main";
const std::string kManagerTitle = "Preset Manager";
const std::string kBankList = ".c.banks.frame.list";
const std::string kPresetList = ".c.presets.frame.list";
constexpr char kLongBank[] = "Long Bank";
constexpr int32_t kLongBankPresets = 3000;
// Shared banks after the long one: with "Session Bank" and "Factory ROM"
// more rows than the bank list shows.
constexpr int32_t kShortBanks = 18;
// The pop-up lists show at most this many items at once.
constexpr int32_t kPopupItems = 16;

std::string presetName(int32_t i)
{
    return test::fixturePresetName(i);
}

} // namespace

class PresetListsJourney : public JourneyTest {
public:
    // The suites after these find no shared banks, as before them.
    static void TearDownTestSuite()
    {
        writeBanks({});
        banksWritten_ = false;
        JourneyTest::TearDownTestSuite();
    }

protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        if (!banksWritten_) {
            writeSharedBanks(/*withLongBank=*/true);
            banksWritten_ = true;
        }
    }
    void TearDown() override
    {
        if (editor().isOpen()) {
            auto* popup = banksPopup_.empty() ? nullptr : editor().find<CWindowRenderer>(banksPopup_ + ".window-renderer");
            if (popup != nullptr && popup->isOpen())
                CError::logAndRelease(popup->runEvent(CString("close-window")));
            if (!editor().windowTitled(kManagerTitle).empty())
                editor().closeWithTitleBar(editor().windowTitled(kManagerTitle));
            editor().park();
            editor().settle(12);
        }
        JourneyTest::TearDown();
    }

    // The fixture banks: "Long Bank" of 3,000 presets (or none), then
    // "Bank 01" .. "Bank 18" of two presets each.
    static void writeSharedBanks(bool withLongBank)
    {
        std::vector<std::pair<std::string, int32_t>> banks;
        if (withLongBank)
            banks.emplace_back(kLongBank, kLongBankPresets);
        for (int32_t b = 1; b <= kShortBanks; ++b) {
            char name[16];
            std::snprintf(name, sizeof name, "Bank %02d", int(b));
            banks.emplace_back(name, 2);
        }
        writeBanks(banks);
    }
    static void writeBanks(const std::vector<std::pair<std::string, int32_t>>& banks)
    {
        ASSERT_OK(test::writeSharedBanks(banks));
        if (editor().isOpen())
            editor().settle(8);
    }
    // A row that changes the banks has them written again for the next.
    static void banksChanged() { banksWritten_ = false; }

    std::string openManager()
    {
        manager_ = editor().openWindow(kManagerTitle, kManagerButton);
        editor().settle(12);
        return manager_;
    }
    CPresetManager* managerObject() const { return editor().find<CPresetManager>(manager_); }
    CTextWrapper* rows(const std::string& list) const
    {
        auto* view = editor().find<CTextView>(manager_ + list);
        return view != nullptr ? view->getWrapper() : nullptr;
    }
    std::vector<std::string> texts(const std::string& list) const
    {
        std::vector<std::string> out;
        if (CTextWrapper* w = rows(list))
            for (int32_t i = 0; i < w->getParagraphCount(); ++i)
                out.push_back(w->getParagraph(i).text.toStdString());
        return out;
    }
    void clickRow(const std::string& list, int32_t index)
    {
        editor().click(editor().listRow(manager_ + list, index));
        editor().settle(6);
    }
    // The item of the bank list that holds `name`, -1 when none does.
    int32_t bankItem(const std::string& name) const
    {
        const std::vector<std::string> banks = texts(kBankList);
        for (size_t i = 0; i < banks.size(); ++i)
            if (banks[i] == name)
                return int32_t(i);
        return -1;
    }
    // The name of the host's current program.
    std::string currentProgram() const
    {
        const auto id = uint32_t(host().paramId("Program"));
        return host().valueText(id, host().normalized(id));
    }

    std::string manager_;
    std::string banksPopup_;

private:
    static inline bool banksWritten_ = false;
};

// Escape in a list closes the manager (the list has no use for the key);
// opened again, the list shows the same items and answers the pointer.
TEST_F(PresetListsJourney, EscapeInAListClosesTheManagerAndLeavesItsItems)
{
    for (const std::string& list : {kBankList, kPresetList}) {
        SCOPED_TRACE(list);
        ASSERT_FALSE(openManager().empty());
        // The presets of "Session Bank": the eight programs.
        clickRow(kBankList, CPresetManager::kSessionItem);
        clickRow(list, 1);
        const std::vector<std::string> before = texts(list);
        ASSERT_GT(before.size(), 3u);
        editor().key(PrivateKey::kEscape);
        editor().settle(6);
        EXPECT_TRUE(editor().windowTitled(kPresetsTitle).empty()) << "the manager stayed open";
        editor().forgetClosedWindows();
        ASSERT_FALSE(openManager().empty());
        clickRow(kBankList, CPresetManager::kSessionItem);
        EXPECT_EQ(texts(list), before);
        // The rows still answer the pointer.
        clickRow(list, 2);
        EXPECT_EQ(rows(list)->selectedParagraph, 2);
        clickRow(list, CPresetManager::kSessionItem);
    }
}

TEST_F(PresetListsJourney, ANameThatCannotBeSeenIsRefusedAndAnyOtherKeptExactly)
{
    // Each name is stored at once: short banks keep the rows quick.
    banksChanged();
    writeSharedBanks(/*withLongBank=*/false);
    ASSERT_FALSE(openManager().empty());
    struct Row {
        const char* typed; // nullptr: the proposed name erased
        bool kept;
    } table[] = {
            {nullptr, false},
            {"   ", false},
            {"  Two  Blanks ", true},
            {"a:b [c]", true},
    };
    CPresetManager* pm = managerObject();
    ASSERT_NE(pm, nullptr);
    // "+" of a list, then the name typed into the edit box over the new
    // row; the name the row had before.
    auto addAndName = [&](const char* list, const Row& row) {
        editor().click(editor().centre(manager_ + ".c." + list + ".buttons.add"));
        editor().settle(20);
        const CTextWrapper* shown = rows(list == std::string("banks") ? kBankList : kPresetList);
        const std::string proposed = shown->getParagraph(shown->selectedParagraph).text.toStdString();
        if (row.typed == nullptr)
            editor().key(PrivateKey::kBackspace);
        else
            editor().type(row.typed);
        editor().key(PrivateKey::kEnter);
        editor().settle(12);
        return proposed;
    };
    const CString registryId = pm->getRegistryId();
    for (const Row& row : table) {
        SCOPED_TRACE(row.typed != nullptr ? std::string("\"") + row.typed + "\"" : "erased");
        const std::string expected = row.kept ? row.typed : "";
        const std::string newBank = addAndName("banks", row);
        EXPECT_EQ(newBank, "New Bank");
        const int32_t bank = pm->getSharedBanks().count() - 1;
        const std::string bankName = row.kept ? expected : newBank;
        EXPECT_EQ(pm->getSharedBanks().bank(bank)->name.toStdString(), bankName);
        EXPECT_EQ(texts(kBankList).at(size_t(bank + CPresetManager::kFixedBankItems)), bankName);

        // A new preset holds the current values under the current name.
        const std::string newPreset = addAndName("presets", row);
        ASSERT_EQ(pm->getSharedBanks().bank(bank)->count(), 1);
        const std::string presetName = row.kept ? expected : newPreset;
        EXPECT_EQ(pm->getSharedBanks().bank(bank)->preset(0)->name.toStdString(),
                  registryId.toStdString() + ":" + presetName);
        EXPECT_EQ(texts(kPresetList).at(0), presetName);
    }
}

TEST_F(PresetListsJourney, TheManagerListsScrollAndShowWhatTheKeysSelect)
{
    ASSERT_FALSE(openManager().empty());
    const std::string banks = manager_ + kBankList;
    const std::string presets = manager_ + kPresetList;
    {
        SCOPED_TRACE("the scroller of the bank list");
        auto* list = editor().find<CTextView>(banks);
        auto* bar = editor().find<CScrollerBar>(banks + ".scroller-v.bar");
        ASSERT_NE(bar, nullptr) << "the bank list has no scroller";
        const CViewArea* area = list->getArea();
        const double ratio = area->value(CViewArea::Var::scrollRatioY);
        ASSERT_LT(ratio, 0.9);
        EXPECT_NEAR(bar->getThumb().getRatio(), ratio, 1e-9);
        const int32_t last = int32_t(texts(kBankList).size()) - 1;
        EXPECT_FALSE(editor().isRowShown(banks, last));
        // The thumb follows the pointer to the bar's end, and back.
        const CViewRect track = editor().rect(banks + ".scroller-v.bar");
        const CScrollerLayout::CSpan& body = bar->getLayout().zones[CScrollerLayout::kBodyZone];
        const CUIPoint thumb{track.x + track.width / 2,
                             track.y + (body.start + body.length / 2) / (bar->getLength() / track.height)};
        editor().drag(thumb, CUIPoint{thumb.x, track.y + track.height + 20});
        editor().park();
        EXPECT_TRUE(editor().isRowShown(banks, last));
        editor().drag(editor().centre(banks + ".scroller-v.bar"), CUIPoint{thumb.x, track.y - 20});
        editor().park();
        EXPECT_TRUE(editor().isRowShown(banks, 0));
        // The down arrow moves it on; the wheel (with the list setting off
        // and on) brings the last bank into view and back.
        editor().click(editor().centre(banks + ".scroller-v.down"));
        editor().settle(2);
        EXPECT_GT(bar->getThumb().getOffset(), 0.0);
        auto* settings = editor().find<CGlobalSettings>("ui.global-settings");
        for (const bool wheelOnLists : {false, true}) {
            SCOPED_TRACE(wheelOnLists ? "wheel on lists" : "wheel not on lists");
            if (settings != nullptr) {
                ASSERT_OK(settings->setAttributeInt(CString("is-mouse-wheel-on-lists"), wheelOnLists ? 1 : 0));
            }
            editor().wheel(editor().centre(banks), -30);
            editor().settle(2);
            EXPECT_TRUE(editor().isRowShown(banks, last));
            editor().wheel(editor().centre(banks), 30);
            editor().settle(2);
            EXPECT_TRUE(editor().isRowShown(banks, 0));
        }
        if (settings != nullptr) {
            ASSERT_OK(settings->setAttributeInt(CString("is-mouse-wheel-on-lists"), 0));
        }
        editor().park();
    }
    {
        SCOPED_TRACE("the keys in the bank list");
        clickRow(kBankList, 0);
        const int32_t last = int32_t(texts(kBankList).size()) - 1;
        for (int32_t i = 0; i < last; ++i)
            editor().key(PrivateKey::kDown);
        editor().settle(4);
        EXPECT_EQ(rows(kBankList)->selectedParagraph, last);
        EXPECT_TRUE(editor().isRowShown(banks, last));
    }
    {
        SCOPED_TRACE("the keys in the preset list: Return activates the preset shown");
        const int32_t longBank = bankItem(kLongBank);
        ASSERT_GE(longBank, 0);
        editor().wheel(editor().centre(banks), 30);
        editor().settle(2);
        clickRow(kBankList, longBank);
        ASSERT_EQ(texts(kPresetList).size(), size_t(kLongBankPresets));
        clickRow(kPresetList, 0);
        constexpr int32_t kSteps = 20;
        for (int32_t i = 0; i < kSteps; ++i)
            editor().key(PrivateKey::kDown);
        editor().settle(4);
        EXPECT_EQ(rows(kPresetList)->selectedParagraph, kSteps);
        EXPECT_TRUE(editor().isRowShown(presets, kSteps));
        editor().key(PrivateKey::kEnter);
        editor().settle(12);
        host().process();
        EXPECT_EQ(currentProgram(), presetName(kSteps));
    }
    {
        SCOPED_TRACE("a new bank's and a new preset's row are shown before their names are typed");
        banksChanged();
        editor().wheel(editor().centre(banks), 30);
        editor().wheel(editor().centre(presets), 30);
        editor().settle(2);
        for (const char* list : {"banks", "presets"}) {
            SCOPED_TRACE(list);
            const std::string path = manager_ + ".c." + list + ".frame.list";
            editor().click(editor().centre(manager_ + ".c." + list + ".buttons.add"));
            editor().settle(20);
            const int32_t added = editor().find<CTextView>(path)->getWrapper()->selectedParagraph;
            EXPECT_EQ(added, int32_t(texts(list == std::string("banks") ? kBankList : kPresetList).size()) - 1);
            EXPECT_TRUE(editor().isRowShown(path, added));
            // The edit box lies over the row.
            const CUIPoint row = editor().listRow(path, added);
            const CViewRect box = editor().rect(path + ".temp-editbox");
            EXPECT_LE(box.y, row.y);
            EXPECT_GE(box.y + box.height, row.y);
            editor().type("Typed");
            editor().key(PrivateKey::kEnter);
            editor().settle(12);
            EXPECT_EQ(editor().find<CTextView>(path)->getWrapper()->getParagraph(added).text.toStdString(), "Typed");
        }
    }
}

class PresetListsPopupJourney : public PresetListsJourney {
protected:
    // The quick preset menu opened on "Long Bank" (the first shared bank)
    // with the pointer or the keys: its presets' pop-up.
    std::string openLongBank(bool withKeys = false)
    {
        banksPopup_ = editor().openPopup(kQuick);
        const std::vector<std::string> items = editor().popupItems(banksPopup_);
        if (items.size() <= size_t(CPresetManager::kFixedBankItems) ||
            items[CPresetManager::kFixedBankItems] != kLongBank)
            return {};
        if (withKeys) {
            for (int32_t i = 0; i <= CPresetManager::kFixedBankItems; ++i)
                editor().key(PrivateKey::kDown);
            editor().key(PrivateKey::kEnter);
        } else {
            editor().click(editor().popupRow(banksPopup_, CPresetManager::kFixedBankItems));
        }
        editor().settle(12);
        return editor().popupOpenedBy(banksPopup_ + ".main-frame.list");
    }
    void choosesTheItemShown();
    void wheelsAsFarAsTheManagersList();
    // Where a list is scrolled to and what it shows, in rows.
    struct CScrolled {
        double first = 0.0;     // the row at the top of what is shown
        double page = 0.0;      // the rows shown
        double rowPoints = 0.0; // a row's height
    };
    static CScrolled scrolled(const std::string& list)
    {
        auto* view = editor().find<CTextView>(list);
        if (view == nullptr || view->getArea() == nullptr || view->getWrapper()->getParagraphCount() < 2)
            return {};
        const CTextWrapper* rows = view->getWrapper();
        const double rowHeight = rows->getParagraph(1).top - rows->getParagraph(0).top;
        const CViewRect& clip = view->getArea()->getClipRect();
        return {(clip.y - view->getPlacedRect().y - rows->getParagraph(0).top) / rowHeight, clip.height / rowHeight,
                rowHeight / view->getPixelScale()};
    }
    // The rows one notch down moves a list from its top.
    static double rowsPerNotch(const std::string& list, const CUIPoint& at)
    {
        const double before = scrolled(list).first;
        editor().wheel(at, -1);
        return scrolled(list).first - before;
    }
    void closePopups()
    {
        auto* popup = editor().find<CWindowRenderer>(banksPopup_ + ".window-renderer");
        if (popup != nullptr && popup->isOpen())
            CError::logAndRelease(popup->runEvent(CString("close-window")));
        editor().settle(8);
    }
};

void PresetListsPopupJourney::choosesTheItemShown()
{
    {
        SCOPED_TRACE("pointer: the thumb to the end, then the last item");
        const std::string presets = openLongBank();
        ASSERT_TRUE(editor().find<CWindowRenderer>(presets + ".window-renderer") != nullptr);
        const std::string list = presets + ".main-frame.list";
        ASSERT_EQ(editor().popupItems(presets).size(), size_t(kLongBankPresets));
        // At most 16 items are shown, the pop-up within the screen.
        const CViewRect shown = editor().shownRect(list);
        EXPECT_LE(shown.height, editor().rect(list).height);
        int32_t shownItems = 0;
        for (int32_t i = 0; i < kLongBankPresets && shownItems <= kPopupItems; ++i)
            shownItems += editor().isRowShown(list, i) ? 1 : 0;
        EXPECT_LE(shownItems, kPopupItems);
        EXPECT_GE(shownItems, kPopupItems - 1);
        auto* bar = editor().find<CScrollerBar>(list + ".scroller-v.bar");
        ASSERT_NE(bar, nullptr) << "the pop-up list has no scroller";
        const CViewRect track = editor().rect(list + ".scroller-v.bar");
        const CScrollerLayout::CSpan& body = bar->getLayout().zones[CScrollerLayout::kBodyZone];
        const CUIPoint thumb{track.x + track.width / 2,
                             track.y + (body.start + body.length / 2) / (bar->getLength() / track.height)};
        editor().savePicture("preset-popup-top", list);
        editor().drag(thumb, CUIPoint{thumb.x, track.y + track.height + 20});
        editor().settle(4);
        const int32_t last = kLongBankPresets - 1;
        ASSERT_TRUE(editor().isRowShown(list, last));
        editor().savePicture("preset-popup-end", list);
        editor().moveTo(editor().popupRow(presets, last));
        editor().settle(2);
        editor().click(editor().popupRow(presets, last));
        editor().settle(12);
        host().process();
        EXPECT_EQ(currentProgram(), presetName(last));
    }
    {
        SCOPED_TRACE("wheel: the row under the pointer after three steps");
        const std::string presets = openLongBank();
        const std::string list = presets + ".main-frame.list";
        const CUIPoint at = editor().popupRow(presets, 2);
        editor().wheel(at, -3);
        editor().settle(4);
        auto* view = editor().find<CTextView>(list);
        ASSERT_NE(view, nullptr);
        const int32_t hovered = view->getWrapper()->hoveredParagraph;
        ASSERT_GT(hovered, 2) << "the wheel did not scroll the pop-up";
        EXPECT_TRUE(editor().isRowShown(list, hovered));
        editor().click(at);
        editor().settle(12);
        host().process();
        EXPECT_EQ(currentProgram(), presetName(hovered));
    }
    {
        SCOPED_TRACE("keys: Down past the shown items, then Return");
        const std::string presets = openLongBank(/*withKeys=*/true);
        const std::string list = presets + ".main-frame.list";
        constexpr int32_t kSteps = 24;
        for (int32_t i = 0; i < kSteps; ++i)
            editor().key(PrivateKey::kDown);
        editor().settle(4);
        auto* view = editor().find<CTextView>(list);
        ASSERT_NE(view, nullptr);
        const int32_t hovered = view->getWrapper()->hoveredParagraph;
        EXPECT_EQ(hovered, kSteps - 1);
        EXPECT_TRUE(editor().isRowShown(list, hovered));
        editor().key(PrivateKey::kEnter);
        editor().settle(12);
        host().process();
        EXPECT_EQ(currentProgram(), presetName(kSteps - 1));
    }
}

TEST_F(PresetListsPopupJourney, EveryItemOfALongPopupIsReachedAndTheOneShownIsChosen)
{
    choosesTheItemShown();
}

class PresetListsPopupJourneyAt2 : public PresetListsPopupJourney {
public:
    static void SetUpTestSuite() { openSuite(2.0); }
};

TEST_F(PresetListsPopupJourneyAt2, EveryItemOfALongPopupIsReachedAndTheOneShownIsChosen)
{
    choosesTheItemShown();
}


// A wheel notch moves the long bank's pop-up list as far as it moves the
// manager's preset list (the same points at every precision, at most a
// page), and the pop-up's rows are all reached notch by notch.
void PresetListsPopupJourney::wheelsAsFarAsTheManagersList()
{
    CObject* mainWindow = editor().find("");
    ASSERT_NE(mainWindow, nullptr);
    auto* settings = dynamic_cast<CGlobalSettings*>(mainWindow->findObject(CString(CGlobalSettings::kPath)));
    ASSERT_NE(settings, nullptr);
    struct Row {
        const char* precision;
        double points; // a notch's scroll
    } table[] = {
            {"0.5", CGlobalSettings::kWheelScrollPoints},
            {"1", CGlobalSettings::kWheelScrollPoints * CGlobalSettings::wheelFactorOf(1.0) /
                          CGlobalSettings::wheelFactorOf(0.5)},
            // The coarsest: a page, whichever list.
            {"0", 1e9},
    };
    ASSERT_FALSE(openManager().empty());
    clickRow(kBankList, bankItem(kLongBank));
    const std::string managerList = manager_ + kPresetList;
    ASSERT_EQ(texts(kPresetList).size(), size_t(kLongBankPresets));
    // The X11 pass, whose wheel reaches the same lists, takes the default.
    const size_t rows = editor().pass() == Pass::Headless ? std::size(table) : 1;
    for (const Row& row : std::span(table, rows)) {
        SCOPED_TRACE(std::string("mouse-wheel-precision ") + row.precision);
        ASSERT_OK(settings->setAttribute(CString("mouse-wheel-precision"), CString(row.precision)));
        editor().wheel(editor().centre(managerList), 30);
        ASSERT_NEAR(scrolled(managerList).first, 0.0, 1e-9);
        const double managerPage = scrolled(managerList).page;
        const double rowPoints = scrolled(managerList).rowPoints;
        const double inManager = rowsPerNotch(managerList, editor().centre(managerList));
        EXPECT_NEAR(inManager, std::min(row.points / rowPoints, managerPage), 0.01);

        const std::string presets = openLongBank();
        ASSERT_FALSE(presets.empty());
        const std::string popupList = presets + ".main-frame.list";
        const double popupPage = scrolled(popupList).page;
        ASSERT_NEAR(scrolled(popupList).rowPoints, rowPoints, 1e-9);
        const double inPopup = rowsPerNotch(popupList, editor().popupRow(presets, 2));
        EXPECT_NEAR(inPopup, std::min(row.points / rowPoints, popupPage), 0.01);
        if (row.points / rowPoints < managerPage) {
            EXPECT_NEAR(inPopup, inManager, 0.01);
        }
        EXPECT_GT(inPopup, 0.0);
        EXPECT_LE(inPopup, popupPage + 1e-9);
        closePopups();
    }
    ASSERT_OK(settings->setAttribute(CString("mouse-wheel-precision"), CString("0.5")));
    {
        SCOPED_TRACE("every row of the pop-up, notch by notch, down and back up");
        const std::string presets = openLongBank();
        const std::string list = presets + ".main-frame.list";
        const CUIPoint at = editor().popupRow(presets, 2);
        // The X11 pass takes the first pages; the headless one the whole list.
        const int32_t lastRow = editor().pass() == Pass::Headless ? kLongBankPresets - 1 : 60;
        CScrolled shown = scrolled(list);
        int32_t notches = 0;
        for (; shown.first + shown.page < double(lastRow + 1) && notches < kLongBankPresets; ++notches) {
            editor().wheel(at, -1);
            const CScrolled next = scrolled(list);
            // No row skipped: the new top was shown before the notch.
            ASSERT_GT(next.first, shown.first);
            ASSERT_LE(next.first, shown.first + shown.page);
            shown = next;
        }
        EXPECT_TRUE(editor().isRowShown(list, lastRow));
        for (int32_t i = 0; i < notches && shown.first > 0.0; ++i) {
            editor().wheel(at, 1);
            const CScrolled next = scrolled(list);
            ASSERT_LT(next.first, shown.first);
            ASSERT_GE(next.first, shown.first - shown.page);
            shown = next;
        }
        EXPECT_TRUE(editor().isRowShown(list, 0));
        closePopups();
    }
}

TEST_F(PresetListsPopupJourney, AWheelNotchMovesThePopupAsFarAsTheManagersListAndReachesEveryRow)
{
    wheelsAsFarAsTheManagersList();
}

TEST_F(PresetListsPopupJourneyAt2, AWheelNotchMovesThePopupAsFarAsTheManagersListAndReachesEveryRow)
{
    if (editor().pass() == Pass::X11)
        GTEST_SKIP() << "points to pixels on the wheel are the same code on both passes: the headless pass runs it";
    wheelsAsFarAsTheManagersList();
}
