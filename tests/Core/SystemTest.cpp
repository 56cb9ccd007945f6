/*
 * Tests for the static CSystem helpers: path text, file name filters, GUID parsing, the file
 * system, error reports and the clipboard. The path tests mostly run tables of input and expected
 * text, while the file tests work on real entries in a fresh folder whose path is kept in `root`.
 * Errors come back as owned CError pointers that a test must release or hand to a reporting call
 * that releases them and nulls the pointer. The clipboard tests swap the process-wide CClipboard
 * instance and put the old one back afterwards. HOME and XDG_CONFIG_HOME must be set before these
 * tests run, since their values go straight into std::string.
 */
#include "Core/CSystem.h"
#include "Platform/CClipboard.h"
#include "support/LogCapture.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace zel {
namespace {

using test::errorLines;
using test::LogCapture;

// Lets tests write non-ASCII text as U"" literals. The length is passed explicitly, so a zero
// inside the view would not end the text here.
CString wide(std::u32string_view text)
{
    return CString::fromCodePoints(reinterpret_cast<const uint32_t*>(text.data()), uint32_t(text.size()));
}

TEST(SystemPaths, AbsolutePath)
{
    // Relative cases expect this prefix, and the check on its final "/" matters because the table
    // appends "a/c" to it directly.
    const std::string cwd = CSystem::getCurrentFolder().toStdString();
    ASSERT_FALSE(cwd.empty());
    EXPECT_EQ(cwd.back(), '/');
    struct Case {
        const char* path;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"/x/./y", "/x/y"},
        {"/x/././y", "/x/y"},
        {"/x/../../y", "/y"},
        {"/../y", "/y"},
        {"/x/y/../z", "/x/z"},
        {"\\x\\..\\y", "/y"},
        {"/x/..", "/x/.."}, // a trailing "/.." stays
        {"/x/.", "/x/."},
        {"a/b/../c", cwd + "a/c"},
        {"a\\b\\..\\c", cwd + "a/c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSystem::getAbsolutePath(c.path).toStdString(), c.expected) << c.path;

    // Repeats the ".." case with characters above U+00FF, so a version that narrowed them to bytes
    // would fail.
    CString wideResult = CSystem::getAbsolutePath(wide(U"/\u0416/../\u0436"));
    EXPECT_TRUE(wideResult == wide(U"/\u0436"));
}

TEST(SystemPaths, NormalizePath)
{
    // The table fixes several rules at once. A path without a drive gains a leading "/", and a
    // drive gets one after its colon, as in "C:x" to "C:/x". Runs of slashes and backslashes
    // shrink to one "/". Blanks go only before the first slash: "x y/z" gives "/xy/z", but " \t/a
    // b" keeps the blank in "/a b".
    struct Case {
        const char* path;
        bool trailing;
        const char* expected;
    } cases[] = {
        {"", false, "/"},           {"", true, "/"},           {"a//b", false, "/a/b"},    {"a\\/\\b", false, "/a/b"},
        {"/a/", false, "/a/"},      {"C:x", false, "C:/x"},    {"C:", false, "C:/"},       {"C:/x", false, "C:/x"},
        {"C:\\\\x", false, "C:/x"}, {"x y/z", false, "/xy/z"}, {" \t/a b", false, "/a b"}, {"/a", true, "/a/"},
        {"/a/", true, "/a/"},       {"   ", false, "/"},
    };
    for (const Case& c : cases) {
        // normalizePath rewrites its argument in place, so each case needs its own string.
        CString path(c.path);
        CSystem::normalizePath(path, c.trailing);
        EXPECT_EQ(path.toStdString(), c.expected) << '"' << c.path << '"';
    }
    CString w = wide(U"\u0416\\\\x");
    CSystem::normalizePath(w, true);
    EXPECT_TRUE(w == wide(U"/\u0416/x/"));
}

TEST(SystemPaths, FileExtensionAndNativePath)
{
    EXPECT_EQ(CSystem::getFileExtension("a.tar.GZ"), "gz");
    EXPECT_EQ(CSystem::getFileExtension("a"), "");
    EXPECT_EQ(CSystem::getFileExtension("a."), "");
    EXPECT_EQ(CSystem::getFileExtension(".CPF"), "cpf");

    // Backslashes become slashes; code points UTF-8 cannot carry are skipped.
    const uint32_t units[] = {'a', '\\', 0xD800, 0xE9, 0x110000, '/', 0x1F600};
    // Of the seven units, the surrogate 0xD800 and the out-of-range 0x110000 drop out. The other
    // five take 1+1+2+1+4 = 9 bytes, and the buffer's size also counts a closing zero, which makes
    // 10.
    CBuffer native = CSystem::getNativePath(CString::fromCodePoints(units, 7));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(native.data()), native.size()),
              std::string("a/\xC3\xA9/\xF0\x9F\x98\x80", 9) + '\0');
}

