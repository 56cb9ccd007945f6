/*
 * Streams a meter record as base fields, `level`, then `peak`, and copies the same fields;
 * `loadFrameInPlace` depends on this order too.
 */
#include "Audio/Viz/CAudioVizDataMeter.h"

#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace zel {

CError* CAudioVizDataMeter::save(COutputStream& out) const
{
    CError* error = saveBase(out);
    error = error ? error : out.writeF64(level);
    error = error ? error : out.writeF64(peak);
    // The first failure skips the later writes and gets this location added on its way out.
    return error ? CError::add(error, ZEL_HERE) : nullptr;
}

CError* CAudioVizDataMeter::load(CInputStream& in)
{
    CError* error = loadBase(in);
    error = error ? error : in.readF64(level);
    error = error ? error : in.readF64(peak);
    return error ? CError::add(error, ZEL_HERE) : nullptr;
}

void CAudioVizDataMeter::copyFrom(const CAudioVizDataMeter& other)
{
    copyBase(other);
    level = other.level;
    peak = other.peak;
}

} // namespace zel
