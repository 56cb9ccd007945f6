/*
 * Hands each block to the host's stream in a single call and returns null only if all of it was
 * taken or there was nothing to write.
 */
#include "Audio/VST/COutputStreamVST.h"

#include "Core/CError.h"

#include <pluginterfaces/base/ibstream.h>

namespace zel {

CError* COutputStreamVST::write(const void* data, int32_t count)
{
    if (count <= 0)
        return nullptr;
    Steinberg::int32 written = 0;
    // IBStream::write takes a non-const pointer, hence the cast.
    const Steinberg::tresult result = stream_->write(const_cast<void*>(data), count, &written);
    if (result != Steinberg::kResultOk || written != count)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_COutputStreamVST_write_Short The host's state stream took %1 of %2 bytes.",
                           CString::fromInt(result == Steinberg::kResultOk ? written : 0), CString::fromInt(count));
    return nullptr;
}

} // namespace zel
