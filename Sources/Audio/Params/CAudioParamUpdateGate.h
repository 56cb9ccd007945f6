#pragma once
// Any thread: the counts and the queue are guarded by the gate's spin lock,
// held for a few loads and stores (and the queue's growth); notifications are
// delivered outside it, on the thread that closes the last level.
//
// The update section of one collector: every parameter lock guard raises the
// access depth while it holds its parameter, operations that apply many
// changes as one raise the hold count, and listeners that must not run
// inside a change queue a notification. Whoever leaves the last level
// delivers the queue in order; a notification queued during delivery is
// delivered in the same call, after the current batch.

#include "Audio/Params/CAudioParamUpdateSection.h"
#include "Core/CArray.h"
#include "Core/CSpinLock.h"

#include <cstdint>

namespace zel {

class CAudioParamQueuedListener;

class CAudioParamUpdateGate : public CAudioParamUpdateSection {
public:
    CAudioParamUpdateGate() = default;
    ~CAudioParamUpdateGate();
    CAudioParamUpdateGate(const CAudioParamUpdateGate&) = delete;
    CAudioParamUpdateGate& operator=(const CAudioParamUpdateGate&) = delete;

    void enterAccess() override;
    void enterHold();
    void leaveUpdate(CAudioUpdateKind kind) override;
    void queueNotification(CAudioParamQueuedListener* listener, uint32_t id, double value);
    // Drops the listener's notifications that are still queued; how many.
    // One already taken for delivery is not among them: it still arrives.
    int32_t cancelNotifications(const CAudioParamQueuedListener* listener);

    // For tests and checks.
    int32_t accessDepth();
    int32_t holdCount();

private:
    struct CEntry {
        CAudioParamQueuedListener* listener;
        uint32_t id;
        double value;
    };
    using CQueue = CArray<CEntry, 2>;

    static void deliver(const CQueue& batch);

    CSpinLock lock_;
    int32_t holdCount_ = 0;
    int32_t accessDepth_ = 0;
    CQueue* queue_ = nullptr; // owned; null while nothing is queued
};

} // namespace zel
