// A shared-bank record that cannot be read, as a new process meets it:
// - two banks cut short, as a crashed writer or a full disk leaves them:
//   the user hears of the damaged file when the Preset Manager opens; when
//   the user adds a bank and names it, the record's bytes are kept beside it
//   before the new bank replaces them, and the user is told of the copy
//   once, in a window that names the copy and its folder (the name goes to
//   the bank);
// - two banks in a file its user may not read (a copy made by another
//   account, a restore): the user hears of it when the manager opens, a
//   new bank is refused with a message that names the file, once the name
//   typed for it is entered (the name goes to its box), the lists then
//   show no bank refused, and the file stays byte for byte. Run as an
//   unprivileged user, also when the suite runs as root.

#include "Journey/KeptAsideJourney.h"
#include "Journey/ModalWindowsJourney.h"

#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "support/UnprivilegedRun.h"
#include "support/ZelTest.h"
#include "Core/CStringArray.h"
#include "Core/CWriteSeqBuffer.h"

#include <cstdlib>
#include <memory>

#include <string>
#include <sys/stat.h>
#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

const std::string kMessage = ".c.text";

class PresetLibraryKeptAsideJourney : public ModalWindowsJourney {
protected:
    void TearDown() override
    {
        ModalWindowsJourney::TearDown();
        ::chmod((recordFolder() + test::kSharedBankRecord).c_str(), 0644);
        forgetKeptAside();
    }
    // Opens the Preset Manager, which says at once, in a window of its own,
    // that the record cannot be read; the window's text, once it is closed
    // (the manager's path in `manager`).
    static std::string noticeAtOpen(std::string& manager, const char* picture)
    {
        manager = editor().openWindow(kPresetsTitle, kPresetsButton);
        EXPECT_FALSE(manager.empty());
        settleUntilModalShown();
        const std::string notice = editor().modalWindow();
        if (notice.empty()) {
            ADD_FAILURE() << "the manager opened on an unreadable library in silence";
            return std::string();
        }
        EXPECT_EQ(editor().attr(notice, "title"), "Settings File Cannot Be Read");
        const std::string text = editor().text(notice + kMessage);
        editor().savePicture(picture, notice);
        editor().closeAsCloseButton(notice);
        editor().settle(12);
        EXPECT_TRUE(editor().modalWindow().empty()) << "told twice";
        return text;
    }
};

TEST_F(PresetLibraryKeptAsideJourney, AddingABankOverAnUnreadableRecordKeepsItAsideAndSaysSoOnce)
{
    const std::string cut = damageSharedBanks();
    ASSERT_GT(cut.size(), 32u);

    // Said when the manager opens, before any change.
    std::string manager;
    const std::string opening = noticeAtOpen(manager, "record-damaged-at-open");
    EXPECT_NE(opening.find("\"shared-banks\" in the folder"), std::string::npos) << opening;
    EXPECT_NE(opening.find("is damaged or incomplete"), std::string::npos) << opening;
    editor().click(editor().centre(manager + kBankAdd));
    const std::string box = manager + ".c.banks.frame.list.temp-editbox.readout";
    editor().settleUntil([&] { return editor().find(box) != nullptr; }, 40);

    // The new bank's name box has the keys: the notice waits for the name,
    // and the bank is stored with it.
    EXPECT_TRUE(editor().modalWindow().empty()) << "the notice opened over the name being typed";
    editor().type("Kept");
    editor().key(PrivateKey::kEnter);
    editor().settleUntil([] { return !editor().modalWindow().empty(); }, kModalOpenTicks);

    const std::vector<std::string> kept = keptAsideCopies();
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

    // The new bank is stored under its name, and the user is not told again.
    editor().settle(30);
    EXPECT_TRUE(editor().modalWindow().empty()) << "told twice";
    EXPECT_EQ(storedBankNames(), "Kept|") << "the new bank, stored";
    EXPECT_EQ(keptAsideCopies().size(), 1u);
}

