/*
 * Takes and gives back a parameter's mutex together with its owner's access section, using the
 * guard's own fields to record whether there is anything to undo.
 */
#include "Audio/Params/CAudioParamLock.h"

namespace zel {

CAudioParamLock::~CAudioParamLock()
{
    releaseParamLock(*this);
}

void acquireParamLock(CAudioParamLock& guard, CAudioParamLockable* parameter, const CAudioParamLock* outer)
{
    // Must precede the assignments below, which would overwrite the only record of a mutex still
    // locked.
    releaseParamLock(guard);
    guard.parameter_ = parameter;
    if (outer != nullptr) {
        // Keeps chains one link deep: if B is nested in A, a guard acquired with B as outer
        // records A.
        guard.outer_ = outer->outer_ != nullptr ? outer->outer_ : outer;
        return;
    }
    if (parameter == nullptr)
        return;
    guard.section_ = parameter->getUpdateSection();
    if (guard.section_ != nullptr)
        guard.section_->enterAccess();
    parameter->paramMutex().lock();
}

bool tryAcquireParamLock(CAudioParamLock& guard, CAudioParamLockable* parameter)
{
    releaseParamLock(guard);
    if (parameter == nullptr)
        return true;
    CAudioParamUpdateSection* section = parameter->getUpdateSection();
    if (section != nullptr)
        section->enterAccess();
    // On failure the access entered above is left again, so the depth stays balanced; the guard's
    // fields are written only after success.
    if (!parameter->paramMutex().try_lock()) {
        if (section != nullptr)
            section->leaveUpdate(CAudioUpdateKind::access);
        return false;
    }
    guard.parameter_ = parameter;
    guard.section_ = section;
    return true;
}

void releaseParamLock(CAudioParamLock& guard)
{
    CAudioParamLockable* parameter = guard.parameter_;
    CAudioParamUpdateSection* section = guard.section_;
    const bool own = parameter != nullptr && guard.outer_ == nullptr;
    // Cleared before leaving the section, since notifications delivered there should find this
    // guard already empty.
    guard.parameter_ = nullptr;
    guard.outer_ = nullptr;
    guard.section_ = nullptr;
    if (!own)
        return;
    parameter->paramMutex().unlock();
    if (section != nullptr)
        section->leaveUpdate(CAudioUpdateKind::access);
}

} // namespace zel
