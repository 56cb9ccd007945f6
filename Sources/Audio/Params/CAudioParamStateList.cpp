/*
 * Supplies the names of a parameter's states from a preset list, where each preset's name is one
 * state. read turns the reference into a stored record through readRecord, which falls back on a
 * list built into the program when the stored one is missing or cannot be parsed. parse then
 * splits each preset name into a long and a short form. The source setting is shared by the whole
 * process and can switch the lookup off.
 */
#include "Audio/Params/CAudioParamStateList.h"

#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceDirectory.h"

#include <atomic>

namespace zel {

namespace {

std::atomic<CAudioParamStateList::Source> gSource{CAudioParamStateList::Source::kStores};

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
    // Counts as success with both arrays left as they were, so callers must cope with having no
    // names.
    if (getSource() == Source::kEmpty)
        return nullptr;
    bool found = false;
    CError* error = readRecord(
        reference, [&](const CBuffer& content) { return parse(content, names, shortNames); }, found);
    // A list that was found but failed to parse already has its own error; this one is for no list
    // at all.
    if (error == nullptr && !found)
        error = CError::add(nullptr, ZEL_HERE, CString::empty(),
                            "@zelstr_CAudioParamInfo_parseStateNames_NoData No state names data available in '%1'.",
                            reference);
    return error;
}

CError* CAudioParamStateList::readRecord(const CString& reference, const CParser& parse, bool& found)
{
    found = false;
    // The first character is skipped, and a "/" after it selects the global store: "x/Waves" reads
    // "Waves" there, with "AppDataGlobal_Waves" as built-in, while "xWaves" reads it from the
    // local store.
    const bool global = reference.length() > 1 && reference[1] == '/';
    const CString name = reference.substring(global ? 2 : 1);
    CAppData* store = global ? CAppData::global() : CAppData::local();
    const CString builtInName = CString::concat(global ? "AppDataGlobal_" : "AppDataLocal_", name);

    CBuffer content;
    if (store != nullptr)
        store->readData(name, content, CAppData::kTypePresetList, /*reload=*/false);
    CError* storedError = nullptr;
    if (!content.isEmpty()) {
        found = true;
        storedError = parse(content);
        if (storedError == nullptr)
            return nullptr;
        // Logged but kept, as it is still the result if the built-in list cannot help.
        CError::log(CError::add(storedError, ZEL_HERE, reference));
    }

    // The stored list is missing or damaged: the built-in default speaks.
    CBuffer builtIn;
    readBuiltIn(builtInName, builtIn);
    // A built-in list with the same bytes would fail the same way, so the first error stands. With
    // nothing stored and nothing built in, this returns null and `found` stays false.
    if (builtIn.isEmpty() || builtIn == content)
        return storedError;
    found = true;
    // The built-in list now decides the result, so the error of the stored one is given up.
    CError::release(storedError);
    if (CError* err = parse(builtIn))
        return CError::add(err, ZEL_HERE, builtInName);
    return nullptr;
}

// A missing resource and a damaged one both end as an empty buffer; only the damaged one is
// logged.
void CAudioParamStateList::readBuiltIn(const CString& resourceName, CBuffer& out)
{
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
    // A list without banks is valid and adds no names.
    if (bankCount == 0)
        return nullptr;
    // The first bank holds the states.
    CAudioPresetBank bank;
    if (CError* err = bank.read(reader))
        return CError::add(err, ZEL_HERE);
    // Names are added only after the whole bank was read, so a damaged list leaves the arrays
    // untouched for the built-in one.
    for (int32_t i = 0; i < bank.count(); ++i)
        splitPresetName(bank.preset(i)->name, names.addEmpty(), shortNames.addEmpty());
    return nullptr;
}

// Drops everything up to the first colon, then splits at ";": "Osc:Sawtooth;Saw" gives "Sawtooth"
// and "Saw". Without a second piece the short name is the start of the long one. Short names are
// cut to kShortNameLength, and pieces after the second are ignored.
void CAudioParamStateList::splitPresetName(const CString& presetName, CString& name, CString& shortName)
{
    const int32_t colon = presetName.findChar(':');
    const CString part = colon < 0 ? presetName : presetName.substring(colon + 1);
    CStringArray pieces;
    part.split(';', pieces, /*skipEmpty=*/true, /*clear=*/true);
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
