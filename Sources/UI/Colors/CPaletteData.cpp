/*
 * Writes and reads the stored palette one piece at a time and leaves the loop to the caller: the
 * version, then entries, then the empty name. Both directions go through the fields in one fixed
 * order, so a change in writeEntry needs the same change in readEntry.
 */
#include "UI/Colors/CPaletteData.h"

#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace zel {

CError* CPaletteData::writeVersion(COutputStream& out)
{
    if (CError* error = out.writeU32(kVersion))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

CError* CPaletteData::writeEntry(COutputStream& out, const CEntry& entry)
{
    // The name must not be empty, since readEntry would take it for the end and leave the numbers
    // unread. After the first failure the later fields are skipped.
    CError* error = out.writeString(entry.name);
    if (error == nullptr)
        error = out.writeF64(entry.brightness);
    if (error == nullptr)
        error = out.writeF64(entry.contrast);
    if (error == nullptr)
        error = out.writeF64(entry.opacity);
    if (error == nullptr)
        error = out.writeU32(entry.tone);
    if (error == nullptr)
        error = out.writeU32(entry.tone2);
    if (error == nullptr)
        error = out.writeU32(entry.tone3);
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

CError* CPaletteData::writeEnd(COutputStream& out)
{
    if (CError* error = out.writeString(CString()))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

CError* CPaletteData::readVersion(CInputStream& in, uint32_t& version)
{
    // The number is handed back without a comparison to kVersion; judging it is up to the caller.
    if (CError* error = in.readU32(version))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

CError* CPaletteData::readEntry(CInputStream& in, CEntry& entry)
{
    CError* error = in.readString(entry.name);
    // At the end the numbers keep what the entry held before, so the name alone tells the end.
    if (error == nullptr && entry.name.isEmpty())
        return nullptr;
    if (error == nullptr)
        error = in.readF64(entry.brightness);
    if (error == nullptr)
        error = in.readF64(entry.contrast);
    if (error == nullptr)
        error = in.readF64(entry.opacity);
    if (error == nullptr)
        error = in.readU32(entry.tone);
    if (error == nullptr)
        error = in.readU32(entry.tone2);
    if (error == nullptr)
        error = in.readU32(entry.tone3);
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

} // namespace zel
