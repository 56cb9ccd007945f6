// The filter operations against plain scalar loops of the same recurrences,
// measured in the same run on blocks of 256 samples at 48 kHz: biquads
// (general and a specialised numerator), the first-order high-pass and the
// half band of 5 sections per chain, steadily and during a coefficient fade.
// Each pair must give the same bits; the counters give ns per sample of
// both and their ratio. Then the cost of generating one stage with each
// generator.

#include "Audio/Filters/CAudioFilterGens.h"
#include "Audio/VORUD/CDCDAWBiquad.h"
#include "Audio/VORUD/CDCDAWContext.h"
#include "Audio/VORUD/CDCDAWFirstOrder.h"
#include "Audio/VORUD/CDCDAWHalfBand.h"
#include "Core/CClassRegistry.h"
#include "Core/CObject.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

using namespace zel;

namespace {

constexpr int32_t kBlock = 256;
constexpr int32_t kBatch = 16; // blocks per timed batch
constexpr double kRate = 48000.0;

using Clock = std::chrono::steady_clock;

std::vector<double> noise(size_t n)
{
    std::vector<double> s(n);
    uint32_t r = 12345;
    for (double& v : s) {
        r = r * 1664525u + 1013904223u;
        v = double(r >> 8) / double(1 << 24) - 0.5;
    }
    return s;
}

// ------------------------------------------------------------ the operations

// One stage on its state block; `restore` puts back the state taken by
// `snapshot` (to stay inside a fade).
class OpStage {
public:
    OpStage(const CDCDAWOpSet& set, const std::vector<double>& coeffs) : set_(set), state_(set.stateSize / 8)
    {
        runOp(*set.init, int32_t(coeffs.size()), state_.data(), const_cast<double*>(coeffs.data()), nullptr, kRate);
    }
    void update(const std::vector<double>& coeffs)
    {
        runOp(*set_.update, int32_t(coeffs.size()), state_.data(), const_cast<double*>(coeffs.data()), nullptr, kRate);
    }
    void process(const double* in, double* out)
    {
        runOp(*set_.process, kBlock, out, state_.data(), const_cast<double*>(in));
    }
    void snapshot() { saved_ = state_; }
    void restore() { std::memcpy(state_.data(), saved_.data(), state_.size() * sizeof(double)); }

private:
    const CDCDAWOpSet& set_;
    std::vector<double> state_, saved_;
};

// ------------------------------------------------------------ plain loops

// A plain loop is called once per block like an operation, not inlined into
// the timing loop (where the compiler would keep its state in memory).
#define ZEL_PLAIN_LOOP __attribute__((noinline))

struct PlainBiquad {
    double b0, b1, b2, m1, m2;
    double w1 = 0, w2 = 0;
    PlainBiquad(const std::vector<double>& c) : b0(c[0]), b1(c[1]), b2(c[2]), m1(-c[3]), m2(-c[4]) {}

