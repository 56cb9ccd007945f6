// The preset manager's file commands act on the item they were started
// for: the bank or preset selected when Save or Load was clicked, whatever
// the user clicks in the manager while the file dialog is open.

#include "Journey/PresetManagerJourney.h"

#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBank.h"
#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CAppData.h"
#include "Core/CMemoryReader.h"
#include "UI/Presets/CPresetManager.h"
#include "support/PresetFiles.h"
#include "support/SharedBankFixture.h"
#include "support/ZelTest.h"

#include <filesystem>
#include <functional>
#include <string>

using namespace zel;
using namespace zel::test::journey;

namespace {

// The ticks a chosen file may take to come back (a chooser program on X11).
constexpr int kDialogTicks = 250;

} // namespace

class PresetDialogTargetJourney : public PresetManagerJourney {
public:
    // The suites after this one find no shared banks, as before it.
    static void TearDownTestSuite()
    {
        CError::logAndRelease(test::writeSharedBanks({}));
        JourneyTest::TearDownTestSuite();
    }

protected:
    // The registry id of the shared presets ("v03a:").
    static std::string registryPrefix()
    {
        CAudioPresetBank factory;
        CError::logAndRelease(factory.readResource(CString("FactoryROM.cbf")));
        const std::string first = factory.count() > 0 ? factory.preset(0)->name.toStdString() : std::string();
        return first.substr(0, first.find(':') + 1);
    }
    // The shared banks the folder's record holds.
    static void stored(CAudioPresetBankList& banks)
    {
        CBuffer bytes;
        CAppData::local()->readData(CString(test::kSharedBankRecord), bytes, CAppData::kTypePresetList, true);
        CMemoryReader in(bytes.data(), bytes.size());
        if (!bytes.isEmpty())
            CError::logAndRelease(banks.read(in));
    }
    static int32_t storedBankCount()
    {
        CAudioPresetBankList banks;
        stored(banks);
        return banks.count();
    }
    static int32_t storedPresetCount()
    {
        CAudioPresetBankList banks;
        stored(banks);
        int32_t presets = 0;
        for (int32_t b = 0; b < banks.count(); ++b)
            presets += banks.bank(b)->count();
        return presets;
    }
};

// Each row: the items selected, the command's button, the file the dialog
// answers with, the row clicked while it is open, and what the command
// must have done to the item it started on.
TEST_F(PresetDialogTargetJourney, AFileCommandActsOnTheItemSelectedWhenItsDialogOpened)
{
    struct Row {
        const char* what;
        const char* button;       // under ".c.", e.g. "banks.buttons.save"
        const char* preset;       // selected in "Alpha" first (null: none clicked)
        const char* clickList;    // "banks" or "presets"
        const char* clickRow;     // clicked while the dialog is open
        const char* proposal;     // what a save dialog proposes (null: a load)
        std::function<void(const std::string& file)> prepare;
        std::function<void(const std::string& file)> check;
    };
    const std::string prefix = registryPrefix();
    const Row rows[] = {
            {"bank save, another bank clicked", "banks.buttons.save", nullptr, "banks", "Beta", "Alpha", nullptr,
             [](const std::string& file) {
                 CAudioPresetBank saved;
                 ASSERT_OK(saved.readResource(CString(file.c_str())));
                 EXPECT_EQ(saved.name.toStdString(), "Alpha");
                 EXPECT_EQ(saved.count(), 2);
             }},
            {"preset save, another preset clicked", "presets.buttons.save", "Preset 0000", "presets", "Preset 0001",
             "Preset 0000", nullptr,
             [&](const std::string& file) {
                 CAudioPreset saved;
                 ASSERT_OK(saved.readResource(CString(file.c_str())));
                 EXPECT_EQ(saved.name.toStdString(), prefix + "Preset 0000");
             }},
            {"bank load, another bank clicked", "banks.buttons.load", nullptr, "banks", "Beta", nullptr,
             [](const std::string& file) { test::writeBankFile(file, "Loaded", {}); },
             [&](const std::string&) {
                 EXPECT_EQ(texts(kBankList), (Rows{CPresetManager::kSessionBankItem, CPresetManager::kFactoryBankItem,
                                                   "Alpha", "Loaded", "Beta"}))
                         << "the loaded bank goes after the bank selected when Load was clicked";
             }},
            {"preset load, another bank clicked", "presets.buttons.load", "Preset 0000", "banks", "Beta", nullptr,
             [&](const std::string& file) { test::writePresetFile(file, (prefix + "Loaded One").c_str()); },
             [&](const std::string&) {
                 clickRow(kBankList, "Alpha");
                 EXPECT_EQ(texts(kPresetList), (Rows{"Preset 0000", "Loaded One", "Preset 0001"}))
                         << "the loaded preset goes after the preset selected when Load was clicked";
             }},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_OK(test::writeSharedBanks({{"Alpha", 2}, {"Beta", 3}}));
        ASSERT_FALSE(openManager().empty());
        clickRow(kBankList, "Alpha");
        if (row.preset != nullptr)
            clickRow(kPresetList, row.preset);
        const std::string file = configPath(("dialog-target-" + std::to_string(n++) + ".file").c_str());
        std::filesystem::remove(file);
        if (row.prepare)
            row.prepare(file);
        const auto written = std::filesystem::exists(file) ? std::filesystem::last_write_time(file)
                                                           : std::filesystem::file_time_type::min();

        editor().holdFileDialog(file);
        editor().click(editor().centre(manager_ + ".c." + row.button));
        ASSERT_TRUE(editor().settleUntil([] { return editor().isFileDialogOpen(); }, kDialogTicks))
                << "no file dialog";
        if (row.proposal != nullptr) {
            EXPECT_EQ(editor().heldDialogProposal().rfind(row.proposal, 0), 0u) << editor().heldDialogProposal();
        }
        const std::string clicked = std::string(".c.") + row.clickList + ".frame.list";
        if (editor().pass() == Pass::Headless) {
            clickRow(clicked, row.clickRow);
        } else {
            // On X11 the dialog is modal to the manager: the click reaches no
            // row, and the command still acts on the item it started for.
            const std::string before = selectedText(clicked);
            editor().click(editor().listRow(manager_ + clicked, itemOf(clicked, row.clickRow)));
            editor().settle(6);
            EXPECT_EQ(selectedText(clicked), before) << "a click reached the manager under its modal dialog";
        }
        editor().releaseFileDialog();
        const auto done = [&] {
            if (row.proposal != nullptr)
                return std::filesystem::exists(file) && std::filesystem::last_write_time(file) != written;
            return storedPresetCount() != 5 || storedBankCount() != 2;
        };
        ASSERT_TRUE(editor().settleUntil(done, kDialogTicks)) << "the command did not complete";
        editor().settle(12);
        row.check(file);
        closeManager();
    }
}
