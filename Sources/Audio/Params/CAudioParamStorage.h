#pragma once
// A parameter's values: a table of groups, each an ordered run of elements,
// each element `elementSize` doubles (component k of element e at index
// e * elementSize + k). String and raw parameters keep their items in the
// storage's data list and the item's id in the element's double.
//
// Reading an element that a group does not hold gives the fallback default:
// default vector j for element j, vector 0 when there are fewer vectors, and
// 0.0 (no item) when there are none. The same rule fills the elements a
// change skips over.
//
// Storage stream (little-endian):
//   [u32 version 1][u32 element size][u32 data type][u32 group count G]
//   float data:      G x ([u32 n][n x elementSize f64])
//   string and raw:  the data list of the saved items, then G x ([u32 n]
//                    [n x u32 id]); the items are renumbered 1, 2, ... in
//                    the order they are met.
//
// No lock of its own: a runtime parameter guards its storages with its mutex;
// the audio-side copy is written only on the audio thread (applyChange takes
// its memory from the pooled allocator).

#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioParamGroupTable.h"
#include "Audio/Params/CAudioParamLayout.h"
#include "Core/CArray.h"
#include "Core/CMemPool.h"

#include <cstdint>
#include <cstring>

namespace zel {

class CAudioParamInfo;
class CError;
class CInputStream;
class COutputStream;
class CString;

class CAudioParamStorage : public CZelMemAllocator {
public:
    using CValues = CAudioParamGroupTable::CValues;

    // `save` argument: every group.
    static constexpr int32_t kAllGroups = -1;
    static constexpr uint32_t kStreamVersion = 1;
    // Bounds of every storage, far beyond any real parameter: records that
    // would pass them are refused (streams) or ignored (changes).
    static constexpr int32_t kMaxGroups = CAudioParamChange::kMaxGroups;
    static constexpr int32_t kMaxGroupDoubles = CAudioParamChange::kMaxGroupDoubles;
    static constexpr int32_t kMaxGroupItems = CAudioParamChange::kMaxGroupItems;

    CAudioParamStorage() = default;
    ~CAudioParamStorage();
    CAudioParamStorage(const CAudioParamStorage&) = delete;
    CAudioParamStorage& operator=(const CAudioParamStorage&) = delete;

    // A deep copy of another storage (layout, defaults, groups and items,
    // same ids).
    void assign(const CAudioParamStorage& other);
    // Exchanges the whole contents of two storages.
    void swap(CAudioParamStorage& other);

    // Drops every group, item and default, sets the layout and marks it
    // valid; a layout out of bounds (CAudioParamLayout::isValid) leaves the
    // default layout, not valid.
    void resetLayout(const CAudioParamLayout& layout);
    // Drops every group, item and default; the layout stays.
    void clear();
    // New fallback defaults: `count` doubles; for string and raw data each
    // value's item is copied from `sourceItems` and the copy's id stored.
    void setDefaults(const double* values, int32_t count, const CAudioParamData* sourceItems);
    // The fallback defaults become a copy of group 0 (none without groups).
    void setDefaultsFromFirstGroup();
    // Grows with empty groups, or shrinks releasing the dropped groups' items.
    void setGroupCount(int32_t count);
    // Writes a change into the storage. A record for a single group before
    // the layout is valid, with another layout, or out of bounds is ignored.
    // The record may be made from this storage's own values and items.
    void applyChange(const CAudioParamChange& change)
    {
        if (!writeInPlace(change))
            applyChangeInFull(change);
    }
    // Limits every value to its component's range in the description record;
    // a value that is not a number becomes the lower bound.
    void clampValues(const CAudioParamInfo& info);

    // Every group, or one group (an empty group when the storage lacks it).
    CError* save(COutputStream& out, int32_t group = kAllGroups) const;
    // Reads a storage stream whose element size and data type are this
    // storage's. On failure the storage is unchanged.
    CError* load(CInputStream& in);
    // Fills an empty storage from a "def-values" text: groups separated by
    // ";", elements by ",", components by single blanks (element size 2 or
    // more). Float components are read by the record's converters.
    CError* parseDefValues(const CString& text, const CAudioParamInfo& info);

    // The change-record stream (CAudioParamChange.h).
    static CError* writeChange(const CAudioParamChange& change, COutputStream& out);
    static CError* readChange(CInputStream& in, CAudioParamChange& change, CValues& values, CAudioParamData& items,
                              const void* originator);

