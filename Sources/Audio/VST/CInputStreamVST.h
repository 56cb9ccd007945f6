#pragma once
// The host's state stream (IBStream, not owned) as a framework input stream.
// A read that the host refuses or cuts short is an error, so that a damaged
// or truncated state is never taken for a whole one. Main thread only.

#include "Core/CInputStream.h"

namespace Steinberg {
class IBStream;
}

namespace zel {

class CInputStreamVST : public CInputStream {
public:
    explicit CInputStreamVST(Steinberg::IBStream* stream) : stream_(stream) {}

    CError* read(void* destination, int32_t count) override;
    // Whatever the host delivers, up to count (0 at the end).
    CError* readPartial(void* destination, uint32_t& count) override;

private:
    Steinberg::IBStream* stream_;
};

} // namespace zel