    // Coefficients and memories in locals: the output cannot alias them.
    ZEL_PLAIN_LOOP void general(const double* in, double* out)
    {
        const double b0 = this->b0, b1 = this->b1, b2 = this->b2, m1 = this->m1, m2 = this->m2;
        double s1 = w1, s2 = w2;
        for (int32_t i = 0; i < kBlock; ++i) {
            const double w = (s1 * m1 + s2 * m2) + in[i];
            out[i] = s1 * b1 + (s2 * b2 + w * b0);
            s2 = s1;
            s1 = w;
        }
        w1 = s1;
        w2 = s2;
    }
    ZEL_PLAIN_LOOP void lowPass(const double* in, double* out)
    {
        const double b0 = this->b0, m1 = this->m1, m2 = this->m2;
        double s1 = w1, s2 = w2;
        for (int32_t i = 0; i < kBlock; ++i) {
            const double w = (s1 * m1 + s2 * m2) + in[i];
            out[i] = (((s1 + s1) + s2) + w) * b0;
            s2 = s1;
            s1 = w;
        }
        w1 = s1;
        w2 = s2;
    }
};

// Two general biquads mixed along the raised cosine, the moving one with
// coefficients gliding from the old set to the new.
struct PlainBiquadFade {
    double a[5], t[5]; // b0, b1, b2, m1, m2
    double w1, w2, v1, v2;
    double c, previous, factor;
    PlainBiquadFade(const std::vector<double>& from, const std::vector<double>& to, const PlainBiquad& memory)
        : w1(memory.w1), w2(memory.w2), v1(memory.w1), v2(memory.w2)
    {
        for (int k = 0; k < 5; ++k) {
            a[k] = k < 3 ? from[size_t(k)] : -from[size_t(k)];
            t[k] = k < 3 ? to[size_t(k)] : -to[size_t(k)];
        }
        const int32_t n = int32_t(std::floor(0.025 * kRate + 0.5));
        c = 0.5;
        previous = 0.5 * std::sin(1.5707963267948966 - 3.141592653589793 / n);
        factor = 2.0 * std::cos(3.141592653589793 / n);
    }
    ZEL_PLAIN_LOOP void run(const double* in, double* out)
    {
        double s1 = w1, s2 = w2, o1 = v1, o2 = v2, k = c, kp = previous;
        const double f = factor;
        double a[5], t[5];
        std::memcpy(a, this->a, sizeof a);
        std::memcpy(t, this->t, sizeof t);
        for (int32_t i = 0; i < kBlock; ++i) {
            const double o = 0.5 + k, n = 0.5 - k, x = in[i];
            const double b0 = o * a[0] + n * t[0], b1 = o * a[1] + n * t[1], b2 = o * a[2] + n * t[2];
            const double m1 = o * a[3] + n * t[3], m2 = o * a[4] + n * t[4];
            const double wo = (o1 * a[3] + o2 * a[4]) + x;
            const double wm = (s1 * m1 + s2 * m2) + x;
            out[i] = o * (o1 * a[1] + (o2 * a[2] + wo * a[0])) + n * (s1 * b1 + (s2 * b2 + wm * b0));
            o2 = o1;
            o1 = wo;
            s2 = s1;
            s1 = wm;
            const double next = f * k - kp;
            kp = k;
            k = next;
        }
        w1 = s1;
        w2 = s2;
        v1 = o1;
        v2 = o2;
        c = k;
        previous = kp;
    }
};

struct PlainHighPass1 {
    double g, z = 0;
    ZEL_PLAIN_LOOP void run(const double* in, double* out)
    {
        const double g = this->g;
        double s = z;
        for (int32_t i = 0; i < kBlock; ++i) {
            s = s + (in[i] - s) * g;
            out[i] = in[i] - s;
        }
        z = s;
    }
};

struct PlainHighPass1Fade {
    double g, tg, z, c, previous, factor;
    ZEL_PLAIN_LOOP void run(const double* in, double* out)
    {
        const double g = this->g, tg = this->tg, f = factor;
        double s = z, k = c, kp = previous;
        for (int32_t i = 0; i < kBlock; ++i) {
            const double gi = (0.5 + k) * g + (0.5 - k) * tg;
            s = s + (in[i] - s) * gi;
            out[i] = in[i] - s;
            const double next = f * k - kp;
            kp = k;
            k = next;
        }
        z = s;
        c = k;
        previous = kp;
    }
};

// Two chains of 5 allpass sections v = (u - v[-2]) a + u[-2], one sample at a
// time, each signal's last two values kept per chain.
struct PlainHalfBand {
    static constexpr int K = 5;
    double a[K], b[K];
    double d1[2][K + 1] = {}, d2[2][K + 1] = {}; // [chain][signal] at n - 1 and n - 2
    double zB = 0;
    double chain(int ch, const double* coeffs, double x)
    {
        double u = x;
        for (int j = 1; j <= K; ++j) {
            const double v = (u - d2[ch][j]) * coeffs[j - 1] + d2[ch][j - 1];
            d2[ch][j - 1] = d1[ch][j - 1];
            d1[ch][j - 1] = u;
            u = v;
        }
        d2[ch][K] = d1[ch][K];
        d1[ch][K] = u;
        return u;
    }
    ZEL_PLAIN_LOOP void run(const double* in, double* out)
    {
        PlainHalfBand s = *this; // locals: the output cannot alias them
        for (int32_t i = 0; i < kBlock; ++i) {
            const double yA = s.chain(0, s.a, in[i]);
            out[i] = (yA + s.zB) * 0.5;
            s.zB = s.chain(1, s.b, in[i]);
        }
        *this = s;
    }
};

// ------------------------------------------------------------ measuring

// Times batches of the operation and of the plain loop alternately; reports
// ns per sample of each and the ratio. `op` and `plain` process one block.
// A fade also times the steady plain loop of the filter (`steady`), the cost
// the fade adds to.
template<typename Op, typename Plain, typename Steady>
void compare(benchmark::State& state, Op op, Plain plain, Steady steady)
{
    const std::vector<double> in = noise(size_t(kBlock * kBatch));
    std::vector<double> outOp(in.size()), outPlain(in.size());
    for (int32_t b = 0; b < kBatch; ++b) {
        op(&in[size_t(b * kBlock)], &outOp[size_t(b * kBlock)]);
        plain(&in[size_t(b * kBlock)], &outPlain[size_t(b * kBlock)]);
    }
    if (std::memcmp(outOp.data(), outPlain.data(), in.size() * sizeof(double)) != 0) {
        state.SkipWithError("the operation's output differs from the plain loop's");
        return;
    }
    auto timeBatch = [&](auto& run, std::vector<double>& out) {
        const auto t0 = Clock::now();
        for (int32_t b = 0; b < kBatch; ++b)
            run(&in[size_t(b * kBlock)], &out[size_t(b * kBlock)]);
        benchmark::DoNotOptimize(out.data());
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    double opSeconds = 0, plainSeconds = 0, steadySeconds = 0;
    for (auto _ : state) {
        opSeconds += timeBatch(op, outOp);
        plainSeconds += timeBatch(plain, outPlain);
        if constexpr (!std::is_same_v<Steady, std::nullptr_t>)
            steadySeconds += timeBatch(steady, outPlain);
    }
    const double samples = double(state.iterations()) * double(kBlock * kBatch);
    state.counters["op_ns"] = 1e9 * opSeconds / samples;
    state.counters["plain_ns"] = 1e9 * plainSeconds / samples;
    state.counters["ratio"] = opSeconds / plainSeconds;
    if (steadySeconds > 0)
        state.counters["to_steady"] = opSeconds / steadySeconds;
    state.SetItemsProcessed(int64_t(samples));
}

template<typename Op, typename Plain> void compare(benchmark::State& state, Op op, Plain plain)
{
    compare(state, op, plain, nullptr);
}

// A fade from its first sample: both states are put back before every block,
// so the whole block fades. `op` has just been updated.
template<typename PlainFade, typename Steady>
void compareFade(benchmark::State& state, OpStage& op, const PlainFade& start, Steady steady)
{
    op.snapshot();
    PlainFade plain = start;
    compare(
        state,
        [&](const double* in, double* out) {
            op.restore();
            op.process(in, out);
        },
        [&](const double* in, double* out) {
            plain = start;
            plain.run(in, out);
        },
        steady);
}

// Cookbook coefficients b0, b1, b2, a1, a2 (Q 0.707).
std::vector<double> lowPass(double f)
{
    const double w = 2.0 * M_PI * f / kRate, c = std::cos(w), alpha = std::sin(w) / 1.4142;
    const double a0 = 1.0 + alpha;
    return {(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}
std::vector<double> peak(double f)
{
    const double w = 2.0 * M_PI * f / kRate, c = std::cos(w), alpha = std::sin(w) / 1.4142;
    const double a0 = 1.0 + alpha / 2;
    return {(1 + alpha * 2) / a0, -2 * c / a0, (1 - alpha * 2) / a0, -2 * c / a0, (1 - alpha / 2) / a0};
}

} // namespace

static void BM_BiquadGeneral(benchmark::State& state)
{
    OpStage op(biquadOpSet(CDCDAWBiquadForm::kGeneral), peak(1000));
    PlainBiquad plain(peak(1000));
    compare(
        state, [&](const double* in, double* out) { op.process(in, out); },
        [&](const double* in, double* out) { plain.general(in, out); });
}
BENCHMARK(BM_BiquadGeneral);

static void BM_BiquadLowPass(benchmark::State& state)
{
    OpStage op(biquadOpSet(CDCDAWBiquadForm::kLowPass), lowPass(1000));
    PlainBiquad plain(lowPass(1000));
    compare(
        state, [&](const double* in, double* out) { op.process(in, out); },
        [&](const double* in, double* out) { plain.lowPass(in, out); });
}
BENCHMARK(BM_BiquadLowPass);

static void BM_BiquadGeneralFade(benchmark::State& state)
{
    const std::vector<double> from = peak(1000), to = peak(3000);
    OpStage op(biquadOpSet(CDCDAWBiquadForm::kGeneral), from);
    op.update(to);
    PlainBiquad steady(from);
    compareFade(state, op, PlainBiquadFade(from, to, steady),
                [&](const double* in, double* out) { steady.general(in, out); });
}
BENCHMARK(BM_BiquadGeneralFade);

static void BM_HighPass1(benchmark::State& state)
{
    const double g = 1.0 / 128; // (g - 1) + 1 gives g back exactly
    OpStage op(firstOrderOpSet(CDCDAWFirstOrderForm::kHighPass), {1 - g, g - 1, g - 1});
    PlainHighPass1 plain{g};
    compare(
        state, [&](const double* in, double* out) { op.process(in, out); },
        [&](const double* in, double* out) { plain.run(in, out); });
}
BENCHMARK(BM_HighPass1);

static void BM_HighPass1Fade(benchmark::State& state)
{
    const double g = 1.0 / 128, tg = 1.0 / 64; // (g - 1) + 1 gives g back exactly
    OpStage op(firstOrderOpSet(CDCDAWFirstOrderForm::kHighPass), {1 - g, g - 1, g - 1});
    op.update({1 - tg, tg - 1, tg - 1});
    const double step = 3.141592653589793 / 720;
    const PlainHighPass1Fade start{g, tg, 0, 0.5, 0.5 * std::sin(1.5707963267948966 - step), 2.0 * std::cos(step)};
    PlainHighPass1 steady{g};
    compareFade(state, op, start, [&](const double* in, double* out) { steady.run(in, out); });
}
BENCHMARK(BM_HighPass1Fade);

static void BM_HalfBand5(benchmark::State& state)
{
    // the allpass coefficients of a 10-section half band
    const std::vector<double> coeffs = {0.0172, 0.1434, 0.3479, 0.5774, 0.8105, 0.0668, 0.2397, 0.4618, 0.6931, 0.9339};
    OpStage op(*halfBandOpSet(5), coeffs);
    PlainHalfBand plain;
    for (int j = 0; j < 5; ++j) {
        plain.a[j] = coeffs[size_t(j)];
        plain.b[j] = coeffs[size_t(5 + j)];
    }
    compare(
        state, [&](const double* in, double* out) { op.process(in, out); },
        [&](const double* in, double* out) { plain.run(in, out); });
}
BENCHMARK(BM_HalfBand5);

// ------------------------------------------------------------ generation

namespace {

void registerGenerators()
{
    static const CCreatorRecord kClasses[] = {
        {"audio:fltgen-firlp", &CAudioFilterFIRLPGen::create, &CObject::bindClass},
        {"audio:fltgen-hbf", &CAudioFilterHBFGen::create, &CObject::bindClass},
        {"audio:fltgen-lphp1", &CAudioFilterLPHP1Gen::create, &CObject::bindClass},
        {"audio:fltgen-magnus", &CAudioFilterMagnusGen::create, &CObject::bindClass},
        {"audio:fltgen-rbj", &CAudioFilterRBJGen::create, &CObject::bindClass},
        {"", nullptr, nullptr},
    };
    static const bool registered = [] {
        CError::logAndRelease(CClassRegistry::instance().registerCreators(kClasses));
        return true;
    }();
    (void)registered;
}

// Generates one design again and again (the list emptied each time) with
// the product's inputs for it.
void generateRepeatedly(benchmark::State& state, const char* tag,
                        std::initializer_list<std::pair<const char*, const char*>> attributes,
                        std::initializer_list<std::pair<const char*, double>> inputs)
{
    registerGenerators();
    CObject* root = CObject::createPlain();
    root->makeRoot(nullptr);
    CAttrMap attrs;
    for (const auto& [name, text] : attributes)
        attrs.get(name).setText(text);
    CAudioFilterGen* gen = nullptr;
    CError* err = root->createChild(&gen, CString(tag), CString("gen"), false, nullptr, &attrs);
    if (err != nullptr) {
        CError::release(err);
        state.SkipWithError("the generator did not initialise");
        CObject::destroy(root);
        return;
    }
    CAudioFilterInputNames names;
    std::vector<double> values;
    for (const auto& [name, value] : inputs) {
        names.findOrInsert(CString(name))->value = int32_t(values.size());
        values.push_back(value);
    }
    const CAudioFilterGenInputs block = {&names, int32_t(values.size()), values.data(), nullptr};
    CDCDAWContext context;
    CAudioFilterStageList stages;
    for (auto _ : state) {
        stages.clear();
        gen->generate(stages, block, &context, kRate);
        benchmark::DoNotOptimize(stages[0]);
    }
    if (stages.count() != 1)
        state.SkipWithError("no stage");
    stages.clear();
    CObject::destroy(root);
}

} // namespace

static void BM_GenerateRBJShelf(benchmark::State& state)
{
    generateRepeatedly(state, "audio:fltgen-rbj", {{"type", "7"}, {"is-type2", "true"}},
                       {{"freq", 126}, {"gain", 2.8183829312644537}, {"bw", 1.15}});
}
BENCHMARK(BM_GenerateRBJShelf);

static void BM_GenerateMagnusPeak(benchmark::State& state)
{
    generateRepeatedly(state, "audio:fltgen-magnus", {{"type", "1"}},
                       {{"freq", 700}, {"gain", 2.8183829312644537}, {"bw", 2.75}});
}
BENCHMARK(BM_GenerateMagnusPeak);

static void BM_GenerateHighPass1(benchmark::State& state)
{
    generateRepeatedly(state, "audio:fltgen-lphp1", {{"type", "1"}}, {{"freq", 30}});
}
BENCHMARK(BM_GenerateHighPass1);

static void BM_GenerateHalfBand(benchmark::State& state)
{
    generateRepeatedly(state, "audio:fltgen-hbf",
                       {{"a", "0.0172,0.1434,0.3479,0.5774,0.8105"}, {"b", "0.0668,0.2397,0.4618,0.6931,0.9339"}}, {});
}
BENCHMARK(BM_GenerateHalfBand);

// 661 taps: the stage's tap list goes beyond the inline slots
static void BM_GenerateFIRLowPass(benchmark::State& state)
{
    generateRepeatedly(state, "audio:fltgen-firlp", {}, {{"length", 0.015}, {"freq", 11025}, {"beta", 18}});
}
BENCHMARK(BM_GenerateFIRLowPass);