TEST(SystemPaths, FileNameMatching)
{
    // An empty include list admits every name, and an empty exclude list rejects none.
    CStringArray none, cpf, upper, excludeB;
    cpf.add("*.cpf");
    upper.add("*.CPF");
    excludeB.add("b*");
    EXPECT_TRUE(CSystem::matchFileName("Preset.CPF", cpf, none));
    // Matching is not symmetric in case: the name "Preset.CPF" fits "*.cpf" but not "*.CPF".
    // Patterns therefore have to be written in lower case.
    EXPECT_FALSE(CSystem::matchFileName("Preset.CPF", upper, none));
    EXPECT_TRUE(CSystem::matchFileName("anything", none, none));
    EXPECT_FALSE(CSystem::matchFileName("Bank.cpf", cpf, excludeB)); // exclusion wins
    EXPECT_FALSE(CSystem::matchFileName("a.cbf", cpf, excludeB));
}

TEST(SystemPaths, ParseGuid)
{
    uint8_t out[16];
    // The filler makes the zero count below meaningful: all 16 bytes must be cleared even when the
    // text is too short to parse.
    std::memset(out, 0xAA, sizeof out);
    EXPECT_FALSE(CSystem::parseGUID("0123456789ABCDEF0123456789ABCDEF012", out)); // 35 characters
    EXPECT_EQ(std::count(out, out + 16, 0), 16);

    // Separator positions are not examined; bytes come out in text order.
    ASSERT_TRUE(CSystem::parseGUID("01234567x89aBxCDEFx0011x22334455eeFF trailing", out));
    const uint8_t expected[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                  0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0xEE, 0xFF};
    EXPECT_EQ(std::memcmp(out, expected, 16), 0);

    // A bad digit stops the reading; what was read stays.
    EXPECT_FALSE(CSystem::parseGUID("012g4567-89ab-cdef-0011-223344556677", out));
    // "01" gives the first byte. In "2g" the 2 is already stored as the high half when g fails,
    // hence 0x20. Byte 2 held 0x45 from the previous call, so its zero shows that the output is
    // cleared at each call.
    EXPECT_EQ(out[0], 0x01);
    EXPECT_EQ(out[1], 0x20);
    EXPECT_EQ(out[2], 0x00);
}

TEST(SystemPaths, BundlePathOfTheTestProgram)
{
    char exe[4096];
    // readlink writes no terminating zero, so one byte is held back for the one added below.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    CSystem::getBundlePath();
    std::string path = CSystem::appPath().toStdString();
    EXPECT_EQ(path, exe);
    EXPECT_EQ(CSystem::appFolder().toStdString(), path.substr(0, path.rfind('/') + 1));
}

TEST(SystemPaths, PreferencesFolders)
{
    EXPECT_EQ(CSystem::getPreferencesFolder().toStdString(), std::string(std::getenv("XDG_CONFIG_HOME")) + "/");
    EXPECT_EQ(CSystem::getLocalPreferencesFolder(), "/etc/xdg/");
}

