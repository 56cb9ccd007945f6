// A shared-bank record that cannot be read (two banks, cut short as a
// crashed writer or a full disk leaves it), met by a user who adds a bank:
// the record's bytes are kept beside it before the new bank replaces them,
// and the user is told once, in a window that names the copy and its
// folder.

#include "Journey/ModalWindowsJourney.h"

#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CAppData.h"
#include "Core/CMemoryReader.h"
#include "support/SharedBankFixture.h"
#include "support/ZelTest.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

const std::string kBankList = ".c.banks.frame.list";
const std::string kMessage = ".c.text";

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string recordFolder()
{
    return CAppData::local()->getPrimaryFolder().toStdString();
}

// The copies of the shared-bank record in its folder.
std::vector<std::string> copies()
{
    const std::string prefix = std::string(test::kSharedBankRecord) + CAppData::kDamagedInfix;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(recordFolder()))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class PresetLibraryKeptAsideJourney : public ModalWindowsJourney {
protected:
    void TearDown() override
    {
        ModalWindowsJourney::TearDown();
        for (const std::string& name : copies())
            std::filesystem::remove(recordFolder() + name);
        ASSERT_OK(test::writeSharedBanks({}));
        CAppData::writeString(CAppData::local(), CString("preset-manager-selection"), CString(), nullptr);
    }
};

TEST_F(PresetLibraryKeptAsideJourney, AddingABankOverAnUnreadableRecordKeepsItAsideAndSaysSoOnce)
{
    // Two banks cut short, as a new process finds them: this one knows of
    // no banks.
    ASSERT_OK(test::writeSharedBanks({{"Alpha", 40}, {"Beta", 40}}));
    const std::string record = recordFolder() + test::kSharedBankRecord;
    std::string cut = readAll(record);
    ASSERT_GT(cut.size(), 64u);
    cut.resize(cut.size() / 2);
    ASSERT_OK(test::writeSharedBanks({}));
    std::ofstream(record, std::ios::binary | std::ios::trunc) << cut;

    const std::string manager = editor().openWindow(kPresetsTitle, kPresetsButton);
    ASSERT_FALSE(manager.empty());
    editor().settle(12);
    EXPECT_TRUE(editor().modalWindow().empty()) << "reading says nothing: nothing is lost yet";
    editor().click(editor().centre(manager + kBankAdd));
    editor().settleUntil([] { return !editor().modalWindow().empty(); }, kModalOpenTicks);

    const std::vector<std::string> kept = copies();
    ASSERT_EQ(kept.size(), 1u) << "the two banks' bytes were not kept";
    EXPECT_EQ(readAll(recordFolder() + kept[0]), cut) << "the copy holds the record as it was";

    const std::string notice = editor().modalWindow();
    ASSERT_FALSE(notice.empty()) << "nothing was said";
    EXPECT_EQ(editor().attr(notice, "title"), "Settings File Kept Aside");
    const std::string text = editor().text(notice + kMessage);
    EXPECT_NE(text.find("\"shared-banks\" could not be read"), std::string::npos) << text;
    EXPECT_NE(text.find("\"" + kept[0] + "\""), std::string::npos) << text;
    std::string folder = recordFolder();
    folder.pop_back(); // the folder as the text names it, without the last '/'
    EXPECT_NE(text.find("\"" + folder + "\""), std::string::npos) << text;
    editor().savePicture("record-kept-aside", notice);
    editor().closeAsCloseButton(notice);

    // The new bank is stored over it, and the user is not told again.
    editor().key(PrivateKey::kEnter);
    editor().settle(30);
    EXPECT_TRUE(editor().modalWindow().empty()) << "told twice";
    CBuffer content;
    CAppData::local()->readData(CString(test::kSharedBankRecord), content, CAppData::kTypePresetList, true);
    CAudioPresetBankList banks;
    CMemoryReader in(content.data(), content.size());
    ASSERT_OK(banks.read(in));
    std::string names;
    for (int32_t b = 0; b < banks.count(); ++b)
        names += banks.bank(b)->name.toStdString() + "|";
    EXPECT_EQ(names, "New Bank|") << "the new bank, stored";
    EXPECT_EQ(copies().size(), 1u);
}

} // namespace
