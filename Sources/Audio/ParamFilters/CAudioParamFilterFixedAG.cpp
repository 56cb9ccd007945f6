#include "Audio/ParamFilters/CAudioParamFilterFixedAG.h"

#include "Audio/Params/CAudioParamChange.h"
#include "Core/CStringArray.h"

#include <cmath>

namespace zel {

namespace {

// Natural logarithm to decibels (20 / ln 10), and back (ln 10 / 20).
constexpr double kNatToDecibel = 8.685889638065037;
constexpr double kDecibelToNat = 0.11512925464970228;

} // namespace

// --- definition

CAudioParamFilterFixedAGDef::CAudioParamFilterFixedAGDef() = default;

CAudioParamFilterFixedAGDef::~CAudioParamFilterFixedAGDef() = default;

CError* CAudioParamFilterFixedAGDef::init()
{
    if (CError* err = CAudioParamFilterDef::init())
        return CError::add(err, ZEL_HERE);
    // Read here, once, so that filters of every instance only copy them.
    CStringArray pieces;
    getAttrString("coeffs").split(',', pieces, true, true);
    coefficients_.clear();
    for (const CString& piece : pieces) {
        bool isNumber = false;
        const double c = piece.toDouble(&isNumber);
        coefficients_.add(isNumber ? c : 1.0);
    }
    return nullptr;
}

CAudioParamFilter* CAudioParamFilterFixedAGDef::createFilter() const
{
    return new CAudioParamFilterFixedAG();
}

// --- filter

CAudioParamFilterFixedAG::CAudioParamFilterFixedAG() = default;

CAudioParamFilterFixedAG::~CAudioParamFilterFixedAG()
{
    detach();
}

CError* CAudioParamFilterFixedAG::init(const CAudioParamFilterDef* definition, CAudioParamCollector* collector,
                                       const CStringArray& sourceNames, const CStringArray& destinationNames)
{
    if (CError* err = CAudioParamFilter::init(definition, collector, sourceNames, destinationNames))
        return CError::add(err, ZEL_HERE);
    coefficients_.clear();
    if (const auto* def = dynamic_cast<const CAudioParamFilterFixedAGDef*>(definition))
        coefficients_ = def->getCoefficients();
    return nullptr;
}

double CAudioParamFilterFixedAG::combine(double base, const double* gains, const double* coefficients,
                                         int32_t count)
{
    double a = base;
    for (int32_t i = 0; i < count; ++i)
        a *= std::exp(std::log(gains[i]) * kNatToDecibel * coefficients[i] * kDecibelToNat);
    return a;
}

void CAudioParamFilterFixedAG::apply(CEntries sources, CEntries destinations, const CAudioParamChange& change,
                                     const CAudioParamChangeOptions& options)
{
    const int32_t group = change.isEveryGroup() ? 0 : change.group;
    const CEntry& gains = sources[0];
    const CEntry& base = sources[1];
    // Element i of the group, or its default when the group lacks it.
    CArray<double, 8> x;
    x.resize(coefficients_.count());
    for (int32_t i = 0; i < coefficients_.count(); ++i)
        x[i] = gains.hasLayout() ? gains.values->value(group, i, 0) : 1.0;
    const double a = combine(base.hasLayout() ? base.values->value(group, 0, 0) : 1.0, x.data(),
                             coefficients_.data(), coefficients_.count());
    // A gain of 0 or below (or one that is not a number) has no finite power:
    // the destination keeps its value rather than take an infinite gain.
    if (!std::isfinite(a))
        return;
    setDestination(destinations[0], change.group, a, change.originator, options);
}

} // namespace zel
