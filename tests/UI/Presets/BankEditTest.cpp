// The preset manager's bank editing: adding, renaming, deleting and sorting
// shared banks, what each command does for every kind of selected bank, and
// what reaches the stored record.

#include "PresetEditFixture.h"

#include "Core/CInputStream.h"

namespace zel::test {
namespace {

using BankEditTest = PresetEditTest;

// Where a new bank goes for each selected bank item: inserted before the
// selected shared bank (first among them while a fixed bank is selected),
// else appended; it is empty, selected, opened for renaming, and stored
// once its name's edit ends.
TEST_F(BankEditTest, ANewBankGoesBeforeTheSelectedSharedBankOrAtTheEnd)
{
    struct Case {
        int32_t selectedItem;
        bool insert;
        int32_t newItem;
        std::vector<std::string> banks;
    };
    const Case cases[] = {
        {0, true, 2, {"New Bank", "A", "B"}},  {1, true, 2, {"New Bank", "A", "B"}},
        {3, true, 3, {"A", "New Bank", "B"}},  {2, true, 2, {"New Bank", "A", "B"}},
        {3, false, 4, {"A", "B", "New Bank"}}, {0, false, 4, {"A", "B", "New Bank"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.selectedItem << (c.insert ? " insert" : " append"));
        CPresetManager* pm = editor("pm" + std::to_string(c.selectedItem) + (c.insert ? "i" : "a"));
        select(pm->getBankList(), c.selectedItem);
        CAttrMap args;
        args.get(CString("is-insert")).setInt(c.insert ? 1 : 0);
        EXPECT_OK(pm->runEvent(CString("bank-add"), args));

        EXPECT_EQ(items(pm->getBankList()), withFixed(c.banks));
        EXPECT_EQ(selected(pm->getBankList()), c.newItem);
        EXPECT_EQ(items(pm->getPresetList()), std::vector<std::string>{}) << "the new bank is empty";
        EXPECT_TRUE(pm->getBankList()->isEditBoxPending()) << "its name opens for editing";
        cancelEdit(pm->getBankList());
        drain();
        std::vector<std::string> storedNames;
        for (const BankSpec& bank : stored())
            storedNames.push_back(bank.first);
        EXPECT_EQ(storedNames, c.banks);
        drain();
        CObject::destroy(pm);
    }
}

// Rename, delete, sort and the rename check act only on a selected shared
// bank; on the session or factory bank they change and store nothing.
TEST_F(BankEditTest, BankCommandsLeaveTheFixedBanksAlone)
{
    for (int32_t item : {0, 1}) {
        SCOPED_TRACE(item);
        CPresetManager* pm = editor("pm" + std::to_string(item));
        select(pm->getBankList(), item);
        const CBuffer before = readRecord(storeName);
        for (const char* command : {"bank-delete", "bank-sort", "bank-rename", "bank-can-rename"}) {
            CAttrMap args;
            EXPECT_OK(pm->runEvent(CString(command), args)) << command;
        }
        EXPECT_TRUE(readRecord(storeName) == before);
        EXPECT_EQ(items(pm->getBankList()), withFixed({"A", "B"}));
        EXPECT_FALSE(pm->getBankList()->isEditBoxPending());
        drain();
        CObject::destroy(pm);
    }
}

TEST_F(BankEditTest, TheSelectedSharedBankIsDeletedSortedAndOpenedForRenaming)
{
    CPresetManager* pm = editor();
    select(pm->getBankList(), 2);
    EXPECT_OK(pm->runEvent(CString("bank-can-rename")));
    EXPECT_TRUE(pm->getBankList()->isEditBoxPending());

    // Case-insensitive order; the preset names keep their ids.
    EXPECT_OK(pm->runEvent(CString("bank-sort")));
    EXPECT_EQ(items(pm->getPresetList()), (std::vector<std::string>{"Air", "bright", "Warm"}));
    EXPECT_EQ(stored(), (std::vector<BankSpec>{{"A", {"v03a:Air", "v03a:bright", "v03a:Warm"}}, {"B", {}}}));

    // Deleting the last shared bank keeps the selection on an item that is
    // still there.
    select(pm->getBankList(), 3);
    EXPECT_OK(pm->runEvent(CString("bank-delete")));
    EXPECT_EQ(items(pm->getBankList()), withFixed({"A"}));
    EXPECT_EQ(selected(pm->getBankList()), 2);
    EXPECT_EQ(items(pm->getPresetList()), (std::vector<std::string>{"Air", "bright", "Warm"}));
    EXPECT_OK(pm->runEvent(CString("bank-delete")));
    EXPECT_EQ(items(pm->getBankList()), kFixedBankItems);
    EXPECT_EQ(stored(), std::vector<BankSpec>{});
}

// An edited bank-list item renames its bank through the list's own event.
TEST_F(BankEditTest, AnEditedItemRenamesTheBank)
{
    CPresetManager* pm = editor();
    select(pm->getBankList(), 3);
    edit(pm->getBankList(), 3, CString("Drums"));
    EXPECT_EQ(stored(), (std::vector<BankSpec>{{"A", kPresetsOfA}, {"Drums", {}}}));
    drain();
    EXPECT_EQ(items(pm->getBankList()), withFixed({"A", "Drums"}));
}

// A name too long for a stored string is cut at a whole character, so the
// record stays writable and keeps every bank.
TEST_F(BankEditTest, AnOversizedNameIsCutToWhatTheRecordCanHold)
{
    CPresetManager* pm = editor();
    select(pm->getBankList(), 2);
    // Three-byte characters: the limit falls inside one of them.
    std::string longName;
    while (longName.size() <= CInputStream::kMaxStringBytes)
        longName += "\xE2\x82\xAC";
    edit(pm->getBankList(), 2, CString::fromUtf8(longName));
    const std::vector<BankSpec> banks = stored();
    ASSERT_EQ(banks.size(), 2u);
    const std::string& name = banks[0].first;
    EXPECT_LE(name.size(), size_t(CInputStream::kMaxStringBytes));
    EXPECT_EQ(name.size() % 3, 0u) << "whole characters only";
    EXPECT_EQ(name, longName.substr(0, name.size()));
    EXPECT_GT(name.size(), size_t(CInputStream::kMaxStringBytes) - 3);
    EXPECT_EQ(banks[0].second, kPresetsOfA);
    EXPECT_EQ(banks[1].first, "B");
}

// Without a bank list only sorting applies, to the listed first bank.
TEST_F(BankEditTest, WithoutABankListOnlyTheFirstBankIsSorted)
{
    ManagerShape shape;
    shape.bankList = false;
    CPresetManager* pm = editor("pm", shape);
    for (const char* command : {"bank-add", "bank-delete", "bank-rename", "bank-can-rename"}) {
        CAttrMap args;
        args.get(CString("is-insert")).setInt(1);
        EXPECT_OK(pm->runEvent(CString(command), args)) << command;
    }
    EXPECT_EQ(stored(), (std::vector<BankSpec>{{"A", kPresetsOfA}, {"B", {}}}));
    EXPECT_OK(pm->runEvent(CString("bank-sort")));
    EXPECT_EQ(items(pm->getPresetList()), (std::vector<std::string>{"Air", "bright", "Warm"}));
}

} // namespace
} // namespace zel::test
