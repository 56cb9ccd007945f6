// The sequence's chain crossfades: two bridges around the stages that come
// or go, meeting where the changed end joins the rest of the chain.
#include "Audio/Processes/CModBridge.h"
#include "Audio/Processes/CModProcessSeq.h"

#include <algorithm>

namespace zel {

void CModProcessSeq::update()
{
    if (junctionOver_ != 0)
        endJunction();
}

void CModProcessSeq::prepareBridges()
{
    bridges_.prepare(*this);
}

bool CModProcessSeq::beginJunction(EJunction kind, int32_t first, int32_t count, int32_t factor)
{
    if (!bridges_.isPrepared() || junction_.active || count <= 0)
        return false;
    for (int32_t i = first; i < first + count; ++i)
        if (stages_[i].process == nullptr)
            return false;
    CJunction j;
    j.active = true;
    j.increase = kind == EJunction::kAppend || kind == EJunction::kPrepend;
    const bool outputSide = kind == EJunction::kAppend || kind == EJunction::kDropEnd;
    // The changed stages and their neighbours on the unchanged side.
    CAudioProcessBase* firstChanged = stages_[first].process;
    CAudioProcessBase* lastChanged = stages_[first + count - 1].process;
    CAudioProcessBase* kept = outputSide ? liveBefore(first) : liveFrom(first + count);
    using EAdapt = CModBridge::EAdapt;
    EAdapt adapt = EAdapt::kDecimate;
    if (outputSide) {
        // kept -> changed -> targets; the bridges meet at the targets.
        j.cutFrom = lastChanged;
        j.cutTo = nullptr;
        j.oldFrom = j.increase ? kept : lastChanged;
        j.newFrom = j.increase ? lastChanged : kept;
        j.oldTo = j.newTo = nullptr;
        j.split = getStageCount();
        adapt = j.increase ? EAdapt::kExtrapolate : EAdapt::kDecimate;
    } else if (j.increase) {
        // input -> new stages -> kept: the bridges meet at the kept chain.
        j.cutFrom = lastChanged;
        j.cutTo = kept;
        j.oldFrom = nullptr;
        j.newFrom = lastChanged;
        j.oldTo = j.newTo = kept;
        j.split = first + count;
    } else {
        // input -> old stages -> kept: the old bridge raises the rate back
        // for the old stages, whose output meets the new bridge's at the
        // kept chain.
        j.cutFrom = nullptr;
        j.cutTo = firstChanged;
        j.oldFrom = j.newFrom = nullptr;
        j.oldTo = firstChanged;
        j.newTo = kept;
        j.oldAtStart = true;
        j.oldEnd = lastChanged;
        j.split = first + count;
        adapt = EAdapt::kExtrapolate;
    }
    if (!j.increase) {
        j.removeFirst = first;
        j.removeCount = count;
    }
    CModBridge* oldBridge = bridges_.oldBridge();
    CModBridge* newBridge = bridges_.newBridge();
    bridges_.start(int32_t(adapt), factor, j.increase);
    link(j.oldFrom, oldBridge);
    link(oldBridge, j.oldTo);
    link(j.newFrom, newBridge);
    link(newBridge, j.newTo);
    unlink(j.cutFrom, j.cutTo);
    junction_ = j;
    junctionOver_ = 0;
    if (!j.increase) // the old stages are warm: the fade starts at once
        armTimedFlag(&junctionOver_, kCrossfadeSeconds);
    return true;
}

void CModProcessSeq::endJunction()
{
    if (!junction_.active)
        return;
    const CJunction j = junction_;
    junction_ = {};
    junctionOver_ = 0;
    link(j.cutFrom, j.cutTo);
    unlink(bridges_.newBridge(), j.newTo);
    unlink(j.newFrom, bridges_.newBridge());
    unlink(bridges_.oldBridge(), j.oldTo);
    unlink(j.oldFrom, bridges_.oldBridge());
    bridges_.disconnect();
    for (int32_t i = j.removeFirst + j.removeCount - 1; i >= j.removeFirst; --i)
        removeStage(i);
}

int32_t CModProcessSeq::latencyOf(const CAudioProcessBase* from) const
{
    if (from == nullptr)
        return getInputLatency();
    int32_t latency = 0;
    for (int32_t k = 0; k < from->getOutputChannelCount(); ++k)
        latency = std::max(latency, from->outputChannels()[k].latency);
    return latency;
}

void CModProcessSeq::runJunction()
{
    const CJunction& j = junction_;
    if (j.oldAtStart)
        bridges_.oldBridge()->process();
    for (int32_t i = 0; i < j.split; ++i)
        if (stages_[i].process != nullptr)
            stages_[i].process->process();
    const double seconds = bridges_.settle(j.oldAtStart ? latencyOf(j.oldEnd) : -1);
    if (seconds >= 0.0)
        armTimedFlag(&junctionOver_, seconds);
    if (!j.oldAtStart)
        bridges_.oldBridge()->process();
    bridges_.newBridge()->process();
    for (int32_t i = j.split; i < stages_.count(); ++i)
        if (stages_[i].process != nullptr)
            stages_[i].process->process();
}

} // namespace zel
