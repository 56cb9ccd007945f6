/*
 * Ties a view to its preset records and to a parameter registry, both chosen by attributes of the
 * owner. `init` has to come first, because the listen calls rely on the target and store choice it
 * sets. The listener id then decides whether `unlisten` and `linkedClient` look up the client at
 * all.
 */
#include "UI/Presets/CPresetStoreLink.h"

#include "Core/CAppData.h"
#include "Core/CObject.h"
#include "Other/CParamInterfaceClient.h"

namespace zel {

CPresetStoreLink::CPresetStoreLink(CObject* owner) : owner_(owner), sharedListener_(owner), userListener_(owner) {}

CPresetStoreLink::~CPresetStoreLink()
{
    // The record listeners detach themselves (CBankRecordListener).
    interfaceClient_.reset();
}

void CPresetStoreLink::init()
{
    interfaceClient_.set(owner_, CString(), CString(), nullptr, CString("interface-client"));
    interfaceClient_.required = true;
    globalData_ = owner_->getAttrBool(CString("is-global-data"));
}

void CPresetStoreLink::listenRegistry(CParamInterfaceRegistryListener* listener)
{
    // Without a name or a client the id is left untouched, so a first call that finds neither
    // stays at kNotListening.
    const CString& registry = owner_->getAttrString(CString("param-registry"));
    if (!registry.isEmpty())
        if (CParamInterfaceClient* found = interfaceClient_.resolve())
            found->listenRegistry(registry, listener, listenerId_);
}

void CPresetStoreLink::listenRecords(const CString& shared, const CString& user)
{
    sharedRecord_ = shared;
    userRecord_ = user;
    if (!shared.isEmpty())
        CAppData::addListener(&sharedListener_, store(), shared);
    if (!user.isEmpty())
        CAppData::addListener(&userListener_, store(), user);
}

void CPresetStoreLink::unlisten()
{
    // A null notifier detaches the listener; this runs even if no record was listened to.
    CUpdateNotifier::addListener(&sharedListener_, nullptr, 0);
    CUpdateNotifier::addListener(&userListener_, nullptr, 0);
    if (listenerId_ != kNotListening) {
        if (CParamInterfaceClient* found = interfaceClient_.resolve())
            found->unlistenRegistry(listenerId_);
        // Reset even when the client is already gone, so a second call skips the registry.
        listenerId_ = kNotListening;
    }
}

CAppData* CPresetStoreLink::store() const
{
    // Before `init` the flag is false, which selects the local store.
    return globalData_ ? CAppData::global() : CAppData::local();
}

CParamInterfaceClient* CPresetStoreLink::client()
{
    return interfaceClient_.get();
}

CParamInterfaceClient* CPresetStoreLink::linkedClient()
{
    return isListening() ? interfaceClient_.resolve() : nullptr;
}

} // namespace zel