// A fresh folder below the test home for each test.
class SystemFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters inside this string, so afterwards `pattern` holds the
        // real folder name.
        std::string pattern = std::string(std::getenv("HOME")) + "/files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // The final "/" is relied on by the helpers, which append relative names without a
        // separator.
        root = pattern + "/";
    }
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the next line of a test runs. Missing parent folders are not created.
    void write(const std::string& relative, const char* text = "x") { std::ofstream(root + relative) << text; }
    // Sets access and modification time alike. A failed assertion here leaves only this helper;
    // the calling test goes on.
    void setTime(const std::string& relative, time_t seconds, long micros = 0)
    {
        struct timeval times[2] = {{seconds, micros}, {seconds, micros}};
        ASSERT_EQ(::utimes((root + relative).c_str(), times), 0);
    }
    CString at(const std::string& relative) const { return CString::fromUtf8(root + relative); }
    // Turns full-path keys into names relative to `root` and marks folders. Keys must start with
    // `root`, because its length is cut off unchecked. The sorted set makes comparisons
    // independent of the map's order.
    std::set<std::string> keys(const CSystem::CFileMap& files)
    {
        std::set<std::string> out;
        for (const auto& node : files)
            out.insert(node.key.toStdString().substr(root.size()) + (node.value.isFolder ? " (folder)" : ""));
        return out;
    }

    std::string root;
};

TEST_F(SystemFiles, ExistenceAndTimes)
{
    write("f");
    ASSERT_EQ(::mkdir((root + "d").c_str(), 0755), 0);
    // The empty path counts as existing, both as a file and as a folder.
    EXPECT_TRUE(CSystem::isFileExisting(""));
    EXPECT_TRUE(CSystem::isFolderExisting(""));
    EXPECT_TRUE(CSystem::isFileExisting(at("f")));
    // isFileExisting asks only whether something is there, so a folder passes; isFolderExisting is
    // the stricter of the two.
    EXPECT_TRUE(CSystem::isFileExisting(at("d")));
    EXPECT_FALSE(CSystem::isFileExisting(at("missing")));
    EXPECT_TRUE(CSystem::isFolderExisting(at("d")));
    EXPECT_FALSE(CSystem::isFolderExisting(at("f")));

    // An unlikely start value shows that a failed getFileTime leaves the output untouched.
    int64_t t = -7;
    EXPECT_FALSE(CSystem::getFileTime(at("missing"), t));
    EXPECT_EQ(t, -7);
    setTime("f", 1000000, 100);
    EXPECT_TRUE(CSystem::getFileTime(at("f"), t));
    EXPECT_EQ(t, 1000000);

    write("g");
    // The two times differ by 899900 microseconds, yet neither file counts as older because only
    // whole seconds are compared.
    setTime("g", 1000000, 900000); // the same second
    EXPECT_FALSE(CSystem::isFileOlder(at("f"), at("g")));
    setTime("g", 1000001);
    EXPECT_TRUE(CSystem::isFileOlder(at("f"), at("g")));
    EXPECT_FALSE(CSystem::isFileOlder(at("g"), at("f")));
    // A missing file on either side gives true, so the answer alone does not prove that both files
    // exist.
    EXPECT_TRUE(CSystem::isFileOlder(at("missing"), at("f")));
    EXPECT_TRUE(CSystem::isFileOlder(at("f"), at("missing")));
}

