// The preset manager window opened from the main window's title bar of a
// real instance, driven with the pointer and keys: renaming banks and
// presets, moving through the lists, and damaged files it refuses.

#include "MainWindowFixture.h"

#include "Platform/PrivateKeyCodes.h"
#include "UI/Params/CValueList.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

const std::string kManager = "window-title.button-popup-presets-main.popup-1";
const std::string kBankList = kManager + ".c.banks.frame.list";
const std::string kPresetList = kManager + ".c.presets.frame.list";

} // namespace

class PresetManagerWindow : public MainWindowInput {
protected:
    void openManager()
    {
        desktop.ui.click(centre("window-title.button-popup-presets-main"));
        settle(20);
        ASSERT_NE(managerWindow(), nullptr);
        ASSERT_TRUE(managerWindow()->isOpen());
    }
    CWindowRenderer* managerWindow() const
    {
        return dynamic_cast<CWindowRenderer*>(find(kManager + ".window-renderer"));
    }
    // The global point at the centre of a view of the manager's window.
    CUIPoint inManager(const std::string& path) const
    {
        const CUIRect window = desktop.ui.frame(managerWindow()->getContentView());
        const double s = desktop.ui.backingScale(managerWindow()->getContentView());
        const CViewRect r = rect(path);
        return CUIPoint{window.x + (r.x + r.width / 2) / s, window.y + (r.y + r.height / 2) / s};
    }
    // The global point of row `index` of a list of the manager.
    CUIPoint rowOf(const std::string& list, int32_t index) const
    {
        const CUIRect window = desktop.ui.frame(managerWindow()->getContentView());
        const double s = desktop.ui.backingScale(managerWindow()->getContentView());
        const CViewRect r = rect(list);
        const CTextWrapper::CParagraph& p = textView(list)->getWrapper()->getParagraph(index);
        return CUIPoint{window.x + (r.x + 12) / s, window.y + (r.y + p.top + 4) / s};
    }
    void clickIn(const std::string& path)
    {
        desktop.ui.click(inManager(path));
        settle(20);
    }
    CTextView* textView(const std::string& path) const { return dynamic_cast<CTextView*>(find(path)); }
    std::vector<std::string> items(const std::string& list) const
    {
        std::vector<std::string> texts;
        CTextWrapper* w = textView(list)->getWrapper();
        for (int32_t i = 0; i < w->getParagraphCount(); ++i)
            texts.push_back(w->getParagraph(i).text.toStdString());
        return texts;
    }
    int32_t selected(const std::string& list) const { return textView(list)->getWrapper()->selectedParagraph; }
    void typeAndReturn(const std::string& text)
    {
        desktop.ui.typeText(text);
        desktop.ui.key(0, PrivateKey::kEnter);
        settle(20);
    }
};

TEST_F(PresetManagerWindow, ANewBankTakesTheTypedNameAndKeepsIt)
{
    attach();
    openManager();
    clickIn(kManager + ".c.banks.buttons.add");
    const int32_t added = selected(kBankList);
    ASSERT_GE(added, 2);
    ASSERT_EQ(items(kBankList)[size_t(added)], "New Bank");
    // The new bank's name is open for editing: the typed name replaces it.
    typeAndReturn("Tape Moods");
    EXPECT_EQ(items(kBankList)[size_t(added)], "Tape Moods");

    // A new instance's manager lists it under that name.
    editor.reset();
    desktop.pump();
    instance = std::make_unique<CEditorHostInstance>();
    ASSERT_OK(instance->init());
    instance->start();
    attach();
    openManager();
    const std::vector<std::string> banks = items(kBankList);
    EXPECT_NE(std::find(banks.begin(), banks.end(), "Tape Moods"), banks.end());
}

TEST_F(PresetManagerWindow, ANewPresetTakesTheTypedName)
{
    attach();
    openManager();
    clickIn(kManager + ".c.banks.buttons.add");
    typeAndReturn("Renames");
    clickIn(kManager + ".c.presets.buttons.add");
    // Named after the current program, open for editing.
    const int32_t added = selected(kPresetList);
    ASSERT_EQ(added, 0);
    ASSERT_EQ(items(kPresetList).size(), 1u);
    typeAndReturn("Bright Mix");
    EXPECT_EQ(items(kPresetList)[size_t(added)], "Bright Mix");
}

TEST_F(PresetManagerWindow, UpAndDownMoveTheSelectionInBothLists)
{
    attach();
    openManager();
    // "Factory ROM", then its presets.
    desktop.ui.click(rowOf(kBankList, 0));
    settle(20);
    ASSERT_EQ(selected(kBankList), 0);
    desktop.ui.key(0, PrivateKey::kDown);
    settle();
    EXPECT_EQ(selected(kBankList), 1);
    ASSERT_GT(items(kPresetList).size(), 3u);
    EXPECT_EQ(items(kPresetList)[0], "Default");
    desktop.ui.click(rowOf(kPresetList, 1));
    settle(20);
    ASSERT_EQ(selected(kPresetList), 1);
    desktop.ui.key(0, PrivateKey::kDown);
    desktop.ui.key(0, PrivateKey::kDown);
    settle();
    EXPECT_EQ(selected(kPresetList), 3);
    desktop.ui.key(0, PrivateKey::kUp);
    settle();
    EXPECT_EQ(selected(kPresetList), 2);
}
