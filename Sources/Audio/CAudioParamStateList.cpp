/*
 * Fetches the state names of a parameter from a preset list, using each preset's name as one
 * state. read() first tries the list stored in the application data, then falls back to the list
 * built into the resources when the stored one is absent or does not parse. Both go through
 * parse(), which walks the binary stream with readPresetNames() and cuts each preset name into a
 * long and a short name. The results are appended to the caller's arrays, which are not cleared
 * here. A process-wide source setting can turn the lookup off.
 */
#include "Audio/CAudioParamStateList.h"

#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Core/CAppData.h"
#include "Core/CBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceDirectory.h"

#include <atomic>

namespace zel {

namespace {

// Atomic, so the setting can be changed while another thread is in read().
std::atomic<CAudioParamStateList::Source> gSource{CAudioParamStateList::Source::kStores};

// Smallest stream size of one preset: an empty name and an entry count.
constexpr uint64_t kMinPresetBytes = 4 + 4;
// Smallest stream size of one preset entry: an empty key and an empty value.
constexpr uint64_t kMinEntryBytes = 4 + 4;

} // namespace

void CAudioParamStateList::setSource(Source source)
{
    gSource.store(source);
}

CAudioParamStateList::Source CAudioParamStateList::getSource()
{
    return gSource.load();
}

CError* CAudioParamStateList::read(const CString& reference, CStringArray& names, CStringArray& shortNames)
{
    // Counts as success: the arrays stay as they were and no error is returned.
    if (getSource() == Source::kEmpty)
        return nullptr;
    // The second character selects the store; the first is skipped unchecked. "x/Pan" looks up
    // "Pan" in the global store with "AppDataGlobal_Pan" as its fallback, "xPan" the same name in
    // the local store with "AppDataLocal_Pan".
    const bool global = reference.length() > 1 && reference[1] == '/';
    const CString name = reference.substring(global ? 2 : 1);
    CAppData* store = global ? CAppData::global() : CAppData::local();
    const CString builtInName = CString::concat(global ? "AppDataGlobal_" : "AppDataLocal_", name);

    CBuffer content;
    if (store != nullptr)
        store->readData(name, content, CAppData::kTypePresetList, /*reload=*/false);
    CError* storedError = nullptr;
    if (!content.isEmpty()) {
        storedError = parse(content, names, shortNames);
        if (storedError == nullptr)
            return nullptr;
        CError::log(CError::add(storedError, ZEL_HERE, reference));
    }

    // The stored list is missing or damaged: the built-in default speaks.
    CBuffer builtIn;
    readBuiltIn(builtInName, builtIn);
    // A built-in list with the same bytes as the stored one would fail in the same way, so the
    // first error is returned instead of parsing again.
    if (builtIn.isEmpty() || builtIn == content) {
        if (storedError != nullptr)
            return storedError;
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CAudioParamInfo_parseStateNames_NoData No state names data available in '%1'.",
                           reference);
    }
    CError::release(storedError);
    // No duplicates can arise from the failed first attempt, because parse() touches the arrays
    // only after the whole bank has been read.
    if (CError* err = parse(builtIn, names, shortNames))
        return CError::add(err, ZEL_HERE, builtInName);
    return nullptr;
}

void CAudioParamStateList::readBuiltIn(const CString& resourceName, CBuffer& out)
{
    // An empty buffer is the only sign of failure the caller gets, so data left by a failed
    // decompression is cleared as well.
    out.clear();
    const CResourceBlob* blob = CResourceDirectory::find(resourceName);
    if (blob == nullptr)
        return;
    CMemoryReader reader(blob->data, blob->size);
    if (CError* err = reader.readCompressedData(out, CAppData::kTypePresetList)) {
        CError::logAndRelease(CError::add(err, ZEL_HERE, resourceName));
        out.clear();
    }
}

CError* CAudioParamStateList::parse(const CBuffer& content, CStringArray& names, CStringArray& shortNames)
{
    CMemoryReader reader(content.data(), content.size());
    uint32_t bankCount = 0;
    if (CError* err = reader.readU32(bankCount))
        return CError::add(err, ZEL_HERE);
    // No banks means no names, and that is not an error. With several banks only the first is
    // read.
    if (bankCount == 0)
        return nullptr;
    CStringArray presetNames;
    if (CError* err = readPresetNames(reader, presetNames))
        return CError::add(err, ZEL_HERE);
    for (const CString& presetName : presetNames) {
        splitPresetName(presetName, names.addEmpty(), shortNames.addEmpty());
    }
    return nullptr;
}

CError* CAudioParamStateList::readPresetNames(CInputStream& in, CStringArray& presetNames)
{
    CString text;
    uint32_t presetCount = 0;
    CError* err = in.readString(text); // the bank's name
    // The first error is carried along and stops later reads. If the bank name fails, presetCount
    // is still 0 and the test below returns that error.
    err = err ? err : in.readU32(presetCount);
    // A count below 1 as a signed number is an empty bank.
    if (int32_t(presetCount) < 1)
        return err;
    // Checked before the loop grows the array, so a damaged count cannot cause a huge allocation.
    // The product needs 64 bits: 0x20000000 presets of 8 bytes would wrap to 0 in 32.
    err = err ? err : in.checkRemaining(uint64_t(presetCount) * kMinPresetBytes);
    for (uint32_t p = 0; err == nullptr && p < presetCount; ++p) {
        uint32_t entryCount = 0;
        err = in.readString(presetNames.addEmpty());
        err = err ? err : in.readU32(entryCount);
        err = err ? err : in.checkRemaining(uint64_t(entryCount) * kMinEntryBytes);
        // The entries are not kept; they are read only to bring the stream to the next preset.
        for (uint32_t e = 0; err == nullptr && e < entryCount; ++e) {
            err = in.readString(text);
            err = err ? err : in.skipBuffer();
        }
    }
    return err ? CError::add(err, ZEL_HERE) : nullptr;
}

void CAudioParamStateList::splitPresetName(const CString& presetName, CString& name, CString& shortName)
{
    // "1:Left;L" loses its prefix up to the colon and gives the name "Left" and the short name
    // "L".
    const int32_t colon = presetName.findChar(':');
    const CString part = colon < 0 ? presetName : presetName.substring(colon + 1);
    CStringArray pieces;
    part.split(';', pieces, /*skipEmpty=*/true, /*clear=*/true);
    // An empty name still occupies the slot added by parse(), so the states after it keep their
    // index.
    if (pieces.isEmpty()) {
        name.clear();
        shortName.clear();
    } else if (pieces.count() == 1) {
        name = part.trim();
        shortName = name.substring(0, CAudioParamConverterEnum::kShortNameLength);
    } else {
        name = pieces[0].trim();
        shortName = pieces[1].trim().substring(0, CAudioParamConverterEnum::kShortNameLength);
    }
}

} // namespace zel
