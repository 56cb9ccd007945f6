/*
 * Streams a counted array of doubles followed by five fixed parameters, and replaces or copies
 * such records. `save` and `load` must agree on the field order, as the payload carries no field
 * tags here. `copyFrom` goes through `setValues`, so a copy gets its own storage.
 */
#include "Audio/Viz/CAudioVizDataSpectrum.h"

#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

#include <cstring>

namespace zel {

CError* CAudioVizDataSpectrum::save(COutputStream& out) const
{
    CError* error = saveBase(out);
    error = error ? error : out.writeU32(uint32_t(values.count()));
    // The loop condition tests the error as well, so a failed write ends the array at once.
    for (int32_t i = 0; error == nullptr && i < values.count(); ++i)
        error = out.writeF64(values[i]);
    error = error ? error : out.writeF64(param1);
    error = error ? error : out.writeU32(param2);
    error = error ? error : out.writeU32(param3);
    error = error ? error : out.writeF64(param4);
    error = error ? error : out.writeU32(param5);
    return error ? CError::add(error, ZEL_HERE) : nullptr;
}

CError* CAudioVizDataSpectrum::load(CInputStream& in)
{
    values = CValues();
    int32_t n = 0;
    CError* error = loadBase(in);
    error = error ? error : readArrayCount(in, sizeof(double), n);
    if (error == nullptr && n > 0) {
        values.setCapacity(n);
        values.resize(n);
        // Reads all values as one block, 24 bytes for n = 3, so `writeF64` must produce the host's
        // byte layout of a double.
        error = in.read(values.data(), n * int32_t(sizeof(double)));
    }
    error = error ? error : in.readF64(param1);
    error = error ? error : in.readU32(param2);
    error = error ? error : in.readU32(param3);
    error = error ? error : in.readF64(param4);
    error = error ? error : in.readU32(param5);
    return error ? CError::add(error, ZEL_HERE) : nullptr;
}

void CAudioVizDataSpectrum::setValues(const double* source, int32_t count)
{
    values = CValues();
    // A zero or negative count leaves the array empty and `source` unread.
    if (count <= 0)
        return;
    values.setCapacity(count);
    values.resize(count);
    std::memcpy(values.data(), source, size_t(count) * sizeof(double));
}

void CAudioVizDataSpectrum::copyFrom(const CAudioVizDataSpectrum& other)
{
    copyBase(other);
    setValues(other.values.data(), other.values.count());
    param1 = other.param1;
    param2 = other.param2;
    param3 = other.param3;
    param4 = other.param4;
    param5 = other.param5;
}

} // namespace zel
