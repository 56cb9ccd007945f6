#pragma once
// Where the audio interface client (CAudioInterfaceClient) hands the
// visualisation messages it does not read itself: the editor's
// visualisation exchange implements it, attaches itself to the client with
// `setVizProcessor` when it initialises and detaches (null) when it is torn
// down.
//
// Main thread only: called from the client's handlers, which run in the
// client connector's drain under the client's message mutex.

#include "Core/CCheckedObject.h"

namespace zel {

class CError;
class CParamMessageReader;

class CAudioInterfaceVizProcessor : public CCheckedObject {
public:
    ~CAudioInterfaceVizProcessor() override = default;

    // The audio side started or stopped processing.
    virtual void vizStart() = 0;
    virtual void vizStop() = 0;
    // The audio side asks its clients to drop the visualisation state they
    // hold.
    virtual void vizClear() = 0;
    // Read the whole payload of "viz-data" ([f64 block time], groups [u32 n
    // >= 1][string slot name][n frames], [u32 0]) or of "export-slot-names"
    // ([u32 n][n x ([u32 table slot][string name])]) from the client's
    // payload reader, which is positioned after the message name.
    virtual CError* vizDataReceived(CParamMessageReader& payload) = 0;
    virtual CError* exportSlotNamesReceived(CParamMessageReader& payload) = 0;
};

} // namespace zel
