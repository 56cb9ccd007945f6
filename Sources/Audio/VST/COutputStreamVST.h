#pragma once
// The host's state stream (IBStream, not owned) as a framework output
// stream. A write that the host refuses or takes only in part is an error, so
// that a truncated state is never reported as saved. Main thread only.

#include "Core/COutputStream.h"

namespace Steinberg {
class IBStream;
}

namespace zel {

class COutputStreamVST : public COutputStream {
public:
    explicit COutputStreamVST(Steinberg::IBStream* stream) : stream_(stream) {}

    CError* write(const void* data, int32_t count) override;

private:
    Steinberg::IBStream* stream_;
};

} // namespace zel
