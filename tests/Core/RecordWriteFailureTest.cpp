// Writes of records that the system does not take (a flush the device
// refuses, a full disk, a read-only folder, no temporary file), writers that
// died mid-write, and record files that cannot be read when a write comes:
// nothing is reported as stored that is not on disk, nothing is rewritten in
// place, and nothing unreadable is replaced unseen.

#include "AppDataFixture.h"

#include "Core/CFileWriter.h"
#include "Core/CRecordLock.h"
#include "support/sys/FailingSystemCalls.h"

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace zel::test::appdata {
namespace {

using Call = CFailingSystemCall::Call;
constexpr uint32_t kList = CAppData::kTypePresetList;

class RecordWrite : public AppData {
protected:
    std::string recordPath(const char* name) const { return localFolder() + name; }
    // Names in the record folder that start with `prefix`, sorted.
    std::vector<std::string> namesStartingWith(const std::string& prefix) const
    {
        return appdata::namesStartingWith(localFolder(), prefix);
    }
    // The process id of a process that has ended.
    static pid_t deadPid()
    {
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(0);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return pid;
    }
};

// A rewrite whose flush the device refuses replaces nothing, leaves no
// temporary file and says so.
TEST_F(RecordWrite, AFlushThatFailsIsAFailedRewrite)
{
    const std::string path = localFolder() + "file";
    writeFile(path, "old");
    CFileWriter writer;
    ASSERT_OK(writer.open(CString::fromUtf8(path), false));
    ASSERT_OK(writer.write("new", 3));
    CFailingSystemCall failing(Call::Fsync, EIO, ".tmp-");
    CError* err = writer.close();
    EXPECT_EQ(failing.failures(), 1);
    ASSERT_NE(err, nullptr) << "a close that did not store the file reports no error";
    EXPECT_EQ(str(err->message()), "Unable to store file '" + path + "' on the storage device (error 5).");
    CError::release(err);
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(namesStartingWith("file"), std::vector<std::string>{"file"});
}

// The store: the error comes back, the listeners hear nothing, the file
// keeps the old record.
TEST_F(RecordWrite, AnUpdateWhoseFlushFailsIsNotAnnounced)
{
    auto store = makeLocal();
    ASSERT_OK(store->updateData(CString("list"), kList, nullptr, setting("a")));
    const std::string before = readFile(recordPath("list"));
    Heard heard;
    CAppData::addListener(&heard, store.get(), CString("list"));
    {
        CFailingSystemCall failing(Call::Fsync, EIO, "/list.tmp-");
        CError* err = store->updateData(CString("list"), kList, nullptr, setting("b"));
        EXPECT_NE(err, nullptr);
        CError::release(err);
    }
    EXPECT_EQ(heard.calls, 0);
    EXPECT_EQ(readFile(recordPath("list")), before);
    EXPECT_EQ(readRecord(*store, "list", kList, true), "a");
    CUpdateNotifier::addListener(&heard, nullptr, 0);
}

// Where no temporary file can be made beside a file, the rewrite is
// refused: the file is never emptied and written again in place.
TEST_F(RecordWrite, NoTemporaryFileMeansNoRewrite)
{
    const std::string path = localFolder() + "settings";
    writeFile(path, "the old settings");
    for (const int failure : {EACCES, EPERM, EROFS, ENOSPC}) {
        SCOPED_TRACE(failure);
        CFailingSystemCall failing(Call::Open, failure, ".tmp-");
        CFileWriter writer;
        CError* err = writer.open(CString::fromUtf8(path), false);
        EXPECT_GE(failing.failures(), 1);
        ASSERT_NE(err, nullptr) << "rewritten in place";
        EXPECT_EQ(str(err->message()), "Unable to open file '" + path + "' for rewriting (error " +
                                               std::to_string(failure) + ").");
        CError::release(err);
        EXPECT_EQ(readFile(path), "the old settings");
    }
}

// The errors a user is shown in words carry their kind: a full disk, a
// folder that cannot be written, another writer holding the record.
TEST_F(RecordWrite, StoreErrorsCarryWhatWentWrong)
{
    auto store = makeLocal();
    ASSERT_OK(store->updateData(CString("list"), kList, nullptr, setting("a")));
    store->setLockTimeoutMs(20);
    const struct {
        const char* what;
        Call call;
        int errnoValue;
        const char* pathPart;
        CError::Kind kind;
        std::string message;
    } rows[] = {
        {"a full disk", Call::Write, ENOSPC, "/list.tmp-", CError::Kind::DiskFull,
         "Unable to write to file '" + recordPath("list") + "' (error 28)."},
        {"a read-only file system", Call::Open, EROFS, "/list.lock", CError::Kind::NoPermission,
         "Unable to open the lock file '" + recordPath("list") + ".lock' (error 30)."},
        {"no room for the temporary file", Call::Open, ENOSPC, "/list.tmp-", CError::Kind::DiskFull,
         "Unable to open file '" + recordPath("list") + "' for rewriting (error 28)."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        CError* err = nullptr;
        {
            CFailingSystemCall failing(r.call, r.errnoValue, r.pathPart);
            err = store->updateData(CString("list"), kList, nullptr, setting("b"));
        }
        ASSERT_NE(err, nullptr);
        EXPECT_EQ(str(err->message()), r.message);
        EXPECT_EQ(int(err->kind), int(r.kind));
        CError::release(err);
        EXPECT_EQ(readRecord(*store, "list", kList, true), "a");
    }
    CRecordLock other;
    ASSERT_OK(other.acquire(CString::fromUtf8(recordPath("list"))));
    CError* err = store->updateData(CString("list"), kList, nullptr, setting("b"));
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(int(err->kind), int(CError::Kind::Busy));
    CError::release(err);
}

// Temporary files of writers that died mid-write go at the next write of
// their record; a live writer's, and other records', stay.
TEST_F(RecordWrite, DeadWritersTemporaryFilesGoAtTheNextWrite)
{
    auto store = makeLocal();
    ASSERT_OK(store->updateData(CString("list"), kList, nullptr, setting("a")));
    const std::string dead = std::to_string(deadPid());
    const std::string live = std::to_string(::getpid());
    const std::vector<std::string> left = {"list.tmp-" + dead + "-0", "list.tmp-" + dead + "-17"};
    const std::vector<std::string> kept = {"list.tmp-" + live + "-999999", "other.tmp-" + dead + "-0",
                                           "list.tmp-x-1"};
    for (const auto& name : left)
        writeFile(localFolder() + name, "half a record");
    for (const auto& name : kept)
        writeFile(localFolder() + name, "not ours to remove");

    ASSERT_OK(store->updateData(CString("list"), kList, nullptr, setting("b")));
    std::vector<std::string> expected = {"list", "list.lock", "list.tmp-" + live + "-999999", "list.tmp-x-1"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesStartingWith("list"), expected);
    EXPECT_EQ(namesStartingWith("other"), std::vector<std::string>{"other.tmp-" + dead + "-0"});

    // A whole write does the same.
    writeFile(localFolder() + left[0], "half a record");
    store->writeData(CString("list"), bytes("c"), nullptr, kList);
    EXPECT_EQ(namesStartingWith("list"), expected);
    ::unlink((localFolder() + kept[0]).c_str());
}

// A record file that cannot be read is copied beside it before a write
// replaces it, once, and the copy is listed for the user; a readable one
// is replaced without a copy.
TEST_F(RecordWrite, AnUnreadableRecordIsKeptAsideBeforeAWriteReplacesIt)
{
    const std::string good = blockOf(kList, "two banks");
    const struct {
        const char* what;
        std::string file;
        bool update;
    } rows[] = {
        {"cut short, changed", good.substr(0, good.size() - 5), true},
        {"cut short, written whole", good.substr(0, good.size() - 5), false},
        {"garbage", "no block at all", true},
        {"of another type", blockOf(kDat, "x"), false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string name = std::string("rec-") + std::to_string(&r - rows);
        writeFile(recordPath(name.c_str()), r.file);
        auto store = makeLocal();
        EXPECT_EQ(readRecord(*store, name.c_str(), kList), "") << "unreadable";
        EXPECT_FALSE(CAppData::hasKeptAside());
        if (r.update)
            ASSERT_OK(store->updateData(CString::fromUtf8(name), kList, nullptr, setting("After")));
        else
            store->writeData(CString::fromUtf8(name), bytes("After"), nullptr, kList);
        EXPECT_EQ(readFile(recordPath(name.c_str())), blockOf(kList, "After"));
        const std::vector<std::string> copies = namesStartingWith(name + CAppData::kDamagedInfix);
        ASSERT_EQ(copies.size(), 1u) << "no copy of the unreadable record was kept";
        EXPECT_EQ(readFile(localFolder() + copies[0]), r.file) << "the copy holds the bytes as they were";
        EXPECT_TRUE(CAppData::hasKeptAside());
        const std::vector<CAppData::CKeptAside> kept = store->takeKeptAside();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(str(kept[0].record), recordPath(name.c_str()));
        EXPECT_EQ(str(kept[0].copy), localFolder() + copies[0]);
        EXPECT_FALSE(CAppData::hasKeptAside()) << "handed out once";

        // The record reads now: the next write makes no copy.
        ASSERT_OK(store->updateData(CString::fromUtf8(name), kList, nullptr, setting("Later")));
        EXPECT_EQ(namesStartingWith(name + CAppData::kDamagedInfix).size(), 1u);
        EXPECT_TRUE(store->takeKeptAside().empty());
    }
}

// Content that the record's user cannot read (a bank list cut inside a
// sound block): the edit says so with an error of the kind Damaged, runs
// again on no content, and the file is kept aside. A second copy of the same
// second gets a name of its own.
TEST_F(RecordWrite, ContentTheEditFindsDamagedIsKeptAsideToo)
{
    auto store = makeLocal();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        writeFile(recordPath("banks"), blockOf(kList, "damaged"));
        std::vector<std::string> seen;
        ASSERT_OK(store->updateData(CString("banks"), kList, nullptr,
                                    [&seen](CBuffer& content, bool& changed) -> CError* {
                                        seen.push_back(text(content));
                                        if (text(content) == "damaged")
                                            return CError::classify(
                                                    CError::add(nullptr, ZEL_HERE, CString(), "Cannot read it."),
                                                    CError::Kind::Damaged);
                                        content = bytes("After");
                                        changed = true;
                                        return nullptr;
                                    }));
        EXPECT_EQ(seen, (std::vector<std::string>{"damaged", ""}));
        EXPECT_EQ(readFile(recordPath("banks")), blockOf(kList, "After"));
        const std::vector<std::string> copies = namesStartingWith(std::string("banks") + CAppData::kDamagedInfix);
        ASSERT_EQ(copies.size(), size_t(round + 1));
        EXPECT_EQ(store->takeKeptAside().size(), 1u);
    }
    // Any other error of the edit stops the update.
    CError* err = store->updateData(CString("banks"), kList, nullptr, [](CBuffer&, bool&) -> CError* {
        return CError::add(nullptr, ZEL_HERE, CString(), "No.");
    });
    EXPECT_NE(err, nullptr);
    CError::release(err);
    EXPECT_TRUE(store->takeKeptAside().empty());
}

// A copy that cannot be made stops the write: the unreadable file stays.
TEST_F(RecordWrite, NoCopyNoWrite)
{
    const std::string damaged = blockOf(kList, "two banks").substr(0, 20);
    writeFile(recordPath("banks"), damaged);
    auto store = makeLocal();
    CError* err = nullptr;
    {
        CFailingSystemCall failing(Call::Write, ENOSPC, ".damaged-");
        err = store->updateData(CString("banks"), kList, nullptr, setting("After"));
    }
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(int(err->kind), int(CError::Kind::DiskFull));
    CError::release(err);
    EXPECT_EQ(readFile(recordPath("banks")), damaged);
    EXPECT_TRUE(store->takeKeptAside().empty());
}

} // namespace
} // namespace zel::test::appdata
