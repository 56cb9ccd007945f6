#pragma once
// Thread that builds the graph (takes the collector's locks).
//
// Binds a parameter that a container, stack or multiband process names
// itself (a state, stack or band parameter): the collector's runtime
// parameter of that name (after remapping), created when missing, with the
// definition it was given by its owner's process; a parameter that nobody
// defined gives empty values.

#include "Audio/Processes/CAudioProcessBase.h"

namespace zel {

void bindNamedParam(CAudioProcessBase& process, const CString& fullName, const CAudioProcessBase::CParamSlot& slot,
                    CAudioProcessBase::EParamReach groups, CAudioProcessBase::EParamReach elements);

} // namespace zel
