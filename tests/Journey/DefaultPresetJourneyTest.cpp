// "Set as Default" in the preset manager as a user works it: the click is
// answered on the window's status line, and the next instance of the
// plug-in starts with a program named after the preset the user chose (a
// user bank's copy of a factory preset, renamed), not after the name the
// preset was captured under.

#include "Journey/JourneyHarness.h"

#include "Core/CAppData.h"
#include "Core/CBuffer.h"
#include "UI/Presets/CPluginControl.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "support/SharedBankFixture.h"
#include "support/ZelTest.h"

#include <string>
#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

const std::string kBankList = ".c.banks.frame.list";
const std::string kPresetList = ".c.presets.frame.list";
const std::string kSetDefault = ".c.presets.buttons.set-default";
const std::string kStatus = ".window-status.label";
// The user's bank: item 2 of the bank list, after the session bank and the
// factory bank.
constexpr int32_t kUserBankItem = 2;
constexpr int32_t kChosenPreset = 3;

class DefaultPresetJourney : public JourneyTest {
protected:
    void TearDown() override
    {
        if (editor().isOpen() && !editor().windowTitled(kPresetsTitle).empty())
            editor().closeWithTitleBar(editor().windowTitled(kPresetsTitle));
        forget();
        JourneyTest::TearDown();
    }
    static void forget()
    {
        ASSERT_OK(test::writeSharedBanks({}));
        CAppData::local()->writeData(CString(CPluginControl::kDefaultPresetRecord), CBuffer(), nullptr,
                                     CAppData::kTypePreset);
        CAppData::writeString(CAppData::local(), CString("preset-manager-selection"), CString(), nullptr);
    }
    std::vector<std::string> texts(const std::string& list) const
    {
        std::vector<std::string> out;
        auto* view = editor().find<CTextView>(list);
        if (CTextWrapper* w = view != nullptr ? view->getWrapper() : nullptr)
            for (int32_t i = 0; i < w->getParagraphCount(); ++i)
                out.push_back(w->getParagraph(i).text.toStdString());
        return out;
    }
    void clickRow(const std::string& list, int32_t index)
    {
        editor().click(editor().listRow(list, index));
        editor().settle(6);
    }
};

TEST_F(DefaultPresetJourney, SetAsDefaultIsConfirmedAndNamesTheNextInstancesProgram)
{
    ASSERT_OK(test::writeSharedBanks({{"My Bank", 4}}));
    const std::string chosen = test::fixturePresetName(kChosenPreset);
    std::string manager = editor().openWindow(kPresetsTitle, kPresetsButton);
    ASSERT_FALSE(manager.empty());
    editor().settle(12);
    clickRow(manager + kBankList, kUserBankItem);
    ASSERT_GT(int32_t(texts(manager + kPresetList).size()), kChosenPreset);
    clickRow(manager + kPresetList, kChosenPreset);
    editor().click(editor().centre(manager + kSetDefault));
    editor().settle(8);
    EXPECT_EQ(editor().text(manager + kStatus), "Default preset set to \"" + chosen + "\".")
            << "the click is not confirmed";
    editor().settle(4);
    // The line shows it: the text view fills the status line.
    EXPECT_GT(editor().rect(manager + kStatus).width, 0.0);
    editor().savePicture("default-preset-set", manager);
    editor().closeWithTitleBar(manager);

    // A new instance, as when the host loads the plug-in again: its first
    // program is the default preset, under the name the user chose.
    reopenSuite();
    ASSERT_TRUE(editor().isOpen());
    manager = editor().openWindow(kPresetsTitle, kPresetsButton);
    ASSERT_FALSE(manager.empty());
    editor().settle(12);
    clickRow(manager + kBankList, 0);
    const std::vector<std::string> programs = texts(manager + kPresetList);
    ASSERT_FALSE(programs.empty());
    EXPECT_EQ(programs.front(), chosen);
}

} // namespace
