/*
 * Measures level and peak by one of four routines, chosen in setup: plain power, weighted power
 * over a window, ratio of two inputs, or smallest gain. Samples update running states, which are
 * mostly powers, so roots and gains are applied only when a reading is taken. Time is also cut
 * into slots, whose extremes go into a ring that holds the peak. Setup must come before
 * processing, and a block that leaves a non-finite state restarts the measurement.
 */
#include "Audio/Modules/CMeterStats.h"

#include "Audio/Env/CAudioBufferPool.h"
#include "Core/CAttrValue.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// The one-pole corner of a time constant T lies at 1 / (kCornerFactor T) Hz.
constexpr double kCornerFactor = 1.362;

// --- the per-sample kernels

inline void levelSample(double x, double k1, double k2, double& a, double& r, double& extreme)
{
    const double p = x * x;
    // The extreme takes both the raw power and, below, the released level, so the peak before
    // gains never reads under the level.
    extreme = std::max(extreme, p);
    a = (p - a) * k1 + a;
    // Rises at once and falls with k2: at r = 0.5, a = 0.2 and k2 = 0.1 the new r is 0.47.
    r = a > r ? a : (a - r) * k2 + r;
    extreme = std::max(extreme, r);
}

inline void diffSample(double x, double s, double k1, double& a, double& b)
{
    a = (x * x - a) * k1 + a;
    b = (s * s - b) * k1 + b;
}

inline void diffBiasSample(double x, double s, double k1, double k3, double& a, double& b, double& bias, double& r,
                           double& extreme)
{
    diffSample(x, s, k1, a, b);
    // The floor keeps silence against silence at a ratio of 1 instead of 0 / 0.
    const double ratio = (a + CMeterStats::kRatioFloor) / (b + CMeterStats::kRatioFloor);
    // The bias follows the long-run ratio and is updated before the division, so r shows only the
    // deviation from it. From bias 1, a ratio of 0.5 with k3 = 0.1 gives bias 0.95 and r of about
    // 0.526.
    bias = (ratio - bias) * k3 + bias;
    r = ratio / bias;
    if (r < extreme)
        extreme = r;
}

// The follower drops at once and recovers with the release time.
inline double dropFollower(double a, double r, double k2)
{
    return a >= r ? (a - r) * k2 + r : a;
}

inline void compressionSample(double x, double k1, double k2, double& a, double& r, double& extreme)
{
    const double p = x * x;
    extreme = std::min(extreme, p);
    a = (p - a) * k1 + a;
    r = dropFollower(a, r, k2);
    extreme = std::min(extreme, r);
}

inline void compressionBiasSample(double x, double k1, double k2, double k3, double& a, double& bias, double& r,
                                  double& extreme)
{
    const double p = x * x;
    // Here the sample is divided by the bias from before it, and the bias moves afterwards; a
    // sudden drop therefore shows in full.
    const double q = p / bias;
    extreme = std::min(extreme, q);
    a = (q - a) * k1 + a;
    bias = bias + (p - bias) * k3;
    r = dropFollower(a, r, k2);
    extreme = std::min(extreme, r);
}

} // namespace

CMeterStats::~CMeterStats()
{
    CAudioBufferPool::releaseAndClear(holdRing_);
    CAudioBufferPool::releaseAndClear(window_);
}

double CMeterStats::onePole(double seconds, double sampleRate, double guard)
{
    // Written as a negation so that a NaN is caught as well. A coefficient of 1 makes the state
    // equal its input, which is no smoothing.
    if (!(seconds >= guard))
        return 1.0;
    // For 0.1 s at 48000 Hz the corner is 1 / 0.1362 = 7.34 Hz, the angle about 0.00096 and the
    // coefficient nearly the same.
    const double c = std::cos(kTwoPi / sampleRate / (seconds * kCornerFactor));
    return c - 1.0 + std::sqrt((2.0 - c) * (2.0 - c) - 1.0);
}

double* CMeterStats::obtainRing(double* ring, int32_t count)
{
    const int32_t bytes = count * int32_t(sizeof(double));
    // A ring that is large enough is kept with its old contents. Otherwise the old one is
    // released, so the caller must store the returned pointer.
    if (ring != nullptr && CAudioBufferPool::capacity(ring) >= bytes)
        return ring;
    CAudioBufferPool::releaseAndClear(ring);
    return static_cast<double*>(pool_.alloc(bytes));
}

