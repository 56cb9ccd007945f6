#include "UI/CStdEventBridge.h"

namespace zel {

CStdEventBridge::CStdEventBridge() : bridge_(this)
{
    startEventContext(&bridge_);
}

void CStdEventBridge::uninit()
{
    bridge_.unregister();
    CObjectEventBridgeHandler::uninit();
}

// The bridge goes with the object.
CStdEventBridge::~CStdEventBridge() = default;

} // namespace zel
