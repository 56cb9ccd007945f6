#pragma once
// The interface query of a test host's plug frame, which answers its run
// loop too (as hosts' frames do) unless `runLoop` is null. Uncounted, like
// the test hosts' objects.

#include <pluginterfaces/gui/iplugview.h>

namespace zel::test {

inline Steinberg::tresult queryPlugFrame(const Steinberg::TUID iid, void** obj, Steinberg::IPlugFrame* frame,
                                         Steinberg::Linux::IRunLoop* runLoop)
{
    if (runLoop != nullptr && Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::Linux::IRunLoop::iid)) {
        *obj = runLoop;
        return Steinberg::kResultOk;
    }
    if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::IPlugFrame::iid) ||
        Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid)) {
        *obj = frame;
        return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
}

} // namespace zel::test
