// The FFT library's products and vector helpers at every level this machine
// has, next to the plain scalar members (products) and memset and memcpy
// (helpers) in the same run. Ends with a table of ns per element and the
// speed against the reference. Goals: the level-4 multiply-add at least 2
// times the plain speed from n = 63; levels 1 to 3 no slower than plain.
#include "fft/CpuDispatch.h"
#include "fft/FftPlain.h"
#include "fft/FftProducts.h"
#include "fft/FftVectorHelpers.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using zel::kCpuLevelCount;

// Each count is one below a power of two, so a loop taking 2, 4 or 8 elements at once has a
// remainder: 31 is 7 * 4 + 3.
const int32_t kCounts[] = {31, 63, 127, 255, 1023};
const int32_t kHelperBytes[] = {256, 4096, 65536, 1 << 20, 4 << 20};

// Memory from std::aligned_alloc must go back through free; the default delete[] of unique_ptr
// would be undefined behaviour here.
struct CFree {
    void operator()(void* p) const { std::free(p); }
};
using CDoubles = std::unique_ptr<double[], CFree>;

// Repeatable test data from 0.5 up to just under 0.75, so no zeros or denormals go in. The seed
// shifts the pattern: seed 1 starts at remainder 13, which gives about 0.5335.
CDoubles doubles(size_t n, double seed)
{
    // The byte size is rounded up to a multiple of the 64-byte alignment, as aligned_alloc
    // expects: 62 doubles are 496 bytes and take 512.
    CDoubles p(static_cast<double*>(std::aligned_alloc(64, (n * sizeof(double) + 63) / 64 * 64)));
    for (size_t i = 0; i < n; ++i)
        p[i] = 0.5 + 0.25 * double((i * 7919 + size_t(seed * 13)) % 97) / 97.0;
    return p;
}

// A run forced to a level (-1: the plain member, no forcing).
bool forceLevel(benchmark::State& state, int level)
{
    // A nonzero result means the level can't be used. A forced level isn't put back after the run;
    // each run with a level forces its own before it starts.
    if (level >= 0 && zel::cpuForceLevel(uint32_t(level)) != 0) {
        state.SkipWithError("level not available");
        return false;
    }
    return true;
}

using MultiplyAddFn = int32_t (*)(const double*, const double*, double*, int32_t);

