/*
 * Fills the bit-reversal and recombination tables in memory the caller provides, taking each
 * cosine and sine from one quarter-wave table. The two public recombination builders share one
 * routine and differ in the tag they hand it. No builder checks for room, so the caller must
 * reserve it first, including the padding up to the returned boundary.
 */
#include "fft/FftTables.h"

#include "fft/FftSpec.h"

namespace zel {

namespace {

constexpr int64_t kFineRecords = 256;       // k = 1 ... 512, two bins a record
// Equals 4 * kFineRecords, so the coarse pairs start right behind the fine records; the two
// constants must change together.
constexpr int64_t kCoarseStart = 1024;      // doubles into a two-level table
constexpr int64_t kBinsPerCoarsePair = 512;

enum class ERecombineTable { Forward, Inverse };

template <typename T>
T* alignedEnd(T* end)
{
    return fftAlignUp(end);
}

// Sizing and building both ask this, so reserved bytes and written form agree only if both get the
// same twoLevelFrom.
bool isTwoLevel(int32_t order, int32_t twoLevelFrom)
{
    return order >= twoLevelFrom;
}

// Records of (cos, cos, 0 - sin, 0 - sin) or, forward one-level, the halved
// forms, for the bins 1 ... 2 records.
void writeRecords(const double* sine, int64_t stride, int64_t quarter, int64_t records, bool halved, double* out)
{
    for (int64_t r = 0; r < records; ++r) {
        const int64_t j = 2 * r; // bins j + 1 and j + 2
        // With n = 5, quarter is 8 and record 0 reads cosines at 7 and 6 strides. The last record,
        // j = 6, reads its second cosine at index 0, which is the lowest one reached.
        const double cos1 = sine[(quarter - 1 - j) * stride], cos2 = sine[(quarter - 2 - j) * stride];
        const double sin1 = sine[(j + 1) * stride], sin2 = sine[(j + 2) * stride];
        double* record = out + 4 * r;
        if (halved) {
            record[0] = 0.5 * cos1;
            record[1] = 0.5 * cos2;
            record[2] = 0.5 - 0.5 * sin1;
            record[3] = 0.5 - 0.5 * sin2;
        } else {
            record[0] = cos1;
            record[1] = cos2;
            record[2] = 0.0 - sin1;
            record[3] = 0.0 - sin2;
        }
    }
}

double* initRecombination(int32_t n, const double* sine, int32_t s, double* out, int32_t twoLevelFrom,
                          ERecombineTable which)
{
    // Needs s >= n, or the shift count is negative. With n = 10 and s = 12, stride is 4 and
    // quarter 256.
    const int64_t stride = int64_t(1) << (s - n), quarter = int64_t(1) << (n - 2);
    if (!isTwoLevel(n, twoLevelFrom)) {
        writeRecords(sine, stride, quarter, quarter / 2, which == ERecombineTable::Forward, out);
        return alignedEnd(out + 2 * quarter);
    }
    // The fine records are never halved, whatever the direction, so `which` has no effect in this
    // form.
    writeRecords(sine, stride, quarter, kFineRecords, false, out);
    // With n = 12 there are 2 pairs; pair 1 reads entry 512 * stride for both values, the angle
    // pi/4.
    const int64_t pairs = (int64_t(1) << n) / 2048;
    double* coarse = out + kCoarseStart;
    for (int64_t c = 0; c < pairs; ++c) {
        coarse[2 * c] = sine[(quarter - kBinsPerCoarsePair * c) * stride];
        coarse[2 * c + 1] = 0.0 - sine[kBinsPerCoarsePair * c * stride];
    }
    return alignedEnd(coarse + 2 * pairs);
}

} // namespace

// Excludes alignment padding. Order 10 in one-level form takes 4096 bytes: 128 records of four
// doubles.
uint64_t fftRecombineTableBytes(int32_t order, int32_t twoLevelFrom)
{
    if (isTwoLevel(order, twoLevelFrom))
        return 16 * (uint64_t(kBinsPerCoarsePair) + (uint64_t(1) << order) / 2048);
    return 4 * (uint64_t(1) << order);
}

uint32_t* fftBuildBitRevTable(int32_t m, uint32_t* out)
{
    if (m < 2)
        return out;
    const uint32_t count = uint32_t(1) << (m - 2);
    uint32_t j = 0;
    out[0] = 0;
    // For m = 5, count is 8 and the entries become 0, 8, 4, 12, 2, 10, 6, 14.
    for (uint32_t i = 1; i < count; ++i) {
        // the reversed-carry increment of a bit-reversed counter
        uint32_t bit = count / 2;
        while (bit != 0 && bit <= j) {
            j -= bit;
            bit /= 2;
        }
        j += bit;
        out[i] = 2 * j;
    }
    out[count] = 0;
    return alignedEnd(out + count + 1);
}

double* fftInitRecombineTable(int32_t n, const double* sine, int32_t s, double* out, int32_t twoLevelFrom)
{
    return initRecombination(n, sine, s, out, twoLevelFrom, ERecombineTable::Forward);
}

double* fftInitTwiddleTable(int32_t n, const double* sine, int32_t s, double* out, int32_t twoLevelFrom)
{
    return initRecombination(n, sine, s, out, twoLevelFrom, ERecombineTable::Inverse);
}

} // namespace zel
