// One tick of a 40 ms timer group with 8 members whose "tick" handlers do
// nothing: the group copies its member list and raises "tick" on each
// member, which the notify server hands to the member's owner.
//
// Row group_tick: nanoseconds per member ticked, beside a plain reference in
// the same run: the same 8 owners called through a virtual function each
// (ratio vs_plain; the goal is at most 10). heap_allocs counts the
// system-heap calls of 100 further ticks (-1 where the hook cannot count, as
// under the sanitizers): up to 8 members tick from an inline snapshot, so it
// is 0.

#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CTimerQueued.h"
#include "UI/CStdEventBridge.h"
#include "UI/CUpdateTimer.h"
#include "UI/CUpdateTimerGroup.h"
#include "UI/Windows/CWindowSharedData.h"

#include "BestSpan.h"
#include "SystemHeapHook.h"

#include <benchmark/benchmark.h>

using namespace zel;
using zel::bench::bestInTurn;

namespace {

constexpr int kMembers = 8;

// The owner of one update timer; its tick does nothing.
class CIdleOwner : public CObject {
public:
    // Counts only, so that the run can check every member was heard.
    virtual CError* onTimerTick()
    {
        ++calls;
        return nullptr;
    }
    int64_t calls = 0;

    static CObject* create() { return new CIdleOwner(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_EVENT(info, CIdleOwner, "timer-tick", onTimerTick);
    }
};

const CCreatorRecord kTimerBenchClasses[] = {
    {"bench:object", &CObject::createPlain, &CObject::bindClass},
    {"bench:owner", &CIdleOwner::create, &CIdleOwner::bindClass},
    {"bench:window-shared-data", &CWindowSharedData::create, &CObject::bindClass},
    {"bench:ui", &CStdEventBridge::create, &CStdEventBridge::bindClass},
    {"core:timer", &CTimerQueued::create, &CTimerQueued::bindClass},
    {CUpdateTimer::kTag, &CUpdateTimer::create, &CUpdateTimer::bindClass},
    {CUpdateTimerGroup::kTag, &CUpdateTimerGroup::create, &CUpdateTimerGroup::bindClass},
    {"", nullptr, nullptr},
};

// "ui" (the event bridge of this thread) with the window shared data and 8
// owners, each with a timer at 40 fps.
struct CTimerTree {
    CTimerTree()
    {
        static bool registered = false;
        if (!registered) {
            registered = true;
            CError::logAndRelease(CClassRegistry::instance().registerCreators(kTimerBenchClasses));
        }
        // An editor's tree stays writable while the process has its shared
        // object.
        sharedObject = CObject::createPlain();
        sharedObject->makeRoot(nullptr);
        CObject::setSharedObject(sharedObject);
        root = CObject::createPlain();
        root->makeRoot(new CNotifyServer());
        // The editor's event bridge: the owners hear "tick" on this thread.
        CObject* ui = make(root, "bench:ui", "ui");
        shared = static_cast<CWindowSharedData*>(make(ui, "bench:window-shared-data", "window-shared-data"));
        for (int i = 0; i < kMembers; ++i) {
            auto* owner = static_cast<CIdleOwner*>(make(ui, "bench:owner", ("owner" + std::to_string(i)).c_str()));
            CAttrMap pending;
            pending.get("fps").setText("40");
            CObject* timer = nullptr;
            CError::logAndRelease(
                owner->createChild(&timer, CString(CUpdateTimer::kTag), CString("timer"), false, &pending, nullptr));
            owner->listenObject(timer->getFullName(), CString("tick"), CString("timer-tick"));
            owners[i] = owner;
        }
        group = shared->findTimerGroup(25);
    }
    ~CTimerTree()
    {
        CObject::destroy(root);
        CObject::setSharedObject(nullptr);
        CObject::destroy(sharedObject);
    }

    static CObject* make(CObject* parent, const char* tag, const char* name)
    {
        CObject* made = nullptr;
        CError::logAndRelease(parent->createChild(&made, CString(tag), CString(name), false, nullptr, nullptr));
        return made;
    }

    CObject* sharedObject = nullptr;
    CObject* root = nullptr;
    CWindowSharedData* shared = nullptr;
    CUpdateTimerGroup* group = nullptr;
    CIdleOwner* owners[kMembers] = {};
};

void groupTick(benchmark::State& state)
{
    CTimerTree tree;
    if (tree.group == nullptr || tree.group->getMembers().count() != kMembers) {
        state.SkipWithError("the timer group was not built");
        return;
    }
    auto tick = [&] { CError::logAndRelease(tree.group->onSystemTimerTick()); };
    tick();
    for (CIdleOwner* owner : tree.owners) {
        if (owner->calls != 1) {
            state.SkipWithError("a member's owner did not hear its tick");
            return;
        }
    }
    auto reference = [&] {
        CIdleOwner* const* owners = tree.owners;
        benchmark::DoNotOptimize(owners);
        for (int i = kMembers - 1; i >= 0; --i)
            CError::logAndRelease(owners[i]->onTimerTick());
        benchmark::ClobberMemory();
    };
    zel::bench::CBestPair best;
    for (auto _ : state)
        best = bestInTurn(tick, reference, kMembers);
    state.counters["ns_per_member"] = best.runNs;
    state.counters["plain_ns"] = best.referenceNs;
    state.counters["vs_plain"] = best.ratio();
    state.counters["heap_allocs"] = heapCallsOf(tick, 100);
}
BENCHMARK(groupTick)->Name("group_tick")->Unit(benchmark::kMicrosecond)->Iterations(1);

} // namespace
