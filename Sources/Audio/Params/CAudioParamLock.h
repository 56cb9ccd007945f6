#pragma once
// Any thread: a guard lives on the stack of the thread that changes or reads
// a parameter, and is passed down (as the outer guard) to the nested
// operations that run for the same parameter. Acquiring may wait on the
// parameter's mutex; releasing may deliver the collector's queued
// notifications.
//
// The parameter lock guard: every value operation of a runtime parameter runs
// under one. A guard acquired without an outer guard enters the owner's update
// section (raising its access depth) and then locks the parameter's mutex;
// its release unlocks the mutex and then leaves the section, exactly once. A
// guard acquired with an outer guard records the outermost guard and does
// neither: the caller already holds the parameter.
//
//   CAudioParamLock guard;
//   acquireParamLock(guard, param, outer);   // outer: the caller's guard, or null
//   ... setValues(..., &guard) ...          // nested operations get &guard
//   releaseParamLock(guard);                // also done by the destructor

#include "Audio/Params/CAudioParamLockable.h"

namespace zel {

class CAudioParamLock {
public:
    CAudioParamLock() = default;
    // Releases a guard that is still held.
    ~CAudioParamLock();
    CAudioParamLock(const CAudioParamLock&) = delete;
    CAudioParamLock& operator=(const CAudioParamLock&) = delete;

    // The parameter the guard was acquired for, or null.
    CAudioParamLockable* getParam() const { return parameter_; }
    // The outermost guard when this one is nested, else null.
    const CAudioParamLock* getOuter() const { return outer_; }
    // True while this guard itself holds the parameter's mutex.
    bool holdsParam() const { return parameter_ != nullptr && outer_ == nullptr; }

private:
    friend void acquireParamLock(CAudioParamLock& guard, CAudioParamLockable* parameter,
                                 const CAudioParamLock* outer);
    friend void releaseParamLock(CAudioParamLock& guard);
    friend bool tryAcquireParamLock(CAudioParamLock& guard, CAudioParamLockable* parameter);

    CAudioParamLockable* parameter_ = nullptr;
    const CAudioParamLock* outer_ = nullptr;
    // The section this guard entered (the owner at acquire time), so that it
    // leaves the one it entered even if the owner was set meanwhile.
    CAudioParamUpdateSection* section_ = nullptr;
};

// Acquires `guard` for `parameter`. With an outer guard: guard.outer becomes
// the outer guard's own outer when it has one, else the outer guard; nothing
// is locked. Without: the owner's access depth is raised (when the parameter
// has an owner), then the parameter's mutex is locked. A guard that still
// holds a parameter is released first.
void acquireParamLock(CAudioParamLock& guard, CAudioParamLockable* parameter, const CAudioParamLock* outer);
// The same as an acquire without an outer guard, but without waiting: false,
// and the guard left empty, when another thread holds the parameter's mutex.
// For code that already holds other parameters and must not wait for one
// while holding them (parameter filters).
bool tryAcquireParamLock(CAudioParamLock& guard, CAudioParamLockable* parameter);
// Nothing for a nested guard or one without a parameter; otherwise unlocks the
// parameter's mutex, then leaves the owner's update section (kind access).
// The guard is empty afterwards, so a second release does nothing.
void releaseParamLock(CAudioParamLock& guard);

} // namespace zel
