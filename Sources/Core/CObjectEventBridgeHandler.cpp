/*
 * Receiving end of a bridged event: resolves the listener by name, compares its id with the posted
 * one, then runs the named handler on it with the same argument set.
 */
#include "Core/CObjectEventBridgeHandler.h"

namespace zel {

CError* CObjectEventBridgeHandler::onBridgedEvent(CAttrMap& args)
{
    CAttrValue* listenerName = args.findValue("listener");
    CObject* listener = listenerName ? findObject(listenerName->getString()) : nullptr;
    if (listener == nullptr)
        return nullptr;
    CAttrValue* id = args.findValue("listener-id");
    // A missing id reads as 0.
    if (uint32_t(id ? id->getInt(0) : 0) != listener->getObjectId())
        return nullptr; // the name now denotes another object
    CAttrValue* proc = args.findValue("listener-proc");
    if (CError* err = listener->runEvent(proc ? proc->getString() : CString::empty(), args))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
