// The preset manager window opened from the main window's title bar of a
// real instance, driven with the pointer and keys: renaming banks and
// presets, moving through the lists, and damaged files it refuses.

#include "MainWindowFixture.h"

#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CAppData.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Platform/PrivateKeyCodes.h"
#include "UI/Params/CValueList.h"
#include "UI/Presets/CLibraryStoreQueue.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Presets/CSharedBankRecord.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "support/PresetFiles.h"
#include "support/SharedBankFixture.h"

#include <algorithm>
#include <filesystem>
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
    // The shared banks as their file holds them.
    static CBuffer storedBanks()
    {
        CBuffer bytes;
        CAppData::local()->readData(CString("shared-banks"), bytes, CAppData::kTypePresetList, true);
        return bytes;
    }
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

// --- damaged and foreign files, loaded with the manager's buttons

namespace {

struct CDamagedFile {
    const char* name;
    const char* button; // under the manager's content
    const char* title;  // of the error window
};

// The reason a damaged file is refused shows up in the error window.
const CDamagedFile kDamagedFiles[] = {
    {"Truncated.cbf", "c.banks.buttons.load", "Bank Not Loaded"},
    {"Foreign.cbf", "c.banks.buttons.load", "Bank Not Loaded"},
    {"BadCheckWord.cbf", "c.banks.buttons.load", "Bank Not Loaded"},
    {"HugeSize.cbf", "c.banks.buttons.load", "Bank Not Loaded"},
    {"PresetBlock.cbf", "c.banks.buttons.load", "Bank Not Loaded"},
    {"Foreign.cpf", "c.presets.buttons.load", "Preset Not Loaded"},
    {"Truncated.cpf", "c.presets.buttons.load", "Preset Not Loaded"},
    {"BankBlock.cpf", "c.presets.buttons.load", "Preset Not Loaded"},
};

} // namespace

class PresetManagerDamagedFiles : public PresetManagerWindow {
protected:
    void SetUp() override
    {
        PresetManagerWindow::SetUp();
        folder = std::filesystem::path(::testing::TempDir()) / "zdr-damaged-files";
        std::filesystem::create_directories(folder);
        writeBankFile(file("Good.cbf"), "Good", {"v03a:A", "v03a:B"});
        writePresetFile(file("Good.cpf"), "v03a:Warm");
        std::vector<char> bank = fileBytes(file("Good.cbf"));
        std::vector<char> preset = fileBytes(file("Good.cpf"));
        writeFileBytes(file("Truncated.cbf"), std::vector<char>(bank.begin(), bank.end() - 6));
        writeFileBytes(file("Truncated.cpf"), std::vector<char>(preset.begin(), preset.begin() + 14));
        std::vector<char> badCheck = bank;
        badCheck[8] = char(badCheck[8] ^ 0x5A); // the Adler-32 of the size word
        writeFileBytes(file("BadCheckWord.cbf"), badCheck);
        // A size above any block's, with its check word right.
        writeFileBytes(file("HugeSize.cbf"), {'a', 'b', 'n', 'k', char(0xFF), char(0xFF), char(0xFF), 0x7F, 125, 3, 122, 9});
        writeBankFile(file("Foreign.cbf"), "Foreign", {"v03a:Fine", "xx:Other"});
        writePresetFile(file("Foreign.cpf"), "xx:Other");
        writeFileBytes(file("PresetBlock.cbf"), preset);
        writeFileBytes(file("BankBlock.cpf"), bank);
    }
    std::string file(const char* name) const { return (folder / name).string(); }
    // The open error window's root under the manager, or null.
    CObject* errorWindow() const
    {
        CObject* manager = find(kManager);
        for (int32_t i = manager == nullptr ? 0 : manager->getChildCount() - 1; i >= 0; --i) {
            CObject* child = manager->getChild(i);
            auto* renderer = dynamic_cast<CWindowRenderer*>(child->findObject(CString(".window-renderer")));
            if (child->getTag() == CString("ui:win-error-message") && renderer != nullptr && renderer->isOpen())
                return child;
        }
        return nullptr;
    }
    std::filesystem::path folder;
};

TEST_F(PresetManagerDamagedFiles, ShowTheErrorWindowAndChangeNothing)
{
    attach();
    openManager();
    clickIn(kManager + ".c.banks.buttons.add");
    typeAndReturn("Keep");
    clickIn(kManager + ".c.presets.buttons.add");
    typeAndReturn("Kept");
    const std::vector<std::string> banks = items(kBankList), presets = items(kPresetList);
    const int32_t bank = selected(kBankList), preset = selected(kPresetList);
    // The changes are stored behind: the record once they are.
    CLibraryStoreQueue::flush();
    settle(20);
    const CBuffer stored = storedBanks();
    ASSERT_FALSE(stored.isEmpty());
    for (const CDamagedFile& damaged : kDamagedFiles) {
        SCOPED_TRACE(damaged.name);
        desktop.ui.queueFileDialogAnswer({file(damaged.name)});
        clickIn(kManager + "." + damaged.button);
        CObject* shown = errorWindow();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->getAttrString(CString("title")).toStdString(), damaged.title);
        EXPECT_FALSE(shown->getAttrString(CString("title-message")).isEmpty());
        ASSERT_OK(shown->findObject(CString(".window-renderer"))->runEvent(CString("close-window")));
        settle(20);
        EXPECT_EQ(errorWindow(), nullptr);
        EXPECT_EQ(items(kBankList), banks);
        EXPECT_EQ(items(kPresetList), presets);
        EXPECT_EQ(selected(kBankList), bank);
        EXPECT_EQ(selected(kPresetList), preset);
        EXPECT_TRUE(storedBanks() == stored);
    }
}

