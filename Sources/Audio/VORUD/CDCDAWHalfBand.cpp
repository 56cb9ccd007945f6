/*
 * Runs half-band low-pass filters with K = 1 to 8 sections per chain and offers a constant set of
 * operation records for each K. A processing call copies the coefficients and the last two samples
 * of every signal from the state into a local run, steps through the block there and writes the
 * result back, then clears the history if it has become unusable. Init must come first, because
 * processing takes its ring position and history from the state. Two channels can be processed
 * together when both use the same processing record.
 */
#include "Audio/VORUD/CDCDAWHalfBand.h"

#include "Audio/VORUD/CDCDAWHalfBandRun.h"
#include "Audio/VORUD/CDCDAWStateLimit.h"
#include "fft/CpuDispatch.h"

#include <cmath>
#include <cstring>

namespace zel {

namespace {

// One section of chain A and the same section of chain B side by side. Every
// lane runs exactly the scalar operations of its chain, so the results are
// those of two plain loops.
using Pair = CHalfBandLanes;
template<int K> using Run = CHalfBandRun<K>;

// Each section computes v = (u - v two samples back) * a + (u two samples back), the allpass (a +
// z^-2) / (1 + a z^-2). `older` must be the set written two samples ago; it leaves holding this
// sample's values. With K = 1, a = 0.2, b = 0.6 and the input 1, 0, 0 from silence, the outputs
// are 0.1, 0.3 and 0.48.
template<int K> inline double step(const Pair (&coeffs)[K], Pair (&older)[K + 1], double& zB, double x)
{
    Pair u = {x, x};
    // Saved before the overwrite, since section 1 still needs the input from two samples back; the
    // loop saves each section's old output for the next section in the same way.
    Pair olderIn = older[0];
    older[0] = u;
    for (int j = 1; j <= K; ++j) {
        const Pair v = (u - older[j]) * coeffs[j - 1] + olderIn;
        olderIn = older[j];
        older[j] = v;
        u = v;
    }
    // Chain B counts with its output of the previous sample, the z^-1 in front of B, so zB may be
    // replaced only after the sum.
    const double y = (u[0] + zB) * 0.5;
    zB = u[1];
    return y;
}

template<int K> void loadRun(Run<K>& r, const CDCDAWHalfBandState<K>& s)
{
    // The rings are written downwards, so the newer sample lies one slot below the older one;
    // adding 3 modulo 4 is that step. Position 3 gives older = 3 and newer = 2.
    const uint32_t older = s.position & 3u;
    const uint32_t newer = (older + 3u) & 3u;
    for (int j = 0; j < K; ++j)
        r.coeffs[j] = Pair{s.a[j], s.b[j]};
    for (int j = 0; j <= K; ++j) {
        r.history[0][j] = Pair{s.rings[j][older], s.rings[K + 1 + j][older]};
        r.history[1][j] = Pair{s.rings[j][newer], s.rings[K + 1 + j][newer]};
    }
    r.zB = s.zB;
}

// After n samples the set `olderSet` holds the values two samples back.
template<int K> void storeRun(CDCDAWHalfBandState<K>& s, const Run<K>& r, int olderSet, int32_t n)
{
    // The position moves down one slot per sample: from 3, five samples lead to (3 - 5) & 3 = 2,
    // with the newest values in slot 1. Unsigned wrap-around does no harm because 4 divides 2^32.
    // The other two slots keep earlier values, which loadRun does not read.
    const uint32_t older = (s.position - uint32_t(n)) & 3u;
    const uint32_t newer = (older + 3u) & 3u;
    for (int j = 0; j <= K; ++j) {
        const Pair o = r.history[olderSet][j];
        const Pair w = r.history[olderSet ^ 1][j];
        s.rings[j][older] = o[0];
        s.rings[K + 1 + j][older] = o[1];
        s.rings[j][newer] = w[0];
        s.rings[K + 1 + j][newer] = w[1];
    }
    s.position = older;
    s.zB = r.zB;
}

template<int K> void clearHistory(CDCDAWHalfBandState<K>& s)
{
    s.zB = 0.0;
    std::memset(s.rings, 0, sizeof s.rings);
}

// A NaN or Inf from the input would stay in the rings for ever, and so would
// a value beyond the state limit.
template<int K> bool historyIsUsable(const CDCDAWHalfBandState<K>& s)
{
    bool usable = isUsableState(s.zB);
    for (const auto& ring : s.rings)
        for (double v : ring)
            usable = usable && isUsableState(v);
    return usable;
}

template<int K> void initHalfBand(CDCDAWOpCall& call)
{
    auto& s = *static_cast<CDCDAWHalfBandState<K>*>(call.args[0]);
    const double* c = static_cast<const double*>(call.args[1]);
    std::memcpy(s.a, c, sizeof s.a);
    std::memcpy(s.b, c + K, sizeof s.b);
    clearHistory(s);
    // With all rings zero the start slot does not affect the output; it only has to be set,
    // because loadRun derives both read slots from it.
    s.position = 3;
}

// New coefficients for running rings: a redesign (the filter's format
// changed, its coefficients did not) must not restart the filter from
// silence.
template<int K> void updateHalfBand(CDCDAWOpCall& call)
{
    auto& s = *static_cast<CDCDAWHalfBandState<K>*>(call.args[0]);
    const double* c = static_cast<const double*>(call.args[1]);
    std::memcpy(s.a, c, sizeof s.a);
    std::memcpy(s.b, c + K, sizeof s.b);
}

template<int K> void runHalfBand(CDCDAWHalfBandState<K>& s, double* out, const double* in, int32_t n)
{
    if (n <= 0)
        return;
    Run<K> r;
    loadRun(r, s);
    Pair(&first)[K + 1] = r.history[0];
    Pair(&second)[K + 1] = r.history[1];
    int32_t i = 0;
    // Even samples use the first set and odd ones the second, so each sample meets the values from
    // two samples back without any copying.
    for (; i + 1 < n; i += 2) {
        out[i] = step<K>(r.coeffs, first, r.zB, in[i]);
        out[i + 1] = step<K>(r.coeffs, second, r.zB, in[i + 1]);
    }
    int olderSet = 0;
    // An odd last sample overwrites the first set, which makes the second the older one: after n =
    // 5, set 0 holds sample 4 and set 1 holds sample 3.
    if (i < n) {
        out[i] = step<K>(r.coeffs, first, r.zB, in[i]);
        olderSet = 1;
    }
    storeRun(s, r, olderSet, n);
    if (!historyIsUsable(s))
        clearHistory(s);
}

template<int K> void processHalfBand(CDCDAWOpCall& call)
{
    runHalfBand(*static_cast<CDCDAWHalfBandState<K>*>(call.args[1]), static_cast<double*>(call.args[0]),
                static_cast<const double*>(call.args[2]), call.count);
}

// Both channels of a group: with AVX in one 256-bit vector; below AVX one
// channel after the other (interleaving their steps in one loop gains
// nothing there).
template<int K>
void processHalfBandPair(CDCDAWHalfBandState<K>& left, CDCDAWHalfBandState<K>& right, const double* const in[2],
                         double* const out[2], int32_t n)
{
    if (n <= 0)
        return;
    if (cpuLevel() < int32_t(kCpuLevelAvx)) {
        runHalfBand(left, out[0], in[0], n);
        runHalfBand(right, out[1], in[1], n);
        return;
    }
    Run<K> a, b;
    loadRun(a, left);
    loadRun(b, right);
    avx::runHalfBandPair<K>(a, b, in, out, n);
    // The same parity rule as in runHalfBand, so the kernel must also start with set 0 and
    // alternate; otherwise storeRun would swap the two samples in the rings.
    const int olderSet = n & 1;
    storeRun(left, a, olderSet, n);
    storeRun(right, b, olderSet, n);
    for (CDCDAWHalfBandState<K>* s : {&left, &right})
        if (!historyIsUsable(*s))
            clearHistory(*s);
}

// Each K has its own static records, so the address of `process` identifies the number of
// sections; processPairIf relies on this.
template<int K> struct Records {
    static const CDCDAWOp init;
    static const CDCDAWOp update;
    static const CDCDAWOp process;
    static const CDCDAWOpSet set;
};

// Indexed by K - 1 but named after the order 2K, so K = 3 picks "VORUD_flthbf6i".
constexpr const char* kInitNames[] = {"VORUD_flthbf2i",  "VORUD_flthbf4i",  "VORUD_flthbf6i",  "VORUD_flthbf8i",
                                      "VORUD_flthbf10i", "VORUD_flthbf12i", "VORUD_flthbf14i", "VORUD_flthbf16i"};
constexpr const char* kUpdateNames[] = {"VORUD_flthbf2u",  "VORUD_flthbf4u",  "VORUD_flthbf6u",  "VORUD_flthbf8u",
                                        "VORUD_flthbf10u", "VORUD_flthbf12u", "VORUD_flthbf14u", "VORUD_flthbf16u"};
constexpr const char* kProcessNames[] = {"VORUD_flthbf2",  "VORUD_flthbf4",  "VORUD_flthbf6",  "VORUD_flthbf8",
                                         "VORUD_flthbf10", "VORUD_flthbf12", "VORUD_flthbf14", "VORUD_flthbf16"};

template<int K> const CDCDAWOp Records<K>::init = {&initHalfBand<K>, 2, CDCDAWOpKind::kSetup, kInitNames[K - 1]};
template<int K>
const CDCDAWOp Records<K>::update = {&updateHalfBand<K>, 2, CDCDAWOpKind::kSetup, kUpdateNames[K - 1]};
template<int K>
const CDCDAWOp Records<K>::process = {&processHalfBand<K>, 3, CDCDAWOpKind::kProcess, kProcessNames[K - 1]};
template<int K>
const CDCDAWOpSet Records<K>::set = {&Records<K>::init, &Records<K>::update, &Records<K>::process,
                                     halfBandStateSize(K)};

// Lists the sets in the order of Ks, which must run from 1 upwards without gaps because
// halfBandOpSet indexes with k - 1. The size check is tight: for K = 1 the members take 16 + 8 +
// 128 + 4 = 156 bytes, padded to 160 = 80 * 2.
template<int... Ks> struct Table {
    static constexpr const CDCDAWOpSet* sets[] = {&Records<Ks>::set...};
    static_assert(((sizeof(CDCDAWHalfBandState<Ks>) <= halfBandStateSize(Ks)) && ...),
                  "the op set's state size holds the state");
};
using HalfBandTable = Table<1, 2, 3, 4, 5, 6, 7, 8>;

} // namespace

const CDCDAWOpSet* halfBandOpSet(int k)
{
    if (k < 1 || k > kDCDAWHalfBandMaxSections)
        return nullptr;
    return HalfBandTable::sets[k - 1];
}

const CDCDAWOp* halfBandInitOp(int k)
{
    const CDCDAWOpSet* set = halfBandOpSet(k);
    return set != nullptr ? set->init : nullptr;
}

namespace {

template<int K>
bool processPairIf(const CDCDAWOp& op, void* left, void* right, const double* const in[2], double* const out[2],
                   int32_t n)
{
    // The comparison has to precede the casts, since only a matching record tells that the untyped
    // pointers lead to states of K sections.
    if (&op != &Records<K>::process)
        return false;
    processHalfBandPair<K>(*static_cast<CDCDAWHalfBandState<K>*>(left),
                           *static_cast<CDCDAWHalfBandState<K>*>(right), in, out, n);
    return true;
}

template<int... Ks>
bool processPairOfOrder(const CDCDAWOp& op, void* left, void* right, const double* const in[2],
                        double* const out[2], int32_t n)
{
    // Tries the orders in turn and stops at the first match; with no match nothing has run and the
    // result is false.
    return (processPairIf<Ks>(op, left, right, in, out, n) || ...);
}

} // namespace

bool processHalfBandPair(const CDCDAWOp& op, void* left, void* right, const double* const in[2],
                         double* const out[2], int32_t n)
{
    return processPairOfOrder<1, 2, 3, 4, 5, 6, 7, 8>(op, left, right, in, out, n);
}

const CDCDAWOp* halfBandProcessOp(int k)
{
    const CDCDAWOpSet* set = halfBandOpSet(k);
    return set != nullptr ? set->process : nullptr;
}

} // namespace zel
