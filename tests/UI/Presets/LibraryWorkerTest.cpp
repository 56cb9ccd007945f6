// The library's worker: its stores give way to the host's GUI thread on a
// busy core.

#include "UI/Presets/CLibraryStoreQueue.h"

#include "support/ZelTest.h"

#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace zel::test {
namespace {

TEST(LibraryWorkerTest, StoresRunBelowTheGuiThreadsPriority)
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
    int nice = 0;
    CLibraryStoreQueue::submit(std::make_unique<CNiceJob>(nice));
    CLibraryStoreQueue::flush();
    EXPECT_GT(nice, ::getpriority(PRIO_PROCESS, id_t(::gettid())));
    CLibraryStoreQueue::finish();
}

} // namespace
} // namespace zel::test
