#pragma once
// Main thread only: called from the interface client.
//
// What an editor object that follows one parameter registry (preset lists,
// the preset manager, the plug-in control) implements
// (`CParamInterfaceClient::listenRegistry`).

#include "Core/CCheckedObject.h"

#include <cstdint>

namespace zel {

class CAudioPreset;
class CAudioPresetBank;
class CError;
class CString;
class CStringArray;

class CParamInterfaceRegistryListener : public CCheckedObject {
public:
    // Right after "listen-registry" was handed to the connector; the listen
    // id is already in the caller's variable. Requests may be sent from here.
    virtual void registryListenStarted() = 0;
    // The registry's program list: the factory presets (`factory`, current
    // -1) or the session programs with the current index (-1: none).
    virtual void registryUpdated(bool factory, const CString& registryId, const CStringArray& names,
                                 int32_t current);
    // The answer of a preset request; the preset is a temporary.
    virtual CError* presetDataReceived(uint32_t requestId, const CAudioPreset& preset);
    // The answer of a bank request; the bank is a temporary.
    virtual CError* bankDataReceived(uint32_t requestId, const CAudioPresetBank& bank);
};

} // namespace zel
