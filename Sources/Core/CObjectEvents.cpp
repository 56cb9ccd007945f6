// CObject: named events and event contexts.

#include "Core/CLog.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CObjectEventBridge.h"

#include <cstdio>
#include <pthread.h>

namespace zel {

// Walks from this object up to the nearest one that does not inherit its context. Thread and
// bridge come from that same object, so they belong together; on false, out is left untouched.
bool CObject::getEventContext(CEventContext& out) const
{
    for (const CObject* o = this; o != nullptr; o = o->parent_) {
        if (!o->inheritsContext_) {
            out.object = const_cast<CObject*>(o);
            out.thread = o->owningThread_;
            out.bridge = o->eventBridge_;
            return true;
        }
    }
    return false;
}

// Must run on the thread that is to own the context, because the caller's thread id is what gets
// recorded.
void CObject::startEventContext(CObjectEventBridge* bridge)
{
    inheritsContext_ = 0;
    owningThread_ = pthread_self();
    eventBridge_ = bridge;
}

CError* CObject::runEvent(const CString& event)
{
    CAttrMap args;
    return runEvent(event, args);
}

CError* CObject::runEvent(const CString& event, CAttrMap& args)
{
    const CEventEntry* entry = classEvents_ ? classEvents_->lookup(event) : nullptr;
    if (entry == nullptr)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CObject_runEvent_UnknownEvent Unknown event '%1'.", event);
    CError* err = nullptr;
    // An entry whose function pointer is null counts as a successful run; only an unknown name is
    // an error.
    if (entry->withArgs)
        err = entry->handlerArgs ? entry->handlerArgs(this, args) : nullptr;
    else
        err = entry->handler ? entry->handler(this) : nullptr;
    return err ? CError::add(err, ZEL_HERE, getFullName()) : nullptr;
}

CError* CObject::raiseEvent(const CString& event, bool bridged)
{
    CAttrMap args;
    return raiseEvent(event, args, bridged);
}

CError* CObject::raiseEvent(const CString& event, CAttrMap& args, bool bridged)
{
    // Without a notify server the event reaches nobody, and that is reported as success.
    if (notifyServer_ == nullptr)
        return nullptr;
    if (CError* err = notifyServer_->dispatch(getFullName(), event, args, bridged))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

void CObject::listenObject(const CString& sender, const CString& event, const CString& handlerName)
{
    const CEventEntry* entry = classEvents_ ? classEvents_->lookup(handlerName) : nullptr;
    // An unknown handler name is only logged; nothing is registered and the caller gets no error.
    if (entry == nullptr) {
        char line[1024];
        std::snprintf(line, sizeof line, "Event handler '%s' not found in listenObject().",
                      handlerName.narrowCopy().c_str());
        logWithName(line);
        return;
    }
    CListenEvents& events = listenMap_.findOrInsert(sender)->value;
    bool inserted = false;
    auto* node = events.findOrInsert(event, &inserted);
    // A second call for the same sender and event changes nothing, even with another handler, and
    // the notify server is not told again.
    if (!inserted)
        return; // the first registration stays
    node->value = *entry;
    if (notifyServer_ != nullptr)
        notifyServer_->addListener(this, sender, event, handlerName, *entry);
}

void CObject::unlistenObject(const CString& sender, const CString& event)
{
    auto* senderNode = listenMap_.find(sender);
    if (senderNode == nullptr || !senderNode->value.remove(event))
        return;
    // Drops the sender's entry along with its last event, so no empty event map stays behind.
    if (senderNode->value.isEmpty())
        listenMap_.erase(senderNode);
    if (notifyServer_ != nullptr)
        notifyServer_->removeListener(this, sender, event);
}

void CObject::postBridgedEvent(const CString& sender, const CString& handlerName, CAttrMap& args)
{
    CEventContext context;
    if (!getEventContext(context) || context.bridge == nullptr)
        return;
    // These four keys go into the caller's own map and overwrite values already stored there.
    args.get("sender").setText(sender);
    args.get("listener").setText(getFullName());
    // The id travels as a signed number and the receiver casts it back, so 0xFFFFFFFF is stored as
    // -1 and still compares equal.
    args.get("listener-id").setInt(int32_t(objectId_));
    args.get("listener-proc").setText(handlerName);
    if (CError* err = context.bridge->post(args))
        CError::logAndRelease(err);
}

void CObject::releaseBridged()
{
    if (parent_ == nullptr)
        return;
    CAttrMap args;
    // The parent is the listener here and this object the sender, so the handler runs in the
    // parent's event context.
    parent_->postBridgedEvent(getFullName(), CString("release-child-bridged"), args);
}

} // namespace zel
