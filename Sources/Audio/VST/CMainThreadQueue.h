#pragma once
// Work that other threads hand to the host's main thread, without locks and
// without allocation on the posting side: a latency-change flag, a
// program-change flag and one slot per host parameter holding the newest
// value reported for it. Posting never
// fails and nothing posted is lost: a parameter posted twice before the main
// thread runs is reported once, with the newer value.
//
// Threads: `resize` on the main thread before any post; `post...` on any
// thread; `drain` on the main thread only.

#include <atomic>
#include <cstdint>
#include <memory>

namespace zel {

class CMainThreadQueue {
public:
    // Makes room for host parameter ids 0 .. count - 1 (dropping what was
    // posted before).
    void resize(uint32_t count);
    void postLatencyChange();
    void postProgramChange();
    // Ids outside the room are ignored.
    void postHostParam(uint32_t id, double normalized);
    bool isEmpty() const { return !pending_.load(std::memory_order_acquire); }

    // Runs onLatency() and onProgram() once each when pending, then
    // onParam(id, value) for each pending parameter in id order.
    template <typename LatencyFn, typename ProgramFn, typename ParamFn>
    void drain(LatencyFn&& onLatency, ProgramFn&& onProgram, ParamFn&& onParam)
    {
        if (!pending_.exchange(false, std::memory_order_acq_rel))
            return;
        if (latency_.exchange(false, std::memory_order_acq_rel))
            onLatency();
        if (program_.exchange(false, std::memory_order_acq_rel))
            onProgram();
        for (uint32_t id = 0; id < count_; ++id) {
            CSlot& slot = slots_[id];
            if (slot.pending.exchange(false, std::memory_order_acq_rel))
                onParam(id, slot.value.load(std::memory_order_acquire));
        }
    }

private:
    struct CSlot {
        std::atomic<double> value{0.0};
        std::atomic<bool> pending{false};
    };
    std::unique_ptr<CSlot[]> slots_;
    uint32_t count_ = 0;
    std::atomic<bool> latency_{false};
    std::atomic<bool> program_{false};
    std::atomic<bool> pending_{false};
};

} // namespace zel
