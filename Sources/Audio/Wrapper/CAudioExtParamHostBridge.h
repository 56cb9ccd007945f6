#pragma once
// Called on the thread that closes the collector's outermost update section
// after a host-exposed parameter changed (the main thread for editor, preset
// and undo changes; the audio thread for host automation), outside every
// parameter lock.
//
// Where a host-exposed parameter reports a new normalized value of its
// instance parameter: the plug-in wrapper implements it, and the host binding
// passes the value on to the host's parameter object.

#include "Core/CCheckedObject.h"

#include <cstdint>

namespace zel {

class CAudioExtParamHostBridge : public CCheckedObject {
public:
    ~CAudioExtParamHostBridge() override = default;

    // `index`: the host parameter id (the position in "ext-param-list");
    // `normalized`: the value in 0..1.
    virtual void setHostParam(uint32_t index, double normalized) = 0;
};

} // namespace zel
