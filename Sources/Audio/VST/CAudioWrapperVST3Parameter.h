#pragma once
// The host's view of one host-exposed parameter (CAudioExtParam): an SDK
// parameter kept in the component's parameter container. Host values go down
// through the SDK's `setNormalized` (clamped; `changed` only for a new value),
// whose `changed` writes the value into the instance; values the instance
// reports come up through `storeFromInstance`, which notifies nobody, so they
// never return into the instance.
//
// Threads: `setNormalized` and `changed` run on the main thread (host edits)
// or the audio thread (automation events of a block); `storeFromInstance`
// on the main thread; the texts on the main thread.

#include <public.sdk/source/vst/vstparameters.h>

namespace zel {

class CAudioExtParam;

class CAudioWrapperVST3Parameter : public Steinberg::Vst::Parameter {
public:
    // Title, units, default and current value from the host-exposed
    // parameter; "Bypass" has one step and the is-bypass flag.
    explicit CAudioWrapperVST3Parameter(CAudioExtParam* param);

    void changed(Steinberg::int32 message) override;
    void toString(Steinberg::Vst::ParamValue normalized, Steinberg::Vst::String128 text) const override;
    // Never fails: an unreadable text gives the element's default.
    bool fromString(const Steinberg::Vst::TChar* text, Steinberg::Vst::ParamValue& normalized) const override;

    void storeFromInstance(double normalized);
    CAudioExtParam* getExtParam() const { return param_; }

    OBJ_METHODS(CAudioWrapperVST3Parameter, Parameter)

private:
    CAudioExtParam* param_; // the instance's, not owned
};

} // namespace zel