    // --- reading
    const CAudioParamLayout& layout() const { return layout_; }
    bool isLayoutValid() const { return layoutValid_; }
    int32_t groupCount() const { return groups_.count(); }
    int32_t elementCount(int32_t group) const;
    // The group's values (elementCount x elementSize doubles), or null.
    const double* groupValues(int32_t group) const;
    // The element's elementSize doubles, or its fallback default; never null.
    // Inline: the editor reads every value it shows through it.
    const double* element(int32_t group, int32_t element) const
    {
        if (group >= 0 && group < groups_.count() && element >= 0) {
            const CValues* values = groups_.at(group);
            const int64_t size = layout_.elementSize;
            if (values != nullptr && (int64_t(element) + 1) * size <= values->count())
                return values->data() + element * size;
        }
        return defaultVector(element);
    }
    double value(int32_t group, int32_t element, int32_t component) const
    {
        return this->element(group, element)[component];
    }
    // The item id an element of a string or raw storage holds.
    int32_t itemId(int32_t group, int32_t element) const
    {
        return CAudioParamData::idFromValue(value(group, element, 0));
    }
    int32_t defaultCount() const { return defaults_.count(); }
    const double* defaults() const { return defaults_.data(); }
    int32_t defaultVectorCount() const { return defaults_.count() / layout_.elementSize; }
    const CAudioParamData& dataItems() const { return items_; }
    CAudioParamData& dataItems() { return items_; }

private:
    // The default vector standing for a missing element; never null.
    const double* defaultVector(int32_t element) const;
    // Whether the doubles lie in one of this storage's own arrays.
    bool holdsValues(const double* values) const;
    // Whether a single-group or every-group record fits this storage.
    bool accepts(const CAudioParamChange& change) const;
    // The common case of `applyChange` (each audio-side write of automation
    // takes it), inline: float values of a group the storage holds, starting
    // at or before its end and ending within its array's capacity (nothing to
    // fill, free or reallocate). False, having changed nothing, for every
    // other record.
    bool writeInPlace(const CAudioParamChange& change)
    {
        // The checks of `accepts` and of the full path, in the order that
        // turns other records away soonest; a record that fails any of them
        // takes the full path, which ignores or handles it.
        if (change.isEveryGroup() || layout_.holdsItems() || !layoutValid_ || change.layout != layout_)
            return false;
        const int32_t group = change.group;
        const int32_t first = change.firstElement;
        const int32_t n = change.elementCount;
        if (group < 0 || group >= groups_.count() || group >= kMaxGroups || first < 0 || n < 0 ||
            (n > 0 && change.values == nullptr))
            return false;
        CValues* values = groups_.at(group);
        if (values == nullptr)
            return false;
        const int64_t esize = layout_.elementSize;
        const int64_t from = first * esize;
        const int64_t to = (int64_t(first) + n) * esize;
        if (from > values->count() || to > values->capacity() || to > kMaxGroupDoubles)
            return false;
        if (to > values->count() || change.setCount)
            values->resize(int32_t(to));
        // Nothing was freed or moved, so a record made from this storage's
        // own doubles still reads them; memmove copes with an overlap.
        if (n == 1 && esize == 1)
            (*values)[first] = change.values[0];
        else if (n > 0)
            std::memmove(values->data() + from, change.values, size_t(to - from) * sizeof(double));
        return true;
    }
    // Every other case of `applyChange`.
    void applyChangeInFull(const CAudioParamChange& change);
    // Releases the items of elements [from, to) of a group (string and raw).
    void releaseItems(int32_t group, int32_t from, int32_t to);
    void releaseDefaultItems();
    // Stores a copy of `source`'s item `id` (or an empty item) in this list.
    int32_t copyIn(double id, const CAudioParamData* source);
    // Grows group g from its element count to `count` elements filled with
    // their fallback defaults.
    void fillWithDefaults(int32_t group, int32_t count);
    CError* loadFloatGroups(CInputStream& in, CAudioParamGroupTable& table, int32_t groupCount) const;
    CError* loadItemGroups(CInputStream& in, CAudioParamGroupTable& table, int32_t groupCount,
                           CAudioParamData& loaded) const;

    CAudioParamLayout layout_;
    bool layoutValid_ = false;
    CAudioParamData items_;
    CAudioParamGroupTable groups_;
    CValues defaults_;
};

} // namespace zel
