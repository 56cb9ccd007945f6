#pragma once
// Reading the records of a "viz-data" payload, for every reader of it (the
// editor's visualisation exchange, the tests' recording processor):
//
//   [f64 now] then groups [u32 count][string name][count records], [u32 0]
//
// The caller reads `now`; `readVizDataGroups` reads the groups and hands
// each record it rebuilds to `onRecord(name, record)`, which takes it over.
// A record of a kind this side does not read is skipped. The count sizes
// nothing: a count beyond the bytes left fails at the first short record.
// On an error, the records handed on before it stay handed on.
//
// The same for "export-slot-names": [u32 n][n x ([u32 slot][string name])],
// each entry to `onEntry(slot, name)`; a count that cannot fit the bytes
// left fails before anything is read.
//
// Any thread; one reader per message.

#include "Audio/Viz/CAudioVizData.h"
#include "Core/CError.h"
#include "Core/CString.h"
#include "Other/CParamMessageReader.h"

#include <cstdint>

namespace zel {

template<typename OnRecord> CError* readVizDataGroups(CParamMessageReader& payload, OnRecord&& onRecord)
{
    for (;;) {
        uint32_t count = 0;
        if (CError* error = payload.readU32(count))
            return CError::add(error, ZEL_HERE);
        if (count == 0)
            return nullptr;
        CString name;
        if (CError* error = payload.readString(name))
            return CError::add(error, ZEL_HERE);
        for (uint32_t i = 0; i < count; ++i) {
            CAudioVizData* record = nullptr;
            if (CError* error = CAudioVizData::loadNew(payload, record))
                return CError::add(error, ZEL_HERE);
            if (record != nullptr)
                onRecord(name, record);
        }
    }
}

template<typename OnEntry> CError* readExportSlotNames(CParamMessageReader& payload, OnEntry&& onEntry)
{
    uint32_t count = 0;
    if (CError* error = payload.readCount(count, 4 + CParamMessageReader::kMinStringBytes))
        return CError::add(error, ZEL_HERE);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t slot = 0;
        CString name;
        if (CError* error = payload.readU32(slot))
            return CError::add(error, ZEL_HERE);
        if (CError* error = payload.readString(name))
            return CError::add(error, ZEL_HERE);
        onEntry(slot, name);
    }
    return nullptr;
}

} // namespace zel
