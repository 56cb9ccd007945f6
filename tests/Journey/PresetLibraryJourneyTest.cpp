// A preset library over several host sessions on one settings folder: the
// preset manager's rows as the user sees them (their texts and their
// pixels) are the rows stored after every change, and Delete acts on the
// row shown selected. Each restart is a new effect and editor with what a
// new process would not have forgotten: the stores' record caches and the
// decoded bank records; the folder stays.

#include "Journey/PresetManagerJourney.h"

#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CAppData.h"
#include "Core/CMemoryReader.h"
#include "Core/CRecordLock.h"
#include "Platform/PrivateKeyCodes.h"
#include "UI/Presets/CBankListEdit.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Presets/CSharedBankRecord.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "ZdrProduct.h"
#include "support/PresetFiles.h"
#include "support/SharedBankFixture.h"
#include "support/ZelTest.h"

#include <memory>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

constexpr char kLoadedBank[] = "Three";
// The first three factory presets.
const std::vector<std::string> kLoadedPresets = {"Default", "Gentle Polish", "Warm Low End"};

} // namespace

class PresetLibraryJourney : public PresetManagerJourney {
public:
    // The suites after this one find no shared banks, as before it.
    static void TearDownTestSuite()
    {
        CError::logAndRelease(test::writeSharedBanks({}));
        JourneyTest::TearDownTestSuite();
    }

protected:
    // The host quits and starts again on the same folder.
    void restartHost()
    {
        closeManager();
        const double scale = editor().contentScale();
        closeSuite();
        const CProductDefinition& product = productDefinition();
        CAppData::shutdown();
        CAppData::startup(product.vendor, product.group, product.product);
        CSharedBankRecord::forgetDecoded();
        openSuite(scale);
        ASSERT_TRUE(editor().isOpen());
        editor().park();
    }
    // The banks in the folder's record, read apart from every view.
    static CAudioPresetBankList* storedBanks()
    {
        CBuffer bytes;
        CAppData::local()->readData(CString(test::kSharedBankRecord), bytes, CAppData::kTypePresetList, true);
        auto* banks = new CAudioPresetBankList;
        CMemoryReader in(bytes.data(), bytes.size());
        if (!bytes.isEmpty())
            CError::logAndRelease(banks->read(in));
        return banks;
    }
    // The rows the stored record gives: the bank list, and the presets of
    // the bank at list item `bankItem` (none for a fixed or missing bank).
    static void storedRows(int32_t bankItem, Rows& banks, Rows& presets)
    {
        const std::unique_ptr<CAudioPresetBankList> stored(storedBanks());
        banks = {CPresetManager::kSessionBankItem, CPresetManager::kFactoryBankItem};
        presets.clear();
        for (int32_t b = 0; b < stored->count(); ++b) {
            const CAudioPresetBank& each = *stored->bank(b);
            banks.push_back(each.name.toStdString());
            if (b == bankItem - CPresetManager::kFixedBankItems)
                for (int32_t i = 0; i < each.count(); ++i)
                    presets.push_back(CPresetManager::displayName(each.preset(i)->name).toStdString());
        }
    }
    // What the lists show is what is stored, the selections are on rows
    // that exist, and the pixels of both lists are what a whole new paint
    // of the window gives.
    void expectShownAsStored(const std::string& step)
    {
        SCOPED_TRACE(step);
        editor().park();
        const int32_t bankItem = rows(kBankList)->selectedParagraph;
        const Rows shownBanks = texts(kBankList);
        ASSERT_TRUE(bankItem >= 0 && bankItem < int32_t(shownBanks.size())) << "bank selection " << bankItem;
        Rows banks, presets;
        storedRows(bankItem, banks, presets);
        EXPECT_EQ(shownBanks, banks);
        if (bankItem >= CPresetManager::kFixedBankItems) {
            auto* list = editor().find<CTextView>(manager_ + kPresetList);
            EXPECT_EQ(list->isSourceEmpty() ? Rows{} : texts(kPresetList), presets);
            const int32_t presetItem = rows(kPresetList)->selectedParagraph;
            if (!presets.empty()) {
                EXPECT_TRUE(presetItem >= 0 && presetItem < int32_t(presets.size())) << "preset selection " << presetItem;
            }
        }
        const CJourneyEditor::CPicture shown = editor().picture(manager_);
        editor().find<CPresetManager>(manager_)->invalidate();
        editor().settle(6);
        const CJourneyEditor::CPicture painted = editor().picture(manager_);
        for (const std::string& list : {kBankList, kPresetList}) {
            const int changed = editor().changedPixels(shown, painted, editor().rect(manager_ + list), manager_);
            EXPECT_EQ(changed, 0) << list << ": the rows shown are not the rows painted now";
            if (changed != 0)
                editor().savePicture("library-stale-" + step, shown);
        }
    }

