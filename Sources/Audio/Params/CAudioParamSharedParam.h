#pragma once
// Threads: `bind` runs on the main thread under the collector mutex; the
// parameter side (`update`) runs on the thread that changed the parameter,
// inside its lock guard and the collector notifier's mutex; the record side
// (`CDataListener::update`, then `pull`) runs on the thread that wrote the
// record, inside the store's notifier, and takes the parameter's guard.
//
// A shared parameter: one runtime parameter of an instance mirrored into one
// application-data record, so that every instance of the process that binds
// the same store and record name follows it. Only element 0 of group 0 is
// mirrored: a float parameter as the text its first converter makes ("dstr"),
// a string parameter as its text ("dstr"), a raw parameter as its bytes
// ("adat"). A change of the parameter stores the record with this object as
// sender; every other shared parameter bound to the record then sets its own
// parameter with itself as originator, so nobody writes the record back. A
// change the settings folder does not take (a full disk) does not hold: the
// parameter goes back to what the record holds, and the store lists the
// refusal for the user (CAppData::storeData).
//
//   collector->addSharedParam(CString("plugin.modMain.meter-releasetime"),
//                             CAppData::local(), CString("release-time"));

#include "Audio/Params/CAudioParamCollector.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"
#include "Core/CUpdateNotifier.h"

namespace zel {

class CAppData;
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
    // A change notice of the parameter: stores element 0 of group 0 in the
    // record, unless the change came from this object; a refused store sets
    // the parameter back from the record.
    void update(const CUpdateRecord* record) override;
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
    CAudioParam* param_ = nullptr;
    CAppData* store_ = nullptr;
    CString recordName_;
    CString defaultText_;
};

} // namespace zel
