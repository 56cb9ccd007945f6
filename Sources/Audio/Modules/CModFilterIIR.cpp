/*
 * Runs one audio channel through a chain of filter stages that a generator, picked from an array
 * by index, designs from parameter values. registerParams borrows the terminal's configuration and
 * must come before init, which binds the inputs and asks for a rebuild. updateParams compares the
 * values with the last ones and, on a difference, lets the generator fill a spare list that
 * becomes the design; each stage's coefficients then reach its state through an init or update
 * operation. process hands blocks from state to state, for two matching channels at once where
 * possible. Pooled blocks are reference counted: whoever holds one releases it or hands it on.
 */
#include "Audio/Modules/CModFilterIIR.h"

#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Processes/CAudioProcessContext.h"
#include "Audio/VORUD/CDCDAWBiquad.h"
#include "Audio/VORUD/CDCDAWContext.h"
#include "Audio/VORUD/CDCDAWFirstOrder.h"
#include "Audio/VORUD/CDCDAWHalfBand.h"
#include "Core/CError.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace zel {

// --- definition and process

CAudioProcessBase* CModFilterIIRDef::newProcess() const
{
    return new CModFilterIIR();
}

CError* CModFilterIIR::init()
{
    if (CError* err = CAudioProcessTerminalBase::init())
        return CError::add(err, ZEL_HERE);
    // A definition of another type leaves config_ untouched, so a configuration given through
    // setConfig stays in force.
    if (const auto* def = dynamic_cast<const CModFilterIIRDef*>(getDefinition()))
        config_.resolve(*def, getPath(), kOwnNames, int32_t(std::size(kOwnNames)));
    return nullptr;
}

// --- the module

CModFilterIIRModule::~CModFilterIIRModule()
{
    // Members are destroyed only after this body, so states and designs are emptied by hand while
    // the context they were generated with still exists.
    dropStates();
    stages_[0].clear();
    stages_[1].clear();
    delete ownContext_;
}

void CModFilterIIRModule::registerParams()
{
    if (auto* process = dynamic_cast<CModFilterIIR*>(terminal))
        config_ = &process->config();
    bindModuleParam(kIndexId, index_);
}

void CModFilterIIRModule::bindInputs()
{
    inputSlots_.clear();
    if (config_ == nullptr)
        return;
    const int32_t n = int32_t(config_->genInputs.size());
    // The terminal gets the address of each slot's values below, so the array takes its full size
    // first; growing it later could move the slots.
    inputSlots_.resize(n);
    for (int32_t j = 0; j < n; ++j) {
        inputSlots_[j] = CModuleParamSlot();
        const int32_t id = config_->genInputs[size_t(j)].id;
        if (terminal != nullptr)
            terminal->regModuleParam(id, &inputSlots_[j].values);
        // Every input raises the one shared changed byte.
        if (id >= 0 && id < changedFlags.count())
            changedFlags[id] = &inputsChanged_;
    }
}

void CModFilterIIRModule::init()
{
    // init may run again, but the inputs are bound in the first run only. Without a config_ at
    // that moment they stay unbound.
    if (firstSetup_) {
        firstSetup_ = false;
        if (config_ != nullptr)
            config_->logMissingArray();
        bindInputs();
    }
    stages_[current_].clear();
    dropStates();
    rebuild_ = true;
}

void CModFilterIIRModule::dropStates()
{
    // A state record does not release its block when it is destroyed, so clearing the array alone
    // would leak the blocks.
    for (CStageState& s : states_)
        if (s.block != nullptr)
            CAudioBufferPool::release(s.block);
    states_.clear();
}

CDCDAWContext* CModFilterIIRModule::opContext()
{
    if (context != nullptr && context->opContext != nullptr)
        return context->opContext;
    if (ownContext_ == nullptr)
        ownContext_ = new CDCDAWContext();
    return ownContext_;
}

