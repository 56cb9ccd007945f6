/*
 * Streams and copies a record made of base fields, a text and a 32-bit value; `load` has to read
 * the fields in exactly the order `save` writes them.
 */
#include "Audio/Viz/CAudioVizDataInfo.h"

#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace zel {

CError* CAudioVizDataInfo::save(COutputStream& out) const
{
    CError* error = saveBase(out);
    error = error ? error : out.writeString(text);
    error = error ? error : out.writeU32(value);
    return error ? CError::add(error, ZEL_HERE) : nullptr;
}

CError* CAudioVizDataInfo::load(CInputStream& in)
{
    CError* error = loadBase(in);
    // Once a step has failed, the later reads are skipped and their members keep what they held
    // before.
    error = error ? error : in.readString(text);
    error = error ? error : in.readU32(value);
    return error ? CError::add(error, ZEL_HERE) : nullptr;
}

void CAudioVizDataInfo::copyFrom(const CAudioVizDataInfo& other)
{
    copyBase(other);
    text = other.text;
    value = other.value;
}

} // namespace zel
