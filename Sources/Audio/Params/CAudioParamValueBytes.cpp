/*
 * Writes a parameter's definition name followed by its stored values, to a stream or into a
 * buffer. Each error is either returned to the caller or logged and released.
 */
#include "Audio/Params/CAudioParamValueBytes.h"

#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"
#include "Core/CWriteSeqBuffer.h"

namespace zel {

CError* CAudioParamValueBytes::write(COutputStream& out, const CString& definitionName,
                                     const CAudioParamStorage& values, int32_t group)
{
    CError* first = out.writeString(definitionName);
    if (CError* error = values.save(out, group)) {
        if (first == nullptr)
            first = error;
        else
            CError::logAndRelease(CError::add(error, ZEL_HERE, definitionName));
    }
    return first != nullptr ? CError::add(first, ZEL_HERE, definitionName) : nullptr;
}

CError* CAudioParamValueBytes::write(CBuffer& out, const CString& definitionName, const CAudioParamStorage& values,
                                     int32_t group)
{
    CWriteSeqBuffer bytes;
    CError* error = write(bytes, definitionName, values, group);
    // Runs on failure too, so after an error `out` holds whatever was written up to then, not its
    // former content.
    bytes.detachData(out);
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

} // namespace zel