TEST_F(PresetLibraryKeptAsideJourney, ARecordWithoutReadPermissionIsSaidAtOpenAndNeverReplaced)
{
    ZEL_RUN_UNPRIVILEGED();
    // Two banks the user may not read.
    ASSERT_OK(test::writeSharedBanks({{"Alpha", 40}, {"Beta", 40}}));
    const std::string record = recordFolder() + test::kSharedBankRecord;
    const std::string before = readAll(record);
    ASSERT_GT(before.size(), 64u);
    ASSERT_OK(test::writeSharedBanks({}));
    std::ofstream(record, std::ios::binary | std::ios::trunc) << before;
    ASSERT_EQ(::chmod(record.c_str(), 0), 0);

    std::string manager;
    const std::string opening = noticeAtOpen(manager, "record-unreadable-at-open");
    std::string folder = recordFolder();
    folder.pop_back(); // the folder as the text names it, without the last '/'
    EXPECT_NE(opening.find("The settings file \"shared-banks\" in the folder \"" + folder +
                           "\" cannot be read: check its permissions."),
              std::string::npos)
            << opening;

    // "+" is refused, in words that name the file, once the new bank's name
    // is typed: the name box keeps the keys meanwhile.
    editor().click(editor().centre(manager + kBankAdd));
    const std::string box = manager + ".c.banks.frame.list.temp-editbox.readout";
    editor().settleUntil([&] { return editor().find(box) != nullptr || !editor().modalWindow().empty(); }, 40);
    EXPECT_TRUE(editor().modalWindow().empty()) << "the refusal opened over the name box";
    editor().type("Gamma");
    EXPECT_TRUE(editor().modalWindow().empty()) << "the refusal opened while the name was typed";
    editor().key(PrivateKey::kEnter);
    settleUntilModalShown();
    const std::string refusal = editor().modalWindow();
    ASSERT_FALSE(refusal.empty()) << "a new bank over an unreadable library was not refused";
    EXPECT_EQ(editor().attr(refusal, "title"), "Change Not Stored");
    const std::string refusalText = editor().text(refusal + kMessage);
    EXPECT_NE(refusalText.find("The settings file \"shared-banks\" in the folder \"" + folder +
                               "\" cannot be read: check its permissions. The change was not stored"),
              std::string::npos)
            << refusalText;
    editor().savePicture("record-unreadable-change-refused", refusal);
    editor().closeAsCloseButton(refusal);
    editor().settle(30);
    EXPECT_TRUE(editor().modalWindow().empty()) << "told twice";
    // The lists show what is stored as far as known: not the refused bank.
    std::vector<std::string> banks;
    if (const auto* list = editor().find<CTextView>(manager + ".c.banks.frame.list"))
        for (int32_t i = 0; i < list->getWrapper()->getParagraphCount(); ++i)
            banks.push_back(list->getWrapper()->getParagraph(i).text.toStdString());
    EXPECT_EQ(banks, (std::vector<std::string>{"Session Bank", "Factory ROM"}));

    ASSERT_EQ(::chmod(record.c_str(), 0644), 0);
    EXPECT_EQ(readAll(record), before) << "the two banks were replaced";
    EXPECT_TRUE(keptAsideCopies().empty());
    EXPECT_EQ(storedBankNames(), "Alpha|Beta|") << "readable again, the two banks are there";
}

// The record written by another process (a store of its own on the same
// folder): this process never held its banks.
void writeByAnotherProcess(const std::vector<std::pair<std::string, int32_t>>& banks)
{
    CStringArray folders;
    CAppData::local()->getRelativePath().split('/', folders, true, true);
    ASSERT_EQ(folders.count(), 3);
    CAppDataLocal other(folders[0].toStdString().c_str(), folders[1].toStdString().c_str(),
                        folders[2].toStdString().c_str());
    CAudioPresetBankList list;
    ASSERT_OK(test::fixtureBanks(banks, list));
    CWriteSeqBuffer out;
    ASSERT_OK(list.write(out));
    CBuffer content;
    out.detachData(content);
    other.writeData(CString(test::kSharedBankRecord), content, nullptr, CAppData::kTypePresetList);
}

// As a host process meets it: the record was never readable in this
// process (nothing of it cached).
TEST_F(PresetLibraryKeptAsideJourney, ARefusedNewBankOverARecordNeverReadHereIsNotListed)
{
    ZEL_RUN_UNPRIVILEGED();
    const auto listedBanks = [](const std::string& manager) {
        std::vector<std::string> banks;
        if (const auto* list = editor().find<CTextView>(manager + ".c.banks.frame.list"))
            for (int32_t i = 0; i < list->getWrapper()->getParagraphCount(); ++i)
                banks.push_back(list->getWrapper()->getParagraph(i).text.toStdString());
        return banks;
    };
    const std::string record = recordFolder() + test::kSharedBankRecord;
    writeByAnotherProcess({{"Alpha", 40}, {"Beta", 40}});
    const std::string before = readAll(record);
    ASSERT_GT(before.size(), 64u);
    ASSERT_EQ(::chmod(record.c_str(), 0), 0);

    std::string manager;
    noticeAtOpen(manager, "record-unreadable-at-open-never-read");
    EXPECT_EQ(listedBanks(manager), (std::vector<std::string>{"Session Bank", "Factory ROM"})) << "at open";
    editor().click(editor().centre(manager + kBankAdd));
    const std::string box = manager + ".c.banks.frame.list.temp-editbox.readout";
    editor().settleUntil([&] { return editor().find(box) != nullptr || !editor().modalWindow().empty(); }, 40);
    editor().type("Gamma");
    editor().key(PrivateKey::kEnter);
    settleUntilModalShown();
    const std::string refusal = editor().modalWindow();
    ASSERT_FALSE(refusal.empty()) << "not refused";
    EXPECT_EQ(editor().attr(refusal, "title"), "Change Not Stored");
    editor().closeAsCloseButton(refusal);
    editor().settle(30);
    EXPECT_TRUE(editor().modalWindow().empty()) << "told twice";
    EXPECT_EQ(listedBanks(manager), (std::vector<std::string>{"Session Bank", "Factory ROM"})) << "after 30 ticks";
    editor().settle(120);
    EXPECT_EQ(listedBanks(manager), (std::vector<std::string>{"Session Bank", "Factory ROM"})) << "after 150 ticks";

    ASSERT_EQ(::chmod(record.c_str(), 0644), 0);
    EXPECT_EQ(readAll(record), before) << "the two banks were replaced";
}

} // namespace
