#pragma once
// Main thread only.
//
// What receives visualisation records from the visualisation exchange
// (CVizExchange::addListener): the level meters' listeners. A listener may
// add or remove listeners, itself included, from inside either call.

#include "Core/CCheckedObject.h"

namespace zel {

class CAudioVizData;
class CString;

class CVizListener : public CCheckedObject {
public:
    ~CVizListener() override = default;

    // The listener's data stopped: no record for the exchange's silence
    // limit of ticks after the last one.
    virtual void onVizInactive() = 0;
    // One record of the visualisation `name`; valid only during the call.
    virtual void onVizData(const CString& name, const CAudioVizData& record) = 0;
};

} // namespace zel
