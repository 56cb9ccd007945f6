#pragma once
// The sine source of the real transforms: the quarter wave sin(2 pi k/2^s),
// k = 0 ... 2^s/4, of a sine order s, from which every sine and cosine of a
// transform of order n <= s is read with the stride 2^(s - n). Orders up to
// 10 read the library's fixed table (s = 10); larger orders compute the
// table of their own order when their spec is built.
//
// Thread contract: the fixed table is constant; fftInitSinCos writes only
// the memory it is handed.

#include <cstdint>

namespace zel {

constexpr int32_t kFftFixedSineOrder = 10;
constexpr int32_t kFftFixedSineCount = 257;
// sin(2 pi k/1024), k = 0 ... 256, each within one unit in the last place;
// entries 0, 128 and 256 are 0.0, 0.7071067811865475 and 1.0.
extern const double kFftFixedSine[kFftFixedSineCount];

// Writes the 2^order/4 + 1 values of the sine table of `order` (11 to 28)
// to out: sines of k times the step 2 pi/N up to the eighth wave, cosines of
// the rest, so that the last entry is exactly 1.0.
void fftInitSinCos(int32_t order, double* out);

// Reads the cosine and sine of 2 pi t/2^s, 0 <= t <= 2^s/2, from a quarter
// wave of sine order s.
struct CFftSineSource {
    const double* table;
    int32_t order; // s

    void cosSin(uint64_t t, double& cosine, double& sine) const
    {
        const uint64_t quarter = uint64_t(1) << (order - 2);
        if (t <= quarter) {
            cosine = table[quarter - t];
            sine = table[t];
        } else {
            cosine = -table[t - quarter];
            sine = table[2 * quarter - t];
        }
    }
};

} // namespace zel
