#pragma once
// Configured once while the shared tree loads (main thread); read-only
// afterwards, shared by every instance without a lock.
//
// "audio:process-link": a child of a container definition connecting an
// output port of one child (or an input port of the container, "*") to an
// input port of another child (or the container's output, "*").
//
//   <audio:process-link src="modPostDownsampler" dst="modMeterIODiff/1"
//                       state-id="-1" bypass-state-id="1"/>
//
// "src" / "dst": a child's short name or "*", optionally "/" and a port
// number (decimal or hexadecimal; none = port 0). "state-id": the link state
// value the link waits for (-1 = always a candidate). "bypass-state-id":
// blank-separated bypass states that take the link out while one is on.

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace zel {

class CAudioProcessLinkDef : public CObject {
public:
    static constexpr int32_t kNoState = -1;

    CAudioProcessLinkDef();
    ~CAudioProcessLinkDef() override;

    // Creator-table record: {"audio:process-link", &CAudioProcessLinkDef::create, &CObject::bindClass}
    static CObject* create() { return new CAudioProcessLinkDef(); }

    CError* init() override;

    int32_t getStateId() const { return stateId_; }
    const CArray<int32_t, 16>& getBypassStateIds() const { return bypassStateIds_; }
    const CString& getSource() const { return source_; }
    int32_t getSourcePort() const { return sourcePort_; }
    const CString& getDestination() const { return destination_; }
    int32_t getDestinationPort() const { return destinationPort_; }

private:
    enum class EEnd {
        Source,
        Destination,
    };
    // Splits "name/port" into the fields of one end.
    CError* parseEnd(EEnd end, const CString& text, CString& name, int32_t& port) const;

    int32_t stateId_ = kNoState;
    CArray<int32_t, 16> bypassStateIds_;
    CString source_;
    int32_t sourcePort_ = 0;
    CString destination_;
    int32_t destinationPort_ = 0;
};

} // namespace zel
