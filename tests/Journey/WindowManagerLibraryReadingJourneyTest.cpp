// The preset manager opened on a long library that the library's worker,
// held by the test, has yet to read: "+" with a name typed into its box, and
// "Load" of a bank file, pressed before the library's banks arrive, are
// taken, the list saying meanwhile that the library is being read, and the
// bank is in the record once the worker goes on. Run under a window manager
// too (the suite's name): the name's keys go to the edit box it opened.

#include "Journey/KeptAsideJourney.h"
#include "Journey/PresetManagerJourney.h"

#include "Platform/PrivateKeyCodes.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Presets/CSharedBankRecord.h"
#include "support/LibraryWork.h"
#include "support/SharedBankFixture.h"
#include "support/ZelTest.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

// Two banks too long, together, to be decoded on the host's GUI thread; a
// content of their own for each test, which the process has not decoded.
using Library = std::vector<std::pair<std::string, int32_t>>;
const Library kLongLibrary = {{"Bank A", 400}, {"Bank B", 400}};
const Library kOtherLongLibrary = {{"Bank A", 400}, {"Bank B", 401}};
constexpr char kEditBox[] = ".c.banks.frame.list.temp-editbox.readout";
// Render ticks the library's read and a store's answer may take.
constexpr int kLibraryTicks = 250;

} // namespace

class WindowManagerLibraryReadingJourney : public OwnBanksJourney {
protected:
    // The manager opened on a long library while a gate holds the worker:
    // the fixed banks and the line saying the library is being read.
    void openOnHeldLibrary()
    {
        ASSERT_FALSE(openManager().empty());
        EXPECT_EQ(itemOf(kBankList, "Bank A"), -1) << "the library was read before the manager opened";
        EXPECT_EQ(texts(kBankList), (Rows{CPresetManager::kSessionBankItem, CPresetManager::kFactoryBankItem,
                                          CPresetManager::kLibraryReadingItem}));
        editor().park();
        editor().settle(2);
        editor().savePicture("library-reading-opened", manager_);
        EXPECT_TRUE(rows(kBankList)->getParagraph(2).notAvailable) << "the line can be chosen as a bank";
        EXPECT_TRUE(bankRowDrawn(2)) << "the line is not drawn";
        // "Delete" is off on "Session Bank", "+" on: an off button's label
        // is faint on its face.
        EXPECT_LT(2 * labelContrast(".c.banks.buttons.delete"), labelContrast(".c.banks.buttons.add"))
                << "the button that is off reads as one that is on";
    }
    // The most a pixel of a button's label differs from its face (just
    // inside its left edge), in any channel, over the label's middle rows.
    int labelContrast(const std::string& button) const
    {
        constexpr double kInside = 4.0;
        const CViewRect r = editor().rect(manager_ + button);
        const double middle = r.y + r.height / 2.0;
        const int32_t face = editor().pixel({r.x + kInside, middle}, manager_);
        int most = 0;
        for (double y = middle - 3.0; y <= middle + 3.0; y += 1.0)
            for (double x = r.x + kInside; x < r.x + r.width - kInside; x += 1.0) {
                const int32_t p = editor().pixel({x, y}, manager_);
                for (const int shift : {0, 8, 16})
                    most = std::max(most, std::abs(((p >> shift) & 0xFF) - ((face >> shift) & 0xFF)));
            }
        return most;
    }
    // Whether row `item` of the bank list is drawn: pixels along its line
    // differ from the list's ground at its left edge.
    bool bankRowDrawn(int32_t item) const
    {
        constexpr double kTextWidth = 120.0;
        constexpr int kInk = 20;
        const CViewRect list = editor().rect(manager_ + kBankList);
        const CUIPoint row = editor().listRow(manager_ + kBankList, item);
        const int32_t ground = editor().pixel({list.x + 1.0, row.y}, manager_);
        int ink = 0;
        for (double x = list.x + 1.0; x < list.x + kTextWidth; x += 1.0)
            ink += editor().pixel({x, row.y}, manager_) != ground ? 1 : 0;
        return ink >= kInk;
    }
    // Once the worker goes on: the library listed, the reading line gone.
    bool settleUntilRead(const std::string& added)
    {
        return editor().settleUntil(
                [&] {
                    return itemOf(kBankList, "Bank B") >= 0 && itemOf(kBankList, added) >= 0 &&
                           itemOf(kBankList, CPresetManager::kLibraryReadingItem) < 0;
                },
                kLibraryTicks);
    }
};