// --- a long library, decoded on the library's worker

namespace {

// Two banks too long, together, to be decoded on the host's GUI thread
// (CSharedBankRecord::kDecodeHereBytes), as the record holds them.
CBuffer longLibrary()
{
    CAudioPresetBankList banks;
    EXPECT_OK(fixtureBanks({{"Bank A", 400}, {"Bank B", 400}}, banks));
    CWriteSeqBuffer out;
    EXPECT_OK(banks.write(out));
    CBuffer content;
    out.detachData(content);
    return content;
}

} // namespace

// The editor opens on a long library, and the manager is opened while the
// library's worker, held by the test, has yet to read and decode it: the
// opening neither waits for the worker nor decodes the library itself. The
// manager shows the fixed banks and a row saying the library is being read;
// once the worker goes on, it shows the library with the selection stored
// when it last closed. A "+" clicked meanwhile adds its bank at once (its
// name taken with Return), stored after the library's banks and selected.
TEST_F(PresetManagerWindow, ALongLibraryIsShownWhenTheWorkerDecodedItWithoutHoldingTheOpening)
{
    const CBuffer library = longLibrary();
    ASSERT_GT(library.size(), CSharedBankRecord::kDecodeHereBytes);
    // The later tests' banks are the ones before.
    struct CKept {
        CBuffer banks = storedBanks();
        ~CKept() { CAppData::local()->writeData(CString(kSharedBankRecord), banks, nullptr, CAppData::kTypePresetList); }
    } kept;
    using Items = std::vector<std::string>;
    const Items reading = {"Session Bank", "Factory ROM", CPresetManager::kLibraryReadingItem};
    struct Row {
        const char* label;
        const char* pressed; // under the manager, before the banks arrive
        Items meanwhile;     // the bank list then
        Items after;         // once the banks arrived
        int32_t bank;        // selected then
    };
    const Row rows[] = {
        {"nothing pressed", nullptr, reading, {"Session Bank", "Factory ROM", "Bank A", "Bank B"}, 3},
        {"+ under the banks", "c.banks.buttons.add",
         {"Session Bank", "Factory ROM", "New Bank", CPresetManager::kLibraryReadingItem},
         {"Session Bank", "Factory ROM", "Bank A", "Bank B", "New Bank"}, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Written anew: a content this process has not decoded.
        CAppData::local()->writeData(CString(kSharedBankRecord), library, nullptr, CAppData::kTypePresetList);
        CAppData::writeString(CAppData::local(), CString(CPresetManager::kSelectionRecord), CString("3 5"), nullptr);
        CLibraryWorkerGate gate;
        editor = std::make_unique<HeadlessEditor>(desktop, instance->getRoot());
        ASSERT_OK(editor->attach());
        desktop.pumpTicks(6);
        desktop.ui.click(centre("window-title.button-popup-presets-main"));
        desktop.pumpTicks(20);
        ASSERT_NE(managerWindow(), nullptr);
        ASSERT_TRUE(managerWindow()->isOpen());
        EXPECT_EQ(items(kBankList), reading);
        auto* add = dynamic_cast<CView*>(find(kManager + ".c.banks.buttons.add"));
        ASSERT_NE(add, nullptr);
        EXPECT_FALSE(add->isDisabled()) << "+ waits for the library";
        if (row.pressed != nullptr) {
            desktop.ui.click(inManager(kManager + "." + row.pressed));
            desktop.pumpTicks(20);
            desktop.ui.key(0, PrivateKey::kEnter);
            desktop.pumpTicks(20);
        }
        EXPECT_EQ(items(kBankList), row.meanwhile);
        EXPECT_TRUE(gate.holds()) << "the worker was let go before the test went on";
        gate.release();
        settle(20);
        EXPECT_EQ(items(kBankList), row.after);
        EXPECT_EQ(selected(kBankList), row.bank);
        if (row.pressed == nullptr) {
            EXPECT_EQ(selected(kPresetList), 5);
            EXPECT_EQ(items(kPresetList).size(), 400u);
        }
        CLibraryStoreQueue::flush();
        std::vector<std::string> stored;
        CAudioPresetBankList banks;
        const CBuffer bytes = storedBanks();
        CMemoryReader in(bytes.data(), bytes.size());
        ASSERT_OK(banks.read(in));
        for (int32_t b = 0; b < banks.count(); ++b)
            stored.push_back(banks.bank(b)->name.toStdString());
        EXPECT_EQ(stored, Items(row.after.begin() + CPresetManager::kFixedBankItems, row.after.end()));
        editor.reset();
        desktop.pump();
    }
}
