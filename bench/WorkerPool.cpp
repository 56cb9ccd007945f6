// Cost of one round of a worker pool (add, start, wait, finish) once the
// worker threads exist, against starting fresh threads every round; and the
// round of an owner that has taken all the shared work itself and takes
// back the starts its workers have not woken for, against one that waits
// for them (the same round reusing workers).
#include "Core/CWorkerThreadPool.h"

#include <benchmark/benchmark.h>

namespace {

class EmptyTask : public zel::CWorkerThread {
public:
    zel::CError* run() override { return nullptr; }
};

enum class Unbegun { Awaited, TakenBack };

// Returns how many starts were taken back.
int runRound(int tasks, Unbegun unbegun = Unbegun::Awaited)
{
    zel::CWorkerThreadPool pool;
    for (int i = 0; i < tasks; ++i)
        zel::CError::logAndRelease(pool.addTask(new EmptyTask()));
    pool.startTasks();
    const int takenBack = unbegun == Unbegun::TakenBack ? pool.withdrawUnbegun() : 0;
    zel::CError::logAndRelease(pool.run(false));
    return takenBack;
}

void BM_PoolRoundReusingWorkers(benchmark::State& state)
{
    const int tasks = int(state.range(0));
    runRound(tasks); // creates the workers once
    for (auto _ : state)
        runRound(tasks);
    zel::CWorkerThreadPool::deleteIdleWorkers();
}
BENCHMARK(BM_PoolRoundReusingWorkers)->Arg(1)->Arg(4)->UseRealTime();

void BM_PoolRoundWithFreshThreads(benchmark::State& state)
{
    const int tasks = int(state.range(0));
    for (auto _ : state) {
        runRound(tasks);
        zel::CWorkerThreadPool::deleteIdleWorkers();
    }
}
BENCHMARK(BM_PoolRoundWithFreshThreads)->Arg(1)->Arg(4)->UseRealTime();

// Counter: taken_back, the share of started tasks whose start was taken
// back before their worker woke.
void BM_PoolRoundTakingBackUnbegun(benchmark::State& state)
{
    const int tasks = int(state.range(0));
    runRound(tasks);
    int64_t takenBack = 0;
    for (auto _ : state)
        takenBack += runRound(tasks, Unbegun::TakenBack);
    state.counters["taken_back"] = double(takenBack) / double(state.iterations() * tasks);
    zel::CWorkerThreadPool::deleteIdleWorkers();
}
BENCHMARK(BM_PoolRoundTakingBackUnbegun)->Arg(1)->Arg(4)->UseRealTime();

} // namespace
