#pragma once
// Main thread only: called from the interface client's message handlers.
//
// What an editor object that follows one audio parameter through the
// interface client implements (`CParamInterfaceClient::listenParam`): the
// parameter's description when the listen starts or the whole layout
// changes, and every change of its values.

#include "Core/CCheckedObject.h"

namespace zel {

class CError;
class CParamMessageReader;
struct CAudioParamChange;

class CParamInterfaceParamListener : public CCheckedObject {
public:
    // Reads the description section of "update-param-info" from the reader,
    // exactly [u32 has-description][description (CAudioParamInfo stream form)
    // when has-description is not 0], and keeps it; on has-description 0 it
    // drops its description and the values it keeps. Must not read past the
    // section: the client reads on after it.
    virtual CError* paramInfoReceived(CParamMessageReader& reader) = 0;
    // Values of the parameter changed; applied when the record's layout
    // matches the kept description.
    virtual void paramChangeReceived(const CAudioParamChange& change) = 0;
};

} // namespace zel
