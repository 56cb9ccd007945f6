#pragma once
// The host's program-change parameter "Program" (id 999) over the master
// registry's program list: program k of n is the normalized value k / (n - 1);
// a value selects the program at value x (n - 1), rounded half away from
// zero. Its texts are the program names without their group prefix; texts
// are not parsed. A list of one program has no steps and the value 0.
//
// Threads: main thread only (program changes reach the instance only through
// the controller side; automation of it is ignored).

#include <public.sdk/source/vst/vstparameters.h>

#include <cstdint>

namespace zel {

class CAudioParamRegistry;
class CAudioWrapper;

class CAudioWrapperVST3ProgramParameter : public Steinberg::Vst::Parameter {
public:
    static constexpr Steinberg::Vst::ParamID kId = 999;

    // Reads the program count once; `wrapper` is the cause of the switches
    // (so that the wrapper does not report them back to the host).
    CAudioWrapperVST3ProgramParameter(CAudioParamRegistry* registry, CAudioWrapper* wrapper);

    void changed(Steinberg::int32 message) override;
    void toString(Steinberg::Vst::ParamValue normalized, Steinberg::Vst::String128 text) const override;
    bool fromString(const Steinberg::Vst::TChar* text, Steinberg::Vst::ParamValue& normalized) const override;
    Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue normalized) const override;
    Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue plain) const override;

    int32_t getProgramCount() const { return programCount_; }
    // The program a normalized value selects.
    int32_t programOf(double normalized) const;
    // Takes the registry's current program as the value, notifying nobody.
    void storeCurrentProgram();

    OBJ_METHODS(CAudioWrapperVST3ProgramParameter, Parameter)

private:
    int32_t programCount_;
    CAudioParamRegistry* registry_; // not owned
    CAudioWrapper* wrapper_;        // not owned
};

} // namespace zel
