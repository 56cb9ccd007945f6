#pragma once
// Threads: `bind` runs on the main thread under the collector mutex; the
// parameter side (`update`) runs on the thread that changed the parameter,
// inside its lock guard and the collector notifier's mutex, and the records'
// store (CSharedChanges) on that thread once the section closes; the record side
// (`CDataListener::update`, then `pull`) runs on the thread that wrote the
// record, inside the store's notifier, and takes the parameter's guard.
//
// A shared parameter: one runtime parameter of an instance mirrored into one
// application-data record, so that every instance of the process that binds
// the same store and record name follows it. Only element 0 of group 0 is
// mirrored: a float parameter as the text its first converter makes ("dstr"),
// a string parameter as its text ("dstr"), a raw parameter as its bytes
// ("adat"). A change of the parameter stores the record with this object as
// sender, once the update section of the change closes, together with the
// records of the other shared parameters the section changed (a colour
// scheme's preset sets its name and its palette): whole or not at all
// (CAppData::storeTogether). Every other shared parameter bound to a record
// then sets its own parameter with itself as originator, so nobody writes
// the record back. A change the settings folder does not take whole (a full
// disk, a record that cannot be read) does not hold: each parameter goes
// back to what its record holds, after every listener has heard of the
// change, and the store lists the refusal for the user.
//
//   collector->addSharedParam(CString("plugin.modMain.meter-releasetime"),
//                             CAppData::local(), CString("release-time"));

#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamQueuedListener.h"
#include "Core/CAppData.h"
#include "Core/CArray.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"
#include "Core/CUpdateNotifier.h"

#include <mutex>

namespace zel {

class CAudioParamLock;

class CAudioParamCollector::CSharedParam : public CUpdateListener, public CZelMemAllocator {
public:
    // Hears of writes of the record; pulls the record unless its owner
    // wrote it.
    class CDataListener : public CAppDataListener<CSharedParam> {
    public:
        void update(const CUpdateRecord* record) override;
    };

    CSharedParam();
    // Detaches from the store first, then from the collector.
    ~CSharedParam() override;

    // Takes the parameter of `paramName` from the collector, notes its
    // default text, follows its changes, sets it from the record (or the
    // default text when there is none) and follows the record. A null store
    // binds nothing.
    void bind(CAppData* store, const CString& recordName, CAudioParamCollector* collector,
              const CString& paramName);
    // A change notice of the parameter: its record is to be stored as the
    // update section closes, unless the change came from this object.
    void update(const CUpdateRecord* record) override;
    // The record's write for element 0 of group 0 as it is now; false when
    // there is nothing to store.
    bool recordWrite(CAppData::CRecordWrite& write);
    // Reads the record and sets element 0 of group 0 from it; a float text the
    // converter does not accept leaves the parameter as it is.
    void pull();

    CAudioParam* getParam() const { return param_; }
    const CString& getRecordName() const { return recordName_; }
    // The text written for the parameter's default value (empty for raw
    // data).
    const CString& getDefaultText() const { return defaultText_; }

private:
    void noteDefaultText();
    void pullLocked(const CAudioParamLock& guard);

    CDataListener data_;
    CAudioParamCollector* collector_ = nullptr;
    CAudioParam* param_ = nullptr;
    CAppData* store_ = nullptr;
    CString recordName_;
    CString defaultText_;
};

// The shared parameters whose changes one update section of the collector
// made: their records are stored together when the section closes (the
// collector delivers the notification this queues), and each parameter
// whose change was refused goes back to its record.
class CAudioParamCollector::CSharedChanges final : public CAudioParamQueuedListener, public CZelMemAllocator {
public:
    explicit CSharedChanges(CAudioParamCollector& collector) : collector_(collector) {}
    ~CSharedChanges();
    CSharedChanges(const CSharedChanges&) = delete;
    CSharedChanges& operator=(const CSharedChanges&) = delete;

    // Any thread: the parameter changed; stored when the section closes.
    void add(CSharedParam* shared);
    // A shared parameter going away.
    void remove(CSharedParam* shared);
    void onQueuedNotification(uint32_t id, double value) override;

private:
    CAudioParamCollector& collector_;
    std::mutex mutex_;
    CArray<CSharedParam*, 4> pending_;
};

} // namespace zel