// A pending rebuild takes index and inputs as they are, without comparing, and keeps the states.
// Otherwise a new index drops the states, while a new input value keeps them: "freq" going from
// 1000 to 1200 returns true and the running stages are updated in place.
bool CModFilterIIRModule::readValues()
{
    bool changed = false;
    const int32_t index = roundedIndex(paramValue(index_, 0.0));
    const CAudioFilterGenArray* array = config_->genArray;
    if (rebuild_) {
        rebuild_ = false;
        currentIndex_ = index;
        currentGen_ = array->getGen(index);
        inputValues_.resize(inputSlots_.count());
        for (int32_t j = 0; j < inputSlots_.count(); ++j)
            inputValues_[j] = paramValue(inputSlots_[j], 0.0);
        return true;
    } else if (index != currentIndex_) {
        currentIndex_ = index;
        currentGen_ = array->getGen(index);
        stages_[current_].clear();
        dropStates();
        changed = true;
    }
    // Runs after an index change too, so that the new generator gets current inputs instead of the
    // cached ones.
    for (int32_t j = 0; j < inputSlots_.count(); ++j) {
        const double v = paramValue(inputSlots_[j], 0.0);
        // Exact comparison; a NaN that stays NaN is no change.
        if (v != inputValues_[j] && !(v != v && inputValues_[j] != inputValues_[j])) {
            inputValues_[j] = v;
            changed = true;
        }
    }
    return changed;
}

void CModFilterIIRModule::updateParams()
{
    // A new rate or latency (another oversampling factor) redesigns the
    // stages but keeps their states, as a parameter change does: zeroed
    // states would restart the filter with a step in its output.
    if (reconfigure != 0)
        rebuild_ = true;
    if (config_ == nullptr || config_->genArray == nullptr)
        return;
    // Returning here leaves rebuild_ set, so a design that init or a new rate asked for waits
    // until the inputs hold values.
    for (const CModuleParamSlot& slot : inputSlots_)
        if (!holdsValues(slot))
            return;
    const bool changed = readValues();
    inputsChanged_ = 0;
    // With no states left, process takes its pass-through path.
    if (currentGen_ == nullptr) {
        stages_[current_].clear();
        dropStates();
        return;
    }
    if (changed)
        rebuildStages();
}

void CModFilterIIRModule::rebuildStages()
{
    // The generator writes to the list not in use, so an empty result leaves the running design
    // intact. With current_ 0 it fills stages_[1], and current_ becomes 1 only once stages exist.
    CAudioFilterStageList& fresh = stages_[1 - current_];
    fresh.clear();
    fresh.latency = 0;
    const CAudioFilterGenInputs inputs{&config_->inputNames, inputValues_.count(), inputValues_.data(), nullptr};
    currentGen_->generate(fresh, inputs, opContext(), sampleRate);
    ++generations_;
    // Nothing designed: the running stages go on with the design they run.
    if (fresh.count() == 0)
        return;
    stages_[current_].clear();
    current_ = 1 - current_;
    for (int32_t i = 0; i < fresh.count(); ++i) {
        // One stage without operations voids the whole chain: if the second of three lacks them,
        // none is applied and the input passes through.
        if (fresh[i]->opSet == nullptr) {
            fresh.clear();
            dropStates();
            return;
        }
    }
    // States beyond the new design would run an outdated stage.
    while (states_.count() > fresh.count()) {
        CAudioBufferPool::releaseAndClear(states_[states_.count() - 1].block);
        states_.resize(states_.count() - 1);
    }
    for (int32_t i = 0; i < fresh.count(); ++i)
        applyStage(*fresh[i], i);
}

