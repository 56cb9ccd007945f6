#include "Audio/VORUD/CDCDAWFirstOrder.h"

#include "Audio/Modules/CLanePair.h"
#include "Audio/VORUD/CDCDAWStateLimit.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

using Form = CDCDAWFirstOrderForm;
using State = CDCDAWFirstOrderState;

// One sample with the coefficients g and k; T = double for one channel, or
// CLanePair for two channels, one in each lane (the same operations in the
// same order: the bits of the scalar step in each lane).
template<Form F, typename T> inline T step(T g, T k, T& z, T x)
{
    if constexpr (F == Form::kLowPass) {
        z = z + (x - z) * g;
        return z;
    } else if constexpr (F == Form::kHighPass) {
        z = z + (x - z) * g;
        return x - z;
    } else {
        z = z + (x - z) * g;
        return (x - z) * k;
    }
}

void startCoefficientFade(State& s)
{
    startFade(s.fade, s.fadeLength);
    s.remaining = s.fadeLength;
}

// The end of a fade: the low- and high-pass forms take over g only (they
// never read k), the gain form g and k; a pending pair starts the next fade.
template<Form F> void finishFade(State& s)
{
    s.g = s.targetG;
    if constexpr (F == Form::kHighPassGain)
        s.k = s.targetK;
    if (s.hasPending != 0) {
        s.targetG = s.pendingG;
        s.targetK = s.pendingK;
        s.hasPending = 0;
        startCoefficientFade(s);
    }
}

template<Form F> void runSteady(State& s, const double* in, double* out, int32_t n)
{
    const double g = s.g, k = s.k;
    double z = s.z;
    for (int32_t i = 0; i < n; ++i)
        out[i] = step<F>(g, k, z, in[i]);
    s.z = z;
}

// Runs the fade for at most n samples; returns how many it ran.
template<Form F> int32_t runFade(State& s, const double* in, double* out, int32_t n)
{
    const int32_t m = std::min(n, s.remaining);
    const double g = s.g, k = s.k, tg = s.targetG, tk = s.targetK;
    CDCDAWFadeOsc fade = s.fade;
    double z = s.z;
    for (int32_t i = 0; i < m; ++i) {
        const double oldWeight = fade.half + fade.c;
        const double newWeight = fade.half - fade.c;
        out[i] = step<F>(oldWeight * g + newWeight * tg, oldWeight * k + newWeight * tk, z, in[i]);
        advanceFade(fade);
    }
    s.z = z;
    s.fade = fade;
    s.remaining -= m;
    if (s.remaining == 0)
        finishFade<F>(s);
    return m;
}

// A NaN or Inf from the input would stay in the memory for ever; a value
// beyond the state limit goes the same way.
void clearNonFiniteMemory(State& s)
{
    if (!isUsableState(s.z))
        s.z = 0.0;
}

template<Form F> void runSteadyLanes(State& a, State& b, const double* const in[2], double* const out[2], int32_t n)
{
    const CLanePair g = lanePair(a.g, b.g), k = lanePair(a.k, b.k);
    CLanePair z = lanePair(a.z, b.z);
    for (int32_t i = 0; i < n; ++i)
        laneStore(out[0], out[1], i, step<F>(g, k, z, laneLoad(in[0], in[1], i)));
    _mm_storel_pd(&a.z, z);
    _mm_storeh_pd(&b.z, z);
    clearNonFiniteMemory(a);
    clearNonFiniteMemory(b);
}

template<Form F> void processFirstOrder(CDCDAWOpCall& call)
{
    State& s = *static_cast<State*>(call.args[1]);
    double* out = static_cast<double*>(call.args[0]);
    const double* in = static_cast<const double*>(call.args[2]);
    runFading(s, in, out, call.count, &runFade<F>, &runSteady<F>);
    clearNonFiniteMemory(s);
}

void initFirstOrder(CDCDAWOpCall& call)
{
    State& s = *static_cast<State*>(call.args[0]);
    const double* c = static_cast<const double*>(call.args[1]);
    s.g = c[2] + 1.0;
    s.k = c[1] / c[2];
    s.z = 0.0;
    s.remaining = 0;
    s.hasPending = 0;
    s.fadeLength = fadeLengthSamples(kDCDAWFirstOrderFadeSeconds, call.scalar);
}

void updateFirstOrder(CDCDAWOpCall& call)
{
    State& s = *static_cast<State*>(call.args[0]);
    const double* c = static_cast<const double*>(call.args[1]);
    const double g = c[2] + 1.0;
    const double k = c[1] / c[2];
    if (s.remaining != 0) {
        s.pendingG = g;
        s.pendingK = k;
        s.hasPending = 1;
        return;
    }
    s.targetG = g;
    s.targetK = k;
    startCoefficientFade(s);
}

constexpr CDCDAWOpKind kProcess = CDCDAWOpKind::kProcess;

const CDCDAWOp kProcessOps[] = {
    {&processFirstOrder<Form::kLowPass>, 3, kProcess, "VORUD_fltlp1"},
    {&processFirstOrder<Form::kHighPass>, 3, kProcess, "VORUD_flthp1"},
    {&processFirstOrder<Form::kHighPassGain>, 3, kProcess, "VORUD_flthp1g"},
};

} // namespace

const CDCDAWOp kOpFirstOrderInit = {&initFirstOrder, 2, CDCDAWOpKind::kSetup, "VORUD_fltlphp1i"};
const CDCDAWOp kOpFirstOrderUpdate = {&updateFirstOrder, 2, CDCDAWOpKind::kSetup, "VORUD_fltlphp1u"};

namespace {

const CDCDAWOpSet kOpSets[] = {
    {&kOpFirstOrderInit, &kOpFirstOrderUpdate, &kProcessOps[0], kDCDAWFirstOrderStateSize},
    {&kOpFirstOrderInit, &kOpFirstOrderUpdate, &kProcessOps[1], kDCDAWFirstOrderStateSize},
    {&kOpFirstOrderInit, &kOpFirstOrderUpdate, &kProcessOps[2], kDCDAWFirstOrderStateSize},
};

} // namespace

bool processFirstOrderPair(const CDCDAWOp& op, void* left, void* right, const double* const in[2],
                           double* const out[2], int32_t n)
{
    using PairRun = void (*)(State&, State&, const double* const*, double* const*, int32_t);
    static constexpr PairRun kPairRuns[] = {&runSteadyLanes<Form::kLowPass>, &runSteadyLanes<Form::kHighPass>,
                                              &runSteadyLanes<Form::kHighPassGain>};
    return runSteadyPair(kProcessOps, kPairRuns, op, left, right, in, out, n);
}

const CDCDAWOp& firstOrderProcessOp(CDCDAWFirstOrderForm form)
{
    return kProcessOps[int(form)];
}

const CDCDAWOpSet& firstOrderOpSet(CDCDAWFirstOrderForm form)
{
    return kOpSets[int(form)];
}

} // namespace zel
