#pragma once
// The object that receives bridged events on its thread context's thread: the
// bridge hands it each posted argument set, and it runs the named handler of
// the listener the set names.

#include "Core/CObject.h"

namespace zel {

class CObjectEventBridgeHandler : public CObject {
public:
    // Runs "listener-proc" on the object named by "listener", unless that
    // name is gone or now denotes another object ("listener-id" differs).
    virtual CError* onBridgedEvent(CAttrMap& args);
};

} // namespace zel
