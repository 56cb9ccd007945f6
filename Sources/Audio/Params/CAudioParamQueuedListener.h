#pragma once
// A listener whose work must not run inside a parameter change (the host
// reports of the external parameters, a registry's preset rename, a filter
// that found another parameter busy): it queues a notification with the
// collector (`CAudioParamCollector::queueNotification`) and receives it when
// the outermost lock guard or hold section of the instance closes.
//
// Called on the thread that closes the last section, outside every spin
// lock; a listener that goes away first cancels its queued notifications
// (`CAudioParamCollector::cancelNotifications`).

#include <cstdint>

namespace zel {

class CAudioParamQueuedListener {
public:
    virtual void onQueuedNotification(uint32_t id, double value) = 0;

protected:
    ~CAudioParamQueuedListener() = default;
};

} // namespace zel