TEST_F(SystemFiles, MakeRemoveAndRename)
{
    EXPECT_FALSE(CSystem::makeFolders(""));
    EXPECT_TRUE(CSystem::makeFolders(at("a/b\\c")));
    EXPECT_TRUE(CSystem::isFolderExisting(at("a/b/c")));
    EXPECT_TRUE(CSystem::makeFolders(at("a/b/c/"))); // all there already

    // A drive-like segment gets its "/" at once and is made like any folder.
    EXPECT_TRUE(CSystem::makeFolders(at("C:\\x")));
    EXPECT_TRUE(CSystem::isFolderExisting(at("C:/x")));

    // A file in the way stops the walk.
    write("file");
    // "file" is a plain file, so no folder can be made below it.
    EXPECT_FALSE(CSystem::makeFolders(at("file/sub")));

    EXPECT_TRUE(CSystem::renameFile(at("file"), at("a/moved")));
    EXPECT_FALSE(CSystem::isFileExisting(at("file")));
    EXPECT_TRUE(CSystem::removeFile(at("a/moved")));
    EXPECT_FALSE(CSystem::removeFile(at("a/moved")));
    EXPECT_FALSE(CSystem::removeFolder(at("a/b"))); // not empty
    EXPECT_TRUE(CSystem::removeFolder(at("a/b/c")));
}

TEST_F(SystemFiles, CollectFiles)
{
    write("a.cpf");
    write("B.CPF");
    write("notes.txt");
    write(".hidden.cpf");
    ASSERT_EQ(::mkdir((root + "sub").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root + ".git").c_str(), 0755), 0);
    write("sub/c.cpf");
    write(".git/d.cpf");
    // The link is named to match "*.cpf" although it points to a folder, and the pipe below
    // matches too. This separates the checks on entry kind from those on names.
    ASSERT_EQ(::symlink((root + "sub").c_str(), (root + "link.cpf").c_str()), 0);
    ASSERT_EQ(::mkfifo((root + "pipe.cpf").c_str(), 0644), 0);

    CStringArray include, exclude, none;
    include.add("*.cpf");
    exclude.add("b*");

    CSystem::CFileMap files;
    // Not recursive: subfolders are ignored even with includeFolders.
    ASSERT_OK(CSystem::collectFiles(CString::fromUtf8(root), false, true, files, include, exclude));
    // "B.CPF" falls to the exclude pattern "b*", ".hidden.cpf" to its leading dot, and the pipe to
    // its kind.
    EXPECT_EQ(keys(files), (std::set<std::string>{"a.cpf", "link.cpf"}));
    EXPECT_TRUE(files.find(at("a.cpf"))->value.name == "a.cpf");

    files.clear();
    // The folder may lack its final "/"; links are listed as files, never followed.
    std::string noSlash = root.substr(0, root.size() - 1);
    ASSERT_OK(CSystem::collectFiles(CString::fromUtf8(noSlash), true, true, files, none, none));
    // ".git" is not entered either, so its "d.cpf" is missing along with the folder itself.
    EXPECT_EQ(keys(files),
              (std::set<std::string>{"a.cpf", "B.CPF", "notes.txt", "link.cpf", "sub (folder)", "sub/c.cpf"}));
    EXPECT_TRUE(files.find(at("sub"))->value.name == "sub");

    files.clear();
    ASSERT_OK(CSystem::collectFiles(CString::fromUtf8(root), true, false, files, include, none));
    // "sub/c.cpf" is found although "sub" does not match "*.cpf" and folders are not listed:
    // neither setting stops the descent.
    EXPECT_EQ(keys(files), (std::set<std::string>{"a.cpf", "B.CPF", "link.cpf", "sub/c.cpf"}));
}

