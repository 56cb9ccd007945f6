/*
 * Keeps the editor's copy of the audio side's counts, sample rate and channel-group names, and
 * relays visualisation traffic. Set-up fills in defaults and sends requests; the answers come back
 * as events bound by name, whose handlers read the payload, store it and then raise an event for
 * the editor. Group names take another path: a nested parameter listener fills a description and a
 * value store, which together are turned into text on demand. Visualisation listens are kept as
 * records by id so that tear-down can cancel them, while incoming visualisation payloads go unread
 * to the attached processor.
 */
#include "Other/CAudioInterfaceClient.h"

#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamConverter.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Other/AudioInterfacePayloads.h"
#include "Other/BaseMessageNames.h"
#include "Other/CAudioInterfaceVizProcessor.h"
#include "Other/CParamMessageReader.h"
#include "Other/CParamMessageWriter.h"

#include <string>

namespace zel {

// --- group names

CError* CAudioInterfaceClient::CGroupNamesParamListener::paramInfoReceived(CParamMessageReader& reader)
{
    bool hasDescription = false;
    if (CError* error = reader.readFlag(hasDescription))
        return CError::add(error, ZEL_HERE);
    // The flag is the one the base writes in sendParamInfo; when it is off, no description
    // follows, so nothing more is read for it here.
    if (!hasDescription) {
        owner_->dropGroupNames();
        return nullptr;
    }
    // Loaded in place; a failed load leaves no description.
    if (CError* error = CAudioParamInfo::create(owner_->groupNamesInfo_, reader))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

void CAudioInterfaceClient::CGroupNamesParamListener::paramChangeReceived(const CAudioParamChange& change)
{
    // Changes that arrive before any description are dropped. The base therefore sends the
    // description first and the group values after it. The layout test keeps values recorded for
    // another description out of the store.
    const CAudioParamInfo* info = owner_->groupNamesInfo_;
    if (info != nullptr && change.layout == info->getLayout())
        owner_->groupNamesValues_.applyChange(change);
}

void CAudioInterfaceClient::dropGroupNames()
{
    // Setting the pointer to null after the delete keeps the destructor from freeing the
    // description twice, and makes getGroupName fall back to the plain number.
    delete groupNamesInfo_;
    groupNamesInfo_ = nullptr;
    groupNamesValues_.clear();
}

CString CAudioInterfaceClient::getGroupName(int32_t group) const
{
    // Group 0 shows as "1". Widening to 64 bits before adding 1 keeps the largest int32 from
    // overflowing: 2147483647 gives "2147483648".
    const CString number(std::to_string(int64_t(group) + 1).c_str());
    const CAudioParamInfo* info = groupNamesInfo_;
    // No description, a group number no element can have, no values yet
    // (no layout: no values per element to count the defaults by), or no
    // converter: the number.
    if (info == nullptr || group < 0 || !groupNamesValues_.isLayoutValid() ||
        groupNamesValues_.layout().elementSize < 1 || info->converters.count() < 1 || info->converters[0] == nullptr)
        return number;
    const CAudioParamStorage& values = groupNamesValues_;
    // The group's own name is element `group` of group 0; a group without
    // one takes its default, or the first default when there are fewer (the
    // storage's fallback rule).
    const double value = values.element(0, group)[0];
    // The first converter is used because the value read above is the first one of its element;
    // the checks above have made sure that both exist.
    return info->converters[0]->valueToText(*info, 0, &values.dataItems(), ParamTextMode::kNormal, value);
}

// --- set-up and tear-down

CAudioInterfaceClient::CAudioInterfaceClient() = default;

CAudioInterfaceClient::~CAudioInterfaceClient()
{
    // Only the description is deleted here. The processor pointer is borrowed, and the listener
    // and value store are members that clean up after themselves.
    delete groupNamesInfo_;
}

CError* CAudioInterfaceClient::init()
{
    if (CError* error = CParamInterfaceClient::init())
        return CError::add(error, ZEL_HERE, getFullName());
    // The defaults are written before the requests go out, so an answer replaces a default and
    // never the other way round. It also means that a second init starts from the defaults again.
    intChannelCount_ = kDefaultChannelCount;
    groupCount_ = kDefaultGroupCount;
    inputChannelCount_ = kDefaultChannelCount;
    outputChannelCount_ = kDefaultChannelCount;
    sideChainChannelCount_ = 0;
    sampleRate_ = kDefaultSampleRate;
    requestInternalChannelCount();
    requestGroupCount();
    requestIOChannelCounts();
    requestSampleRate();
    // The listener is a member of this client, so it lives as long as the values and description
    // it fills in.
    const CString groupNames = getAttrString(CString("group-names-param"));
    if (!groupNames.isEmpty())
        listenParam(groupNames, &groupNamesListener_); // the listen ends with uninit
    return nullptr;
}

void CAudioInterfaceClient::uninit()
{
    // The unlisten messages go out before the base class is torn down, while it can still be used
    // for sending. No record is erased in the loop, so the walk over the map stays valid.
    for (const auto& entry : vizListens_) {
        CParamMessageWriter message(basemsg::kUnlistenViz);
        message.u32(entry.key);
        sendMessage(message);
    }
    CParamInterfaceClient::uninit();
}

// --- requests

void CAudioInterfaceClient::sendClientRequest(const char* name)
{
    CParamMessageWriter message(name);
    message.u32(getClientId());
    sendMessage(message);
}

void CAudioInterfaceClient::requestInternalChannelCount()
{
    sendClientRequest(basemsg::kRequestInternalChannelCount);
}

void CAudioInterfaceClient::requestGroupCount()
{
    sendClientRequest(basemsg::kRequestGroupCount);
}

void CAudioInterfaceClient::requestIOChannelCounts()
{
    sendClientRequest(basemsg::kRequestIoChannelCounts);
}

void CAudioInterfaceClient::requestSampleRate()
{
    sendClientRequest(basemsg::kRequestSampleRate);
}

void CAudioInterfaceClient::requestExportSlotNames()
{
    sendClientRequest(basemsg::kRequestExportSlotNames);
}

uint32_t CAudioInterfaceClient::listenViz(uint32_t tableSlot, const CString& slotName)
{
    // Id 0 stands for "no listen": it is what the caller gets when no id could be allocated, and
    // in that case neither a record nor a message is made.
    uint32_t id = 0;
    if (!allocateId(vizListenIds_, id))
        return 0;
    // The index operator creates the record, and it is filled before the message is sent.
    // unlistenViz and uninit rely on these records to know which listens to cancel.
    CVizListen& listen = vizListens_[id];
    listen.tableSlot = tableSlot;
    listen.name = slotName;
    CParamMessageWriter message(basemsg::kListenViz);
    message.u32(tableSlot).string(slotName).u32(id);
    sendMessage(message);
    return id;
}

void CAudioInterfaceClient::unlistenViz(uint32_t listenId)
{
    // Checking the record first means that a repeated call, or one with the 0 of a failed
    // listenViz, sends nothing.
    auto* node = vizListens_.find(listenId);
    if (node == nullptr)
        return;
    CParamMessageWriter message(basemsg::kUnlistenViz);
    message.u32(listenId);
    sendMessage(message);
    vizListens_.erase(node);
}

void CAudioInterfaceClient::requestVizData(double rate)
{
    CParamMessageWriter message(basemsg::kRequestVizData);
    message.u32(getClientId()).f64(rate);
    sendMessage(message);
}

// --- handlers

CError* CAudioInterfaceClient::onClearClient()
{
    // The processor attaches and detaches itself, so each visualisation handler must cope with
    // none being there; the message then counts as handled.
    if (vizProcessor_ != nullptr)
        vizProcessor_->vizClear();
    return nullptr;
}

CError* CAudioInterfaceClient::onStartViz()
{
    if (vizProcessor_ != nullptr)
        vizProcessor_->vizStart();
    return nullptr;
}

CError* CAudioInterfaceClient::onStopViz()
{
    if (vizProcessor_ != nullptr)
        vizProcessor_->vizStop();
    return nullptr;
}

CError* CAudioInterfaceClient::updateCount(uint32_t& field, const char* event)
{
    // Reading into a local leaves the field as it was when the payload is too short.
    uint32_t value = 0;
    if (CError* error = payloadReader().readU32(value))
        return CError::add(error, ZEL_HERE, getFullName());
    // The field is set before the event is raised, so code that runs on the event and calls the
    // getter sees the new count.
    field = value;
    return raiseEvent(CString(event));
}

CError* CAudioInterfaceClient::onUpdateInternalChannelCount()
{
    return updateCount(intChannelCount_, clientmsg::kUpdateInternalChannelCount);
}

CError* CAudioInterfaceClient::onUpdateGroupCount()
{
    return updateCount(groupCount_, clientmsg::kUpdateGroupCount);
}

CError* CAudioInterfaceClient::onUpdateIOChannelCounts()
{
    CAudioIOChannelCounts counts;
    if (CError* error = counts.read(payloadReader()))
        return CError::add(error, ZEL_HERE, getFullName());
    // All three counts are stored before the one event, so its listeners never see new inputs
    // beside old outputs.
    inputChannelCount_ = counts.inputs;
    outputChannelCount_ = counts.outputs;
    sideChainChannelCount_ = counts.sideChain;
    return raiseEvent(CString(clientmsg::kUpdateIoChannelCounts));
}

CError* CAudioInterfaceClient::onUpdateSampleRate()
{
    CAudioSampleRateUpdate update;
    if (CError* error = update.read(payloadReader()))
        return CError::add(error, ZEL_HERE, getFullName());
    // Rate messages may overtake each other (a request's answer and a
    // broadcast from the host's set-up): an older one is dropped.
    if (int32_t(update.serial) < lastSampleRateSerial_)
        return nullptr;
    lastSampleRateSerial_ = int32_t(update.serial);
    sampleRate_ = update.rate;
    return raiseEvent(CString(clientmsg::kUpdateSampleRate));
}

CError* CAudioInterfaceClient::onVizData()
{
    // Without a processor the payload is left unread and the handler still succeeds. With one, the
    // processor reads straight from this client's reader and any error it returns is passed on.
    if (vizProcessor_ == nullptr)
        return nullptr;
    if (CError* error = vizProcessor_->vizDataReceived(payloadReader()))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CAudioInterfaceClient::onExportSlotNames()
{
    if (vizProcessor_ == nullptr)
        return nullptr;
    if (CError* error = vizProcessor_->exportSlotNamesReceived(payloadReader()))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CAudioInterfaceClient::onImportChannelLabels()
{
    // The same constant names the editor's event and the outgoing message; the message carries no
    // fields, not even the client id.
    CParamMessageWriter message(basemsg::kImportChannelLabels);
    sendMessage(message);
    return nullptr;
}

void CAudioInterfaceClient::bindClass(CClassInfo& info)
{
    // The base class binds its events first. The names below come from clientmsg because they
    // arrive from the base; import-channel-labels is the exception from basemsg, since the client
    // sends it on.
    CParamInterfaceClient::bindClass(info);
    ZEL_BIND_EVENT(info, CAudioInterfaceClient, clientmsg::kStartViz, onStartViz);
    ZEL_BIND_EVENT(info, CAudioInterfaceClient, clientmsg::kStopViz, onStopViz);
    ZEL_BIND_EVENT(info, CAudioInterfaceClient, clientmsg::kClearClient, onClearClient);
    ZEL_BIND_EVENT(info, CAudioInterfaceClient, clientmsg::kUpdateInternalChannelCount,
                   onUpdateInternalChannelCount);
    ZEL_BIND_EVENT(info, CAudioInterfaceClient, clientmsg::kUpdateGroupCount, onUpdateGroupCount);
    ZEL_BIND_EVENT(info, CAudioInterfaceClient, clientmsg::kUpdateIoChannelCounts, onUpdateIOChannelCounts);
    ZEL_BIND_EVENT(info, CAudioInterfaceClient, clientmsg::kUpdateSampleRate, onUpdateSampleRate);
    ZEL_BIND_EVENT(info, CAudioInterfaceClient, clientmsg::kVizData, onVizData);
    ZEL_BIND_EVENT(info, CAudioInterfaceClient, clientmsg::kExportSlotNames, onExportSlotNames);
    ZEL_BIND_EVENT(info, CAudioInterfaceClient, basemsg::kImportChannelLabels, onImportChannelLabels);
}

} // namespace zel
