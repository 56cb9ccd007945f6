// Reloads of cached records: a record whose files are as they were at a
// settled read is not read again, and every change of its files is read,
// however little it changed.

#include "AppDataFixture.h"

#include "Core/CFileStamp.h"
#include "Core/CZlibPieces.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zel {
namespace {

using namespace test::appdata;

constexpr int64_t kHourNs = int64_t(3600) * 1'000'000'000;

// A store whose clock runs an hour ahead: every file's times lie beyond the
// settle window, so each read stamps its files as settled.
class CLateClockStore : public CAppDataLocal {
public:
    using CAppDataLocal::CAppDataLocal;

protected:
    int64_t wallClockNs() const override { return CFileStamp::wallClockNs() + kHourNs; }
};

timespec modifiedTime(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mtim;
}

void setModifiedTime(const std::string& path, const timespec& t)
{
    const timespec times[2] = {{0, UTIME_OMIT}, t};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path << " errno " << errno;
}

// Overwrites the file's bytes through the same inode.
void rewriteInPlace(const std::string& path, const std::string& content)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::write(fd, content.data(), content.size()), ssize_t(content.size()));
    ::close(fd);
}

// Two records of one size that differ in their bytes.
const std::string kFirst = blockOf(kStr, streamString("alpha-1"));
const std::string kLater = blockOf(kStr, streamString("alpha-2"));
const std::string kLonger = blockOf(kStr, streamString("alpha-22"));

class AppDataReload : public AppData {
protected:
    std::unique_ptr<CAppData> makeLateClockLocal()
    {
        return std::make_unique<CLateClockStore>(vendor.c_str(), "Audio Plug-Ins", "ZDR-330");
    }
    std::string reload(CAppData& store, const std::string& name)
    {
        return readRecord(store, name.c_str(), kStr, /*reload=*/true);
    }
};

