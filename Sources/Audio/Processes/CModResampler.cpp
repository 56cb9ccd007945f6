/*
 * Keeps a chain of rate-changer and filter stages as long as two parameters ask for. Each update
 * turns them into a stage count, and resize adds or drops pairs until the chain matches, fading
 * through a junction of the base class once audio has run. The stage definitions must be resolved
 * by init first, since an update without a changer builds nothing. Taking the whole chain out uses
 * the same junctions.
 */
#include "Audio/Processes/CModResampler.h"

#include "Audio/Modules/CModFilterGenDef.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Processes/CModProcessSwitch.h"
#include "Core/CError.h"
#include "Core/CString.h"

#include <algorithm>
#include <cstdlib>

namespace zel {

CModResampler::CModResampler() : CModProcessSeq(true) {}

int32_t CModResampler::stageCount(int32_t mode, int32_t hostMode)
{
    // Mode 3 with host mode 0 gives 2 pairs, so 4 stages; with host mode -1 the mode is ignored
    // and 1 pair remains. The 64-bit arithmetic keeps the subtraction and the absolute value from
    // overflowing at the lowest 32-bit values.
    const int64_t pairs = mode != 0 && hostMode >= 0 ? int64_t(mode) - 1 : std::abs(int64_t(hostMode));
    return int32_t(2 * std::clamp<int64_t>(pairs, 0, kMaxPairs));
}

CError* CModResampler::init()
{
    if (CError* err = CAudioProcessBase::init())
        return CError::add(err, ZEL_HERE);
    // The lookups only read the shared tree; the typed lookup is not const.
    auto* definition = const_cast<CAudioProcessDefBase*>(getDefinition());
    if (definition == nullptr)
        return nullptr;
    upsampler_ = definition->getAttrBool(CString("is-upsampler"));
    const struct {
        const CAudioProcessDefBase** slot;
        const char* path;
    } lookups[] = {
        {&changer_, upsampler_ ? kInterpolatorPath : kDecimatorPath},
        {&upSteep_, kUpSteepPath},
        {&downSteep_, kDownSteepPath},
        {&soft_, kSoftPath},
    };
    for (const auto& lookup : lookups) {
        CAudioProcessDefBase* found = nullptr;
        if (CError* err = definition->findObjectChecked(found, CString(lookup.path)))
            return CError::add(err, ZEL_HERE);
        *lookup.slot = found;
    }
    prepareBridges();
    bindParamByIndex(0, {&modeValues_, &modeChanged_});
    bindParamByIndex(1, {&hostModeValues_, &hostModeChanged_});
    return nullptr;
}

int32_t CModResampler::readRounded(const CAudioParamStorage* values, int32_t fallback)
{
    if (values == nullptr || !values->isLayoutValid() || (values->groupCount() == 0 && values->defaultVectorCount() == 0))
        return fallback;
    return roundedIndex(values->value(0, 0, 0));
}

void CModResampler::update()
{
    CModProcessSeq::update();
    modeChanged_ = 0;
    hostModeChanged_ = 0;
    // Returning with the change flags cleared loses nothing: a later update reads both values
    // afresh and compares the result with the real stage count.
    if (changer_ == nullptr || isCrossfading())
        return; // init failed, or the change waits for the crossfade's end (a timed flag)
    const int32_t hostMode = readRounded(hostModeValues_, CModResamplerDef::kHostModeDefault);
    const int32_t mode = readRounded(modeValues_, CModResamplerDef::kModeDefault);
    resize(stageCount(mode, hostMode), hasRun() || enteringFromBypass_);
    enteringFromBypass_ = false;
}

void CModResampler::resize(int32_t target, bool smooth)
{
    const int32_t count = getStageCount();
    if (target == count)
        return;
    // Each pair doubles the rate: going from 2 to 6 stages adds two pairs, so the factor is 4.
    const int32_t factor = 1 << (std::abs(target - count) / 2);
    if (target > count) {
        while (getStageCount() < target)
            addPair();
        if (smooth)
            beginJunction(upsampler_ ? EJunction::kAppend : EJunction::kPrepend, upsampler_ ? count : 0,
                          target - count, factor);
        return;
    }
    // An upsampler going from 6 stages to 2 fades out the 4 from position 2 on. If no junction
    // starts, control falls through and removes them at once.
    if (smooth && beginJunction(upsampler_ ? EJunction::kDropEnd : EJunction::kDropStart, upsampler_ ? target : 0,
                                count - target, factor))
        return; // the stages go when the crossfade ends
    while (getStageCount() > target)
        removeStage(upsampler_ ? getStageCount() - 1 : 0);
}

// Taken out, the chain fades to the plain input; put back (a new process),
// the first build fades in.
double CModResampler::beginBypassFade(EBypassFade direction)
{
    if (direction == EBypassFade::kIn) {
        // Only noted here: the next update that gets past its guard builds the stages with a fade
        // although nothing has run yet.
        enteringFromBypass_ = !hasRun();
        return kCrossfadeSeconds;
    }
    // Stages that are fading out still count until their crossfade ends, so it is ended before the
    // count is read.
    endJunction();
    const int32_t count = getStageCount();
    if (count == 0 || !hasRun())
        return 0.0;
    if (!beginJunction(upsampler_ ? EJunction::kDropEnd : EJunction::kDropStart, 0, count, 1 << (count / 2)))
        return 0.0;
    return kCrossfadeSeconds;
}

void CModResampler::addPair()
{
    // An empty chain means that this is the base-rate pair, which gets the steep filter. The
    // downsampler inserts the changer and then the filter at 0, so the filter ends up in front and
    // its index stays 0.
    const int32_t k = getStageCount();
    int32_t filter = 0;
    if (upsampler_) {
        insertStage(k, kUpChangerName, changer_, kOwnElement);
        filter = getStageCount();
        insertStage(filter, kFilterName, k == 0 ? upSteep_ : soft_, kOwnElement);
    } else {
        insertStage(0, kDownChangerName, changer_, kOwnElement);
        insertStage(0, kFilterName, k == 0 ? downSteep_ : soft_, kOwnElement);
    }
    // A change of the phase mode swaps the filter switch's child (half-band
    // IIR or linear-phase FIR): crossfaded, since both differ in latency.
    if (auto* stage = dynamic_cast<CModProcessSwitch*>(stageAt(filter)))
        stage->setBridgedCrossfade();
}

} // namespace zel
