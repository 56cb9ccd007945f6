// The text reader and writer on real files, and the profiler list built on
// both.
#include "Core/CFileReader.h"
#include "Core/CFileWriter.h"
#include "Core/CProfilerList.h"
#include "Core/CTextReader.h"
#include "Core/CTextWriter.h"
#include "support/LogCapture.h"
#include "support/ToolRun.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace zel;

namespace {

// Each test works in a directory of its own, so names such as profiler.lst can be used again in
// every test without one seeing another's files.
class TextFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp puts the final name over the X's in place.
        char pattern[] = "/tmp/zel-textfiles-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    // This runs after a failed ASSERT too, since that only returns from the test body.
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::string path(const char* name) const { return dir + "/" + name; }
    static void put(const std::string& file, const std::string& bytes)
    {
        // The stream is a temporary: it is flushed and closed at the end of the statement, so the
        // bytes are on disk when put returns. Binary mode keeps "\r\n" as written.
        std::ofstream(file, std::ios::binary) << bytes;
    }
    static std::string get(const std::string& file) { return test::readFileText(file); }

    std::string dir;
};

// Holds the lock of a file in a child process (record locks belong to a
// process) until released.
class ForeignLock {
public:
    // Two pipes tie the processes together: the child reports over ready whether it got the lock,
    // then blocks on release_ until the destructor writes to it. The constructor returns only
    // after the report, so locked is settled by then.
    explicit ForeignLock(const std::string& file)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0)
            std::abort();
        child_ = ::fork();
        if (child_ == 0) {
            const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0644);
            // F_TLOCK fails at once instead of waiting, and length 0 from the start of the file
            // covers all of it, however long it grows.
            const char ok = fd >= 0 && ::lockf(fd, F_TLOCK, 0) == 0 ? 1 : 0;
            (void)!::write(ready[1], &ok, 1);
            // The lock lasts as long as this process keeps the file open, so the child just waits
            // here; the value of the byte does not matter.
            char c;
            (void)!::read(release_[0], &c, 1);
            ::_exit(0);
        }
        char ok = 0;
        (void)!::read(ready[0], &ok, 1);
        locked = ok == 1;
        ::close(ready[0]);
        ::close(ready[1]);
    }
    // The child's exit drops the lock, and waitpid returns only after that exit, so the file is
    // free again once the destructor is done.
    ~ForeignLock()
    {
        (void)!::write(release_[1], "x", 1);
        ::waitpid(child_, nullptr, 0);
        ::close(release_[0]);
        ::close(release_[1]);
    }
    bool locked = false;

private:
    int release_[2];
    pid_t child_;
};

