// The preset manager's file commands: the dialogs they open through the file
// dialog service, answered by the headless backend's scripted queue.

#include "PresetManagerFixture.h"

#include "Core/CCompressedBlock.h"
#include "Core/CFileWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/CRecordLock.h"
#include "Platform/CHeadlessPlatformUI.h"
#include "UI/CFileDialog.h"
#include "UI/Presets/CPluginControl.h"
#include "UI/Views/CViewCommand.h"
#include "support/PresetFiles.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace zel::test {
namespace {

namespace fs = std::filesystem;

// The error commands the product binds to its error window.
constexpr const char* kErrorCommands[] = {"error-bank-load",   "error-bank-save",   "error-preset-load",
                                          "error-preset-type", "error-preset-save", "error-library-store"};

class PresetFilesTest : public PresetManagerTest {
protected:
    void SetUp() override
    {
        previousUi = CPlatformUI::setInstance(&desktop);
        CFileDialog::startup();
        registerMissingClasses(kViewCommandClasses);
        PresetManagerTest::SetUp();
        const char* config = std::getenv("XDG_CONFIG_HOME");
        ASSERT_NE(config, nullptr);
        folder = fs::path(config) / (std::string("preset-files-") + storeName);
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        CFileDialog::shutdown();
        PresetManagerTest::TearDown();
        CPlatformUI::setInstance(previousUi);
    }

    // Runs a command of the manager and lets the dialog open; the request
    // the backend was shown.
    CFileDialogRequest shown(CPresetManager* pm, const char* command)
    {
        desktop.queueFileDialogCancel();
        EXPECT_OK(pm->runEvent(CString(command)));
        for (int i = 0; i < 4; ++i)
            loop.runPending();
        EXPECT_FALSE(desktop.fileDialogRequests().empty()) << command;
        return desktop.fileDialogRequests().empty() ? CFileDialogRequest() : desktop.fileDialogRequests().back();
    }

    // A manager "pm" with the file prefix, linked to the master registry
    // ("v03a"), whose error commands write their name into "ran".
    CPresetManager* fileManager(const char* name = "pm")
    {
        ManagerShape shape;
        shape.attrs = {{"filename-prefix", "ZDR-330 "}, {"preset-id-compat", "zdr1"}};
        CPresetManager* pm = manager(name, shape);
        for (const char* command : kErrorCommands)
            EXPECT_OK(create(pm, CViewCommand::kTag, command,
                             {{"on-event", command}, {"set-attr", "ran"}, {"set-attr-value", command}}));
        drain();
        EXPECT_EQ(pm->getRegistryId().toStdString(), "v03a");
        return pm;
    }
    // The error command that ran since the last call ("" when none).
    static std::string ranError(CPresetManager* pm)
    {
        const std::string ran = pm->getAttrString(CString("ran")).toStdString();
        EXPECT_OK(pm->setAttribute(CString("ran"), CString(""), false));
        return ran;
    }

    // Runs a "perform-…" command as the dialog's answer for `name` in the
    // temporary folder; a bank file's read answers from the library's
    // worker, and that answer runs before this returns.
    CError* perform(CPresetManager* pm, const char* command, const std::string& path)
    {
        const fs::path p(path);
        CAttrMap args;
        args.get("path").setText((p.parent_path().string() + "/").c_str());
        args.get("filename").setText(p.filename().string().c_str());
        CError* err = pm->runEvent(CString(command), args);
        if (std::string(command) == "perform-bank-load")
            answerLoads();
        return err;
    }
    // The answers of the bank files read so far, run here (posted tasks
    // only: the clock stays).
    void answerLoads()
    {
        CLibraryStoreQueue::flush();
        loop.runPending();
    }

    std::string file(const char* name) const { return (folder / name).string(); }

    static void writePreset(const std::string& path, const char* name) { writePresetFile(path, name); }
    static void writeBank(const std::string& path, const char* name, std::initializer_list<const char*> presets)
    {
        writeBankFile(path, name, presets);
    }
    static std::vector<char> bytesOf(const std::string& path) { return fileBytes(path); }
    // The bank names and each bank's preset names, in one line per bank.
    static std::vector<std::string> banksOf(CPresetManager* pm)
    {
        std::vector<std::string> out;
        const CAudioPresetBankList& banks = pm->getSharedBanks();
        for (int32_t b = 0; b < banks.count(); ++b) {
            std::string line = banks.bank(b)->name.toStdString() + ":";
            for (int32_t p = 0; p < banks.bank(b)->count(); ++p)
                line += " " + banks.bank(b)->preset(p)->name.toStdString();
            out.push_back(line);
        }
        return out;
    }

