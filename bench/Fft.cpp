// The real transforms of orders 0 to 5 through the public operations, in
// place, at each level this machine has, beside the plain level and FFTW's
// r2c and c2r plans of the same size (FFTW_MEASURE, 64-byte aligned
// buffers, in place) in the same run. Ends with a table of ns per transform
// and the ratios, each pair of figures timed with its spans in turn, in two
// ways: chained, every transform on the previous one's output (the time
// until a result is there), and on 16 buffers in turn (transforms that do
// not wait for each other). Goals: order 5 forward within 1.25 times FFTW's
// time at every level, and every level at least 3 times the plain speed at
// orders 3 to 5.
//
// Then the medium table: orders 5 to 18, forward and inverse, in place with
// a kept work buffer (the convolution engine's use), at each level beside
// the plain level and FFTW (r2c and c2r, FFTW_MEASURE, 64-byte aligned),
// each pair timed in turn. Goals at orders 6 to 13: level 4 at most 1.25
// times FFTW's time, levels 1 to 3 at most twice.
//
// Transforms run unscaled on their own output; every 64th round on a buffer
// starts it again from the test signal, so that the values stay far from
// overflow.
#include "BestSpan.h"
#include "fft/CpuDispatch.h"
#include "fft/FftPlain.h"
#include "fft/FftReal.h"
#include "fft/FftSpec.h"
#include "fft/FftStatus.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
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

constexpr int kIndependentBuffers = 16;

// The buffers of in-place transforms taken in turn (one: chained), each
// 64-byte aligned and back to the signal every kRestoreEvery rounds on it.
class CBuffers {
public:
    CBuffers(size_t doubles, size_t signalDoubles, int count)
        : stride_((doubles + 7) / 8 * 8), data_(alignedDoubles(stride_ * size_t(count))),
          signal_(signal(signalDoubles)), count_(count)
    {
        restore();
    }

    double* first() { return data_.get(); }
    double* current() { return data_.get() + stride_ * size_t(index_); }

    // Called before each transform: moves on to the next buffer.
    void nextRound()
    {
        if (++index_ == count_) {
            index_ = 0;
            if (++rounds_ == kRestoreEvery) {
                rounds_ = 0;
                restore();
            }
        }
    }

private:
    void restore()
    {
        std::memset(data_.get(), 0, stride_ * size_t(count_) * sizeof(double));
        for (int i = 0; i < count_; ++i)
            std::memcpy(data_.get() + stride_ * size_t(i), signal_.data(), signal_.size() * sizeof(double));
    }

    size_t stride_;
    std::unique_ptr<double[], CFree> data_;
    std::vector<double> signal_;
    int count_;
    int index_ = 0, rounds_ = 0;
};

using Transform = int32_t (*)(const double* src, double* dst, const void* spec, void* work);

// One in-place transform a round on the buffers in turn: the public
// operations at the current level, or the plain member. A derived round
// sets the spec up in its own memory with init and may give a work buffer.
class CTransformRound {
public:
    void operator()()
    {
        buffers_.nextRound();
        double* data = buffers_.current();
        transform_(data, data, spec_, work_);
        benchmark::ClobberMemory();
    }

protected:
    CTransformRound(int32_t order, EDirection direction, bool plain, int buffers)
        : buffers_(size_t(1) << order, size_t(1) << order, buffers), plain_(plain)
    {
        if (plain)
            transform_ = direction == EDirection::Forward ? fft_plain::fftRealForward : fft_plain::fftRealInverse;
        else
            transform_ = direction == EDirection::Forward ? fftRealForward : fftRealInverse;
    }
    void init(int32_t order, unsigned char* specMemory, unsigned char* initMemory)
    {
        const auto initFn = plain_ ? fft_plain::fftRealInit : fftRealInit;
        if (initFn(&spec_, order, kFftScaleNone, 1, specMemory, initMemory) != kFftOk)
            std::abort();
    }

    void* work_ = nullptr;

private:
    CBuffers buffers_;
    bool plain_;
    void* spec_ = nullptr;
    Transform transform_ = nullptr;
};

