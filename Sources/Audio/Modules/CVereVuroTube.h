#pragma once
// Audio thread: `setup` and the block routines allocate nothing, take no lock
// and make no system call. Used by the VereVuro module ("audio:modVereVuro").
//
// The tube-like transfer of the harmonics stage: two knee curves A and B of
// the same input u = GI x + BI, blended by a weight w that follows a side
// signal v:
//
//   out = (cA(u) - O + w (cB(u) - cA(u))) . gain
//
// Type 1 (side filter) takes w = (lp(v) - v) GV + BV with a one-pole low-pass
// lp and the make-up gain MG; every other type (feedback) takes
// w = ((y' - v) k - y') GV + BV from the previous unscaled output y' and the
// auto gain. O makes a zero input give zero output while w = BV.
//
// The side filter is vectorised two samples at a time (the knees and the
// blend in SSE2 lanes, the one-pole recursion in order in between) and, for
// the two channels of a group, with one channel in each lane (the recursion
// of both channels in one vector, two frames a step; with AVX the knees and
// the blend of both frames in one 256-bit vector); all give the bits of the
// scalar formula. The feedback routine is a serial recursion and stays
// scalar.
//
//   CVereVuroTube tube;
//   tube.settings = {...};          // from the module parameters
//   tube.setup(sampleRate);         // derived values, state cleared
//   tube.process(main, side, out, n);

#include <cmath>
#include <cstdint>

namespace zel {

// One knee: identity up to h, slope s from e on, an arc tangent to both lines
// in between.
struct CVereVuroKnee {
    double m = 0.0; // slope - 1
    double s = 1.0; // slope above the knee
    double h = 0.0; // start of the knee
    double t = 0.0; // arc centre offset
    double q = 0.0; // squared arc radius
    double e = 0.0; // end of the knee

    // From a ratio as stored (1/ratio) and the knee width.
    void setup(double ratio, double width);
    double curve(double u) const
    {
        if (!(u > h))
            return u;
        if (u >= e)
            return s * u;
        const double d = u - h;
        return t + u + std::sqrt(q - d * d);
    }
};

enum class EVereVuroType : int32_t {
    kFeedback = 0,
    kSideFilter = 1, // any other value runs the feedback routine too
};

struct CVereVuroSettings {
    double ratioA = 1.0;        // RA, 1/ratio
    double ratioB = 1.0;        // RB
    double kneeA = 1.0;         // KA
    double kneeB = 1.0;         // KB
    double biasI = 0.0;         // BI
    double biasV = 0.0;         // BV
    double gainI = 1.0;         // GI
    double gainV = 1.0;         // GV
    double autoGainPoint = 1.0; // AG
    double feedFreq = 1000.0;   // FF, Hz
    bool feedInvert = false;
    int32_t type = 0;
    double makeupGain = 1.0; // MG, linear
};

class CVereVuroTube {
public:
    // Below this |y1| (or when y1 is not finite) the auto gain is 1.
    static constexpr double kMinAutoGainLevel = 1e-9;

    using CRoutine = void (CVereVuroTube::*)(const double* main, const double* side, double* out, int32_t n);

    // Knees, silence offset, auto gain, one-pole coefficient and routine from
    // the settings at rate fs; the state is cleared.
    void setup(double fs);
    void reset() { state_ = 0.0; }

    // One block through the routine the type selected. `side` may equal `main`.
    void process(const double* main, const double* side, double* out, int32_t n) { (this->*routine_)(main, side, out, n); }
    void processSideFilter(const double* main, const double* side, double* out, int32_t n);
    void processFeedback(const double* main, const double* side, double* out, int32_t n);
    // Type 1 for the two channels of a group at once (`other` is the second
    // channel's tube, with its own settings and state). Same bits as
    // processSideFilter on each channel.
    void processSideFilterPair(CVereVuroTube& other, const double* const main[2], const double* const side[2],
                               double* const out[2], int32_t n);

    CVereVuroSettings settings;

    const CVereVuroKnee& kneeA() const { return kneeA_; }
    const CVereVuroKnee& kneeB() const { return kneeB_; }
    double k() const { return k_; }
    double offset() const { return offset_; }
    double autoGain() const { return autoGain_; }
    double state() const { return state_; }
    void setState(double state) { state_ = state; }
    bool runsSideFilter() const { return routine_ == &CVereVuroTube::processSideFilter; }

    // The one-pole coefficient of a corner at fs.
    static double onePoleCoefficient(double freq, double fs);

private:
    // The unscaled blend of one sample given its weight.
    double blend(double u, double w) const;
    // NaN, an infinity or a value beyond the state limit: back to 0.
    void clearIfUnusable();

    CVereVuroKnee kneeA_;
    CVereVuroKnee kneeB_;
    CRoutine routine_ = &CVereVuroTube::processFeedback;
    double k_ = 0.0;
    double offset_ = 0.0;
    double state_ = 0.0;
    double autoGain_ = 1.0;
};

} // namespace zel
