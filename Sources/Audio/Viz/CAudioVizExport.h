#pragma once
// Audio thread: `collectBlock` (with `applyExportSlots`) and `publish`.
// Main thread: `join`, `leave`, `listen`, `writeAnswer`, `writeNames`.
// `updateNames` at joining and on whichever thread closes the parameter
// update section after a change of one of its six parameters. `resetData` on
// the thread that suspends processing.
// Lock order: the collector mutex is held through the whole export answer;
// inside it the table mutex is taken and released before any slot's data
// mutex, and slot mutexes are taken one at a time. The export-listen lock
// (CAudioVizExportListens) and the environment's lock are held only for map
// and flag operations.
//
// The visualisation collector's part in the process-wide export-slot table
// (CAudioVizSlotManager). A collector whose "export-slot-param" names a
// parameter joins the table at init: the parameter holds one value per
// channel group, 0 for no export and 1 to 48 for table slot 0 to 47 (other
// values are ignored, logged once). At the start of the next block after each
// change the collector claims the selected slots (a slot owned by another
// instance, or already by another group, is retried whenever the table's
// names change), counts the listens of other instances' editors as listeners
// of its own slots, and pushes a copy of each record of a listened slot into
// the table (time 0.0, export slot set). Each claimed slot is shown as
//   "<slot + 1>: <instance name> (<group name>)`opt1=<n>`opt2=<n>"
// with the host track name (backquotes made apostrophes) when the instance
// name is empty. Its own editor can listen to (table slot, name) of other
// instances; each answer then carries what arrived since, newest first.

#include "Audio/Params/CAudioParamQueuedListener.h"
#include "Audio/Viz/CAudioVizCollector.h"
#include "Audio/Viz/CAudioVizExportListens.h"
#include "Audio/Viz/CAudioVizSlotManager.h"
#include "Core/CString.h"
#include "Core/CUpdateNotifier.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace zel {

class CAudioParam;
class CAudioParamCollector;
class CAudioVizData;
class CAudioVizExport;
class CError;
class COutputStream;

// Attached to the parameter collector with its parameter as the topic; the
// work runs when the outermost parameter update section closes, outside
// the change.
class CAudioVizExportParamListener : public CUpdateListener, public CAudioParamQueuedListener {
public:
    explicit CAudioVizExportParamListener(CAudioVizExport& part) : part_(part) {}
    ~CAudioVizExportParamListener() override { detach(); }

    void attach(CAudioParamCollector* collector, CAudioParam* param);
    // From the notifier, with its queued work cancelled.
    void detach();
    void update(const CUpdateRecord* record) override;

protected:
    CAudioVizExport& part_;
    CAudioParamCollector* collector_ = nullptr;
};

// Sets the export settings changed flag, then recomputes the names.
class CAudioVizCollector::CExportSlotParamListener : public CAudioVizExportParamListener {
public:
    using CAudioVizExportParamListener::CAudioVizExportParamListener;
    void onQueuedNotification(uint32_t id, double value) override;
};

// Recomputes the names.
class CAudioVizCollector::CNameParamListener : public CAudioVizExportParamListener {
public:
    using CAudioVizExportParamListener::CAudioVizExportParamListener;
    void onQueuedNotification(uint32_t id, double value) override;
};

class CAudioVizExport {
public:
    static constexpr int32_t kGroupCount = CAudioVizCollector::kGroupCount;
    static constexpr int32_t kNoSlot = -1;
    static constexpr uint32_t kVersionUnseen = 0xFFFFFFFFu;
    // Export slot parameter values: 0 = none, 1..48 = table slot 0..47.
    static constexpr int32_t kHighestSlotValue = CAudioVizSlotManager::kSlotCount;

    // The naming parameters, in the order they are found.
    enum class CNameParam : int32_t { groupNames, instanceName, hostTrackName, option1, option2, count };

    explicit CAudioVizExport(CAudioVizCollector& owner);
    ~CAudioVizExport();
    CAudioVizExport(const CAudioVizExport&) = delete;
    CAudioVizExport& operator=(const CAudioVizExport&) = delete;

