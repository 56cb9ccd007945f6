// A shared-bank record that cannot be read (two banks, cut short as a
// crashed writer or a full disk leaves it), met by a user who adds a bank:
// the record's bytes are kept beside it before the new bank replaces them,
// and the user is told once, in a window that names the copy and its
// folder, once the new bank's name is typed (the name goes to the bank).

#include "Journey/KeptAsideJourney.h"
#include "Journey/ModalWindowsJourney.h"

#include <string>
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
        forgetKeptAside();
    }
};

TEST_F(PresetLibraryKeptAsideJourney, AddingABankOverAnUnreadableRecordKeepsItAsideAndSaysSoOnce)
{
    const std::string cut = damageSharedBanks();
    ASSERT_GT(cut.size(), 32u);

    const std::string manager = editor().openWindow(kPresetsTitle, kPresetsButton);
    ASSERT_FALSE(manager.empty());
    editor().settle(12);
    EXPECT_TRUE(editor().modalWindow().empty()) << "reading says nothing: nothing is lost yet";
    editor().click(editor().centre(manager + kBankAdd));
    editor().settleUntil([] { return !keptAsideCopies().empty(); }, kModalOpenTicks);
    editor().settle(4);

    const std::vector<std::string> kept = keptAsideCopies();
    ASSERT_EQ(kept.size(), 1u) << "the two banks' bytes were not kept";
    EXPECT_EQ(readAll(recordFolder() + kept[0]), cut) << "the copy holds the record as it was";

    // The new bank's name box has the keys: the notice waits for the name.
    EXPECT_TRUE(editor().modalWindow().empty()) << "the notice opened over the name being typed";
    editor().type("Kept");
    editor().key(PrivateKey::kEnter);
    editor().settleUntil([] { return !editor().modalWindow().empty(); }, kModalOpenTicks);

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

} // namespace
