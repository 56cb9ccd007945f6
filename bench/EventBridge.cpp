// The editor's event bridge: posting a 5-entry argument set and delivering
// it on the main loop, beside the plain reference of copying the same set
// (which every post does once). "vs_copy" is post plus delivery over the
// copy; "post_vs_copy" the post alone (its deliveries drained between spans
// of 64 posts, out of the figure's rounds).

#include "BestSpan.h"
#include "Core/CObjectEventBridgeHandler.h"
#include "Platform/CMainLoop.h"
#include "UI/CUIEventBridge.h"

#include <benchmark/benchmark.h>

using namespace zel;
using zel::bench::bestInTurn;
using zel::bench::CBestPair;

namespace {

// Driven by the benchmark itself: no clock, no driver to wake.
class CBenchLoop : public CMainLoop {
public:
    uint64_t nowNs() const override { return 0; }

protected:
    void wakeAt(uint64_t) override {}
};

class CCountingHandler : public CObjectEventBridgeHandler {
public:
    int64_t delivered = 0;
    CError* onBridgedEvent(CAttrMap& args) override
    {
        delivered += args.get("n").getInt();
        return nullptr;
    }
};

void fillArgs(CAttrMap& args)
{
    args.get("sender").setText("ui.editor.knob");
    args.get("listener").setText("ui.editor.display");
    args.get("listener-id").setInt(42);
    args.get("listener-proc").setText("on-change");
    args.get("n").setInt(1);
}

struct CCopyRound {
    CAttrMap* args;
    void operator()() const
    {
        CAttrMap copy(*args);
        benchmark::DoNotOptimize(&copy);
    }
};

struct CPostDeliverRound {
    CUIEventBridge* bridge;
    CMainLoop* loop;
    CAttrMap* args;
    void operator()() const
    {
        bridge->post(*args);
        loop->dispatch();
    }
};

struct CPostRound {
    CUIEventBridge* bridge;
    CMainLoop* loop;
    CAttrMap* args;
    mutable int sinceDrain = 0;
    void operator()() const
    {
        bridge->post(*args);
        if (++sinceDrain == 64) {
            sinceDrain = 0;
            loop->dispatch();
        }
    }
};

void postAndDeliver(benchmark::State& state)
{
    CBenchLoop loop;
    CMainLoop* previous = CMainLoop::setInstance(&loop);
    {
        CCountingHandler handler;
        CUIEventBridge bridge(&handler);
        CAttrMap args;
        fillArgs(args);
        const CPostDeliverRound run{&bridge, &loop, &args};
        for (auto _ : state)
            run();
        const CBestPair vsCopy = bestInTurn(run, CCopyRound{&args}, 1);
        state.counters["ns_post_deliver"] = vsCopy.runNs;
        state.counters["ns_copy"] = vsCopy.referenceNs;
        state.counters["vs_copy"] = vsCopy.ratio();
        const CBestPair postOnly = bestInTurn(CPostRound{&bridge, &loop, &args}, CCopyRound{&args}, 1);
        state.counters["post_vs_copy"] = postOnly.ratio();
        loop.dispatch();
    }
    CMainLoop::setInstance(previous);
}

} // namespace

BENCHMARK(postAndDeliver)->Iterations(20000);
