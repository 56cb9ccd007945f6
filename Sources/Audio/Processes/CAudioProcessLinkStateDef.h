#pragma once
// Configured once while the shared tree loads (main thread); read-only
// afterwards, shared by every instance without a lock.
//
// "audio:process-link-state": a child of a container definition naming a
// parameter ("param", the full name as written, not resolved against the
// container) whose value, rounded to the nearest integer, is a state: links
// whose "state-id" equals the state of some link state are active.
//
//   <audio:process-link-state name="mode-links" param="plugin.modMain.mode"/>

#include "Core/CObject.h"
#include "Core/CString.h"

namespace zel {

class CAudioProcessLinkStateDef : public CObject {
public:
    CAudioProcessLinkStateDef();
    ~CAudioProcessLinkStateDef() override;

    // Creator-table record:
    //   {"audio:process-link-state", &CAudioProcessLinkStateDef::create, &CObject::bindClass}
    static CObject* create() { return new CAudioProcessLinkStateDef(); }

    CError* init() override;

    const CString& getParamName() const { return paramName_; }

private:
    CString paramName_;
};

} // namespace zel
