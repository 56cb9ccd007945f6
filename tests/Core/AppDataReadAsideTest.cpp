// A record the store has not cached (another process wrote it) is read from
// its file without the store's mutex: a change of another record of the
// store, a user's, goes on while that read is held in the file's open.

#include "AppDataFixture.h"

#include "support/sys/FailingSystemCalls.h"

#include <chrono>
#include <future>
#include <thread>

namespace zel::test::appdata {
namespace {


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
        bool first = true;
        opens.whenCalled([&] {
            if (std::exchange(first, false)) {
                opened.set_value();
                goOn.wait();
            }
        });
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

} // namespace
} // namespace zel::test::appdata
