#pragma once
// Audio thread: `setup` and the block routines allocate nothing, take no lock
// and make no system call; the RMS window lives in a buffer the owner hands
// in (the module's pooled block). Used by the SatFN module ("audio:modSatFN").
//
// The saturator's bend F(u, r): u itself for u <= 0, else a curve whose
// strength a = Kc / (1 + G r) falls with the running RMS r:
//
//   t = u - S,  g = -a / S^2,  y = (g + 1) u + (t^2 g + a)
//   F = y                              for t > 0
//   F = (t / S)^2 (u - y) + y          otherwise
//
// The input half bends D x plus an RMS-dependent bias and tracks the RMS of
// its own bent samples over a window of N samples (a running sum of their
// squares); it hands that track to the output half, which undoes the input
// half's output factor, bends again with the same RMS and removes its own
// silence offset. Each half inverts polarity; the pair keeps it.
//
// The curve is a saturator only for arguments well below S: beyond, it turns
// into a parabola that folds towards minus infinity, and the bias the input
// half derives from its RMS grows with the square of that RMS, so that a loud
// burst made the window's RMS run away and stay (a 1 kHz sine of amplitude
// 1000 at the input gave 1e10 out, and seconds later still 1e3). Both halves
// therefore hold the curve's argument to +-kInputLimit, far above what audio
// drives it to (0 dBFS at the highest drive of 18 dB gives about 8): the
// curve, the RMS and its bias stay bounded, and below the limit every result
// is the same.
//
// The input half is a serial recursion (each RMS needs the previous bent
// sample): alone it runs scalar; the two channels of a group run together,
// one in each SSE2 lane, so that their square roots and divisions overlap,
// and where both lanes take the same side of a selection (the usual case) a
// branch takes it, keeping the selection off the recursion's path.
// The output half has no state and runs two samples at a time in SSE2 lanes,
// four with AVX. All give the bits of the scalar formulas.
//
//   shaper.settings = {...};
//   shaper.setup(CSatFNShaper::windowLength(T, fs), buffer); // buffer >= N
//   shaper.processInput(x, out, rms, n);    // the input half
//   shaper.processOutput(x, rms, out, n);   // the output half

#include <cmath>
#include <cstdint>

namespace zel {

struct CSatFNSettings {
    double drive = 1.0;         // D, linear
    double biasGain = 0.1;      // B1, linear
    double biasGain2 = 0.01;    // B2, linear
    double makeupGain = 1.0;    // M, linear
    double makeupCorr = -0.05;  // C, fraction
    double curveGain = 1.0;     // G, linear
    double curvature = 100000.0; // Kc
    double shift = 1000.0;      // S
    double constBias = 0.0;     // Z
    double rmsTime = 0.05;      // T, seconds
};

class CSatFNShaper {
public:
    static constexpr double kRmsFloor = 0.00001;  // added to the mean square
    static constexpr int32_t kSilenceSteps = 15;   // iterations of the silence point
    static constexpr int32_t kMaxWindow = 1 << 22; // samples; far above 400 ms at 384 kHz
    static constexpr double kInputLimit = 100.0;   // the curve's argument, either sign

    // N = T fs rounded half away from zero, at least 1 and at most kMaxWindow
    // (NaN gives 1).
    static int32_t windowLength(double seconds, double fs);

    // What a set-up does to the RMS window.
    enum class EWindow {
        kRestart, // empty (a parameter changed)
        kKeep,    // a full window goes on; one of another length (another
                  // rate) starts full at the mean square the old one held
    };
    // Derived values from the settings, and the window on `buffer` (at least
    // `n` doubles; its contents are not read before they are written).
    void setup(int32_t n, double* buffer, EWindow window = EWindow::kRestart);

    // The curve's argument held to +-kInputLimit; NaN stays NaN.
    static double limitInput(double u)
    {
        if (u > kInputLimit)
            return kInputLimit;
        return u < -kInputLimit ? -kInputLimit : u;
    }

    // The bend with RMS r.
    double bend(double u, double r) const
    {
        if (!(u > 0.0))
            return u;
        const double a = curvature_ / (1.0 + curveGain_ * r);
        const double g = a * negInvS2_;
        const double t = u - shift_;
        const double y = (g + 1.0) * u + (t * t * g + a);
        if (t > 0.0)
            return y;
        const double tw = t * invS_;
        return tw * tw * (u - y) + y;
    }

    // One sample of the input half: the shaped sample, and the RMS it used.
    double process(double x, double& rms)
    {
        rms = currentRms();
        double u = (rms * settings.biasGain + x * settings.drive) + bc_ + (settings.biasGain2 * rms) * (settings.biasGain2 * rms);
        u = bend(limitInput(u), rms);
        push(u * u);
        return (offsetIn_ + u) * kOut_;
    }
    // One sample of the output half given the input half's RMS track.
    double processOutputSample(double x, double rms) const
    {
        const double u = bend(limitInput(kIn_ * x + (settings.biasGain * rms + bc_) + offsetIn_), rms);
        return (u + offsetOut_) * kOut_;
    }

    // Blocks of the two halves. A window whose sum is no longer usable (NaN or
    // an infinite input, or beyond the state limit) restarts empty after the
    // block.
    void processInput(const double* x, double* out, double* rms, int32_t n);
    void processOutput(const double* x, const double* rms, double* out, int32_t n) const;

    // The input half of two channels at once (`other` holds the second
    // channel's settings and window): the bits of processInput on each. Only
    // for windows of the same length at the same position.
    bool canRunInputPair(const CSatFNShaper& other) const;
    void processInputPair(CSatFNShaper& other, const double* const x[2], double* const out[2],
                          double* const rms[2], int32_t n);

    CSatFNSettings settings;

    int32_t window() const { return n_; }
    double kOut() const { return kOut_; }
    double kIn() const { return kIn_; }
    double offsetIn() const { return offsetIn_; }   // O
    double offsetOut() const { return offsetOut_; } // W
    double sum() const { return sum_; }
    bool isFilled() const { return filled_; }

private:
    // The RMS of the window before this sample (the sum clamped at 0: rounding
    // in long runs of updates must not reach below it).
    double currentRms()
    {
        const double held = sum_ > 0.0 ? sum_ : 0.0;
        if (filled_) {
            const double r = std::sqrt(held * invN_ + kRmsFloor);
            sum_ -= *write_;
            return r;
        }
        // j squares stored so far, divided by j + 1
        return std::sqrt(held / double(write_ - start_ + 1) + kRmsFloor);
    }
    void push(double square)
    {
        *write_ = square;
        sum_ += square;
        if (++write_ == end_) {
            write_ = start_;
            filled_ = true;
        }
    }
    void restartWindow();

    // copies of the settings the per-sample path reads
    double curvature_ = 0.0;
    double curveGain_ = 0.0;
    double shift_ = 0.0;
    // derived
    int32_t n_ = 1;
    double bc_ = 0.0;
    double invS_ = 0.0;
    double negInvS2_ = 0.0;
    double kOut_ = -1.0;
    double kIn_ = 1.0;
    double offsetIn_ = 0.0;
    double offsetOut_ = 0.0;
    // the window
    double* start_ = nullptr;
    double sum_ = 0.0;
    double invN_ = 1.0;
    bool filled_ = false;
    double* write_ = nullptr;
    double* end_ = nullptr;
};

} // namespace zel
