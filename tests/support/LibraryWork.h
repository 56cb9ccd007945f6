#pragma once
// Editor tests: the preset library's work on its way (CLibraryStoreQueue)
// done and answered before a test looks. Each round does the work first,
// then runs the harness's own `tick` (render ticks, a run loop's dispatch),
// which runs its answers; an answer may put more work on the worker, so the
// rounds go on while work is on its way, at most `kLibraryRounds`.

#include "UI/Presets/CLibraryStoreQueue.h"

namespace zel::test {

inline constexpr int kLibraryRounds = 50;

template<typename Tick> void finishLibraryWork(Tick&& tick)
{
    for (int round = 0; round < kLibraryRounds && CLibraryStoreQueue::pending() > 0; ++round) {
        CLibraryStoreQueue::flush();
        tick();
    }
}

} // namespace zel::test
