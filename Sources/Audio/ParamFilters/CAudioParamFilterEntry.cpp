/*
 * Takes and releases the parameter guards that a filter needs for one computation.
 * CAudioParamOrderedLocks waits for its parameters in address order, while
 * CAudioParamFilterEntrySet fills one entry per source and destination through a guard-taking
 * function. That function either tries each lock, inside a source's change, or builds on ordered
 * locks already held. A take that stops early keeps the guards it has until release.
 */
#include "Audio/ParamFilters/CAudioParamFilterEntry.h"

#include <algorithm>
#include <functional>

namespace zel {

// --- ordered locks

void CAudioParamOrderedLocks::lockAll(CAudioParamFilterParams first, CAudioParamFilterParams second)
{
    release();
    for (CAudioParamFilterParams list : {first, second})
        for (CAudioParam* param : list) {
            if (param == nullptr || count_ == kMaxParams)
                continue;
            // A parameter that is both source and destination is locked only once.
            if (std::find(params_, params_ + count_, param) == params_ + count_)
                params_[count_++] = param;
        }
    // All threads locking in the same order cannot wait for each other in a circle. std::less
    // orders even pointers to unrelated objects, which the plain < operator does not guarantee.
    std::sort(params_, params_ + count_, std::less<CAudioParam*>());
    for (int32_t i = 0; i < count_; ++i)
        acquireParamLock(guards_[i], params_[i], nullptr);
}

const CAudioParamLock* CAudioParamOrderedLocks::guardOf(const CAudioParam* param) const
{
    for (int32_t i = 0; i < count_; ++i)
        if (params_[i] == param)
            return &guards_[i];
    return nullptr;
}

void CAudioParamOrderedLocks::release()
{
    while (count_ > 0) {
        --count_;
        releaseParamLock(guards_[count_]);
        params_[count_] = nullptr;
    }
}

// --- entry sets

CAudioParamFilterEntrySet::Take CAudioParamFilterEntrySet::takeList(CAudioParamFilterParams params,
                                                                    CAudioParamFilterEntry* entries, int32_t& count,
                                                                    CTakeGuard takeGuard, const void* context)
{
    for (CAudioParam* param : params) {
        if (count == kMaxEntries)
            break;
        CAudioParamFilterEntry& entry = entries[count];
        // The count grows only after the guard is taken, so release never touches the guard that
        // was refused. An entry without layout is counted already, and its guard is released with
        // the others.
        if (!takeGuard(entry.guard, param, context))
            return Take::busy;
        ++count;
        entry.param = param;
        entry.info = param->getDefinition();
        entry.values = &param->currentValues();
        if (!entry.hasLayout())
            return Take::noLayout;
    }
    return Take::ready;
}

CAudioParamFilterEntrySet::Take CAudioParamFilterEntrySet::takeAll(CAudioParamFilterParams sources,
                                                                   CAudioParamFilterParams destinations,
                                                                   CTakeGuard takeGuard, const void* context)
{
    release();
    const Take taken = takeList(sources, sources_, sourceCount_, takeGuard, context);
    if (taken != Take::ready)
        return taken;
    return takeList(destinations, destinations_, destinationCount_, takeGuard, context);
}

CAudioParamFilterEntrySet::Take CAudioParamFilterEntrySet::takeForChange(const CAudioParamLock* changeGuard,
                                                                         CAudioParamFilterParams sources,
                                                                         CAudioParamFilterParams destinations)
{
    return takeAll(sources, destinations,
                   [](CAudioParamLock& guard, CAudioParam* param, const void* context) {
                       const auto* outer = static_cast<const CAudioParamLock*>(context);
                       // The changed parameter is already held by the caller, so its guard is
                       // built on the outer one instead of being tried. The others are only tried,
                       // as waiting here could deadlock with a thread that wants the changed
                       // source.
                       if (outer != nullptr && outer->getParam() == param) {
                           acquireParamLock(guard, param, outer);
                           return true;
                       }
                       return tryAcquireParamLock(guard, param);
                   },
                   changeGuard);
}

CAudioParamFilterEntrySet::Take CAudioParamFilterEntrySet::takeUnder(const CAudioParamOrderedLocks& locks,
                                                                     CAudioParamFilterParams sources,
                                                                     CAudioParamFilterParams destinations)
{
    return takeAll(sources, destinations,
                   [](CAudioParamLock& guard, CAudioParam* param, const void* context) {
                       // Null for a parameter that lockAll left out, for example beyond
                       // kMaxParams.
                       const auto* held = static_cast<const CAudioParamOrderedLocks*>(context)->guardOf(param);
                       // A parameter the locks do not hold is waited for like them.
                       acquireParamLock(guard, param, held);
                       return true;
                   },
                   &locks);
}

void CAudioParamFilterEntrySet::release()
{
    // Lets go in the reverse order of taking: destinations first, then sources, each from the last
    // entry back. The counts end at zero, so a second call does nothing.
    while (destinationCount_ > 0)
        releaseParamLock(destinations_[--destinationCount_].guard);
    while (sourceCount_ > 0)
        releaseParamLock(sources_[--sourceCount_].guard);
}

} // namespace zel