    CHeadlessPlatformUI desktop;
    CPlatformUI* previousUi = nullptr;
    fs::path folder;
};

using DialogKind = CFileDialogRequest::Kind;

TEST_F(PresetFilesTest, LoadCommandsOpenTheirFileTypes)
{
    CPresetManager* pm = manager("pm", {true, true, {{"filename-prefix", "ZDR-330 "}}});
    const struct {
        const char* command;
        const char* extension;
        const char* description;
    } cases[] = {{"bank-load", "cbf", "Compressed bank files"}, {"preset-load", "cpf", "Compressed preset files"}};
    for (const auto& c : cases) {
        const CFileDialogRequest r = shown(pm, c.command);
        EXPECT_EQ(r.kind, DialogKind::Open) << c.command;
        EXPECT_EQ(r.extensions, std::vector<std::string>{c.extension}) << c.command;
        EXPECT_EQ(r.descriptions, std::vector<std::string>{c.description}) << c.command;
        EXPECT_FALSE(r.multiple) << c.command;
    }
}

// A confirmed dialog runs the command that does the work.
TEST_F(PresetFilesTest, AConfirmedDialogLoadsAndSavesTheChosenFile)
{
    for (const char* record : {"defpath-bank", "defpath-preset"})
        CAppData::local()->writeData(CString(record), CBuffer(), nullptr, CAppData::kTypeData);
    writeBank(file("Mine.cbf"), "Mine", {"v03a:A"});
    CPresetManager* pm = fileManager();
    desktop.queueFileDialogAnswer({file("Mine.cbf")});
    ASSERT_OK(pm->runEvent(CString("bank-load")));
    for (int i = 0; i < 6; ++i)
        loop.runPending();
    answerLoads();
    EXPECT_EQ(banksOf(pm), (std::vector<std::string>{"Mine: v03a:A"}));
    EXPECT_EQ(pm->selectedBankItem(), 2);

    desktop.queueFileDialogAnswer({file("Copy.cbf")});
    ASSERT_OK(pm->runEvent(CString("bank-save")));
    for (int i = 0; i < 6; ++i)
        loop.runPending();
    EXPECT_EQ(bytesOf(file("Copy.cbf")), bytesOf(file("Mine.cbf")));
    EXPECT_EQ(ranError(pm), "");

    // Bank and preset dialogs remember their folders apart.
    writePreset(file("Warm.cpf"), "v03a:Warm");
    desktop.queueFileDialogAnswer({file("Warm.cpf")});
    ASSERT_OK(pm->runEvent(CString("preset-load")));
    for (int i = 0; i < 6; ++i)
        loop.runPending();
    EXPECT_EQ(banksOf(pm), (std::vector<std::string>{"Mine: v03a:A v03a:Warm"}));
    for (const char* record : {"defpath-bank", "defpath-preset"}) {
        CBuffer remembered;
        CAppData::local()->readData(CString(record), remembered, CAppData::kTypeData, true);
        EXPECT_FALSE(remembered.isEmpty()) << record;
    }
}

// Save commands propose the prefix followed by the selected bank's or the
// shown preset's text; with nothing selected the prefix alone.
TEST_F(PresetFilesTest, SaveCommandsProposeThePrefixAndTheSelectedText)
{
    writeRecord(record({{"Mine", {"v03a:Warm", "v03a:Cold"}}, {"Empty", {}}}));
    CPresetManager* pm = manager("pm", {true, true, {{"filename-prefix", "ZDR-330 "}}});
    struct Case {
        int32_t bank;
        int32_t preset; // -1: none selected
        const char* bankName;
        const char* presetName;
    };
    const Case cases[] = {
        {0, -1, "ZDR-330 Session Bank", "ZDR-330 "},
        {1, -1, "ZDR-330 Factory ROM", "ZDR-330 "},
        {2, 1, "ZDR-330 Mine", "ZDR-330 Cold"},
        {2, 0, "ZDR-330 Mine", "ZDR-330 Warm"},
        {3, -1, "ZDR-330 Empty", "ZDR-330 "},
    };
    for (const Case& c : cases) {
        select(pm->getBankList(), c.bank);
        select(pm->getPresetList(), c.preset);
        const CFileDialogRequest bank = shown(pm, "bank-save");
        EXPECT_EQ(bank.kind, DialogKind::Save) << c.bank;
        EXPECT_EQ(bank.fileName, c.bankName);
        EXPECT_EQ(bank.extensions, std::vector<std::string>{"cbf"});
        const CFileDialogRequest preset = shown(pm, "preset-save");
        EXPECT_EQ(preset.kind, DialogKind::Save) << c.bank;
        EXPECT_EQ(preset.fileName, c.presetName) << c.bank << " " << c.preset;
        EXPECT_EQ(preset.extensions, std::vector<std::string>{"cpf"});
    }
}

// A preset the channel layout cannot take is proposed under its shown text.
TEST_F(PresetFilesTest, AnIncompatiblePresetsProposedNameIsMarked)
{
    CAudioPresetBankList list;
    CAudioPresetBank* bank = list.addBank();
    bank->name = "Routes";
    CAudioPreset* wide = bank->addPreset();
    wide->name = "v03a:Wide";
    const std::string pairs = storedParamValue("m", {0, 1});
    wide->values.set(CString("ms-pairs"), CBuffer(pairs.data(), uint32_t(pairs.size())));
    CWriteSeqBuffer out;
    ASSERT_OK(list.write(out));
    CBuffer bytes;
    out.detachData(bytes);
    writeRecord(bytes);
    ManagerShape shape;
    shape.attrs = {{"filename-prefix", "ZDR-330 "}, {"is-check-routing-compatibility", "true"}};
    CPresetManager* pm = manager("pm", shape);
    select(pm->getBankList(), 2);
    // The list refuses to select an unavailable item; a selection that
    // stayed on the item while it became unavailable names it so.
    pm->getPresetList()->getWrapper()->selectedParagraph = 0;
    // The proposal is "ZDR-330 (n/a) Wide"; the dialog service turns the '/'
    // of a save name into a blank.
    EXPECT_EQ(shown(pm, "preset-save").fileName, "ZDR-330 (n a) Wide");
}

// A loaded bank goes after the selected shared bank (the first place when a
// fixed bank is selected) and becomes the selected one.
TEST_F(PresetFilesTest, ALoadedBankFollowsTheSelectedBankAndIsSelected)
{
    struct Case {
        const char* label;
        std::vector<BankSpec> banks;
        int32_t selected;
        int32_t selectedAfter;
        std::vector<std::string> after;
    };
    const std::string mine = "Mine: v03a:One v03a:Two v03a:Three";
    const Case cases[] = {
        {"session, no shared banks", {}, 0, 2, {mine}},
        {"factory, two shared banks", {{"A", {}}, {"B", {}}}, 1, 2, {mine, "A:", "B:"}},
        {"shared bank 1 of three", {{"A", {}}, {"B", {}}, {"C", {}}}, 3, 4, {"A:", "B:", mine, "C:"}},
        {"the last shared bank", {{"A", {}}, {"B", {}}}, 3, 4, {"A:", "B:", mine}},
    };
    writeBank(file("Mine.cbf"), "Mine", {"v03a:One", "v03a:Two", "v03a:Three"});
    int round = 0;
    for (const Case& c : cases) {
        writeRecord(record(c.banks));
        CPresetManager* pm = fileManager(("pm" + std::to_string(round++)).c_str());
        select(pm->getBankList(), c.selected);
        ASSERT_OK(perform(pm, "perform-bank-load", file("Mine.cbf")));
        EXPECT_EQ(banksOf(pm), c.after) << c.label;
        EXPECT_EQ(pm->selectedBankItem(), c.selectedAfter) << c.label;
        EXPECT_EQ(items(pm->getPresetList()), (std::vector<std::string>{"One", "Two", "Three"})) << c.label;
        EXPECT_EQ(ranError(pm), "") << c.label;
        // Stored as the shared-bank record.
        CAudioPresetBankList stored;
        const CBuffer bytes = readRecord(storeName);
        CMemoryReader in(bytes.data(), bytes.size());
        ASSERT_OK(stored.read(in));
        EXPECT_EQ(stored.count(), int32_t(c.after.size())) << c.label;
    }
}

// A bank file is read on the library's worker, not by the command: the
// banks, the selection and the record stay until its answer, which adds the
// bank, or shows why it cannot be (and changes nothing).
TEST_F(PresetFilesTest, ABankFileIsAddedOrRefusedWhenItsReadAnswers)
{
    writeRecord(record({{"A", {"v03a:x"}}}));
    writeBank(file("Mine.cbf"), "Mine", {"v03a:One", "v03a:Two"});
    std::ofstream(file("Garbage.cbf"), std::ios::binary) << "not a bank file at all";
    const struct {
        const char* name;
        std::vector<std::string> after;
        int32_t selectedAfter;
        const char* error;
    } cases[] = {
        {"Mine.cbf", {"A: v03a:x", "Mine: v03a:One v03a:Two"}, 3, ""},
        {"Garbage.cbf", {"A: v03a:x"}, 2, "error-bank-load"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeRecord(record({{"A", {"v03a:x"}}}));
        CPresetManager* pm = fileManager(("pm" + std::to_string(round++)).c_str());
        select(pm->getBankList(), 2);
        const CBuffer storedBefore = readRecord(storeName);
        CAttrMap args;
        args.get("path").setText((folder.string() + "/").c_str());
        args.get("filename").setText(c.name);
        ASSERT_OK(pm->runEvent(CString("perform-bank-load"), args));
        EXPECT_EQ(banksOf(pm), (std::vector<std::string>{"A: v03a:x"}));
        EXPECT_EQ(pm->selectedBankItem(), 2);
        EXPECT_EQ(ranError(pm), "");
        EXPECT_TRUE(readRecord(storeName) == storedBefore);
        answerLoads();
        EXPECT_EQ(banksOf(pm), c.after);
        EXPECT_EQ(pm->selectedBankItem(), c.selectedAfter);
        EXPECT_EQ(ranError(pm), c.error);
        drain();
        EXPECT_EQ(banksOf(pm), c.after);
        CAudioPresetBankList stored;
        const CBuffer bytes = readRecord(storeName);
        CMemoryReader in(bytes.data(), bytes.size());
        ASSERT_OK(stored.read(in));
        EXPECT_EQ(stored.count(), int32_t(c.after.size()));
    }
}

TEST_F(PresetFilesTest, CompatiblePresetIdsAreRenamedToTheRegistrysOwn)
{
    writeBank(file("Old.cbf"), "Old", {"zdr1:Warm", "v03a:Cold"});
    writePreset(file("Old.cpf"), "zdr1:Soft");
    CPresetManager* pm = fileManager();
    ASSERT_OK(perform(pm, "perform-bank-load", file("Old.cbf")));
    ASSERT_OK(perform(pm, "perform-preset-load", file("Old.cpf")));
    EXPECT_EQ(banksOf(pm), (std::vector<std::string>{"Old: v03a:Warm v03a:Soft v03a:Cold"}));
    EXPECT_EQ(ranError(pm), "");
}

// Files of another product and damaged files run the error command and
// change no bank, name or selection.
TEST_F(PresetFilesTest, ForeignAndDamagedFilesChangeNothing)
{
    writeBank(file("Foreign.cbf"), "Foreign", {"v03a:Fine", "xx:Other"});
    writePreset(file("Foreign.cpf"), "xx:Other");
    writePreset(file("Preset.cpf"), "v03a:Warm");
    writeBank(file("Bank.cbf"), "Mine", {"v03a:A", "v03a:B", "v03a:C"});
    std::vector<char> cut = bytesOf(file("Bank.cbf"));
    cut.resize(cut.size() - 5);
    std::ofstream(file("Truncated.cbf"), std::ios::binary).write(cut.data(), std::streamsize(cut.size()));
    std::ofstream(file("Garbage.cbf"), std::ios::binary) << "not a bank file at all";
    // A header announcing more than any block may hold.
    const uint8_t huge[] = {'a', 'b', 'n', 'k', 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0};
    std::ofstream(file("Oversized.cbf"), std::ios::binary).write(reinterpret_cast<const char*>(huge), sizeof huge);

    writeRecord(record({{"Mine", {"v03a:Warm", "v03a:Cold"}}}));
    CPresetManager* pm = fileManager();
    select(pm->getBankList(), 2);
    select(pm->getPresetList(), 1);
    const std::vector<std::string> before = banksOf(pm);
    const CBuffer storedBefore = readRecord(storeName);
    const struct {
        const char* command;
        const char* name;
        const char* error;
    } cases[] = {
        {"perform-bank-load", "Foreign.cbf", "error-bank-load"},
        {"perform-bank-load", "Truncated.cbf", "error-bank-load"},
        {"perform-bank-load", "Garbage.cbf", "error-bank-load"},
        {"perform-bank-load", "Oversized.cbf", "error-bank-load"},
        {"perform-bank-load", "Missing.cbf", "error-bank-load"},
        {"perform-bank-load", "Preset.cpf", "error-bank-load"},
        {"perform-preset-load", "Foreign.cpf", "error-preset-load"},
        {"perform-preset-load", "Bank.cbf", "error-preset-load"},
        {"perform-preset-load", "Garbage.cbf", "error-preset-load"},
    };
    for (const auto& c : cases) {
        ASSERT_OK(perform(pm, c.command, file(c.name)));
        EXPECT_EQ(ranError(pm), c.error) << c.name;
        EXPECT_EQ(banksOf(pm), before) << c.name;
        EXPECT_EQ(pm->selectedBankItem(), 2) << c.name;
        EXPECT_EQ(pm->selectedPresetItem(), 1) << c.name;
        EXPECT_EQ(items(pm->getBankList()), (std::vector<std::string>{"Session Bank", "Factory ROM", "Mine"}));
        EXPECT_TRUE(readRecord(storeName) == storedBefore) << c.name;
    }
}

TEST_F(PresetFilesTest, ALoadedPresetFollowsTheSelectedOneInASharedBank)
{
    writePreset(file("Warm.cpf"), "v03a:Warm");
    // (the bank's presets, the selected one, the bank after, the selected
    // one after); an empty bank has no selection: the preset goes first.
    const struct {
        std::vector<std::string> presets;
        int32_t selected;
        std::vector<std::string> after;
        int32_t selectedAfter;
    } cases[] = {
        {{}, -1, {"Mine: v03a:Warm"}, 0},
        {{"v03a:A", "v03a:B"}, 0, {"Mine: v03a:A v03a:Warm v03a:B"}, 1},
        {{"v03a:A", "v03a:B"}, 1, {"Mine: v03a:A v03a:B v03a:Warm"}, 2},
    };
    int round = 0;
    for (const auto& c : cases) {
        writeRecord(record({{"Mine", c.presets}}));
        CPresetManager* pm = fileManager(("pm" + std::to_string(round++)).c_str());
        select(pm->getBankList(), 2);
        if (c.selected >= 0)
            select(pm->getPresetList(), c.selected);
        ASSERT_OK(perform(pm, "perform-preset-load", file("Warm.cpf")));
        EXPECT_EQ(banksOf(pm), c.after) << c.selected;
        EXPECT_EQ(pm->selectedPresetItem(), c.selectedAfter) << c.selected;
        EXPECT_EQ(ranError(pm), "");
    }
    // The factory bank takes nothing.
    writeRecord(record({{"Mine", {"v03a:A"}}}));
    CPresetManager* pm = fileManager("factory");
    select(pm->getBankList(), 1);
    ASSERT_OK(perform(pm, "perform-preset-load", file("Warm.cpf")));
    EXPECT_EQ(banksOf(pm), (std::vector<std::string>{"Mine: v03a:A"}));
}

// What we write reads back byte-identical through our readers; an empty
// file name writes nothing; a target that cannot be written runs the error
// command.
TEST_F(PresetFilesTest, SharedPresetsAndBanksAreWrittenAtOnce)
{
    writePreset(file("Warm.cpf"), "v03a:Warm");
    writeBank(file("Mine.cbf"), "Mine", {"v03a:A", "v03a:B", "v03a:C"});
    CPresetManager* pm = fileManager();
    ASSERT_OK(perform(pm, "perform-bank-load", file("Mine.cbf")));
    select(pm->getPresetList(), 0);
    ASSERT_OK(perform(pm, "perform-preset-load", file("Warm.cpf")));
    ASSERT_EQ(pm->selectedPresetItem(), 1);

    ASSERT_OK(perform(pm, "perform-preset-save", file("Out.cpf")));
    ASSERT_OK(perform(pm, "perform-bank-save", file("Out.cbf")));
    EXPECT_EQ(ranError(pm), "");
    EXPECT_EQ(bytesOf(file("Out.cpf")), bytesOf(file("Warm.cpf")));
    CAudioPresetBank written;
    ASSERT_OK(written.readResource(CString(file("Out.cbf").c_str())));
    EXPECT_EQ(written.name.toStdString(), "Mine");
    ASSERT_EQ(written.count(), 4);
    EXPECT_EQ(written.preset(1)->name.toStdString(), "v03a:Warm");
    EXPECT_TRUE(written.preset(1)->values.contains(CString("gain")));

    CAttrMap noName;
    noName.get("path").setText((folder.string() + "/").c_str());
    noName.get("filename").setText("");
    ASSERT_OK(pm->runEvent(CString("perform-preset-save"), noName));
    ASSERT_OK(pm->runEvent(CString("perform-bank-save"), noName));
    EXPECT_EQ(ranError(pm), "");

    const struct {
        const char* command;
        std::string target;
        const char* error;
    } failing[] = {
        {"perform-preset-save", file("missing/Out.cpf"), "error-preset-save"},
        {"perform-bank-save", file("missing/Out.cbf"), "error-bank-save"},
        {"perform-preset-save", folder.string(), "error-preset-save"},
        {"perform-bank-save", folder.string(), "error-bank-save"},
    };
    for (const auto& f : failing) {
        ASSERT_OK(perform(pm, f.command, f.target));
        EXPECT_EQ(ranError(pm), f.error) << f.target;
    }
    EXPECT_TRUE(fs::is_directory(folder));
}

// A preset loaded into the session bank goes to the audio side and is not
// stored. Loaded banks
// reach the other managers through the store.
TEST_F(PresetFilesTest, SessionLoadsGoToTheAudioSideAndBanksReachOtherManagers)
{
    CAudioPreset empty;
    empty.name = "v03a:Empty";
    writeBlockFile(file("Empty.cpf"), empty, "aprs");
    writePreset(file("Junk.cpf"), "v03a:Junk");
    writeBank(file("Mine.cbf"), "Mine", {"v03a:A"});
    CPresetManager* pm = fileManager();
    CPresetManager* other = fileManager("other");
    select(pm->getBankList(), 0);
    const CBuffer storedBefore = readRecord(storeName);
    baseConnector->clientMessages.clear();
    ASSERT_OK(perform(pm, "perform-preset-load", file("Empty.cpf")));
    ASSERT_OK(perform(pm, "perform-preset-load", file("Junk.cpf")));
    drain();
    EXPECT_EQ(ranError(pm), "");
    const std::vector<std::string> sent = baseConnector->clientMessageNames();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string("activate-preset")), 2)
        << ::testing::PrintToString(sent);
    EXPECT_TRUE(readRecord(storeName) == storedBefore);
    EXPECT_TRUE(banksOf(pm).empty());

