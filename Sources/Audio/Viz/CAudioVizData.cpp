/*
 * Writes measurement records as frames, rebuilds them from a stream and manages their copies and
 * references. writeFrame saves a record into a scratch buffer, then writes type code, length and
 * payload; loadNew reads that head, lets create pick the class for the code and has the new record
 * load itself. saveBase, loadBase and copyBase cover the same five fields and have to change
 * together, the first two in the same order.
 */
#include "Audio/Viz/CAudioVizData.h"

#include "Audio/Viz/CAudioVizDataInfo.h"
#include "Audio/Viz/CAudioVizDataMeter.h"
#include "Audio/Viz/CAudioVizDataSpectrum.h"
#include "Audio/Viz/CAudioVizDataVScope.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"
#include "Core/CWriteSeqBuffer.h"

namespace zel {

namespace {

// Skips a byte count that may not fit one skip call.
CError* skipBytes(CInputStream& in, uint32_t count)
{
    // The skip call takes a signed 32-bit count, so a length of 3,000,000,000 goes as two pieces
    // of 1,073,741,824 and one of 852,516,352.
    constexpr uint32_t kPiece = 1u << 30;
    while (count > 0) {
        const uint32_t piece = count < kPiece ? count : kPiece;
        if (CError* error = in.skip(int32_t(piece)))
            return error;
        count -= piece;
    }
    return nullptr;
}

// A copy of a record whose kind is T (null when memory is exhausted).
template<typename T> CAudioVizData* cloneAs(const CAudioVizData& record)
{
    T* copy = new (std::nothrow) T();
    // The cast is unchecked and relies on clone having chosen T by the record's kind.
    if (copy != nullptr)
        copy->copyFrom(static_cast<const T&>(record));
    return copy;
}

} // namespace

CError* CAudioVizData::save(COutputStream& out) const
{
    if (CError* error = saveBase(out))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

CError* CAudioVizData::load(CInputStream& in)
{
    if (CError* error = loadBase(in))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

CError* CAudioVizData::saveBase(COutputStream& out) const
{
    // The first error is kept and the later writes are not tried. The fields take 4 + 4 + 4 + 8 +
    // 4 = 24 bytes, which is kBaseBytes.
    CError* error = out.writeU32(source);
    error = error ? error : out.writeU32(group);
    error = error ? error : out.writeU32(element);
    error = error ? error : out.writeF64(time);
    error = error ? error : out.writeU32(exportSlot);
    return error;
}

CError* CAudioVizData::loadBase(CInputStream& in)
{
    CError* error = in.readU32(source);
    error = error ? error : in.readU32(group);
    error = error ? error : in.readU32(element);
    error = error ? error : in.readF64(time);
    error = error ? error : in.readU32(exportSlot);
    return error;
}

void CAudioVizData::copyBase(const CAudioVizData& from)
{
    // The type, refCount and releaseLink fields stay out, so the copy keeps its own kind and its
    // own single reference.
    source = from.source;
    group = from.group;
    element = from.element;
    time = from.time;
    exportSlot = from.exportSlot;
}

CError* CAudioVizData::readArrayCount(CInputStream& in, uint32_t elementBytes, int32_t& count)
{
    count = 0;
    uint32_t n = 0;
    if (CError* error = in.readU32(n))
        return CError::add(error, ZEL_HERE);
    if (n > kMaxArrayCount)
        return CError::add(
            nullptr, ZEL_HERE, CString::empty(),
            "@zelstr_CAudioVizData_readArrayCount_TooLong Visualisation array of %1 entries is too long.",
            CString::fromInt64(n));
    // The product is formed in 64 bits and cannot wrap. At most 1,048,576 entries get this far, so
    // the cast to int32_t below keeps the value.
    if (CError* error = in.checkRemaining(uint64_t(n) * elementBytes))
        return CError::add(error, ZEL_HERE);
    count = int32_t(n);
    return nullptr;
}

void CAudioVizData::release(CAudioVizData* record)
{
    if (record != nullptr && --record->refCount == 0)
        delete record;
}

CAudioVizData* CAudioVizData::create(uint32_t typeCode)
{
    switch (CAudioVizKind(typeCode)) {
    case CAudioVizKind::meter:
        return new CAudioVizDataMeter();
    case CAudioVizKind::info:
        return new CAudioVizDataInfo();
    case CAudioVizKind::spectrum:
        return new CAudioVizDataSpectrum();
    case CAudioVizKind::vscope:
        return new CAudioVizDataVScope();
    case CAudioVizKind::plain:
        break;
    }
    // Unknown codes match no case and end here like plain; loadNew then skips their payload.
    return nullptr;
}

CError* CAudioVizData::loadNew(CInputStream& in, CAudioVizData*& slot)
{
    uint32_t typeCode = 0;
    uint32_t byteCount = 0;
    CError* error = in.readU32(typeCode);
    error = error ? error : in.readU32(byteCount);
    if (error)
        return CError::add(error, ZEL_HERE);
    CAudioVizData* record = create(typeCode);
    if (record == nullptr) {
        if (CError* skipError = skipBytes(in, byteCount))
            return CError::add(skipError, ZEL_HERE);
        // Here and below the old record is deleted outright, without looking at refCount, so the
        // slot has to be its only holder.
        delete slot;
        slot = nullptr;
        return nullptr;
    }
    if (CError* loadError = record->load(in)) {
        delete record;
        return CError::add(loadError, ZEL_HERE);
    }
    delete slot;
    slot = record;
    return nullptr;
}

CAudioVizData* CAudioVizData::clone(const CAudioVizData& record)
{
    switch (record.kind()) {
    case CAudioVizKind::meter:
        return cloneAs<CAudioVizDataMeter>(record);
    case CAudioVizKind::info:
        return cloneAs<CAudioVizDataInfo>(record);
    case CAudioVizKind::spectrum:
        return cloneAs<CAudioVizDataSpectrum>(record);
    case CAudioVizKind::vscope:
        return cloneAs<CAudioVizDataVScope>(record);
    case CAudioVizKind::plain:
        break;
    }
    // The copy's type is plain whatever code the source carries, because only the base fields are
    // known for such a record.
    auto* copy = new (std::nothrow) CAudioVizData();
    if (copy != nullptr)
        copy->copyBase(record);
    return copy;
}

CError* CAudioVizData::writeFrame(COutputStream& out, const CAudioVizData& record, CWriteSeqBuffer& scratch)
{
    // The length goes out before the payload, hence the detour. A plain record gives 24 payload
    // bytes, so its frame is 8 + 24 = 32 bytes.
    scratch.reset();
    if (CError* error = record.save(scratch))
        return CError::add(error, ZEL_HERE);
    CError* error = out.writeU32(record.type);
    error = error ? error : out.writeU32(scratch.getSize());
    error = error ? error : scratch.writeTo(out);
    return error ? CError::add(error, ZEL_HERE) : nullptr;
}

} // namespace zel
