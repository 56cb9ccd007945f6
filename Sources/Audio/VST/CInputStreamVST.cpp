/*
 * Passes reads on to the host's stream, either for an exact number of bytes or for as many as
 * come, and returns null on success or a new error object.
 */
#include "Audio/VST/CInputStreamVST.h"

#include "Core/CError.h"

#include <algorithm>
#include <climits>
#include <pluginterfaces/base/ibstream.h>

namespace zel {

CError* CInputStreamVST::read(void* destination, int32_t count)
{
    if (count <= 0)
        return nullptr;
    Steinberg::int32 got = 0;
    const Steinberg::tresult result = stream_->read(destination, count, &got);
    if (result != Steinberg::kResultOk || got != count)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CInputStreamVST_read_Short The host's state stream gave %1 of %2 bytes.",
                           CString::fromInt(result == Steinberg::kResultOk ? got : 0), CString::fromInt(count));
    return nullptr;
}

CError* CInputStreamVST::readPartial(void* destination, uint32_t& count)
{
    // The host counts in signed 32 bits, so a request for 3000000000 bytes is cut to 2147483647
    // and the caller must ask again for the rest.
    const Steinberg::int32 wanted = Steinberg::int32(std::min<uint32_t>(count, INT32_MAX));
    Steinberg::int32 got = 0;
    // Cleared before the call, so a failed read reports 0 bytes.
    count = 0;
    if (wanted == 0)
        return nullptr;
    if (stream_->read(destination, wanted, &got) != Steinberg::kResultOk || got < 0)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CInputStreamVST_readPartial_Failed The host's state stream cannot be read.");
    count = uint32_t(std::min(got, wanted));
    return nullptr;
}

} // namespace zel
