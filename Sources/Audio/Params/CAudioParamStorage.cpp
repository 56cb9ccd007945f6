/*
 * Holds one parameter's values and moves them to and from change records, streams, texts and other
 * storages. In string and raw layouts the doubles in groups_ and defaults_ are ids into items_, so
 * the three must change together: copyIn puts an item in and gives its id, and the release methods
 * take items out before their ids are dropped. The layout has to be set first, since the other
 * steps read the element size and data type from it. applyChangeInFull and load secure their input
 * aside before they change anything it depends on.
 */
#include "Audio/Params/CAudioParamStorage.h"

#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamDefValues.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioRecordCount.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zel {

namespace {

// What a missing element reads as when a storage has no default vectors.
constexpr double kZeros[CAudioParamLayout::kMaxElementSize] = {};

} // namespace

// --- whole storage

CAudioParamStorage::~CAudioParamStorage() = default;

void CAudioParamStorage::assign(const CAudioParamStorage& other)
{
    if (this == &other)
        return;
    layout_ = other.layout_;
    layoutValid_ = other.layoutValid_;
    // The ids in the groups and defaults are copied as they are, which holds only because items_
    // is copied whole and keeps its ids.
    items_.assign(other.items_);
    defaults_ = other.defaults_;
    groups_.resize(0);
    groups_.resize(other.groupCount());
    for (int32_t g = 0; g < other.groupCount(); ++g)
        if (const CValues* values = other.groups_.at(g))
            groups_.make(g) = *values;
}

void CAudioParamStorage::swap(CAudioParamStorage& other)
{
    std::swap(layout_, other.layout_);
    std::swap(layoutValid_, other.layoutValid_);
    items_.swap(other.items_);
    groups_.swap(other.groups_);
    std::swap(defaults_, other.defaults_);
}

void CAudioParamStorage::resetLayout(const CAudioParamLayout& layout)
{
    clear();
    // The layout always stays usable (element size 1 to the limit): a layout
    // out of bounds leaves the default one, not valid.
    layoutValid_ = layout.isValid();
    layout_ = layoutValid_ ? layout : CAudioParamLayout{};
}

// The items go as a whole, so none is released one by one. Groups and defaults must go with them,
// or their ids would name items that are gone.
void CAudioParamStorage::clear()
{
    groups_.resize(0);
    items_.clear();
    defaults_.clear();
}

int32_t CAudioParamStorage::elementCount(int32_t group) const
{
    if (group < 0 || group >= groups_.count() || groups_.at(group) == nullptr)
        return 0;
    return groups_.at(group)->count() / layout_.elementSize;
}

const double* CAudioParamStorage::groupValues(int32_t group) const
{
    if (group < 0 || group >= groups_.count() || groups_.at(group) == nullptr)
        return nullptr;
    return groups_.at(group)->data();
}

// With element size 2 and four default doubles there are two vectors: element 1 reads from offset
// 2, and element 5, past the last vector, from offset 0. kZeros has room for the largest element
// size.
const double* CAudioParamStorage::defaultVector(int32_t element) const
{
    const int32_t vectors = defaultVectorCount();
    if (vectors == 0)
        return kZeros;
    return defaults_.data() + (element >= 0 && element < vectors ? element : 0) * layout_.elementSize;
}

// --- items

int32_t CAudioParamStorage::copyIn(double id, const CAudioParamData* source)
{
    return items_.copyItemOrEmpty(CAudioParamData::idFromValue(id), source, layout_.dataType);
}

// The caller passes a group of 0 or more and a range within its element count. The released ids
// stay in the array, so the caller must overwrite or drop them next.
void CAudioParamStorage::releaseItems(int32_t group, int32_t from, int32_t to)
{
    if (!layout_.holdsItems() || group >= groups_.count() || groups_.at(group) == nullptr)
        return;
    const CValues& values = *groups_.at(group);
    for (int32_t e = from; e < to; ++e)
        items_.releaseItem(CAudioParamData::idFromValue(values[e]));
}

void CAudioParamStorage::releaseDefaultItems()
{
    if (layout_.holdsItems())
        for (double id : defaults_)
            items_.releaseItem(CAudioParamData::idFromValue(id));
}

// --- defaults and groups

