// A record the store has not cached (another process wrote it) is read from
// its file without the store's mutex: a change of another record of the
// store, a user's, goes on while that read is held in the file's open. A
// reload's look at whether the files changed goes on without it too.

#include "AppDataFixture.h"

#include "support/sys/FailingSystemCalls.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace zel::test::appdata {
namespace {

// Holds the first of the calls armed on this thread until `goOn`, telling
// `reached` when it is there.
void holdFirstCall(CFailingSystemCall& calls, std::promise<void>& reached, std::shared_future<void> goOn)
{
    auto first = std::make_shared<bool>(true);
    calls.whenCalled([first, &reached, goOn] {
        if (std::exchange(*first, false)) {
            reached.set_value();
            goOn.wait();
        }
    });
}

TEST_F(AppData, AChangeDoesNotWaitForAnotherRecordsReadFromItsFile)
{
    auto writer = makeLocal();
    writer->writeData(CString("library"), bytes("banks"), nullptr, CAppData::kTypePresetList);
    auto store = makeLocal();
    std::promise<void> opened;
    std::promise<void> letGo;
    std::shared_future<void> goOn = letGo.get_future().share();
    std::string readBack;
    std::thread reader([&] {
        CFailingSystemCall opens(CFailingSystemCall::Call::Open, CFailingSystemCall::kCountOnly, "/library",
                                 CFailingSystemCall::Match::EndsWith);
        holdFirstCall(opens, opened, goOn);
        CAppData::CSharedContent content;
        uint64_t generation = CAppData::kNoGeneration;
        store->readSharedUnlessHeld(CString("library"), content, CAppData::kTypePresetList, /*reload=*/false, generation);
        if (content != nullptr)
            readBack.assign(reinterpret_cast<const char*>(content->data()), content->size());
    });
    opened.get_future().wait();
    // A user's change of another record meanwhile, on another thread.
    auto change = std::async(std::launch::async, [&] {
        CAppData::writeString(store.get(), CString("winpos"), CString("1 2"), nullptr);
    });
    // Seconds, against the microseconds it takes: it waited for the read.
    const bool done = change.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    letGo.set_value();
    change.wait();
    reader.join();
    EXPECT_TRUE(done) << "the change waited for the store's read of another record";
    EXPECT_EQ(readBack, "banks");
    EXPECT_EQ(CAppData::readString(store.get(), CString("winpos"), CString()), CString("1 2"));
}

// A worker's reload of a record (the editor's palette read ahead) looks
// whether its files changed without the store's mutex: the editor's thread
// reads another record while that look is held in the file's stat.
TEST_F(AppData, AReadDoesNotWaitForAReloadsLookAtAnotherRecordsFiles)
{
    auto store = makeLocal();
    store->writeData(CString("winpos"), bytes("1 2"), nullptr, CAppData::kTypeData);
    // Nothing stored under that name: the first reload finds that out, the
    // next one only looks whether a file came since.
    EXPECT_FALSE(store->reloadIfChanged(CString("palette"), CAppData::kTypeData));
    std::promise<void> looking;
    std::promise<void> letGo;
    std::shared_future<void> goOn = letGo.get_future().share();
    std::thread worker([&] {
        CFailingSystemCall stats(CFailingSystemCall::Call::Stat, CFailingSystemCall::kCountOnly, "/palette",
                                 CFailingSystemCall::Match::EndsWith);
        holdFirstCall(stats, looking, goOn);
        EXPECT_FALSE(store->reloadIfChanged(CString("palette"), CAppData::kTypeData));
        EXPECT_GT(stats.failures(), 0);
    });
    looking.get_future().wait();
    auto read = std::async(std::launch::async, [&] {
        CBuffer out;
        store->readData(CString("winpos"), out, CAppData::kTypeData, /*reload=*/false);
        return text(out);
    });
    // Seconds, against the microseconds it takes: it waited for the look.
    const bool done = read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    letGo.set_value();
    worker.join();
    EXPECT_TRUE(done) << "the read waited for another record's reload";
    EXPECT_EQ(read.get(), "1 2");
}

} // namespace
} // namespace zel::test::appdata
