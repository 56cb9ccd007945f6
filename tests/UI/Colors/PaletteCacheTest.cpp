// The palette cache: records kept between sessions so that a start with
// unchanged colours derives nothing, and what happens with caches of
// another version, damaged caches and records that no longer match.

#include "PaletteFixture.h"

#include "Core/CMemoryReader.h"
#include "Core/CStringArray.h"
#include "UI/Colors/CPaletteCache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace zel;
using namespace zel::test;

namespace {

uint32_t versionOf(const CBuffer& bytes)
{
    CMemoryReader in(bytes.data(), bytes.size());
    uint32_t version = 0;
    EXPECT_OK(in.readU32(version));
    return version;
}

// A cache of the given records, each made with its gradient size and hover
// presence and derived from one tone.
CBuffer cacheOf(const std::vector<std::pair<const char*, int32_t>>& records, bool hoverable = false)
{
    CWriteSeqBuffer out;
    EXPECT_OK(out.writeU32(CPaletteCache::kVersion));
    EXPECT_OK(out.writeU32(uint32_t(records.size())));
    for (const auto& [name, size] : records) {
        CDynamicColorData record(size, hoverable);
        record.setValues(0x336699, CDynamicColorData::kNoTone, CDynamicColorData::kNoTone, 0, 0.5, 1, 0);
        EXPECT_OK(out.writeString(CString(name)));
        EXPECT_OK(record.write(out));
    }
    CBuffer bytes;
    out.detachData(bytes);
    return bytes;
}

void writeCache(const CBuffer& bytes)
{
    CAppData::local()->writeData(CString(CPaletteCache::kRecordName), bytes, nullptr, CAppData::kTypeData);
}

// The system call thread `tid` of this process waits in, or -1 (running).
long systemCallOf(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    std::string first;
    in >> first;
    return first.empty() || first == "running" ? -1 : std::strtol(first.c_str(), nullptr, 10);
}

TEST_F(PaletteTest, AStartWithAMatchingCacheDerivesNothingAndWritesNothing)
{
    EXPECT_GT(totalBuilds(palette), 0u);
    EXPECT_TRUE(palette->isCacheDirty());
    reload();
    const CBuffer written = cacheRecord();
    EXPECT_EQ(versionOf(written), 2u);
    // Every record in ascending name order.
    CMemoryReader in(written.data(), written.size());
    uint32_t version = 0;
    uint32_t count = 0;
    ASSERT_OK(in.readU32(version));
    ASSERT_OK(in.readU32(count));
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i) {
        CString name;
        ASSERT_OK(in.readString(name));
        names.push_back(name.toStdString());
        CDynamicColorData record(0, false);
        ASSERT_OK(record.read(in));
    }
    EXPECT_EQ(in.getRemaining(), 0u);
    EXPECT_EQ(names, (std::vector<std::string>{"Accent", "Alarm", "Button", "ButtonABIndicator",
                                               "ButtonABIndicator_Hover", "Panel", "Sky", "Switch"}));
    EXPECT_EQ(totalBuilds(palette), 0u) << "every record came from the cache with its colours";
    EXPECT_FALSE(palette->isCacheDirty());
    EXPECT_EQ(find("Panel"), (Rgb{230, 121, 51}));
    EXPECT_EQ(find("Panel_Hover"), (Rgb{249, 137, 66}));
    EXPECT_EQ(find("Alarm", 255, 1.0), (Rgb{0, 0, 0}));

    // Opened and closed without a change: nothing is written.
    clearCache();
    reload();
    EXPECT_EQ(cacheRecord().size(), 0u);
}

TEST_F(PaletteTest, ACacheOfAnotherVersionIsIgnoredAndRewritten)
{
    CObject::destroy(palette);
    CObject::destroy(ui->findChild(CString("color-swatch")));
    palette = nullptr;
    writeCache(CBuffer("\x01\x00\x00\x00\x00\x00\x00\x00", 8));
    loadEditorTree("Palette.xml");
    palette = dynamic_cast<CDynamicPalette*>(ui->findChild(CString("palette")));
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(builds("Panel"), 2u);
    EXPECT_TRUE(palette->isCacheDirty()) << "set again by the colours derived at start";
    EXPECT_THAT(log.texts, ::testing::Not(::testing::Contains(::testing::HasSubstr("CPaletteCache"))));
    reload();
    EXPECT_EQ(versionOf(cacheRecord()), 2u);
}

TEST_F(PaletteTest, ADamagedCacheIsDroppedAndWrittenAnewAtTearDown)
{
    reload(); // a good cache of every colour
    CBuffer good = cacheRecord();
    ASSERT_GT(good.size(), 100u);
    CObject::destroy(palette);
    CObject::destroy(ui->findChild(CString("color-swatch")));
    palette = nullptr;
    writeCache(CBuffer(good.data(), good.size() - 100));
    log.clear();
    loadEditorTree("Palette.xml");
    palette = dynamic_cast<CDynamicPalette*>(ui->findChild(CString("palette")));
    ASSERT_NE(palette, nullptr);
    EXPECT_THAT(log.texts, ::testing::Contains(::testing::HasSubstr("UI/Colors/CPaletteCache")));
    EXPECT_EQ(builds("Panel"), 2u) << "no record of the damaged cache is kept";
    EXPECT_EQ(builds("Sky"), 3u);
    EXPECT_TRUE(palette->isCacheDirty());
    reload();
    EXPECT_EQ(totalBuilds(palette), 0u) << "the cache written at tear-down is whole again";
}

