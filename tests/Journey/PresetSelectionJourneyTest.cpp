// The preset manager's selection follows the item the user chose: after
// Sort, Load, Add, Delete and a change of the shared banks made by another
// instance, the selected bank and preset are the ones chosen (a deleted
// one's neighbour), shown in their lists, and the next command acts on
// them. A bank new to the list opens on its first preset.
//
// The shared banks are written as the manager stores them ("Long Bank" of
// 25 presets "Preset 0000" .. "Preset 0024", then "Bank 01" .. "Bank 18" of
// two presets each: more banks than the bank list shows).

#include "Journey/PresetManagerJourney.h"

#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CAppData.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/Presets/CPluginControl.h"
#include "UI/Presets/CPresetManager.h"
#include "support/PresetFiles.h"
#include "support/SharedBankFixture.h"
#include "support/ZelTest.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

// Runs a table of eight changes against the open preset manager. For each row the loop closes the
// manager, rewrites the shared banks, clears the stored selection, reopens the manager, makes the
// change, checks the selection and then runs the row's follow-up command if it has one. The
// fixture class looks at the result from two sides: some helpers decode the stored record again,
// others read and click the lists on screen. A follow-up therefore shows which item a command
// really reached, and not just which row looks selected.
constexpr char kLongBank[] = "Long Bank";
constexpr int32_t kLongBankPresets = 25;
constexpr int32_t kShortBanks = 18;
constexpr char kLoadedBank[] = "Three";

// The two-digit padding makes string order equal number order, which expectRowsAboveKept relies
// on: "Bank 09" sorts before "Bank 10", while "Bank 9" would sort after it.
std::string shortBank(int32_t b)
{
    char name[16];
    std::snprintf(name, sizeof name, "Bank %02d", int(b));
    return name;
}

} // namespace

