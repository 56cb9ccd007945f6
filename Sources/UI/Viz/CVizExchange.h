#pragma once
// Main thread only: the timer ticks, the client's message handlers (its
// connector drains on the main loop) and the listeners' calls all run there.
//
// "ui:viz-exchange": the editor's receiver of meter data, beside the audio
// interface client named by "interface-client". On every tick of its timer
// (a child "timer" made from "timer-tag" with "fps" and "order-asc" -1000)
// it sends one "request-viz-data" with its measured tick rate; the answers
// ("viz-data") carry time-stamped records grouped by visualisation name,
// which it hands to the listeners of that name once they are due: at once
// when their time is not after the answer's, else with the first later
// answer that reaches it. A listener that receives nothing for the silence
// limit of ticks (ceiling("inactive-timeout" x rate)) is told once
// (`onVizInactive`), and again only after new data arrived and stopped.
//
//   exchange->addListener(meter, "plugin.modMain.modMeterOut", kAny, kAny, kAny);
//   ... meter->onVizData(name, record) per record; onVizInactive when silent
//   exchange->removeListener(meter, "plugin.modMain.modMeterOut");
//
// Filter of a listener entry (a, b, c; kAny matches anything) against a
// record's header (source, group, element, time, export slot): a equals the
// export slot; b is kAny, or the group, or the export slot is not negative
// as a signed number; c is kAny, or the source, or the source is kAny.
//
// Listeners may add and remove listeners, themselves included, inside their
// calls: one removed during a delivery gets no further call in it.
// Records are read once and handed on without copying.

#include "Audio/Viz/CAudioVizData.h"
#include "Core/CArray.h"
#include "Core/CObjArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "Core/CTreeMap.h"
#include "Other/CAudioInterfaceClient.h"
#include "Other/CAudioInterfaceVizProcessor.h"

#include <cstdint>

namespace zel {

class CParamMessageReader;
class CVizListener;

class CVizExchange : public CObject, public CAudioInterfaceVizProcessor {
public:
    static constexpr char kTag[] = "ui:viz-exchange";
    static constexpr char kTimerName[] = "timer";
    static constexpr char kTimerEvent[] = "on-timer";
    static constexpr char kExportSlotNamesChangedEvent[] = "export-slot-names-changed";
    // Ticks of one timer group run in ascending order; the exchange's first.
    static constexpr int32_t kTimerOrder = -1000;
    // A filter value that matches anything.
    static constexpr uint32_t kAny = 0xFFFFFFFFu;
    // The measured tick rate is clamped to this range.
    static constexpr double kMinRate = 1.0;
    static constexpr double kMaxRate = 144.0;

    struct CListenerEntry {
        uint32_t listenId = 0;
        uint32_t a = kAny;
        uint32_t b = kAny;
        uint32_t c = kAny;
        uint32_t silentTicks = 0;
        bool silent = true;
    };
    using CListenerMap = CTreeMap<CVizListener*, CListenerEntry>;

    CVizExchange();
    // The pending records, the listeners, the export-slot names.
    ~CVizExchange() override;

    // The object's init (which stores the attributes), then the rate
    // estimate, the client target, and this exchange as the client's
    // visualisation processor, asking for the export-slot names.
    CError* init() override;
    // Detaches from the client and stops listening for every entry (the
    // entries stay), then the object's uninit.
    void uninit() override;
    // The timer leaves the exchange's reach when destroyed.
    void removeChild(CObject* child) override;

    // --- virtual operations after those of CObject, in this order
    // "fps": the frame rate and silence limit; retunes the timer, or makes
    // it.
    virtual CError* attrFps(CAttrValue& value);
    // "on-timer": silence counting, the rate estimate, one request.
    virtual CError* onTimer();

    // --- CAudioInterfaceVizProcessor
    void vizStart() override;
    void vizStop() override;
    // Drops the pending records and tells every listener its data stopped.
    void vizClear() override;
    CError* vizDataReceived(CParamMessageReader& payload) override;
    CError* exportSlotNamesReceived(CParamMessageReader& payload) override;

    // --- listeners
    // Nothing when the listener is registered under the name already;
    // otherwise "listen-viz" through the client and a new, silent entry.
    void addListener(CVizListener* listener, const CString& name, uint32_t a, uint32_t b, uint32_t c);
    // "unlisten-viz" and the entry gone (the name too when it was the
    // last); nothing for a listener not registered under the name.
    void removeListener(CVizListener* listener, const CString& name);

    // --- read access
    bool isActive() const { return active_; }
    double getFrameRate() const { return frameRate_; }
    double getRateEstimate() const { return estimate_; }
    uint32_t getSilenceLimit() const { return silenceLimit_; }
    CObject* getTimer() const { return timer_; }
    const CTreeMap<uint32_t, CString>& getExportSlotNames() const { return exportSlotNames_; }
    // The entry of a listener under a name, or null.
    const CListenerEntry* findListener(CVizListener* listener, const CString& name) const;
    // How many records wait for their time.
    uint32_t pendingRecordCount() const;

    static CObject* create() { return new CVizExchange(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_ATTR(info, CVizExchange, "fps", attrFps);
        ZEL_BIND_EVENT(info, CVizExchange, kTimerEvent, onTimer);
    }

private:
    // A record waiting for its time, with its visualisation name.
    struct CPendingRecord {
        CString name;
        CAudioVizData* record = nullptr; // owned

        ~CPendingRecord() { CAudioVizData::release(record); }
    };
    using CPendingList = CObjArray<CPendingRecord>;
    using CPendingMap = CTreeMap<double, CPendingList*, CTreeValueOwned<CPendingList*>>;
    // A listener told of silence, found before any call is made.
    struct CListenerRef {
        CString name;
        CVizListener* listener = nullptr;
    };

    // Silence counting of one tick.
    void countSilence();
    // The rate estimate after a tick `dt` seconds after the last one.
    void updateEstimate(double dt);
    // The listeners of one name as a delivery found them: the next record of
    // that name reuses them while no listener was added or removed.
    struct CDeliveryTarget {
        CVizListener* listener;
        CListenerEntry* entry;
    };
    struct CDeliveryTargets {
        bool found = false;
        uint32_t generation = 0;
        CArray<CDeliveryTarget, 8> targets;
    };

    // Delivers and destroys the pending records whose time is not after
    // `now`, oldest first.
    void deliverDue(double now);
    // Hands one record to the accepting listeners of its name; `targets`
    // are those of that name, or not yet found.
    inline void deliver(const CString& name, const CAudioVizData& record, CDeliveryTargets& targets);
    void findTargets(const CString& name, CDeliveryTargets& targets);
    // Reads the groups of a "viz-data" after its time.
    CError* readGroups(CParamMessageReader& payload, double now);
    // Tells the listeners of the list their data stopped, each still
    // registered and, unless `always`, not yet silent.
    void tellInactive(const CObjArray<CListenerRef>& refs, bool always);
    CListenerEntry* findEntry(CVizListener* listener, const CString& name);

    // Fields in record order.
    bool active_ = false;
    CTarget<CAudioInterfaceClient*> client_;
    double frameRate_ = 1.0;
    double period1_ = 1.0;
    double period2_ = 1.0;
    double estimate_ = 1.0;
    uint64_t lastTickNs_ = 0;
    CObject* timer_ = nullptr; // not owned: a child
    CTreeMap<uint32_t, CString> exportSlotNames_;
    CTreeMap<CString, CListenerMap> listeners_;
    // Moves on with every listener added or removed.
    uint32_t listenerGeneration_ = 0;
    uint32_t silenceLimit_ = 0;
    CPendingMap pending_;
};

} // namespace zel
