#pragma once
// Main thread only (the editor's); its record listeners alone are called on
// whichever thread writes a bank record, and only post.
//
// The link of a preset view (the preset manager, the preset lists, the
// quick preset selector) to its preset store and to the audio side's
// parameter registry: the required "interface-client" target, the listen on
// the registry "param-registry", and the listeners on the view's bank-list
// records, which post "shared-banks-update" to the view on every write of a
// record anywhere in the process (CBankRecordListener). The store is the
// global one with "is-global-data", else the instance's own.
//
// The view calls `init` from its init, `listenRegistry` and `listenRecords`
// from its initChilds and `unlisten` from its uninit. The link detaches its
// listeners and empties the target when it goes; a view declares it as its
// last member, so that this happens before anything else of the view goes.

#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/Presets/CBankRecordListener.h"

#include <cstdint>

namespace zel {

class CAppData;
class CObject;
class CParamInterfaceClient;
class CParamInterfaceRegistryListener;

class CPresetStoreLink {
public:
    static constexpr uint32_t kNotListening = 0xFFFFFFFFu;

    explicit CPresetStoreLink(CObject* owner);
    ~CPresetStoreLink();
    CPresetStoreLink(const CPresetStoreLink&) = delete;
    CPresetStoreLink& operator=(const CPresetStoreLink&) = delete;

    // The client target (required) and the store choice.
    void init();
    // Listens on the registry named by "param-registry" (nothing without a
    // name or a client).
    void listenRegistry(CParamInterfaceRegistryListener* listener);
    // Listens on the records `shared` and `user` of the store; an empty
    // name is no record.
    void listenRecords(const CString& shared, const CString& user);
    // Drops the record listeners and the registry listen (once).
    void unlisten();

    // The store of the records (null before the stores start).
    CAppData* store() const;
    const CString& sharedRecord() const { return sharedRecord_; }
    const CString& userRecord() const { return userRecord_; }
    uint32_t listenerId() const { return listenerId_; }
    bool isListening() const { return listenerId_ != kNotListening; }
    // The client looked up now; a miss is logged as a misuse.
    CParamInterfaceClient* client();
    // The client while the registry is listened to, else null.
    CParamInterfaceClient* linkedClient();

private:
    CObject* owner_;
    CTarget<CParamInterfaceClient*> interfaceClient_;
    uint32_t listenerId_ = kNotListening;
    CString sharedRecord_;
    CString userRecord_;
    bool globalData_ = false;
    CBankRecordListener<CObject> sharedListener_;
    CBankRecordListener<CObject> userListener_;
};

} // namespace zel
