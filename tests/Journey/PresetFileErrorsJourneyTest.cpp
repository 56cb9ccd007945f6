// The preset manager's error window for a bank file it cannot load or save,
// as the user meets it: the window names the file and says in plain words
// what is wrong (damaged, incomplete, not a bank file, the folder does not
// exist), the technical line kept as its details, under the title the
// command gives. The damaged files are a good bank damaged by the test.
// Every file a user saves (a colour scheme from Settings, a bank or a
// preset from the Preset Manager, of the user's own banks or of the
// session's) into a folder that does not exist, or one the user may not
// write in, is said the same way and leaves no file.

#include "Journey/ModalWindowsJourney.h"

#include "Audio/Params/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CCompressedBlock.h"
#include "Core/CFileWriter.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/SharedBankFixture.h"
#include "support/UnprivilegedRun.h"
#include "support/ZelTest.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>

using namespace zel;
using namespace zel::test::journey;

namespace {

const std::string kBankList = ".c.banks.frame.list";
const std::string kPresetList = ".c.presets.frame.list";
constexpr char kBankSave[] = ".c.banks.buttons.save";
constexpr char kPresetSave[] = ".c.presets.buttons.save";
constexpr char kSchemeSave[] = ".c.settings.colors.save";
constexpr int32_t kSessionBankItem = 0;
const std::string kMessage = ".c.text";
constexpr int32_t kUserBankItem = 2;
constexpr size_t kHeadBytes = 12;

std::string folder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    return std::string(config != nullptr ? config : "/tmp") + "/journey-bank-files";
}

