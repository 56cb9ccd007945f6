/*
 * Keeps an ordered list of stages wired into one chain and runs them in that order. Inserting or
 * removing a stage relinks its nearest neighbours that have a process, where null stands for the
 * sequence's own input or its targets. While a crossfade is active, process() hands the block to
 * runJunction() instead of the plain loop. Destruction, reset and disconnect end the crossfade
 * first, because the junction holds plain pointers to stages and their indices.
 */
#include "Audio/Processes/CModProcessSeq.h"

#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"

namespace zel {

CModProcessSeq::CModProcessSeq(bool numbering) : numbering_(numbering)
{
    setHasOwnConnections(false);
}

CModProcessSeq::~CModProcessSeq()
{
    if (junction_.active)
        endJunction();
    deleteStages(0);
}

CAudioProcessBase* CModProcessSeq::liveBefore(int32_t index) const
{
    for (int32_t i = index - 1; i >= 0; --i)
        if (stages_[i].process != nullptr)
            return stages_[i].process;
    return nullptr;
}

CAudioProcessBase* CModProcessSeq::liveFrom(int32_t index) const
{
    for (int32_t i = index; i < stages_.count(); ++i)
        if (stages_[i].process != nullptr)
            return stages_[i].process;
    return nullptr;
}

// With both ends null there is nothing to wire, which is the case when the only stage comes or
// goes.
void CModProcessSeq::link(CAudioProcessBase* from, CAudioProcessBase* to)
{
    if (from == nullptr && to != nullptr)
        addPortForward(0, to, 0);
    else if (from != nullptr && to == nullptr)
        addOutputChild(from);
    else if (from != nullptr)
        from->connectOutput(to, 0, 0);
}

void CModProcessSeq::unlink(CAudioProcessBase* from, CAudioProcessBase* to)
{
    if (from == nullptr && to != nullptr)
        removePortForward(0, to, 0);
    else if (from != nullptr && to == nullptr)
        removeOutputChild(from);
    else if (from != nullptr)
        from->disconnectOutput(to, 0, 0);
}

// The new links are made before the old one goes, so that the targets never
// fall back to the sequence's input in between.
void CModProcessSeq::insertStage(int32_t index, const char* name, const CAudioProcessDefBase* definition,
                                 int32_t element)
{
    CAudioProcessBase* before = liveBefore(index);
    CAudioProcessBase* after = liveFrom(index);

    CString full = getPath() != nullptr ? CString::concat(*getPath(), ".") : CString();
    full = CString::concat(full, name);
    // The counter moves on even if creation fails below, so a number is not handed out twice.
    if (numbering_)
        full = CString::concat(full, CString::fromInt(counter_++));
    // The name is allocated on its own so that its address survives when the array shifts its
    // stages.
    stages_.insertAt(index, {poolNew<CString>(full), nullptr});
    CStage& stage = stages_[index];

    const uint32_t elementIndex = element == kOwnElement ? getElementIndex() : uint32_t(element);
    if (CError* err = definition->createProcess(stage.process, *stage.name, getContext(), getGroupIndex(),
                                                elementIndex, getPool(), {})) {
        CError::logAndRelease(CError::add(err, ZEL_HERE, *stage.name));
        delete stage.process;
        stage.process = nullptr;
    }
    if (stage.process == nullptr)
        return; // the neighbours stay linked to each other
    link(before, stage.process);
    link(stage.process, after);
    unlink(before, after);
}

// Works on a copy of the stage entry. The neighbours are joined before the stage is unlinked, and
// the name is freed after the process, which keeps a pointer to it.
void CModProcessSeq::removeStage(int32_t index)
{
    CStage stage = stages_[index];
    if (stage.process != nullptr) {
        CAudioProcessBase* before = liveBefore(index);
        CAudioProcessBase* after = liveFrom(index + 1);
        link(before, after);
        unlink(before, stage.process);
        unlink(stage.process, after);
        stage.process->disconnect();
        delete stage.process;
    }
    poolDelete(stage.name);
    stages_.removeAt(index);
}

void CModProcessSeq::deleteStages(int32_t keep)
{
    // Going from the end keeps the remaining indices valid; a negative `keep` just empties the
    // list.
    while (stages_.count() > keep && stages_.count() > 0)
        removeStage(stages_.count() - 1);
}

void CModProcessSeq::process()
{
    gatherInputs();
    releaseBuffers();
    hasRun_ = true;
    if (junction_.active) {
        runJunction();
        return;
    }
    for (const CStage& stage : stages_)
        if (stage.process != nullptr)
            stage.process->process();
}

// A reset ends a crossfade: the new chain stays.
void CModProcessSeq::reset()
{
    if (junction_.active)
        endJunction();
    CAudioProcessBase::reset();
    for (const CStage& stage : stages_)
        if (stage.process != nullptr)
            stage.process->reset();
}

void CModProcessSeq::disconnect()
{
    if (junction_.active)
        endJunction();
    for (const CStage& stage : stages_)
        if (stage.process != nullptr)
            stage.process->disconnect();
    CAudioProcessBase::disconnect();
}

} // namespace zel
