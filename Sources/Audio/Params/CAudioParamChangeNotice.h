#pragma once
// What the listeners of a runtime parameter receive after each change: the
// collector's notifier hands this record (key = the parameter's address) to
// every listener attached under that parameter
// (`CUpdateNotifier::addListener(listener, collector, intptr_t(param))`).
//
// Delivered on the thread that made the change, inside the parameter's lock
// guard and under the notifier's mutex; listeners that must not do their work
// there queue it with the collector (`queueNotification`).

#include "Core/CUpdateNotifier.h"

#include <cstdint>

namespace zel {

class CAudioParam;
class CAudioParamLock;
struct CAudioParamChange;
struct CAudioParamChangeOptions;

struct CAudioParamChangeNotice : CUpdateRecord {
    // `sender` is the record's originator, `key` the parameter.
    CAudioParamChangeNotice(const void* originator, CAudioParam* param, const CAudioParamChange& change,
                            const CAudioParamLock& guard, const CAudioParamChangeOptions& options)
        : CUpdateRecord{originator, keyOf(param)}, param(param), change(change), guard(guard), options(options)
    {
    }

    // The notifier key under which a parameter's listeners are attached.
    static int64_t keyOf(const CAudioParam* param) { return int64_t(reinterpret_cast<intptr_t>(param)); }

    CAudioParam* param;
    const CAudioParamChange& change;
    // The guard of the change: a listener that changes the same parameter
    // passes it on as the outer guard.
    const CAudioParamLock& guard;
    const CAudioParamChangeOptions& options;
};

} // namespace zel
