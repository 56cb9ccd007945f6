#pragma once
// The value arrays of a storage's groups, one owned array of doubles per
// group; null for a group that has never held an element. A truncated group
// keeps its array and its capacity.
//
// No lock of its own: used under the lock of the storage that holds it.

#include "Core/CArray.h"

#include <cstdint>

namespace zel {

class CAudioParamGroupTable {
public:
    using CValues = CArray<double, 8>;

    CAudioParamGroupTable() = default;
    CAudioParamGroupTable(const CAudioParamGroupTable&) = delete;
    CAudioParamGroupTable& operator=(const CAudioParamGroupTable&) = delete;
    ~CAudioParamGroupTable() { resize(0); }

    int32_t count() const { return groups_.count(); }
    CValues* at(int32_t group) const { return groups_[group]; }
    // The group's array, created when missing.
    CValues& make(int32_t group);
    // Grows with null groups or frees the dropped ones.
    void resize(int32_t count);
    void swap(CAudioParamGroupTable& other);

    // Whether the doubles lie in one of the groups' arrays, or in `array`.
    bool holds(const double* values) const;
    static bool holds(const CValues& array, const double* values);

private:
    CArray<CValues*, 8> groups_;
};

} // namespace zel
