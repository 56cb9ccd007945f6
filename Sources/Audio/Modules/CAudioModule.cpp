/*
 * Helpers through which a module reads its parameters and input blocks and fills its outputs. The
 * terminal writes the fields beforehand; bindModuleParam ties a slot to the terminal's storage,
 * and paramValue later reads through that slot. Output blocks are either newly pooled or shared by
 * reference.
 */
#include "Audio/Modules/CAudioModule.h"

#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Processes/CAudioProcessTerminal.h"

#include <algorithm>

namespace zel {

CAudioModule::CAudioModule() = default;

void CAudioModule::bindModuleParam(int32_t id, CModuleParamSlot& slot)
{
    if (terminal != nullptr)
        terminal->regModuleParam(id, &slot.values);
    // The flag list must already be long enough: an id beyond it is still registered but gets no
    // changed flag.
    if (id >= 0 && id < changedFlags.count())
        changedFlags[id] = &slot.changed;
}

bool CAudioModule::holdsValues(const CModuleParamSlot& slot)
{
    const CAudioParamStorage* s = slot.values;
    return s != nullptr && s->isLayoutValid() && (s->groupCount() > 0 || s->defaultVectorCount() > 0);
}

double CAudioModule::paramValue(const CModuleParamSlot& slot, double fallback) const
{
    if (!holdsValues(slot))
        return fallback;
    const CAudioParamStorage& s = *slot.values;
    const int32_t g = s.layout().singleGroup ? 0 : int32_t(group);
    const int32_t e = s.layout().singleElement ? 0 : int32_t(element);
    if (g < s.groupCount() && e < s.elementCount(g))
        return s.groupValues(g)[int64_t(e) * s.layout().elementSize];
    const int32_t defaults = s.defaultVectorCount();
    if (defaults == 0)
        return fallback;
    // With elementSize 2 and two default vectors, element 1 reads index 2, while element 3 falls
    // back to vector 0.
    return s.defaults()[int64_t(e < defaults ? e : 0) * s.layout().elementSize];
}

const double* CAudioModule::inputBlock(int32_t k) const
{
    const CAudioProcessChannel* c = *inputs[k];
    return c != nullptr ? c->block : nullptr;
}

double* CAudioModule::newOutputBlock() const
{
    return static_cast<double*>(pool->alloc(std::max(blockLength, 1) * int32_t(sizeof(double))));
}

void CAudioModule::passInput(int32_t k, int32_t inputIndex)
{
    passChannel(k, inputs[inputIndex]);
}

void CAudioModule::passChannel(int32_t k, CAudioProcessChannel* const* reference)
{
    double* block = reference != nullptr && *reference != nullptr ? (*reference)->block : nullptr;
    // The output's reference is handed on separately from the input's, so sharing needs its own
    // count.
    if (block != nullptr)
        CAudioBufferPool::addRef(block);
    outputs[k].block = block;
}

} // namespace zel
