#pragma once
// Bench records: ten module-wide timing accumulators, numbered 0 to 9, zero at
// load. A timing probe adds one measured run to a record; the exit handlers
// write every used record to the debug log, last to first. Nothing in the
// plug-in adds to them, so in normal use they stay silent.

#include <atomic>
#include <cstdint>

namespace zel {

struct CBenchRecord {
    static constexpr int32_t kCount = 10;
    // Tick rate assumed when ticks are turned into milliseconds.
    static constexpr double kTicksPerSecond = 3.5e9;

    std::atomic<uint64_t> calls{0};
    std::atomic<uint64_t> ticks{0}; // total elapsed ticks
    std::atomic<uint64_t> peak{0};  // largest single elapsed tick count

    // One measured run of `elapsed` ticks: a call more, the ticks added, the
    // peak raised. Safe from any thread.
    void addRun(uint64_t elapsed);
    void reset();

    // The processor's time-stamp counter, the tick a probe measures in.
    static uint64_t now();

    // Adds the ticks from its construction to its destruction to a record.
    class Probe {
    public:
        explicit Probe(CBenchRecord& record) : record_(record), start_(now()) {}
        ~Probe() { record_.addRun(now() - start_); }
        Probe(const Probe&) = delete;
        Probe& operator=(const Probe&) = delete;

    private:
        CBenchRecord& record_;
        uint64_t start_;
    };
};

// The module-wide table.
extern CBenchRecord benchRecords[CBenchRecord::kCount];

// Writes "BENCH <number>: ..." for a record with calls to the debug log; a
// record without calls prints nothing.
void printBenchRecord(int32_t number, const CBenchRecord& record);
// Zeroes every record (start-up).
void clearBenchRecords();
// Prints records 9 down to 0 (the exit handler).
void printBenchRecords();

} // namespace zel
