/*
 * Accumulates run counts, total ticks and the longest run in shared atomic counters and writes
 * them to the log. A probe calls now() twice and hands the difference to addRun(). The counters
 * are updated one after the other, so a print during a run can see a call whose ticks are still
 * missing.
 */
#include "Core/CBenchRecord.h"

#include "Core/CLog.h"

#include <cstdio>
#include <x86intrin.h>

namespace zel {

CBenchRecord benchRecords[CBenchRecord::kCount];

void CBenchRecord::addRun(uint64_t elapsed)
{
    calls.fetch_add(1, std::memory_order_relaxed);
    ticks.fetch_add(elapsed, std::memory_order_relaxed);
    uint64_t seen = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once this peak is stored or another thread
    // has stored one at least as large.
    while (elapsed > seen && !peak.compare_exchange_weak(seen, elapsed, std::memory_order_relaxed)) {}
}

void CBenchRecord::reset()
{
    calls.store(0, std::memory_order_relaxed);
    ticks.store(0, std::memory_order_relaxed);
    peak.store(0, std::memory_order_relaxed);
}

uint64_t CBenchRecord::now()
{
    return __rdtsc();
}

void printBenchRecord(int32_t number, const CBenchRecord& record)
{
    const double calls = double(record.calls.load(std::memory_order_relaxed));
    // This also keeps the divisions by calls below from dividing by zero.
    if (calls == 0.0)
        return;
    const double ticks = double(record.ticks.load(std::memory_order_relaxed));
    const double peak = double(record.peak.load(std::memory_order_relaxed));
    // At 3.5e9 ticks per second, 7,000,000 ticks make 2 ms.
    const double ms = ticks / CBenchRecord::kTicksPerSecond * 1000.0;
    char text[1024];
    std::snprintf(text, sizeof text, "BENCH %i: %6.1f msec, %7.0f calls, %.8f ms/call, %4.0f tk/call, peak %4.0f tk",
                  number, ms, calls, ms / calls, ticks / calls, peak);
    logMessage(text, true);
}

void clearBenchRecords()
{
    for (CBenchRecord& record : benchRecords)
        record.reset();
}

void printBenchRecords()
{
    for (int32_t i = CBenchRecord::kCount - 1; i >= 0; --i)
        printBenchRecord(i, benchRecords[i]);
}

} // namespace zel
