#pragma once
// Threads: as CAudioParamFilter (the filter runs on the thread that changes a
// source; the definition is read-only after the shared tree loaded).
//
// "audio:param-filter-fixedag": a gain from gains with fixed exponents. The
// first source holds gains x0, x1, ... as the elements of a group, the second
// source a base gain a; per group the destination becomes
// a x x0^c0 x x1^c1 x ..., with the coefficients of "coeffs" (comma-separated
// decimal numbers, empty pieces dropped; a piece that is not a number counts
// as 1.0). The product derives the input gain from the three band gains and
// the output gain with "-0.35,-0.35,-0.2".
//
// Attributes: "src" (two names), "dst" (one name), "coeffs".

#include "Audio/ParamFilters/CAudioParamFilter.h"
#include "Audio/ParamFilters/CAudioParamFilterDef.h"
#include "Core/CArray.h"

namespace zel {

class CAudioParamFilterFixedAGDef : public CAudioParamFilterDef {
public:
    CAudioParamFilterFixedAGDef();
    ~CAudioParamFilterFixedAGDef() override;

    // Creator-table record:
    // {"audio:param-filter-fixedag", &CAudioParamFilterFixedAGDef::create, &CObject::bindClass}
    static CObject* create() { return new CAudioParamFilterFixedAGDef(); }

    // The base's names, then "coeffs".
    CError* init() override;
    CAudioParamFilter* createFilter() const override;

    const CArray<double, 8>& getCoefficients() const { return coefficients_; }

private:
    CArray<double, 8> coefficients_;
};

class CAudioParamFilterFixedAG : public CAudioParamFilter {
public:
    CAudioParamFilterFixedAG();
    ~CAudioParamFilterFixedAG() override;

    // The base's checks, then the definition's coefficients.
    CError* init(const CAudioParamFilterDef* definition, CAudioParamCollector* collector,
                 const CStringArray& sourceNames, const CStringArray& destinationNames) override;
    int32_t requiredSrcCount() const override { return 2; }
    int32_t requiredDstCount() const override { return 1; }
    void apply(CEntries sources, CEntries destinations, const CAudioParamChange& change,
               const CAudioParamChangeOptions& options) override;

    // Base gain times each gain raised to its coefficient, the power taken
    // through decibels: exp(ln(x) x 20/ln(10) x c x ln(10)/20).
    static double combine(double base, const double* gains, const double* coefficients, int32_t count);

private:
    CArray<double, 8> coefficients_;
};

} // namespace zel