void multiplyAdd(benchmark::State& state, int level, MultiplyAddFn fn)
{
    if (!forceLevel(state, level))
        return;
    const int32_t n = int32_t(state.range(0));
    // A complex element is two doubles, hence 2n per buffer. d is filled once and not reset
    // between iterations.
    CDoubles a = doubles(2 * size_t(n), 1), b = doubles(2 * size_t(n), 2), d = doubles(2 * size_t(n), 3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(fn(a.get(), b.get(), d.get(), n));
        // Makes the compiler treat the written buffer as read, so the stores can't be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

using SpectrumFn = int32_t (*)(const double*, const double*, double*, int32_t);

// n complex bins, with DC and Nyquist: 2n + 2 doubles.
void spectrum(benchmark::State& state, int level, SpectrumFn fn)
{
    if (!forceLevel(state, level))
        return;
    // The function gets the length in doubles, not bins: n = 31 gives 64 and n = 1023 gives 2048.
    // Speed is still counted over n.
    const int32_t n = int32_t(state.range(0)), len = 2 * n + 2;
    CDoubles a = doubles(size_t(len), 1), b = doubles(size_t(len), 2), d = doubles(size_t(len), 3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(fn(a.get(), b.get(), d.get(), len));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

// Bytes; level -1 is memset or memcpy.
void zeroFill(benchmark::State& state, int level)
{
    if (!forceLevel(state, level))
        return;
    const int32_t n = int32_t(state.range(0));
    // Two spare doubles leave room for the shifted start: 256 bytes need 264 with the offset, and
    // 34 doubles hold 272.
    CDoubles p = doubles(size_t(n) / 8 + 2, 1);
    // Starts 8 bytes past a 64-byte boundary, so wide stores don't begin aligned.
    void* dst = reinterpret_cast<char*>(p.get()) + 8;
    for (auto _ : state) {
        if (level < 0)
            std::memset(dst, 0, size_t(n));
        else
            zel::zeroBytes(dst, n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void copy(benchmark::State& state, int level)
{
    if (!forceLevel(state, level))
        return;
    const int32_t n = int32_t(state.range(0));
    CDoubles s = doubles(size_t(n) / 8 + 2, 1), d = doubles(size_t(n) / 8 + 2, 2);
    // Source and destination are shifted by 4 and 8 bytes, so aligning one of them leaves the
    // other unaligned.
    const void* src = reinterpret_cast<const char*>(s.get()) + 4;
    void* dst = reinterpret_cast<char*>(d.get()) + 8;
    for (auto _ : state) {
        if (level < 0)
            std::memcpy(dst, src, size_t(n));
        else
            zel::copyBytes(src, dst, n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

// referenceFor compares against this exact spelling ("level4"), so the two must change together.
std::string levelName(int level)
{
    return "level" + std::to_string(level);
}

// Names are "operation/variant", and the library appends "/argument". CRatioReporter splits them
// at the first and last slash, so keep this shape.
void registerAll()
{
    auto add = [](const std::string& name, auto fn, const int32_t* args, size_t count) {
        // The reporter takes the adjusted time as nanoseconds, which holds only with this unit.
        auto* b = benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kNanosecond);
        for (size_t i = 0; i < count; ++i)
            b->Arg(args[i]);
    };
    constexpr size_t kCountsN = sizeof kCounts / sizeof kCounts[0];
    constexpr size_t kBytesN = sizeof kHelperBytes / sizeof kHelperBytes[0];
    add("complexMultiplyAdd/plain", [](benchmark::State& s) { multiplyAdd(s, -1, zel::fft_plain::complexMultiplyAdd); },
        kCounts, kCountsN);
    add("complexMultiplyAdd/plainProductFirst",
        [](benchmark::State& s) { multiplyAdd(s, -1, zel::fft_plain::complexMultiplyAddProductFirst); }, kCounts,
        kCountsN);
    add("spectrumMultiply/plain", [](benchmark::State& s) { spectrum(s, -1, zel::fft_plain::spectrumMultiply); },
        kCounts, kCountsN);
    add("zeroBytes/memset", [](benchmark::State& s) { zeroFill(s, -1); }, kHelperBytes, kBytesN);
    add("copyBytes/memcpy", [](benchmark::State& s) { copy(s, -1); }, kHelperBytes, kBytesN);
    for (int level = 0; level < int(kCpuLevelCount); ++level) {
        // Probes by forcing: a level this machine lacks gets no benchmarks at all, instead of
        // failing ones.
        if (zel::cpuForceLevel(uint32_t(level)) != 0)
            continue;
        // The level is captured by value because the benchmark runs long after this loop has
        // ended.
        add("complexMultiplyAdd/" + levelName(level),
            [level](benchmark::State& s) { multiplyAdd(s, level, zel::complexMultiplyAdd); }, kCounts, kCountsN);
        add("spectrumMultiply/" + levelName(level),
            [level](benchmark::State& s) { spectrum(s, level, zel::spectrumMultiply); }, kCounts, kCountsN);
        add("zeroBytes/" + levelName(level), [level](benchmark::State& s) { zeroFill(s, level); }, kHelperBytes,
            kBytesN);
        add("copyBytes/" + levelName(level), [level](benchmark::State& s) { copy(s, level); }, kHelperBytes, kBytesN);
    }
    // The probing above leaves a forced level behind, so the dispatch is set up again.
    zel::cpuInit();
}

// Collects ns per element of every run, then prints each level beside its
// reference: the plain member (for level 4's multiply-add the plain member
// with its rounding order), memset or memcpy.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // one figure per benchmark: the median of repetitions, if any
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            // Single repetitions are stored too; the median comes after them under the same key
            // and overwrites them.
            if (run.error_occurred || (aggregate && run.aggregate_name != "median"))
                continue;
            // run_name has no "_median" suffix, so the part after the last slash stays a plain
            // number, as in "complexMultiplyAdd/level4/63".
            const std::string name = run.run_name.str();
            const size_t slash = name.find('/'), last = name.rfind('/');
            const long elements = std::stol(name.substr(last + 1));
            // Time per iteration over elements: 126 ns at 63 elements is stored as 2 ns.
            results_[name.substr(0, slash)][elements][name.substr(slash + 1, last - slash - 1)] =
                run.GetAdjustedRealTime() / double(elements);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nns per element (complex element, spectrum bin or byte); x = reference time / level time\n");
        for (const auto& [op, bySize] : results_) {
            for (const auto& [size, byVariant] : bySize) {
                std::printf("%-20s %8ld", op.c_str(), size);
                for (const auto& [variant, ns] : byVariant) {
                    const std::string reference = referenceFor(op, variant);
                    auto ref = byVariant.find(reference);
                    // No ratio for the reference itself, or when a benchmark filter left it out.
                    // Otherwise 3.0 ns against 1.5 ns prints 2.00x, so above 1 is faster than the
                    // reference.
                    if (variant == reference || ref == byVariant.end())
                        std::printf("  %s %.3f", variant.c_str(), ns);
                    else
                        std::printf("  %s %.3f (%.2fx)", variant.c_str(), ns, ref->second / ns);
                }
                std::printf("\n");
            }
        }
    }

private:
    static std::string referenceFor(const std::string& op, const std::string& variant)
    {
        if (op == "zeroBytes")
            return "memset";
        if (op == "copyBytes")
            return "memcpy";
        // plainProductFirst names itself as its reference, so it prints without a ratio.
        if (op == "complexMultiplyAdd" && (variant == "level4" || variant == "plainProductFirst"))
            return "plainProductFirst";
        return "plain";
    }

    // operation -> elements -> variant -> ns per element
    std::map<std::string, std::map<long, std::map<std::string, double>>> results_;
};

} // namespace

int main(int argc, char** argv)
{
    // Must come before registerAll, which already forces levels while probing.
    zel::cpuInit();
    registerAll();
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows; anything left over ends the program before a
    // benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
