#pragma once
// What a parameter filter works on while it computes: one entry per source
// and destination parameter (the parameter, its description record, its
// current values and a lock guard on it), and the two ways of taking them.
//
//   Inside a source's change (`takeForChange`): the changed source is nested
//   in the change's guard, every other parameter is only tried. A filter
//   never waits for a parameter while it holds another one in an order of
//   its own: a busy parameter makes the take fail, and the filter runs again
//   later (CAudioParamFilter).
//
//   Outside any change (`CAudioParamOrderedLocks`, then `takeUnder`): every
//   distinct parameter is locked in one global order, by address, so that
//   two threads taking the same parameters cannot wait for each other.
//
// Stack objects of the thread that runs the filter (any thread that changes
// a source; the audio thread for host automation). Nothing is allocated.

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamLock.h"

#include <cstdint>
#include <span>

namespace zel {

class CAudioParamInfo;
class CAudioParamStorage;

struct CAudioParamFilterEntry {
    CAudioParam* param = nullptr;
    // The definition's description; null before the parameter has one.
    const CAudioParamInfo* info = nullptr;
    // The current values, read under `guard`.
    const CAudioParamStorage* values = nullptr;
    CAudioParamLock guard;

    bool hasLayout() const { return values != nullptr && values->isLayoutValid(); }
};

using CAudioParamFilterEntries = std::span<const CAudioParamFilterEntry>;
using CAudioParamFilterParams = std::span<CAudioParam* const>;

// Every distinct parameter of two lists locked with guards of their own, in
// ascending address order; released in the reverse order.
class CAudioParamOrderedLocks {
public:
    // At most this many distinct parameters (nine sources, nine destinations).
    static constexpr int32_t kMaxParams = 18;

    CAudioParamOrderedLocks() = default;
    ~CAudioParamOrderedLocks() { release(); }
    CAudioParamOrderedLocks(const CAudioParamOrderedLocks&) = delete;
    CAudioParamOrderedLocks& operator=(const CAudioParamOrderedLocks&) = delete;

    // Waits for each parameter in turn; the caller holds no guard of the
    // instance (or only guards taken in the same order).
    void lockAll(CAudioParamFilterParams first, CAudioParamFilterParams second);
    // The guard of a locked parameter, or null.
    const CAudioParamLock* guardOf(const CAudioParam* param) const;
    void release();

private:
    CAudioParam* params_[kMaxParams] = {};
    CAudioParamLock guards_[kMaxParams];
    int32_t count_ = 0;
};

// The source and destination entries of one filter run. Destroying it (or
// `release`) releases the destination guards, then the source guards, each
// from the last to the first.
class CAudioParamFilterEntrySet {
public:
    // At most nine sources and nine destinations.
    static constexpr int32_t kMaxEntries = 9;

    enum class Take {
        ready,    // every entry is held and has a value layout
        busy,     // another thread holds one of the parameters
        noLayout, // a parameter has no definition yet
    };

    CAudioParamFilterEntrySet() = default;
    ~CAudioParamFilterEntrySet() { release(); }
    CAudioParamFilterEntrySet(const CAudioParamFilterEntrySet&) = delete;
    CAudioParamFilterEntrySet& operator=(const CAudioParamFilterEntrySet&) = delete;

    // Inside a change of a source whose guard is `changeGuard` (may be null):
    // that source nests in it, every other parameter is tried without waiting.
    Take takeForChange(const CAudioParamLock* changeGuard, CAudioParamFilterParams sources,
                       CAudioParamFilterParams destinations);
    // Under locks that hold every parameter of both lists: each entry nests in
    // its parameter's guard.
    Take takeUnder(const CAudioParamOrderedLocks& locks, CAudioParamFilterParams sources,
                   CAudioParamFilterParams destinations);
    void release();

    CAudioParamFilterEntries sources() const { return {sources_, size_t(sourceCount_)}; }
    CAudioParamFilterEntries destinations() const { return {destinations_, size_t(destinationCount_)}; }

private:
    // How one entry's guard is taken; false when the parameter is busy.
    using CTakeGuard = bool (*)(CAudioParamLock& guard, CAudioParam* param, const void* context);

    Take takeAll(CAudioParamFilterParams sources, CAudioParamFilterParams destinations, CTakeGuard takeGuard,
                 const void* context);
    static Take takeList(CAudioParamFilterParams params, CAudioParamFilterEntry* entries, int32_t& count,
                         CTakeGuard takeGuard, const void* context);

    CAudioParamFilterEntry sources_[kMaxEntries];
    CAudioParamFilterEntry destinations_[kMaxEntries];
    int32_t sourceCount_ = 0;
    int32_t destinationCount_ = 0;
};

} // namespace zel
