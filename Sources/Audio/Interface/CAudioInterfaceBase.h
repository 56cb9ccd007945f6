#pragma once
// Main thread for the messages (each runs under the base connector's mutex,
// then the message mutex; the viz-listener table is changed under the undo
// mutex). Any thread for the senders: `sendIOChannelCounts` runs on the
// audio thread when a block finds the host's channel counts changed, and
// allocates nothing from the system heap there (the message is staged on the
// stack, its buffer is inline, the queue record pooled) and takes no lock but
// the connector's queue spin lock. `sendSampleRate` takes the message mutex
// for its serial, so it is not for the audio thread.
//
// "audio:interface-base" (attributes "base-connector", "param-collector",
// "viz-collector", all required; "undo-count-max"): the audio side of the
// interface of one instance. Beyond the parameter, registry and undo
// messages of its base class it lets clients listen to visualisation slots
// (of this instance, or of the process-wide export table) and fetch their
// data, and answers the export slot names, the channel and group counts and
// the sample rate. Counts, rate, host edits and the channel-label import
// come from the data provider, the plug-in wrapper; without one the answers
// carry the defaults (1 internal channel, 1 group, 1 input, 1 output, no
// side-chain, 44100 Hz) and the edits and the import go nowhere.
//
// The wrapper drives the broadcasts: `sendStartViz`/`sendStopViz` and
// `sendClearClient` when processing resumes and suspends, `sendSampleRate`
// when the host sets a rate, `sendIOChannelCounts` after the channel counts
// changed. A change of the collector's export slot names reaches every
// client as "export-slot-names".
//
// Payloads, client to base (little-endian; strings [u32 n][UTF-8]):
//   "listen-viz"   [u32 table slot, 0xFFFFFFFF = this instance's slot][string name][u32 listener id]
//   "unlisten-viz" [u32 listener id]
//   "request-viz-data" [u32 client id][f64 display rate]
//   "request-export-slot-names", "request-internal-channel-count",
//   "request-group-count", "request-io-channel-counts",
//   "request-sample-rate"  [u32 client id]
//   "import-channel-labels" (none)
// Answers: AudioInterfacePayloads.h, and CAudioVizCollector.h for
// "viz-data" and "export-slot-names".

#include "Audio/Viz/CAudioVizCollector.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "Core/CUpdateNotifier.h"
#include "Other/BaseMessageNames.h"
#include "Other/CParamInterfaceBase.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace zel {

class CAudioInterfaceDataProvider;
struct CAudioIOChannelCounts;

class CAudioInterfaceBase : public CParamInterfaceBase {
public:
    static constexpr char kTag[] = "audio:interface-base";
    // The answers without a data provider.
    static constexpr uint32_t kDefaultIntChannelCount = 1;
    static constexpr uint32_t kDefaultGroupCount = 1;
    static constexpr double kDefaultSampleRate = 44100.0;
    // "listen-viz" table slot of a slot of this instance.
    static constexpr uint32_t kOwnSlot = 0xFFFFFFFFu;

    // Sends the export slot names to every client whenever the viz
    // collector reports that they changed (topic 0), on the reporting
    // thread.
    class CExportSlotNameListener : public COwnedUpdateListener<CAudioInterfaceBase> {
    public:
        using COwnedUpdateListener::COwnedUpdateListener;
        ~CExportSlotNameListener() override;
        void update(const CUpdateRecord* record) override;
    };

    CAudioInterfaceBase();
    // The export slot name listener, the viz listen records, then the base.
    ~CAudioInterfaceBase() override;

    // The base's init, then "viz-collector", then the export slot name
    // listener attached to the collector.
    CError* init() override;
    // Detaches the export slot name listener and withdraws every viz listen
    // still held from the collector (the records stay until destruction,
    // and a second uninit withdraws nothing again), then the base's uninit.
    void uninit() override;

    // The wrapper hands itself over when it starts (null: none). Not owned.
    void setDataProvider(CAudioInterfaceDataProvider* provider);
    CAudioInterfaceDataProvider* getDataProvider() const { return provider_.load(std::memory_order_acquire); }
    CAudioVizCollector* getVizCollector() const { return viz_; }

    // Passed on to the data provider when one is set.
    void beginParamEdit(CAudioParam* param, int32_t group, int32_t element) override;
    void endParamEdit(CAudioParam* param, int32_t group, int32_t element) override;

    // --- message handlers (after those of the parameter interface base)
    virtual CError* onListenViz();
    virtual CError* onUnlistenViz();
    virtual CError* onRequestVizData();
    virtual CError* onRequestExportSlotNames();
    virtual CError* onRequestInternalChannelCount();
    virtual CError* onRequestGroupCount();
    virtual CError* onRequestIOChannelCounts();
    virtual CError* onRequestSampleRate();
    virtual CError* onImportChannelLabels();

    // --- senders; client id interfaceid::kAllClients reaches every client
    // "clear-client", always to every client.
    void sendClearClient();
    void sendStartViz(uint32_t clientId);
    void sendStopViz(uint32_t clientId);
    void sendInternalChannelCount(uint32_t clientId);
    void sendGroupCount(uint32_t clientId);
    // Audio thread allowed (see above).
    void sendIOChannelCounts(uint32_t clientId);
    // Under the message mutex: the serial after incrementing it (the rate
    // messages of this base numbered from 1), then the rate.
    void sendSampleRate(uint32_t clientId);
    void sendExportSlotNames(uint32_t clientId);

    // What the provider reports, or the defaults.
    CAudioIOChannelCounts getIOChannelCounts() const;

    // Viz listens held, for checks.
    uint32_t vizListenCount();

    static CObject* create() { return new CAudioInterfaceBase(); }
    static void bindClass(CClassInfo& info);

private:
    // One "listen-viz": a slot of this instance (its collector slot), or a
    // slot of the export table (its number and the name listened to).
    struct CVizListen {
        uint32_t tableSlot = kOwnSlot;
        CString name;                              // table-slot listens only
        CAudioVizCollector::CSlot* slot = nullptr; // own-slot listens only
        bool withdrawn = false;                    // by uninit, which may run more than once
    };

    // Withdraws the listen from the collector, once.
    void withdraw(CVizListen& listen);
    // Reads the requester's client id of a "request-..." message.
    CError* readClientId(uint32_t& clientId);
    // Sends one u32 to a client.
    void sendCount(uint32_t clientId, const char* name, uint32_t value);

    std::atomic<CAudioInterfaceDataProvider*> provider_{nullptr}; // not owned
    CAudioVizCollector* viz_ = nullptr;                           // not owned
    CTreeMap<int32_t, CVizListen> vizListens_;                    // under the undo mutex
    std::unique_ptr<CExportSlotNameListener> exportNamesListener_;
};

} // namespace zel