// Whether another process could take the file's lock now.
bool lockableElsewhere(const std::string& file)
{
    // The probe has to be another process: a process never conflicts with its own record locks,
    // and closing a second descriptor of the file here would drop the very lock being examined.
    // The child does not inherit the lock, and whatever it takes itself ends with its exit.
    const pid_t child = ::fork();
    if (child == 0) {
        // Without O_CREAT a missing file counts as not lockable and is not created by the probe.
        const int fd = ::open(file.c_str(), O_RDWR);
        ::_exit(fd >= 0 && ::lockf(fd, F_TLOCK, 0) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST_F(TextFiles, ReaderTakesTheWholeFile)
{
    // The doubled backslash puts the escape itself into the file. The reader turns \x6C into "l"
    // and stops at "u", which is no hexadecimal digit, so the string becomes "value".
    put(path("in.txt"), "  key = \"va\\x6Cue\" // note\r\n");
    CTextReader reader;
    {
        CFileReader file;
        ASSERT_OK(file.open(CString(path("in.txt").c_str()), false));
        ASSERT_OK(reader.open(file, false, CTextReader::kUtf8));
    } // the file is closed: the text stays
    EXPECT_EQ(reader.fileName().toStdString(), path("in.txt"));
    CString key, value;
    ASSERT_OK(reader.parseId(key, nullptr));
    uint32_t c;
    // parseId leaves the blank after "key" unread, so it is skipped here to reach the "=".
    do
        ASSERT_OK(reader.readChar(c));
    while (c == ' ');
    EXPECT_EQ(c, uint32_t('='));
    ASSERT_OK(reader.parseStr(value, nullptr, false));
    EXPECT_EQ(key, "key");
    EXPECT_EQ(value, "value");
    // Neither the comment nor the line end after it delivers a character, so the next result is 0,
    // the end of the text.
    ASSERT_OK(reader.readChar(c));
    EXPECT_EQ(c, 0u);

    CTextReader unopened;
    CFileReader closed;
    EXPECT_ANY_ERROR(unopened.open(closed, false, 0));
}

TEST_F(TextFiles, WriterLines)
{
    const std::string file = path("out.txt");
    {
        CTextWriter writer;
        ASSERT_OK(writer.open(CString(file.c_str())));
        ASSERT_OK(writer.writeLine(CString(), false)); // nothing
        ASSERT_OK(writer.writeLine(CString(), true));  // a line feed
        ASSERT_OK(writer.writeLine(CString::fromUtf8("\xe2\x82\xac 5"), true));
        ASSERT_OK(writer.writeLine("caf\xe9", false)); // 8-bit text, code points to 255
        ASSERT_OK(writer.close(false));
    }
    // In order: nothing, a bare line feed, the euro line with its UTF-8 bytes unchanged, and "caf"
    // followed by code point E9, which is written as the two bytes C3 A9.
    EXPECT_EQ(get(file), "\n\xe2\x82\xac 5\ncaf\xc3\xa9");

    {
        CTextWriter writer;
        ASSERT_OK(writer.open(CString(file.c_str()))); // rewrites
        ASSERT_OK(writer.writeLine("pending", true));
    } // destroyed with pending output: it is written
    EXPECT_EQ(get(file), "pending\n");

    CTextWriter writer;
    EXPECT_ANY_ERROR(writer.open(CString((dir + "/missing/x.txt").c_str())));
    CFileReader notOpen;
    EXPECT_ANY_ERROR(writer.inherit(notOpen));
}

TEST_F(TextFiles, WriterRewritesAnInheritedFileInPlace)
{
    const std::string file = path("shared.txt");
    put(file, "a long first version\nof the file\n");
    CFileReader reader;
    ASSERT_OK(reader.open(CString(file.c_str()), true));
    char old[64];
    uint32_t n = sizeof old;
    // The 33 bytes fit into the buffer and leave the file position at the end. The writer must
    // therefore go back to the start, and the 27 bytes behind the new "short\n" must be gone
    // afterwards.
    ASSERT_OK(reader.readPartial(old, n)); // read to the end
    bool locked = false;
    ASSERT_OK(reader.lock(locked, 0, 10));
    ASSERT_TRUE(locked);

    CTextWriter writer;
    ASSERT_OK(writer.inherit(reader));
    ASSERT_OK(writer.writeLine("short", true));
    EXPECT_FALSE(lockableElsewhere(file)); // the lock went with the file
    ASSERT_OK(writer.close(true));
    EXPECT_EQ(get(file), "short\n");
    EXPECT_TRUE(lockableElsewhere(file));
}

TEST_F(TextFiles, ProfilerListNumbersNames)
{
    const CString file(path("profiler.lst").c_str());
    {
        CProfilerList list(file); // a missing file is created empty
        ASSERT_OK(list.open(0));
        // An empty list has -1 as its highest id, which makes 0 the first id given out.
        EXPECT_EQ(list.maxId(), -1);
        EXPECT_EQ(list.getId("first"), 0);
        // Asking again for a known name returns its id and adds nothing.
        EXPECT_EQ(list.getId("first"), 0);
        ASSERT_OK(list.save());
    }
    EXPECT_EQ(get(path("profiler.lst")), "0;first\n");

    // Carriage returns, indentation, further fields and empty lines are read
    // past; the rewrite is shorter than the old file.
    for (int32_t timeout : {-1, 0, 500}) {
        put(path("profiler.lst"), "5;alpha;a comment that goes\r\n\r\n   2;beta\r\n");
        CProfilerList list(file);
        ASSERT_OK(list.open(timeout)) << timeout;
        EXPECT_EQ(list.maxId(), 5);
        EXPECT_EQ(list.getId("alpha"), 5);
        EXPECT_EQ(list.getId("beta"), 2);
        // A new name gets the highest id plus one, here 5 + 1 = 6; the gaps at 3 and 4 are not
        // filled.
        const int32_t fresh = list.getId("<new>");
        EXPECT_EQ(fresh, 6);
        // A negative time-out opens the list without a lock. With 0 or 500 the lock is held from
        // open until save.
        EXPECT_EQ(lockableElsewhere(path("profiler.lst")), timeout < 0) << timeout;
        ASSERT_OK(list.save());
        EXPECT_TRUE(lockableElsewhere(path("profiler.lst")));
        // Lines are saved in the order of their ids, not in the order they were read: beta (2) now
        // precedes alpha (5).
        EXPECT_EQ(get(path("profiler.lst")), "2;beta\n5;alpha\n6;<new>\n") << timeout;
    }

    // A line without a separator is an id with an empty name, so "3" is found under "" and saved
    // as "3;".
    put(path("profiler.lst"), "3\nx;odd\n4;\xc3\xa9t\xc3\xa9\n");
    CProfilerList list(file);
    ASSERT_OK(list.open(-1));
    EXPECT_EQ(list.getId(""), 3);
    EXPECT_EQ(list.getId("odd"), 0); // a number that is not one reads as 0
    EXPECT_EQ(list.getId(CString::fromUtf8("\xc3\xa9t\xc3\xa9")), 4);
    ASSERT_OK(list.save());
    EXPECT_EQ(get(path("profiler.lst")), "0;odd\n3;\n4;\xc3\xa9t\xc3\xa9\n");
}

TEST_F(TextFiles, ProfilerListWaitsForTheLock)
{
    const CString file(path("profiler.lst").c_str());
    put(path("profiler.lst"), "1;one\n");
    {
        ForeignLock held(path("profiler.lst"));
        ASSERT_TRUE(held.locked);
        CProfilerList list(file);
        // Time-out 0 tries once and gives this message; a positive one waits first and then fails.
        // Neither reads any entry, so maxId stays at -1.
        EXPECT_ERROR(list.open(0), "File was not locked.");
        EXPECT_ANY_ERROR(list.open(30)); // the lock's time-out
        EXPECT_EQ(list.maxId(), -1);
    }
    CProfilerList list(file);
    ASSERT_OK(list.open(0));
    EXPECT_EQ(list.getId("one"), 1);

    // open creates a missing file but not a missing directory.
    CProfilerList nowhere(CString((dir + "/missing/profiler.lst").c_str()));
    EXPECT_ANY_ERROR(nowhere.open(0));
}

TEST_F(TextFiles, ProfilerTool)
{
    auto run = [this](const std::string& args, std::string& out) {
        const test::ToolRun r = test::runTool(dir, ZEL_PROFILER_TOOL, args);
        // Both outputs go into one string, so the checks below need not know which stream a
        // message was written to.
        out = r.out + r.err;
        return r.status;
    };
    std::string out;
    EXPECT_EQ(run("-f list.lst alpha", out), 0);
    EXPECT_EQ(out, "0\n");
    EXPECT_EQ(run("beta --file=list.lst -t 100", out), 0);
    EXPECT_EQ(out, "1\n");
    // Each run is a new process, so alpha can get its 0 back only from the list file.
    EXPECT_EQ(run("--file=list.lst alpha", out), 0);
    EXPECT_EQ(out, "0\n");
    EXPECT_EQ(get(path("list.lst")), "0;alpha\n1;beta\n");

    // Counted from 0, the words are -f, list.lst, a and b, which puts the surplus b at 3.
    EXPECT_EQ(run("-f list.lst a b", out), 1);
    EXPECT_NE(out.find("Too many arguments specified in the command line at position 3."), std::string::npos);
    EXPECT_EQ(run("--help", out), 2);
    EXPECT_NE(out.find("Usage: zel-profiler <name> [options]"), std::string::npos);
    size_t start = 0;
    // Each line of the help, without its line feed, may have at most 79 characters.
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LT(end - start, 80u) << out.substr(start, end - start);
}