// The factory bank as a bank file's bytes.
std::string goodBank()
{
    CAudioPresetBank bank;
    CError::logAndRelease(bank.readResource(CString("FactoryROM.cbf")));
    CWriteSeqBuffer out;
    CError::logAndRelease(bank.write(out));
    CBuffer bytes;
    out.detachData(bytes);
    const std::string path = folder() + "/good.cbf";
    CFileWriter file;
    CError* err = file.open(CString(path.c_str()), /*append=*/false);
    err = err != nullptr ? err : file.writeCompressedData(bytes, blockId("abnk"));
    err = err != nullptr ? err : file.close();
    CError::logAndRelease(err);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string writeFile(const std::string& name, const std::string& bytes)
{
    const std::string path = folder() + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

class PresetFileErrorsJourney : public ModalWindowsJourney {
protected:
    static constexpr char kReadOnly[] = "read-only";
    // A folder the save cannot write in.
    enum class Folder : uint8_t { Missing, ReadOnly };

    // Each save a user starts, into a file in `where`: an error window
    // under the save's title that names the folder or the file and says why,
    // the technical line as details, and no file written.
    void expectEverySaveSaid(Folder where)
    {
        enum class Window : uint8_t { Settings, Manager };
        const struct {
            const char* label;
            Window window;
            int32_t bankItem;  // the Preset Manager's bank row chosen
            int32_t presetRow; // its preset row chosen, -1: none
            const char* button;
            const char* file;
            const char* title;
            const char* type;
        } saves[] = {
            {"the colour scheme", Window::Settings, -1, -1, kSchemeSave, "scheme.ccf", "Preset Not Saved", "preset"},
            {"a bank of the user's", Window::Manager, kUserBankItem, -1, kBankSave, "mine.cbf", "Bank Not Saved",
             "bank"},
            {"the session's bank", Window::Manager, kSessionBankItem, -1, kBankSave, "session.cbf", "Bank Not Saved",
             "bank"},
            {"a preset of the user's", Window::Manager, kUserBankItem, 0, kPresetSave, "mine.cpf",
             "Preset Not Saved", "preset"},
            {"a preset of the session's", Window::Manager, kSessionBankItem, 0, kPresetSave, "session.cpf",
             "Preset Not Saved", "preset"},
        };
        ASSERT_OK(test::writeSharedBanks({{"My Bank", 2}}));
        const std::string into = folder() + (where == Folder::Missing ? "/gone" : std::string("/") + kReadOnly);
        if (where == Folder::ReadOnly) {
            std::filesystem::create_directories(into);
            ASSERT_EQ(::chmod(into.c_str(), 0555), 0);
        }
        for (const auto& s : saves) {
            SCOPED_TRACE(s.label);
            const bool settings = s.window == Window::Settings;
            const std::string window = settings ? editor().openWindow(kInfoTitle, kInfoButton)
                                                : editor().openWindow(kPresetsTitle, kPresetsButton);
            ASSERT_FALSE(window.empty());
            editor().settle(12);
            if (!settings) {
                editor().click(editor().listRow(window + kBankList, s.bankItem));
                editor().settle(6);
                if (s.presetRow >= 0) {
                    editor().click(editor().listRow(window + kPresetList, s.presetRow));
                    editor().settle(6);
                }
            }
            const std::string path = into + "/" + s.file;
            editor().answerFileDialog(path);
            editor().click(editor().centre(window + s.button));
            editor().settleUntil([] { return !editor().modalWindow().empty(); }, kModalOpenTicks);
            const std::string error = editor().modalWindow();
            ASSERT_FALSE(error.empty()) << "nothing was said";
            EXPECT_EQ(editor().attr(error, "title"), s.title);
            const std::string text = editor().text(error + kMessage);
            const std::string file = std::string("the ") + s.type + " file \"" + s.file + "\"";
            const std::string words = where == Folder::Missing
                ? "The folder \"" + into + "\" does not exist: " + file + " could not be saved there."
                : "You have no permission to save \"" + std::string(s.file) + "\" in the folder \"" + into + "\".";
            EXPECT_NE(text.find(words), std::string::npos) << text;
            EXPECT_NE(text.find("\n\nDetails: "), std::string::npos) << text;
            editor().savePicture(std::string("save-refused-") + (where == Folder::Missing ? "missing-" : "read-only-") +
                                 s.file, error);
            editor().closeAsCloseButton(error);
            editor().settle(6);
            EXPECT_TRUE(editor().modalWindow().empty()) << "said twice";
            EXPECT_FALSE(std::filesystem::exists(path)) << "a file was left";
            editor().closeAsCloseButton(window);
            editor().forgetClosedWindows();
        }
    }

    void SetUp() override
    {
        ModalWindowsJourney::SetUp();
        std::filesystem::create_directories(folder());
    }
    void TearDown() override
    {
        ::chmod((folder() + "/" + kReadOnly).c_str(), 0755);
        ASSERT_OK(test::writeSharedBanks({}));
        CAppData::writeString(CAppData::local(), CString("preset-manager-selection"), CString(), nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder(), ignored);
        ModalWindowsJourney::TearDown();
    }
};

TEST_F(PresetFileErrorsJourney, TheErrorWindowNamesTheFileAndSaysWhatIsWrong)
{
    ASSERT_OK(test::writeSharedBanks({{"My Bank", 2}}));
    const std::string good = goodBank();
    ASSERT_GT(good.size(), kHeadBytes + 16);
    std::string flipped = good;
    flipped[kHeadBytes + (good.size() - kHeadBytes) / 2] ^= 0x5A;
    const struct {
        const char* label;
        const char* button;
        std::function<std::string()> file;
        const char* title;
        const char* words;
    } rows[] = {
        {"a damaged bank", kBankLoad, [&] { return writeFile("damaged.cbf", flipped); }, "Bank Not Loaded",
         "The bank file \"damaged.cbf\" is damaged"},
        {"a bank cut short", kBankLoad,
         [&] { return writeFile("cut.cbf", good.substr(0, good.size() / 2)); }, "Bank Not Loaded",
         "The bank file \"cut.cbf\" is incomplete"},
        {"a text file", kBankLoad, [] { return writeFile("text.cbf", "not what it claims to be\n"); },
         "Bank Not Loaded", "\"text.cbf\" is not a bank file"},
        {"a save into a missing folder", kBankSave, [] { return folder() + "/gone/saved.cbf"; },
         "Bank Not Saved", "The folder \"" },
    };
    const std::string manager = editor().openWindow(kPresetsTitle, kPresetsButton);
    ASSERT_FALSE(manager.empty());
    editor().settle(12);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        editor().click(editor().listRow(manager + kBankList, kUserBankItem));
        editor().settle(6);
        const std::string path = r.file();
        editor().answerFileDialog(path);
        editor().click(editor().centre(manager + r.button));
        editor().settleUntil([] { return !editor().modalWindow().empty(); }, kModalOpenTicks);
        const std::string error = editor().modalWindow();
        ASSERT_FALSE(error.empty()) << "no error window";
        EXPECT_EQ(editor().attr(error, "title"), r.title);
        const std::string text = editor().text(error + kMessage);
        EXPECT_NE(text.find(r.words), std::string::npos) << text;
        // The technical line stays, as details.
        EXPECT_NE(text.find("\n\nDetails: "), std::string::npos) << text;
        if (std::string(r.button) == kBankSave) {
            EXPECT_NE(text.find("/gone\" does not exist"), std::string::npos) << text;
        }
        editor().savePicture(std::string("bank-file-error-") + r.label, error);
        editor().closeAsCloseButton(error);
    }
}

TEST_F(PresetFileErrorsJourney, EverySaveIntoAMissingFolderIsSaid)
{
    expectEverySaveSaid(Folder::Missing);
}

// Run as a user the folder's permissions hold for, also when the suite
// runs as root.
TEST_F(PresetFileErrorsJourney, EverySaveIntoAFolderTheUserMayNotWriteIsSaid)
{
    ZEL_RUN_UNPRIVILEGED();
    expectEverySaveSaid(Folder::ReadOnly);
}

} // namespace
