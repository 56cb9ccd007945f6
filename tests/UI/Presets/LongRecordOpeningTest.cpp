// The views a user opens on a long shared-bank record (more than
// CSharedBankRecord::kDecodeHereBytes) while the library's worker, held by
// the test, has yet to decode it: the preset manager and the quick preset
// selector open without waiting for the worker or decoding the record on
// the GUI thread, and show its banks once the worker tells them.

#include "PresetMenusFixture.h"

#include "Core/CMemoryReader.h"
#include "UI/Controls/CQuickPresetSelector.h"
#include "UI/Presets/CSharedBankRecord.h"
#include "support/LogCapture.h"
#include "support/SharedBankFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace zel::test {
namespace {

inline const CCreatorRecord kLongRecordClasses[] = {
    {CQuickPresetSelector::kTag, &CQuickPresetSelector::create, &CQuickPresetSelector::bindClass},
};

constexpr int32_t kLongBankPresets = 500;

class LongRecordOpeningTest : public PresetManagerTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kLongRecordClasses);
        PresetManagerTest::SetUp();
    }

    // One bank "Long" too long to be decoded on the GUI thread.
    static CBuffer longRecord()
    {
        CAudioPresetBankList banks;
        EXPECT_OK(fixtureBanks({{"Long", kLongBankPresets}}, banks));
        CWriteSeqBuffer out;
        EXPECT_OK(banks.write(out));
        CBuffer content;
        out.detachData(content);
        return content;
    }

    // What an open view shows of the record: the manager its banks' names,
    // the selector the first two of its preset names.
    using Shown = std::function<std::vector<std::string>()>;
    enum class View { Manager, QuickSelector };
    Shown open(View view)
    {
        if (view == View::Manager) {
            CPresetManager* pm = manager("pm");
            return [pm] { return items(pm->getBankList()); };
        }
        CQuickPresetSelector* s = selector("qps");
        return [s] {
            std::vector<std::string> names;
            for (const CString& name : s->getSharedNames())
                if (names.size() < 2)
                    names.push_back(name.toStdString());
            return names;
        };
    }

    // A selector "ui.panel.<name>" on the shared record, as it opens: the
    // library's work it asks for is not awaited.
    CQuickPresetSelector* selector(const char* name)
    {
        CObject* made = nullptr;
        EXPECT_OK(beginOnPanel(CQuickPresetSelector::kTag, name,
                               {{"interface-client", "ui.interface-client"},
                                {"param-registry", "master-registry"},
                                {"store-name", storeName.c_str()}},
                               made));
        EXPECT_OK(made->initChilds());
        return dynamic_cast<CQuickPresetSelector*>(made);
    }
};

