#include "Audio/VST/VST3Boundary.h"

#include "Core/CLog.h"

namespace zel::vst3 {

void logEscapedException(const char* call, bool outOfMemory) noexcept
{
    try {
        logFormat("%s: %s; the call failed.", call, outOfMemory ? "out of memory" : "an exception ended the call");
    } catch (...) {
        // Out of memory for the log line too: the answer says enough.
    }
}

} // namespace zel::vst3
