#pragma once
// Any thread: the mutex is taken by parameter lock guards on the main thread
// and, for host automation, on the audio thread (the design's one exception:
// the audio thread may wait on a parameter's mutex).
//
// The part of a runtime parameter that a parameter lock guard works on: the
// parameter's recursive mutex and the update section of its owner (the
// collector, set once when it first hands the parameter out, before other
// threads can see the parameter). The runtime parameter derives from it.

#include "Audio/Params/CAudioParamUpdateSection.h"

#include <mutex>

namespace zel {

class CAudioParamLockable {
public:
    CAudioParamLockable() = default;
    CAudioParamLockable(const CAudioParamLockable&) = delete;
    CAudioParamLockable& operator=(const CAudioParamLockable&) = delete;

    std::recursive_mutex& paramMutex() { return mutex_; }
    // Null until the parameter has an owner.
    CAudioParamUpdateSection* getUpdateSection() const { return section_; }
    void setUpdateSection(CAudioParamUpdateSection* section) { section_ = section; }

protected:
    ~CAudioParamLockable() = default;

private:
    std::recursive_mutex mutex_;
    CAudioParamUpdateSection* section_ = nullptr;
};

} // namespace zel
