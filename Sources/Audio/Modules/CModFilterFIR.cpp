/*
 * Turns generated coefficients into one filter per output channel and runs them block by block.
 * The process's init resolves the configuration, and registerParams takes a pointer to it and
 * binds a slot per generator input. Each parameter update ends in rebuild, which drops the old
 * filters, runs the generators and hands the response to buildChannels. There it is split into a
 * direct head and a convolved tail, whose outputs process sums. A channel left with neither part
 * passes its input through.
 */
#include "Audio/Modules/CModFilterFIR.h"

#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Modules/CModFilterFIRDef.h"
#include "Audio/Params/CAudioParamAllocDef.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Processes/CPartitionedConvolver.h"
#include "Core/CError.h"
#include "Core/CLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace zel {

namespace {

// Parameters with these names do not become generator inputs; registerParams binds them by id.
constexpr const char* kFixedNames[] = {"count", "index", "latency", "fixsr"};

} // namespace

// --- DirectFIR

CModFilterFIRModule::DirectFIR::~DirectFIR()
{
    if (coefficients_ != nullptr)
        CAudioBufferPool::release(coefficients_);
    if (line_ != nullptr)
        CAudioBufferPool::release(line_);
}

bool CModFilterFIRModule::DirectFIR::init(CAudioBufferPool* pool, const double* coefficients, int32_t taps)
{
    // The count stays 0 until both buffers are there and filled, so a failed allocation leaves an
    // object that never touches its line. The destructor gives back whichever buffer was obtained.
    taps_ = 0;
    reset_ = true;
    if (taps <= 0)
        return true;
    coefficients_ = static_cast<double*>(pool->alloc(taps * int32_t(sizeof(double))));
    line_ = static_cast<double*>(pool->alloc(2 * taps * int32_t(sizeof(double))));
    if (coefficients_ == nullptr || line_ == nullptr)
        return false;
    std::memcpy(coefficients_, coefficients, size_t(taps) * sizeof(double));
    taps_ = taps;
    return true;
}

// With the whole line at x, the first output is x times the sum of the coefficients, so a constant
// input starts settled instead of ramping up from silence.
void CModFilterFIRModule::DirectFIR::prime(double x)
{
    std::fill(line_, line_ + 2 * taps_, x);
    position_ = taps_ - 1;
}

// The write position runs downwards, so run[0] is the newest sample and run[k] the one k samples
// earlier. With 3 taps at position 0, x goes to entries 0 and 3 and the sum reads 0 to 2; the next
// sample goes to 2 and 5 and the sum reads 2 to 4, where entry 3 is the previous sample.
double CModFilterFIRModule::DirectFIR::step(double x)
{
    line_[position_] = x;
    line_[position_ + taps_] = x;
    const double* run = line_ + position_;
    double sum = 0.0;
    for (int32_t k = 0; k < taps_; ++k)
        sum += coefficients_[k] * run[k];
    position_ = position_ == 0 ? taps_ - 1 : position_ - 1;
    return sum;
}

void CModFilterFIRModule::DirectFIR::process(const double* x, double* y, int32_t frames, EOutputMode mode)
{
    if (taps_ == 0) {
        if (mode == EOutputMode::Write)
            std::fill(y, y + frames, 0.0);
        return;
    }
    // Priming needs a first sample, so a call with no frames leaves the reset pending.
    if (reset_ && frames > 0) {
        reset_ = false;
        prime(x[0]);
    }
    if (mode == EOutputMode::Write) {
        for (int32_t i = 0; i < frames; ++i)
            y[i] = step(x[i]);
    } else {
        for (int32_t i = 0; i < frames; ++i)
            y[i] += step(x[i]);
    }
}

// --- the module

CModFilterFIRModule::~CModFilterFIRModule()
{
    resizeChannels(0);
}

void CModFilterFIRModule::registerParams()
{
    // The pointer refers to the process's own configuration, not a copy. Under another kind of
    // terminal it stays null and the channels pass their input.
    if (auto* process = dynamic_cast<CModFilterFIR*>(terminal))
        config_ = &process->config();
    bindModuleParam(kCount, count_);
    bindModuleParam(kIndex, index_);
    bindModuleParam(kLatency, latency_);
    bindModuleParam(kFixSr, fixSr_);
    genSlots_.clear();
    if (config_ == nullptr)
        return;
    genSlots_.resize(int32_t(config_->genInputs.size()));
    // Slot j belongs to genInputs[j], the same index that inputNames gives for the name, so the
    // generators find each value by position.
    for (int32_t j = 0; j < genSlots_.count(); ++j) {
        genSlots_[j] = CModuleParamSlot();
        bindModuleParam(config_->genInputs[size_t(j)].id, genSlots_[j]);
    }
}

