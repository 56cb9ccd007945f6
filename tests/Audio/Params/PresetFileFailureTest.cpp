// What a bank file that cannot be read or written tells about itself: the
// error record's kind, from which the editor words its message. The files
// are a fixture bank damaged by the test, in a folder of its own.
#include "Audio/RegistryRecords.h"

#include "Core/CFileWriter.h"
#include "support/UnprivilegedRun.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace zel;
using namespace zel::test;

namespace {

using Kind = CError::Kind;
namespace fs = std::filesystem;

// [id][size][head check] before the compressed data.
constexpr size_t kHeadBytes = 12;

// Turns a kind into its enumerator's name, so that a failed comparison prints words and one
// expected string can also be "read" or "written", which are no kinds at all.
std::string kindName(Kind kind)
{
    switch (kind) {
    case Kind::Unknown: return "Unknown";
    case Kind::NotFound: return "NotFound";
    case Kind::NoFolder: return "NoFolder";
    case Kind::NoPermission: return "NoPermission";
    case Kind::Incomplete: return "Incomplete";
    case Kind::Damaged: return "Damaged";
    case Kind::WrongType: return "WrongType";
    case Kind::DiskFull: return "DiskFull";
    case Kind::Busy: return "Busy";
    case Kind::Unreadable: return "Unreadable";
    case Kind::TooLarge: return "TooLarge";
    }
    // Reached by a value none of the cases names. No expected string is "?", so such a kind fails
    // its test.
    return "?";
}

class PresetFileFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        // The fallback pointer belongs to a temporary path that lives until the end of this
        // statement, by which time the joined path holds its own copy.
        folder = fs::path(config != nullptr ? config : fs::temp_directory_path().c_str()) / "preset-file-failure";
        fs::create_directories(folder);
        std::ifstream in(test::inputFolder(ZEL_TEST_PRESETS) + "/ThreePrograms.cbf", std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A fixture that could not be opened leaves `good` empty and stops the test here. The
        // length also keeps the damages apart: the shortest bank let through has 29 bytes, and
        // half of it, 14, still ends past the 12-byte head.
        ASSERT_GT(good.size(), kHeadBytes + 16);
    }
    void TearDown() override
    {
        std::error_code ignored;
        // A test may have taken rights away, and entries can only be removed from a folder that is
        // writable. The overloads taking an error code keep a failed cleanup from throwing.
        fs::permissions(folder, fs::perms::owner_all, ignored);
        fs::remove_all(folder, ignored);
    }
    std::string write(const std::string& name, const std::string& bytes) const
    {
        const fs::path path = folder / name;
        // The stream is a temporary, flushed and closed at the end of this statement, so the bytes
        // are in the file before its path is handed out.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path.string();
    }
    // The kind of the record reading the bank at `path` gives; "read" when
    // it reads.
    static std::string readKind(const std::string& path)
    {
        CAudioPresetBank bank;
        CError* err = bank.readResource(CString(path.c_str()));
        const std::string kind = err != nullptr ? kindName(err->kind) : "read";
        CError::release(err);
        return kind;
    }
    static std::string writeKind(const std::string& path)
    {
        // Opens and closes without writing anything, so the kind is that of the open or, if that
        // went well, of the close.
        CFileWriter file;
        CError* err = file.open(CString(path.c_str()), /*append=*/false);
        // After a failed open the record that abandon() gives is released unread, and `err` stays
        // the open's own.
        if (err == nullptr)
            err = file.close();
        else
            CError::release(file.abandon());
        const std::string kind = err != nullptr ? kindName(err->kind) : "written";
        CError::release(err);
        return kind;
    }
    fs::path folder;
    std::string good;
};

