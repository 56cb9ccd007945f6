/*
 * Answers client messages about visualisation data, channel and group counts and the sample rate,
 * and offers the same answers as broadcasts. A handler reads its payload, then a sender builds one
 * message and hands it to the base class for one client or for all. Counts and rate come from the
 * data provider through an atomic pointer, or from defaults while none is set. Listens are kept in
 * a table by listener id, so that an unlisten or uninit can take back from the collector what was
 * registered.
 */
#include "Audio/Interface/CAudioInterfaceBase.h"

#include "Audio/Interface/CAudioInterfaceDataProvider.h"
#include "Other/AudioInterfacePayloads.h"
#include "Other/CParamInterfaceIds.h"
#include "Other/CParamMessageWriter.h"
#include "Other/ClientMessageNames.h"

#include <mutex>

namespace zel {

namespace {

// The answer without a data provider: one input, one output, no side-chain.
constexpr CAudioIOChannelCounts kDefaultIOChannelCounts{1, 1, 0};

} // namespace

// --- export slot names

CAudioInterfaceBase::CExportSlotNameListener::~CExportSlotNameListener()
{
    // Detached here: a notification on another thread must not reach a
    // half-destroyed listener.
    CUpdateNotifier::addListener(this, nullptr, 0);
}

void CAudioInterfaceBase::CExportSlotNameListener::update(const CUpdateRecord* /*record*/)
{
    // This runs on whichever thread reports the change, so the sender it calls must not rely on a
    // mutex held by a message handler.
    if (owner_ != nullptr)
        owner_->sendExportSlotNames(interfaceid::kAllClients);
}

// --- set-up and tear-down

CAudioInterfaceBase::CAudioInterfaceBase() = default;

CAudioInterfaceBase::~CAudioInterfaceBase()
{
    // The listener goes first, while the members its update reaches through the owner still exist.
    // The records are only dropped here; taking them back from the collector is the work of
    // uninit.
    exportNamesListener_.reset();
    std::lock_guard<std::recursive_mutex> hold(undoMutex());
    vizListens_.clear();
}

CError* CAudioInterfaceBase::init()
{
    if (CError* error = CParamInterfaceBase::init())
        return CError::add(error, ZEL_HERE, getFullName());
    if (CError* error = findObjectByAttr(viz_, "viz-collector", true))
        return CError::add(error, ZEL_HERE, getFullName());
    // Attached last, once viz_ is resolved: the collector is what the listener is registered with,
    // and a names change sends at once through viz_.
    exportNamesListener_ = std::make_unique<CExportSlotNameListener>(this);
    CUpdateNotifier::addListener(exportNamesListener_.get(), viz_, CAudioVizCollector::kNamesTopic);
    return nullptr;
}

void CAudioInterfaceBase::uninit()
{
    // Null when init failed before the listener was made. Registering with a null notifier
    // detaches it, so no names change is sent during the rest of the tear-down.
    if (exportNamesListener_)
        CUpdateNotifier::addListener(exportNamesListener_.get(), nullptr, 0);
    {
        // The inner scope releases the undo mutex before the base's uninit runs.
        std::lock_guard<std::recursive_mutex> hold(undoMutex());
        for (auto& entry : vizListens_)
            withdraw(entry.value);
    }
    CParamInterfaceBase::uninit();
}

void CAudioInterfaceBase::setDataProvider(CAudioInterfaceDataProvider* provider)
{
    // Pairs with the acquire load in getDataProvider: a thread that sees the new pointer also sees
    // what was written to the provider before this store.
    provider_.store(provider, std::memory_order_release);
}

void CAudioInterfaceBase::beginParamEdit(CAudioParam* param, int32_t group, int32_t element)
{
    // The pointer is loaded once into a local, so the null test and the call use the same provider
    // even if another thread replaces it in between.
    if (CAudioInterfaceDataProvider* provider = getDataProvider())
        provider->beginParamEdit(param, group, element);
}

void CAudioInterfaceBase::endParamEdit(CAudioParam* param, int32_t group, int32_t element)
{
    if (CAudioInterfaceDataProvider* provider = getDataProvider())
        provider->endParamEdit(param, group, element);
}

uint32_t CAudioInterfaceBase::vizListenCount()
{
    std::lock_guard<std::recursive_mutex> hold(undoMutex());
    return vizListens_.count();
}

// --- visualisation listens

void CAudioInterfaceBase::withdraw(CVizListen& listen)
{
    // Both callers hold the undo mutex, which guards the flag as well as the table.
    if (viz_ == nullptr || listen.withdrawn)
        return;
    // The flag stays in the record, which outlives uninit. A later unlisten or second uninit then
    // stops at the test above instead of withdrawing the same listen twice.
    listen.withdrawn = true;
    if (listen.tableSlot == kOwnSlot)
        viz_->queueSlotUnlisten(listen.slot);
    else
        viz_->unlistenExport(listen.tableSlot, listen.name);
}

CError* CAudioInterfaceBase::onListenViz()
{
    // The fields are read in payload order, each only if the one before succeeded. All reads
    // finish before the table is touched, so a truncated message leaves no half-filled record.
    CParamMessageReader& in = payloadReader();
    uint32_t tableSlot = 0;
    CString name;
    uint32_t listenerId = 0;
    CError* error = in.readU32(tableSlot);
    if (error == nullptr)
        error = in.readString(name);
    if (error == nullptr)
        error = in.readU32(listenerId);
    if (error != nullptr)
        return CError::add(error, ZEL_HERE, getFullName());

    std::lock_guard<std::recursive_mutex> hold(undoMutex());
    bool inserted = false;
    // The cast keeps distinct ids distinct: 0xFFFFFFFF becomes the key -1, for example. The id
    // alone is the key, so a repeat that names another slot changes nothing either; the client has
    // to unlisten first.
    auto* node = vizListens_.findOrInsert(int32_t(listenerId), &inserted);
    if (!inserted)
        return nullptr; // the same listener twice counts once
    CVizListen& listen = node->value;
    listen.tableSlot = tableSlot;
    if (tableSlot == kOwnSlot) {
        // A slot that no module publishes yet is made here and counted all
        // the same: its producer finds the listener when it comes.
        listen.slot = viz_->acquireSlot(name);
        viz_->queueSlotListen(listen.slot);
    } else {
        // Kept because withdraw must give the collector the same number and name again.
        listen.name = name;
        viz_->listenExport(tableSlot, name);
    }
    return nullptr;
}

CError* CAudioInterfaceBase::onUnlistenViz()
{
    uint32_t listenerId = 0;
    if (CError* error = payloadReader().readU32(listenerId))
        return CError::add(error, ZEL_HERE, getFullName());
    std::lock_guard<std::recursive_mutex> hold(undoMutex());
    auto* node = vizListens_.find(int32_t(listenerId));
    // An unknown id is not an error, so a repeated unlisten succeeds without effect.
    if (node == nullptr)
        return nullptr;
    // Withdrawn before the erase, since the record holds the slot or name that the collector
    // needs.
    withdraw(node->value);
    vizListens_.erase(node);
    return nullptr;
}

// --- requests

CError* CAudioInterfaceBase::readClientId(uint32_t& clientId)
{
    // The error gets its location here, so the handlers that call this return it as it is.
    if (CError* error = payloadReader().readU32(clientId))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CAudioInterfaceBase::onRequestVizData()
{
    uint32_t clientId = 0;
    double rate = 0.0;
    // Read here rather than through readClientId, so that one check covers both fields; the rate
    // follows the id in the payload.
    CError* error = payloadReader().readU32(clientId);
    if (error == nullptr)
        error = payloadReader().readF64(rate);
    if (error != nullptr)
        return CError::add(error, ZEL_HERE, getFullName());
    // A failed write is logged by the writer; the answer goes out as far as
    // it was written.
    CParamMessageWriter message(clientmsg::kVizData);
    message.keep(viz_->writeVizData(message.stream(), rate));
    sendToClient(clientId, message);
    return nullptr;
}

CError* CAudioInterfaceBase::onRequestExportSlotNames()
{
    uint32_t clientId = 0;
    if (CError* error = readClientId(clientId))
        return error;
    // The answer goes to the id from the payload; the collector's broadcast uses the same sender
    // with kAllClients.
    sendExportSlotNames(clientId);
    return nullptr;
}

CError* CAudioInterfaceBase::onRequestInternalChannelCount()
{
    uint32_t clientId = 0;
    if (CError* error = readClientId(clientId))
        return error;
    sendInternalChannelCount(clientId);
    return nullptr;
}

CError* CAudioInterfaceBase::onRequestGroupCount()
{
    uint32_t clientId = 0;
    if (CError* error = readClientId(clientId))
        return error;
    sendGroupCount(clientId);
    return nullptr;
}

CError* CAudioInterfaceBase::onRequestIOChannelCounts()
{
    uint32_t clientId = 0;
    if (CError* error = readClientId(clientId))
        return error;
    sendIOChannelCounts(clientId);
    return nullptr;
}

CError* CAudioInterfaceBase::onRequestSampleRate()
{
    uint32_t clientId = 0;
    if (CError* error = readClientId(clientId))
        return error;
    // Answering a request also advances the shared serial. If a broadcast carries 1 and this
    // answer 2, the next broadcast carries 3, and the other clients see a gap.
    sendSampleRate(clientId);
    return nullptr;
}

CError* CAudioInterfaceBase::onImportChannelLabels()
{
    // There is no payload to read and no answer; without a provider the message still succeeds.
    if (CAudioInterfaceDataProvider* provider = getDataProvider())
        provider->importChannelLabels();
    return nullptr;
}

// --- senders

void CAudioInterfaceBase::sendClearClient()
{
    CParamMessageWriter message(clientmsg::kClearClient);
    sendToClient(interfaceid::kAllClients, message);
}

void CAudioInterfaceBase::sendStartViz(uint32_t clientId)
{
    CParamMessageWriter message(clientmsg::kStartViz);
    sendToClient(clientId, message);
}

void CAudioInterfaceBase::sendStopViz(uint32_t clientId)
{
    CParamMessageWriter message(clientmsg::kStopViz);
    sendToClient(clientId, message);
}

void CAudioInterfaceBase::sendCount(uint32_t clientId, const char* name, uint32_t value)
{
    // The name is the message name, so the count messages differ only in that and in where the
    // value comes from.
    CParamMessageWriter message(name);
    message.u32(value);
    sendToClient(clientId, message);
}

void CAudioInterfaceBase::sendInternalChannelCount(uint32_t clientId)
{
    CAudioInterfaceDataProvider* provider = getDataProvider();
    sendCount(clientId, clientmsg::kUpdateInternalChannelCount,
              provider != nullptr ? provider->getIntChannelCount() : kDefaultIntChannelCount);
}

void CAudioInterfaceBase::sendGroupCount(uint32_t clientId)
{
    CAudioInterfaceDataProvider* provider = getDataProvider();
    sendCount(clientId, clientmsg::kUpdateGroupCount,
              provider != nullptr ? provider->getGroupCount() : kDefaultGroupCount);
}

CAudioIOChannelCounts CAudioInterfaceBase::getIOChannelCounts() const
{
    CAudioInterfaceDataProvider* provider = getDataProvider();
    if (provider == nullptr)
        return kDefaultIOChannelCounts;
    return {provider->getInputChannelCount(), provider->getOutputChannelCount(),
            provider->getSideChainChannelCount()};
}

void CAudioInterfaceBase::sendIOChannelCounts(uint32_t clientId)
{
    // Unlike the sample rate, this message has no serial and needs no message mutex. A lock or
    // heap allocation added here would run on the audio thread.
    CParamMessageWriter message(clientmsg::kUpdateIoChannelCounts);
    getIOChannelCounts().write(message);
    sendToClient(clientId, message);
}

void CAudioInterfaceBase::sendSampleRate(uint32_t clientId)
{
    // Held from the serial to the send. Otherwise two threads could interleave, and a higher
    // serial could carry the older rate or be queued first. The mutex is recursive because
    // onRequestSampleRate arrives here with it already held.
    std::lock_guard<std::recursive_mutex> hold(messageMutex());
    CAudioInterfaceDataProvider* provider = getDataProvider();
    CAudioSampleRateUpdate update;
    update.serial = ++sampleRateSerial_;
    update.rate = provider != nullptr ? provider->getSampleRate() : kDefaultSampleRate;
    CParamMessageWriter message(clientmsg::kUpdateSampleRate);
    update.write(message);
    sendToClient(clientId, message);
}

void CAudioInterfaceBase::sendExportSlotNames(uint32_t clientId)
{
    CParamMessageWriter message(clientmsg::kExportSlotNames);
    // Without a collector the message still goes out, with nothing written after its name.
    if (viz_ != nullptr)
        message.keep(viz_->writeExportSlotNames(message.stream()));
    sendToClient(clientId, message);
}

void CAudioInterfaceBase::bindClass(CClassInfo& info)
{
    // The base's messages are bound first, then those of this class; a new handler needs its own
    // entry below.
    CParamInterfaceBase::bindClass(info);
    ZEL_BIND_EVENT(info, CAudioInterfaceBase, basemsg::kListenViz, onListenViz);
    ZEL_BIND_EVENT(info, CAudioInterfaceBase, basemsg::kUnlistenViz, onUnlistenViz);
    ZEL_BIND_EVENT(info, CAudioInterfaceBase, basemsg::kRequestVizData, onRequestVizData);
    ZEL_BIND_EVENT(info, CAudioInterfaceBase, basemsg::kRequestExportSlotNames, onRequestExportSlotNames);
    ZEL_BIND_EVENT(info, CAudioInterfaceBase, basemsg::kRequestInternalChannelCount,
                   onRequestInternalChannelCount);
    ZEL_BIND_EVENT(info, CAudioInterfaceBase, basemsg::kRequestGroupCount, onRequestGroupCount);
    ZEL_BIND_EVENT(info, CAudioInterfaceBase, basemsg::kRequestIoChannelCounts, onRequestIOChannelCounts);
    ZEL_BIND_EVENT(info, CAudioInterfaceBase, basemsg::kRequestSampleRate, onRequestSampleRate);
    ZEL_BIND_EVENT(info, CAudioInterfaceBase, basemsg::kImportChannelLabels, onImportChannelLabels);
}

} // namespace zel
