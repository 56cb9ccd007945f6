#pragma once
// Audio thread: `setup` takes its two rings from the instance's buffer pool
// (reusing them while they are large enough); `process` and `reading`
// allocate nothing and take no lock. Statistics run per sample with scalar
// arithmetic.
//
// The statistics of a meter: one of four routines over the main input (and,
// for a difference meter, a side input), with a peak hold kept on 25 ms
// slots in a ring of S entries:
// - level: mean square through a one-pole integrator (T1) into a release
//   follower (T2); the level is its square root, the peak the held maximum
//   of the squares and the follower;
// - weighted: K-weighted mean square over a window of L = T1 x fs samples
//   (a running sum, replaced every L samples by an exact block sum so that
//   rounding cannot drift), against the held sample peak;
// - diff: the RMS ratio of main to side, each through the T1 integrator;
//   with bias, that ratio divided by its own slow average (T3), against its
//   held minimum;
// - compression: like level with minima; the follower drops at once and
//   recovers with T2; with bias the squares are measured against their slow
//   average.
// States that turn NaN or infinite are set back to their start at the end of
// the call, so a bad sample costs one block of readings, no more.
//
//   stats.setup(kind, settings, sampleRate);   // every reset
//   stats.process(main, side, n);              // side: diff meters only
//   CMeterReading r = stats.reading();         // at each period end

#include "Audio/Modules/CKWeighting.h"

#include <cstdint>

namespace zel {

class CAudioBufferPool;

// The meter's definition attributes.
struct CMeterKind {
    bool isDiff = false;
    bool isCompression = false;
    bool isInverted = false; // both readings are given as their reciprocals
};

// The meter's parameters in their stored units (seconds, linear factors).
struct CMeterSettings {
    double peakTime = 1.0;
    double integrationTime = 0.15; // T1
    double releaseTime = 0.0;      // T2
    double biasTime = 1.0;         // T3
    double gain = 1.0;
    double peakGain = 1.0;
    bool useBias = false;
    bool useWeighting = false;
};

struct CMeterReading {
    double level = 0.0;
    double peak = 0.0;
};

enum class CMeterRoutine { level, weighted, diff, compression };

class CMeterStats {
public:
    static constexpr double kSlotSeconds = 0.025;
    // Times below this integrate nothing (coefficient 1).
    static constexpr double kShortestTime = 0.0001;
    // Ring lengths are kept within these (hold slots, window samples).
    static constexpr int32_t kMaxHoldSlots = 1 << 20;
    static constexpr int32_t kMaxWindow = 1 << 24;
    // Keeps a ratio's divisions finite.
    static constexpr double kRatioFloor = 1e-15;
    // Undoes the K-weighting's gain at 1 kHz, so that a 1 kHz sine reads its RMS.
    static constexpr double kWeightedScale = 0.927414538975768;

    // The rings come from `pool` (the module's).
    explicit CMeterStats(CAudioBufferPool& pool) : pool_(pool) {}
    // Returns the rings to their pool.
    ~CMeterStats();
    CMeterStats(const CMeterStats&) = delete;
    CMeterStats& operator=(const CMeterStats&) = delete;

    // Designs the statistics for a rate and initialises every state.
    void setup(const CMeterKind& kind, const CMeterSettings& settings, double sampleRate);
    // Only the two factors of the readings.
    void setGains(double gain, double peakGain);
    // n samples of the main input and, for diff meters, the side input.
    void process(const double* main, const double* side, int32_t n);
    CMeterReading reading() const;

    // The one-pole coefficient of a time constant: the low-pass with its
    // corner at 1 / (1.362 T) Hz; 1 for times below `guard`.
    static double onePole(double seconds, double sampleRate, double guard = kShortestTime);

    // --- the design (tests, diagnostics)
    CMeterRoutine routine() const { return routine_; }
    int32_t slotLength() const { return slotLength_; }
    int32_t holdSlots() const { return holdSlots_; }
    int32_t windowLength() const { return windowLength_; }
    double k1() const { return k1_; }
    double k2() const { return k2_; }
    double k3() const { return k3_; }
    const CKWeighting& weighting() const { return weighting_; }

private:
    // Runs `kernel(offset, count)` over n samples cut at slot ends, closing
    // each slot (routines with a hold).
    template<typename Kernel> void runSlots(int32_t n, Kernel kernel);
    void processLevel(const double* x, int32_t n);
    void processWeighted(const double* x, int32_t n);
    void processDiff(const double* x, const double* s, int32_t n);
    void processCompression(const double* x, int32_t n);
    void endSlot();
    // The held extreme after its countdown ran out: the ring's largest (or
    // smallest) entry, ties to the newer, counted down from its place.
    void rescanHold();
    void initStates();
    bool statesAreFinite() const;
    // A ring of at least `count` doubles from the pool, the old one reused
    // when it is large enough.
    double* obtainRing(double* ring, int32_t count);

    CAudioBufferPool& pool_;
    CMeterKind kind_;
    double gain_ = 1.0;
    double peakGain_ = 1.0;
    int32_t slotLength_ = 1;
    int32_t holdSlots_ = 1; // S
    bool useBias_ = false;
    bool useWeighting_ = false;
    bool minima_ = false; // diff and compression hold minima
    CMeterRoutine routine_ = CMeterRoutine::level;
    double startValue_ = 0.0;
    double k1_ = 1.0;
    double k2_ = 1.0;
    double k3_ = 1.0;
    // states
    double a_ = 0.0; // integrator
    double b_ = 0.0; // second integrator (side input)
    double r_ = 0.0; // release follower, or the window's sum
    double bias_ = 0.0;
    double held_ = 0.0;    // held extreme, shown as the peak
    double extreme_ = 0.0; // of the current slot
    int32_t slotLeft_ = 1;
    int32_t holdCountdown_ = 0;
    int32_t holdIndex_ = 0; // next write; the ring runs downwards
    double* holdRing_ = nullptr;
    CKWeighting weighting_;
    double* window_ = nullptr;
    int32_t windowLength_ = 0; // L
    int32_t windowIndex_ = 0;
    int32_t windowFill_ = 0;
    int32_t windowBlockLeft_ = 0;
    double windowBlockSum_ = 0.0;
};

} // namespace zel
