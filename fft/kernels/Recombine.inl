// The recombinations around the half-size complex transform (h = N/2
// complex values, bins 1 to h - 1; bin 0 is the entries' own and is never
// touched here), two bins a vector, with the same scalar operations in
// every lane, so that every level computes the same bits:
//
// forward, in place: X[k] = (Z[k] + conj Z[h-k])/2 - i W^k (Z[k] - conj Z[h-k])/2,
//   W = e^(-2 pi i/N); one-level table (a = 0.5 - 0.5 sin, b = 0.5 cos):
//     d = xr - yr, s = xi + yi, t1 = a d + b s, t2 = a s - b d,
//     X[k] = (yr + t1, t2 - yi), X[h-k] = (xr - t1, t2 - xi);
//   two-level table (c, s') = coarse times fine, data halved first:
//     u = (hxi + hyi) c + (hxr - hyr) s', v = (hxi + hyi) s' - (hxr - hyr) c,
//     X[k] = (hxr + hyr + u, v + (hxi - hyi)), X[h-k] = (hxr + hyr - u, v - (hxi - hyi));
// inverse, src into dst (they may be one array): twice the half-size spectrum,
//     d = xr - yr, m = xi + yi, p = xr + yr, q = xi - yi,
//     t1 = s' d - c m, t2 = c d + s' m,
//     Z'[k] = (p + t1, q + t2), Z'[h-k] = (p - t1, t2 - q),
//   with (c, s') from the one-level record or the two-level product.
// Z[k] = (xr, xi) runs up from bin 1, its mirror Z[h-k] = (yr, yi) down from
// h - 1; each step reads all its bins before it writes, so bin h/2, both a
// front and a back bin, is written twice with the same value.
//
// The including source defines ZEL_FFT_NS.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace ZEL_FFT_NS {
namespace {

constexpr size_t kRecombineFineRecords = 256;
constexpr size_t kRecombineCoarseStart = 1024; // doubles
constexpr size_t kRecombineBlockBins = 512;

// Two neighbouring bins as vectors of their real and imaginary parts.
struct CBinPair {
    __m128d re, im;
};

// Bins k and k + 1 (front) or k and k - 1 (back, descending).
inline CBinPair loadBins(const double* data, size_t k, bool descending)
{
    const __m128d a = _mm_loadu_pd(data + 2 * k);
    const __m128d b = _mm_loadu_pd(data + 2 * (descending ? k - 1 : k + 1));
    return {_mm_unpacklo_pd(a, b), _mm_unpackhi_pd(a, b)};
}

inline void storeBins(double* data, size_t k, bool descending, __m128d re, __m128d im)
{
    _mm_storeu_pd(data + 2 * k, _mm_unpacklo_pd(re, im));
    _mm_storeu_pd(data + 2 * (descending ? k - 1 : k + 1), _mm_unpackhi_pd(re, im));
}

// The twiddles (c, s') of bins k and k + 1 from a two-level table.
inline void twoLevelTwiddles(const double* table, size_t k, __m128d& c, __m128d& s)
{
    const size_t block = (k - 1) / kRecombineBlockBins, fine = (k - 1) % kRecombineBlockBins;
    const double* record = table + 2 * fine;
    const __m128d cf = _mm_loadu_pd(record), sf = _mm_loadu_pd(record + 2);
    const double* coarse = table + kRecombineCoarseStart + 2 * block;
    const __m128d bigC = _mm_set1_pd(coarse[0]), bigS = _mm_set1_pd(coarse[1]);
    c = _mm_sub_pd(_mm_mul_pd(bigC, cf), _mm_mul_pd(bigS, sf));
    s = _mm_add_pd(_mm_mul_pd(bigS, cf), _mm_mul_pd(bigC, sf));
}

// The front pair k, k + 1 and the back pair h - k, h - k - 1, one-level.
inline void forwardStepOneLevel(double* data, size_t half, size_t k, const double* record, CBinPair x, CBinPair y)
{
    const __m128d b = _mm_load_pd(record), a = _mm_load_pd(record + 2);
    const __m128d d = _mm_sub_pd(x.re, y.re), s = _mm_add_pd(x.im, y.im);
    const __m128d t1 = _mm_add_pd(_mm_mul_pd(a, d), _mm_mul_pd(b, s));
    const __m128d t2 = _mm_sub_pd(_mm_mul_pd(a, s), _mm_mul_pd(b, d));
    storeBins(data, k, false, _mm_add_pd(y.re, t1), _mm_sub_pd(t2, y.im));
    storeBins(data, half - k, true, _mm_sub_pd(x.re, t1), _mm_sub_pd(t2, x.im));
}

inline void forwardStepTwoLevel(double* data, size_t half, size_t k, const double* table, CBinPair x, CBinPair y)
{
    __m128d c, s;
    twoLevelTwiddles(table, k, c, s);
    const __m128d h = _mm_set1_pd(0.5);
    const __m128d hxr = _mm_mul_pd(h, x.re), hxi = _mm_mul_pd(h, x.im);
    const __m128d hyr = _mm_mul_pd(h, y.re), hyi = _mm_mul_pd(h, y.im);
    const __m128d sumI = _mm_add_pd(hxi, hyi), diffR = _mm_sub_pd(hxr, hyr);
    const __m128d u = _mm_add_pd(_mm_mul_pd(sumI, c), _mm_mul_pd(diffR, s));
    const __m128d v = _mm_sub_pd(_mm_mul_pd(sumI, s), _mm_mul_pd(diffR, c));
    const __m128d sumR = _mm_add_pd(hxr, hyr), diffI = _mm_sub_pd(hxi, hyi);
    storeBins(data, k, false, _mm_add_pd(sumR, u), _mm_add_pd(v, diffI));
    storeBins(data, half - k, true, _mm_sub_pd(sumR, u), _mm_sub_pd(v, diffI));
}

inline void inverseStep(double* dst, size_t half, size_t k, __m128d c, __m128d s, CBinPair x, CBinPair y)
{
    const __m128d d = _mm_sub_pd(x.re, y.re), m = _mm_add_pd(x.im, y.im);
    const __m128d p = _mm_add_pd(x.re, y.re), q = _mm_sub_pd(x.im, y.im);
    const __m128d t1 = _mm_sub_pd(_mm_mul_pd(s, d), _mm_mul_pd(c, m));
    const __m128d t2 = _mm_add_pd(_mm_mul_pd(c, d), _mm_mul_pd(s, m));
    storeBins(dst, k, false, _mm_add_pd(p, t1), _mm_add_pd(q, t2));
    storeBins(dst, half - k, true, _mm_sub_pd(p, t1), _mm_sub_pd(t2, q));
}

// Four bins from the front and their mirrors a step (two in the two-level
// form, whose steps never meet before bin h/2).
void realRecombineForward(double* data, size_t half, const double* table, bool twoLevel)
{
    if (twoLevel) {
        for (size_t k = 1; k < half / 2; k += 2) {
            const CBinPair x = loadBins(data, k, false), y = loadBins(data, half - k, true);
            forwardStepTwoLevel(data, half, k, table, x, y);
        }
        return;
    }
    for (size_t k = 1; k < half / 2; k += 4) {
        const CBinPair x0 = loadBins(data, k, false), y0 = loadBins(data, half - k, true);
        const CBinPair x1 = loadBins(data, k + 2, false), y1 = loadBins(data, half - k - 2, true);
        const double* record = table + 2 * (k - 1);
        forwardStepOneLevel(data, half, k, record, x0, y0);
        forwardStepOneLevel(data, half, k + 2, record + 4, x1, y1);
    }
}

void realRecombineInverse(const double* src, double* dst, size_t half, const double* table, bool twoLevel)
{
    if (twoLevel) {
        for (size_t k = 1; k < half / 2; k += 2) {
            const CBinPair x = loadBins(src, k, false), y = loadBins(src, half - k, true);
            __m128d c, s;
            twoLevelTwiddles(table, k, c, s);
            inverseStep(dst, half, k, c, s, x, y);
        }
        return;
    }
    for (size_t k = 1; k < half / 2; k += 4) {
        const CBinPair x0 = loadBins(src, k, false), y0 = loadBins(src, half - k, true);
        const CBinPair x1 = loadBins(src, k + 2, false), y1 = loadBins(src, half - k - 2, true);
        const double* record = table + 2 * (k - 1);
        inverseStep(dst, half, k, _mm_load_pd(record), _mm_load_pd(record + 2), x0, y0);
        inverseStep(dst, half, k + 2, _mm_load_pd(record + 4), _mm_load_pd(record + 6), x1, y1);
    }
}

} // namespace
} // namespace ZEL_FFT_NS