    ASSERT_OK(perform(pm, "perform-bank-load", file("Mine.cbf")));
    drain();
    EXPECT_EQ(banksOf(other), (std::vector<std::string>{"Mine: v03a:A"}));
    EXPECT_EQ(items(other->getBankList()), (std::vector<std::string>{"Session Bank", "Factory ROM", "Mine"}));
}

// Session and factory contents are asked of the audio side and written when
// its answer arrives; a failed write runs the error command once and the
// request is gone; without a registry link nothing is asked.
TEST_F(PresetFilesTest, SessionAndFactoryContentsAreWrittenWhenTheAudioSideAnswers)
{
    CPresetManager* pm = fileManager();
    const struct {
        int32_t bank;
        const char* command;
        const char* name;
        const char* error;
    } cases[] = {
        {0, "perform-preset-save", "Session.cpf", ""},
        {1, "perform-preset-save", "Factory.cpf", ""},
        {0, "perform-bank-save", "Session.cbf", ""},
        {1, "perform-bank-save", "Factory.cbf", ""},
        {0, "perform-preset-save", "missing/Session.cpf", "error-preset-save"},
        {1, "perform-bank-save", "missing/Factory.cbf", "error-bank-save"},
    };
    for (const auto& c : cases) {
        select(pm->getBankList(), c.bank);
        select(pm->getPresetList(), 0);
        ASSERT_FALSE(items(pm->getPresetList()).empty()) << c.bank;
        ASSERT_OK(perform(pm, c.command, file(c.name)));
        drain();
        drain();
        EXPECT_EQ(ranError(pm), c.error) << c.name;
        drain();
        EXPECT_EQ(ranError(pm), "") << c.name << ": the answer is written once";
        if (*c.error != 0)
            continue;
        const CString path(file(c.name).c_str());
        if (std::string(c.command) == "perform-preset-save") {
            CAudioPreset written;
            ASSERT_OK(written.readResource(path)) << c.name;
            EXPECT_EQ(CPresetManager::displayName(written.name).toStdString(), items(pm->getPresetList())[0]);
        } else {
            CAudioPresetBank written;
            ASSERT_OK(written.readResource(path)) << c.name;
            EXPECT_EQ(size_t(written.count()), items(pm->getPresetList()).size()) << c.name;
        }
    }

    ManagerShape unlinked;
    unlinked.attrs = {{"param-registry", ""}};
    CPresetManager* alone = manager("alone", unlinked);
    for (const char* command : {"perform-preset-save", "perform-bank-save"})
        ASSERT_OK(perform(alone, command, file("Alone.cpf")));
    drain();
    EXPECT_FALSE(fs::exists(file("Alone.cpf")));
}

