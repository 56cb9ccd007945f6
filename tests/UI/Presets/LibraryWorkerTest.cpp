// The library's workers: background work gives way to the host's GUI thread
// on a busy core; the user's own changes do not wait for it.

#include "UI/Presets/CLibraryStoreQueue.h"

#include "support/LibraryWork.h"
#include "support/ZelTest.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <sys/resource.h>
#include <unistd.h>

namespace zel::test {
namespace {

// Also in a host that runs niced: the lanes' threads take their priority
// from the thread that starts them, and background work goes below that,
// never above it.
TEST(LibraryWorkerTest, BackgroundWorkRunsBelowTheGuiThreadsPriorityAndTheUsersChangesAtIt)
{
    class CNiceJob : public CLibraryStoreQueue::CJob {
    public:
        explicit CNiceJob(int& nice) : nice_(nice) {}
        CError* store() override
        {
            nice_ = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
            return nullptr;
        }
        void done(CError*) override {}

    private:
        int& nice_;
    };
    enum class Host { AsItRuns, Niced };
    for (const Host host : {Host::AsItRuns, Host::Niced}) {
        SCOPED_TRACE(host == Host::AsItRuns ? "as the host runs" : "a niced host");
        if (host == Host::Niced) {
            // Lowering one's own priority is always allowed (raising it
            // back is not): this thread stays so for the rest of the suite.
            const int now = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
            ASSERT_EQ(::setpriority(PRIO_PROCESS, id_t(::gettid()), std::min(now + 10, 14)), 0);
        }
        const int gui = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
        int store = gui - 1;
        int background = gui - 1;
        CLibraryStoreQueue::submit(std::make_unique<CNiceJob>(store), CLibraryStoreQueue::Lane::Store);
        CLibraryStoreQueue::submit(std::make_unique<CNiceJob>(background), CLibraryStoreQueue::Lane::Background);
        CLibraryStoreQueue::flush();
        EXPECT_EQ(store, gui);
        EXPECT_GT(background, gui);
        CLibraryStoreQueue::finish();
    }
}

// A user's change submitted while background work runs long is stored
// without waiting for it.
TEST(LibraryWorkerTest, AUsersChangeDoesNotWaitBehindBackgroundWork)
{
    std::promise<void> letGo;
    std::shared_future<void> background = letGo.get_future().share();
    std::atomic<bool> backgroundStarted{false};
    std::promise<void> stored;
    CLibraryStoreQueue::submit(std::make_unique<CLibraryJobOf>([&backgroundStarted, background] {
                                   backgroundStarted = true;
                                   background.wait();
                               }),
                               CLibraryStoreQueue::Lane::Background);
    while (!backgroundStarted)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    CLibraryStoreQueue::submit(std::make_unique<CLibraryJobOf>([&stored] { stored.set_value(); }));
    // A latch, not a time: the store ends while the background job waits.
    EXPECT_EQ(stored.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the user's change waited behind background work";
    letGo.set_value();
    CLibraryStoreQueue::flush();
    CLibraryStoreQueue::finish();
}

} // namespace
} // namespace zel::test
