// The real transforms of orders 0 to 5 through the public operations, in
// place, at each level this machine has, beside the plain level and FFTW's
// r2c and c2r plans of the same size (FFTW_MEASURE, 64-byte aligned
// buffers, in place) in the same run. Ends with a table of ns per transform
// and the ratios, each pair of figures timed with its spans in turn. Goals:
// order 5 forward within 1.25 times FFTW's time at every level, and every
// level at least 3 times the plain speed at orders 3 to 5.
//
// Transforms run unscaled on their own output; every 64th round starts again
// from the test signal, so that the values stay far from overflow.
#include "BestSpan.h"
#include "fft/CpuDispatch.h"
#include "fft/FftPlain.h"
#include "fft/FftReal.h"
#include "fft/FftSpec.h"
#include "fft/FftStatus.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace zel;

namespace {

constexpr int32_t kLastOrder = 5;
constexpr int kRestoreEvery = 64;
constexpr double kFftwGoal = 1.25; // order 5 forward: at most this times FFTW's time
constexpr double kPlainGoal = 3.0; // orders 3 to 5: at least this times the plain speed

enum class EDirection { Forward, Inverse };

struct CFree {
    void operator()(void* p) const { std::free(p); }
};

// A 64-byte aligned block of doubles.
std::unique_ptr<double[], CFree> alignedDoubles(size_t n)
{
    return std::unique_ptr<double[], CFree>(
        static_cast<double*>(std::aligned_alloc(64, (n * sizeof(double) + 63) / 64 * 64)));
}

std::vector<double> signal(size_t n)
{
    std::vector<double> s(n);
    uint32_t r = 2024;
    for (double& v : s) {
        r = r * 1664525u + 1013904223u;
        v = double(r >> 8) / double(1 << 24) - 0.5;
    }
    return s;
}

// The buffer of an in-place transform, back to the signal every
// kRestoreEvery rounds.
class CBuffer {
public:
    CBuffer(size_t doubles, size_t signalDoubles)
        : data_(alignedDoubles(doubles)), signal_(signal(signalDoubles)), doubles_(doubles)
    {
        restore();
    }

    double* data() { return data_.get(); }

    // Called before each transform.
    void nextRound()
    {
        if (++count_ == kRestoreEvery) {
            count_ = 0;
            restore();
        }
    }

private:
    void restore()
    {
        std::memset(data_.get(), 0, doubles_ * sizeof(double));
        std::memcpy(data_.get(), signal_.data(), signal_.size() * sizeof(double));
    }

    std::unique_ptr<double[], CFree> data_;
    std::vector<double> signal_;
    size_t doubles_;
    int count_ = 0;
};

using Transform = int32_t (*)(const double* src, double* dst, const void* spec, void* work);

// The public operations at the current level, or the plain member.
class CLibraryRound {
public:
    CLibraryRound(int32_t order, EDirection direction, bool plain)
        : buffer_(size_t(1) << order, size_t(1) << order)
    {
        uint32_t specSize = 0, initSize = 0, workSize = 0;
        fftRealGetSize(order, kFftScaleNone, 1, &specSize, &initSize, &workSize);
        memory_.resize(specSize + 4096);
        const auto init = plain ? fft_plain::fftRealInit : fftRealInit;
        if (init(&spec_, order, kFftScaleNone, 1, memory_.data(), nullptr) != kFftOk)
            std::abort();
        if (plain)
            transform_ = direction == EDirection::Forward ? fft_plain::fftRealForward : fft_plain::fftRealInverse;
        else
            transform_ = direction == EDirection::Forward ? fftRealForward : fftRealInverse;
    }

    void operator()()
    {
        buffer_.nextRound();
        transform_(buffer_.data(), buffer_.data(), spec_, nullptr);
        benchmark::ClobberMemory();
    }

private:
    CBuffer buffer_;
    std::vector<unsigned char> memory_;
    void* spec_ = nullptr;
    Transform transform_ = nullptr;
};

// FFTW's plan in place: N reals and N/2 + 1 complex values in one buffer.
class CFftwRound {
public:
    CFftwRound(int32_t order, EDirection direction) : buffer_(2 * ((size_t(1) << order) / 2 + 1), size_t(1) << order)
    {
        const int n = 1 << order;
        // Planning with FFTW_MEASURE overwrites the buffer: the signal is put
        // back after it.
        std::vector<double> saved(buffer_.data(), buffer_.data() + n);
        auto* complex = reinterpret_cast<fftw_complex*>(buffer_.data());
        plan_ = direction == EDirection::Forward ? fftw_plan_dft_r2c_1d(n, buffer_.data(), complex, FFTW_MEASURE)
                                                 : fftw_plan_dft_c2r_1d(n, complex, buffer_.data(), FFTW_MEASURE);
        if (plan_ == nullptr)
            std::abort();
        std::memcpy(buffer_.data(), saved.data(), saved.size() * sizeof(double));
    }
    ~CFftwRound() { fftw_destroy_plan(plan_); }
    CFftwRound(const CFftwRound&) = delete;
    CFftwRound& operator=(const CFftwRound&) = delete;

