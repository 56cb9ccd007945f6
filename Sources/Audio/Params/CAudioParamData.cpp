/*
 * Keeps an owning map from ids to text and byte items, with a counter that supplies the next id.
 * New items enter through store, which advances the counter and takes over the pointer, while
 * copies between lists are made by cloning, so each list destroys its own items. Lookups go
 * through find, and the typed getters check the item's type before they cast. A stream is read
 * into a scratch list that is swapped in only once everything has succeeded.
 */
#include "Audio/Params/CAudioParamData.h"

#include "Audio/Params/CAudioParamDataItemRaw.h"
#include "Audio/Params/CAudioParamDataItemString.h"
#include "Audio/Params/CAudioRecordCount.h"
#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"

#include <cmath>
#include <string>
#include <utility>

namespace zel {

namespace {

// The smallest stored item: id, type and an empty content's length.
constexpr uint64_t kMinItemBytes = 12;

} // namespace

int32_t CAudioParamData::store(CAudioParamDataItem* item)
{
    // Counting up before use makes the first id 1 and leaves 0 free for kNoItem.
    ++counter_;
    CItemMap::Node* node = items_.findOrInsert(counter_);
    delete node->value;
    node->value = item;
    return counter_;
}

int32_t CAudioParamData::addString(const CString& text)
{
    return store(new CAudioParamDataItemString(text));
}

int32_t CAudioParamData::addRaw(CBuffer& bytes)
{
    auto* item = new CAudioParamDataItemRaw();
    // The move hands over the caller's bytes; addRawCopy is the variant that leaves the caller's
    // buffer intact.
    item->bytes = std::move(bytes);
    return store(item);
}

int32_t CAudioParamData::addRawCopy(const CBuffer& bytes)
{
    auto* item = new CAudioParamDataItemRaw();
    item->bytes = bytes;
    return store(item);
}

int32_t CAudioParamData::addEmptyRaw()
{
    return store(new CAudioParamDataItemRaw());
}

int32_t CAudioParamData::addEmpty(ParamDataType type)
{
    // Any type other than raw, float included, gets a text item.
    return type == ParamDataType::kRaw ? addEmptyRaw() : store(new CAudioParamDataItemString());
}

const CAudioParamDataItem* CAudioParamData::find(int32_t id) const
{
    // The lookup gives the address of the map's slot, or null for a missing key, hence the second
    // dereference.
    CAudioParamDataItem* const* item = items_.lookup(id);
    return item != nullptr ? *item : nullptr;
}

const CString& CAudioParamData::getString(int32_t id) const
{
    const CAudioParamDataItem* item = find(id);
    // The type check is what makes the static_cast below valid, since ids of both item kinds share
    // one map.
    if (item == nullptr || item->type() != ParamDataType::kString)
        return CString::empty();
    return static_cast<const CAudioParamDataItemString*>(item)->text;
}

const CBuffer& CAudioParamData::getRaw(int32_t id) const
{
    const CAudioParamDataItem* item = find(id);
    if (item == nullptr || item->type() != ParamDataType::kRaw)
        return CBuffer::empty();
    return static_cast<const CAudioParamDataItemRaw*>(item)->bytes;
}

CError* CAudioParamData::checkItem(int64_t id) const
{
    // The range is tested before narrowing, because 4294967297 would otherwise be cut to 1 and
    // could match item 1.
    if (id >= INT32_MIN && id <= INT32_MAX && items_.contains(int32_t(id)))
        return nullptr;
    return CError::add(nullptr, ZEL_HERE, CString::empty(),
                       "@zelstr_CAudioParamData_checkItem_NotFound Data item %1 not found.", CString::fromInt64(id));
}

CError* CAudioParamData::copyItem(int32_t id, const CAudioParamData& source, int32_t& newId)
{
    // Checking first guarantees that find below returns an item, and on failure leaves newId and
    // the counter alone.
    if (CError* error = source.checkItem(id))
        return CError::add(error, ZEL_HERE);
    // The clone is complete before store changes the map, so the source may be this same list.
    newId = store(source.find(id)->clone());
    return nullptr;
}

int32_t CAudioParamData::copyItemOrEmpty(int32_t id, const CAudioParamData* source, ParamDataType type)
{
    const CAudioParamDataItem* item = source != nullptr ? source->find(id) : nullptr;
    return item != nullptr ? store(item->clone()) : addEmpty(type);
}

void CAudioParamData::releaseItem(int32_t id)
{
    // The counter is not lowered, so the freed id is not handed out again.
    items_.remove(id);
}

void CAudioParamData::assign(const CAudioParamData& other)
{
    // Without this test, clear would destroy the items that are about to be cloned.
    if (this == &other)
        return;
    items_.clear();
    for (const auto& node : other.items_)
        items_.findOrInsert(node.key)->value = node.value->clone();
    // The counter can be ahead of the largest key: with items 1 and 2 left and a counter of 5, the
    // next id in both lists is 6.
    counter_ = other.counter_;
}

void CAudioParamData::swap(CAudioParamData& other)
{
    std::swap(items_, other.items_);
    std::swap(counter_, other.counter_);
}

void CAudioParamData::clear()
{
    items_.clear();
    // Numbering starts over at 1, so ids kept from before the clear may come to name different
    // items.
    counter_ = 0;
}

CError* CAudioParamData::save(COutputStream& out) const
{
    CError* error = out.writeU32(items_.count());
    // The loop condition stops at the first failed write, and that error is returned with this
    // location added.
    for (auto it = items_.begin(); error == nullptr && it != items_.end(); ++it) {
        error = out.writeU32(uint32_t(it->key));
        if (error == nullptr)
            error = out.writeU32(uint32_t(it->value->type()));
        if (error == nullptr)
            error = it->value->save(out);
    }
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

// The new item is handed out through item before its content is read, so after a failed content
// read the caller still owns it and must take care of it.
CError* CAudioParamData::readItem(CInputStream& in, int32_t& id, CAudioParamDataItem*& item)
{
    uint32_t storedId = 0, type = 0;
    if (CError* error = in.readU32(storedId))
        return error;
    if (storedId < 1 || storedId > uint32_t(kMaxStoredId))
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CAudioParamData_load_IdError Invalid data item id %1 encountered.",
                           CString::fromInt64(storedId));
    if (CError* error = in.readU32(type))
        return error;
    // Codes above 2 are refused before the cast, and create returns null for the remaining code
    // that has no item class.
    item = type <= 2 ? CAudioParamDataItem::create(ParamDataType(type)) : nullptr;
    if (item == nullptr)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CAudioParamData_load_TypeError Unknown data type %1 encountered",
                           CString::fromInt64(type));
    id = int32_t(storedId);
    if (CError* error = item->load(in))
        return CError::add(error, ZEL_HERE, CString::fromUtf8("data item " + std::to_string(storedId)));
    return nullptr;
}

