#include "Audio/Processes/CModResampler.h"

#include "Audio/Modules/CModFilterGenDef.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Core/CError.h"
#include "Core/CString.h"

#include <algorithm>
#include <cstdlib>

namespace zel {

CModResampler::CModResampler() : CModProcessSeq(true) {}

int32_t CModResampler::stageCount(int32_t mode, int32_t hostMode)
{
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
    modeChanged_ = 0;
    hostModeChanged_ = 0;
    if (changer_ == nullptr)
        return; // init failed: no stage can be made
    const int32_t hostMode = readRounded(hostModeValues_, CModResamplerDef::kHostModeDefault);
    const int32_t mode = readRounded(modeValues_, CModResamplerDef::kModeDefault);
    const int32_t target = stageCount(mode, hostMode);
    while (getStageCount() > target)
        removeStage(upsampler_ ? getStageCount() - 1 : 0);
    while (getStageCount() < target)
        addPair();
}

void CModResampler::addPair()
{
    const int32_t k = getStageCount();
    if (upsampler_) {
        insertStage(k, kUpChangerName, changer_, kOwnElement);
        insertStage(getStageCount(), kFilterName, k == 0 ? upSteep_ : soft_, kOwnElement);
    } else {
        insertStage(0, kDownChangerName, changer_, kOwnElement);
        insertStage(0, kFilterName, k == 0 ? downSteep_ : soft_, kOwnElement);
    }
}

} // namespace zel