// "+" clicked, a name typed and Return, all before the library's banks
// arrive: the name box opens at once, and the named bank is stored after
// the library's banks, shown with them once they arrive.
TEST_F(WindowManagerLibraryReadingJourney, ABankAddedAndNamedBeforeTheLibraryArrivesIsStored)
{
    // Written once the worker is held: every view's read of it waits.
    test::CLibraryWorkerGate gate;
    ASSERT_OK(test::writeSharedBanks(kLongLibrary));
    openOnHeldLibrary();
    editor().click(editor().centre(manager_ + ".c.banks.buttons.add"));
    ASSERT_TRUE(editor().settleUntil([&] { return editor().find(manager_ + kEditBox) != nullptr; }, 40))
            << "no name box opened for the new bank; rows: " << testing::PrintToString(texts(kBankList));
    editor().type("Early Bank");
    editor().key(PrivateKey::kEnter);
    editor().settle(12);
    EXPECT_EQ(texts(kBankList), (Rows{CPresetManager::kSessionBankItem, CPresetManager::kFactoryBankItem,
                                      "Early Bank", CPresetManager::kLibraryReadingItem}));
    EXPECT_EQ(selectedText(kBankList), "Early Bank");
    editor().park();
    editor().settle(2);
    editor().savePicture("library-reading-added", manager_);
    EXPECT_TRUE(gate.holds()) << "the worker was let go before the test went on";

    gate.release();
    EXPECT_TRUE(settleUntilRead("Early Bank")) << "the library was not listed with the bank added";
    editor().settle(6);
    EXPECT_EQ(storedBankNames(), "Bank A|Bank B|Early Bank|");
    EXPECT_EQ(texts(kBankList), (Rows{CPresetManager::kSessionBankItem, CPresetManager::kFactoryBankItem, "Bank A",
                                      "Bank B", "Early Bank"}));
    EXPECT_EQ(selectedText(kBankList), "Early Bank");
    editor().park();
    editor().settle(2);
    editor().savePicture("library-read-added", manager_);
    closeManager();
}

// "Load" of a bank file before the library's banks arrive: the file is
// read behind the library, and its bank stored after the library's banks.
TEST_F(WindowManagerLibraryReadingJourney, ABankFileLoadedBeforeTheLibraryArrivesIsStored)
{
    // Written once the worker is held: every view's read of it waits.
    test::CLibraryWorkerGate gate;
    ASSERT_OK(test::writeSharedBanks(kOtherLongLibrary));
    // In the settings folder, which the record's store made.
    const std::string bankFile = configPath("library-reading-loaded.cbf");
    ASSERT_OK(test::writeFixtureBankFile(CString(bankFile.c_str()), {"Loaded", 3}));
    openOnHeldLibrary();
    editor().answerFileDialog(bankFile);
    editor().click(editor().centre(manager_ + ".c.banks.buttons.load"));
    // The chooser answers (on X11 a program of its own); the file's read
    // waits for the worker.
    const auto* manager = editor().find<CPresetManager>(manager_);
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(editor().settleUntil([&] { return manager->pendingStores() > 0; }, kLibraryTicks))
            << "the bank file's read did not start";
    editor().settle(12);
    EXPECT_EQ(itemOf(kBankList, CPresetManager::kLibraryReadingItem), 2) << "the wait is not shown";
    EXPECT_TRUE(gate.holds()) << "the worker was let go before the test went on";

    gate.release();
    EXPECT_TRUE(settleUntilRead("Loaded")) << "the library was not listed with the bank loaded";
    editor().settle(6);
    EXPECT_EQ(storedBankNames(), "Bank A|Bank B|Loaded|");
    EXPECT_EQ(selectedText(kBankList), "Loaded");
    EXPECT_EQ(texts(kPresetList),
              (Rows{test::fixturePresetName(0), test::fixturePresetName(1), test::fixturePresetName(2)}));
    editor().park();
    editor().settle(2);
    editor().savePicture("library-read-loaded", manager_);
    closeManager();
}