void CModFilterFIRModule::init()
{
    if (!needsInit_)
        return;
    needsInit_ = false;
    if (config_ != nullptr)
        config_->logMissingArray();
}

// Looks in the module's own group first, then in the default vectors, then takes the fallback. For
// element 2 and k = 1, e is 3: if the group has only 2 elements, default vector 3 is used, or
// vector 0 when there are 3 defaults or fewer.
double CModFilterFIRModule::valueAt(const CModuleParamSlot& slot, uint32_t k, double fallback) const
{
    if (!holdsValues(slot))
        return fallback;
    const CAudioParamStorage& s = *slot.values;
    const int32_t g = s.layout().singleGroup ? 0 : int32_t(group);
    const int64_t e = s.layout().singleElement ? 0 : int64_t(element) + k;
    if (g < s.groupCount() && e < s.elementCount(g))
        return s.groupValues(g)[e * s.layout().elementSize];
    const int32_t defaults = s.defaultVectorCount();
    if (defaults == 0)
        return fallback;
    return s.defaults()[(e < defaults ? e : 0) * s.layout().elementSize];
}

void CModFilterFIRModule::destroyChannel(int32_t c)
{
    delete convolvers_[c];
    convolvers_[c] = nullptr;
    delete directs_[c];
    directs_[c] = nullptr;
}

void CModFilterFIRModule::resizeChannels(int32_t count)
{
    // The arrays hold bare pointers, so the filters beyond the new count must be deleted before
    // the resize drops them. New entries are set to null below, which destroyChannel and process
    // rely on.
    for (int32_t c = count; c < convolvers_.count(); ++c)
        destroyChannel(c);
    const int32_t old = convolvers_.count();
    convolvers_.resize(count);
    directs_.resize(count);
    for (int32_t c = old; c < count; ++c) {
        convolvers_[c] = nullptr;
        directs_[c] = nullptr;
    }
}

void CModFilterFIRModule::updateParams()
{
    if (reconfigure != 0) {
        // The channel count has to match the outputs before rebuild runs, as it writes a latency
        // for every channel.
        resizeChannels(outputCount);
        reset();
    }
    rebuild();
}

// All runs append to the same stage list. A count of 0 or less runs nothing, which leaves rebuild
// without a stage and the channels passing through.
void CModFilterFIRModule::runGenerators(CAudioFilterStageList& stages, double* values)
{
    const bool countBound = config_->countBound, indexBound = config_->indexBound;
    const int32_t count = countBound ? roundedIndex(valueAt(count_, 0, 1.0)) : 1;
    const CAudioFilterGenInputs inputs{&config_->inputNames, genSlots_.count(), values, nullptr};
    for (int32_t k = 0; k < count; ++k) {
        const uint32_t run = uint32_t(k);
        CAudioFilterGen* gen = config_->genArray->getGen(indexBound ? roundedIndex(valueAt(index_, run, 0.0)) : 0);
        if (gen == nullptr)
            continue;
        // The value array is shared by the runs, so every entry is written again before each
        // generator call.
        for (int32_t j = 0; j < genSlots_.count(); ++j)
            values[j] = valueAt(genSlots_[j], run, 0.0);
        const bool fixedRate = holdsValues(fixSr_) && valueAt(fixSr_, run, 0.0) >= kSwitchOn;
        gen->generate(stages, inputs, nullptr, fixedRate ? kFixedDesignRate : sampleRate);
    }
}

void CModFilterFIRModule::rebuild()
{
    // Every channel first goes back to passing its input at the input latency, so each early
    // return below leaves a consistent state.
    for (int32_t c = 0; c < convolvers_.count(); ++c) {
        destroyChannel(c);
        outputs[c].latency = inputLatency;
    }
    fftBlockSize_ = 0;
    responseTaps_ = 0;
    if (config_ == nullptr || config_->genArray == nullptr)
        return;
    // A single generator input without values is enough to leave the filter out, so no response is
    // designed from made-up inputs.
    for (const CModuleParamSlot& slot : genSlots_)
        if (!holdsValues(slot))
            return;
    CArray<double, 8> values;
    values.resize(genSlots_.count());
    CAudioFilterStageList stages;
    runGenerators(stages, values.data());

    // FIR stages: a numerator and no denominator.
    int32_t firCount = 0;
    const CAudioFilterStage* fir = nullptr;
    for (int32_t i = 0; i < stages.count(); ++i) {
        if (stages[i]->denominator.isEmpty()) {
            ++firCount;
            fir = stages[i];
        }
    }
    if (firCount == 0)
        return;
    const double* taps = nullptr;
    int32_t tapCount = 0;
    if (firCount > 1) {
        config_->logLine("FIR filter combining was not implemented yet!");
    } else {
        taps = fir->numerator.data();
        tapCount = fir->numerator.count();
    }
    buildChannels(taps, tapCount, stages.latency);
}