    // The manager's tick shows the other process's change: the bank-list
    // row `text` appears (or goes, with `shown` false).
    bool settleUntilBankRow(const std::string& text, bool shown = true)
    {
        return editor().settleUntil([&] { return (itemOf(kBankList, text) >= 0) == shown; }, 200);
    }
};

// Session 1 loads a bank of three presets into a library of four banks;
// each session after it deletes, then adds and names, sorts and loads, and
// every step is checked against the folder's record.
TEST_F(PresetLibraryJourney, EveryChangeOverSeveralSessionsShowsTheRowsStored)
{
    ASSERT_OK(test::writeSharedBanks({{"Bank 01", 2}, {"Bank 02", 2}, {"Bank 03", 2}, {"Bank 04", 2}}));
    CAudioPresetBank factory;
    ASSERT_OK(factory.readResource(CString("FactoryROM.cbf")));
    CAudioPresetBank three;
    three.name = CString(kLoadedBank);
    for (size_t i = 0; i < kLoadedPresets.size(); ++i)
        three.appendCopy(*factory.preset(int32_t(i)));
    const std::string bankFile = configPath("library-three.cbf");
    test::writeBlockFile(bankFile, three, "abnk");

    ASSERT_FALSE(openManager().empty());
    loadBank(bankFile);
    ASSERT_EQ(texts(kPresetList), kLoadedPresets);
    expectShownAsStored("session 1: loaded");

    restartHost();
    ASSERT_FALSE(openManager().empty());
    clickRow(kBankList, kLoadedBank);
    clickRow(kPresetList, "Warm Low End");
    deleteWithYes("presets");
    EXPECT_EQ(texts(kPresetList), (Rows{"Default", "Gentle Polish"}));
    expectShownAsStored("session 2: a preset deleted");
    // The next Delete removes the row shown selected.
    const std::string selected = texts(kPresetList).at(size_t(rows(kPresetList)->selectedParagraph));
    deleteWithYes("presets");
    Rows left = {"Default", "Gentle Polish"};
    std::erase(left, selected);
    EXPECT_EQ(texts(kPresetList), left);
    expectShownAsStored("session 2: the selected preset deleted");

    restartHost();
    ASSERT_FALSE(openManager().empty());
    clickRow(kBankList, "Bank 03");
    deleteWithYes("banks");
    EXPECT_EQ(itemOf(kBankList, "Bank 03"), -1);
    expectShownAsStored("session 3: a bank deleted");

    restartHost();
    ASSERT_FALSE(openManager().empty());
    clickRow(kBankList, "Bank 02");
    addNamed("banks", "Added Bank");
    EXPECT_GE(itemOf(kBankList, "Added Bank"), 0);
    expectShownAsStored("session 4: a bank added");
    addNamed("presets", "Zeta");
    addNamed("presets", "Alpha");
    EXPECT_EQ(texts(kPresetList), (Rows{"Zeta", "Alpha"}));
    expectShownAsStored("session 4: presets added");
    editor().click(editor().centre(manager_ + ".c.presets.buttons.sort"));
    editor().settle(12);
    EXPECT_EQ(texts(kPresetList), (Rows{"Alpha", "Zeta"}));
    expectShownAsStored("session 4: sorted");
    loadBank(bankFile);
    EXPECT_EQ(texts(kPresetList), kLoadedPresets);
    expectShownAsStored("session 4: loaded again");
    clickRow(kBankList, "Added Bank");
    deleteWithYes("banks");
    EXPECT_EQ(itemOf(kBankList, "Added Bank"), -1);
    expectShownAsStored("session 4: the added bank deleted");
    closeManager();
}

