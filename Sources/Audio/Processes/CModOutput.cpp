#include "Audio/Processes/CModOutput.h"

#include "Audio/CAudioEnv.h"

namespace zel {

void CModOutput::update()
{
    if (isFormatChanged() && env_ != nullptr)
        env_->setLatency(getInputLatency());
}

} // namespace zel
