#pragma once
// Audio thread for everything but `prepare` (called where its owner is set
// up): nothing is allocated while a crossfade runs.
//
// The two bridges of a chain crossfade (CModBridge) and their schedule: the
// old path's bridge fades out while the new path's fades in. Where the new
// chain starts empty, both hold first for twice the latency the new path
// adds (the length of a linear-phase filter) plus kWarmSeconds (the settling
// of recursive filters), so that the new chain is heard only once it runs as
// if it always had. Both report the larger path's latency, so that the point
// where they meet adds them up without aligning one against the other (a
// path aligned there would start from an empty delay line): a chain of more
// latency is reported from the start, one of less when the old one is gone.

#include <cstdint>

namespace zel {

class CAudioProcessBase;
class CModBridge;
class CString;

class CBridgePair {
public:
    static constexpr double kCrossfadeSeconds = 0.015;
    static constexpr double kWarmSeconds = 0.003;

    CBridgePair() = default;
    ~CBridgePair();
    CBridgePair(const CBridgePair&) = delete;
    CBridgePair& operator=(const CBridgePair&) = delete;

    // Makes both bridges, named "<owner>.bridgeOld" and "<owner>.bridgeNew",
    // in the owner's context and pool.
    void prepare(const CAudioProcessBase& owner);
    bool isPrepared() const { return old_ != nullptr; }
    CModBridge* oldBridge() const { return old_; }
    CModBridge* newBridge() const { return new_; }

    // Arms both bridges; the old one adapts the rate by `factor`. With
    // `warm` false (the new path's stages already run) the fade starts at
    // the next block.
    void start(int32_t oldAdapt, int32_t factor, bool warm);
    // Before the bridges' block, once the paths up to them ran: the reported
    // latency (`oldLatency`: that of the old stages where they, not the old
    // bridge, meet the new path; -1 when the old bridge meets it), and on
    // the first call
    // of a warm start the schedule. Returns the seconds until the crossfade
    // is over when it was scheduled by this call, else a negative value.
    double settle(int32_t oldLatency);
    // Both bridges leave the graph (their links were removed by the owner).
    void disconnect();

private:
    CModBridge* old_ = nullptr;
    CModBridge* new_ = nullptr;
    CString* oldName_ = nullptr;
    CString* newName_ = nullptr;
    bool warm_ = false;
    bool settled_ = false;
};

} // namespace zel
