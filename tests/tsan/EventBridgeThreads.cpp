// The editor's event bridge under ThreadSanitizer: two threads post at once
// through one bridge while the main thread drains the main loop; a third
// bridge is made and torn down on the main thread meanwhile. At the end
// every event was delivered exactly once, in each thread's posting order,
// and nothing is left pending.
//
// Exit code 0 when every check holds; ThreadSanitizer's own reports fail the
// run through its exit code.

#include "Core/CObjectEventBridgeHandler.h"
#include "Platform/CMainLoop.h"
#include "UI/CUIEventBridge.h"

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace zel;

namespace {

constexpr int kThreads = 2;
constexpr int kPosts = 20000;

// A loop driven by this program: no clock, no driver to wake.
class DrainLoop : public CMainLoop {
public:
    uint64_t nowNs() const override { return 0; }

protected:
    void wakeAt(uint64_t) override {}
};

// Counts the deliveries per poster and event number.
class CountingHandler : public CObjectEventBridgeHandler {
public:
    std::vector<std::vector<int>> seen = std::vector<std::vector<int>>(kThreads, std::vector<int>(kPosts, 0));
    std::vector<int> last = std::vector<int>(kThreads, -1);
    int outOfOrder = 0;

    CError* onBridgedEvent(CAttrMap& args) override
    {
        int t = args.get("thread").getInt(-1);
        int n = args.get("n").getInt(-1);
        if (t < 0 || t >= kThreads || n < 0 || n >= kPosts)
            return nullptr;
        ++seen[size_t(t)][size_t(n)];
        if (n <= last[size_t(t)])
            ++outOfOrder;
        last[size_t(t)] = n;
        return nullptr;
    }
};

} // namespace

int main()
{
    DrainLoop loop;
    CMainLoop::setInstance(&loop);
    int failures = 0;
    {
        CountingHandler handler;
        CUIEventBridge bridge(&handler);
        std::atomic<int> running{kThreads};
        std::vector<std::thread> posters;
        for (int t = 0; t < kThreads; ++t)
            posters.emplace_back([&, t] {
                for (int n = 0; n < kPosts; ++n) {
                    CAttrMap args;
                    args.get("thread").setInt(t);
                    args.get("n").setInt(n);
                    bridge.post(args);
                }
                --running;
            });
        while (running.load() > 0) {
            loop.dispatch();
            // A bridge that comes and goes while the others post.
            CountingHandler other;
            CUIEventBridge passing(&other);
            CAttrMap args;
            passing.post(args);
        }
        for (std::thread& poster : posters)
            poster.join();
        loop.dispatch();

        for (int t = 0; t < kThreads; ++t)
            for (int n = 0; n < kPosts; ++n)
                if (handler.seen[size_t(t)][size_t(n)] != 1) {
                    if (failures++ < 5)
                        std::printf("event %d of thread %d delivered %d times\n", n, t,
                                    handler.seen[size_t(t)][size_t(n)]);
                }
        if (handler.outOfOrder != 0) {
            std::printf("%d deliveries out of their thread's order\n", handler.outOfOrder);
            ++failures;
        }
        if (CUIEventBridge::pendingCount() != 0) {
            std::printf("%u events still pending\n", CUIEventBridge::pendingCount());
            ++failures;
        }
    }
    loop.dispatch(); // the queued deliveries of gone bridges find nothing
    CMainLoop::setInstance(nullptr);
    std::printf("event bridge threads: %s\n", failures == 0 ? "ok" : "FAILED");
    return failures == 0 ? 0 : 1;
}