CError* CAudioParamData::load(CInputStream& in)
{
    // Read into a scratch list: a damaged stream leaves this one as it was.
    CAudioParamData loaded;
    uint32_t n = 0;
    CError* error = in.readU32(n);
    // The count is checked before the loop, so a refused count ends the load before any item is
    // read.
    if (error == nullptr)
        error = CAudioRecordCount::check(in, n, kMinItemBytes, kMaxStoredItems);
    for (uint32_t i = 0; error == nullptr && i < n; ++i) {
        int32_t id = 0;
        CAudioParamDataItem* item = nullptr;
        error = readItem(in, id, item);
        // This runs even when readItem failed after creating the item: id is already set by then,
        // and the scratch list takes the item and destroys it on return.
        if (item != nullptr) {
            CItemMap::Node* node = loaded.items_.findOrInsert(id);
            // A repeated id replaces the earlier item, so the list can end up with fewer than n
            // entries.
            delete node->value;
            node->value = item;
            // Ids may arrive in any order: 3, 7, 5 leaves the counter at 7, and the next new item
            // gets 8.
            if (id > loaded.counter_)
                loaded.counter_ = id;
        }
    }
    if (error != nullptr)
        return CError::add(error, ZEL_HERE);
    // The previous content moves into the scratch list and is destroyed with it.
    swap(loaded);
    return nullptr;
}

int32_t CAudioParamData::idFromValue(double value)
{
    const double r = std::round(value); // halves away from zero
    // The negated test also catches not-a-number, for which both comparisons are false. A value of
    // 2.5 becomes id 3, while 3e9 gives kNoItem.
    if (!(r >= double(INT32_MIN) && r <= double(INT32_MAX)))
        return kNoItem;
    return int32_t(r);
}

} // namespace zel
