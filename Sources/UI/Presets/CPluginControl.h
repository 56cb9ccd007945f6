#pragma once
// Main thread only (the editor's); its default-preset listener alone is
// called on whichever thread writes the record, and only posts.
//
// The plug-in control (tag "ui:plugin-control"): an invisible object that
// carries the plug-in-wide preset actions of one parameter registry
// ("param-registry") to the audio side through the interface client
// ("interface-client"):
//   "on-ab"    -> "exchange-shadow-preset"  (A/B: current and shadow swap)
//   "on-copy"  -> "update-shadow-preset"    (current copied into the shadow)
//   "on-reset" -> "activate-default-preset" (master reset)
// and the user's default preset (the "default-preset" record, type "aprs",
// local or else global), which it hands over with "set-default-preset" when it starts
// listening to the registry and after every write of the record.
// Nothing is sent while not listening (no "param-registry"); every handler
// succeeds and the audio side's answer is not awaited.

#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetRecord.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "Other/CParamInterfaceRegistryListener.h"
#include "UI/Presets/CPluginControlDefPresetListener.h"

#include <cstdint>
#include <memory>

namespace zel {

class CAudioInterfaceClient;

class CPluginControl : public CObject, public CParamInterfaceRegistryListener {
public:
    static constexpr char kTag[] = "ui:plugin-control";
    static constexpr char kAbEvent[] = "on-ab";
    static constexpr char kCopyEvent[] = "on-copy";
    static constexpr char kResetEvent[] = "on-reset";
    static constexpr char kDefaultPresetUpdateEvent[] = "default-preset-update";
    static constexpr const char* kDefaultPresetRecord = CAudioPresetRecord::kDefaultPreset;
    static constexpr uint32_t kNotListening = 0xFFFFFFFFu;

    CPluginControl();
    ~CPluginControl() override;

    static CObject* create() { return new CPluginControl(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_EVENT(info, CPluginControl, kAbEvent, onAB);
        ZEL_BIND_EVENT(info, CPluginControl, kCopyEvent, onCopy);
        ZEL_BIND_EVENT(info, CPluginControl, kResetEvent, onReset);
        ZEL_BIND_EVENT(info, CPluginControl, kDefaultPresetUpdateEvent, onDefaultPresetUpdate);
    }

    // The interface client, a fresh empty default preset, the stored
    // default, then the registry listen (which hands the default over).
    CError* init() override;
    // Attaches the default-preset listeners to the local and global stores.
    CError* initChilds() override;
    // Detaches the listener and stops listening to the registry.
    void uninit() override;

    // --- the registry link: a held default preset goes to the audio side
    void registryListenStarted() override;

    // --- virtual operations after those of CObject, one per event
    virtual CError* onAB();
    virtual CError* onCopy();
    virtual CError* onReset();
    // Reloads the record and sends the held default again.
    virtual CError* onDefaultPresetUpdate();

    // Reads the record: no bytes or a preset that cannot be read leave the
    // held one (the damage is ignored without a message).
    void loadDefaultPreset();

    // --- read access
    uint32_t getListenId() const { return listenId_; }
    bool hasDefaultPreset() const { return hasDefault_; }
    const CAudioPreset& getDefaultPreset() const { return *defaultPreset_; }

private:
    // The client while listening; else null (nothing is sent).
    CAudioInterfaceClient* listeningClient();
    // The held default to the audio side, when listening and one is held.
    void sendDefaultPreset();

    CTarget<CAudioInterfaceClient*> interfaceClient_;
    uint32_t listenId_ = kNotListening;
    std::unique_ptr<CAudioPreset> defaultPreset_;
    bool hasDefault_ = false;
    // The default preset's record in the local and in the global store.
    CPluginControlDefPresetListener defPresetListener_;
    CPluginControlDefPresetListener globalDefPresetListener_;
};

} // namespace zel