TEST_F(PaletteTest, ACachedRecordThatNoLongerMatchesItsColourIsReplacedAndDerived)
{
    CObject::destroy(palette);
    CObject::destroy(ui->findChild(CString("color-swatch")));
    palette = nullptr;
    // Alarm declares 16 colours, Button one without hover colour.
    writeCache(cacheOf({{"Alarm", 1}, {"Button", 16}, {"Gone", 1}}));
    loadEditorTree("Palette.xml");
    palette = dynamic_cast<CDynamicPalette*>(ui->findChild(CString("palette")));
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(builds("Alarm"), 16u);
    EXPECT_EQ(color("Alarm")->getColorData()->getGradientSize(), 16);
    EXPECT_EQ(builds("Button"), 1u);
    EXPECT_TRUE(palette->getColorRecords().contains(CString("Gone"))) << "kept and written back";
}

// The record's file is a pipe: `readRecord` (a reader of the palette's
// record that finds it not cached yet, as in a process that builds its first
// editor) waits in its open for a writer. Another reader of the store is not
// kept waiting meanwhile: the store's mutex is not held for the file.
void expectNoOtherReaderWaitsForTheFile(const char* storeName, const std::function<void()>& readRecord)
{
    using namespace std::chrono_literals;
    CAppData::startup("ZelTest", "ZelTest", storeName);
    CAppData* store = CAppData::local();
    ASSERT_NE(store, nullptr);
    CAppData::CSharedContent cached;
    uint64_t generation = CAppData::kNoGeneration;
    if (store->peekShared(CString(CPaletteCache::kRecordName), CAppData::kTypeData, cached, generation))
        GTEST_SKIP() << "an earlier test of this process read the palette cache";
    // A read of another record first, which resolves the store's folders.
    CBuffer none;
    store->readData(CString("palette-read-other"), none, CAppData::kTypeData, false);
    const std::string folder = store->getPrimaryFolder().toStdString();
    std::filesystem::create_directories(folder);
    const std::string path = folder + CPaletteCache::kRecordName;
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    std::atomic<pid_t> readerTid{0};
    std::atomic<bool> readerDone{false};
    std::thread reader([&] {
        readerTid = pid_t(::gettid());
        readRecord();
        readerDone = true;
    });
    bool inOpen = false;
    for (int i = 0; i < 10000 && !inOpen && !readerDone; ++i) {
        inOpen = readerTid != 0 && systemCallOf(readerTid) == SYS_openat;
        if (!inOpen)
            std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(inOpen) << "the reader did not open the record's file";
    // The bound only keeps a failure from hanging.
    auto other = std::async(std::launch::async, [store] {
        CBuffer bytes;
        store->readData(CString("palette-read-other"), bytes, CAppData::kTypeData, false);
    });
    EXPECT_EQ(other.wait_for(10s), std::future_status::ready)
            << "another read of the store waited for the palette record's file";
    // A writer lets the reader go: the pipe reads as an empty file.
    while (!readerDone) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        std::this_thread::sleep_for(2ms);
    }
    reader.join();
    other.wait();
    ::unlink(path.c_str());
}

// Suites of their own (processes of their own under ctest).
// A worker's, before an editor's first tree.
TEST(PaletteReadAhead, KeepsNoOtherReaderOfTheStoreWaitingWhileItsFileIsRead)
{
    expectNoOtherReaderWaitsForTheFile("PaletteReadAhead", [] { CPaletteCache::readAhead(); });
}

// The editor's own, where the worker has not read the record yet.
TEST(PaletteLoad, KeepsNoOtherReaderOfTheStoreWaitingWhileItsFileIsRead)
{
    expectNoOtherReaderWaitsForTheFile("PaletteLoad", [] {
        CDynamicPalette palette;
        EXPECT_EQ(CPaletteCache::load(palette), CPaletteCache::CLoadResult::kNothing);
    });
}

TEST(PaletteCache, TwoEntriesOfOneNameKeepTheSecond)
{
    CWriteSeqBuffer out;
    ASSERT_OK(out.writeU32(CPaletteCache::kVersion));
    ASSERT_OK(out.writeU32(2));
    for (int32_t size : {3, 1}) {
        CDynamicColorData record(size, false);
        record.setValues(0x102030, CDynamicColorData::kNoTone, CDynamicColorData::kNoTone, double(size), 0.5, 1, 0);
        ASSERT_OK(out.writeString(CString("Alarm")));
        ASSERT_OK(record.write(out));
    }
    CBuffer bytes;
    out.detachData(bytes);
    CDynamicPalette palette;
    CMemoryReader in(bytes.data(), bytes.size());
    bool isOtherVersion = true;
    CStringArray names;
    ASSERT_OK(CPaletteCache::read(in, palette, isOtherVersion, names));
    EXPECT_FALSE(isOtherVersion);
    EXPECT_EQ(names.count(), 2);
    const CDynamicColorData* alarm = *palette.getColorRecords().lookup(CString("Alarm"));
    EXPECT_EQ(alarm->getGradientSize(), 1);
    EXPECT_EQ(alarm->getBrightness(), 1.0);
}

} // namespace
