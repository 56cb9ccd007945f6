#pragma once
// What the runtime parameters and the parameter collector call on a
// parameter registry. The registry ("audio:param-registry") implements it
// beside its object bases; the collector keeps its registries through it,
// and a parameter reaches its selector registry and the registries that list
// it through it.
//
// Threads: `offerParam` and the readers run on the main thread under the
// collector's mutex, `applyInitialProgram` on the main thread after the
// collector released it; `onSelectorChange` runs inside the selector
// parameter's change, on the thread that made it.

#include <cstdint>

namespace zel {

class CAudioParam;
class CString;
struct CAudioParamChange;
struct CAudioParamChangeOptions;

class CAudioParamRegistryHooks {
public:
    // Claims the parameter when its full name is longer than the hierarchy
    // prefix and begins with it; true when claimed.
    virtual bool offerParam(const CString& fullName, CAudioParam* param) = 0;
    // Enumerated registries are offered a parameter first, and the first
    // that claims it keeps it alone.
    virtual bool isEnumeratedRegistry() const = 0;
    // The length of the hierarchy prefix: longer prefixes are asked first.
    virtual uint32_t hierarchyPrefixLength() const = 0;
    // The registry object's "full-name".
    virtual const CString& registryFullName() const = 0;
    // The activation step, once per instance (the collector's `activate`).
    virtual void applyInitialProgram() = 0;
    // A parameter whose definition names this registry as "param-registry"
    // changed: apply the preset its new value selects.
    virtual void onSelectorChange(const CAudioParamChange& change, const CAudioParamChangeOptions& options) = 0;
    // The string parameter that shows the registry's preset name, or null.
    virtual CAudioParam* presetNameParam() const = 0;
    // "is-global-param-storable": global parameters count as storable.
    virtual bool isGlobalParamStorable() const = 0;

protected:
    ~CAudioParamRegistryHooks() = default;
};

} // namespace zel
