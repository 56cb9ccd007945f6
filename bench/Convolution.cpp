// The partitioned FFT convolution of one channel for the three filters of the
// product (661 taps at B 64, 1063 at B 128, 65 at B 32), beside a plain
// direct-form FIR of the same taps in the same run, in calls of 256 frames.
// Ends with a table of ns and TSC cycles per sample per channel and the
// speed-up over the direct form; before timing, the convolver's output is
// checked against the direct form's delayed by B. The FIR module's own
// direct form (its zero-latency head, here over all taps) is timed beside
// the plain one after checking that both give the same samples. Goals once the level-4
// transforms land: at least 20 times the direct form at 661 and 1063 taps
// and 2 times at 65 taps (at the plain level the figures are recorded only).
#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/Modules/CModFilterFIR.h"
#include "Audio/Processes/CPartitionedConvolver.h"
#include "BestSpan.h"
#include "fft/CpuDispatch.h"

#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace zel;

namespace {

constexpr int32_t kBlock = 256;
constexpr int32_t kSignalLength = 16 * 1024;

struct CFilter {
    const char* name;
    int32_t taps;
    int32_t blockSize;
};
const CFilter kFilters[] = {{"upsampler", 661, 64}, {"downsampler", 1063, 128}, {"resampler", 65, 32}};

// A Hann-windowed sinc low-pass: only the tap count matters for the speed.
std::vector<double> lowPass(int32_t taps)
{
    std::vector<double> h(size_t(taps), 0.0);
    const double centre = 0.5 * (taps - 1), cutoff = 0.23;
    for (int32_t i = 0; i < taps; ++i) {
        const double t = i - centre;
        const double sinc = t == 0 ? 2 * cutoff : std::sin(2 * M_PI * cutoff * t) / (M_PI * t);
        h[size_t(i)] = sinc * (0.5 - 0.5 * std::cos(2 * M_PI * (i + 1) / (taps + 1)));
    }
    return h;
}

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

// The reference: the plain direct form, every sample written twice into its
// line so that each output sums one contiguous run of it.
class CDirectForm {
public:
    explicit CDirectForm(const std::vector<double>& h) : h_(h), line_(2 * h.size(), 0.0), position_(h.size() - 1) {}

    void process(const double* x, double* y, int32_t n)
    {
        const size_t taps = h_.size();
        for (int32_t i = 0; i < n; ++i) {
            line_[position_] = line_[position_ + taps] = x[i];
            const double* run = line_.data() + position_;
            double sum = 0.0;
            for (size_t k = 0; k < taps; ++k)
                sum += h_[k] * run[k];
            y[i] = sum;
            position_ = position_ == 0 ? taps - 1 : position_ - 1;
        }
    }

private:
    std::vector<double> h_, line_;
    size_t position_;
};

// One filter in both forms over a looped noise signal.
struct CBench {
    explicit CBench(const CFilter& filter)
        : filter(filter), h(lowPass(filter.taps)), x(noise(kSignalLength)), y(kBlock), direct(h)
    {
        convolver.init(&pool, filter.blockSize, h.data(), filter.taps);
        moduleDirect.init(&pool, h.data(), filter.taps);
    }
    void convolverBlock()
    {
        convolver.process(x.data() + at, y.data(), kBlock);
        at = (at + kBlock) % kSignalLength;
    }
    void directBlock()
    {
        direct.process(x.data() + at, y.data(), kBlock);
        at = (at + kBlock) % kSignalLength;
    }
    void moduleDirectBlock()
    {
        moduleDirect.process(x.data() + at, y.data(), kBlock, CModFilterFIRModule::EOutputMode::Write);
        at = (at + kBlock) % kSignalLength;
    }

