/*
 * Copies, writes and reads the bytes of one raw item, passing stream errors up with this location
 * added.
 */
#include "Audio/Params/CAudioParamDataItemRaw.h"

#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace zel {

CAudioParamDataItem* CAudioParamDataItemRaw::clone() const
{
    // The caller owns the new item; CAudioParamData passes it to store or puts it straight into
    // its map.
    auto* copy = new CAudioParamDataItemRaw();
    copy->bytes = bytes;
    return copy;
}

CError* CAudioParamDataItemRaw::save(COutputStream& out) const
{
    if (CError* error = out.writeBuffer(bytes))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

CError* CAudioParamDataItemRaw::load(CInputStream& in)
{
    if (CError* error = in.readBuffer(bytes))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

} // namespace zel