void CAudioParamStorage::setDefaults(const double* values, int32_t count, const CAudioParamData* sourceItems)
{
    if (values == nullptr || count < 0)
        count = 0;
    // Built aside first: the values may be this storage's own.
    CValues fresh;
    fresh.resize(count);
    if (layout_.holdsItems()) {
        for (int32_t i = 0; i < count; ++i)
            fresh[i] = copyIn(values[i], sourceItems);
    } else if (count > 0) {
        std::memcpy(fresh.data(), values, size_t(count) * sizeof(double));
    }
    // The old items are released only after the new ones were copied, since sourceItems may be
    // items_ itself, as in setDefaultsFromFirstGroup. The swap leaves the old array in fresh,
    // which frees it on return.
    releaseDefaultItems();
    std::swap(defaults_, fresh);
}

void CAudioParamStorage::setDefaultsFromFirstGroup()
{
    // String and raw defaults get items of their own, so that a change of
    // group 0 cannot take a default's item away.
    setDefaults(groupValues(0), elementCount(0) * layout_.elementSize, &items_);
}

void CAudioParamStorage::setGroupCount(int32_t count)
{
    count = std::clamp(count, 0, kMaxGroups);
    // The ids are read from the groups' values, so the release has to come before the resize drops
    // them.
    for (int32_t g = count; g < groups_.count(); ++g)
        releaseItems(g, 0, elementCount(g));
    groups_.resize(count);
}

// count must not be below the group's element count, or the resize would cut elements without
// releasing their items. A group of 3 filled to 5 gets elements 3 and 4 from defaultVector, with
// item copies of their own.
void CAudioParamStorage::fillWithDefaults(int32_t group, int32_t count)
{
    const int32_t esize = layout_.elementSize;
    CValues& values = groups_.make(group);
    const int32_t from = values.count() / esize;
    values.resize(count * esize);
    for (int32_t e = from; e < count; ++e) {
        const double* vector = defaultVector(e);
        if (layout_.holdsItems())
            values[e] = copyIn(vector[0], &items_);
        else
            std::memcpy(values.data() + e * esize, vector, size_t(esize) * sizeof(double));
    }
}

// --- changes

bool CAudioParamStorage::accepts(const CAudioParamChange& change) const
{
    if (!change.isWellFormed())
        return false;
    // A record for every group brings its own layout, so it is taken even before the storage has a
    // valid one. A record for one group must match the layout its doubles will be read with.
    return change.isEveryGroup() || (layoutValid_ && change.layout == layout_);
}

bool CAudioParamStorage::holdsValues(const double* values) const
{
    return CAudioParamGroupTable::holds(defaults_, values) || groups_.holds(values);
}

// The order of the steps matters: secure the input, reset for a record of every group, make the
// group exist, fill the gap, release the replaced items, resize, write. A release after the resize
// would miss ids already cut off.
void CAudioParamStorage::applyChangeInFull(const CAudioParamChange& change)
{
    if (!accepts(change))
        return;
    const int32_t esize = change.layout.elementSize;
    const int32_t first = change.firstElement;
    const int32_t n = change.elementCount;

    // A record made from this storage's own values or items is read from a
    // copy: applying it frees, moves and releases what it points to.
    const double* newValues = change.values;
    const CAudioParamData* newItems = change.items;
    CValues valuesCopy;
    CAudioParamData itemsCopy;
    if (n > 0 && holdsValues(newValues)) {
        valuesCopy.resize(n * esize);
        std::memcpy(valuesCopy.data(), newValues, size_t(n) * size_t(esize) * sizeof(double));
        newValues = valuesCopy.data();
    }
    // The copy keeps the ids of items_, so newValues still names the right items after a release
    // or reset.
    if (newItems == &items_) {
        itemsCopy.assign(items_);
        newItems = &itemsCopy;
    }

    int32_t group = change.group;
    // The record's values become the defaults here and group 0 in the steps below, with separate
    // items for each. resetLayout comes first because it clears the defaults and sets the layout
    // copyIn reads.
    if (change.isEveryGroup()) {
        resetLayout(change.layout);
        setDefaults(newValues, n * esize, newItems);
        group = 0;
    }
    if (group >= groups_.count())
        setGroupCount(group + 1);

    int32_t count = elementCount(group);
    // With 3 elements held, first 5 and n 2, elements 3 and 4 are filled with defaults, count
    // becomes 5 and the group ends up with 7.
    if (first > count) {
        fillWithDefaults(group, first);
        count = first;
    }
    const int32_t end = first + n;
    // With 8 elements held, first 2 and n 3, end is 5. If setCount is set, elements 2 to 7 are
    // released and the group is cut to 5; if not, 2 to 4 are released and 5 to 7 stay.
    releaseItems(group, first, change.setCount ? count : std::min(end, count));
    CValues& values = groups_.make(group);
    if (end > count || change.setCount)
        values.resize(end * esize);

    if (layout_.holdsItems()) {
        for (int32_t i = 0; i < n; ++i)
            values[first + i] = copyIn(newValues[i], newItems);
    } else if (n > 0) {
        std::memcpy(values.data() + first * esize, newValues, size_t(n) * size_t(esize) * sizeof(double));
    }
}