    const CFilter& filter;
    std::vector<double> h, x, y;
    CAudioBufferPool pool;
    CPartitionedConvolver convolver;
    CDirectForm direct;
    CModFilterFIRModule::DirectFIR moduleDirect;
    size_t at = 0;
};

enum class EForm { Convolver, Direct, ModuleDirect };

// The largest difference between the module's direct form and the plain
// one over one pass of the signal (from silence, both: the module primes
// its line with the first sample, here 0).
double moduleDifference(const CFilter& filter)
{
    const std::vector<double> h = lowPass(filter.taps);
    std::vector<double> x = noise(kSignalLength);
    x[0] = 0.0;
    std::vector<double> a(x.size()), b(x.size());
    CAudioBufferPool pool;
    CModFilterFIRModule::DirectFIR moduleDirect;
    moduleDirect.init(&pool, h.data(), filter.taps);
    CDirectForm direct(h);
    moduleDirect.process(x.data(), a.data(), int32_t(x.size()), CModFilterFIRModule::EOutputMode::Write);
    direct.process(x.data(), b.data(), int32_t(x.size()));
    double worst = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

// The largest difference between the convolver's output and the direct
// form's delayed by B, over one pass of the signal (from silence, both).
double largestDifference(const CFilter& filter)
{
    const std::vector<double> h = lowPass(filter.taps), x0 = noise(kSignalLength);
    std::vector<double> x(size_t(filter.blockSize), 0.0);
    x.insert(x.end(), x0.begin(), x0.end());
    std::vector<double> a(x.size()), b(x.size());
    CAudioBufferPool pool;
    CPartitionedConvolver convolver;
    convolver.init(&pool, filter.blockSize, h.data(), filter.taps);
    CDirectForm direct(h);
    convolver.process(x.data(), a.data(), int32_t(x.size()));
    direct.process(x.data(), b.data(), int32_t(x.size()));
    double worst = 0.0;
    for (size_t i = size_t(filter.blockSize); i < x.size(); ++i)
        worst = std::max(worst, std::fabs(a[i] - b[i - size_t(filter.blockSize)]));
    return worst;
}

void runBlocks(benchmark::State& state, const CFilter& filter, EForm form)
{
    CBench bench(filter);
    for (auto _ : state) {
        if (form == EForm::Convolver)
            bench.convolverBlock();
        else if (form == EForm::Direct)
            bench.directBlock();
        else
            bench.moduleDirectBlock();
        benchmark::DoNotOptimize(bench.y.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
    state.counters["ns_per_sample"] = benchmark::Counter(double(state.iterations()) * kBlock,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// TSC ticks per ns, measured over 50 ms.
double tscPerNs()
{
    const auto start = std::chrono::steady_clock::now();
    const uint64_t ticks = __rdtsc();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(50)) {}
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    return double(__rdtsc() - ticks) / spent.count();
}

void printSummary()
{
    const double ticks = tscPerNs();
    std::printf("\nper sample per channel, calls of %d frames, level %d (%.2f TSC ticks per ns)\n", kBlock, cpuLevel(),
                ticks);
    std::printf("%-12s %6s %6s %12s %12s %12s %12s %9s %12s %12s %12s %12s\n", "filter", "taps", "B", "conv ns",
                "conv cycles", "direct ns", "direct cyc", "speed-up", "max diff", "module ns", "module cyc",
                "module diff");
    for (const CFilter& filter : kFilters) {
        CBench bench(filter);
        const double convolver = bench::bestNsPerItem([&] { bench.convolverBlock(); }, kBlock);
        const double direct = bench::bestNsPerItem([&] { bench.directBlock(); }, kBlock);
        const double module = bench::bestNsPerItem([&] { bench.moduleDirectBlock(); }, kBlock);
        std::printf("%-12s %6d %6d %12.2f %12.1f %12.2f %12.1f %8.2fx %12.3g %12.2f %12.1f %12.3g\n", filter.name,
                    filter.taps, filter.blockSize, convolver, convolver * ticks, direct, direct * ticks,
                    direct / convolver, largestDifference(filter), module, module * ticks, moduleDifference(filter));
    }
}

} // namespace

int main(int argc, char** argv)
{
    cpuInit();
    for (const CFilter& filter : kFilters) {
        const std::string name =
            std::string(filter.name) + "/" + std::to_string(filter.taps) + "taps/B" + std::to_string(filter.blockSize);
        benchmark::RegisterBenchmark((name + "/convolver").c_str(),
                                     [&filter](benchmark::State& s) { runBlocks(s, filter, EForm::Convolver); });
        benchmark::RegisterBenchmark((name + "/direct").c_str(),
                                     [&filter](benchmark::State& s) { runBlocks(s, filter, EForm::Direct); });
        benchmark::RegisterBenchmark((name + "/module-direct").c_str(),
                                     [&filter](benchmark::State& s) { runBlocks(s, filter, EForm::ModuleDirect); });
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
