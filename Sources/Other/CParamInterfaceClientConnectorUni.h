#pragma once
// The in-process client connector (tag "other:param-interface-client-connector-uni").
// At init it finds the base connector named by "base-connector" (from the
// instance root the editor hands over in the tree root's "BaseConnectorRootPtr",
// else from its own root) and registers with it. A client message is run by
// the base at once, on the calling thread; the base's messages for this
// client wait in its queue until the connector's timer (a child "timer" of
// the tag in "timer-tag", ticking at "fps") drains them.
//
// Attributes: "fps" (live: a new value retimes the one timer), "timer-tag"
// and "base-connector" (read when needed).
//
// Main thread only, but for `sendClientData`, which runs where the client
// sends from.

#include "Other/CParamInterfaceClientConnector.h"

#include <cstdint>

namespace zel {

class CParamInterfaceBaseConnectorUni;

class CParamInterfaceClientConnectorUni : public CParamInterfaceClientConnector {
public:
    static constexpr char kTag[] = "other:param-interface-client-connector-uni";
    // The timer child's name, its event, and this connector's handler of it.
    static constexpr char kTimerName[] = "timer";
    static constexpr char kTickEvent[] = "tick";
    static constexpr char kTimerEvent[] = "timer";

    CParamInterfaceClientConnectorUni() = default;

    // The client connector's init, then finding the base connector and
    // registering. Fails with "Unable to find object '%1' ('%2') at %3." or
    // "Incompatible type of object '%1' ('%2') at %3.".
    CError* init() override;
    // Unregisters (the queue and its messages are dropped), then leaves the
    // parent.
    void detachFromParent() override;

    // False when the base refused the message or none is reachable.
    bool sendClientData(const CBuffer& message) override;
    // Takes every message queued for this client, oldest first, and posts
    // each (postBaseData), so that each runs by its own raise.
    CError* pollBaseData() override;

    // --- virtual operations added here
    // The setter of "fps": the timer's "fps" becomes the value; the first
    // value creates the timer.
    virtual CError* attrFps(CAttrValue& value);
    // The handler of "timer": pollBaseData.
    virtual CError* onTimer();

    CParamInterfaceBaseConnectorUni* getBaseConnector() const { return baseConnector_; }
    CObject* getTimer() const { return timer_; }
    // Called by a base connector that goes before its clients: nothing is
    // sent to it or taken from it any more.
    void forgetBaseConnector() { baseConnector_ = nullptr; }

    static CObject* create() { return new CParamInterfaceClientConnectorUni(); }
    static void bindClass(CClassInfo& info)
    {
        CParamInterfaceClientConnector::bindClass(info);
        ZEL_BIND_ATTR(info, CParamInterfaceClientConnectorUni, "fps", attrFps);
        ZEL_BIND_EVENT(info, CParamInterfaceClientConnectorUni, kTimerEvent, onTimer);
    }

private:
    CParamInterfaceBaseConnectorUni* baseConnector_ = nullptr; // not owned; null until registered
    CObject* timer_ = nullptr;                                 // a child, owned as such
};

} // namespace zel
