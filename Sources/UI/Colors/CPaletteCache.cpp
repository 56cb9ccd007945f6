#include "UI/Colors/CPaletteCache.h"

#include "Core/CAppData.h"
#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/CStringArray.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/Colors/CDynamicColorData.h"
#include "UI/Colors/CDynamicPalette.h"

namespace zel {

void CPaletteCache::write(COutputStream& out, const CRecords& records)
{
    CError::logAndRelease(out.writeU32(kVersion));
    CError::logAndRelease(out.writeU32(records.count()));
    for (const auto& entry : records) {
        CError::logAndRelease(out.writeString(entry.key));
        CError::logAndRelease(entry.value->write(out));
    }
}

CError* CPaletteCache::read(CInputStream& in, CDynamicPalette& palette, bool& isOtherVersion, CStringArray& namesRead)
{
    isOtherVersion = false;
    uint32_t version = 0;
    if (CError* error = in.readU32(version))
        return CError::add(error, ZEL_HERE);
    if (version != kVersion) {
        isOtherVersion = true;
        return nullptr;
    }
    uint32_t count = 0;
    if (CError* error = in.readU32(count))
        return CError::add(error, ZEL_HERE);
    for (uint32_t i = 0; i < count; ++i) {
        CString name;
        if (CError* error = in.readString(name))
            return CError::add(error, ZEL_HERE);
        namesRead.add(name);
        CDynamicColorData* record = palette.getColorData(name, 0, false);
        if (CError* error = record->read(in))
            return CError::add(error, ZEL_HERE, name);
    }
    return nullptr;
}

CPaletteCache::CLoadResult CPaletteCache::load(CDynamicPalette& palette)
{
    CAppData* store = CAppData::local();
    if (store == nullptr)
        return CLoadResult::kNothing;
    // Read in place: the cache's content is never changed in place, and a
    // copy of it (hundreds of kilobytes, mapped, written and unmapped) had
    // the editor's first attach wait for the memory map's lock behind the
    // workers. A record not cached yet is read without the store's mutex.
    CAppData::CSharedContent bytes;
    uint64_t generation = CAppData::kNoGeneration;
    store->readSharedUnlessHeld(CString(kRecordName), bytes, CAppData::kTypeData, false, generation);
    if (bytes == nullptr || bytes->size() == 0)
        return CLoadResult::kNothing;
    CMemoryReader in(bytes->data(), bytes->size());
    bool isOtherVersion = false;
    CStringArray namesRead;
    if (CError* error = read(in, palette, isOtherVersion, namesRead)) {
        CError::logAndRelease(CError::add(error, ZEL_HERE, palette.getFullName()));
        for (const CString& name : namesRead)
            palette.dropColorData(name);
        return CLoadResult::kDamaged;
    }
    return isOtherVersion ? CLoadResult::kOtherVersion : CLoadResult::kRead;
}

void CPaletteCache::readAhead()
{
    // Read into the store's cache without its mutex held while the file is
    // read and inflated: the editor's thread reads settings meanwhile, and a
    // worker preempted under that mutex kept it waiting.
    if (CAppData* store = CAppData::local())
        store->reloadIfChanged(CString(kRecordName), CAppData::kTypeData);
}

void CPaletteCache::save(CDynamicPalette& palette)
{
    CAppData* store = CAppData::local();
    if (store == nullptr)
        return;
    CWriteSeqBuffer out;
    write(out, palette.getColorRecords());
    CBuffer bytes;
    out.detachData(bytes);
    store->writeData(CString(kRecordName), bytes, &palette, CAppData::kTypeData);
}

} // namespace zel
