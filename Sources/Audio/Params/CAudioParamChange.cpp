/*
 * Writes change records to a stream and reads them back. A record is eight 32-bit header fields
 * followed by its values, either raw doubles or item ids with the items themselves. Reading checks
 * the header's shape and the value count before it sizes any buffer, and fills local buffers
 * first. A record does not own its values: after read() it points into the caller's two buffers,
 * which must outlive it. The originator is not stored; the reader supplies it.
 */
#include "Audio/Params/CAudioParamChange.h"

#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioRecordCount.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"

#include <utility>

namespace zel {

namespace {

// Shared by write() and read(). The data type is printed as a plain number, so a value with no
// named type still shows.
CError* invalidRecord(const CAudioParamChange& change)
{
    return CError::add(nullptr, ZEL_HERE, CString::empty(),
                       "@zelstr_CAudioParamChange_Invalid Invalid change record (group %1, first element %2, count "
                       "%3, esize=%4, dtype=%5).",
                       CString::fromInt(change.group), CString::fromInt(change.firstElement),
                       CString::fromInt(change.elementCount), CString::fromInt(change.layout.elementSize),
                       CString::fromInt64(uint32_t(change.layout.dataType)));
}

// Reads the eight header fields.
CError* readHeader(CInputStream& in, CAudioParamChange& change)
{
    // Flags and type travel as 32-bit numbers and are converted once all fields are read.
    uint32_t setCount = 0, type = 0, singleGroup = 0, singleElement = 0;
    CError* error = in.readI32(change.group);
    if (error == nullptr)
        error = in.readI32(change.firstElement);
    if (error == nullptr)
        error = in.readI32(change.elementCount);
    if (error == nullptr)
        error = in.readU32(setCount);
    if (error == nullptr)
        error = in.readI32(change.layout.elementSize);
    if (error == nullptr)
        error = in.readU32(type);
    if (error == nullptr)
        error = in.readU32(singleGroup);
    if (error == nullptr)
        error = in.readU32(singleElement);
    // This also runs after a failed read; the zeros set above keep it defined, and read() then
    // drops the record.
    change.setCount = setCount != 0;
    change.layout.dataType = ParamDataType(type);
    change.layout.singleGroup = singleGroup != 0;
    change.layout.singleElement = singleElement != 0;
    return error;
}

} // namespace

CError* CAudioParamChange::write(COutputStream& out) const
{
    if (!isWellFormed())
        return CError::add(invalidRecord(*this), ZEL_HERE);
    // The order must match readHeader(), which reads the fields by position alone.
    const int32_t header[8] = {group,
                               firstElement,
                               elementCount,
                               setCount ? 1 : 0,
                               layout.elementSize,
                               int32_t(layout.dataType),
                               layout.singleGroup ? 1 : 0,
                               layout.singleElement ? 1 : 0};
    CError* error = nullptr;
    for (int32_t field : header)
        if (error == nullptr)
            error = out.writeI32(field);
    if (error == nullptr && layout.holdsItems()) {
        // The record's items, renumbered 1 to elementCount.
        CAudioParamData saved;
        // Copied in value order into an empty set, so the ids come out consecutive: values 7, 3, 7
        // are written as 1, 2, 3. The ids of the source set mean nothing to a reader.
        for (int32_t i = 0; i < elementCount; ++i)
            saved.copyItemOrEmpty(CAudioParamData::idFromValue(values[i]), items, layout.dataType);
        for (int32_t i = 1; error == nullptr && i <= elementCount; ++i)
            error = out.writeU32(uint32_t(i));
        // The item set follows the ids even when there are no elements, since read() loads it for
        // every item record.
        if (error == nullptr)
            error = saved.save(out);
    } else if (error == nullptr && elementCount > 0) {
        // Without elements a plain record ends after its header.
        error = out.write(values, elementCount * layout.elementSize * int32_t(sizeof(double)));
    }
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

CError* CAudioParamChange::read(CInputStream& in, CAudioParamChange& change, CArray<double, 8>& values,
                                CAudioParamData& items, const void* originator)
{
    CAudioParamChange read;
    if (CError* error = readHeader(in, read))
        return CError::add(error, ZEL_HERE);
    // Checked before the counts are multiplied or used as sizes.
    if (!read.hasValidShape())
        return CError::add(invalidRecord(read), ZEL_HERE);

    const int32_t n = read.elementCount;
    const int32_t doubles = n * read.layout.elementSize;
    const uint64_t bytesEach = read.layout.holdsItems() ? sizeof(uint32_t) : sizeof(double);
    // The count comes from the stream, so it is checked before anything is allocated. For example,
    // 2 elements of 3 doubles make 6 values of 8 bytes, 48 bytes in all; item records count 4
    // bytes per id.
    if (CError* error = CAudioRecordCount::check(in, doubles, bytesEach, kMaxGroupDoubles))
        return CError::add(error, ZEL_HERE);

    // Read aside; the caller's buffers change only on success.
    CArray<double, 8> readValues;
    CAudioParamData readItems;
    readValues.resize(doubles);
    CError* error = nullptr;
    if (read.layout.holdsItems()) {
        CArray<int32_t, 16> ids;
        ids.resize(n);
        error = in.read(ids.data(), n * int32_t(sizeof(int32_t)));
        if (error == nullptr)
            error = readItems.load(in);
        for (int32_t i = 0; error == nullptr && i < n; ++i) {
            // Possible only once the items are loaded. The first id that fails ends the loop and
            // the read; accepted ids are kept as doubles, the form in which records carry them.
            error = readItems.checkItem(ids[i]);
            readValues[i] = ids[i];
        }
    } else {
        error = in.read(readValues.data(), doubles * int32_t(sizeof(double)));
    }
    if (error != nullptr)
        return CError::add(error, ZEL_HERE);

    values = std::move(readValues);
    items.swap(readItems);
    // The pointers are taken after the move and the swap, so they refer to the caller's buffers
    // and not to the locals that go away on return.
    read.values = values.isEmpty() ? nullptr : values.data();
    read.items = &items;
    read.originator = originator;
    // Assigned last, so on an error the caller's record is untouched too.
    change = read;
    return nullptr;
}

} // namespace zel
