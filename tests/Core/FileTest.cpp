// File streams: open modes, reading and writing errors, positions, locks
// against another process, handover, standard streams and the rewrite that
// replaces a file only once it is complete.
#include "StreamFixtures.h"

#include "Core/CBuffer.h"
#include "Core/CFileReader.h"
#include "Core/CFileWriter.h"
#include "Core/CLoadTime.h"
#include "Core/COutputBufStream.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zel::test {
namespace {

// Gives each test a folder of its own, named after the test, so that entries() can be compared
// with an exact list.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // HOME must be set, since a std::string cannot be built from a null pointer.
        dir_ = std::string(::getenv("HOME")) + "/files-" + info->name();
        ::mkdir(dir_.c_str(), 0755);
        // The mask belongs to the whole process, so TearDown puts the old one back. With 022 a
        // file requested as 0666 ends up as 0644, whatever the user's own setting.
        oldMask_ = ::umask(022);
    }
    void TearDown() override { ::umask(oldMask_); }

    std::string path(const char* name) const { return dir_ + "/" + name; }
    static CString str(const std::string& s) { return CString::fromUtf8(s); }

    static void put(const std::string& file, const std::string& content)
    {
        // The temporary stream is destroyed at the end of the statement, so the content is on file
        // when put() returns.
        std::ofstream(file, std::ios::binary) << content;
    }
    static std::string get(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Names in the folder, sorted.
    std::vector<std::string> entries() const
    {
        // Names with a leading dot are skipped, which drops "." and ".." but would also hide a dot
        // file.
        std::vector<std::string> names;
        if (DIR* d = ::opendir(dir_.c_str())) {
            while (dirent* e = ::readdir(d))
                if (e->d_name[0] != '.')
                    names.push_back(e->d_name);
            ::closedir(d);
        }
        // readdir promises no order, and the tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }
    static int64_t positionOf(CFileBase& file)
    {
        // Starts at an impossible value, so a failed query cannot pass for position 0.
        int64_t position = -1;
        EXPECT_OK(file.getPosition(position));
        return position;
    }

    std::string dir_;
    mode_t oldMask_ = 0;
};

// Another process that tries the lock on a file and holds it until destroyed.
class OtherProcessLock {
public:
    // A real second process is needed because lockf locks belong to a process: a second descriptor
    // in this one would not conflict. The child does not inherit locks held through lockf either.
    explicit OtherProcessLock(const std::string& file)
    {
        // The child reports its result through "up" and waits on "down" for the order to finish.
        int up[2];
        int down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(file.c_str(), O_RDWR);
            // F_TLOCK gives up at once instead of waiting, and length 0 covers the file from its
            // start to any future end. The descriptor is opened for writing because lockf demands
            // it.
            const char result = fd >= 0 && ::lockf(fd, F_TLOCK, 0) == 0 ? '1' : '0';
            if (::write(up[1], &result, 1) != 1)
                ::_exit(1);
            // Holds the lock until a byte arrives. The child has its own copy of the pipe's write
            // end, so closing the parent's end alone would not wake it.
            char go;
            (void)!::read(down[0], &go, 1);
            ::_exit(0);
        }
        char result = '0';
        (void)!::read(up[0], &result, 1);
        // The read above blocks until the child has tried, so the answer is settled once the
        // constructor returns.
        taken_ = result == '1';
        release_ = down[1];
        ::close(up[0]);
        ::close(up[1]);
        ::close(down[0]);
    }
    ~OtherProcessLock()
    {
        // After a failed pipe the pid is still -1 and there is nothing to release. Otherwise
        // waitpid makes sure the child, and with it the lock, is gone before the destructor
        // returns.
        if (pid_ > 0) {
            (void)!::write(release_, "x", 1);
            ::close(release_);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool taken() const { return taken_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool taken_ = false;
};

TEST_F(FileTest, ReadingPastTheEndReportsWhatWasRead)
{
    put(path("four"), "abcd");
    CFileReader reader;
    ASSERT_OK(reader.open(str(path("four")), false));
    char bytes[10];
    // A short read is an error, yet the four bytes are consumed and the position moves to 4.
    EXPECT_ERROR(reader.read(bytes, 10),
                 "Unable to read from file '" + path("four") + "' (required 10 bytes, read 4 bytes).");
    EXPECT_EQ(positionOf(reader), 4);
    // Goes in as the room available and comes back as the number of bytes read; at the end of the
    // file that is 0 and no error.
    uint32_t count = 10;
    ASSERT_OK(reader.readPartial(bytes, count));
    EXPECT_EQ(count, 0u);
}

TEST_F(FileTest, OpenFailuresNameTheFileAndTheMode)
{
    const std::string missing = path("no-folder") + "/x";
    CFileReader reader;
    // Error 2 is ENOENT. The reader's second argument asks for write access, the writer's chooses
    // appending over rewriting.
    EXPECT_ERROR(reader.open(str(missing), false), "Unable to open file '" + missing + "' for reading (error 2).");
    EXPECT_FALSE(reader.isOpen());
    EXPECT_EQ(reader.getName(), str(missing)); // kept for the messages
    CFileWriter writer;
    EXPECT_ERROR(writer.open(str(missing), false), "Unable to open file '" + missing + "' for rewriting (error 2).");
    EXPECT_ERROR(writer.open(str(missing), true), "Unable to open file '" + missing + "' for appending (error 2).");
}

TEST_F(FileTest, BackslashesBecomeSlashes)
{
    put(path("slashed"), "xyz");
    std::string backslashed = path("slashed");
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    backslashed[0] = '/'; // keep the path absolute
    CFileReader reader;
    ASSERT_OK(reader.open(str(backslashed), false));
    EXPECT_EQ(reader.getName(), str(path("slashed")));
}

TEST_F(FileTest, RewriteEmptiesAppendWritesAfterTheEnd)
{
    put(path("f"), "old content");
    CFileWriter writer;
    ASSERT_OK(writer.open(str(path("f")), false));
    ASSERT_OK(writer.write("new", 3));
    ASSERT_OK(writer.close());
    EXPECT_EQ(get(path("f")), "new");
    EXPECT_TRUE(writer.getName().isEmpty());

    ASSERT_OK(writer.open(str(path("f")), true));
    // Must have no effect on where the bytes go: in append mode they land after "new", not over
    // it.
    ASSERT_OK(writer.setPosition(0));
    ASSERT_OK(writer.write("+more", 5));
    ASSERT_OK(writer.close());
    EXPECT_EQ(get(path("f")), "new+more");
}

TEST_F(FileTest, NewFilesGet0644)
{
    CFileWriter writer;
    ASSERT_OK(writer.open(str(path("rewritten")), false));
    ASSERT_OK(writer.close());
    ASSERT_OK(writer.open(str(path("appended")), true));
    ASSERT_OK(writer.close());
    CFileReader reader;
    // A reader opened with write access creates a missing file.
    ASSERT_OK(reader.open(str(path("created-by-reader")), true));
    ASSERT_OK(reader.close());
    for (const char* name : {"rewritten", "appended", "created-by-reader"}) {
        struct stat st {};
        ASSERT_EQ(::stat(path(name).c_str(), &st), 0);
        // The mask drops the file type bits and keeps the permissions: 0666 without 022 is 0644.
        EXPECT_EQ(st.st_mode & 07777, 0644u) << name;
    }
}

TEST_F(FileTest, SizeSkipAndPositions)
{
    put(path("data"), std::string(100, 'd'));
    CFileReader reader;
    ASSERT_OK(reader.open(str(path("data")), false));
    ASSERT_OK(reader.setPosition(40));
    int64_t size = 0;
    // Asking for the size must not disturb the position, so 100 - 40 = 60 bytes remain afterwards.
    ASSERT_OK(reader.getSize(size));
    EXPECT_EQ(size, 100);
    EXPECT_EQ(positionOf(reader), 40);
    EXPECT_EQ(reader.getRemaining(), 60);
    ASSERT_OK(reader.skip(-10));
    EXPECT_EQ(positionOf(reader), 30);
    // The position becomes 30 + 500 = 530, and the remaining count stops at 0 instead of turning
    // negative.
    ASSERT_OK(reader.skip(500)); // past the end is allowed
    EXPECT_EQ(reader.getRemaining(), 0);
    // 530 - 1000 would be -470; a negative position is refused with EINVAL, which is 22.
    EXPECT_ERROR(reader.skip(-1000), "Unable to increment file's '" + path("data") + "' position by -1000 (error 22).");
}

TEST_F(FileTest, StreamRecordsRoundTripThroughAFile)
{
    {
        // Declared before the buffer stream and therefore destroyed after it. Nothing closes the
        // writer explicitly, so its destructor has to complete the rewrite before the reader opens
        // the file.
        CFileWriter writer;
        COutputBufStream out;
        ASSERT_OK(writer.open(str(path("records")), false));
        ASSERT_OK(out.open(&writer));
        // The literal is split because "e" is a hex digit and would otherwise become part of the
        // \xDF escape.
        ASSERT_OK(out.writeString(CString("Gr\xFC\xDF"
                                          "e")));
        ASSERT_OK(out.writeBuffer(CBuffer("0123456789", 10)));
        ASSERT_OK(out.writeF64(-2.5));
        // Claims 0xFFFFFFF0 = 4294967280 bytes with nothing behind it, so readBuffer must reject
        // the length itself.
        ASSERT_OK(out.writeU32(0xFFFFFFF0u)); // a buffer record cut short
        ASSERT_OK(out.flush());
    }
    CFileReader reader;
    ASSERT_OK(reader.open(str(path("records")), false));
    CString text;
    CBuffer buffer;
    double value = 0;
    ASSERT_OK(reader.readString(text));
    ASSERT_OK(reader.readBuffer(buffer));
    ASSERT_OK(reader.readF64(value));
    EXPECT_TRUE(text ==
                CString("Gr\xFC\xDF"
                        "e"));
    EXPECT_TRUE(buffer == CBuffer("0123456789", 10));
    EXPECT_EQ(value, -2.5);
    EXPECT_ERROR(reader.readBuffer(buffer), "Record of 4294967280 bytes exceeds the 0 bytes left in the stream.");
}

TEST_F(FileTest, LockAgainstAnotherProcess)
{
    put(path("shared"), "0123456789");
    CFileReader reader;
    ASSERT_OK(reader.open(str(path("shared")), true));
    {
        OtherProcessLock other(path("shared"));
        ASSERT_TRUE(other.taken());
        // Starts as true so that the false below proves lock() has set it.
        bool locked = true;
        // With a wait of 0 a busy file is no error; only the flag tells. A limit of 250
        // milliseconds that runs out is reported as an error instead.
        ASSERT_OK(reader.lock(locked, 0, 10));
        EXPECT_FALSE(locked);

        const uint64_t start = monotonicNanos();
        EXPECT_ERROR(reader.lock(locked, 250, 10), "Lock wait timeout after 0.250 seconds.");
        EXPECT_GE(double(monotonicNanos() - start) * 1e-9, 0.25);
        EXPECT_FALSE(reader.isLocked());
    }
    // Free now: taken, and the position stays where it was.
    ASSERT_OK(reader.setPosition(5));
    bool locked = false;
    ASSERT_OK(reader.lock(locked, -1, 0));
    EXPECT_TRUE(locked);
    EXPECT_TRUE(reader.isLocked());
    EXPECT_EQ(positionOf(reader), 5);
    {
        OtherProcessLock other(path("shared"));
        EXPECT_FALSE(other.taken());
    }
    // Closing releases the lock at once.
    ASSERT_OK(reader.close());
    OtherProcessLock other(path("shared"));
    EXPECT_TRUE(other.taken());
}

TEST_F(FileTest, InheritMovesTheLockedFileForTruncation)
{
    put(path("list"), "old longer content");
    CFileReader readOnly;
    // Opened without write access, so both truncate() and inherit() must refuse it.
    ASSERT_OK(readOnly.open(str(path("list")), false));
    EXPECT_ERROR(readOnly.truncate(), "Unable to truncate file '" + path("list") + "' - file is not writable.");

    CFileWriter writer;
    EXPECT_ERROR(writer.inherit(readOnly), "Unable to inherit file '" + path("list") + "' - file is not writable.");
    CFileReader closed;
    EXPECT_ERROR(writer.inherit(closed), "Unable to inherit file - file not open.");

    CFileReader reader;
    ASSERT_OK(reader.open(str(path("list")), true));
    bool locked = false;
    ASSERT_OK(reader.lock(locked));
    ASSERT_TRUE(locked);
    char all[18];
    // Reads all 18 bytes and so leaves the position at the end, which shows below that inherit()
    // goes back to 0.
    ASSERT_OK(reader.read(all, 18));

    ASSERT_OK(writer.inherit(reader));
    EXPECT_FALSE(reader.isOpen());
    EXPECT_TRUE(reader.getName().isEmpty());
    EXPECT_TRUE(writer.isLocked());
    EXPECT_EQ(writer.getName(), str(path("list")));
    EXPECT_EQ(positionOf(writer), 0);
    ASSERT_OK(writer.write("new", 3));
    // Cuts at the current position, 3. Without it the file would read "new longer content",
    // because an inherited file is written in place.
    ASSERT_OK(writer.truncate());
    {
        // The lock has to survive the move from reader to writer without a gap another process
        // could use.
        OtherProcessLock other(path("list"));
        EXPECT_FALSE(other.taken());
    }
    ASSERT_OK(writer.close());
    EXPECT_EQ(get(path("list")), "new");
    EXPECT_OK(writer.close()); // closing a closed file is fine
}

TEST_F(FileTest, InheritFinishesTheReceiversOwnFileFirst)
{
    put(path("first"), "old first");
    put(path("second"), "second");
    CFileWriter writer;
    ASSERT_OK(writer.open(str(path("first")), false));
    ASSERT_OK(writer.write("new first", 9));
    const int ownDescriptor = writer.getDescriptor();

    // Opened while the writer still holds its own file, so the two descriptors cannot have the
    // same number and the check on ownDescriptor means something.
    CFileReader reader;
    ASSERT_OK(reader.open(str(path("second")), true));
    ASSERT_OK(writer.inherit(reader));
    EXPECT_EQ(::fcntl(ownDescriptor, F_GETFD), -1); // closed, not leaked
    EXPECT_EQ(get(path("first")), "new first");
    ASSERT_OK(writer.write("2nd", 3));
    ASSERT_OK(writer.close());
    // No truncate() here: "2nd" covers "sec" and the remaining "ond" stays.
    EXPECT_EQ(get(path("second")), "2ndond");
    EXPECT_EQ(entries(), (std::vector<std::string>{"first", "second"}));
}

// The standard streams are reached only when the caller asks for them; a name
// from anywhere else is a file name.
TEST_F(FileTest, StandardStreamsOnlyWhenAskedFor)
{
    CFileReader in;
    ASSERT_OK(in.open(CString("*"), false, true));
    EXPECT_EQ(in.getName(), CString("stdin"));
    EXPECT_EQ(in.getDescriptor(), 0);
    ASSERT_OK(in.close());

    CFileWriter out;
    ASSERT_OK(out.open(CString("*"), false, true));
    EXPECT_EQ(out.getName(), CString("stdout"));
    EXPECT_EQ(out.getDescriptor(), 1);
    // Reopens a writer that is still attached to stdout; the earlier stream is let go first and
    // descriptor 1 stays open.
    ASSERT_OK(out.open(CString("*e"), false, true));
    EXPECT_EQ(out.getName(), CString("stderr"));
    EXPECT_EQ(out.getDescriptor(), 2);
    ASSERT_OK(out.close());
    // Closing only detached them.
    EXPECT_NE(::fcntl(1, F_GETFD), -1);
    EXPECT_NE(::fcntl(2, F_GETFD), -1);

    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // The bare names below are relative, so the process moves into the test's folder and returns
    // at the end.
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    for (const char* name : {"*", "*e"}) {
        CFileWriter file;
        ASSERT_OK(file.open(CString(name), false));
        // A number above 2 shows that a real file was opened, not a standard stream.
        EXPECT_GT(file.getDescriptor(), 2);
        ASSERT_OK(file.write("f", 1));
        ASSERT_OK(file.close());
    }
    // For a reader only "*" has a special meaning, so "*e" finds the file written above.
    CFileReader starE;
    ASSERT_OK(starE.open(CString("*e"), false, true)); // a file even when asked
    EXPECT_GT(starE.getDescriptor(), 2);
    ASSERT_OK(starE.close());
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_EQ(get(path("*")), "f");
    EXPECT_EQ(get(path("*e")), "f");
}

// A rewrite keeps the old file until the new one is complete.
TEST_F(FileTest, RewriteReplacesTheFileOnlyWhenComplete)
{
    put(path("settings"), "old");
    ::chmod(path("settings").c_str(), 0600);
    CFileWriter writer;
    ASSERT_OK(writer.open(str(path("settings")), false));
    ASSERT_OK(writer.write("new settings", 12));
    // Read while the writer is still open: the new bytes are going to a second file in the same
    // folder.
    EXPECT_EQ(get(path("settings")), "old");
    EXPECT_EQ(entries().size(), 2u); // the file and the one being written
    ASSERT_OK(writer.close());
    EXPECT_EQ(get(path("settings")), "new settings");
    EXPECT_EQ(entries(), (std::vector<std::string>{"settings"}));
    struct stat st {};
    ASSERT_EQ(::stat(path("settings").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u); // permissions kept

    ASSERT_OK(writer.open(str(path("settings")), false));
    ASSERT_OK(writer.write("dropped", 7));
    // Ends the rewrite without replacing anything; the unfinished file is removed and the earlier
    // content stays.
    ASSERT_OK(writer.abandon());
    EXPECT_EQ(get(path("settings")), "new settings");
    EXPECT_EQ(entries(), (std::vector<std::string>{"settings"}));
}

TEST_F(FileTest, InterruptedRewriteLeavesTheOldContent)
{
    put(path("preset"), "the old preset");
    // The child reports through its exit code, 2 for a failed open, because a failed expectation
    // there would not reach this process.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Dies in the middle of the rewrite: no close, no destructors.
        CFileWriter* writer = new CFileWriter();
        if (writer->open(CString::fromUtf8(path("preset")), false) != nullptr)
            ::_exit(2);
        (void)writer->write("half of the n", 13);
        ::_exit(0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // Only the content is checked, not the folder: a process that ends like this has no chance to
    // remove its unfinished file.
    EXPECT_EQ(get(path("preset")), "the old preset");
}

TEST_F(FileTest, FailedWriteLeavesTheOldContent)
{
    put(path("bank"), "the old bank");
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Files may grow to 8 bytes only: the write fails part way.
        ::signal(SIGXFSZ, SIG_IGN);
        // Set in the child only, as the limit holds for the whole process and the hard limit is
        // lowered too. With SIGXFSZ ignored, passing it makes the write fail instead of killing
        // the child.
        struct rlimit limit {
            8, 8
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int code = 0;
        {
            // The inner scope matters: _exit runs no destructors, so the writer has to be
            // destroyed before it.
            CFileWriter writer;
            if (writer.open(CString::fromUtf8(path("bank")), false) != nullptr)
                ::_exit(2);
            CString text;
            // Exit code 3 means that writing 20 bytes under the limit of 8 brought no error, 4
            // that the error had another text.
            if (!CError::extractText(writer.write("a new bank, too long", 20), text, false))
                code = 3;
            else if (text.toStdString().rfind("Unable to write to file '", 0) != 0)
                code = 4;
        } // the destructor closes without replacing
        ::_exit(code);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(get(path("bank")), "the old bank");
    // The destructor must also have removed the unfinished file.
    EXPECT_EQ(entries(), (std::vector<std::string>{"bank"}));
}

TEST_F(FileTest, RewriteThroughALinkKeepsTheLink)
{
    put(path("real"), "old");
    ASSERT_EQ(::symlink(path("real").c_str(), path("link").c_str()), 0);
    CFileWriter writer;
    ASSERT_OK(writer.open(str(path("link")), false));
    ASSERT_OK(writer.write("new", 3));
    ASSERT_OK(writer.close());
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it. Replacing the file under the
    // link's own name would leave a regular file here.
    ASSERT_EQ(::lstat(path("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(get(path("real")), "new");
    EXPECT_EQ(entries(), (std::vector<std::string>{"link", "real"}));
}

TEST_F(FileTest, RewriteOfAPipeWritesInPlace)
{
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0644), 0);
    // The read end is opened first and without blocking, since opening a pipe for writing
    // otherwise waits for a reader.
    const int readEnd = ::open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);
    CFileWriter writer;
    ASSERT_OK(writer.open(str(path("pipe")), false));
    ASSERT_OK(writer.write("through", 7));
    ASSERT_OK(writer.close());
    char got[16] = {};
    // The seven bytes wait in the pipe after the writer has closed. A rewrite by replacement would
    // have put a regular file in the pipe's place and left nothing to read.
    EXPECT_EQ(::read(readEnd, got, sizeof got), 7);
    ::close(readEnd);
    struct stat st {};
    ASSERT_EQ(::lstat(path("pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

} // namespace
} // namespace zel::test
