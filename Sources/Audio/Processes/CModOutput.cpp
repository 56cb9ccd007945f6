/*
 * Passes the input latency to an audio environment on format changes; an environment set here wins
 * over the context's.
 */
#include "Audio/Processes/CModOutput.h"

#include "Audio/Env/CAudioEnv.h"
#include "Audio/Processes/CAudioProcessContext.h"

namespace zel {

void CModOutput::update()
{
    CAudioEnv* env = env_ != nullptr ? env_ : getContext() != nullptr ? getContext()->env : nullptr;
    if (isFormatChanged() && env != nullptr)
        env->setLatency(getInputLatency());
}

} // namespace zel
