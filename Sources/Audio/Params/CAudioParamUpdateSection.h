#pragma once
// Any thread: called by parameter lock guards on whichever thread changes a
// parameter (the host's main thread, or its audio thread for automation);
// the implementation guards its counts with a spin lock of its own.
//
// What a parameter lock guard needs of the owner of a runtime parameter: the
// update section of the parameter collector. A guard that takes a parameter
// enters the section (`enterAccess`) before it locks the parameter and
// leaves it (`leaveUpdate` with kind access) after it unlocked the parameter;
// whoever leaves the last level delivers the notifications queued meanwhile.
// The collector implements it; the guard knows nothing else of the collector.

#include <cstdint>

namespace zel {

// Which level of the update section is left.
enum class CAudioUpdateKind : int32_t {
    access = 0, // a parameter lock guard (the access depth)
    hold = 1,   // an operation that applies many changes as one (the hold count)
};

class CAudioParamUpdateSection {
public:
    // Raises the access depth by one (under the section's spin lock).
    virtual void enterAccess() = 0;
    // Leaves one level of the given kind; the last leaver delivers the queued
    // notifications, outside the spin lock.
    virtual void leaveUpdate(CAudioUpdateKind kind) = 0;

protected:
    ~CAudioParamUpdateSection() = default;
};

} // namespace zel
