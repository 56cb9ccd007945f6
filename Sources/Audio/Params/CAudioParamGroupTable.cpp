/*
 * Manages the owned per-group value arrays: slots start null, make fills one on demand, and resize
 * frees the arrays it drops. make needs a group number that resize has already covered.
 */
#include "Audio/Params/CAudioParamGroupTable.h"

#include <functional>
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
    for (int32_t g = count; g < old; ++g)
        poolDelete(groups_[g]);
    groups_.resize(count);
    for (int32_t g = old; g < count; ++g)
        groups_[g] = nullptr;
}

void CAudioParamGroupTable::swap(CAudioParamGroupTable& other)
{
    std::swap(groups_, other.groups_);
}

bool CAudioParamGroupTable::holds(const CValues& array, const double* values)
{
    // std::less orders pointers into unrelated arrays, which the plain operators do not guarantee.
    // The range ends at the capacity, so spare slots count as inside.
    return array.data() != nullptr && std::less_equal<const double*>()(array.data(), values) &&
        std::less<const double*>()(values, array.data() + array.capacity());
}

bool CAudioParamGroupTable::holds(const double* values) const
{
    for (const CValues* group : groups_)
        if (group != nullptr && holds(*group, values))
            return true;
    return false;
}

} // namespace zel
