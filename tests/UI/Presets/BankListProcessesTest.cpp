// Two processes on one settings folder change the shared banks at the same
// time, each through its own store (its own record cache), as two hosts or
// a host with a process per plug-in do: every change of either is kept.

#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CAppData.h"
#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceDirectory.h"
#include "Core/CSystem.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/CFileErrorText.h"
#include "UI/Presets/CBankListEdit.h"
#include "UI/Presets/CSharedBankRecord.h"
#include "ProductResources.h"
#include "support/SharedBankFixture.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <unistd.h>
#include <vector>

namespace zel::test {
namespace {

using Kind = CBankListEdit::Kind;
using Names = std::vector<std::string>;

constexpr char kRecord[] = "shared-banks";
constexpr char kCommonBank[] = "Common";
constexpr int kRounds = 24;

class BankListProcessesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedAppFolder_ = CSystem::appFolder();
        CSystem::appFolder() = CString();
        vendor_ = std::string("P-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override { CSystem::appFolder() = savedAppFolder_; }

    // A store as a process of its own has it: nothing cached yet.
    std::unique_ptr<CAppData> newProcessStore() const
    {
        return std::make_unique<CAppDataLocal>(vendor_.c_str(), "Audio Plug-Ins", "ZDR-330");
    }

    // One user change through the preset manager's path; false on an error.
    static bool commit(CAppData* store, const CBankListEdit& edit)
    {
        if (store == nullptr)
            return true;
        CSharedBankList::CShared after;
        CBankListEdit::CResult result;
        CError* err = edit.commit(store, CString(kRecord), nullptr, after, result);
        const bool ok = err == nullptr;
        CError::logAndRelease(err);
        return ok;
    }
    static CBankListEdit bankEdit(Kind kind, const std::string& bank, const std::string& name = {})
    {
        CBankListEdit edit;
        edit.kind = kind;
        edit.bank = {CString::fromUtf8(bank), 0};
        edit.name = CString::fromUtf8(name);
        return edit;
    }

    // A user's session: `rounds` rounds each adding a bank "<who>N" with
    // two presets, renaming the one before to "<who>N-r", sorting it,
    // adding a preset "<who>N" to the common bank, and every third round
    // deleting the bank added two rounds before. The banks kept are
    // appended to `kept`; false when any change failed. Without a store
    // only the names are followed.
    static bool session(CAppData* store, const std::string& who, int rounds, Names& kept)
    {
        bool ok = true;
        Names mine;
        for (int i = 0; i < rounds; ++i) {
            const std::string name = who + std::to_string(i);
            std::shared_ptr<CAudioPresetBank> added(new CAudioPresetBank);
            added->name = CString::fromUtf8(name);
            added->addPreset()->name = "zz";
            added->addPreset()->name = "aa";
            CBankListEdit add = bankEdit(Kind::AddBank, {});
            add.bank = {};
            add.added = added;
            ok &= commit(store, add);
            mine.push_back(name);
            if (i > 0) {
                const std::string before = mine[mine.size() - 2];
                ok &= commit(store, bankEdit(Kind::RenameBank, before, before + "-r"));
                mine[mine.size() - 2] = before + "-r";
                ok &= commit(store, bankEdit(Kind::SortBank, before + "-r"));
            }
            CAudioPreset preset;
            CBankListEdit addPreset = bankEdit(Kind::AddPreset, kCommonBank, name);
            addPreset.values = &preset;
            ok &= commit(store, addPreset);
            if (i % 3 == 2) {
                const std::string gone = mine[mine.size() - 3];
                ok &= commit(store, bankEdit(Kind::DeleteBank, gone));
                mine.erase(mine.end() - 3);
            }
        }
        kept.insert(kept.end(), mine.begin(), mine.end());
        return ok;
    }

    static std::unique_ptr<CAudioPresetBankList> stored(CAppData& store)
    {
        CBuffer bytes;
        store.readData(CString(kRecord), bytes, CAppData::kTypePresetList, /*reload=*/true);
        auto banks = std::make_unique<CAudioPresetBankList>();
        CMemoryReader in(bytes.data(), bytes.size());
        EXPECT_OK(banks->read(in));
        return banks;
    }

    CString savedAppFolder_;
    std::string vendor_;
};

TEST_F(BankListProcessesTest, TwoProcessesAddingRenamingSortingAndDeletingKeepEveryChange)
{
    {
        const std::unique_ptr<CAppData> first = newProcessStore();
        CBankListEdit common = bankEdit(Kind::EnsureBank, {}, kCommonBank);
        ASSERT_TRUE(commit(first.get(), common));
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Names kept;
        const std::unique_ptr<CAppData> store = newProcessStore();
        const bool ok = session(store.get(), "D", kRounds, kept);
        ::_exit(ok ? 0 : 3);
    }
    Names kept;
    const std::unique_ptr<CAppData> store = newProcessStore();
    const bool ok = session(store.get(), "A", kRounds, kept);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a change of the other process failed";
    EXPECT_TRUE(ok) << "a change of this process failed";
    Names other;
    ASSERT_TRUE(session(nullptr, "D", kRounds, other));
    kept.insert(kept.end(), other.begin(), other.end());

    const std::unique_ptr<CAppData> reader = newProcessStore();
    const std::unique_ptr<CAudioPresetBankList> banks = stored(*reader);
    Names shown;
    Names commonPresets;
    for (int32_t b = 0; b < banks->count(); ++b) {
        const CAudioPresetBank& bank = *banks->bank(b);
        if (str(bank.name) == kCommonBank) {
            for (int32_t p = 0; p < bank.count(); ++p)
                commonPresets.push_back(str(bank.preset(p)->name));
            continue;
        }
        shown.push_back(str(bank.name));
        if (str(bank.name).ends_with("-r")) {
            ASSERT_EQ(bank.count(), 2) << str(bank.name);
            EXPECT_EQ(str(bank.preset(0)->name), "aa") << str(bank.name) << " is not sorted";
        }
    }
    std::sort(shown.begin(), shown.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(shown, kept);
    Names allPresets;
    for (const char* who : {"A", "D"})
        for (int i = 0; i < kRounds; ++i)
            allPresets.push_back(who + std::to_string(i));
    std::sort(commonPresets.begin(), commonPresets.end());
    std::sort(allPresets.begin(), allPresets.end());
    EXPECT_EQ(commonPresets, allPresets);
}

// A change that would outgrow what the record holds finds the library full:
// it is refused as such, the user is told what to do, and the record stays
// byte for byte; within the limit the same change is stored.
TEST_F(BankListProcessesTest, AChangeBeyondWhatTheRecordHoldsIsRefusedAsTheLibraryBeingFull)
{
    const std::unique_ptr<CAppData> store = newProcessStore();
    ASSERT_TRUE(commit(store.get(), bankEdit(Kind::EnsureBank, {}, kCommonBank)));
    const auto file = [&] {
        CBuffer bytes;
        newProcessStore()->readData(CString(kRecord), bytes, CAppData::kTypePresetList, /*reload=*/false);
        return bytes;
    };
    const CBuffer before = file();
    ASSERT_FALSE(before.isEmpty());

    CBankListEdit add = bankEdit(Kind::AddBank, {}, "More");
    add.bank = {};
    // An empty bank takes 12 bytes more.
    add.maxRecordBytes = before.size() + 11;
    CSharedBankList::CShared after;
    CBankListEdit::CResult result;
    CError* err = add.commit(store.get(), CString(kRecord), nullptr, after, result);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(int(err->kind), int(CError::Kind::TooLarge));
    EXPECT_EQ(CFileErrorText::describeStore(err).toStdString().rfind(
                      "The preset library is full: the change could not be stored. Delete banks you no longer need, "
                      "or export them to bank files and then delete them, and try again.\n\nDetails: The preset "
                      "library of " + std::to_string(before.size() + 12) + " bytes exceeds the " +
                      std::to_string(before.size() + 11) + " bytes a record holds.",
                      0),
              0u);
    CError::release(err);
    EXPECT_TRUE(file() == before);

    add.maxRecordBytes = before.size() + 12;
    ASSERT_TRUE(commit(store.get(), add));
    EXPECT_EQ(file().size(), before.size() + 12);
}

// A library far beyond the 16 MiB that once walled it in: 30,000 presets in
// eight banks, about 70 MiB decoded. Another process adds a bank and a
// preset to it through the preset manager's path, and a third opens it as
// the editor does and finds every preset of it with both changes.
// A suite of its own: the heaviest of these, run beside the others.
using LargeLibraryProcessesTest = BankListProcessesTest;

TEST_F(LargeLibraryProcessesTest, ALibraryOfThirtyThousandPresetsTakesChangesAndReachesAnotherProcess)
{
    // Copies of the product's factory presets.
    CResourceDirectory::registerDirectory(zelProductResources);
    std::vector<std::pair<std::string, int32_t>> layout;
    for (int b = 0; b < 8; ++b)
        layout.emplace_back("Bank " + std::to_string(b), 3750);
    CAudioPresetBankList expected;
    ASSERT_OK(fixtureBanks(layout, expected));
    const auto bytesOf = [](const CAudioPresetBankList& banks) {
        CWriteSeqBuffer out;
        EXPECT_OK(banks.write(out));
        CBuffer bytes;
        out.detachData(bytes);
        return bytes;
    };
    {
        const CBuffer content = bytesOf(expected);
        ASSERT_GT(content.size(), 64u << 20);
        newProcessStore()->writeData(CString(kRecord), content, nullptr, CAppData::kTypePresetList);
    }

    const std::unique_ptr<CAppData> store = newProcessStore();
    std::shared_ptr<CAudioPresetBank> bank(new CAudioPresetBank);
    bank->name = "New bank";
    bank->addPreset()->name = "First";
    CBankListEdit addBank = bankEdit(Kind::AddBank, {});
    addBank.bank = {};
    addBank.added = bank;
    CAudioPreset values;
    CBankListEdit addPreset = bankEdit(Kind::AddPreset, "Bank 5", "New preset");
    addPreset.values = &values;
    for (const CBankListEdit* edit : {&addBank, &addPreset}) {
        ASSERT_TRUE(commit(store.get(), *edit));
        ASSERT_TRUE(edit->apply(expected).changed);
    }
    const CBuffer expectedBytes = bytesOf(expected);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::unique_ptr<CAppData> other = newProcessStore();
        CBuffer bytes;
        other->readData(CString(kRecord), bytes, CAppData::kTypePresetList, /*reload=*/false);
        CSharedBankList read;
        CSharedBankRecord::Result result = CSharedBankRecord::Result::Missing;
        CError* err = CSharedBankRecord::read(other.get(), CString(kRecord), false, read, result);
        const bool readWhole = err == nullptr && result == CSharedBankRecord::Result::Read && read.count() == 9;
        CError::release(err);
        ::_exit(!(bytes == expectedBytes) ? 3 : !readWhole ? 4 : 0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the record read elsewhere differs; 4: its banks cannot be read";
    CSharedBankRecord::forgetDecoded();
}

} // namespace
} // namespace zel::test
