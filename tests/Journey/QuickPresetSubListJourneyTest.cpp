// The quick preset menu's sub-list of a bank opens beside the bank's row,
// its first preset level with that row, as a menu's does: with a bank of
// 3,750 presets as with a small one, and with the Preset Manager open
// where the menu's rows lie (the sub-list then covers it, as a menu covers
// any window), not moved away past the manager.

#include "Journey/PresetManagerJourney.h"

#include "Platform/PrivateKeyCodes.h"
#include "UI/Presets/CPresetManager.h"
#include "support/SharedBankFixture.h"
#include "support/ZelTest.h"

#include <cmath>
#include <string>

using namespace zel;
using namespace zel::test::journey;

namespace {

const std::string kQuick = "window-title.button-popup-presets-quick";
// A sub-list overlaps the list that opened it by this much (points).
constexpr double kSubListOverlap = 5.0;

} // namespace

// The suites after this one find no shared banks, as before it; the
// manager is closed after each test (OwnBanksJourney).
class QuickPresetSubListJourney : public OwnBanksJourney {
protected:
    void TearDown() override
    {
        if (editor().isOpen())
            closeMenu();
        OwnBanksJourney::TearDown();
    }
    void closeMenu()
    {
        for (int i = 0; i < 2 && !banks_.empty(); ++i) {
            auto* window = editor().find<CWindowRenderer>(banks_ + ".window-renderer");
            if (window == nullptr || !window->isOpen())
                break;
            editor().key(PrivateKey::kEscape);
            editor().settle(8);
        }
        banks_.clear();
    }

    std::string banks_;
};

TEST_F(QuickPresetSubListJourney, ABanksSubListOpensBesideItsRow)
{
    const struct {
        const char* label;
        int32_t presets; // of the first shared bank
        bool managerOpen;
    } rows[] = {
        {"a small library", 2, false},
        {"a small library, the Preset Manager open", 2, true},
        {"a bank of 3,750 presets", 3750, false},
        {"a bank of 3,750 presets, the Preset Manager open", 3750, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        ASSERT_OK(test::writeSharedBanks({{"First Bank", r.presets}, {"Second Bank", 2}}));
        editor().settle(8);
        std::string manager;
        if (r.managerOpen) {
            manager = editor().openWindow(kPresetsTitle, kPresetsButton);
            ASSERT_FALSE(manager.empty());
            editor().settle(12);
        }
        banks_ = editor().openPopup(kQuick);
        ASSERT_EQ(editor().popupItems(banks_).size(), size_t(CPresetManager::kFixedBankItems + 2));
        const CUIPoint row = editor().popupRow(banks_, CPresetManager::kFixedBankItems);
        editor().click(row);
        editor().settleUntil([&] { return editor().popupItems(editor().popupOpenedBy(banks_ + ".main-frame.list")).size() ==
                                          size_t(r.presets); },
                             200);
        const std::string presets = editor().popupOpenedBy(banks_ + ".main-frame.list");
        ASSERT_EQ(editor().popupItems(presets).size(), size_t(r.presets));
        editor().settle(8);
        CUIPoint origin;
        editor().savePicture(r.presets > 2 ? "quick-sub-list-long-bank" : "quick-sub-list-small-bank",
                             editor().screen(origin));
        const CViewRect list = editor().rect(banks_), sub = editor().rect(presets);
        EXPECT_NEAR(sub.x, list.x + list.width - kSubListOverlap, 1.0)
                << "the sub-list opens " << sub.x - (list.x + list.width) << " points right of its list";
        EXPECT_NEAR(editor().popupRow(presets, 0).y, row.y, 1.0) << "its first preset is not level with its bank";
        if (r.managerOpen) {
            // Beside its row the sub-list lies over the manager.
            const CViewRect m = editor().rect(manager);
            const double besideX = list.x + list.width - kSubListOverlap;
            EXPECT_TRUE(besideX < m.x + m.width && m.x < besideX + sub.width && sub.y < m.y + m.height &&
                        m.y < sub.y + sub.height)
                    << "the manager is not where the sub-list opens: the row tells nothing";
        }
        closeMenu();
        if (!manager.empty())
            editor().closeAsCloseButton(manager);
        editor().park();
    }
}
