#pragma once
// Main thread only.
//
// The second level of every view: its view states and their commands, kept
// in a state record made on first use. So far the level holds the record's
// place, the clock states and morphs read, and the state events, which do
// nothing until view states are declared.

#include "UI/Views/CViewBasePlacement.h"

namespace zel {

class CViewBaseState : public CViewBasePlacement {
public:
    CViewBaseState() = default;
    ~CViewBaseState() override = default;

    // --- virtual operations after those of CViewBasePlacement, in this order
    // Seconds; the base has no clock and answers 0.
    virtual double getCurrentTime();
    virtual CError* onSetState(CAttrMap& args);
    virtual CError* onTimer();
    virtual CError* onUnsetState(CAttrMap& args);

    static void bindClass(CClassInfo& info)
    {
        CViewBasePlacement::bindClass(info);
        ZEL_BIND_EVENT_ARGS(info, CViewBaseState, "set-state", onSetState);
        ZEL_BIND_EVENT(info, CViewBaseState, "timer", onTimer);
        ZEL_BIND_EVENT_ARGS(info, CViewBaseState, "unset-state", onUnsetState);
    }

    // The colour state of the view's base look; empty without states.
    const CString& getBaseColorState() const { return CString::empty(); }
};

} // namespace zel
