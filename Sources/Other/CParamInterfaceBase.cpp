/*
 * Serves parameters, registries and undo history to interface clients. Bound events read their
 * payload first, then take the undo mutex, find the listener record by its id, lock the parameter
 * and act on it, with an open undo record if the message names one. In the other direction a
 * listener object attached to each followed parameter turns change notices into messages for the
 * client that its id belongs to. The undo mutex guards the listener and undo tables and is taken
 * before a parameter lock, an order that new handlers must keep.
 */
#include "Other/CParamInterfaceBase.h"

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChangeNotice.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamLock.h"
#include "Audio/Params/CAudioParamRegistry.h"
#include "Audio/Params/CAudioParamUndoRecord.h"
#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CStringArray.h"
#include "Other/BaseMessageNames.h"
#include "Other/CParamInterfaceBaseConnector.h"
#include "Other/CParamInterfaceIds.h"
#include "Other/CParamMessageWriter.h"
#include "Other/ClientMessageNames.h"

#include <mutex>

namespace zel {

// --- listeners

CParamInterfaceBase::CParamListener::~CParamListener()
{
    // Detached here, not in the base destructor: a change on another thread
    // must not reach a half-destroyed listener.
    CUpdateNotifier::addListener(this, nullptr, 0);
}

// The notice is checked against the listener's own parameter, since the notifier is only given a
// key to select by. A change to every group is sent with the current definition, because it may
// come with a new one; a change to one group is sent as values alone.
void CParamInterfaceBase::CParamListener::update(const CUpdateRecord* record)
{
    const auto* notice = static_cast<const CAudioParamChangeNotice*>(record);
    if (notice == nullptr || notice->param != param_)
        return;
    if (notice->change.isEveryGroup())
        owner_->sendParamInfo(id_, param_->getDefinition(), &notice->change);
    else
        owner_->sendParamUpdate(id_, notice->change);
}

CParamInterfaceBase::CRegistryListener::~CRegistryListener()
{
    // Detached at this level for the same reason as the parameter listener: update reads members
    // of this class, which are gone by the time the base destructor runs.
    CUpdateNotifier::addListener(this, nullptr, 0);
}

void CParamInterfaceBase::CRegistryListener::update(const CUpdateRecord* /*record*/)
{
    // The record is ignored, as the update is written from the registry itself; a listener without
    // a registry sends nothing.
    if (registry_ != nullptr)
        owner_->writeRegistryUpdate(id_, registry_, kRegistrySession);
}

// --- set-up and tear-down

CParamInterfaceBase::CParamInterfaceBase() = default;

CParamInterfaceBase::~CParamInterfaceBase()
{
    // The tables hold plain pointers, so clearing them frees nothing and each value is deleted
    // first. Deleting a listener also detaches it. An open undo entry owns its record separately,
    // so the record goes before the entry that points to it.
    std::lock_guard<std::recursive_mutex> hold(undoMutex());
    for (auto& entry : registryListeners_)
        delete entry.value;
    registryListeners_.clear();
    for (auto& entry : paramListeners_)
        delete entry.value;
    paramListeners_.clear();
    for (auto& entry : undoData_) {
        delete entry.value->record;
        delete entry.value;
    }
    undoData_.clear();
}

CError* CParamInterfaceBase::init()
{
    if (CError* error = CAudioParamUndo::init())
        return CError::add(error, ZEL_HERE, getFullName());
    // Each lookup that fails ends the set-up with an error, before the connector is told about
    // this object.
    if (CError* error = findObjectByAttr(connector_, "base-connector", true))
        return CError::add(error, ZEL_HERE, getFullName());
    CAudioParamCollector* collector = nullptr;
    if (CError* error = findObjectByAttr(collector, "param-collector", true))
        return CError::add(error, ZEL_HERE, getFullName());
    setCollector(collector);
    // The connector learns of this object last. Handlers such as onListenParam use the collector
    // without a null check, so no message may come in before it is set.
    connector_->setBase(this);
    return nullptr;
}

void CParamInterfaceBase::detachListeners()
{
    // This only stops the notifications; the listener objects stay in their tables. They are
    // deleted by an unlisten message or by the destructor, where detaching them a second time is
    // expected.
    std::lock_guard<std::recursive_mutex> hold(undoMutex());
    for (auto& entry : paramListeners_)
        CUpdateNotifier::addListener(entry.value, nullptr, 0);
    for (auto& entry : registryListeners_)
        CUpdateNotifier::addListener(entry.value, nullptr, 0);
}

void CParamInterfaceBase::uninit()
{
    // Listeners go quiet first, so that parameter changes during the rest of the tear-down send
    // nothing. Then the connector forgets this object, and the undo part is torn down last. The
    // null test covers a base whose init found no connector.
    detachListeners();
    if (connector_ != nullptr)
        connector_->setBase(nullptr);
    CAudioParamUndo::uninit();
}

void CParamInterfaceBase::onHistoryChanged()
{
    // A changed history concerns more than the client that caused it, so it is addressed to all
    // clients and not to one id.
    sendUndoHistory(interfaceid::kAllClients);
}

void CParamInterfaceBase::beginParamEdit(CAudioParam* /*param*/, int32_t /*group*/, int32_t /*element*/) {}

void CParamInterfaceBase::endParamEdit(CAudioParam* /*param*/, int32_t /*group*/, int32_t /*element*/) {}

uint32_t CParamInterfaceBase::paramListenerCount()
{
    // The handlers insert and erase entries under this mutex, so even a count needs it. It is
    // recursive, so a thread that already holds it can call this too.
    std::lock_guard<std::recursive_mutex> hold(undoMutex());
    return paramListeners_.count();
}

uint32_t CParamInterfaceBase::registryListenerCount()
{
    std::lock_guard<std::recursive_mutex> hold(undoMutex());
    return registryListeners_.count();
}

uint32_t CParamInterfaceBase::openUndoCount()
{
    std::lock_guard<std::recursive_mutex> hold(undoMutex());
    return undoData_.count();
}

// --- senders

void CParamInterfaceBase::sendToClient(uint32_t clientId, CParamMessageWriter& message)
{
    // The writer is turned into one block of bytes before sending. Without a connector the message
    // is dropped silently, so callers need not test for one.
    CBuffer bytes;
    message.finish(bytes);
    if (connector_ != nullptr)
        connector_->sendBaseData(clientId, bytes);
}

void CParamInterfaceBase::sendForRecord(uint32_t recordId, CParamMessageWriter& message)
{
    // The client is worked out from the record id itself, so a listener needs to store only its id
    // and no client beside it.
    sendToClient(interfaceid::clientOfRecord(recordId), message);
}

void CParamInterfaceBase::sendUndoHistory(uint32_t clientId)
{
    CStringArray titles;
    uint32_t position = 0;
    getHistory(titles, position);
    CParamMessageWriter message(clientmsg::kUpdateUndoHistory);
    // The number of titles goes ahead of them, so a reader knows how many strings to take.
    message.u32(position).u32(uint32_t(titles.count()));
    for (const CString& title : titles)
        message.string(title);
    sendToClient(clientId, message);
}

void CParamInterfaceBase::sendParamInfo(int32_t listenerId, const CAudioParamInfo* info,
                                        const CAudioParamChange* change)
{
    CParamMessageWriter message(clientmsg::kUpdateParamInfo);
    // Each optional part follows a flag that says whether it is there: id, flag, description,
    // flag, change. The flags are written even when the part is missing, which keeps the fields in
    // step for the reader.
    message.i32(listenerId).flag(info != nullptr);
    if (info != nullptr)
        message.keep(info->save(message.stream()));
    message.flag(change != nullptr);
    if (change != nullptr)
        message.change(*change);
    sendForRecord(uint32_t(listenerId), message);
}

void CParamInterfaceBase::sendParamUpdate(int32_t listenerId, const CAudioParamChange& change)
{
    CParamMessageWriter message(clientmsg::kUpdateParam);
    // There are no flags here, as the change is always present. The client must already hold the
    // matching description, which is why sendParamInfo goes first when a listen starts.
    message.i32(listenerId).change(change);
    sendForRecord(uint32_t(listenerId), message);
}

// --- parameters

void CParamInterfaceBase::sendListenAnswers(int32_t listenerId, CAudioParam* param)
{
    const CAudioParamInfo* info = param->getDefinition();
    // A parameter that is not defined yet is answered with a single message that has both flags
    // off. The listener stays attached, so a later definition can still reach the client.
    if (info == nullptr) {
        sendParamInfo(listenerId, nullptr, nullptr);
        return;
    }
    // The change built below borrows pointers into the parameter's storage instead of copying, so
    // the caller must hold the parameter's lock until the last message is written.
    const CAudioParamStorage& values = param->currentValues();
    CAudioParamChange change;
    // The first message carries the defaults as a change to every group; the loop below then adds
    // what each group holds itself.
    change.group = CAudioParamChange::kEveryGroup;
    change.firstElement = 0;
    change.setCount = true;
    change.originator = this;
    change.layout = values.layout();
    change.items = &values.dataItems();
    // An element may span several numbers: 6 default values with an element size of 2 make 3
    // elements. The fallback to 1 avoids a division by zero.
    const int32_t size = change.layout.elementSize > 0 ? change.layout.elementSize : 1;
    change.elementCount = values.defaultCount() / size;
    change.values = change.elementCount > 0 ? values.defaults() : nullptr;
    sendParamInfo(listenerId, info, &change);
    for (int32_t g = 0; g < values.groupCount(); ++g) {
        change.group = g;
        change.elementCount = values.elementCount(g);
        change.values = values.groupValues(g);
        // A group without values of its own is still sent, with a count of 0 and no pointer, so
        // that the client hears about the group and the two fields never disagree.
        if (change.values == nullptr || change.elementCount <= 0) {
            change.elementCount = 0;
            change.values = nullptr;
        }
        sendParamUpdate(listenerId, change);
    }
}

CError* CParamInterfaceBase::readNameAndId(CString& name, int32_t& id)
{
    CParamMessageReader& in = payloadReader();
    CError* error = in.readString(name);
    // Once a read has failed, the later ones are skipped and the first error is the one reported.
    // The other handlers use the same chain.
    error = error ? error : in.readI32(id);
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

CError* CParamInterfaceBase::onListenParam()
{
    CString name;
    int32_t id = 0;
    if (CError* error = readNameAndId(name, id))
        return CError::add(error, ZEL_HERE, getFullName());

    std::lock_guard<std::recursive_mutex> hold(undoMutex());
    bool inserted = false;
    // An id that is already listening keeps its listener, and no answers are sent again. The test
    // must come before a listener is created, or the old one would be overwritten and leaked.
    auto* node = paramListeners_.findOrInsert(id, &inserted);
    if (!inserted)
        return nullptr;
    CAudioParamCollector* collector = getCollector();
    CAudioParam* param = collector->getSharedParam(name);
    node->value = new CParamListener(this, param, id);
    // The lock is held from before the listener is attached until the answers are written. A
    // change made under the same lock thus comes either before the snapshot, and is part of it, or
    // after it, and is sent as an update. Attaching after the lock was released would leave a gap
    // in which a change is lost.
    CAudioParamLock guard;
    acquireParamLock(guard, param, nullptr);
    CUpdateNotifier::addListener(node->value, collector, intptr_t(CAudioParamChangeNotice::keyOf(param)));
    sendListenAnswers(id, param);
    return nullptr;
}

// Shared by the parameter and registry tables. The caller passes its own line so that an error
// points to the handler and not to this template.
template<typename Listener> CError* CParamInterfaceBase::unlisten(CTreeMap<int32_t, Listener*>& table, int line)
{
    int32_t id = 0;
    if (CError* error = payloadReader().readI32(id))
        return CError::add(error, __FILE__, line, getFullName());
    std::lock_guard<std::recursive_mutex> hold(undoMutex());
    // An unknown id is no error, so a repeated unlisten does nothing.
    auto* node = table.find(id);
    if (node == nullptr)
        return nullptr;
    // The pointer is copied out because erasing frees the node. The table no longer holds the
    // listener when it is deleted, and the mutex covers both steps.
    Listener* listener = node->value;
    table.erase(node);
    delete listener;
    return nullptr;
}

CError* CParamInterfaceBase::onUnlistenParam()
{
    return unlisten(paramListeners_, __LINE__);
}

CError* CParamInterfaceBase::onUnlistenRegistry()
{
    return unlisten(registryListeners_, __LINE__);
}

namespace {

// True if the change was built for the definition now in force. A client may send a change before
// it has heard of a new definition, and values laid out for the old one must not be applied. The
// client's group-names listener makes the same test on its side.
bool matchesDefinition(const CAudioParamChange& change, const CAudioParamInfo* info)
{
    return info != nullptr && change.layout == info->getLayout();
}

} // namespace

CError* CParamInterfaceBase::onChangeParam()
{
    CParamMessageReader& in = payloadReader();
    int32_t id = 0;
    int32_t undoId = 0;
    CAudioParamChange change;
    // The values and items are storage that read fills for the change; they live in the handler's
    // scope so that they outlast the setValues call.
    CArray<double, 8> values;
    CAudioParamData items;
    CError* error = in.readI32(id);
    error = error ? error : in.readI32(undoId);
    error = error ? error : CAudioParamChange::read(in, change, values, items, this);
    if (error != nullptr)
        return CError::add(error, ZEL_HERE, getFullName());

    std::lock_guard<std::recursive_mutex> hold(undoMutex());
    // The client names the parameter by its listener id, so it must listen before it can change
    // anything. If the listener has gone in the meantime, the change is dropped without an error.
    CParamListener* const* listener = paramListeners_.lookup(id);
    if (listener == nullptr)
        return nullptr;
    CAudioParam* param = (*listener)->getParam();
    CAudioParamLock guard;
    acquireParamLock(guard, param, nullptr);
    if (!matchesDefinition(change, param->getDefinition()))
        return nullptr;
    // An undo id with no open entry does not stop the change: it is applied with a null record and
    // without opening an edit.
    COpenUndo* const* open = undoData_.lookup(undoId);
    CAudioParamUndoRecord* record = nullptr;
    if (open != nullptr) {
        record = (*open)->record;
        // The edit is opened before the value moves, so the change falls inside it.
        beginEdits(**open, param, change);
    }
    // The preset name and the values are changed under one lock and with the same undo record.
    param->setPresetNameUser(&guard, change.group, record);
    param->setValues(change, &guard, {record, nullptr, false});
    return nullptr;
}

CError* CParamInterfaceBase::onResetParam()
{
    CParamMessageReader& in = payloadReader();
    int32_t id = 0;
    int32_t group = 0;
    int32_t element = 0;
    int32_t undoId = 0;
    bool fromFirst = false;
    // All five fields are read before any lock is taken, so a short payload changes nothing and
    // holds up no other thread.
    CError* error = in.readI32(id);
    error = error ? error : in.readI32(group);
    error = error ? error : in.readI32(element);
    error = error ? error : in.readI32(undoId);
    error = error ? error : in.readFlag(fromFirst);
    if (error != nullptr)
        return CError::add(error, ZEL_HERE, getFullName());

    std::lock_guard<std::recursive_mutex> hold(undoMutex());
    CParamListener* const* listener = paramListeners_.lookup(id);
    if (listener == nullptr)
        return nullptr;
    CAudioParam* param = (*listener)->getParam();
    CAudioParamLock guard;
    acquireParamLock(guard, param, nullptr);
    // A reset carries no layout to compare, so it is enough that the parameter has a definition.
    if (param->getDefinition() == nullptr)
        return nullptr;
    COpenUndo* const* open = undoData_.lookup(undoId);
    CAudioParamUndoRecord* record = open != nullptr ? (*open)->record : nullptr;
    // A reset of one element is a user's edit like a change: the host hears
    // it inside its edit bracket, closed with the undo group.
    if (open != nullptr && group >= 0 && element >= 0) {
        // This change only tells beginEdits which element is touched and holds no values. Group 2,
        // element 5 opens an edit for that one element, while a group or element of -1 skips this
        // step and resets without one.
        CAudioParamChange reset;
        reset.group = group;
        reset.firstElement = element;
        reset.elementCount = 1;
        beginEdits(**open, param, reset);
    }
    // 0xFFFFFFFF reads as -1: every group, the whole group.
    param->resetValues(group, element, &guard, {record, nullptr, false}, fromFirst);
    return nullptr;
}

void CParamInterfaceBase::bindClass(CClassInfo& info)
{
    // The names are the constants the client sends with, so both ends stay in step. The audio
    // names in the same header, such as listen-viz, are not bound in this class.
    CObject::bindClass(info);
    ZEL_BIND_EVENT(info, CParamInterfaceBase, basemsg::kCreateUndoData, onCreateUndoData);
    ZEL_BIND_EVENT(info, CParamInterfaceBase, basemsg::kRemoveUndoData, onRemoveUndoData);
    ZEL_BIND_EVENT(info, CParamInterfaceBase, basemsg::kSubmitUndoData, onSubmitUndoData);
    ZEL_BIND_EVENT(info, CParamInterfaceBase, basemsg::kRequestUndoHistory, onRequestUndoHistory);
    ZEL_BIND_EVENT(info, CParamInterfaceBase, basemsg::kSetUndoHistoryPos, onSetUndoHistoryPos);
    ZEL_BIND_EVENT(info, CParamInterfaceBase, basemsg::kListenParam, onListenParam);
    ZEL_BIND_EVENT(info, CParamInterfaceBase, basemsg::kUnlistenParam, onUnlistenParam);
    ZEL_BIND_EVENT(info, CParamInterfaceBase, basemsg::kChangeParam, onChangeParam);
    ZEL_BIND_EVENT(info, CParamInterfaceBase, basemsg::kResetParam, onResetParam);
    ZEL_BIND_EVENT(info, CParamInterfaceBase, basemsg::kListenRegistry, onListenRegistry);
    ZEL_BIND_EVENT(info, CParamInterfaceBase, basemsg::kUnlistenRegistry, onUnlistenRegistry);
    ZEL_BIND_EVENT(info, CParamInterfaceBase, basemsg::kSetCurrentProgram, onSetCurrentProgram);
    ZEL_BIND_EVENT(info, CParamInterfaceBase, basemsg::kRenamePreset, onRenamePreset);
    ZEL_BIND_EVENT(info, CParamInterfaceBase, basemsg::kActivateFactoryPreset, onActivateFactoryPreset);
    ZEL_BIND_EVENT(info, CParamInterfaceBase, basemsg::kActivatePreset, onActivatePreset);
    ZEL_BIND_EVENT(info, CParamInterfaceBase, basemsg::kRequestPreset, onRequestPreset);
    ZEL_BIND_EVENT(info, CParamInterfaceBase, basemsg::kRequestBank, onRequestBank);
    ZEL_BIND_EVENT(info, CParamInterfaceBase, basemsg::kSetDefaultPreset, onSetDefaultPreset);
    ZEL_BIND_EVENT(info, CParamInterfaceBase, basemsg::kActivateDefaultPreset, onActivateDefaultPreset);
    ZEL_BIND_EVENT(info, CParamInterfaceBase, basemsg::kExchangeShadowPreset, onExchangeShadowPreset);
    ZEL_BIND_EVENT(info, CParamInterfaceBase, basemsg::kUpdateShadowPreset, onUpdateShadowPreset);
}

} // namespace zel