TEST_F(PresetFileFailure, EachDamageOfABankFileReadsAsItsKind)
{
    std::string flipped = good;
    // Changes the middle of the compressed data: in a bank of 112 bytes, byte 12 + 100 / 2 = 62.
    // An XOR with a nonzero value changes the byte whatever it held.
    flipped[kHeadBytes + (good.size() - kHeadBytes) / 2] ^= 0x5A;
    std::string resized = good;
    // Touches the size after the id and leaves the id alone, so the file is still known as a bank
    // and reads as Damaged, not WrongType.
    resized[4] ^= 0x01;
    std::string preset;
    {
        std::ifstream in(fixturePath("MyDefault.cpf"), std::ios::binary);
        preset.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Each row makes its file only when its turn comes. The lambdas hold references to the strings
    // above, which outlive the loop.
    const struct {
        const char* label;
        std::function<std::string()> file;
        const char* kind;
    } rows[] = {
        {"the whole file", [&] { return write("good.cbf", good); }, "read"},
        {"cut in the compressed data", [&] { return write("cut.cbf", good.substr(0, good.size() / 2)); }, "Incomplete"},
        {"cut in the head", [&] { return write("head.cbf", good.substr(0, 6)); }, "Incomplete"},
        {"empty", [&] { return write("empty.cbf", std::string()); }, "Incomplete"},
        {"a byte of the compressed data changed", [&] { return write("flipped.cbf", flipped); }, "Damaged"},
        {"the stated size changed", [&] { return write("resized.cbf", resized); }, "Damaged"},
        {"a text file", [&] { return write("text.cbf", "not what it claims to be\n"); }, "WrongType"},
        {"a preset file", [&] { return write("preset.cbf", preset); }, "WrongType"},
        {"no such file", [&] { return (folder / "none.cbf").string(); }, "NotFound"},
        {"no such folder", [&] { return (folder / "gone" / "x.cbf").string(); }, "NoFolder"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(readKind(r.file()), r.kind);
    }
}

TEST_F(PresetFileFailure, ASaveTellsAMissingFolderFromAnyOtherFailure)
{
    EXPECT_EQ(writeKind((folder / "new.cbf").string()), "written");
    EXPECT_EQ(writeKind((folder / "gone" / "x.cbf").string()), "NoFolder");
    // A folder where a file is.
    write("plain", "x");
    // The parent exists but is no folder, which the system reports differently from a missing one;
    // both must give NoFolder.
    EXPECT_EQ(writeKind((folder / "plain" / "x.cbf").string()), "NoFolder");
}

// The refusals as the system reports them, whoever runs the test.
TEST_F(PresetFileFailure, TheErrnoOfAFailedOpenGivesItsKind)
{
    // Nothing is created at either path. They differ in whether the folder around the file exists,
    // which is what splits ENOENT into NotFound and NoFolder.
    const std::string existing = (folder / "here.cbf").string();
    const std::string missingFolder = (folder / "gone" / "x.cbf").string();
    const struct {
        int errnoValue;
        const std::string& path;
        Kind kind;
    } rows[] = {
        {EACCES, existing, Kind::NoPermission}, {EPERM, existing, Kind::NoPermission},
        {EROFS, existing, Kind::NoPermission},  {ENOTDIR, existing, Kind::NoFolder},
        {ENOENT, existing, Kind::NotFound},     {ENOENT, missingFolder, Kind::NoFolder},
        {ENOSPC, existing, Kind::DiskFull},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.errnoValue) + " " + r.path);
        EXPECT_EQ(kindName(CError::kindOfOpenFailure(r.errnoValue, r.path.c_str())), kindName(r.kind));
    }
}

// Whoever runs the suite: as root, in a child process of an unprivileged
// user.
TEST_F(PresetFileFailure, RefusedAccessReadsAsNoPermission)
{
    ZEL_RUN_UNPRIVILEGED();
    const std::string readable = write("locked.cbf", good);
    // Locked only after writing, as the test needs the bytes in place first.
    fs::permissions(readable, fs::perms::none);
    EXPECT_EQ(readKind(readable), "NoPermission");
    const fs::path closed = folder / "closed";
    fs::create_directories(closed);
    // The folder can still be listed and entered, so what is refused is creating the file in it.
    // It stays empty, and TearDown can remove it without giving its rights back.
    fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(writeKind((closed / "x.cbf").string()), "NoPermission");
}

} // namespace
