#pragma once
// The shape of a parameter's values, shared by value storages, change records
// and description records: how many doubles make one element, and what those
// doubles are (the values themselves, or ids of text or byte items of a data
// list), with the two flags that tell consumers that group 0 or element 0
// stands for every group or element.
//
// Plain values, copied freely; any thread.

#include <cstdint>

namespace zel {

// What the doubles of a parameter's elements hold.
enum class ParamDataType : uint32_t {
    kFloat = 0,  // the values themselves
    kString = 1, // ids of text items of the storage's data list
    kRaw = 2,    // ids of byte items of the storage's data list
};

struct CAudioParamLayout {
    // Largest element size accepted from any stream or record. Real
    // parameters use a handful of components; the bound keeps a damaged
    // record from sizing memory through its element size.
    static constexpr int32_t kMaxElementSize = 1024;

    int32_t elementSize = 1;
    ParamDataType dataType = ParamDataType::kFloat;
    bool singleGroup = false;
    bool singleElement = false;

    bool operator==(const CAudioParamLayout&) const = default;

    // String and raw values are item ids.
    bool holdsItems() const { return dataType != ParamDataType::kFloat; }
    // A layout a storage can take: a known data type, an element size from 1
    // to the limit, and 1 for item data.
    bool isValid() const
    {
        if (uint32_t(dataType) > 2 || elementSize < 1 || elementSize > kMaxElementSize)
            return false;
        return !holdsItems() || elementSize == 1;
    }
};

} // namespace zel
