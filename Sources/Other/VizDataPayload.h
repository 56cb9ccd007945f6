#pragma once
// Reading the records of a "viz-data" payload, for every reader of it (the
// editor's visualisation exchange, the tests' recording processor):
//
//   [f64 now] then groups [u32 count][string name][count records], [u32 0]
//
// The caller reads `now`; `readVizDataGroups` reads the groups and hands
// each record it rebuilds to `onRecord(name, read)` (a CVizRecordRead): the
// record is valid during the call, and `read.take()` keeps it. Meter records,
// the bulk of the traffic, are read in place into a record on the stack, so
// that one handed on at once costs no allocation. A record of a kind this
// side does not read is skipped. The count sizes nothing: a count beyond the
// bytes left fails at the first short record. On an error, the records
// handed on before it stay handed on.
//
// The same for "export-slot-names": [u32 n][n x ([u32 slot][string name])],
// each entry to `onEntry(slot, name)`; a count that cannot fit the bytes
// left fails before anything is read.
//
// Any thread; one reader per message.

#include "Audio/Viz/CAudioVizData.h"
#include "Audio/Viz/CAudioVizDataMeter.h"
#include "Core/CError.h"
#include "Core/CString.h"
#include "Other/CParamMessageReader.h"

#include <cstdint>

namespace zel {

// One record of a "viz-data" as `readVizDataGroups` hands it on.
class CVizRecordRead {
public:
    CVizRecordRead() = default;
    ~CVizRecordRead() { CAudioVizData::release(loaded_); }
    CVizRecordRead(const CVizRecordRead&) = delete;
    CVizRecordRead& operator=(const CVizRecordRead&) = delete;

    // Valid until the call that was handed it returns.
    const CAudioVizData& record() const { return *record_; }
    // The first record of its group (a new name).
    bool firstOfGroup() const { return firstOfGroup_; }
    // A record the caller owns (count 1): the one loaded, or a copy in the
    // pooled allocator of one read in place. After it, `record()` is still
    // the same fields.
    CAudioVizData* take()
    {
        if (record_ == &meter_) {
            auto* copy = new CAudioVizDataMeter();
            copy->copyFrom(meter_);
            return copy;
        }
        CAudioVizData* taken = loaded_;
        loaded_ = nullptr;
        return taken;
    }

private:
    template<typename OnRecord> friend CError* readVizDataGroups(CParamMessageReader& payload, OnRecord&& onRecord);

    CAudioVizDataMeter meter_;
    CAudioVizData* loaded_ = nullptr; // owned until taken
    const CAudioVizData* record_ = nullptr;
    bool firstOfGroup_ = false;
};

template<typename OnRecord> CError* readVizDataGroups(CParamMessageReader& payload, OnRecord&& onRecord)
{
    CVizRecordRead read;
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
            // The record of the last round goes, unless it was taken.
            if (read.loaded_ != nullptr) {
                CAudioVizData::release(read.loaded_);
                read.loaded_ = nullptr;
            }
            read.firstOfGroup_ = i == 0;
            if (read.meter_.loadFrameInPlace(payload.data() + payload.position(), payload.bytesLeft())) {
                payload.advance(CAudioVizDataMeter::kFrameBytes);
                read.record_ = &read.meter_;
            } else {
                // Every other kind, and every frame that does not fit.
                if (CError* error = CAudioVizData::loadNew(payload, read.loaded_))
                    return CError::add(error, ZEL_HERE);
                if (read.loaded_ == nullptr)
                    continue;
                read.record_ = read.loaded_;
            }
            onRecord(name, read);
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
