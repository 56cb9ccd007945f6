// The host state and the preset and bank chunks: the master registry's
// presets in compressed blocks.

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamRegistry.h"
#include "Audio/Wrapper/CAudioWrapper.h"
#include "Core/CBuffer.h"
#include "Core/CCompressedBlock.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"

namespace zel {

namespace {

constexpr uint32_t kBankBlockId = blockId("abnk");
// A chunk with a header starts with four u32 zeros.
constexpr int32_t kChunkHeaderBytes = 16;

uint32_t chunkId(CAudioWrapper::EChunk kind)
{
    return kind == CAudioWrapper::EChunk::preset ? CAudioWrapper::kStateBlockId : kBankBlockId;
}

} // namespace

CError* CAudioWrapper::getState(COutputStream& out)
{
    CWriteSeqBuffer preset;
    if (CError* e = registry_->acquirePreset(false, -1, CAudioParam::kAllGroups, preset))
        return CError::add(e, ZEL_HERE);
    CBuffer bytes;
    preset.detachData(bytes);
    if (CError* e = out.writeCompressedData(bytes, kStateBlockId))
        return CError::add(e, ZEL_HERE);
    return nullptr;
}

// The block is read whole (its size bounded by the block reader) and the
// preset decoded and checked whole by the registry before a value changes;
// a failure leaves values and undo history as they were.
CError* CAudioWrapper::setState(CInputStream& in)
{
    CBuffer bytes;
    if (CError* e = in.readCompressedData(bytes, kStateBlockId))
        return CError::add(e, ZEL_HERE);
    CMemoryReader reader(bytes.data(), bytes.size());
    if (CError* e = registry_->activatePreset(reader, true, CAudioParam::kAllGroups))
        return CError::add(e, ZEL_HERE);
    return nullptr;
}

CError* CAudioWrapper::saveChunk(CBuffer& out, EChunk kind, bool withHeader)
{
    CWriteSeqBuffer record;
    CError* e = kind == EChunk::preset ? registry_->acquirePreset(false, -1, CAudioParam::kAllGroups, record)
                                       : registry_->acquireBank(false, record);
    if (e != nullptr)
        return CError::add(e, ZEL_HERE);
    CBuffer bytes;
    record.detachData(bytes);
    CWriteSeqBuffer chunk;
    if (withHeader) {
        const uint8_t zeros[kChunkHeaderBytes] = {};
        e = chunk.write(zeros, kChunkHeaderBytes);
    }
    if (e == nullptr)
        e = chunk.writeCompressedData(bytes, chunkId(kind));
    if (e != nullptr)
        return CError::add(e, ZEL_HERE);
    chunk.detachData(out);
    return nullptr;
}

CError* CAudioWrapper::loadChunk(const void* data, int32_t size, EChunk kind, bool withHeader)
{
    if (data == nullptr || size < 0 || (withHeader && size <= kChunkHeaderBytes))
        return nullptr; // nothing to load
    const int32_t skip = withHeader ? kChunkHeaderBytes : 0;
    CMemoryReader chunk(static_cast<const uint8_t*>(data) + skip, uint32_t(size - skip));
    CBuffer bytes;
    if (CError* e = chunk.readCompressedData(bytes, chunkId(kind)))
        return CError::add(e, ZEL_HERE);
    CMemoryReader reader(bytes.data(), bytes.size());
    CError* e = kind == EChunk::preset ? registry_->activatePreset(reader, true, CAudioParam::kAllGroups)
                                       : registry_->activateBank(reader, true);
    return e != nullptr ? CError::add(e, ZEL_HERE) : nullptr;
}

} // namespace zel
