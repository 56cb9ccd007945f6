#include "Audio/VORUD/CDCDAWBiquad.h"

#include "Audio/Modules/CLanePair.h"
#include "Audio/VORUD/CDCDAWStateLimit.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

using Form = CDCDAWBiquadForm;
using Coeffs = CDCDAWBiquadCoeffs;
using State = CDCDAWBiquadState;

// The low-, high- and band-pass forms scale a numerator sum by b0 alone.
constexpr bool isScaledForm(Form f)
{
    return f == Form::kLowPass || f == Form::kHighPass || f == Form::kBandPass;
}

// The sample steps below take T = double (one channel) or T = CLanePair
// (two channels, one in each lane, with the same operations in the same
// order: the bits of the scalar step in each lane).

// Coefficients of two channels, one in each lane.
struct LaneCoeffs {
    CLanePair b0, b1, b2, m1, m2;
};

// The numerator sum of a scaled form (its output is the sum times b0).
template<Form F, typename T> inline T numeratorSum(T w, T w1, T w2)
{
    if constexpr (F == Form::kLowPass)
        return ((w1 + w1) + w2) + w;
    else if constexpr (F == Form::kHighPass)
        return (w2 - (w1 + w1)) + w;
    else
        return w - w2;
}

// The output of one section from its new memory value w and the old ones.
template<Form F, typename K, typename T> inline T numerator(const K& k, T w, T w1, T w2)
{
    if constexpr (F == Form::kGeneral)
        return w1 * k.b1 + (w2 * k.b2 + w * k.b0);
    else if constexpr (F == Form::kNotch)
        return (w2 + w) * k.b0 + w1 * k.b1;
    else
        return numeratorSum<F>(w, w1, w2) * k.b0;
}

template<typename K, typename T> inline T recurrence(const K& k, T w1, T w2, T x)
{
    return (w1 * k.m1 + w2 * k.m2) + x;
}

// One sample of the steady state.
template<Form F, typename K, typename T> inline T steadyStep(const K& k, T& w1, T& w2, T x)
{
    const T w = recurrence(k, w1, w2, x);
    const T y = numerator<F>(k, w, w1, w2);
    w2 = w1;
    w1 = w;
    return y;
}

inline double blend(double oldWeight, double from, double newWeight, double to)
{
    return oldWeight * from + newWeight * to;
}

// The fade's working copy of the state, kept in locals for the sample loop.
struct FadeRun {
    Coeffs active, target;
    double w1, w2, w1Old, w2Old;
    CDCDAWFadeOsc fade;
};

// One sample of a fade: the old filter and the moving filter, mixed.
template<Form F> inline double fadeStep(FadeRun& r, double x)
{
    const double oldWeight = r.fade.half + r.fade.c;
    const double newWeight = r.fade.half - r.fade.c;
    const Coeffs& a = r.active;
    const Coeffs& t = r.target;
    const Coeffs moving = {blend(oldWeight, a.b0, newWeight, t.b0), blend(oldWeight, a.b1, newWeight, t.b1),
                           blend(oldWeight, a.b2, newWeight, t.b2), blend(oldWeight, a.m1, newWeight, t.m1),
                           blend(oldWeight, a.m2, newWeight, t.m2)};
    const double wOld = recurrence(a, r.w1Old, r.w2Old, x);
    const double wMov = recurrence(moving, r.w1, r.w2, x);
    double y;
    if constexpr (isScaledForm(F))
        y = (oldWeight * a.b0) * numeratorSum<F>(wOld, r.w1Old, r.w2Old) +
            (moving.b0 * newWeight) * numeratorSum<F>(wMov, r.w1, r.w2);
    else
        y = oldWeight * numerator<F>(a, wOld, r.w1Old, r.w2Old) + newWeight * numerator<F>(moving, wMov, r.w1, r.w2);
    r.w2Old = r.w1Old;
    r.w1Old = wOld;
    r.w2 = r.w1;
    r.w1 = wMov;
    advanceFade(r.fade);
    return y;
}

Coeffs fromBlock(const double* c)
{
    return {c[0], c[1], c[2], -c[3], -c[4]};
}

void startCoefficientFade(State& s)
{
    startFade(s.fade, s.fadeLength);
    s.remaining = s.fadeLength;
    s.w1Old = s.w1;
    s.w2Old = s.w2;
}

// The end of a fade: the target becomes active; a pending set starts the next
// fade at once, from the moving filter's memory.
void finishFade(State& s)
{
    s.active = s.target;
    if (s.hasPending != 0) {
        s.target = s.pending;
        s.hasPending = 0;
        startCoefficientFade(s);
    }
}

template<Form F> void runSteady(State& s, const double* in, double* out, int32_t n)
{
    const Coeffs k = s.active;
    double w1 = s.w1, w2 = s.w2;
    for (int32_t i = 0; i < n; ++i)
        out[i] = steadyStep<F>(k, w1, w2, in[i]);
    s.w1 = w1;
    s.w2 = w2;
}

// Runs the fade for at most n samples; returns how many it ran.
template<Form F> int32_t runFade(State& s, const double* in, double* out, int32_t n)
{
    const int32_t m = std::min(n, s.remaining);
    FadeRun r = {s.active, s.target, s.w1, s.w2, s.w1Old, s.w2Old, s.fade};
    for (int32_t i = 0; i < m; ++i)
        out[i] = fadeStep<F>(r, in[i]);
    s.w1 = r.w1;
    s.w2 = r.w2;
    s.w1Old = r.w1Old;
    s.w2Old = r.w2Old;
    s.fade = r.fade;
    s.remaining -= m;
    if (s.remaining == 0)
        finishFade(s);
    return m;
}