void CMeterStats::setup(const CMeterKind& kind, const CMeterSettings& settings, double sampleRate)
{
    kind_ = kind;
    setGains(settings.gain, settings.peakGain);
    slotLength_ = std::max(1, roundToInt32(sampleRate * kSlotSeconds));
    // Divides by the rounded slot length, not the nominal one, so that the hold time is counted in
    // slots as they really run.
    holdSlots_ = std::clamp(roundToInt32(settings.peakTime * sampleRate / slotLength_), 1, kMaxHoldSlots);
    useBias_ = settings.useBias;
    useWeighting_ = settings.useWeighting;
    if (useWeighting_) {
        // A window shorter than one sample still holds one.
        windowLength_ = std::clamp(roundToInt32(settings.integrationTime * sampleRate), 1, kMaxWindow);
        window_ = obtainRing(window_, windowLength_);
    }
    holdRing_ = obtainRing(holdRing_, holdSlots_);
    k1_ = onePole(settings.integrationTime, sampleRate);
    k2_ = onePole(settings.releaseTime, sampleRate);
    k3_ = onePole(settings.biasTime, sampleRate);
    // Diff wins over compression, and both win over weighting, even when the settings ask for
    // weighting.
    routine_ = kind.isDiff   ? CMeterRoutine::diff
        : kind.isCompression ? CMeterRoutine::compression
        : useWeighting_      ? CMeterRoutine::weighted
                             : CMeterRoutine::level;
    minima_ = kind.isDiff || kind.isCompression;
    // Minima start from 1, a reading of unity, and maxima from 0, silence.
    startValue_ = minima_ ? 1.0 : 0.0;
    if (useWeighting_)
        weighting_.design(sampleRate);
    // Comes last because it fills the rings and states from the lengths and the start value set
    // above.
    initStates();
}

void CMeterStats::setGains(double gain, double peakGain)
{
    // The states are kept without gain, so a change acts on the next reading without restarting
    // anything.
    gain_ = gain;
    peakGain_ = peakGain;
}

void CMeterStats::initStates()
{
    a_ = b_ = r_ = bias_ = held_ = extreme_ = startValue_;
    std::fill(holdRing_, holdRing_ + holdSlots_, startValue_);
    slotLeft_ = slotLength_;
    holdIndex_ = holdSlots_ - 1;
    holdCountdown_ = holdSlots_;
    if (useWeighting_) {
        weighting_.clear();
        windowIndex_ = 0;
        // Counts the window entries not yet written. It keeps the stale contents of a reused ring
        // from being subtracted, so the window needs no clearing.
        windowFill_ = windowLength_;
        windowBlockLeft_ = windowLength_;
        windowBlockSum_ = 0.0;
    }
}

bool CMeterStats::statesAreFinite() const
{
    const bool states = std::isfinite(a_) && std::isfinite(b_) && std::isfinite(r_) && std::isfinite(bias_) &&
        std::isfinite(held_) && std::isfinite(extreme_);
    return states && (!useWeighting_ || (weighting_.isFinite() && std::isfinite(windowBlockSum_)));
}

// --- block loops

void CMeterStats::process(const double* main, const double* side, int32_t n)
{
    if (holdRing_ == nullptr || n <= 0)
        return; // not set up
    switch (routine_) {
    case CMeterRoutine::level:
        processLevel(main, n);
        break;
    case CMeterRoutine::weighted:
        processWeighted(main, n);
        break;
    case CMeterRoutine::diff:
        // Without a side input the ratio is that of main to itself, which is 1.
        processDiff(main, side != nullptr ? side : main, n);
        break;
    case CMeterRoutine::compression:
        processCompression(main, n);
        break;
    }
    // The recursions would carry a NaN on for ever, so one bad sample costs the whole history,
    // held peak included, but not the blocks after it.
    if (!statesAreFinite())
        initStates();
}

template<typename Kernel> void CMeterStats::runSlots(int32_t n, Kernel kernel)
{
    int32_t offset = 0;
    while (offset < n) {
        // The rest of the slot carries over between calls, so slot ends do not depend on the block
        // size. With 100 samples left of a 480-sample slot, a block of 256 runs as 100 and 156 and
        // leaves 324.
        const int32_t count = std::min(n - offset, slotLeft_);
        kernel(offset, count);
        offset += count;
        slotLeft_ -= count;
        if (slotLeft_ == 0) {
            endSlot();
            slotLeft_ = slotLength_;
        }
    }
}

void CMeterStats::processLevel(const double* x, int32_t n)
{
    runSlots(n, [&](int32_t offset, int32_t count) {
        const double k1 = k1_;
        const double k2 = k2_;
        double a = a_;
        double r = r_;
        double extreme = extreme_;
        for (const double* in = x + offset; count > 0; --count)
            levelSample(*in++, k1, k2, a, r, extreme);
        // The locals must be back in the members before the kernel returns, since the end of a
        // slot reads them.
        a_ = a;
        r_ = r;
        extreme_ = extreme;
    });
}

