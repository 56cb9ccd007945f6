/*
 * Creates, arms, schedules and unlinks the two bridges that fade an old processing chain out and a
 * new one in. `prepare` has to come first, since `start`, `settle` and `disconnect` use both
 * bridges without a check. A crossfade then begins with `start`, which either schedules the fade
 * at once or, with `warm`, leaves `settled_` false so that the first `settle` works out the hold
 * from the latencies.
 */
#include "Audio/Processes/CBridgePair.h"

#include "Audio/Processes/CAudioProcessBase.h"
#include "Audio/Processes/CModBridge.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"

#include <algorithm>

namespace zel {

CBridgePair::~CBridgePair()
{
    // `configure` was given pointers to the names, so the bridges go before them.
    delete old_;
    delete new_;
    poolDelete(oldName_);
    poolDelete(newName_);
}

void CBridgePair::prepare(const CAudioProcessBase& owner)
{
    if (old_ != nullptr)
        return;
    const CString own = owner.getPath() != nullptr ? CString::concat(*owner.getPath(), ".") : CString();
    oldName_ = poolNew<CString>(CString::concat(own, "bridgeOld"));
    newName_ = poolNew<CString>(CString::concat(own, "bridgeNew"));
    CAudioProcessBase::CSetup setup;
    setup.context = owner.getContext();
    setup.poolSet = owner.getPoolSet();
    setup.pool = owner.getPool();
    setup.groupIndex = owner.getGroupIndex();
    setup.elementIndex = owner.getElementIndex();
    old_ = new CModBridge();
    setup.path = oldName_;
    old_->configure(setup);
    new_ = new CModBridge();
    setup.path = newName_;
    new_->configure(setup);
}

void CBridgePair::start(int32_t oldAdapt, int32_t factor, bool warm)
{
    old_->start(CModBridge::EAdapt(oldAdapt), factor, CModBridge::EWeight::kFadeOut);
    new_->start(CModBridge::EAdapt::kNone, 1, CModBridge::EWeight::kFadeIn);
    warm_ = warm;
    settled_ = !warm;
    if (!warm) {
        old_->schedule(0.0, kCrossfadeSeconds);
        new_->schedule(0.0, kCrossfadeSeconds);
    }
}

double CBridgePair::settle(int32_t oldLatency)
{
    const bool oldMeets = oldLatency < 0;
    const int32_t before = oldMeets ? old_->ownLatency(old_->arrivingLatency()) : oldLatency;
    const int32_t after = new_->arrivingLatency();
    const int32_t meeting = std::max(before, after);
    new_->setReportedLatency(meeting);
    if (oldMeets)
        old_->setReportedLatency(meeting);
    if (settled_)
        return -1.0;
    settled_ = true;
    const double rate = new_->arrivingRate();
    // A new path no later than the old one adds nothing. With 100 samples before, 580 after and
    // 48000 Hz, 10 ms are added, the hold is 23 ms and the call returns 0.038.
    const double added = rate > 0.0 ? double(std::max(after - before, 0)) / rate : 0.0;
    const double hold = 2.0 * added + kWarmSeconds;
    old_->schedule(hold, kCrossfadeSeconds);
    new_->schedule(hold, kCrossfadeSeconds);
    return hold + kCrossfadeSeconds;
}

void CBridgePair::disconnect()
{
    old_->disconnect();
    new_->disconnect();
}

} // namespace zel
