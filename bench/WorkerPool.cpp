// Cost of one round of a worker pool (add, start, wait, finish) once the
// worker threads exist, against starting fresh threads every round.
#include "Core/CWorkerThreadPool.h"

#include <benchmark/benchmark.h>

namespace {

class EmptyTask : public zel::CWorkerThread {
public:
    zel::CError* run() override { return nullptr; }
};

void runRound(int tasks)
{
    zel::CWorkerThreadPool pool;
    for (int i = 0; i < tasks; ++i)
        zel::CError::logAndRelease(pool.addTask(new EmptyTask()));
    zel::CError::logAndRelease(pool.run(false));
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

} // namespace