TEST_F(SystemFiles, CollectFilesErrorsAndTheCurrentFolder)
{
    CSystem::CFileMap files;
    CStringArray none;
    CError* e = CSystem::collectFiles(at("missing"), false, false, files, none, none);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(errorLines(e)[0], "Folder '" + root + "missing/' cannot be opened");
    // Comparing only the start leaves the source line number out, so edits to CSystem do not break
    // the test.
    EXPECT_EQ(errorLines(e)[1].rfind("Core/CSystem( ", 0), 0u);
    CError::release(e);

    // An unreadable subfolder ends the listing with the error passed on.
    write("a");
    // The superuser can read a folder whatever its mode, so the failure cannot be provoked when
    // running as root.
    if (::geteuid() != 0) {
        ASSERT_EQ(::mkdir((root + "locked").c_str(), 0), 0);
        e = CSystem::collectFiles(CString::fromUtf8(root), true, false, files, none, none);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(errorLines(e)[0], "Folder '" + root + "locked/' cannot be opened");
        // A new error has two lines, its text and one location; the third was added as the error
        // was passed up.
        EXPECT_EQ(errorLines(e).size(), 3u);
        CError::release(e);
        ::chmod((root + "locked").c_str(), 0755);
    }

    // The empty folder text lists "./".
    char saved[4096];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(::chdir(root.c_str()), 0);
    write("here.txt");
    files.clear();
    e = CSystem::collectFiles("", false, false, files, none, none);
    // The current folder belongs to the whole process, so it is restored before the result is
    // checked; a failed assertion returns at once and would leave later tests in the wrong folder.
    ASSERT_EQ(::chdir(saved), 0);
    ASSERT_EQ(e, nullptr);
    ASSERT_EQ(files.count(), 2u);
    // Directory reading promises no order, so this relies on the map sorting its keys.
    EXPECT_TRUE(files.first()->key == "./a");
}

TEST_F(SystemFiles, EntryKindLooksUpUnknownTypes)
{
    write("f");
    ASSERT_EQ(::mkdir((root + "d").c_str(), 0755), 0);
    ASSERT_EQ(::symlink((root + "d").c_str(), (root + "l").c_str()), 0);
    ASSERT_EQ(::mkfifo((root + "p").c_str(), 0644), 0);
    using K = CSystem::EntryKind;
    EXPECT_EQ(CSystem::entryKind(DT_UNKNOWN, (root + "f").c_str()), K::kFile);
    EXPECT_EQ(CSystem::entryKind(DT_UNKNOWN, (root + "d").c_str()), K::kFolder);
    // A link to a folder counts as a file, so the lookup must examine the link itself rather than
    // its destination.
    EXPECT_EQ(CSystem::entryKind(DT_UNKNOWN, (root + "l").c_str()), K::kFile);
    EXPECT_EQ(CSystem::entryKind(DT_UNKNOWN, (root + "p").c_str()), K::kOther);
    EXPECT_EQ(CSystem::entryKind(DT_UNKNOWN, (root + "missing").c_str()), K::kOther);
    // Known types need no lookup; devices are neither files nor folders.
    EXPECT_EQ(CSystem::entryKind(DT_LNK, nullptr), K::kFile);
    // The null path shows that a known type is decided without touching the path.
    EXPECT_EQ(CSystem::entryKind(DT_BLK, nullptr), K::kOther);
    EXPECT_EQ(CSystem::entryKind(DT_SOCK, nullptr), K::kOther);
}

TEST(SystemReports, ErrorAlertLogsAndReleases)
{
    LogCapture log;
    // Both a null argument and a pointer to a null error are accepted and log nothing.
    CSystem::showErrorAlert(nullptr);
    CError* none = nullptr;
    CSystem::showErrorAlert(&none);
    EXPECT_TRUE(log.texts.empty());

    CError* e = CError::add(nullptr, "/s/Sources/Core/CThing.cpp", 5, CString::empty(), "@zelstr_X_y_Z Broken %1.",
                            CString("part"));
    CSystem::showErrorAlert(&e);
    EXPECT_EQ(e, nullptr);
    // The leading "@zelstr_" tag is removed, %1 is filled in, and the source path shrinks to the
    // part after "Sources/" without its extension.
    EXPECT_EQ(log.texts, (std::vector<std::string>{"Broken part.", "Core/CThing( 5 )"}));

    log.texts.clear();
    // The alert is answered with true at once, and its button texts do not reach the log.
    EXPECT_TRUE(CSystem::showAlert("Title", "Question?", "Yes", "No"));
    CSystem::showNotice("Note", "Text", 1);
    EXPECT_EQ(log.texts, (std::vector<std::string>{"Title: Question?", "Note: Text"}));
}

