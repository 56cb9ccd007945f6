#pragma once
// The messages waiting for one receiver, oldest first: an array of owned
// buffer records (eight inline slots). A message moves in and out without a
// copy of its bytes beyond what a move of a buffer costs (the inline area);
// the records come from the pooled allocator.
//
// Not locked: its holder guards it (a connector's spin lock).

#include "Core/CArray.h"

#include <cstdint>

namespace zel {

class CBuffer;

class CParamMessageQueue {
public:
    CParamMessageQueue() = default;
    ~CParamMessageQueue() { clear(); }
    CParamMessageQueue(const CParamMessageQueue&) = delete;
    CParamMessageQueue& operator=(const CParamMessageQueue&) = delete;

    // Appends a new record and moves the message into it; `message` is left
    // empty.
    void push(CBuffer& message);
    // Moves the oldest message into `out` and frees its record; false when
    // the queue is empty (`out` untouched).
    bool pop(CBuffer& out);
    // The byte count of the oldest message, 0 when none.
    uint32_t frontSize() const;
    // The i-th waiting message, oldest first.
    const CBuffer& at(int32_t i) const { return *items_[head_ + i]; }

    int32_t count() const { return items_.count() - head_; }
    bool isEmpty() const { return count() == 0; }
    // Frees every message.
    void clear();
    void swap(CParamMessageQueue& other);

private:
    CArray<CBuffer*, 8> items_;
    int32_t head_ = 0; // records before it were taken
};

} // namespace zel