// A zero-latency response of 200 taps gets a head of 64 and a tail of 136; the tail's block delay
// of 64 samples puts its first tap exactly at tap 64, so no latency is added. With 64 taps or
// fewer the head does it all. Otherwise the convolver takes all 200 taps and its block size is
// added to the latency.
void CModFilterFIRModule::buildChannels(const double* taps, int32_t count, uint32_t generatorLatency)
{
    const bool zeroLatency = config_->zeroLatency;
    const int32_t head = zeroLatency ? std::min(count, kHeadTaps) : 0;
    const int32_t blockSize =
        zeroLatency ? kHeadTaps : CPartitionedConvolver::blockSizeForLatency(valueAt(latency_, 0, NAN));
    const bool hasTail = count - head > 0;
    // Without a part (several stages outside zero-latency mode) the channel
    // passes its input through, undelayed.
    if (!zeroLatency && !hasTail)
        return;
    responseTaps_ = count;
    fftBlockSize_ = hasTail ? blockSize : 0;
    const int32_t latency = inputLatency + int32_t(generatorLatency) + (zeroLatency ? 0 : blockSize);
    for (int32_t c = 0; c < convolvers_.count(); ++c) {
        outputs[c].latency = latency;
        if (zeroLatency) {
            auto* direct = new DirectFIR();
            if (direct->init(pool, taps, head))
                directs_[c] = direct;
            else
                delete direct;
        }
        if (hasTail) {
            auto* convolver = new CPartitionedConvolver();
            if (convolver->init(pool, blockSize, taps + head, count - head))
                convolvers_[c] = convolver;
            else
                delete convolver;
        }
    }
}

void CModFilterFIRModule::reset()
{
    for (int32_t c = 0; c < convolvers_.count(); ++c) {
        if (convolvers_[c] != nullptr)
            convolvers_[c]->reset();
        if (directs_[c] != nullptr)
            directs_[c]->reset();
    }
}

void CModFilterFIRModule::process()
{
    for (int32_t c = 0; c < outputCount && c < convolvers_.count(); ++c) {
        CPartitionedConvolver* convolver = convolvers_[c];
        DirectFIR* direct = directs_[c];
        const double* in = c < inputCount ? inputBlock(c) : nullptr;
        if ((convolver == nullptr && direct == nullptr) || in == nullptr) {
            // An output with no input of its own asks for input 0.
            passInput(c, c < inputCount ? c : 0);
            continue;
        }
        double* out = newOutputBlock();
        if (convolver != nullptr) {
            // The convolver overwrites the block, so it must run before the direct part adds to
            // it.
            convolver->process(in, out, blockLength);
            if (direct != nullptr)
                direct->process(in, out, blockLength, EOutputMode::Add);
        } else {
            direct->process(in, out, blockLength, EOutputMode::Write);
        }
        outputs[c].block = out;
    }
}

// --- the process

CError* CModFilterFIR::init()
{
    if (CError* err = CAudioProcessTerminalBase::init())
        return CError::add(err, ZEL_HERE);
    const auto* def = dynamic_cast<const CModFilterFIRDef*>(getDefinition());
    // Returning here keeps a configuration given through setConfig, which the next line would
    // clear.
    if (def == nullptr)
        return nullptr;
    config_ = CModFilterFIRConfig();
    config_.zeroLatency = def->isZeroLatency();
    config_.resolve(*def, getPath(), kFixedNames, int32_t(std::size(kFixedNames)));
    // "count" and "index" follow a runtime parameter only (a global
    // definition or a remapping): the defaults of a local definition, which
    // the terminal hands to an unbound name, do not choose the runs, so an
    // unbound filter runs item 0 once.
    for (int32_t i = 0; i < getParamCount(); ++i) {
        const CModuleParam& p = paramAt(i);
        if (p.id != CModFilterFIRModule::kCount && p.id != CModFilterFIRModule::kIndex)
            continue;
        const CAudioParamAllocDef* alloc = def->findAllocation(p.id);
        const CAudioParamInfo* info =
            alloc != nullptr ? def->findParamInfo(CString::concat(".", alloc->getParamName())) : nullptr;
        // The test compares addresses, not contents: only storage that is the definition's own
        // default set counts as unbound. A parameter whose info is not found counts as bound.
        const bool bound = info == nullptr || p.storage != &info->getDefaultValues();
        (p.id == CModFilterFIRModule::kCount ? config_.countBound : config_.indexBound) = bound;
    }
    return nullptr;
}

} // namespace zel