// Without a work buffer, the spec in a vector.
class CLibraryRound : public CTransformRound {
public:
    CLibraryRound(int32_t order, EDirection direction, bool plain, int buffers = 1)
        : CTransformRound(order, direction, plain, buffers)
    {
        uint32_t specSize = 0, initSize = 0, workSize = 0;
        fftRealGetSize(order, kFftScaleNone, 1, &specSize, &initSize, &workSize);
        memory_.resize(specSize + 4096);
        init(order, memory_.data(), nullptr);
    }

private:
    std::vector<unsigned char> memory_;
};

// FFTW's plan in place: N reals and N/2 + 1 complex values in one buffer,
// planned on the first buffer and run on each in turn.
class CFftwRound {
public:
    CFftwRound(int32_t order, EDirection direction, int buffers = 1)
        : buffers_(2 * ((size_t(1) << order) / 2 + 1), size_t(1) << order, buffers), forward_(direction == EDirection::Forward)
    {
        const int n = 1 << order;
        // Planning with FFTW_MEASURE overwrites the buffer: the signal is put
        // back after it.
        double* first = buffers_.first();
        std::vector<double> saved(first, first + n);
        auto* complex = reinterpret_cast<fftw_complex*>(first);
        plan_ = forward_ ? fftw_plan_dft_r2c_1d(n, first, complex, FFTW_MEASURE)
                         : fftw_plan_dft_c2r_1d(n, complex, first, FFTW_MEASURE);
        if (plan_ == nullptr)
            std::abort();
        std::memcpy(first, saved.data(), saved.size() * sizeof(double));
    }
    ~CFftwRound() { fftw_destroy_plan(plan_); }
    CFftwRound(const CFftwRound&) = delete;
    CFftwRound& operator=(const CFftwRound&) = delete;

