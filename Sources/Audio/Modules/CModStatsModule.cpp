/*
 * Reaches the audio environment through the process context and supplies the rate, time and source
 * values that measuring modules need, with fixed fallbacks for rate and time.
 */
#include "Audio/Modules/CModStatsModule.h"

#include "Audio/Env/CAudioEnv.h"
#include "Audio/Processes/CAudioProcessContext.h"

#include <mutex>

namespace zel {

CAudioEnv* CModStatsModule::env() const
{
    return context != nullptr ? context->env : nullptr;
}

double CModStatsModule::vizRate() const
{
    const CAudioEnv* e = env();
    return e != nullptr ? e->getVizRate() : CAudioEnv::kDefaultVizRate;
}

double CModStatsModule::blockTime() const
{
    CAudioEnv* e = env();
    if (e == nullptr)
        return 0.0;
    std::lock_guard<CSpinLock> hold(e->lock());
    return e->getChunkEndTimeLocked();
}

CVizSource CModStatsModule::vizSource() const
{
    // Without the test, the cast would turn channel -1 into 4294967295.
    return {channel >= 0 ? uint32_t(channel) : 0u, group, element};
}

} // namespace zel