void CMeterStats::processWeighted(const double* x, int32_t n)
{
    runSlots(n, [&](int32_t offset, int32_t count) {
        const int32_t last = windowLength_ - 1;
        double extreme = extreme_;
        // In this routine r_ holds the sum of the squares in the window, not a smoothed level.
        double sum = r_;
        double blockSum = windowBlockSum_;
        int32_t index = windowIndex_;
        int32_t fill = windowFill_;
        int32_t blockLeft = windowBlockLeft_;
        for (const double* in = x + offset; count > 0; --count) {
            const double sample = *in++;
            // The peak is the plain amplitude before weighting, so its reading takes no root.
            extreme = std::max(extreme, std::fabs(sample));
            const double y = weighting_.process(sample);
            const double q = y * y;
            sum += q;
            if (fill > 0)
                --fill;
            else
                sum -= window_[index];
            window_[index] = q;
            index = index == 0 ? last : index - 1;
            // Every L samples the sum becomes the exact sum of the window.
            blockSum += q;
            // Adding and subtracting gathers rounding errors; taking over the fresh sum limits
            // them to one window length.
            if (--blockLeft == 0) {
                sum = blockSum;
                blockLeft = windowLength_;
                blockSum = 0.0;
            }
        }
        extreme_ = extreme;
        r_ = sum;
        windowBlockSum_ = blockSum;
        windowIndex_ = index;
        windowFill_ = fill;
        windowBlockLeft_ = blockLeft;
    });
}

void CMeterStats::processDiff(const double* x, const double* s, int32_t n)
{
    // No slots are needed here, because the reading derives this peak from the level and not from
    // the hold.
    if (!useBias_) {
        for (int32_t i = 0; i < n; ++i)
            diffSample(x[i], s[i], k1_, a_, b_);
        return;
    }
    runSlots(n, [&](int32_t offset, int32_t count) {
        for (int32_t i = offset; i < offset + count; ++i)
            diffBiasSample(x[i], s[i], k1_, k3_, a_, b_, bias_, r_, extreme_);
    });
}

void CMeterStats::processCompression(const double* x, int32_t n)
{
    runSlots(n, [&](int32_t offset, int32_t count) {
        for (int32_t i = offset; i < offset + count; ++i) {
            if (useBias_)
                compressionBiasSample(x[i], k1_, k2_, k3_, a_, bias_, r_, extreme_);
            else
                compressionSample(x[i], k1_, k2_, a_, r_, extreme_);
        }
    });
}

// --- the peak hold

void CMeterStats::endSlot()
{
    // The ring is written downwards. A held value starts with a countdown of one less than the
    // ring length, so it reaches 0 just before its entry is overwritten. With 3 slots a peak is
    // kept for the next two, and the third overwrites it and rescans.
    holdRing_[holdIndex_] = extreme_;
    holdIndex_ = holdIndex_ == 0 ? holdSlots_ - 1 : holdIndex_ - 1;
    const bool reaches = minima_ ? extreme_ <= held_ : extreme_ >= held_;
    if (reaches) {
        held_ = extreme_;
        holdCountdown_ = holdSlots_ - 1;
    } else if (holdCountdown_ != 0) {
        --holdCountdown_;
    } else {
        rescanHold();
    }
    // The next slot starts from the current level, so the peak covers it from the first sample.
    // The weighted sum is no amplitude and cannot serve, hence 0.
    extreme_ = routine_ == CMeterRoutine::weighted ? 0.0 : r_;
}

void CMeterStats::rescanHold()
{
    // The oldest entry is the next to be written; newer ones lie above it.
    double best = holdRing_[holdIndex_];
    // Despite its name this counts from the oldest entry towards the newest, which makes it the
    // number of slots the entry still survives and so the new countdown.
    int32_t bestAge = 0;
    for (int32_t age = 1; age < holdSlots_; ++age) {
        int32_t position = holdIndex_ - age;
        if (position < 0)
            position += holdSlots_;
        const double v = holdRing_[position];
        // Equal values go to the newer entry, which lasts longer and puts off the next scan.
        if (minima_ ? v <= best : v >= best) {
            best = v;
            bestAge = age;
        }
    }
    held_ = best;
    holdCountdown_ = bestAge;
}

// --- readings

CMeterReading CMeterStats::reading() const
{
    CMeterReading out;
    const double peakFactor = gain_ * peakGain_;
    if (routine_ == CMeterRoutine::diff && !useBias_) {
        out.level = std::sqrt((a_ + kRatioFloor) / (b_ + kRatioFloor)) * gain_;
        out.peak = out.level * peakGain_;
    } else if (minima_) {
        out.level = std::sqrt(std::fabs(r_)) * gain_;
        // The unfinished slot counts too, so a new extreme shows before its slot ends.
        out.peak = std::sqrt(std::min(extreme_, held_)) * peakFactor;
    } else if (routine_ == CMeterRoutine::weighted) {
        // Divides by the full window even while it is filling, so the level climbs during the
        // first window.
        out.level = gain_ * kWeightedScale * std::sqrt(std::fabs(r_ / windowLength_));
        out.peak = std::max(extreme_, held_) * peakFactor;
    } else {
        out.level = std::sqrt(std::fabs(r_)) * gain_;
        out.peak = std::sqrt(std::max(extreme_, held_)) * peakFactor;
    }
    // Inverts after the gains, so they are inverted too: a level of 0.5 reads as 2.
    if (kind_.isInverted) {
        out.level = 1.0 / out.level;
        out.peak = 1.0 / out.peak;
    }
    return out;
}

} // namespace zel