// A NaN or Inf that entered with the input would stay in the memories for
// ever, and so would a value beyond the state limit; such memories restart
// from silence.
void clearNonFiniteMemory(State& s)
{
    if (!isUsableState(s.w1) || !isUsableState(s.w2) || !isUsableState(s.w1Old) || !isUsableState(s.w2Old))
        s.w1 = s.w2 = s.w1Old = s.w2Old = 0.0;
}

template<Form F> void processBiquad(CDCDAWOpCall& call)
{
    State& s = *static_cast<State*>(call.args[1]);
    double* out = static_cast<double*>(call.args[0]);
    const double* in = static_cast<const double*>(call.args[2]);
    runFading(s, in, out, call.count, &runFade<F>, &runSteady<F>);
    clearNonFiniteMemory(s);
}

template<Form F> void runSteadyLanes(State& a, State& b, const double* const in[2], double* const out[2], int32_t n)
{
    const LaneCoeffs k = {lanePair(a.active.b0, b.active.b0), lanePair(a.active.b1, b.active.b1),
                          lanePair(a.active.b2, b.active.b2), lanePair(a.active.m1, b.active.m1),
                          lanePair(a.active.m2, b.active.m2)};
    CLanePair w1 = lanePair(a.w1, b.w1), w2 = lanePair(a.w2, b.w2);
    for (int32_t i = 0; i < n; ++i)
        laneStore(out[0], out[1], i, steadyStep<F>(k, w1, w2, laneLoad(in[0], in[1], i)));
    _mm_storel_pd(&a.w1, w1);
    _mm_storeh_pd(&b.w1, w1);
    _mm_storel_pd(&a.w2, w2);
    _mm_storeh_pd(&b.w2, w2);
    clearNonFiniteMemory(a);
    clearNonFiniteMemory(b);
}

void initBiquad(CDCDAWOpCall& call)
{
    State& s = *static_cast<State*>(call.args[0]);
    s.active = fromBlock(static_cast<const double*>(call.args[1]));
    s.w1 = s.w2 = s.w1Old = s.w2Old = 0.0;
    s.remaining = 0;
    s.hasPending = 0;
    s.fadeLength = fadeLengthSamples(kDCDAWBiquadFadeSeconds, call.scalar);
}

void updateBiquad(CDCDAWOpCall& call)
{
    State& s = *static_cast<State*>(call.args[0]);
    const Coeffs next = fromBlock(static_cast<const double*>(call.args[1]));
    if (s.remaining != 0) {
        s.pending = next;
        s.hasPending = 1;
        return;
    }
    s.target = next;
    startCoefficientFade(s);
}

constexpr CDCDAWOpKind kSetup = CDCDAWOpKind::kSetup;
constexpr CDCDAWOpKind kProcess = CDCDAWOpKind::kProcess;

const CDCDAWOp kProcessOps[] = {
    {&processBiquad<Form::kGeneral>, 3, kProcess, "VORUD_fltbiqcommon"},
    {&processBiquad<Form::kLowPass>, 3, kProcess, "VORUD_fltbiqlp"},
    {&processBiquad<Form::kHighPass>, 3, kProcess, "VORUD_fltbiqhp"},
    {&processBiquad<Form::kBandPass>, 3, kProcess, "VORUD_fltbiqbp"},
    {&processBiquad<Form::kNotch>, 3, kProcess, "VORUD_fltbiqnotch"},
};

} // namespace

const CDCDAWOp kOpBiquadInit = {&initBiquad, 2, kSetup, "VORUD_fltbiqi"};
const CDCDAWOp kOpBiquadUpdate = {&updateBiquad, 2, kSetup, "VORUD_fltbiqu"};

namespace {

const CDCDAWOpSet kOpSets[] = {
    {&kOpBiquadInit, &kOpBiquadUpdate, &kProcessOps[0], kDCDAWBiquadStateSize},
    {&kOpBiquadInit, &kOpBiquadUpdate, &kProcessOps[1], kDCDAWBiquadStateSize},
    {&kOpBiquadInit, &kOpBiquadUpdate, &kProcessOps[2], kDCDAWBiquadStateSize},
    {&kOpBiquadInit, &kOpBiquadUpdate, &kProcessOps[3], kDCDAWBiquadStateSize},
    {&kOpBiquadInit, &kOpBiquadUpdate, &kProcessOps[4], kDCDAWBiquadStateSize},
};

} // namespace

bool processBiquadPair(const CDCDAWOp& op, void* left, void* right, const double* const in[2],
                       double* const out[2], int32_t n)
{
    using PairRun = void (*)(State&, State&, const double* const*, double* const*, int32_t);
    static constexpr PairRun kPairRuns[] = {&runSteadyLanes<Form::kGeneral>, &runSteadyLanes<Form::kLowPass>,
                                              &runSteadyLanes<Form::kHighPass>, &runSteadyLanes<Form::kBandPass>,
                                              &runSteadyLanes<Form::kNotch>};
    return runSteadyPair(kProcessOps, kPairRuns, op, left, right, in, out, n);
}

const CDCDAWOp& biquadProcessOp(CDCDAWBiquadForm form)
{
    return kProcessOps[int(form)];
}

const CDCDAWOpSet& biquadOpSet(CDCDAWBiquadForm form)
{
    return kOpSets[int(form)];
}

} // namespace zel
