/*
 * Chooses the frame rate of a period clock and restarts its countdown: configure only stores the
 * rate, so reset has to follow before a fixed rate changes the period.
 */
#include "Audio/Modules/CStatsPeriod.h"

#include "Core/CString.h"

namespace zel {

void CStatsPeriod::configure(const CString& fpsText, double envVizRate)
{
    fixed_ = !fpsText.isEmpty();
    if (!fixed_) {
        fps_ = envVizRate;
        return;
    }
    bool parsed = false;
    const double value = fpsText.toDouble(&parsed);
    fps_ = parsed ? value : kUnparsableFps;
}

void CStatsPeriod::reset(double sampleRate, double startTime)
{
    sampleRate_ = sampleRate;
    period_ = periodSamples(sampleRate_, fps_);
    countdown_ = period_;
    time_ = startTime;
}

} // namespace zel
