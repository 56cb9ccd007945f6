// The registry and preset messages of the interface base: a client listens
// to a registry by its full name under a listener id, and every later
// registry message names that id.

#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamRegistry.h"
#include "Core/CStringArray.h"
#include "Other/CParamInterfaceBase.h"
#include "Other/CParamMessageWriter.h"
#include "Other/ClientMessageNames.h"

#include <mutex>

namespace zel {

// Tells two failures apart: a null lookup means the id was never entered or is gone, while a
// listener holding a null registry means its name matched nothing. `registry` is null after
// either.
CError* CParamInterfaceBase::getRegistry(int32_t listenerId, CAudioParamRegistry*& registry)
{
    registry = nullptr;
    std::lock_guard<std::recursive_mutex> hold(undoMutex());
    CRegistryListener* const* listener = registryListeners_.lookup(listenerId);
    if (listener == nullptr)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CParamInterfaceBase_getRegistry_NoParamRegistry No param registry object '%1' found.",
                           CString::fromInt(listenerId));
    registry = (*listener)->getRegistry();
    if (registry == nullptr)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CParamInterfaceBase_getRegistry_ParamRegistryNULL Param registry object '%1' is NULL.",
                           CString::fromInt(listenerId));
    return nullptr;
}

CError* CParamInterfaceBase::readRegistry(CAudioParamRegistry*& registry, int32_t* listenerId)
{
    registry = nullptr;
    int32_t id = 0;
    if (CError* error = payloadReader().readI32(id))
        return CError::add(error, ZEL_HERE, getFullName());
    // Stored before the lookup, so the caller has the id even when getRegistry fails.
    if (listenerId != nullptr)
        *listenerId = id;
    if (CError* error = getRegistry(id, registry))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

CError* CParamInterfaceBase::readRegistryAndNumber(CAudioParamRegistry*& registry, int32_t& number)
{
    CError* error = readRegistry(registry);
    // Once an error is set the later reads are skipped, so the first failure is the one reported
    // and `number` keeps the caller's value. The other handlers chain their reads in the same way.
    error = error ? error : payloadReader().readI32(number);
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

void CParamInterfaceBase::sendRegistryUpdate(int32_t listenerId, uint32_t kind)
{
    CAudioParamRegistry* registry = nullptr;
    if (CError* error = getRegistry(listenerId, registry)) {
        CError::release(error); // nothing to answer for
        return;
    }
    writeRegistryUpdate(listenerId, registry, kind);
}

void CParamInterfaceBase::writeRegistryUpdate(int32_t listenerId, CAudioParamRegistry* registry, uint32_t kind)
{
    const bool factory = kind == kRegistryFactory;
    // onListenRegistry asks for both kinds without looking at the registry and relies on this test
    // to drop the factory one.
    if (factory && !registry->isMaster())
        return;
    CStringArray names;
    int32_t current = -1;
    registry->getProgramNames(factory, names, current);
    CParamMessageWriter message(clientmsg::kUpdateRegistry);
    // The field order is the message format: listener id, kind, registry id, current program, name
    // count, names. A master with two factory programs gives kind 1, its id, -1, 2 and then the
    // two names.
    message.i32(listenerId).u32(kind).string(registry->getId()).i32(factory ? -1 : current);
    message.u32(uint32_t(names.count()));
    for (const CString& name : names)
        message.string(name);
    // The cast keeps the bits, so listener id 0x00020005 is sent to client 2.
    sendForRecord(uint32_t(listenerId), message);
}

// Enters a listener under the client's id, attaches it to the named registry and answers with the
// program lists. The undo mutex is held throughout because the table entry exists before its
// listener does, and getRegistry would otherwise meet an entry with no listener.
CError* CParamInterfaceBase::onListenRegistry()
{
    CString name;
    int32_t id = 0;
    if (CError* error = readNameAndId(name, id))
        return CError::add(error, ZEL_HERE, getFullName());

    std::lock_guard<std::recursive_mutex> hold(undoMutex());
    bool inserted = false;
    auto* node = registryListeners_.findOrInsert(id, &inserted);
    // A repeated id succeeds without an answer and keeps its first listener, even if the message
    // names another registry.
    if (!inserted)
        return nullptr;
    // The cast gives null both for an unknown name and for an object that is no
    // CAudioParamRegistry. The listener is entered all the same, so later messages with the id get
    // the "is NULL" error.
    auto* registry = dynamic_cast<CAudioParamRegistry*>(getCollector()->findRegistry(name));
    node->value = new CRegistryListener(this, registry, id);
    if (registry == nullptr)
        return nullptr; // every later registry message with the id fails
    // Attached before the lists are read, so a change made meanwhile sends them again instead of
    // being missed.
    CUpdateNotifier::addListener(node->value, registry, 0);
    writeRegistryUpdate(id, registry, kRegistrySession);
    writeRegistryUpdate(id, registry, kRegistryFactory);
    return nullptr;
}

CError* CParamInterfaceBase::onSetCurrentProgram()
{
    CAudioParamRegistry* registry = nullptr;
    int32_t index = 0;
    CError* error = readRegistryAndNumber(registry, index);
    if (error != nullptr)
        return CError::add(error, ZEL_HERE, getFullName());
    registry->setCurrentProgram(index, this);
    return nullptr;
}

CError* CParamInterfaceBase::onRenamePreset()
{
    CAudioParamRegistry* registry = nullptr;
    int32_t index = 0;
    CString name;
    // The payload is listener id, index, new name. The name is read last but still before the
    // registry is touched.
    CError* error = readRegistryAndNumber(registry, index);
    error = error ? error : payloadReader().readString(name);
    if (error != nullptr)
        return CError::add(error, ZEL_HERE, getFullName());
    registry->renamePreset(index, name, this);
    return nullptr;
}

CError* CParamInterfaceBase::onActivateFactoryPreset()
{
    CAudioParamRegistry* registry = nullptr;
    int32_t index = 0;
    CError* error = readRegistryAndNumber(registry, index);
    if (error != nullptr)
        return CError::add(error, ZEL_HERE, getFullName());
    registry->activateFactoryPreset(index);
    return nullptr;
}

CError* CParamInterfaceBase::onActivatePreset()
{
    CAudioParamRegistry* registry = nullptr;
    int32_t group = 0;
    // This leaves the reader right behind the group, so activatePreset finds the preset data as
    // the rest of the payload.
    CError* error = readRegistryAndNumber(registry, group);
    // The registry reads the whole preset before it applies any of it.
    error = error ? error : registry->activatePreset(payloadReader(), false, group);
    if (error != nullptr)
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

// Writes the listener id, request id and kind, then lets the registry append its data to the same
// stream. The request id is returned unchanged so that the client can match the answer to its
// request. Index and group count only for a preset and are cast back to signed: 0xFFFFFFFF on the
// wire becomes -1.
void CParamInterfaceBase::answerRegistryData(int32_t listenerId, CAudioParamRegistry* registry, uint32_t requestId,
                                             uint32_t kind, bool factory, uint32_t index, uint32_t group)
{
    CParamMessageWriter message(clientmsg::kRegistryData);
    message.i32(listenerId).u32(requestId).u32(kind);
    // A failed acquisition is logged; the answer still carries the request
    // id, as far as it was written.
    CError* error = kind == kRegistryDataPreset
                        ? registry->acquirePreset(factory, int32_t(index), int32_t(group), message.stream())
                        : registry->acquireBank(factory, message.stream());
    // The error ends here, so once their fields are read both request handlers return null whether
    // or not the acquisition worked.
    CError::logAndRelease(error);
    sendForRecord(uint32_t(listenerId), message);
}

CError* CParamInterfaceBase::onRequestPreset()
{
    CParamMessageReader& in = payloadReader();
    CAudioParamRegistry* registry = nullptr;
    int32_t id = 0;
    uint32_t requestId = 0;
    bool factory = false;
    uint32_t index = 0;
    uint32_t group = 0;
    // The id is kept here because the answer is addressed by it; the registry alone does not tell
    // which client asked.
    CError* error = readRegistry(registry, &id);
    error = error ? error : in.readU32(requestId);
    error = error ? error : in.readFlag(factory);
    error = error ? error : in.readU32(index);
    error = error ? error : in.readU32(group);
    if (error != nullptr)
        return CError::add(error, ZEL_HERE, getFullName());
    answerRegistryData(id, registry, requestId, kRegistryDataPreset, factory, index, group);
    return nullptr;
}

CError* CParamInterfaceBase::onRequestBank()
{
    CParamMessageReader& in = payloadReader();
    CAudioParamRegistry* registry = nullptr;
    int32_t id = 0;
    uint32_t requestId = 0;
    bool factory = false;
    CError* error = readRegistry(registry, &id);
    error = error ? error : in.readU32(requestId);
    error = error ? error : in.readFlag(factory);
    if (error != nullptr)
        return CError::add(error, ZEL_HERE, getFullName());
    // The two zeros fill the index and group, which are not read for the bank kind.
    answerRegistryData(id, registry, requestId, kRegistryDataBank, factory, 0, 0);
    return nullptr;
}

CError* CParamInterfaceBase::onSetDefaultPreset()
{
    CAudioParamRegistry* registry = nullptr;
    if (CError* error = readRegistry(registry))
        return CError::add(error, ZEL_HERE, getFullName());
    // The reader now stands behind the listener id, so the registry starts reading at the preset
    // data.
    registry->setDefaultPreset(payloadReader());
    return nullptr;
}

// Shared body of the three handlers below, which differ only in the member function they pass. The
// operation returns nothing, so the only errors come from reading the id and resolving it.
CError* CParamInterfaceBase::runOnRegistry(void (CAudioParamRegistry::*operation)(), int line)
{
    CAudioParamRegistry* registry = nullptr;
    if (CError* error = readRegistry(registry))
        return CError::add(error, __FILE__, line, getFullName());
    (registry->*operation)();
    return nullptr;
}

CError* CParamInterfaceBase::onActivateDefaultPreset()
{
    // `__LINE__` has to be written in the handler: inside runOnRegistry it would give the same
    // line for all three, and the error would not show which message failed.
    return runOnRegistry(&CAudioParamRegistry::activateDefaultPreset, __LINE__);
}

CError* CParamInterfaceBase::onExchangeShadowPreset()
{
    return runOnRegistry(&CAudioParamRegistry::exchangeShadowPreset, __LINE__);
}

// An id whose name matched no registry fails in readRegistry, so the operation is not called on a
// null pointer.
CError* CParamInterfaceBase::onUpdateShadowPreset()
{
    return runOnRegistry(&CAudioParamRegistry::updateShadowPreset, __LINE__);
}

} // namespace zel
