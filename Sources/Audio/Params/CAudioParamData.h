#pragma once
// The data list of a string or raw parameter: text and byte items keyed by a
// 32-bit id. The parameter's storage keeps an item's id in the element's
// double. Ids come from a counter, so within one list they grow 1, 2, 3, ...
// and are not reused until the list is cleared.
//
// Data-list stream (little-endian): [u32 item count n], then n times
// [u32 id][u32 type: 1 text, 2 raw][content: stream string, or u32 size and
// the bytes], in ascending id order. The counter is not written.
//
// No lock of its own: a list belongs to one storage, change record holder,
// change node or undo snapshot and is used under its owner's lock.

#include "Audio/Params/CAudioParamDataItem.h"
#include "Audio/Params/CAudioParamLayout.h"
#include "Core/CMemPool.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zel {

class CBuffer;
class CError;
class CInputStream;
class COutputStream;
class CString;

class CAudioParamData : public CZelMemAllocator {
public:
    // Ids read from a stream lie from 1 to this bound, so the counter that
    // continues after them cannot overflow.
    static constexpr int32_t kMaxStoredId = 1 << 30;
    // Item count accepted from a stream that cannot tell its length.
    static constexpr uint32_t kMaxStoredItems = 1u << 20;
    // The id that refers to no item.
    static constexpr int32_t kNoItem = 0;

    using CItemMap = CTreeMapOwned<int32_t, CAudioParamDataItem>;

    CAudioParamData() = default;
    CAudioParamData(const CAudioParamData&) = delete;
    CAudioParamData& operator=(const CAudioParamData&) = delete;

    // Each stores a new item under the next id and returns that id.
    int32_t addString(const CString& text);
    // Takes the bytes; the buffer is left empty.
    int32_t addRaw(CBuffer& bytes);
    int32_t addRawCopy(const CBuffer& bytes);
    int32_t addEmptyRaw();
    // An empty text (String) or byte (Raw) item.
    int32_t addEmpty(ParamDataType type);

    // The text of a text item; the shared empty string for a missing id or
    // a byte item.
    const CString& getString(int32_t id) const;
    // The bytes of a byte item; the shared empty buffer otherwise.
    const CBuffer& getRaw(int32_t id) const;
    const CAudioParamDataItem* find(int32_t id) const;
    bool contains(int32_t id) const { return items_.contains(id); }

    // Stores a clone of the source's item under the next id of this list. A
    // source without that id is a format error ("Data item %1 not found.")
    // and changes nothing.
    CError* copyItem(int32_t id, const CAudioParamData& source, int32_t& newId);
    // The same for callers that cannot fail (applying a change, saving):
    // when the source (which may be null) lacks the id, an empty item of
    // `type` stands in, so every value of a storage keeps referring to an
    // item of its own list.
    int32_t copyItemOrEmpty(int32_t id, const CAudioParamData* source, ParamDataType type);
    // Fails with "Data item %1 not found." when the list lacks the id.
    CError* checkItem(int64_t id) const;
    // Removes and destroys the item; nothing for a missing id.
    void releaseItem(int32_t id);

    // Takes the other list's counter and clones of all its items, same ids.
    void assign(const CAudioParamData& other);
    // Exchanges the contents (items and counter) of two lists.
    void swap(CAudioParamData& other);
    // Destroys every item; the counter restarts at 0.
    void clear();

    CError* save(COutputStream& out) const;
    // Replaces the content from a data-list stream; the counter continues
    // after the largest id read. On failure the list is unchanged.
    CError* load(CInputStream& in);

    // The id a stored double stands for: rounded half away from zero; a value
    // outside the 32-bit range or not a number refers to no item.
    static int32_t idFromValue(double value);

    uint32_t count() const { return items_.count(); }
    bool isEmpty() const { return items_.isEmpty(); }
    // The last id handed out (0 for a new or cleared list).
    int32_t lastId() const { return counter_; }
    const CItemMap& items() const { return items_; }

private:
    // Stores the item under the next id (destroying what the map held there).
    int32_t store(CAudioParamDataItem* item);
    static CError* readItem(CInputStream& in, int32_t& id, CAudioParamDataItem*& item);

    int32_t counter_ = 0;
    CItemMap items_;
};

} // namespace zel
