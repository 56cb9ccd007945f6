/*
 * Connects a control to an audio interface client's registry and supplies that client with the
 * stored default preset. `init` loads the preset and asks to listen on the registry named by the
 * `param-registry` attribute; `initChilds` then attaches one listener to the local and one to the
 * global default preset record. The preset is sent when listening starts and again after
 * `onDefaultPresetUpdate` has reloaded it. These sends and the A/B, copy and reset commands go
 * through `listeningClient`, so they do nothing while there is no listen id.
 */
#include "UI/Presets/CPluginControl.h"

#include "Core/CAppData.h"
#include "Core/CClassInfo.h"
#include "Other/CAudioInterfaceClient.h"

namespace zel {

CPluginControl::CPluginControl() : defaultPreset_(std::make_unique<CAudioPreset>()), defPresetListener_(this) {}

CPluginControl::~CPluginControl()
{
    CUpdateNotifier::addListener(&defPresetListener_, nullptr, 0);
    CUpdateNotifier::addListener(&globalDefPresetListener_, nullptr, 0);
    interfaceClient_.reset();
}

CError* CPluginControl::init()
{
    if (CError* err = CObject::init())
        return CError::add(err, ZEL_HERE, getFullName());
    interfaceClient_.set(this, CString(), CString(), nullptr, CString("interface-client"));
    interfaceClient_.required = true;
    defaultPreset_ = std::make_unique<CAudioPreset>();
    hasDefault_ = false;
    loadDefaultPreset();
    const CString& registry = getAttrString(CString("param-registry"));
    if (!registry.isEmpty())
        if (CAudioInterfaceClient* client = interfaceClient_.resolve())
            client->listenRegistry(registry, this, listenId_);
    // Id 0: the client's registry ids are used up and nothing was sent.
    if (listenId_ == 0)
        listenId_ = kNotListening;
    return nullptr;
}

CError* CPluginControl::initChilds()
{
    if (CError* err = CObject::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    defPresetListener_.setOwner(this);
    CAppData::addListener(&defPresetListener_, CAppData::local(), CString(kDefaultPresetRecord));
    globalDefPresetListener_.setOwner(this);
    CAppData::addListener(&globalDefPresetListener_, CAppData::global(), CString(kDefaultPresetRecord));
    return nullptr;
}

void CPluginControl::uninit()
{
    CUpdateNotifier::addListener(&defPresetListener_, nullptr, 0);
    CUpdateNotifier::addListener(&globalDefPresetListener_, nullptr, 0);
    // The id is cleared even when the client no longer resolves, so that a second call skips this
    // block and `listeningClient` gives null from here on.
    if (listenId_ != kNotListening) {
        if (CAudioInterfaceClient* client = interfaceClient_.resolve())
            client->unlistenRegistry(listenId_);
        listenId_ = kNotListening;
    }
    CObject::uninit();
}

void CPluginControl::registryListenStarted()
{
    // `init` loads the preset but sends nothing itself; this is where that first copy goes out.
    sendDefaultPreset();
}

CError* CPluginControl::onAB()
{
    if (CAudioInterfaceClient* client = listeningClient())
        client->exchangeShadowPreset(listenId_);
    return nullptr;
}

CError* CPluginControl::onCopy()
{
    if (CAudioInterfaceClient* client = listeningClient())
        client->updateShadowPreset(listenId_);
    return nullptr;
}

CError* CPluginControl::onReset()
{
    if (CAudioInterfaceClient* client = listeningClient())
        client->activateDefaultPreset(listenId_);
    return nullptr;
}

CError* CPluginControl::onDefaultPresetUpdate()
{
    loadDefaultPreset();
    sendDefaultPreset();
    return nullptr;
}

void CPluginControl::loadDefaultPreset()
{
    // Read into a separate object, so that a damaged or absent record leaves the preset held
    // before and `hasDefault_` as they were. After an update that finds no record, the earlier
    // preset is therefore sent once more.
    auto read = std::make_unique<CAudioPreset>();
    bool found = false;
    if (CError* err = CAudioPresetRecord::readDefault(*read, found)) {
        CError::release(err); // a damaged record is passed over silently
        return;
    }
    if (!found)
        return;
    defaultPreset_ = std::move(read);
    hasDefault_ = true;
}

CAudioInterfaceClient* CPluginControl::listeningClient()
{
    if (listenId_ == kNotListening)
        return nullptr;
    return interfaceClient_.resolve();
}

void CPluginControl::sendDefaultPreset()
{
    // Until a record has been read, `defaultPreset_` is only a newly made object, which must not
    // reach the client as the user's default.
    if (!hasDefault_)
        return;
    if (CAudioInterfaceClient* client = listeningClient())
        client->setDefaultPreset(listenId_, *defaultPreset_);
}

} // namespace zel
