// A change another process made to the library's record reaches the
// managers' lists while the GUI thread only looks at the file's stamps: the
// read and decoding run on the library's worker, so a record file whose
// read blocks (a named pipe nobody writes, as a slow or hung file system)
// keeps the render ticks going, and one decode serves every manager.

#include "PresetManagerFixture.h"

#include "Core/CStringArray.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zel::test {
namespace {

class RecordCheckTest : public PresetManagerTest {
protected:
    std::string recordPath() const
    {
        return CAppData::local()->getPrimaryFolder().toStdString() + storeName;
    }
    // The render tick of a manager's window, then what it posted, waiting
    // for no work of the library's worker.
    void tick(CPresetManager* pm)
    {
        EXPECT_OK(pm->runEvent(CString(CPresetManager::kRecordCheckEvent)));
        EditorParamTest::drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Another process, a store of its own over the same folder, writes the
    // record (a new file put in place of the old).
    void writeElsewhere(const CBuffer& content)
    {
        CStringArray folders;
        CAppData::local()->getRelativePath().split('/', folders, true, true);
        ASSERT_EQ(folders.count(), 3);
        CAppDataLocal other(folders[0].toStdString().c_str(), folders[1].toStdString().c_str(),
                            folders[2].toStdString().c_str());
        other.writeData(CString(storeName.c_str()), content, nullptr, CAppData::kTypePresetList);
    }
};

TEST_F(RecordCheckTest, AChangeElsewhereIsReadOffTheGuiThreadWhileItsFileBlocksAndReachesEveryManager)
{
    constexpr int kTicksWhileBlocked = 5;
    writeRecord(record({{"Mine", {"v03a:Warm"}}}));
    CPresetManager* first = manager("first");
    CPresetManager* second = manager("second");
    ASSERT_EQ(items(first->getBankList()), with(kFixedItems, {"Mine"}));

    // The record becomes a pipe: whoever opens it to read waits for a
    // writer (its second name stays the writer's way to it).
    const std::string path = recordPath();
    const std::string pipe = path + ".pipe";
    const std::string link = path + ".link";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    ASSERT_EQ(::link(pipe.c_str(), link.c_str()), 0);
    ASSERT_EQ(std::rename(link.c_str(), path.c_str()), 0);
    // The writer comes once the ticks went on while the read waited, or
    // after 3 s when they stopped (the GUI thread reading the pipe); then it
    // meets every reader until the end.
    std::atomic<int> ticks{0};
    std::atomic<bool> ticksWentOn{false};
    std::atomic<int> readersMet{0};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(3) && ticks < kTicksWhileBlocked)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ticksWentOn = ticks >= kTicksWhileBlocked;
        // A reader waits in its open: a writer that does not wait meets it.
        while (!stop) {
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ++readersMet;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // The pipe read as a record holds no block (logged).
    for (int i = 0; i < 1000 && readersMet == 0; ++i) {
        tick(first);
        tick(second);
        ++ticks;
    }
    EXPECT_TRUE(ticksWentOn) << "the render ticks stopped while the record's file was read";
    EXPECT_GT(readersMet, 0) << "nobody read the changed record";
    EXPECT_EQ(items(first->getBankList()), with(kFixedItems, {"Mine"}));

    // The other process's record in place of the pipe: the ticks show it
    // in both managers, from one decode, and the store's cache holds it.
    const CBuffer theirs = record({{"Mine", {"v03a:Cold"}}, {"Yours", {}}});
    ASSERT_EQ(::unlink(path.c_str()), 0);
    writeElsewhere(theirs);
    for (int i = 0; i < 1000 && items(second->getBankList()).size() != 4; ++i) {
        tick(first);
        tick(second);
    }
    drain();
    stop = true;
    writer.join();
    ::unlink(pipe.c_str());
    EXPECT_EQ(items(first->getBankList()), with(kFixedItems, {"Mine", "Yours"}));
    EXPECT_EQ(items(second->getBankList()), with(kFixedItems, {"Mine", "Yours"}));
    EXPECT_EQ(&first->sharedBanks(), &second->sharedBanks());
    CBuffer cached;
    CAppData::local()->readData(CString(storeName.c_str()), cached, CAppData::kTypePresetList, /*reload=*/false);
    EXPECT_TRUE(cached == theirs);
}

} // namespace
} // namespace zel::test
