#include "UI/CStdEventBridge.h"

namespace zel {

CStdEventBridge::CStdEventBridge() : bridge_(this)
{
    startEventContext(&bridge_);
}

// The bridge goes with the object; its pending events are dropped.
CStdEventBridge::~CStdEventBridge() = default;

} // namespace zel
