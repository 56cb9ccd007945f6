#pragma once
// Runs on the thread that runs the graph; no lock. A block without a change
// of the input format or of the two band parameters costs the gathering and
// one `process` call per sub-process; `update` after such a change creates,
// wires and destroys sub-processes there, with their parameter bindings.
//
// A multiband process ("is-multiband"): splits its input into bands with
// crossover processes and runs one band process (a plain instance of its own
// definition, made with index = band) per band; the band processes' outputs
// add up at the targets. The number of bands comes from
// "multiband-count-param", the crossovers from the elements of
// "multiband-freq-param" (ascending, below half the sample rate). Crossovers:
// "multiband-lp" (required), "multiband-hp" (optional: with it the bands form
// a cascade, band k taking what the high-pass of band k-1 left), and
// "multiband-pre" (optional, after the low-pass). Ports listed in
// "multiband-pt-ports" reach every band process unfiltered.
//
// When the band count or the set of input ports changes, the bands are built
// anew; a sub-process that cannot be created is logged and its path left out.

#include "Audio/Processes/CAudioProcessBase.h"
#include "Core/CArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace zel {

class CAudioProcessMB : public CAudioProcessBase {
public:
    static constexpr int32_t kMaxBands = 64;

    CAudioProcessMB();
    ~CAudioProcessMB() override;

    CError* init() override;
    void reset() override;
    void update() override;
    void process() override;
    void disconnect() override;

    int32_t getBandCount() const { return bands_.count(); }
    const CArray<int32_t, 8>& passThroughPorts() const { return passThrough_; }
    int32_t getRunCount() const { return runList_.count(); }
    CAudioProcessBase* runAt(int32_t i) const { return runList_[i]; }
    // Band b's crossover processes of port p, or null.
    CAudioProcessBase* lowPassAt(int32_t band, int32_t port) const;
    CAudioProcessBase* highPassAt(int32_t band, int32_t port) const;
    CAudioProcessBase* bandProcessAt(int32_t band) const { return bands_[band]->process; }

    // The number of bands for a requested count and the crossover
    // frequencies at a sample rate.
    static int32_t countBands(int32_t requested, const double* frequencies, int32_t count, double sampleRate);

private:
    struct CForward {
        int32_t port;
        CAudioProcessBase* target;
        int32_t targetPort;
    };
    struct CBand {
        CAudioProcessBase* process = nullptr;  // owned
        CArray<CAudioProcessBase*, 8> lowPass;  // owned, per port id
        CArray<CAudioProcessBase*, 8> highPass; // owned, per port id
        CArray<CAudioProcessBase*, 8> pre;      // owned, per port id
    };

    int32_t requestedBands() const;
    bool isPassThrough(int32_t port) const;
    CAudioProcessBase* createPart(const CAudioProcessDefBase* definition, const CString& name, int32_t band);
    void buildBands(int32_t count);
    void wirePort(int32_t band, int32_t port, bool last);
    void forward(int32_t port, CAudioProcessBase* target, int32_t targetPort);
    static void feed(CAudioProcessBase* from, CAudioProcessBase* to, int32_t port);
    void destroyBands();
    void rebuildRunList();

    const CAudioParamStorage* freqValues_ = nullptr;
    uint32_t freqChanged_ = 0;
    const CAudioParamStorage* countValues_ = nullptr;
    uint32_t countChanged_ = 0;
    CString lowPassName_;
    CString highPassName_;
    CString preName_;
    CString bandName_;
    const CAudioProcessDefBase* preDef_ = nullptr;
    const CAudioProcessDefBase* lowPassDef_ = nullptr;
    const CAudioProcessDefBase* highPassDef_ = nullptr;
    CArray<int32_t, 8> passThrough_;
    CArray<uint8_t, 64> portMap_;
    CArray<CBand*, 8> bands_; // owned
    CArray<CForward, 8> forwards_;
    CArray<CAudioProcessBase*, 8> runList_;
};

} // namespace zel
