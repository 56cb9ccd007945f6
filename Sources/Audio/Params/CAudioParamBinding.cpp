// CAudioParam: the audio side, its bindings and the writes of the audio
// thread.
#include "Audio/Params/CAudioParam.h"

#include "Audio/Params/CAudioParamBindingPool.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamGroupBits.h"

#include <mutex>

namespace zel {

// Uses the same reach test as applyAudioChange(), so both agree on which bindings a change
// concerns.
bool CAudioParam::CBinding::isTouchedBy(const CAudioParamChange& change) const
{
    return CReach(change).touches(*this);
}

// Appends a binding to the tail of this parameter's list under the pool lock, or returns null when
// the parameter has no owner and so no pool. The caller's changed and groupBits must stay valid
// until removeBinding(), because applyAudioChange() writes through them.
CAudioParam::CBinding* CAudioParam::addBinding(const CAudioParamStorage** audioValues, uint8_t* changed,
                                               uint32_t* groupBits, int32_t group, int32_t element)
{
    if (owner_ == nullptr)
        return nullptr;
    CAudioParamBindingPool& pool = owner_->bindingPool();
    std::lock_guard<CSpinLock> hold(pool.lock());
    CBinding* binding = pool.takeLocked();
    binding->param = this;
    binding->changed = changed;
    binding->groupBits = groupBits;
    binding->group = group;
    binding->element = element;
    binding->previous = lastBinding_;
    binding->next = nullptr;
    if (lastBinding_ != nullptr)
        lastBinding_->next = binding;
    else
        firstBinding_ = binding;
    lastBinding_ = binding;

    // The bound groups the audio side holds count as changed.
    uint32_t bits = 0;
    // With 3 groups held, a binding to group 1 starts with that group's bit and one to group 5
    // with none.
    if (audio_.isLayoutValid()) {
        const int32_t groups = audio_.groupCount();
        if (group == kAnyGroup)
            bits = lowGroupBits(groups);
        else if (group >= 0 && group < groups)
            bits = groupBit(group);
    }
    *groupBits = bits;
    // Points at the live storage, so later changes show through it without binding again.
    if (audioValues != nullptr)
        *audioValues = &audio_;
    return binding;
}

void CAudioParam::removeBinding(CBinding* binding)
{
    if (binding == nullptr || owner_ == nullptr)
        return;
    CAudioParamBindingPool& pool = owner_->bindingPool();
    std::lock_guard<CSpinLock> hold(pool.lock());
    // The neighbours or the list ends are mended before giveLocked(), which wipes the record's own
    // links.
    if (binding->previous != nullptr)
        binding->previous->next = binding->next;
    else
        firstBinding_ = binding->next;
    if (binding->next != nullptr)
        binding->next->previous = binding->previous;
    else
        lastBinding_ = binding->previous;
    pool.giveLocked(binding);
}

void CAudioParam::applyAudioChange(const CAudioParamChange& change)
{
    audio_.applyChange(change);
    // A change to every group marks all bits, even for a binding to one group. They are added with
    // |=, so marks left by earlier changes are kept.
    const uint32_t bits = change.isEveryGroup() ? kAllGroupBits : groupBit(change.group);
    const CReach reach(change);
    for (CBinding* binding = firstBinding_; binding != nullptr; binding = binding->next) {
        if (!reach.touches(*binding))
            continue;
        *binding->changed = 1;
        *binding->groupBits |= bits;
    }
}

} // namespace zel