TEST_F(LongRecordOpeningTest, AViewOpensWithoutTheBanksAndShowsThemOnceTheWorkerDecodedThem)
{
    const CBuffer bytes = longRecord();
    ASSERT_GT(bytes.size(), CSharedBankRecord::kDecodeHereBytes);
    struct Row {
        const char* label;
        View view;
        std::vector<std::string> before;
        std::vector<std::string> after;
    };
    const Row rows[] = {
        {"preset manager", View::Manager, with(kFixedItems, {CPresetManager::kLibraryReadingItem}),
         with(kFixedItems, {"Long"})},
        {"quick preset selector", View::QuickSelector, {}, {"Preset 0000", "Preset 0001"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        storeName = std::string("banks-long-opening-") + std::to_string(int(row.view));
        // Written here: held by the store, not decoded.
        writeRecord(bytes);
        CLibraryWorkerGate gate;
        const Shown shown = open(row.view);
        EXPECT_EQ(shown(), row.before);
        EXPECT_TRUE(gate.holds()) << "the worker was let go before the test went on";
        gate.release();
        drain();
        EXPECT_EQ(shown(), row.after);
    }
}

// The selection stored when the manager last closed is chosen once the banks
// arrive, as it would have been at once; a bank the user chose meanwhile
// stays, and a manager closed before they arrived leaves the stored
// selection as it was.
TEST_F(LongRecordOpeningTest, TheStoredSelectionIsChosenWhenTheBanksArriveUnlessTheUserChoseMeanwhile)
{
    const CBuffer bytes = longRecord();
    enum class Meanwhile { Nothing, FactoryChosen, Closed };
    struct Row {
        const char* label;
        Meanwhile meanwhile;
        int32_t bank;       // selected once the banks arrived (-1: closed)
        const char* stored; // after the manager closed
    };
    const Row rows[] = {
        {"nothing done", Meanwhile::Nothing, 2, "2 5"},
        {"the factory bank chosen", Meanwhile::FactoryChosen, 1, "1 0"},
        {"closed", Meanwhile::Closed, -1, "2 5"},
    };
    int32_t n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        writeRecord(bytes);
        CAppData::writeString(CAppData::local(), CString(CPresetManager::kSelectionRecord), CString("2 5"), nullptr);
        CPresetManager* pm = nullptr;
        {
            CLibraryWorkerGate gate;
            pm = manager(("pm" + std::to_string(n++)).c_str());
            EXPECT_EQ(pm->selectedBankItem(), CPresetManager::kSessionItem);
            if (row.meanwhile == Meanwhile::FactoryChosen)
                select(pm->getBankList(), CPresetManager::kFactoryItem);
            if (row.meanwhile == Meanwhile::Closed)
                pm->uninit();
        }
        drain();
        if (row.meanwhile != Meanwhile::Closed) {
            EXPECT_EQ(pm->selectedBankItem(), row.bank);
            if (row.meanwhile == Meanwhile::Nothing) {
                EXPECT_EQ(pm->selectedPresetItem(), 5);
            }
            pm->uninit();
            drain();
        }
        EXPECT_EQ(CAppData::readString(CAppData::local(), CString(CPresetManager::kSelectionRecord), CString())
                          .toStdString(),
                  row.stored);
    }
}

// While the banks are on their way, a bank added at the end is taken: it is
// shown at once, and the record has it after its own banks. A change that
// names a bank the user never saw, or places a bank among them, is refused,
// and the record keeps its banks.
TEST_F(LongRecordOpeningTest, BeforeTheBanksArriveABankAddedAtTheEndIsTakenAndNoOtherChange)
{
    const CBuffer bytes = longRecord();
    const CAudioPresetBankList none;
    const auto edit = [&none](CBankListEdit::Kind kind, CBankListEdit::Place place) {
        CBankListEdit made;
        made.kind = kind;
        made.place = place;
        made.name = "Mine";
        made.bank = {CString("Long"), 0};
        if (kind == CBankListEdit::Kind::ReplaceAll)
            made.all = &none;
        return made;
    };
    using Kind = CBankListEdit::Kind;
    using Place = CBankListEdit::Place;
    struct Row {
        const char* label;
        CBankListEdit edit;
        bool taken;
        std::vector<std::string> stored; // the record's banks once the worker went on
    };
    const Row rows[] = {
        {"a bank added at the end", edit(Kind::AddBank, Place::End), true, {"Long", "Mine"}},
        {"a bank added first", edit(Kind::AddBank, Place::Start), false, {"Long"}},
        {"a bank added after one", edit(Kind::AddBank, Place::After), false, {"Long"}},
        {"a bank renamed", edit(Kind::RenameBank, Place::End), false, {"Long"}},
        {"a bank deleted", edit(Kind::DeleteBank, Place::End), false, {"Long"}},
        {"all banks replaced", edit(Kind::ReplaceAll, Place::End), false, {"Long"}},
    };
    int32_t n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        storeName = "banks-long-early-" + std::to_string(n++);
        writeRecord(bytes);
        CPresetManager* pm = nullptr;
        {
            CLibraryWorkerGate gate;
            pm = manager(("pm" + storeName).c_str());
            CBankListEdit::CResult result;
            EXPECT_EQ(pm->commitBankEdit(row.edit, result), row.taken);
            EXPECT_OK(pm->onPresetUpdate());
            const std::vector<std::string> reading = {CPresetManager::kLibraryReadingItem};
            EXPECT_EQ(items(pm->getBankList()), with(kFixedItems, row.taken ? with({"Mine"}, reading) : reading));
        }
        drain();
        EXPECT_EQ(items(pm->getBankList()), with(kFixedItems, row.stored));
        CAudioPresetBankList stored;
        const CBuffer now = readRecord(storeName);
        CMemoryReader in(now.data(), now.size());
        ASSERT_OK(stored.read(in));
        std::vector<std::string> names;
        for (int32_t b = 0; b < stored.count(); ++b)
            names.push_back(stored.bank(b)->name.toStdString());
        EXPECT_EQ(names, row.stored);
    }
}

// The worker tells the manager that there are no banks for a long record it
// cannot read: the manager takes it as a short one of that kind (the fixed
// banks, every change allowed, the first one keeping the record aside), and
// no reader asks the worker again for the same content.
TEST_F(LongRecordOpeningTest, ADamagedLongRecordOpensTheManagerToAChangeThatKeepsItAside)
{
    CBuffer damaged = longRecord();
    damaged.setSize(damaged.size() - 3);
    writeRecord(damaged);
    LogCapture log;
    CPresetManager* pm = nullptr;
    {
        CLibraryWorkerGate gate;
        pm = manager("pm");
        EXPECT_FALSE(pm->banksRead());
    }
    drain();
    EXPECT_TRUE(pm->banksRead()) << "the manager still waits for the banks";
    EXPECT_EQ(items(pm->getBankList()), kFixedItems);
    EXPECT_FALSE(log.texts.empty()) << "the damage is told";
    CPresetManager* second = manager("second");
    EXPECT_TRUE(second->banksRead()) << "a manager opened later";
    drain();
    const uint64_t submitted = CLibraryStoreQueue::submittedTotal();
    for (CPresetManager* reader : {pm, second})
        EXPECT_OK(reader->onSharedBanksUpdate());
    drain();
    EXPECT_EQ(CLibraryStoreQueue::submittedTotal(), submitted) << "the damaged content was asked for again";

    pm->getSharedBanks().addBank()->name = "E";
    pm->storeSharedBanks();
    drain();
    const std::vector<CAppData::CKeptAside> kept = CAppData::local()->takeKeptAside();
    ASSERT_EQ(kept.size(), 1u);
    const std::string copy = kept[0].copy.toStdString();
    EXPECT_EQ(readRecord(copy.substr(copy.rfind('/') + 1)), damaged) << "the copy holds the record as it was";
    EXPECT_EQ(readRecord(storeName), record({{"E", {}}}));
}

} // namespace
} // namespace zel::test