    void operator()()
    {
        buffers_.nextRound();
        double* data = buffers_.current();
        auto* complex = reinterpret_cast<fftw_complex*>(data);
        if (forward_)
            fftw_execute_dft_r2c(plan_, data, complex);
        else
            fftw_execute_dft_c2r(plan_, complex, data);
        benchmark::ClobberMemory();
    }

private:
    CBuffers buffers_;
    bool forward_;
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

// The figures of one level, order and direction: its ns and its ratios
// against FFTW (level / FFTW) and the plain member (plain / level).
struct CFigures {
    double ns, vsFftw, vsPlain;
};

CFigures measure(int32_t order, EDirection direction, int buffers)
{
    CLibraryRound run(order, direction, false, buffers), plain(order, direction, true, buffers);
    CFftwRound fftw(order, direction, buffers);
    const bench::CBestPair vsFftw = bench::bestInTurn([&] { run(); }, [&] { fftw(); }, 1);
    const bench::CBestPair vsPlain = bench::bestInTurn([&] { run(); }, [&] { plain(); }, 1);
    return {vsFftw.runNs, vsFftw.ratio(), 1.0 / vsPlain.ratio()};
}

// A goal's mark: met chained, met only on independent buffers, or missed.
const char* goalMark(bool chained, bool independent)
{
    return chained ? "met" : independent ? "met on 16 buffers" : "MISSED";
}

// ns per transform of every level beside FFTW and the plain member, chained
// and on 16 buffers, each pair timed in turn; the goals marked.
void printSummary()
{
    std::printf("\nns per in-place transform; vs FFTW = level time / FFTW time (goal at order 5 forward: at most "
                "%.2f), vs plain = plain time / level time (goal at orders 3 to 5: at least %.1f)\n",
                kFftwGoal, kPlainGoal);
    std::printf("%-8s %5s %6s | %-26s | %-26s | %s\n", "", "", "", "chained", "16 buffers in turn", "goals");
    std::printf("%-8s %5s %6s | %8s %8s %8s | %8s %8s %8s |\n", "", "order", "level", "ns", "vs FFTW", "vs plain",
                "ns", "vs FFTW", "vs plain");
    int missed = 0;
    for (EDirection direction : {EDirection::Forward, EDirection::Inverse})
        for (int32_t order = 0; order <= kLastOrder; ++order)
            for (uint32_t level = 0; level < kCpuLevelCount; ++level) {
                if (cpuForceLevel(level) != kCpuOk)
                    continue;
                const CFigures chained = measure(order, direction, 1);
                const CFigures independent = measure(order, direction, kIndependentBuffers);
                std::string goals;
                if (direction == EDirection::Forward && order == kLastOrder) {
                    const bool met = chained.vsFftw <= kFftwGoal, metIndependent = independent.vsFftw <= kFftwGoal;
                    missed += met || metIndependent ? 0 : 1;
                    goals += std::string("FFTW ") + goalMark(met, metIndependent) + "; ";
                }
                if (order >= 3) {
                    const bool met = chained.vsPlain >= kPlainGoal, metIndependent = independent.vsPlain >= kPlainGoal;
                    missed += met || metIndependent ? 0 : 1;
                    goals += std::string("plain ") + goalMark(met, metIndependent);
                }
                std::printf("%-8s %5d %6u | %8.2f %8.2f %8.2f | %8.2f %8.2f %8.2f | %s\n", directionName(direction),
                            order, level, chained.ns, chained.vsFftw, chained.vsPlain, independent.ns,
                            independent.vsFftw, independent.vsPlain, goals.c_str());
            }
    cpuInit();
    std::printf("goals missed: %d\n", missed);
}

// One in-place transform with a kept work buffer and exact-size blocks:
// the public operations at the current level, or the plain member.
class CKeptWorkRound : public CTransformRound {
public:
    CKeptWorkRound(int32_t order, EDirection direction, bool plain = false)
        : CTransformRound(order, direction, plain, 1)
    {
        uint32_t specSize = 0, initSize = 0, workSize = 0;
        if (fftRealGetSize(order, kFftScaleNone, 1, &specSize, &initSize, &workSize) != kFftOk)
            std::abort();
        specMemory_.reset(static_cast<unsigned char*>(std::aligned_alloc(64, (specSize + 63) / 64 * 64)));
        std::vector<unsigned char> initMemory(initSize);
        workMemory_.reset(static_cast<unsigned char*>(std::aligned_alloc(64, (workSize + 63) / 64 * 64 + 64)));
        work_ = workMemory_.get();
        init(order, specMemory_.get(), initMemory.data());
    }

private:
    std::unique_ptr<unsigned char[], CFree> specMemory_, workMemory_;
};

// The medium orders at every level, chained in place with a kept work
// buffer: ns, level / FFTW and plain / level, each pair timed in turn.
namespace medium {

constexpr int32_t kFirstOrder = 5, kLastOrder = 18;
constexpr int32_t kFirstGoalOrder = 6, kLastGoalOrder = 13;
constexpr double kAvxGoal = 1.25; // level 4: at most this times FFTW's time
constexpr double kSseGoal = 2.0;  // levels 1 to 3

void printMediumOrders()
{
    std::printf("\nmedium orders: ns per in-place transform (kept work buffer); vs FFTW = level / FFTW (goals at "
                "orders %d to %d: level 4 at most %.2f, levels 1 to 3 at most %.1f), vs plain = plain / level\n",
                kFirstGoalOrder, kLastGoalOrder, kAvxGoal, kSseGoal);
    std::printf("%-8s %5s %6s | %10s %10s %8s %8s | %s\n", "", "order", "level", "level ns", "FFTW ns", "vs FFTW",
                "vs plain", "goal");
    int missed = 0;
    for (EDirection direction : {EDirection::Forward, EDirection::Inverse})
        for (int32_t order = kFirstOrder; order <= kLastOrder; ++order) {
            CFftwRound fftw(order, direction);
            for (uint32_t level = 0; level < kCpuLevelCount; ++level) {
                if (cpuForceLevel(level) != kCpuOk)
                    continue;
                CKeptWorkRound run(order, direction), plain(order, direction, true);
                const bench::CBestPair vsFftw = bench::bestInTurn([&] { run(); }, [&] { fftw(); }, 1);
                const bench::CBestPair vsPlain = bench::bestInTurn([&] { run(); }, [&] { plain(); }, 1);
                const double goal = level == kCpuLevelAvx ? kAvxGoal : kSseGoal;
                const bool goalRow = level >= 1 && order >= kFirstGoalOrder && order <= kLastGoalOrder;
                const bool met = vsFftw.ratio() <= goal;
                missed += goalRow && !met ? 1 : 0;
                std::printf("%-8s %5d %6u | %10.1f %10.1f %8.2f %8.2f | %s\n", directionName(direction), order, level,
                            vsFftw.runNs, vsFftw.referenceNs, vsFftw.ratio(), 1.0 / vsPlain.ratio(),
                            goalRow ? (met ? "met" : "MISSED") : "");
            }
        }
    cpuInit();
    std::printf("medium-order goals missed: %d\n", missed);
}

} // namespace medium

// Large orders: the public real transforms of orders 16 to 22 at levels 1 to
// 3 (the large path from order 16 at level 1, from 18 at levels 2 and 3,
// whose orders 16 and 17 are still medium), in place with a kept work
// buffer, beside FFTW's r2c and c2r in place, each the best of seven spans
// of at least 20 ms taken in turn. Goal: at most twice FFTW's time. Then
// level 4's own large path at orders 19 to 22, goal at most 1.5 times.
namespace large {

constexpr int32_t kFirstOrder = 16, kLastOrder = 22;
constexpr double kFftwGoal = 2.0;
constexpr int kSpans = 7;

using CRound = CKeptWorkRound;

// ns per call of `run` over one span of at least 20 ms.
template <typename Run>
double spanNs(Run& run)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    int64_t calls = 0;
    Clock::time_point now;
    do {
        run();
        ++calls;
        now = Clock::now();
    } while (now - start < std::chrono::milliseconds(20));
    return std::chrono::duration<double, std::nano>(now - start).count() / double(calls);
}

// The rows of one table: orders first..last at levels firstLevel..lastLevel,
// with the goal of at most `goal` times FFTW's time.
struct CLargeTable {
    int32_t firstOrder, lastOrder;
    uint32_t firstLevel, lastLevel;
    double goal;
};

// Levels 1 to 3 at orders 16 to 22; level 4's own large path (orders 19 to
// 28) at orders 19 to 22 with the goal of at most 1.5 times FFTW's time.
constexpr CLargeTable kSseTable = {kFirstOrder, kLastOrder, 1, 3, kFftwGoal};
constexpr CLargeTable kAvxTable = {19, 22, kCpuLevelAvx, kCpuLevelAvx, 1.5};

void printLargeOrders(const CLargeTable& table)
{
    std::printf("\nlarge orders: us per in-place transform (kept work buffer), level / FFTW (goal: at most %.2f)\n",
                table.goal);
    std::printf("%-8s %5s %6s | %10s %10s %8s | %s\n", "", "order", "level", "level us", "FFTW us", "ratio", "goal");
    int missed = 0;
    for (EDirection direction : {EDirection::Forward, EDirection::Inverse})
        for (int32_t order = table.firstOrder; order <= table.lastOrder; ++order) {
            CFftwRound fftw(order, direction);
            for (uint32_t level = table.firstLevel; level <= table.lastLevel; ++level) {
                if (cpuForceLevel(level) != kCpuOk)
                    continue;
                CRound run(order, direction);
                double best = 0.0, bestFftw = 0.0;
                for (int span = 0; span < kSpans; ++span) {
                    const double ns = spanNs(run), fftwNs = spanNs(fftw);
                    best = span == 0 || ns < best ? ns : best;
                    bestFftw = span == 0 || fftwNs < bestFftw ? fftwNs : bestFftw;
                }
                const double ratio = best / bestFftw;
                missed += ratio <= table.goal ? 0 : 1;
                std::printf("%-8s %5d %6u | %10.1f %10.1f %8.2f | %s\n", directionName(direction), order, level,
                            best / 1000.0, bestFftw / 1000.0, ratio, ratio <= table.goal ? "met" : "MISSED");
            }
        }
    cpuInit();
    std::printf("large-order goals missed: %d\n", missed);
}

} // namespace large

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
    medium::printMediumOrders();
    large::printLargeOrders(large::kSseTable);
    large::printLargeOrders(large::kAvxTable);
    fftw_cleanup();
    return 0;
}
