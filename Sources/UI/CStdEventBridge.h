#pragma once
// The editor's top object "ui" (tag "ui:ui-event-bridge"): a thread context
// bound to the thread that creates it. Every object below it that keeps its
// inherits-context flag belongs to this context, and events for those
// objects raised on other threads reach them through its bridge.

#include "Core/CObjectEventBridgeHandler.h"
#include "UI/CUIEventBridge.h"

namespace zel {

class CStdEventBridge : public CObjectEventBridgeHandler {
public:
    CStdEventBridge();
    ~CStdEventBridge() override;

    CUIEventBridge& getBridge() { return bridge_; }
    // Unregisters the bridge before any child goes: nothing posted for the
    // tree is delivered once its teardown has begun.
    void uninit() override;

    static CObject* create() { return new CStdEventBridge(); }
    static void bindClass(CClassInfo& info) { CObjectEventBridgeHandler::bindClass(info); }

private:
    CUIEventBridge bridge_;
};

} // namespace zel
