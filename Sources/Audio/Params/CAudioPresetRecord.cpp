/*
 * Parses the bytes of one application-data record as a preset, and looks for the default preset in
 * two stores in turn.
 */
#include "Audio/Params/CAudioPresetRecord.h"

#include "Audio/Params/CAudioPreset.h"
#include "Core/CAppData.h"
#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"

namespace zel {

CError* CAudioPresetRecord::read(CAppData* store, const CString& name, CAudioPreset& preset, bool& found)
{
    found = false;
    if (store == nullptr)
        return nullptr;
    CBuffer content;
    store->readData(name, content, CAppData::kTypePreset, /*reload=*/false);
    if (content.isEmpty())
        return nullptr;
    // Set before parsing, so a record that fails to parse returns an error with `found` true.
    found = true;
    CMemoryReader in(content.data(), content.size());
    if (CError* err = preset.read(in))
        return CError::add(err, ZEL_HERE, name);
    return nullptr;
}

CError* CAudioPresetRecord::readDefault(CAudioPreset& preset, bool& found)
{
    const CString name(kDefaultPreset);
    CError* error = read(CAppData::local(), name, preset, found);
    // A local record that holds bytes but fails to parse ends the search with its error; the
    // global one is not tried.
    if (error == nullptr && !found)
        error = read(CAppData::global(), name, preset, found);
    return error;
}

} // namespace zel