// While another process holds the library's record (its lock), a change
// waits a while, then is not made: the manager runs its store error, the
// record stays as it was and the lists show it.
TEST_F(PresetFilesTest, AChangeThatCannotBeStoredRunsTheStoreErrorAndLeavesTheRecord)
{
    writeRecord(record({{"A", {"v03a:x"}}}));
    CPresetManager* pm = fileManager();
    select(pm->getBankList(), 2);
    select(pm->getPresetList(), 0);
    const CString folder = CAppData::local()->getPrimaryFolder();
    const CString defaultRecord(CPluginControl::kDefaultPresetRecord);
    CBuffer defaultBefore;
    CAppData::local()->readData(defaultRecord, defaultBefore, CAppData::kTypePreset, true);
    CRecordLock held;
    ASSERT_OK(held.acquire(CString::concat(folder, CString(storeName.c_str()))));
    CRecordLock heldDefault;
    ASSERT_OK(heldDefault.acquire(CString::concat(folder, defaultRecord)));
    CAppData::local()->setLockTimeoutMs(20);
    struct Row {
        const char* command;
    } rows[] = {{"bank-add"}, {"bank-delete"}, {"bank-sort"}, {"preset-delete"}, {"preset-set-default"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        {
            LogCapture log;
            EXPECT_OK(pm->runEvent(CString(r.command)));
            // A new bank's name box is left as it opened.
            if (pm->getBankList()->isEditing())
                cancelEdit(pm->getBankList());
            drain();
            EXPECT_FALSE(log.texts.empty());
        }
        EXPECT_EQ(ranError(pm), "error-library-store");
        EXPECT_EQ(readRecord(storeName), record({{"A", {"v03a:x"}}}));
        EXPECT_EQ(items(pm->getBankList()),
                  (std::vector<std::string>{CPresetManager::kSessionBankItem, CPresetManager::kFactoryBankItem, "A"}));
        EXPECT_EQ(items(pm->getPresetList()), (std::vector<std::string>{"x"}));
        CBuffer defaultNow;
        CAppData::local()->readData(defaultRecord, defaultNow, CAppData::kTypePreset, true);
        EXPECT_EQ(defaultNow, defaultBefore);
    }
    CAppData::local()->setLockTimeoutMs(CRecordLock::kDefaultTimeoutMs);
    held.release();
    heldDefault.release();
    EXPECT_OK(pm->runEvent(CString("bank-add")));
    drain();
    EXPECT_EQ(ranError(pm), "");
    EXPECT_EQ(items(pm->getBankList()).size(), 4u) << "stored once the lock is free";
}

} // namespace
} // namespace zel::test
