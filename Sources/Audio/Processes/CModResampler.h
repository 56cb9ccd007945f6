#pragma once
// Definition: configured once while the shared tree loads (main thread),
// read-only afterwards. Process: runs on the thread that runs the graph; no
// lock. An update with an unchanged stage count costs two parameter reads; a
// change of the oversampling factor creates or destroys stage pairs there, as
// the graph's rebuilds do.
//
// "audio:modResampler": one half of the oversampling chain, a sequence of
// rate-changer and filter stages. The upsampler (attribute "is-upsampler")
// runs interpolator, filter pairs; the downsampler filter, decimator pairs.
// The pair at the base rate uses the steep filter of its direction, the
// inner pairs the soft one. The number of stages follows "mode" (allocation
// 0: 0 Auto, 1 to 4 for 1X to 8X) and "host-mode" (allocation 1, -3 to 3):
//
//   T = 2 (mode - 1) when mode != 0 and host-mode >= 0, else 2 |host-mode|.
//
// Pairs come and go at the high-rate end only (the end of the upsampler,
// the start of the downsampler), so the base-rate pair and its filter
// states stay across changes of the factor.
//
// While audio runs, a change of the factor crossfades (CModProcessSeq): pairs
// that come start beside a bridge that carries the old chain's signal at the
// new rate, warm up on the same input and fade in over 15 ms; pairs that go
// keep running beside a bridge that carries the shortened chain and fade
// out, then they are removed. A change during a crossfade waits for its end.
// The same happens when the graph takes a resampler out of its chain (no
// oversampling left) or puts it back: it leaves with its stages fading out
// and comes in with its first pairs fading in.

#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Processes/CModProcessSeq.h"

#include <cstdint>

namespace zel {

class CAudioParamStorage;

class CModResampler : public CModProcessSeq {
public:
    // Shared definitions the stages are made from.
    static constexpr const char* kInterpolatorPath = "shared::audio.modUpsamplerInterpolator";
    static constexpr const char* kDecimatorPath = "shared::audio.modDownsamplerDecimator";
    static constexpr const char* kUpSteepPath = "shared::audio.modUpsamplerFilterSteep";
    static constexpr const char* kDownSteepPath = "shared::audio.modDownsamplerFilterSteep";
    static constexpr const char* kSoftPath = "shared::audio.modResamplerFilterSoft";
    // Stage names below the resampler's own.
    static constexpr const char* kUpChangerName = "modInterpInterp";
    static constexpr const char* kDownChangerName = "modInterpDecim";
    static constexpr const char* kFilterName = "modFilter";
    // Stage pairs at most: the product offers up to 8X (three pairs); values
    // beyond what any host or preset asks for are held at 16X.
    static constexpr int32_t kMaxPairs = 4;

    CModResampler();

    // Reads "is-upsampler", resolves the stage definitions (the first failing
    // lookup is returned) and binds "mode" and "host-mode".
    CError* init() override;
    // Rebuilds the chain to the stage count of the current parameters.
    void update() override;
    double beginBypassFade(EBypassFade direction) override;
    bool hasBypassFade() const override { return true; }

    // The stage count for a manual mode and a host mode (at most 2 kMaxPairs).
    static int32_t stageCount(int32_t mode, int32_t hostMode);
    bool isUpsampler() const { return upsampler_; }

private:
    void addPair();
    // Changes the stage count to `target`, crossfading when `smooth`.
    void resize(int32_t target, bool smooth);
    // The value at group 0, element 0 (its first default when the storage
    // has no such element), rounded half away from zero; `fallback` when
    // unbound or empty.
    static int32_t readRounded(const CAudioParamStorage* values, int32_t fallback);

    bool upsampler_ = false;
    const CAudioProcessDefBase* changer_ = nullptr;
    const CAudioProcessDefBase* upSteep_ = nullptr;
    const CAudioProcessDefBase* downSteep_ = nullptr;
    const CAudioProcessDefBase* soft_ = nullptr;
    const CAudioParamStorage* modeValues_ = nullptr;
    uint32_t modeChanged_ = 0;
    const CAudioParamStorage* hostModeValues_ = nullptr;
    uint32_t hostModeChanged_ = 0;
    bool enteringFromBypass_ = false; // the first build fades in
};

// "audio:modResampler" in the product data: makes a `CModResampler`.
class CModResamplerDef : public CAudioProcessDefBase {
public:
    static constexpr int32_t kModeDefault = 1;     // 1X
    static constexpr int32_t kHostModeDefault = 0; // the host asks for nothing

    // Creator-table record: {"audio:modResampler", &CModResamplerDef::create, &CObject::bindClass}
    static CObject* create() { return new CModResamplerDef(); }
    CAudioProcessBase* newProcess() const override { return new CModResampler(); }
};

} // namespace zel
