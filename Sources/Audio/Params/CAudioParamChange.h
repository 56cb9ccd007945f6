#pragma once
// One change of a parameter's values: which group, which run of elements, the
// new values and the layout they have. A record does not own its values or
// its data items: whoever builds it keeps them alive while it is used.
//
// Change-record stream (little-endian), written and read by
// CAudioParamStorage::writeChange and readChange:
//   [i32 group][i32 first element][i32 element count][u32 set-count flag]
//   [i32 element size][i32 data type][u32 single-group][u32 single-element]
// then element count x element size f64 values, or for string and raw data
// element count x u32 item ids (1 to n) followed by the data list of those
// items.
//
// A plain record: used under the lock of whoever holds it.

#include "Audio/Params/CAudioParamLayout.h"
#include "Core/CArray.h"

#include <cstdint>

namespace zel {

class CAudioParamData;
class CError;
class CInputStream;
class COutputStream;

struct CAudioParamChange {
    // The group number of a change of every group: it re-initialises the
    // storage's layout and fallback defaults and sets group 0.
    static constexpr int32_t kEveryGroup = 9999;
    // The bounds of every storage (CAudioParamStorage), far beyond any real
    // parameter: groups 0 to kMaxGroups - 1, at most kMaxGroupDoubles doubles
    // in a group.
    static constexpr int32_t kMaxGroups = 1 << 12;
    static constexpr int32_t kMaxGroupDoubles = 1 << 20;
    // At most this many elements in a group of string or raw data: every
    // element a record skips over or names becomes an item of its own.
    static constexpr int32_t kMaxGroupItems = 1 << 14;

    int32_t group = 0;
    int32_t firstElement = 0;
    int32_t elementCount = 0;
    // Set: the group's element count becomes firstElement + elementCount
    // (elements beyond are dropped). Clear: the count only grows.
    bool setCount = false;
    // On whose behalf the change is made (a parameter, an interface client, a
    // shared parameter); not serialised.
    const void* originator = nullptr;
    CAudioParamLayout layout;
    // elementCount x elementSize doubles; for string and raw data the ids of
    // items of `items`.
    const double* values = nullptr;
    const CAudioParamData* items = nullptr;

    bool isEveryGroup() const { return group == kEveryGroup; }

    // Writes the change-record stream; string and raw items are renumbered
    // 1 to elementCount (an id the record's list lacks is written as an
    // empty item). A record with an invalid layout or range is refused.
    CError* write(COutputStream& out) const;
    // Reads a change-record stream into `change`, whose values then point
    // into `values` (null when empty) and whose items point to `items`.
    // Layout, group and range are checked before memory is sized from them,
    // and every id must be in the record's data list. On failure `change`,
    // `values` and `items` are unchanged.
    static CError* read(CInputStream& in, CAudioParamChange& change, CArray<double, 8>& values, CAudioParamData& items,
                        const void* originator);

    // Whether layout, group, first element and count describe a change a
    // storage can take: a valid layout, group 0 to the storage's limit or
    // every group, no negative numbers, no group past the storage's size and
    // no element of string or raw data past kMaxGroupItems.
    // Inline: every change node and every full storage write asks it.
    bool hasValidShape() const
    {
        if (!layout.isValid())
            return false;
        if (!isEveryGroup() && (group < 0 || group >= kMaxGroups))
            return false;
        if (firstElement < 0 || elementCount < 0)
            return false;
        const int64_t end = int64_t(firstElement) + elementCount;
        if (layout.holdsItems() && end > kMaxGroupItems)
            return false;
        return end * layout.elementSize <= kMaxGroupDoubles;
    }
    // The shape, and values present for every element counted.
    bool isWellFormed() const { return hasValidShape() && (elementCount == 0 || values != nullptr); }
};

} // namespace zel
