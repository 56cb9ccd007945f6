/*
 * Builds and frees the filter stages that generators append to a list. A generator looks up its
 * inputs by name, computes coefficients and hands them to appendStage or appendBiquad, which
 * refuse non-finite values before the list changes. The list deletes its stages itself, so a stage
 * pointer is good only until removeLast or clear destroys it.
 */
#include "Audio/Filters/CAudioFilterGen.h"

#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/VORUD/CDCDAWContext.h"
#include "Core/CStringArray.h"

#include <cmath>

namespace zel {

CAudioFilterStage* CAudioFilterStageList::append()
{
    CAudioFilterStage* stage = new CAudioFilterStage();
    stages_.add(stage);
    return stage;
}

void CAudioFilterStageList::destroy(CAudioFilterStage* stage)
{
    // Drops this stage's reference while the pointer can still be read; the block returns to its
    // pool only if no one else holds it.
    CAudioBufferPool::releaseAndClear(stage->coeffBlock);
    delete stage;
}

void CAudioFilterStageList::clear()
{
    for (CAudioFilterStage* stage : stages_)
        destroy(stage);
    stages_.clear();
}

// Adds to whatever out already holds, and returns the number of pieces in this text alone.
// Unreadable pieces still take a place: "1,,x" adds 1 and unparsable, and returns 2.
int32_t appendNumberList(const CString& text, CArray<double, 8>& out, double unparsable)
{
    CStringArray pieces;
    text.split(',', pieces, /*skipEmpty=*/true, /*clear=*/true);
    for (const CString& piece : pieces) {
        bool ok = false;
        const double value = piece.toDouble(&ok);
        out.add(ok ? value : unparsable);
    }
    return pieces.count();
}

void CAudioFilterStageList::removeLast()
{
    if (stages_.isEmpty())
        return;
    CAudioFilterStage* stage = stages_[stages_.count() - 1];
    stages_.removeAt(stages_.count() - 1);
    destroy(stage);
}

bool CAudioFilterGenInputs::find(const char* name, double& value) const
{
    if (names == nullptr)
        return false;
    const int32_t* index = names->lookup(CString(name));
    // The index is checked against count because the name table may be larger than the values
    // supplied; value stays untouched on failure.
    if (index == nullptr || *index < 0 || *index >= count)
        return false;
    value = values[*index];
    return true;
}

CAudioFilterGen::~CAudioFilterGen() = default;

void CAudioFilterGen::generate(CAudioFilterStageList&, const CAudioFilterGenInputs&, CDCDAWContext*, double)
{
}

// An empty list passes, so a stage may have no denominator.
bool CAudioFilterGen::allFinite(const double* values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

CError* CAudioFilterGen::readType(int32_t typeCount, const char* invalidMessage, int32_t& type)
{
    const int32_t value = getAttrInt("type");
    // taken as unsigned, so that negative types are refused too
    if (uint32_t(value) >= uint32_t(typeCount))
        return CError::add(nullptr, ZEL_HERE, getFullName(), invalidMessage, getAttrString("type"));
    type = value;
    return nullptr;
}

CAudioFilterStage* CAudioFilterGen::appendStage(CAudioFilterStageList& stages, CDCDAWContext* context, uint32_t key,
                                                const CDCDAWOpSet* set, const double* numerator, int32_t numeratorCount,
                                                const double* denominator, int32_t denominatorCount)
{
    // Checked before append, so a refusal leaves the list as it was and callers get null.
    if (!allFinite(numerator, numeratorCount) || !allFinite(denominator, denominatorCount))
        return nullptr;
    CAudioFilterStage* stage = stages.append();
    if (context != nullptr && set != nullptr)
        stage->opSet = context->getFilterWorkspace()->registerOpSet(key, *set);
    stage->numerator.resize(numeratorCount);
    for (int32_t i = 0; i < numeratorCount; ++i)
        stage->numerator[i] = numerator[i];
    stage->denominator.resize(denominatorCount);
    for (int32_t i = 0; i < denominatorCount; ++i)
        stage->denominator[i] = denominator[i];
    return stage;
}

CAudioFilterStage* CAudioFilterGen::appendBiquad(CAudioFilterStageList& stages, CDCDAWContext* context, uint32_t key,
                                                 const CDCDAWOpSet& set, const CAudioFilterBiquad& c)
{
    // Dividing by a0 makes the leading denominator coefficient 1, which is why only two are
    // stored: a0 = 2 and a1 = -1 store -0.5. An a0 of zero yields non-finite quotients, and
    // appendStage then returns null.
    const double numerator[] = {c.b0 / c.a0, c.b1 / c.a0, c.b2 / c.a0};
    const double denominator[] = {c.a1 / c.a0, c.a2 / c.a0};
    return appendStage(stages, context, key, &set, numerator, 3, denominator, 2);
}

} // namespace zel