class PresetSelectionJourney : public OwnBanksJourney {
protected:
    static void writeFixtureBanks()
    {
        // The long bank comes first, at index 0; the row that writes from outside edits bank 0 and
        // counts on this order.
        std::vector<std::pair<std::string, int32_t>> banks = {{kLongBank, kLongBankPresets}};
        for (int32_t b = 1; b <= kShortBanks; ++b)
            banks.emplace_back(shortBank(b), 2);
        ASSERT_OK(test::writeSharedBanks(banks));
    }
    // Decodes the record afresh on each call, so a result is a snapshot that later commands do not
    // update. The caller owns the list.
    static std::unique_ptr<CAudioPresetBankList> storedBanks()
    {
        CBuffer bytes;
        CAppData::local()->readData(CString(test::kSharedBankRecord), bytes, CAppData::kTypePresetList, true);
        auto banks = std::make_unique<CAudioPresetBankList>();
        CMemoryReader in(bytes.data(), bytes.size());
        // An empty record is not decoded: the list then has no banks, bankIndex gives -1, and the
        // helpers built on it return empty vectors. A read error is logged and does not stop the
        // test here.
        if (!bytes.isEmpty())
            CError::logAndRelease(banks->read(in));
        return banks;
    }
    // Another instance of the process changes the shared banks: it writes
    // the record as its manager stores it, which reaches every open view.
    static void writeFromOutside(const std::function<void(CAudioPresetBankList&)>& change)
    {
        const std::unique_ptr<CAudioPresetBankList> banks = storedBanks();
        change(*banks);
        CWriteSeqBuffer out;
        ASSERT_OK(banks->write(out));
        CBuffer content;
        out.detachData(content);
        CAppData::local()->writeData(CString(test::kSharedBankRecord), content, nullptr, CAppData::kTypePresetList);
        // Lets the open editor take in the written record before the caller checks the lists.
        editor().settle(8);
    }
    // The match is exact and the first of equal names wins. Callers must test for -1 before they
    // use the index.
    static int32_t bankIndex(const CAudioPresetBankList& banks, const std::string& name)
    {
        for (int32_t b = 0; b < banks.count(); ++b)
            if (banks.bank(b)->name.toStdString() == name)
                return b;
        return -1;
    }
    static std::vector<std::string> storedPresets(const std::string& bank)
    {
        const std::unique_ptr<CAudioPresetBankList> banks = storedBanks();
        std::vector<std::string> names;
        const int32_t b = bankIndex(*banks, bank);
        // A bank that is not stored gives the same empty result as a bank without presets. Names
        // pass through displayName so that they compare with the names the lists show.
        if (b >= 0)
            for (int32_t i = 0; i < banks->bank(b)->count(); ++i)
                names.push_back(CPresetManager::displayName(banks->bank(b)->preset(i)->name).toStdString());
        return names;
    }
    // The stored values of each preset of `bank`, as bytes.
    static std::vector<std::string> storedValues(const std::string& bank)
    {
        const std::unique_ptr<CAudioPresetBankList> banks = storedBanks();
        std::vector<std::string> values;
        const int32_t b = bankIndex(*banks, bank);
        // The test of b has to stay in front: it keeps bank(-1) from being asked for when the bank
        // is not stored.
        for (int32_t i = 0; b >= 0 && i < banks->bank(b)->count(); ++i) {
            // The name is blanked on a copy, so two snapshots differ only where something other
            // than the name changed.
            CAudioPreset unnamed = *banks->bank(b)->preset(i);
            unnamed.name = CString();
            CWriteSeqBuffer out;
            CError::logAndRelease(unnamed.write(out));
            CBuffer bytes;
            out.detachData(bytes);
            // The size is passed along because the bytes are binary: a zero byte must not end the
            // string.
            values.emplace_back(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
        return values;
    }
    // The shown name of the default preset's record (empty when none).
    static std::string defaultPresetName()
    {
        CBuffer bytes;
        // The loop does not clear this record between rows. The rows that set it expect different
        // names ("Default", "Zed added" and "Preset 0020"), so a value left by an earlier row
        // cannot satisfy a later one.
        CAppData::local()->readData(CString(CPluginControl::kDefaultPresetRecord), bytes, CAppData::kTypePreset, true);
        CAudioPreset preset;
        CMemoryReader in(bytes.data(), bytes.size());
        if (bytes.isEmpty() || preset.read(in) != nullptr)
            return {};
        return CPresetManager::displayName(preset.name).toStdString();
    }
    void clickButton(const char* which, const char* button)
    {
        editor().click(editor().centre(manager_ + ".c." + which + ".buttons." + button));
        editor().settle(12);
    }
    // The screen height of the bank rows shown, by name.
    std::map<std::string, double> bankRowsShown() const
    {
        // Keyed by name because a delete shifts the indexes of the rows after it. Rows scrolled
        // out of view are left out, so a missing key means "not shown".
        std::map<std::string, double> shown;
        const Rows banks = texts(kBankList);
        for (size_t i = 0; i < banks.size(); ++i)
            if (editor().isRowShown(manager_ + kBankList, int32_t(i)))
                shown[banks[i]] = editor().listRow(manager_ + kBankList, int32_t(i)).y;
        return shown;
    }
    // The banks shown before a delete that lie above `deleted` are where
    // they were, or, where the list had to close the gap from above (its
    // end shown), one row lower.
    void expectRowsAboveKept(const std::map<std::string, double>& before, const std::string& deleted, bool atEnd)
    {
        const std::map<std::string, double> after = bankRowsShown();
        // The row height is the distance between the first two rows, so the list needs at least
        // two banks after the delete.
        const double row = editor().listRow(manager_ + kBankList, 1).y - editor().listRow(manager_ + kBankList, 0).y;
        for (const auto& [name, y] : before) {
            // "Above" is decided by name. With "Bank 10" deleted, "Bank 09" is checked while "Bank
            // 11" is skipped; "Long Bank" sorts after all the numbered banks and is skipped too.
            if (name >= deleted)
                continue;
            SCOPED_TRACE(name);
            const auto it = after.find(name);
            if (it == after.end()) {
                ADD_FAILURE() << "no longer shown";
                continue;
            }
            // With rows 18 high, a bank at 136 must still be at 136 after a delete in the middle,
            // but at 154 when the end of the list was shown.
            EXPECT_DOUBLE_EQ(it->second, atEnd ? y + row : y) << "the row moved under the pointer";
        }
    }
    // The bank list scrolled to its end with the wheel.
    void scrollBanksToEnd()
    {
        // Negative amounts scroll towards the end; the row that deletes in the middle uses a
        // positive one to come back a little.
        editor().wheel(editor().centre(manager_ + kBankList), -30);
        editor().settle(4);
    }
    // The selection is on `bank` and `preset` (empty: no preset), each row
    // whole in the shown part of its list.
    void expectSelected(const std::string& bank, const std::string& preset)
    {
        editor().park();
        EXPECT_EQ(selectedText(kBankList), bank);
        EXPECT_TRUE(editor().isRowShown(manager_ + kBankList, rows(kBankList)->selectedParagraph))
                << "the selected bank is out of view";
        // With an empty name the preset list is not looked at.
        if (preset.empty())
            return;
        EXPECT_EQ(selectedText(kPresetList), preset);
        EXPECT_TRUE(editor().isRowShown(manager_ + kPresetList, rows(kPresetList)->selectedParagraph))
                << "the selected preset is out of view";
    }
};

TEST_F(PresetSelectionJourney, TheSelectionFollowsTheChosenItemThroughEveryChange)
{
    const std::string bankFile = configPath("selection-three.cbf");
    std::filesystem::create_directories(std::filesystem::path(bankFile).parent_path());
    {
        CAudioPresetBank factory;
        ASSERT_OK(factory.readResource(CString("FactoryROM.cbf")));
        CAudioPresetBank three;
        three.name = CString(kLoadedBank);
        // The copies keep the factory order, and the Load row expects the first of them to be
        // shown as "Default".
        for (int32_t i = 0; i < 3; ++i)
            three.appendCopy(*factory.preset(i));
        test::writeBlockFile(bankFile, three, "abnk");
    }
    struct Row {
        const char* what;
        std::function<void()> change;
        std::string bank, preset; // the selection after the change
        // A command after it, which must act on that selection.
        std::function<void()> then;
    };
    const std::string lastPreset = test::fixturePresetName(kLongBankPresets - 1);
    // Filled by a row's change just before its delete and read by the same row's follow-up. The
    // lambdas hold it by reference, so it must outlive the table.
    std::map<std::string, double> rowsBefore;
    const Row table[] = {
            {"Sort with a new preset selected",
             [&] {
                 clickRow(kBankList, kLongBank);
                 // This name sorts before every "Preset nnnn", so a selection kept by row number
                 // across a move would land on a fixture preset.
                 addNamed("presets", "Aaa first");
                 ASSERT_EQ(selectedText(kPresetList), "Aaa first");
                 clickButton("presets", "sort");
             },
             kLongBank, "Aaa first",
             [&] {
                 deleteWithYes("presets");
                 const std::vector<std::string> left = storedPresets(kLongBank);
                 // 25 presets plus the added one minus the deleted one leaves 25; the next check
                 // tells that the right one went.
                 EXPECT_EQ(left.size(), size_t(kLongBankPresets));
                 EXPECT_EQ(std::count(left.begin(), left.end(), "Aaa first"), 0) << "another preset was deleted";
             }},
            {"Load a bank file while row 2 of another bank is selected",
             [&] {
                 clickRow(kBankList, kLongBank);
                 // Row 2 also exists in the loaded bank, which has three presets, so a row number
                 // carried over would select its third preset and not the expected first.
                 clickRow(kPresetList, test::fixturePresetName(2));
                 loadBank(bankFile);
             },
             kLoadedBank, "Default",
             [&] {
                 clickButton("presets", "set-default");
                 EXPECT_EQ(defaultPresetName(), "Default");
             }},
            {"Add a preset while row 2 is selected",
             [&] {
                 clickRow(kBankList, kLongBank);
                 clickRow(kPresetList, test::fixturePresetName(2));
                 addNamed("presets", "Zed added");
             },
             kLongBank, "Zed added",
             [&] {
                 clickButton("presets", "set-default");
                 EXPECT_EQ(defaultPresetName(), "Zed added");
             }},
            {"Add a bank while another is selected",
             [&] {
                 clickRow(kBankList, shortBank(3));
                 addNamed("banks", "Added Bank");
             },
             "Added Bank", "", nullptr},
            {"Delete a bank in the middle of the scrolled bank list",
             [&] {
                 scrollBanksToEnd();
                 // One step back from the end leaves rows hidden below, so the gap can close from
                 // below and the rows above stay in place.
                 editor().wheel(editor().centre(manager_ + kBankList), 1);
                 editor().settle(4);
                 clickRow(kBankList, shortBank(10));
                 // Taken after the last scroll and click, and before the delete, so the delete
                 // alone accounts for any movement.
                 rowsBefore = bankRowsShown();
                 deleteWithYes("banks");
             },
             shortBank(11), test::fixturePresetName(0),
             [&] { expectRowsAboveKept(rowsBefore, shortBank(10), /*atEnd=*/false); }},
            {"Delete a bank near the end of the scrolled bank list",
             [&] {
                 scrollBanksToEnd();
                 clickRow(kBankList, shortBank(kShortBanks - 1));
                 rowsBefore = bankRowsShown();
                 deleteWithYes("banks");
             },
             shortBank(kShortBanks), test::fixturePresetName(0),
             [&] {
                 // Must run before the second delete, which moves the rows again.
                 expectRowsAboveKept(rowsBefore, shortBank(kShortBanks - 1), /*atEnd=*/true);
                 // The next Delete removes the bank shown selected.
                 deleteWithYes("banks");
                 EXPECT_EQ(itemOf(kBankList, shortBank(kShortBanks)), -1);
                 EXPECT_GE(itemOf(kBankList, shortBank(kShortBanks - 2)), 0);
                 // Bank 18 was last and Bank 17 is already gone, so the selection falls back to
                 // Bank 16.
                 expectSelected(shortBank(kShortBanks - 2), test::fixturePresetName(0));
             }},
            {"Delete the last preset of a scrolled list",
             [&] {
                 clickRow(kBankList, kLongBank);
                 editor().wheel(editor().centre(manager_ + kPresetList), -30);
                 editor().settle(4);
                 clickRow(kPresetList, lastPreset);
                 deleteWithYes("presets");
             },
             kLongBank, test::fixturePresetName(kLongBankPresets - 2),
             [&] {
                 // Update overwrites the preset shown selected, and no other.
                 const std::vector<std::string> before = storedValues(kLongBank);
                 clickButton("presets", "replace");
                 // Waits for the stored bytes to change, up to a limit. If nothing changes, the
                 // comparison below finds an empty list and fails.
                 editor().settleUntil([&] { return storedValues(kLongBank) != before; }, 100);
                 const std::vector<std::string> after = storedValues(kLongBank);
                 // The loop below indexes both snapshots with one counter, so their sizes must
                 // agree.
                 ASSERT_EQ(after.size(), before.size());
                 std::vector<std::string> changed;
                 for (size_t i = 0; i < after.size(); ++i)
                     if (after[i] != before[i])
                         changed.push_back(storedPresets(kLongBank).at(i));
                 EXPECT_EQ(changed, std::vector<std::string>{test::fixturePresetName(kLongBankPresets - 2)});
             }},
            {"Another instance inserts a bank and presets before the ones selected",
             [&] {
                 clickRow(kBankList, kLongBank);
                 editor().wheel(editor().centre(manager_ + kPresetList), -30);
                 editor().settle(4);
                 clickRow(kPresetList, test::fixturePresetName(20));
                 writeFromOutside([](CAudioPresetBankList& banks) {
                     CAudioPresetBank& bank = *banks.editBank(0);
                     for (const char* name : {"Outside A", "Outside B"}) {
                         // Each insert goes to the front, so "Outside B" ends up before "Outside
                         // A" and "Preset 0020" moves from index 20 to 22. The count already
                         // includes the new preset, so count - 1 is still the last fixture preset,
                         // whose values are copied.
                         CAudioPreset* added = bank.insertPreset(0);
                         *added = *bank.preset(bank.count() - 1);
                         // Keeps the stored name up to and including the colon and replaces the
                         // rest: "x:Preset 0024" becomes "x:Outside A".
                         added->name = CString::concat(added->name.substring(0, added->name.findChar(':') + 1),
                                                       CString(name));
                     }
                     // Done last, while index 0 still meant the long bank for the edits above;
                     // this moves that bank to index 1.
                     banks.insertBank(0)->name = CString("Outside Bank");
                 });
             },
             kLongBank, test::fixturePresetName(20),
             [&] {
                 clickButton("presets", "set-default");
                 EXPECT_EQ(defaultPresetName(), test::fixturePresetName(20));
             }},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        // Closed before the records are rewritten, so the next manager starts from them and not
        // from the previous row's selection.
        closeManager();
        writeFixtureBanks();
        // The manager opens on its first rows.
        CAppData::writeString(CAppData::local(), CString(CPresetManager::kSelectionRecord), CString(), nullptr);
        ASSERT_FALSE(openManager().empty());
        row.change();
        expectSelected(row.bank, row.preset);
        // Saved before the follow-up, which may delete or change the selected item.
        editor().savePicture(std::string("selection-") + row.what, manager_);
        if (row.then)
            row.then();
    }
}
