// The preset manager's error window for a bank file it cannot load or save,
// as the user meets it: the window names the file and says in plain words
// what is wrong (damaged, incomplete, not a bank file, the folder does not
// exist), the technical line kept as its details, under the title the
// command gives. The damaged files are a good bank damaged by the test.

#include "Journey/ModalWindowsJourney.h"

#include "Audio/Params/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CCompressedBlock.h"
#include "Core/CFileWriter.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/SharedBankFixture.h"
#include "support/ZelTest.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

using namespace zel;
using namespace zel::test::journey;

namespace {

const std::string kBankList = ".c.banks.frame.list";
constexpr char kBankSave[] = ".c.banks.buttons.save";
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
    void SetUp() override
    {
        ModalWindowsJourney::SetUp();
        std::filesystem::create_directories(folder());
    }
    void TearDown() override
    {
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

} // namespace
