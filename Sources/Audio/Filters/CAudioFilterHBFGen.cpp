/*
 * Parses two equally long coefficient lists at load and hands them on unchanged as a single
 * half-band stage per call. Since init has matched the lengths and capped them, generate can use
 * one count for both lists, for the op set and for its key.
 */
#include "Audio/Filters/CAudioFilterHBFGen.h"

#include "Audio/VORUD/CDCDAWContext.h"
#include "Audio/VORUD/CDCDAWHalfBand.h"

namespace zel {

CAudioFilterHBFGen::~CAudioFilterHBFGen() = default;

CError* CAudioFilterHBFGen::init()
{
    if (CError* err = CAudioFilterGen::init())
        return CError::add(err, ZEL_HERE, getFullName());
    // Empty pieces do not count: "0.1,,0.4" yields two coefficients, while a lone "," yields none
    // and fails here.
    if (appendNumberList(getAttrString("a"), a_, 0.0) == 0)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioFilterHBFGen_init_NoCoeffsA Not enough 'a' coefficients defined.");
    if (appendNumberList(getAttrString("b"), b_, 0.0) == 0)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioFilterHBFGen_init_NoCoeffsB Not enough 'b' coefficients defined.");
    if (a_.count() != b_.count())
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioFilterHBFGen_init_CoeffsCountError Coefficient count should match in 'a' "
                           "and 'b' coefficient lists.");
    // a stage without operations would make the module drop all its stages
    if (a_.count() > kDCDAWHalfBandMaxSections)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioFilterHBFGen_init_TooManyCoeffs More than %1 coefficients per list are not "
                           "supported.",
                           CString::fromInt(kDCDAWHalfBandMaxSections));
    return nullptr;
}

void CAudioFilterHBFGen::generate(CAudioFilterStageList& stages, const CAudioFilterGenInputs&, CDCDAWContext* context,
                                  double)
{
    const int32_t k = a_.count();
    if (k == 0) // not initialised
        return;
    // The key is the section count itself, so lists of different lengths do not share an op set:
    // three coefficients use key 3. The lists go in undivided, as there is no a0 here.
    appendStage(stages, context, uint32_t(k), halfBandOpSet(k), a_.data(), k, b_.data(), k);
}

} // namespace zel
