// The quick preset menu shows the library as the settings folder holds it
// when it opens, also when another process changed it while this editor's
// preset manager is closed (nothing else in this process reads the record
// again then). The record is read and decoded off the GUI thread: the
// menu opens at once and shows the change on a later tick.

#include "Journey/PresetManagerJourney.h"

#include "Core/CAppData.h"
#include "Core/CUpdateNotifier.h"
#include "UI/Presets/CPresetManager.h"
#include "support/SharedBankFixture.h"
#include "support/ZelTest.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

const std::string kQuick = "window-title.button-popup-presets-quick";

// Hears this process's store tell of a change another process made to the
// shared-bank record (no sender), and notes the thread that read it.
class CReloadWitness : public CUpdateListener {
public:
    CReloadWitness() { CAppData::addListener(this, CAppData::local(), CString(test::kSharedBankRecord)); }
    ~CReloadWitness() override { CUpdateNotifier::addListener(this, nullptr, 0); }
    void update(const CUpdateRecord* record) override
    {
        if (record != nullptr && record->sender != nullptr)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        readers_.push_back(std::this_thread::get_id());
    }
    std::vector<std::thread::id> readers()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return readers_;
    }

private:
    std::mutex mutex_;
    std::vector<std::thread::id> readers_;
};

} // namespace

class QuickSelectorRecordJourney : public PresetManagerJourney {
public:
    // The suites after this one find no shared banks, as before it.
    static void TearDownTestSuite()
    {
        CError::logAndRelease(test::writeSharedBanks({}));
        JourneyTest::TearDownTestSuite();
    }

protected:
    std::vector<std::string> quickMenuBanks()
    {
        const std::string popup = editor().openPopup(kQuick);
        std::vector<std::string> items = editor().popupItems(popup);
        editor().key(PrivateKey::kEscape);
        editor().settle(8);
        return items;
    }
};

TEST_F(QuickSelectorRecordJourney, TheMenuShowsAnotherProcesssChangeWhenItOpens)
{
    ASSERT_OK(test::writeSharedBanks({{"Bank 01", 2}}));
    editor().settle(8);
    const std::vector<std::string> before = quickMenuBanks();
    ASSERT_EQ(before, (std::vector<std::string>{CPresetManager::kSessionBankItem, CPresetManager::kFactoryBankItem,
                                                "Bank 01"}));

    CReloadWitness witness;
    COtherProcess other;
    other.addBankFirst("From Elsewhere");
    other.deleteBank("Bank 01");
    // Time passes with the menu closed; nothing here reads the record.
    editor().settle(20);
    EXPECT_TRUE(witness.readers().empty());
    EXPECT_EQ(quickMenuBanks(), (std::vector<std::string>{CPresetManager::kSessionBankItem,
                                                          CPresetManager::kFactoryBankItem, "From Elsewhere"}));
    // Opening the menu had the record read once, by the library's worker:
    // the GUI thread (this one) never waited for the file or its decoding.
    const std::vector<std::thread::id> readers = witness.readers();
    ASSERT_EQ(readers.size(), 1u);
    EXPECT_NE(readers[0], std::this_thread::get_id());
}