    void operator()()
    {
        buffer_.nextRound();
        fftw_execute(plan_);
        benchmark::ClobberMemory();
    }

private:
    CBuffer buffer_;
    fftw_plan plan_;
};

const char* directionName(EDirection direction)
{
    return direction == EDirection::Forward ? "forward" : "inverse";
}

// Google Benchmark's runs: level -1 is the plain member, -2 FFTW.
void runTransforms(benchmark::State& state, int level, int32_t order, EDirection direction)
{
    if (level >= 0 && cpuForceLevel(uint32_t(level)) != kCpuOk) {
        state.SkipWithError("level not available");
        return;
    }
    if (level == -2) {
        CFftwRound round(order, direction);
        for (auto _ : state)
            round();
    } else {
        CLibraryRound round(order, direction, level == -1);
        for (auto _ : state)
            round();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void registerAll()
{
    for (EDirection direction : {EDirection::Forward, EDirection::Inverse})
        for (int32_t order = 0; order <= kLastOrder; ++order) {
            const std::string prefix = std::string(directionName(direction)) + "/order" + std::to_string(order) + "/";
            for (int level = -2; level < int(kCpuLevelCount); ++level) {
                if (level >= 0 && cpuForceLevel(uint32_t(level)) != kCpuOk)
                    continue;
                const std::string variant = level == -2 ? "fftw" : level == -1 ? "plain" : "level" + std::to_string(level);
                benchmark::RegisterBenchmark((prefix + variant).c_str(),
                                             [=](benchmark::State& s) { runTransforms(s, level, order, direction); })
                    ->Unit(benchmark::kNanosecond);
            }
        }
    cpuInit();
}

// The last order a level serves with a real kernel of its table; level 4
// runs order 5 through its 16-point complex kernel and the recombination.
int32_t smallKernelLastOrder(uint32_t level)
{
    return level == kCpuLevelAvx ? 4 : 5;
}

// ns per transform of every level beside FFTW and the plain member, each
// pair timed in turn; the goals marked where they apply.
void printSummary()
{
    std::printf("\nns per in-place transform; vs FFTW = level time / FFTW time (goal at order 5 forward: at most "
                "%.2f), vs plain = plain time / level time (goal at orders 3 to 5: at least %.1f)\n",
                kFftwGoal, kPlainGoal);
    std::printf("%-8s %5s %6s %9s %9s %9s %9s %9s  %s\n", "", "order", "level", "ns", "FFTW ns", "vs FFTW", "plain ns",
                "vs plain", "goals");
    int missed = 0;
    for (EDirection direction : {EDirection::Forward, EDirection::Inverse})
        for (int32_t order = 0; order <= kLastOrder; ++order)
            for (uint32_t level = 0; level < kCpuLevelCount; ++level) {
                if (cpuForceLevel(level) != kCpuOk)
                    continue;
                CLibraryRound run(order, direction, false), plain(order, direction, true);
                CFftwRound fftw(order, direction);
                const bench::CBestPair vsFftw = bench::bestInTurn([&] { run(); }, [&] { fftw(); }, 1);
                const bench::CBestPair vsPlain = bench::bestInTurn([&] { run(); }, [&] { plain(); }, 1);
                std::string goals;
                if (order > smallKernelLastOrder(level))
                    goals = "(half-size path: the plain member for now) ";
                if (direction == EDirection::Forward && order == kLastOrder)
                    goals += vsFftw.ratio() <= kFftwGoal ? "FFTW met " : (++missed, "FFTW MISSED ");
                if (order >= 3)
                    goals += 1.0 / vsPlain.ratio() >= kPlainGoal ? "plain met" : (++missed, "plain MISSED");
                std::printf("%-8s %5d %6u %9.2f %9.2f %9.2f %9.2f %9.2f  %s\n", directionName(direction), order,
                            level, vsFftw.runNs, vsFftw.referenceNs, vsFftw.ratio(), vsPlain.referenceNs,
                            1.0 / vsPlain.ratio(), goals.c_str());
            }
    cpuInit();
    std::printf("goals missed: %d\n", missed);
}

} // namespace

int main(int argc, char** argv)
{
    cpuInit();
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    fftw_cleanup();
    return 0;
}