// A change the store refuses (another process holds the record's lock past
// the time-out) is said in its window, and the lists then show what is
// stored, on the bank and preset chosen before, painted as they are.
TEST_F(PresetLibraryJourney, AChangeTheStoreRefusesIsSaidAndTheListsShowTheRowsStored)
{
    ASSERT_OK(test::writeSharedBanks({{"Bank 01", 2}, {"Bank 02", 40}}));
    ASSERT_FALSE(openManager().empty());
    clickRow(kBankList, "Bank 02");
    const std::string chosen = texts(kPresetList).at(7);
    clickRow(kPresetList, chosen);
    CRecordLock held;
    ASSERT_OK(held.acquire(CString::concat(CAppData::local()->getPrimaryFolder(), CString(test::kSharedBankRecord)), 0));
    constexpr int32_t kRefusingTimeoutMs = 100;
    CAppData::local()->setLockTimeoutMs(kRefusingTimeoutMs);
    editor().click(editor().centre(manager_ + ".c.banks.buttons.add"));
    // The refusal is said once the new bank's name is entered.
    const std::string box = manager_ + ".c.banks.frame.list.temp-editbox.readout";
    editor().settleUntil([&] { return editor().find(box) != nullptr; }, 40);
    editor().type("Mine");
    editor().key(PrivateKey::kEnter);
    editor().settleUntil([&] { return !editor().windowTitled("Change Not Stored").empty(); }, 250);
    const std::string refusal = editor().windowTitled("Change Not Stored");
    CAppData::local()->setLockTimeoutMs(CRecordLock::kDefaultTimeoutMs);
    held.release();
    ASSERT_FALSE(refusal.empty()) << "the refused change was not said";
    editor().settle(6);
    EXPECT_EQ(itemOf(kBankList, "New Bank"), -1);
    EXPECT_EQ(itemOf(kBankList, "Mine"), -1);
    EXPECT_EQ(selectedText(kBankList), "Bank 02");
    EXPECT_EQ(selectedText(kPresetList), chosen);
    expectShownAsStored("refused");
    EXPECT_EQ(editor().windowTitled("Change Not Stored"), refusal) << "said once, and still open";
    editor().closeAsCloseButton(refusal);
    editor().settle(6);
    closeManager();
}

// Another process changes the library while the manager is open: its tick
// shows each change with the selection on the same bank and preset, and
// each change made here keeps the other process's.
TEST_F(PresetLibraryJourney, ChangesOfAnotherProcessShowOnTheTickAndBothProcessesChangesAreKept)
{
    ASSERT_OK(test::writeSharedBanks({{"Bank 01", 2}, {"Bank 02", 3}, {"Scratch", 1}}));
    ASSERT_FALSE(openManager().empty());
    clickRow(kBankList, "Bank 02");
    clickRow(kPresetList, test::fixturePresetName(1));
    COtherProcess other;

    // Rows come in above the selected bank and preset.
    other.addBankFirst("From D");
    const std::unique_ptr<CAudioPresetBankList> stored(storedBanks());
    const CString& anyPreset = stored->bank(1)->preset(0)->name;
    other.addPresetFirst("Bank 02", CString::concat(anyPreset.substring(0, anyPreset.findChar(':') + 1), "First"));
    ASSERT_TRUE(settleUntilBankRow("From D")) << "the other process's bank is not shown";
    editor().settle(12);
    EXPECT_EQ(selectedText(kBankList), "Bank 02");
    EXPECT_EQ(selectedText(kPresetList), test::fixturePresetName(1));
    EXPECT_EQ(texts(kPresetList).front(), "First");
    expectShownAsStored("the other process added a bank and a preset");

    // A bank added here keeps the other process's.
    addNamed("banks", "From A");
    EXPECT_GE(itemOf(kBankList, "From D"), 0);
    expectShownAsStored("a bank added here");

    // The other process, which has not read "From A", adds and deletes.
    other.addBankFirst("From D2");
    other.deleteBank("Scratch");
    ASSERT_TRUE(settleUntilBankRow("Scratch", false)) << "the other process's delete is not shown";
    editor().settle(12);
    EXPECT_EQ(selectedText(kBankList), "From A");
    expectShownAsStored("the other process added and deleted a bank");

    // A delete here removes the selected bank only.
    clickRow(kBankList, "From D");
    deleteWithYes("banks");
    EXPECT_EQ(texts(kBankList), (Rows{CPresetManager::kSessionBankItem, CPresetManager::kFactoryBankItem, "From D2",
                                      "Bank 01", "Bank 02", "From A"}));
    expectShownAsStored("the selected bank deleted here");
    closeManager();
}