void CAudioParamStorage::clampValues(const CAudioParamInfo& info)
{
    const int32_t esize = layout_.elementSize;
    if (info.minValues.count() < esize || info.maxValues.count() < esize)
        return;
    for (int32_t g = 0; g < groups_.count(); ++g) {
        CValues* values = groups_.at(g);
        if (values == nullptr)
            continue;
        for (int32_t i = 0; i < values->count(); ++i) {
            // i counts doubles, not elements: at element size 2, i = 5 is component 1 of element
            // 2. The bounds may come in either order, so they are sorted, as std::clamp needs lo
            // not above hi.
            const double a = info.minValues[i % esize], b = info.maxValues[i % esize];
            const double lo = std::min(a, b), hi = std::max(a, b);
            double& v = (*values)[i];
            // Only a NaN differs from itself; std::clamp would hand it back unchanged.
            v = v != v ? lo : std::clamp(v, lo, hi);
        }
    }
}

CError* CAudioParamStorage::parseDefValues(const CString& text, const CAudioParamInfo& info)
{
    CAudioParamDefValues parser(*this, info);
    if (CError* error = parser.parse(text))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

// --- storage stream

CError* CAudioParamStorage::save(COutputStream& out, int32_t group) const
{
    // A single group is written as a table of one, so load brings it back as group 0. The defaults
    // are not part of the stream.
    const bool all = group == kAllGroups;
    const int32_t savedCount = all ? groups_.count() : 1;
    auto saved = [&](int32_t i) { return all ? i : group; };
    CError* error = out.writeU32(kStreamVersion);
    if (error == nullptr)
        error = out.writeU32(uint32_t(layout_.elementSize));
    if (error == nullptr)
        error = out.writeU32(uint32_t(layout_.dataType));
    if (error == nullptr)
        error = out.writeU32(uint32_t(savedCount));
    if (error == nullptr && layout_.holdsItems()) {
        // The saved items, renumbered 1, 2, ... in the order they are met.
        CAudioParamData savedItems;
        // The pass that writes the ids must visit the elements in this same order, since it only
        // counts ids up. Groups of 2 and 1 elements write 1, 2 and then 3; an item used by two
        // elements is saved twice.
        for (int32_t i = 0; i < savedCount; ++i)
            for (int32_t e = 0; e < elementCount(saved(i)); ++e)
                savedItems.copyItemOrEmpty(itemId(saved(i), e), &items_, layout_.dataType);
        error = savedItems.save(out);
        uint32_t id = 0;
        for (int32_t i = 0; error == nullptr && i < savedCount; ++i) {
            const int32_t n = elementCount(saved(i));
            error = out.writeU32(uint32_t(n));
            for (int32_t e = 0; error == nullptr && e < n; ++e)
                error = out.writeU32(++id);
        }
    } else {
        for (int32_t i = 0; error == nullptr && i < savedCount; ++i) {
            const int32_t n = elementCount(saved(i));
            error = out.writeU32(uint32_t(n));
            if (error == nullptr && n > 0)
                error = out.write(groupValues(saved(i)), n * layout_.elementSize * int32_t(sizeof(double)));
        }
    }
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

CError* CAudioParamStorage::loadFloatGroups(CInputStream& in, CAudioParamGroupTable& table, int32_t groupCount) const
{
    const int32_t esize = layout_.elementSize;
    for (int32_t g = 0; g < groupCount; ++g) {
        uint32_t n = 0;
        CError* error = in.readU32(n);
        // The limit keeps n times the element size within kMaxGroupDoubles, and the count is
        // checked before the resize relies on it.
        if (error == nullptr)
            error = CAudioRecordCount::checkBounded(in, n, uint64_t(esize) * sizeof(double), kMaxGroupDoubles / esize);
        if (error != nullptr)
            return error;
        CValues& values = table.make(g);
        values.resize(int32_t(n) * esize);
        if (CError* readError = in.read(values.data(), int32_t(n * esize * sizeof(double))))
            return readError;
    }
    return nullptr;
}

CError* CAudioParamStorage::loadItemGroups(CInputStream& in, CAudioParamGroupTable& table, int32_t groupCount,
                                           CAudioParamData& loaded) const
{
    if (CError* error = loaded.load(in))
        return error;
    for (int32_t g = 0; g < groupCount; ++g) {
        uint32_t n = 0;
        CError* error = in.readU32(n);
        if (error == nullptr)
            error = CAudioRecordCount::checkBounded(in, n, sizeof(uint32_t), kMaxGroupItems);
        if (error != nullptr)
            return error;
        CValues& values = table.make(g);
        values.resize(int32_t(n));
        for (uint32_t e = 0; e < n; ++e) {
            uint32_t id = 0;
            if (CError* readError = in.readU32(id))
                return readError;
            if (CError* missing = loaded.checkItem(id))
                return missing;
            // This id still belongs to loaded; load replaces it with an id of items_.
            values[int32_t(e)] = double(id);
        }
    }
    return nullptr;
}

CError* CAudioParamStorage::load(CInputStream& in)
{
    uint32_t version = 0, esize = 0, type = 0, groupCount = 0;
    if (CError* error = in.readU32(version))
        return CError::add(error, ZEL_HERE);
    if (version != kStreamVersion)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CAudioParamStorage_load_VersionError Unsupported data set version %1.",
                           CString::fromInt64(version));
    CError* error = in.readU32(esize);
    if (error == nullptr)
        error = in.readU32(type);
    if (error != nullptr)
        return CError::add(error, ZEL_HERE);
    if (esize != uint32_t(layout_.elementSize) || type != uint32_t(layout_.dataType))
        return CError::add(
            nullptr, ZEL_HERE, CString::empty(),
            "@zelstr_CAudioParamStorage_load_FormatError Unsupported storage format (esize=%1, dtype=%2; should be: "
            "esize=%3, dtype=%4).",
            CString::fromInt64(esize), CString::fromInt64(type), CString::fromInt(layout_.elementSize),
            CString::fromInt64(uint32_t(layout_.dataType)));
    error = in.readU32(groupCount);
    if (error == nullptr)
        error = CAudioRecordCount::checkBounded(in, groupCount, sizeof(uint32_t), kMaxGroups);

    // Everything is read aside; the storage changes only when all was read.
    CAudioParamGroupTable table;
    CAudioParamData loaded;
    if (error == nullptr) {
        table.resize(int32_t(groupCount));
        error = layout_.holdsItems() ? loadItemGroups(in, table, int32_t(groupCount), loaded)
                                     : loadFloatGroups(in, table, int32_t(groupCount));
    }
    if (error != nullptr)
        return CError::add(error, ZEL_HERE);

    // Reading has succeeded, so the old groups give up their items now. The defaults and their
    // items stay.
    for (int32_t g = 0; g < groups_.count(); ++g)
        releaseItems(g, 0, elementCount(g));
    groups_.swap(table);
    // The ids are those of loaded, which goes away on return, so each item is copied into items_
    // and its id replaced. No group is null here, because loadItemGroups makes each one.
    if (layout_.holdsItems())
        for (int32_t g = 0; g < groups_.count(); ++g)
            for (double& id : *groups_.at(g))
                id = copyIn(id, &loaded);
    return nullptr;
}

// --- change-record stream

CError* CAudioParamStorage::writeChange(const CAudioParamChange& change, COutputStream& out)
{
    if (CError* error = change.write(out))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

CError* CAudioParamStorage::readChange(CInputStream& in, CAudioParamChange& change, CValues& values,
                                       CAudioParamData& items, const void* originator)
{
    if (CError* error = CAudioParamChange::read(in, change, values, items, originator))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

} // namespace zel
