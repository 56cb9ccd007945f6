#pragma once
// Audio thread: allocates nothing, takes no lock.
//
// The K-weighting of loudness measurement (ITU-R BS.1770) designed for the
// running sample rate: an RBJ high-pass at 38.135 Hz followed by an RBJ high
// shelf of +4 dB with its corner at 1500.817 Hz, each a direct-form II
// biquad with coefficients divided by a0 (stored as -a1 and -a2 for the
// recursion).
//
//   weighting.design(sampleRate);   // states cleared
//   y = weighting.process(x);

#include <cstdint>

namespace zel {

class CKWeighting {
public:
    struct CBiquad {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0;
        double na1 = 0.0, na2 = 0.0; // -a1, -a2
        double w1 = 0.0, w2 = 0.0;

        double process(double x)
        {
            const double w = x + na1 * w1 + na2 * w2;
            const double y = b0 * w + b1 * w1 + b2 * w2;
            w2 = w1;
            w1 = w;
            return y;
        }
        bool isFinite() const;
    };

    void design(double sampleRate);
    void clear();
    double process(double x) { return shelf_.process(highPass_.process(x)); }
    // Whether no state holds a NaN or an infinity.
    bool isFinite() const { return highPass_.isFinite() && shelf_.isFinite(); }

    const CBiquad& highPass() const { return highPass_; }
    const CBiquad& shelf() const { return shelf_; }

private:
    CBiquad highPass_;
    CBiquad shelf_;
};

} // namespace zel