double* CModFilterIIRModule::coefficientBlock(const CAudioFilterStage& stage, int32_t& count) const
{
    if (stage.coeffBlock != nullptr) {
        CAudioBufferPool::addRef(stage.coeffBlock);
        count = int32_t(stage.coeffCount);
        return stage.coeffBlock;
    }
    // Numerator first, denominator right after it: three coefficients each give count 6 and a
    // 48-byte block whose denominator starts at index 3. With no coefficients, room for one double
    // is still requested, so the pool is never asked for zero bytes.
    const int32_t nb = stage.numerator.count(), na = stage.denominator.count();
    count = nb + na;
    auto* block = static_cast<double*>(pool->alloc(std::max(count, 1) * int32_t(sizeof(double))));
    if (block == nullptr)
        return nullptr;
    std::copy(stage.numerator.begin(), stage.numerator.end(), block);
    std::copy(stage.denominator.begin(), stage.denominator.end(), block + nb);
    return block;
}

void CModFilterIIRModule::applyStage(const CAudioFilterStage& stage, int32_t i)
{
    int32_t count = 0;
    double* coefficients = coefficientBlock(stage, count);
    if (coefficients == nullptr)
        return;
    if (i < states_.count() && states_[i].block != nullptr) {
        // The state's own operation set is used, not the new stage's, because that set sized and
        // initialized this block.
        runSetup(*states_[i].opSet.update, count, states_[i].block, coefficients);
    } else {
        if (i >= states_.count())
            states_.add(CStageState());
        CStageState& s = states_[i];
        s.opSet = *stage.opSet;
        // A failed allocation leaves the record without a block; process then skips the stage, and
        // reset tries to allocate again.
        s.block = pool->alloc(int32_t(std::max<uint32_t>(s.opSet.stateSize, 1)));
        if (s.block != nullptr) {
            std::memset(s.block, 0, s.opSet.stateSize);
            runSetup(*s.opSet.init, count, s.block, coefficients);
        }
    }
    CAudioBufferPool::release(coefficients);
}

// Restarts the stages from silence with the coefficients of the current design. It uses init on
// zeroed memory rather than update, since no history is to survive. When no coefficients can be
// had, the state is left as it was.
void CModFilterIIRModule::reset()
{
    const CAudioFilterStageList& design = stages_[current_];
    for (int32_t i = 0; i < design.count() && i < states_.count(); ++i) {
        CStageState& s = states_[i];
        if (s.block != nullptr && uint32_t(CAudioBufferPool::capacity(s.block)) < s.opSet.stateSize)
            CAudioBufferPool::releaseAndClear(s.block);
        if (s.block == nullptr)
            s.block = pool->alloc(int32_t(std::max<uint32_t>(s.opSet.stateSize, 1)));
        int32_t count = 0;
        double* coefficients = s.block != nullptr ? coefficientBlock(*design[i], count) : nullptr;
        if (coefficients == nullptr)
            continue;
        std::memset(s.block, 0, s.opSet.stateSize);
        runSetup(*s.opSet.init, count, s.block, coefficients);
        CAudioBufferPool::release(coefficients);
    }
}

void CModFilterIIRModule::runOp(const CDCDAWOp& op, int32_t count, double scalar, void* const* blocks,
                                 int32_t blockCount)
{
    CDCDAWContext* ops = opContext();
    CDCDAWOpCall* call = ops->takeCall();
    call->op = &op;
    call->count = count;
    call->scalar = scalar;
    for (int32_t k = 0; k < blockCount; ++k) {
        // The operation works on args while the releases below read held, so the references stay
        // balanced even if it changes args.
        CAudioBufferPool::addRef(blocks[k]);
        call->held[k] = call->args[k] = blocks[k];
    }
    op.function(*call);
    if (call->notify != nullptr) {
        for (uint8_t* flag : call->notify->flags)
            if (flag != nullptr)
                *flag = 1;
        // Cleared before the record goes back, so that its next use does not raise these flags
        // again.
        call->notify = nullptr;
    }
    for (int32_t k = 0; k < blockCount; ++k)
        CAudioBufferPool::release(call->held[k]);
    ops->returnCall(call);
}

