/*
 * Turns calls from editor objects into messages for the interface base and routes the base's
 * answers to the listeners that wait for them. A listen call allocates an id, stores the listener
 * under it and sends the id along; each answer to a listen starts with that id, which the handlers
 * look up again. An id without a record, or with a null listener, makes the handler return success
 * without a call. Requests leave through sendMessage, which needs the connector found in init, and
 * the order in which fields are written is the wire format the base reads back.
 */
#include "Other/CParamInterfaceClient.h"

#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBank.h"
#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Other/BaseMessageNames.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "Other/CParamInterfaceParamListener.h"
#include "Other/CParamInterfaceRegistryListener.h"
#include "Other/CParamMessageWriter.h"
#include "Other/ClientMessageNames.h"

namespace zel {

// --- registry listener defaults

void CParamInterfaceRegistryListener::registryUpdated(bool /*factory*/, const CString& /*registryId*/,
                                                      const CStringArray& /*names*/, int32_t /*current*/)
{
}

// A listener that does not override this drops the preset and reports success, so the message that
// carried it does not fail.
CError* CParamInterfaceRegistryListener::presetDataReceived(uint32_t /*requestId*/, const CAudioPreset& /*preset*/)
{
    return nullptr;
}

CError* CParamInterfaceRegistryListener::bankDataReceived(uint32_t /*requestId*/, const CAudioPresetBank& /*bank*/)
{
    return nullptr;
}

// --- life cycle

CParamInterfaceClient::CParamInterfaceClient() = default;

CParamInterfaceClient::~CParamInterfaceClient() = default;

CError* CParamInterfaceClient::init()
{
    if (CError* error = CObject::init())
        return CError::add(error, ZEL_HERE, getFullName());
    if (CError* error = findObjectByAttr(connector_, "client-connector", true))
        return CError::add(error, ZEL_HERE, getFullName());
    // The client id must be known before the first request: it is the payload of the undo history
    // request and the upper part of each id allocated later.
    clientId_ = connector_->setClient(this);
    requestUndoHistory();
    return nullptr;
}

void CParamInterfaceClient::uninit()
{
    // The unlisten messages have to go out while the connector is still held. The records are left
    // in place, so the tables do not change while they are walked.
    for (auto& entry : paramListens_)
        sendWithId(basemsg::kUnlistenParam, entry.key);
    for (auto& entry : registryListens_)
        sendWithId(basemsg::kUnlistenRegistry, entry.key);
    // The connector is null when init failed before finding it; the sends above then do nothing,
    // as sendMessage checks for that too.
    if (connector_ != nullptr)
        connector_->clearClient();
    CObject::uninit();
}

// Failure is logged here and reported as false, so callers need no error path of their own and
// return 0. That value cannot be mistaken for a real id: client 0 starts at 1, and client 3 at (3
// << 16) + 1 = 196609.
bool CParamInterfaceClient::allocateId(CParamInterfaceIdCounter& counter, uint32_t& id)
{
    if (CError* error = counter.allocate(clientId_, id)) {
        CError::logAndRelease(CError::add(error, ZEL_HERE, getFullName()));
        return false;
    }
    return true;
}

bool CParamInterfaceClient::sendMessage(CParamMessageWriter& message)
{
    CBuffer bytes;
    message.finish(bytes);
    // False covers both a missing connector and a message that was not handled; most requests here
    // ignore the result.
    return connector_ != nullptr && connector_->sendClientData(bytes);
}

void CParamInterfaceClient::sendWithId(const char* name, uint32_t id)
{
    CParamMessageWriter message(name);
    message.u32(id);
    sendMessage(message);
}

// --- parameter and undo requests

void CParamInterfaceClient::requestUndoHistory()
{
    sendWithId(basemsg::kRequestUndoHistory, clientId_);
}

uint32_t CParamInterfaceClient::listenParam(const CString& name, CParamInterfaceParamListener* listener)
{
    uint32_t id = 0;
    if (!allocateId(paramListenIds_, id))
        return 0;
    // The record exists before the message is sent, so an answer finds its listener however soon
    // it comes.
    CParamListen& record = paramListens_[id];
    record.name = name;
    record.listener = listener;
    CParamMessageWriter message(basemsg::kListenParam);
    message.string(name).u32(id);
    sendMessage(message);
    return id;
}

void CParamInterfaceClient::unlistenParam(uint32_t listenId)
{
    auto* node = paramListens_.find(listenId);
    if (node == nullptr)
        return;
    sendWithId(basemsg::kUnlistenParam, listenId);
    // Answers still queued for this id find no record from here on, and readParamListener turns
    // them into a null listener, which the handlers skip.
    paramListens_.erase(node);
}

// The listen id is not checked against paramListens_; it is sent as given, and so is the undo id,
// which createUndoData hands out.
void CParamInterfaceClient::changeParam(uint32_t listenId, const CAudioParamChange& change, uint32_t undoId)
{
    CParamMessageWriter message(basemsg::kChangeParam);
    message.u32(listenId).u32(undoId).change(change);
    sendMessage(message);
}

void CParamInterfaceClient::resetParam(uint32_t listenId, uint32_t group, uint32_t element, uint32_t undoId,
                                       bool useFirstElement)
{
    CParamMessageWriter message(basemsg::kResetParam);
    message.u32(listenId).u32(group).u32(element).u32(undoId).flag(useFirstElement);
    sendMessage(message);
}

uint32_t CParamInterfaceClient::createUndoData(const CString& title, bool mergeable, uint32_t mergeId)
{
    uint32_t id = 0;
    if (!allocateId(undoIds_, id))
        return 0;
    CParamMessageWriter message(basemsg::kCreateUndoData);
    // The order must match onCreateUndoData in the base: id, title, mergeable flag, merge id. The
    // id is chosen on this side, so the caller can use it in changeParam at once, without waiting
    // for an answer.
    message.u32(id).string(title).flag(mergeable).u32(mergeId);
    sendMessage(message);
    return id;
}

void CParamInterfaceClient::removeUndoData(uint32_t undoId)
{
    sendWithId(basemsg::kRemoveUndoData, undoId);
}

// Sends the id and then the title, in the order onSubmitUndoData reads them. Nothing about the
// group is stored on this side, so the id is neither checked nor released here.
void CParamInterfaceClient::submitUndoData(uint32_t undoId, const CString& title)
{
    CParamMessageWriter message(basemsg::kSubmitUndoData);
    message.u32(undoId).string(title);
    sendMessage(message);
}

void CParamInterfaceClient::setUndoHistoryPos(uint32_t position)
{
    // undoPosition_ is not touched: getUndoHistoryPos returns the old position until
    // onUpdateUndoHistory reads a new one.
    sendWithId(basemsg::kSetUndoHistoryPos, position);
}

// --- registry requests

void CParamInterfaceClient::listenRegistry(const CString& name, CParamInterfaceRegistryListener* listener,
                                           uint32_t& listenId)
{
    uint32_t id = 0;
    if (!allocateId(registryListenIds_, id)) {
        listenId = 0;
        return;
    }
    CRegistryListen& record = registryListens_[id];
    record.name = name;
    record.listener = listener;
    // The caller's variable is set before the message is sent and before registryListenStarted
    // runs, so a listener can already use its id in either.
    listenId = id;
    CParamMessageWriter message(basemsg::kListenRegistry);
    message.string(name).u32(id);
    sendMessage(message);
    // A null listener is allowed: the listen is still sent and recorded, and onUpdateRegistry and
    // onRegistryData skip it.
    if (listener != nullptr)
        listener->registryListenStarted();
}

void CParamInterfaceClient::unlistenRegistry(uint32_t listenId)
{
    auto* node = registryListens_.find(listenId);
    if (node == nullptr)
        return;
    sendWithId(basemsg::kUnlistenRegistry, listenId);
    // The erased record held the only link from this id to the listener, so once this has run the
    // listener gets no further calls for it.
    registryListens_.erase(node);
}

void CParamInterfaceClient::setCurrentProgram(uint32_t listenId, uint32_t index)
{
    CParamMessageWriter message(basemsg::kSetCurrentProgram);
    message.u32(listenId).u32(index);
    sendMessage(message);
}

void CParamInterfaceClient::renamePreset(uint32_t listenId, uint32_t index, const CString& name)
{
    CParamMessageWriter message(basemsg::kRenamePreset);
    message.u32(listenId).u32(index).string(name);
    sendMessage(message);
}

void CParamInterfaceClient::activateFactoryPreset(uint32_t listenId, uint32_t index)
{
    CParamMessageWriter message(basemsg::kActivateFactoryPreset);
    message.u32(listenId).u32(index);
    sendMessage(message);
}

bool CParamInterfaceClient::activatePreset(uint32_t listenId, const CAudioPreset& preset, uint32_t group)
{
    CParamMessageWriter message(basemsg::kActivatePreset);
    // The two numbers must stand before the preset's bytes in the stream. C++17 evaluates the
    // calls left of keep before its argument, so write appends after them; splitting or reordering
    // the chain must preserve that.
    message.u32(listenId).u32(group).keep(preset.write(message.stream()));
    return sendMessage(message);
}

// The request id is the caller's own number, not one from allocateId. onRegistryData reads a
// request id from each answer and passes it to the listener, which can thereby tell several
// pending requests apart.
void CParamInterfaceClient::requestPreset(uint32_t listenId, uint32_t requestId, bool fromFactory, uint32_t index,
                                          uint32_t group)
{
    CParamMessageWriter message(basemsg::kRequestPreset);
    message.u32(listenId).u32(requestId).flag(fromFactory).u32(index).u32(group);
    sendMessage(message);
}

void CParamInterfaceClient::requestBank(uint32_t listenId, uint32_t requestId, bool fromFactory)
{
    CParamMessageWriter message(basemsg::kRequestBank);
    message.u32(listenId).u32(requestId).flag(fromFactory);
    sendMessage(message);
}

void CParamInterfaceClient::setDefaultPreset(uint32_t listenId, const CAudioPreset& preset)
{
    CParamMessageWriter message(basemsg::kSetDefaultPreset);
    // As in activatePreset, the listen id has to be in the stream before the preset writes itself
    // behind it.
    message.u32(listenId).keep(preset.write(message.stream()));
    sendMessage(message);
}

void CParamInterfaceClient::activateDefaultPreset(uint32_t listenId)
{
    sendWithId(basemsg::kActivateDefaultPreset, listenId);
}

void CParamInterfaceClient::exchangeShadowPreset(uint32_t listenId)
{
    sendWithId(basemsg::kExchangeShadowPreset, listenId);
}

void CParamInterfaceClient::updateShadowPreset(uint32_t listenId)
{
    sendWithId(basemsg::kUpdateShadowPreset, listenId);
}

// --- base messages

CError* CParamInterfaceClient::onUpdateUndoHistory()
{
    CParamMessageReader& in = payloadReader();
    // The new list replaces the old one and is not merged with it. When a title fails to read, the
    // ones before it stay in the list and the event is not raised.
    undoTitles_.clear();
    uint32_t count = 0;
    CError* error = in.readU32(undoPosition_);
    error = error ? error : in.readCount(count, CParamMessageReader::kMinStringBytes);
    for (uint32_t i = 0; i < count && error == nullptr; ++i) {
        CString title;
        error = in.readString(title);
        if (error == nullptr)
            undoTitles_.add(title);
    }
    if (error != nullptr)
        return CError::add(error, ZEL_HERE, getFullName());
    // Raised last, so that handlers of the event already see the new position and the complete
    // list of titles.
    if (CError* raised = raiseEvent(kUndoHistoryChangedEvent))
        return CError::add(raised, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CParamInterfaceClient::readParamListener(CParamInterfaceParamListener*& listener)
{
    listener = nullptr;
    uint32_t id = 0;
    if (CError* error = payloadReader().readU32(id))
        return CError::add(error, ZEL_HERE);
    // An unknown id leaves the listener null and still returns success; only a failed read is an
    // error. Callers therefore have to test both.
    if (const CParamListen* record = paramListens_.lookup(id))
        listener = record->listener;
    return nullptr;
}

CError* CParamInterfaceClient::onUpdateParamInfo()
{
    CParamMessageReader& in = payloadReader();
    CParamInterfaceParamListener* listener = nullptr;
    if (CError* error = readParamListener(listener))
        return CError::add(error, ZEL_HERE, getFullName());
    if (listener == nullptr)
        return nullptr;
    // The listener reads its part straight from the shared payload reader. It must consume exactly
    // the parameter's info, because the flag read next follows directly behind it.
    if (CError* error = listener->paramInfoReceived(in))
        return CError::add(error, ZEL_HERE, getFullName());
    bool hasValues = false;
    if (CError* error = in.readFlag(hasValues))
        return CError::add(error, ZEL_HERE, getFullName());
    // Info may come without values; the message then ends here, and paramChangeReceived is not
    // called.
    if (!hasValues)
        return nullptr;
    if (CError* error = readChangeFor(*listener))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CParamInterfaceClient::onUpdateParam()
{
    CParamInterfaceParamListener* listener = nullptr;
    if (CError* error = readParamListener(listener))
        return CError::add(error, ZEL_HERE, getFullName());
    if (listener == nullptr)
        return nullptr;
    if (CError* error = readChangeFor(*listener))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CParamInterfaceClient::readChangeFor(CParamInterfaceParamListener& listener)
{
    // The change and its two buffers live only until this method returns. A listener has to copy
    // what it wants to keep while paramChangeReceived runs.
    CAudioParamChange change;
    CArray<double, 8> values;
    CAudioParamData items; // the record's data items, freed here
    if (CError* error = CAudioParamChange::read(payloadReader(), change, values, items, this))
        return CError::add(error, ZEL_HERE);
    listener.paramChangeReceived(change);
    return nullptr;
}

CError* CParamInterfaceClient::onUpdateRegistry()
{
    CParamMessageReader& in = payloadReader();
    uint32_t id = 0;
    if (CError* error = in.readU32(id))
        return CError::add(error, ZEL_HERE, getFullName());
    const CRegistryListen* record = registryListens_.lookup(id);
    // Checked before the rest is read, so an update for an ended listen costs only its id; the
    // remaining payload is left unread.
    if (record == nullptr || record->listener == nullptr)
        return nullptr;
    uint32_t kind = 0;
    CString registryId;
    int32_t current = -1;
    CStringArray names;
    CError* error = in.readU32(kind);
    error = error ? error : in.readString(registryId);
    error = error ? error : in.readI32(current);
    error = error ? error : in.readStrings(names);
    if (error != nullptr)
        return CError::add(error, ZEL_HERE, getFullName());
    // A kind other than 0 means the factory registry: 0 gives false, 1 gives true. The record is
    // not used after this call, so the listener may end its own listen inside it.
    record->listener->registryUpdated(kind != 0, registryId, names, current);
    return nullptr;
}

CError* CParamInterfaceClient::onRegistryData()
{
    CParamMessageReader& in = payloadReader();
    uint32_t id = 0;
    uint32_t requestId = 0;
    bool isPreset = false;
    CError* error = in.readU32(id);
    error = error ? error : in.readU32(requestId);
    error = error ? error : in.readFlag(isPreset);
    if (error != nullptr)
        return CError::add(error, ZEL_HERE, getFullName());
    // The listener is looked up before the preset or bank is parsed, which spares that work when
    // nobody waits for the data.
    const CRegistryListen* record = registryListens_.lookup(id);
    if (record == nullptr || record->listener == nullptr)
        return nullptr;
    if (isPreset) {
        CAudioPreset preset;
        error = preset.read(in);
        // The listener is called only after the preset has been read in full. An error it returns
        // is passed on just like a read error.
        error = error ? error : record->listener->presetDataReceived(requestId, preset);
    } else {
        CAudioPresetBank bank;
        error = bank.read(in);
        error = error ? error : record->listener->bankDataReceived(requestId, bank);
    }
    if (error != nullptr)
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CParamInterfaceClient::bindClass(CClassInfo& info)
{
    // The inherited bindings come first, then this class adds its own. A further message from the
    // base needs a line below as well as a handler method.
    CObject::bindClass(info);
    ZEL_BIND_EVENT(info, CParamInterfaceClient, clientmsg::kUpdateUndoHistory, onUpdateUndoHistory);
    ZEL_BIND_EVENT(info, CParamInterfaceClient, clientmsg::kUpdateParamInfo, onUpdateParamInfo);
    ZEL_BIND_EVENT(info, CParamInterfaceClient, clientmsg::kUpdateParam, onUpdateParam);
    ZEL_BIND_EVENT(info, CParamInterfaceClient, clientmsg::kUpdateRegistry, onUpdateRegistry);
    ZEL_BIND_EVENT(info, CParamInterfaceClient, clientmsg::kRegistryData, onRegistryData);
}

} // namespace zel