TEST(SystemReports, PrintAndTakeErrorText)
{
    CError* none = nullptr;
    EXPECT_TRUE(CSystem::takeErrorText(&none).isEmpty());
    CError* e = CError::add(nullptr, "/s/Sources/Core/CThing.cpp", 5, CString::empty(), "@zelstr_X_y_Z Broken.");
    EXPECT_EQ(CSystem::takeErrorText(&e), "Broken.\nCore/CThing( 5 )\n");
    EXPECT_EQ(e, nullptr);

    e = CError::add(nullptr, "/s/Sources/Core/CThing.cpp", 6, CString::empty(), "@zelstr_X_y_Z Printed.");
    ::testing::internal::CaptureStdout();
    CSystem::printError(&e);
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(e, nullptr);
    // Searches for the message only, leaving the rest of the printed layout open.
    EXPECT_NE(printed.find("Printed."), std::string::npos);

    // A record whose first line is empty is released without printing.
    e = CError::add(nullptr, "/s/Sources/Core/CThing.cpp", 7);
    e->lines[0] = "";
    ::testing::internal::CaptureStdout();
    CSystem::printError(&e);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(e, nullptr);
}

// A clipboard that holds something other than text.
class ImageClipboard : public CClipboard {
public:
    bool getText(std::string&) override { return false; }
    void setText(std::string_view) override {}
};

class SystemClipboard : public ::testing::Test {
protected:
    // Keeps the replaced instance so that TearDown can reinstall it before the `clipboard` member
    // is destroyed.
    void SetUp() override { previous = CClipboard::setInstance(&clipboard); }
    void TearDown() override { CClipboard::setInstance(previous); }
    CProcessClipboard clipboard;
    CClipboard* previous = nullptr;
};

TEST_F(SystemClipboard, TextRoundTripsWithWholeCodePoints)
{
    // The old content proves that the output is emptied even when there is nothing to fetch.
    CString text("stale");
    CSystem::getClipboardText(text);
    EXPECT_TRUE(text.isEmpty()); // nothing on the clipboard

    const uint32_t units[] = {'a', 0xE9, 0x1F600, 'z'};
    CSystem::setClipboardText(CString::fromCodePoints(units, 4));
    std::string raw;
    ASSERT_TRUE(clipboard.getText(raw));
    EXPECT_EQ(raw, "a\xC3\xA9\xF0\x9F\x98\x80z");
    CSystem::getClipboardText(text);
    ASSERT_EQ(text.length(), 4u); // one character above U+FFFF, not two halves
    EXPECT_EQ(text[2], 0x1F600u);

    // Only the part before a zero character is put on the clipboard.
    CSystem::setClipboardText(CString("ab\0cd", 5));
    ASSERT_TRUE(clipboard.getText(raw));
    EXPECT_EQ(raw, "ab");

    // The empty text is a text of its own.
    CSystem::setClipboardText(CString());
    // Success with empty text is distinct from the false that ImageClipboard returns, though
    // getClipboardText gives an empty string for both.
    ASSERT_TRUE(clipboard.getText(raw));
    EXPECT_EQ(raw, "");
    CSystem::getClipboardText(text);
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(SystemClipboard, NoTextGivesAnEmptyString)
{
    ImageClipboard image;
    // TearDown reinstalls `previous` whichever instance is active, so this swap is not undone
    // here. `image` ends with the test body, so nothing may use the clipboard between that point
    // and TearDown.
    CClipboard::setInstance(&image);
    CString text("stale");
    CSystem::getClipboardText(text);
    EXPECT_TRUE(text.isEmpty());
}

} // namespace
} // namespace zel