// For init and update, count is the number of coefficients and the scalar is the sample rate; in
// runProcess count is the number of frames and the scalar is 0. The order of the blocks differs
// too.
void CModFilterIIRModule::runSetup(const CDCDAWOp& op, int32_t count, void* state, double* coefficients)
{
    void* const blocks[] = {state, coefficients};
    runOp(op, count, sampleRate, blocks, 2);
}

void CModFilterIIRModule::runProcess(const CDCDAWOp& op, double* out, void* state, const double* in)
{
    void* const blocks[] = {out, state, const_cast<double*>(in)};
    runOp(op, blockLength, 0.0, blocks, 3);
}

CModFilterIIRModule* CModFilterIIRModule::stagePartner() const
{
    CModFilterIIRModule* other = CChannelPairing::laterPartner(*this, &CModFilterIIRModule::pairing_);
    if (other == nullptr || other->inputBlock(0) == nullptr || other->states_.count() != states_.count())
        return nullptr;
    // processPair runs one operation for both channels and does not check blocks, so each stage
    // must have a block on both sides and the same process operation.
    for (int32_t k = 0; k < states_.count(); ++k) {
        const CStageState& a = states_[k];
        const CStageState& b = other->states_[k];
        if (a.block == nullptr || b.block == nullptr || a.opSet.process != b.opSet.process)
            return nullptr;
    }
    return other;
}

void CModFilterIIRModule::processPair(CModFilterIIRModule& other, const double* in)
{
    // The partner's own process call finds this mark and returns at once; otherwise its states
    // would advance twice in one block.
    CChannelPairing::markRunByPartner(*this, other, &CModFilterIIRModule::pairing_);
    const double* stageIn[2] = {in, other.inputBlock(0)};
    double* previous[2] = {nullptr, nullptr}; // the intermediate blocks the modules own
    for (int32_t k = 0; k < states_.count(); ++k) {
        const CStageState& a = states_[k];
        const CStageState& b = other.states_[k];
        const CDCDAWOp& op = *a.opSet.process;
        double* const out[2] = {newOutputBlock(), other.newOutputBlock()};
        // The helpers are tried in turn until one accepts the pair. If all refuse, each channel
        // runs the operation by itself.
        if (!processBiquadPair(op, a.block, b.block, stageIn, out, blockLength) &&
            !processFirstOrderPair(op, a.block, b.block, stageIn, out, blockLength) &&
            !processHalfBandPair(op, a.block, b.block, stageIn, out, blockLength)) {
            runProcess(op, out[0], a.block, stageIn[0]);
            other.runProcess(op, out[1], b.block, stageIn[1]);
        }
        // An intermediate block is released only after the next stage has read it. In the first
        // round previous is null, because the stage inputs are not owned here.
        for (int32_t c = 0; c < 2; ++c) {
            if (previous[c] != nullptr)
                CAudioBufferPool::release(previous[c]);
            previous[c] = out[c];
            stageIn[c] = out[c];
        }
    }
    outputs[0].block = previous[0];
    other.outputs[0].block = previous[1];
}

void CModFilterIIRModule::process()
{
    if (pairing_.takeRunByPartner())
        return;
    const double* in = inputCount > 0 ? inputBlock(0) : nullptr;
    if (states_.count() == 0 || in == nullptr) {
        passInput(0, 0);
        return;
    }
    if (CModFilterIIRModule* other = stagePartner()) {
        processPair(*other, in);
        return;
    }
    const double* stageIn = in;
    double* previous = nullptr; // the intermediate block this module owns
    for (const CStageState& s : states_) {
        if (s.block == nullptr)
            continue;
        double* out = newOutputBlock();
        runProcess(*s.opSet.process, out, s.block, stageIn);
        if (previous != nullptr)
            CAudioBufferPool::release(previous);
        previous = out;
        stageIn = out;
    }
    // Reached with null when no state had a block. Otherwise previous is the last stage's output,
    // and its reference passes to the output.
    if (previous == nullptr) {
        passInput(0, 0);
        return;
    }
    outputs[0].block = previous;
}

} // namespace zel
