/*
 * Keeps one pool-allocated value block per group, created when first asked for and freed when its
 * group is cut off.
 */
#include "Audio/CAudioParamGroupTable.h"

#include <utility>

namespace zel {

CAudioParamGroupTable::CValues& CAudioParamGroupTable::make(int32_t group)
{
    if (groups_[group] == nullptr)
        groups_[group] = poolNew<CValues>();
    return *groups_[group];
}

void CAudioParamGroupTable::resize(int32_t count)
{
    const int32_t old = groups_.count();
    // Freed before the array shrinks, which drops the pointers.
    for (int32_t g = count; g < old; ++g)
        poolDelete(groups_[g]);
    groups_.resize(count);
    // make() relies on null to recognise a group without values.
    for (int32_t g = old; g < count; ++g)
        groups_[g] = nullptr;
}

void CAudioParamGroupTable::swap(CAudioParamGroupTable& other)
{
    std::swap(groups_, other.groups_);
}

} // namespace zel
