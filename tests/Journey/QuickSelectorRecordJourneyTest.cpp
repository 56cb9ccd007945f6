// The quick preset menu shows the library as the settings folder holds it
// when it opens, also when another process changed it while this editor's
// preset manager is closed (nothing else in this process reads the record
// again then).

#include "Journey/PresetManagerJourney.h"

#include "UI/Presets/CPresetManager.h"
#include "support/SharedBankFixture.h"
#include "support/ZelTest.h"

#include <string>
#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

const std::string kQuick = "window-title.button-popup-presets-quick";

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

    COtherProcess other;
    other.addBankFirst("From Elsewhere");
    other.deleteBank("Bank 01");
    // Time passes with the menu closed; nothing here reads the record.
    editor().settle(20);
    EXPECT_EQ(quickMenuBanks(), (std::vector<std::string>{CPresetManager::kSessionBankItem,
                                                          CPresetManager::kFactoryBankItem, "From Elsewhere"}));
}