TEST_F(AppDataReload, EveryChangeOfARecordsFilesIsReadAfterASettledRead)
{
    ASSERT_EQ(kFirst.size(), kLater.size());
    ASSERT_NE(kFirst.size(), kLonger.size());
    struct Case {
        const char* what;
        bool builtInDefault; // a default "alpha-2" under the record's name
        bool fileBefore;     // the record's file holds kFirst before the change
        std::function<void(const std::string& path, const std::string& name)> change;
        std::string expected;
    };
    const Case cases[] = {
        {"another store wrote it, same size", false, true,
         [this](const std::string&, const std::string& name) {
             auto other = makeLocal();
             other->writeData(CString::fromUtf8(name), bytes(streamString("alpha-2")), nullptr, kStr);
         },
         streamString("alpha-2")},
        {"replaced by a file of the same size and times", false, true,
         [](const std::string& path, const std::string&) {
             const timespec old = modifiedTime(path);
             writeFile(path + ".new", kLater);
             setModifiedTime(path + ".new", old);
             ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
         },
         streamString("alpha-2")},
        {"rewritten in place, same size, a nanosecond later", false, true,
         [](const std::string& path, const std::string&) {
             timespec t = modifiedTime(path);
             rewriteInPlace(path, kLater);
             t.tv_nsec = t.tv_nsec == 999'999'999 ? 0 : t.tv_nsec + 1;
             t.tv_sec += t.tv_nsec == 0 ? 1 : 0;
             setModifiedTime(path, t);
         },
         streamString("alpha-2")},
        {"rewritten in place with another size, its time set back", false, true,
         [](const std::string& path, const std::string&) {
             const timespec old = modifiedTime(path);
             rewriteInPlace(path, kLonger);
             setModifiedTime(path, old);
         },
         streamString("alpha-22")},
        {"a file comes over the built-in default", true, false,
         [](const std::string& path, const std::string&) { writeFile(path, kFirst); }, streamString("alpha-1")},
        {"the file goes, the built-in default reads", true, true,
         [](const std::string& path, const std::string&) { ASSERT_EQ(std::remove(path.c_str()), 0); },
         streamString("alpha-2")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "reloaded-" + std::to_string(n++);
        const std::string path = localFolder() + name;
        if (c.builtInDefault)
            registerBuiltIn("AppDataLocal_" + name, kLater);
        if (c.fileBefore)
            writeFile(path, kFirst);
        auto store = makeLateClockLocal();
        const std::string before = c.fileBefore ? streamString("alpha-1") : streamString("alpha-2");
        ASSERT_EQ(reload(*store, name), before);
        ASSERT_EQ(reload(*store, name), before); // unchanged: the cached content
        c.change(path, name);
        EXPECT_EQ(reload(*store, name), c.expected);
    }
    EXPECT_TRUE(log.texts.empty());
}

TEST_F(AppDataReload, AStampSettlesAWholeWindowAfterTheFilesLastChange)
{
    // A write in the same step of the file system's clock as the stamped
    // one keeps the file's times: until a window has passed since the last
    // change a stamp vouches for nothing. The later of the two times counts.
    const std::string path = localFolder() + "stamped";
    writeFile(path, kFirst);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const auto ns = [](const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    const int64_t changed = std::max(ns(st.st_mtim), ns(st.st_ctim));
    const CString file = CString::fromUtf8(path);
    const int64_t window = CFileStamp::kSettleWindowNs;
    EXPECT_FALSE(CFileStamp::take(file, changed + window - 1).isSettled());
    EXPECT_TRUE(CFileStamp::take(file, changed + window).isSettled());
    // The modification time set back (as archivers and copies do): the
    // change time, which moved on, counts; set ahead, it counts itself.
    timespec back{};
    back.tv_sec = time_t((changed - 10 * window) / 1'000'000'000);
    setModifiedTime(path, back);
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const int64_t reset = ns(st.st_ctim);
    EXPECT_FALSE(CFileStamp::take(file, reset + window - 1).isSettled());
    EXPECT_TRUE(CFileStamp::take(file, reset + window).isSettled());
    timespec ahead{};
    ahead.tv_sec = time_t((reset + 10 * window) / 1'000'000'000);
    setModifiedTime(path, ahead);
    EXPECT_FALSE(CFileStamp::take(file, reset + 2 * window).isSettled());
    EXPECT_TRUE(CFileStamp::take(file, reset + 12 * window).isSettled());
    // No file: settled, and the same as no file until one comes.
    const CFileStamp missing = CFileStamp::take(CString::fromUtf8(path + "-none"), changed);
    EXPECT_EQ(missing.state(), CFileStamp::State::Missing);
    EXPECT_TRUE(missing.isSettled());
    EXPECT_TRUE(missing.sameAs(CFileStamp::take(CString::fromUtf8(path + "-none"), changed)));
    EXPECT_FALSE(missing.sameAs(CFileStamp::take(file, changed)));
}

TEST_F(AppDataReload, AReaderHoldingTheContentGetsItAgainOnlyOnceItChanged)
{
    auto store = makeLateClockLocal();
    auto other = makeLateClockLocal();
    const std::string path = localFolder() + "held";
    writeFile(path, kFirst);
    uint64_t held = CAppData::kNoGeneration;
    CBuffer out;
    ASSERT_FALSE(store->readDataUnlessHeld(CString("held"), out, kStr, true, held));
    EXPECT_EQ(text(out), streamString("alpha-1"));
    EXPECT_NE(held, CAppData::kNoGeneration);
    const uint64_t first = held;
    // Unchanged: held, whether reloaded or not, and nothing copied.
    EXPECT_TRUE(store->readDataUnlessHeld(CString("held"), out, kStr, true, held));
    EXPECT_TRUE(store->readDataUnlessHeld(CString("held"), out, kStr, false, held));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(held, first);
    // Another store's generation of the same bytes is not this one's.
    uint64_t theirs = CAppData::kNoGeneration;
    ASSERT_FALSE(other->readDataUnlessHeld(CString("held"), out, kStr, true, theirs));
    EXPECT_NE(theirs, first);
    // Each change is given, with a new generation: a write through the
    // store, a file changed on disk, and no content at all.
    store->writeData(CString("held"), bytes(streamString("alpha-2")), nullptr, kStr);
    EXPECT_FALSE(store->readDataUnlessHeld(CString("held"), out, kStr, false, held));
    EXPECT_EQ(text(out), streamString("alpha-2"));
    EXPECT_NE(held, first);
    const uint64_t written = held;
    writeFile(path + ".new", kFirst);
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
    EXPECT_FALSE(store->readDataUnlessHeld(CString("held"), out, kStr, true, held));
    EXPECT_EQ(text(out), streamString("alpha-1"));
    EXPECT_NE(held, written);
    EXPECT_FALSE(store->readDataUnlessHeld(CString("held"), out, kDat, true, held));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(held, CAppData::kNoGeneration);
}

TEST_F(AppDataReload, AnUnchangedDamagedFileIsReportedOnceAfterASettledRead)
{
    // The files unchanged, a reload passes over them: the damaged file is
    // not read (nor reported) again, and the default it fell back to
    // stays. A store whose read was not settled reads it every time.
    registerBuiltIn("AppDataLocal_torn", kFirst);
    writeFile(localFolder() + "torn", "not a block");
    auto settled = makeLateClockLocal();
    auto fresh = makeLocal();
    for (CAppData* store : {settled.get(), fresh.get()}) {
        log.texts.clear();
        EXPECT_EQ(reload(*store, "torn"), streamString("alpha-1"));
        EXPECT_FALSE(log.texts.empty());
    }
    log.texts.clear();
    EXPECT_EQ(reload(*settled, "torn"), streamString("alpha-1"));
    EXPECT_TRUE(log.texts.empty());
    EXPECT_EQ(reload(*fresh, "torn"), streamString("alpha-1"));
    EXPECT_FALSE(log.texts.empty());
    log.texts.clear();
}

// A record with nothing to read (no file, or a damaged one, and no built-in
// default) is not read again at every look for a change (a Preset Manager
// looks each frame, and each read it asks for wakes the host): only once one
// of its paths changes.
TEST_F(AppDataReload, ARecordWithNothingToReadIsReadAgainOnlyOnceAPathChanges)
{
    struct Case {
        const char* what;
        const char* fileBefore; // null: no file
    } cases[] = {{"no file", nullptr}, {"a damaged file", "not a block"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CString name = CString::fromUtf8("absent-" + std::to_string(n++));
        const std::string path = localFolder() + name.toStdString();
        if (c.fileBefore != nullptr)
            writeFile(path, c.fileBefore);
        auto store = makeLateClockLocal();
        EXPECT_TRUE(store->mayHaveChanged(name, kStr)) << "never read";
        EXPECT_FALSE(store->reloadIfChanged(name, kStr));
        log.texts.clear();
        for (int look = 0; look < 3; ++look) {
            EXPECT_FALSE(store->mayHaveChanged(name, kStr)) << "look " << look << ": nothing changed";
            EXPECT_FALSE(store->reloadIfChanged(name, kStr));
        }
        EXPECT_TRUE(log.texts.empty()) << "the damaged file was read again";

        writeFile(path, kFirst);
        EXPECT_TRUE(store->mayHaveChanged(name, kStr)) << "the file came";
        EXPECT_TRUE(store->reloadIfChanged(name, kStr));
        EXPECT_EQ(readRecord(*store, name.toStdString().c_str(), kStr), streamString("alpha-1"));
        EXPECT_FALSE(store->mayHaveChanged(name, kStr));
        // Gone again: the content read stays, and nothing is read again
        // until the next change.
        ASSERT_EQ(std::remove(path.c_str()), 0);
        EXPECT_TRUE(store->mayHaveChanged(name, kStr));
        EXPECT_FALSE(store->reloadIfChanged(name, kStr));
        EXPECT_FALSE(store->mayHaveChanged(name, kStr));
        writeFile(path, kLater);
        EXPECT_TRUE(store->reloadIfChanged(name, kStr));
        EXPECT_EQ(readRecord(*store, name.toStdString().c_str(), kStr), streamString("alpha-2"));
        log.texts.clear();
    }
}

// Content a long record holds: `parts` runs of 400 KB, each its own
// bytes, that compress a little; `changed` changes one byte of that run.
std::string longContent(int parts, int changed = -1)
{
    std::string content;
    for (int part = 0; part < parts; ++part) {
        uint32_t x = uint32_t(part) * 2654435761u + 7;
        for (uint32_t i = 0; i < 400000; ++i) {
            if (i % 5 == 0)
                x = x * 1103515245u + 12345u;
            content += char('a' + (x >> 16) % 13);
        }
        if (part == changed)
            content[content.size() - 300000] = '#';
    }
    return content;
}

// A block of `content` as the bank-list writer writes it: each 400 KB run
// compressed on its own.
std::string piecedBlockOf(uint32_t type, const std::string& content)
{
    CZlibPiecePacker packer;
    std::vector<CZlibPieceRef> pieces;
    for (size_t at = 0; at < content.size(); at += 400000) {
        const auto* part = reinterpret_cast<const uint8_t*>(content.data() + at);
        const uint32_t size = uint32_t(std::min<size_t>(400000, content.size() - at));
        CZlibPieceRef piece;
        EXPECT_OK(packer.pack(part, zlibPieceKey(part, size), piece));
        pieces.push_back(piece);
    }
    CWriteSeqBuffer out;
    EXPECT_OK(writeZlibPieces(out, type, pieces));
    std::string b(out.getSize(), '\0');
    out.copyTo(b.data());
    return b;
}

TEST_F(AppDataReload, ALongRecordChangedElsewhereTimeAfterTimeReadsAsAFreshReadOfItsFile)
{
    // Each change replaces the file as another process's store does, by
    // either writer; a damaged or cut file between them is passed over and
    // the record keeps what it held.
    struct Change {
        const char* what;
        std::string file;
        std::string content; // empty: the file is not readable
    };
    const std::string first = longContent(5);
    const std::string middle = longContent(5, 2);
    const std::string last = longContent(5, 4);
    const std::string longer = longContent(6, 0);
    const std::string pieced = piecedBlockOf(kDat, middle);
    std::string damaged = piecedBlockOf(kDat, longer);
    damaged[damaged.size() / 3] ^= 0x11;
    const Change changes[] = {
        {"the first, in pieces", piecedBlockOf(kDat, first), first},
        {"a change in the middle, in pieces", pieced, middle},
        {"a change at the end, in one stream", blockOf(kDat, last), last},
        {"the middle again, in pieces", pieced, middle},
        {"a damaged byte", damaged, ""},
        {"cut short", pieced.substr(0, pieced.size() - 40), ""},
        {"longer, in pieces", piecedBlockOf(kDat, longer), longer},
        {"the first again, in pieces", piecedBlockOf(kDat, first), first},
    };
    auto store = makeLateClockLocal();
    const std::string path = localFolder() + "long";
    std::string held;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        writeFile(path + ".new", change.file);
        ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
        log.texts.clear();
        const std::string read = readRecord(*store, "long", kDat, /*reload=*/true);
        if (change.content.empty()) {
            EXPECT_EQ(read, held) << "the record kept what it held";
            EXPECT_FALSE(log.texts.empty()) << "the damage was not told";
            continue;
        }
        EXPECT_TRUE(read == change.content);
        EXPECT_TRUE(readRecord(*makeLocal(), "long", kDat) == change.content) << "a fresh store";
        held = read;
    }
    log.texts.clear();
}

} // namespace
} // namespace zel