    // Joins the table: takes an instance number, finds the export slot and
    // naming parameters (an empty option name: that option reads 0), attaches
    // their listeners and computes the names.
    void join(const CString& slotParamName, const CString& option1Name, const CString& option2Name);
    // Detaches the listeners, releases every claimed slot and removes the
    // instance's names.
    void leave();
    bool hasJoined() const { return table_ != nullptr; }

    // --- audio thread
    // The caller holds the environment's lock.
    bool takeSettingsChangedLocked();
    // The export steps at the start of a block.
    void collectBlock(bool settingsChanged);
    // Exports a record of a slot that other instances listen to for the
    // record's group: the record itself when the own editor does not listen,
    // else a copy. Returns the record when the caller still holds it.
    CAudioVizData* publish(CAudioVizCollector::CSlot& slot, CAudioVizData* record);

    // --- main thread
    // "listen-viz" (+1) or "unlisten-viz" (-1) of another instance's table
    // slot; a slot outside 0..47 is ignored (logged once).
    void listen(uint32_t tableSlot, const CString& name, int32_t delta);
    // The export groups of an answer, [u32 1][string name][one frame] each;
    // sets `namesChanged` when the table's names changed since the last
    // answer. Stream errors end the writing for one name and are dropped.
    void writeAnswer(COutputStream& out, bool& namesChanged);
    CError* writeNames(COutputStream& out);
    // Drops the data of every claimed slot.
    void resetData();

    // --- any thread
    void updateNames();
    void onSlotParamChanged();

    // --- state (tests, diagnostics)
    uint32_t instanceNumber() const { return instance_; }
    int32_t exportSlot(int32_t group) const { return exportSlots_[group]; }
    bool hasClaim(int32_t group) const { return claims_[group] != nullptr; }
    int32_t claimCount() const { return claimCount_; }
    bool isRetrying() const { return retry_ != 0; }

private:
    using CGroupValues = int32_t[kGroupCount];

    // The first element of each group (its fallback default where the group
    // holds none), rounded half away from zero; 0 without a parameter.
    static void readGroupValues(CAudioParam* param, CGroupValues& out);
    // Table slots per group (kNoSlot for none or an invalid value).
    void readExportSlots(CGroupValues& out);
    void applyExportSlots();
    void claim(int32_t group);
    void releaseClaim(int32_t group);
    // The owner's view of one claimed slot at the start of a block.
    void takeSlotListens(int32_t group, CAudioVizSlotManager::CSlot& slot);
    CString instanceName() const;
    CAudioParam* nameParam(CNameParam which) const { return nameParams_[int32_t(which)]; }
    // "<text> <value> ignored // <collector>", the first time only.
    void logOnce(std::atomic<bool>& logged, const char* text, int64_t value);

    CAudioVizCollector& owner_;
    CAudioVizSlotManager* table_ = nullptr;
    uint32_t instance_ = 0;
    std::recursive_mutex mutex_; // the collector mutex
    uint32_t versionSeenByRequests_ = kVersionUnseen;
    uint32_t versionSeenByCollection_ = kVersionUnseen;
    int32_t exportSlots_[kGroupCount];
    CAudioVizSlotManager::CSlot* claims_[kGroupCount] = {};
    int32_t claimCount_ = 0;
    uint8_t settingsChanged_ = 1; // environment's lock; set so that the first block claims
    uint8_t retry_ = 0;           // audio thread
    CAudioParam* slotParam_ = nullptr;
    CAudioParam* nameParams_[int32_t(CNameParam::count)] = {};
    CAudioVizCollector::CExportSlotParamListener slotListener_{*this};
    CAudioVizCollector::CNameParamListener nameListeners_[int32_t(CNameParam::count)] = {
        CAudioVizCollector::CNameParamListener{*this}, CAudioVizCollector::CNameParamListener{*this},
        CAudioVizCollector::CNameParamListener{*this}, CAudioVizCollector::CNameParamListener{*this},
        CAudioVizCollector::CNameParamListener{*this}};
    CAudioVizExportListens listens_; // its active listens under mutex_
    std::atomic<bool> badSlotValueLogged_{false};
    std::atomic<bool> badListenLogged_{false};
};

} // namespace zel
