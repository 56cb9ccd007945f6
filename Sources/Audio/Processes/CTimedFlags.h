#pragma once
// Audio thread: `tick` and `clear` allocate nothing; `arm` takes a node from
// the free list and grows the node storage from the pooled allocator, 32
// nodes at a time, only when the list is empty. No lock.
//
// Flags that a process arms to be set after a time: a terminal arms one for
// the end of a module crossfade, and the process base's update step counts
// them down before each update.
//
//   flags.arm(&fadeDone, 0.015);          // set fadeDone to 1 in 15 ms
//   flags.tick(blockFrames / sampleRate); // before each update
//
// A node whose remaining time is 0 or less when a tick comes sets its flag to
// 1 and leaves; every other node loses the tick's time. A flag armed with 0 s
// is therefore set at the next tick, one armed longer than a block at the
// first tick after its time has passed.

#include "Core/CArray.h"

#include <cstdint>

namespace zel {

struct CTimedFlag {
    double remaining; // seconds
    uint8_t* flag;    // set to 1 when the time has run out
    CTimedFlag* next;
};

class CTimedFlags {
public:
    static constexpr int32_t kNodesPerBlock = 32;

    CTimedFlags() = default;
    ~CTimedFlags();
    CTimedFlags(const CTimedFlags&) = delete;
    CTimedFlags& operator=(const CTimedFlags&) = delete;

    // Appends a node for `flag` with `seconds` to run.
    void arm(uint8_t* flag, double seconds);
    // Fires the nodes whose time has run out and counts the others down.
    void tick(double elapsed);
    // Drops every active node without setting its flag.
    void clear();
    bool isEmpty() const { return head_ == nullptr; }
    int32_t activeCount() const;

private:
    CTimedFlag* takeNode();
    void giveBack(CTimedFlag* node);

    CArray<CTimedFlag*, 4> storage_; // node blocks
    CTimedFlag* free_ = nullptr;
    CTimedFlag* head_ = nullptr;
    CTimedFlag* tail_ = nullptr;
};

} // namespace zel
