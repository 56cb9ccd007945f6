#pragma once
// Any thread, one owner at a time: a record has no lock. Its reference count
// is a plain integer; where several holders share a record (exported data),
// every change of the count happens under the data mutex of the export slot
// it travels through (CAudioVizSlotManager).
//
// Visualisation data: one measurement that an audio module publishes for the
// editor, as a small reference-counted record of one of four kinds. The
// producer makes it on the audio thread with `operator new (std::nothrow)`
// (null when the pooled allocator has nothing left: the measurement is then
// lost), the visualisation collector queues it, and the answer to the editor
// carries it as a frame [u32 type code][u32 payload byte count][payload]; the
// receiving side rebuilds it with `loadNew`.
//
// Payload of every kind (little-endian), followed by the kind's fields:
//   [u32 source index][u32 group][u32 element][f64 time][u32 export slot]
//
//   CAudioVizDataMeter* m = new (std::nothrow) CAudioVizDataMeter();
//   if (m != nullptr) { m->level = ...; collector->addVizData(slot, m); }

#include "Core/CCheckedObject.h"
#include "Core/CMemPool.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace zel {

class CError;
class CInputStream;
class COutputStream;
class CWriteSeqBuffer;

// The type codes written before every record.
enum class CAudioVizKind : uint32_t {
    meter = 0,
    info = 1,
    plain = 2, // only made by `clone` from a record of another kind; readers skip it
    spectrum = 3,
    vscope = 4,
};

class CAudioVizData : public CCheckedObject {
public:
    // Export slot of an instance's own data (not exported).
    static constexpr uint32_t kOwnData = 0xFFFFFFFFu;
    // Bytes of the base fields on the wire.
    static constexpr uint32_t kBaseBytes = 24;
    // Bytes before every payload: type code and payload byte count.
    static constexpr uint32_t kFrameHeadBytes = 8;
    // Longest value or cell array a reader accepts.
    static constexpr uint32_t kMaxArrayCount = 1u << 20;

    // A plain record (type code 2).
    CAudioVizData() : CAudioVizData(CAudioVizKind::plain) {}
    ~CAudioVizData() override = default;
    CAudioVizData(const CAudioVizData&) = delete;
    CAudioVizData& operator=(const CAudioVizData&) = delete;

    // Records live in the pooled allocator. The plain form ends the process
    // when memory is exhausted (main thread); the nothrow form, for the audio
    // thread, gives null instead.
    static void* operator new(size_t n) { return allocMemChecked(n); }
    static void* operator new(size_t n, const std::nothrow_t&) noexcept { return allocMem(n); }
    static void operator delete(void* p)
    {
        if (p != nullptr)
            freeMem(p);
    }
    static void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }

    // The payload alone (no type code); errors of the stream come back.
    virtual CError* save(COutputStream& out) const;
    // Replaces the fields with the payload the stream holds.
    virtual CError* load(CInputStream& in);

    CAudioVizKind kind() const { return CAudioVizKind(type); }

    // --- reference count (see the thread note above)
    void addRef() { ++refCount; }
    // Drops one reference; the last one deletes the record. Null is ignored.
    static void release(CAudioVizData* record);

    // Reads one frame. Codes 0, 1, 3 and 4: a new record of that kind is
    // loaded and, on success, replaces the slot's record (which is deleted);
    // on failure the slot is unchanged. Any other code: the byte count is
    // skipped and the slot's record deleted, leaving the slot empty. The byte
    // count is used only for skipping.
    static CError* loadNew(CInputStream& in, CAudioVizData*& slot);
    // A new record of the same kind with the same fields, count 1 and no
    // release link; a record of any other kind gives a plain record with the
    // base fields. Null when memory is exhausted.
    static CAudioVizData* clone(const CAudioVizData& record);
    // Writes one frame, producing the payload into `scratch` first (which is
    // reset before use) to learn its length.
    static CError* writeFrame(COutputStream& out, const CAudioVizData& record, CWriteSeqBuffer& scratch);

    // --- fields, in wire order after the type code
    uint32_t type;
    uint32_t source = 0;  // set by the producer; not interpreted here
    uint32_t group = 0;   // channel group 0..7; exported data is routed by it
    uint32_t element = 0; // channel within the group
    double time = 0.0;    // producer's audio clock, seconds; 0.0 in exported copies
    uint32_t exportSlot = kOwnData;
    // Not serialised.
    uint32_t refCount = 1;
    CAudioVizData* releaseLink = nullptr; // chains records on internal release lists

protected:
    explicit CAudioVizData(CAudioVizKind kind) : type(uint32_t(kind)) {}
    CError* saveBase(COutputStream& out) const;
    CError* loadBase(CInputStream& in);
    // The base fields from a payload in memory (kBaseBytes, little-endian).
    void loadBaseInPlace(const uint8_t* payload)
    {
        std::memcpy(&source, payload, 4);
        std::memcpy(&group, payload + 4, 4);
        std::memcpy(&element, payload + 8, 4);
        std::memcpy(&time, payload + 12, 8);
        std::memcpy(&exportSlot, payload + 20, 4);
    }
    void copyBase(const CAudioVizData& from);
    // Reads an array's u32 count; fails when it is beyond kMaxArrayCount or
    // beyond the bytes the stream still holds (`elementBytes` each).
    static CError* readArrayCount(CInputStream& in, uint32_t elementBytes, int32_t& count);
    // A new empty record of a kind that has one (0, 1, 3, 4), else null.
    static CAudioVizData* create(uint32_t typeCode);
};

} // namespace zel
