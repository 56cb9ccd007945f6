/*
 * Checks that benchmark records add up their runs, also from several threads, and print as log
 * lines. The table `benchRecords` is global, so the test that fills it clears it before and after.
 */
#include "Core/CBenchRecord.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace zel;

TEST(BenchRecord, LineFormat)
{
    test::LogCapture log;
    CBenchRecord unused;
    printBenchRecord(4, unused);
    EXPECT_TRUE(log.texts.empty());

    CBenchRecord r;
    r.calls = 2;
    // 7000000 ticks print as 2.0 msec, so 3500000 ticks make a millisecond; two calls give 1 ms
    // each.
    r.ticks = 7000000;
    r.peak = 4000000;
    printBenchRecord(3, r);
    ASSERT_EQ(log.texts.size(), 1u);
    EXPECT_EQ(log.texts[0],
              "BENCH 3:    2.0 msec,       2 calls, 1.00000000 ms/call, 3500000 tk/call, peak 4000000 tk");
}

TEST(BenchRecord, TableIsPrintedLastToFirst)
{
    test::LogCapture log;
    clearBenchRecords();
    printBenchRecords();
    EXPECT_TRUE(log.texts.empty());

    benchRecords[1].addRun(35);
    benchRecords[7].addRun(3500);
    printBenchRecords();
    ASSERT_EQ(log.texts.size(), 2u);
    EXPECT_EQ(log.texts[0].rfind("BENCH 7:", 0), 0u);
    EXPECT_EQ(log.texts[1].rfind("BENCH 1:", 0), 0u);
    clearBenchRecords();
    EXPECT_EQ(benchRecords[7].calls.load(), 0u);
}

TEST(BenchRecord, RunsFromSeveralThreadsAddUp)
{
    CBenchRecord r;
    std::vector<std::thread> threads;
    for (uint64_t t = 1; t <= 4; ++t)
        threads.emplace_back([&r, t] {
            for (int i = 0; i < 1000; ++i)
                r.addRun(t * 10);
        });
    for (auto& t : threads)
        t.join();
    // Each thread adds 1000 runs of 10, 20, 30 or 40 ticks: 1000 * 100 = 100000, with a peak of
    // 40.
    EXPECT_EQ(r.calls.load(), 4000u);
    EXPECT_EQ(r.ticks.load(), 100000u);
    EXPECT_EQ(r.peak.load(), 40u);

    CBenchRecord probed;
    {
        // The run is recorded when the probe leaves the block.
        CBenchRecord::Probe probe(probed);
    }
    EXPECT_EQ(probed.calls.load(), 1u);
    EXPECT_EQ(probed.peak.load(), probed.ticks.load());
}
