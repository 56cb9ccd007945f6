// The recombinations around the half-size complex transform (h = N/2
// complex values, bins 1 to h - 1; bin 0 is the entries' own and is never
// touched here), with the same scalar operations in every lane, so that
// every level computes the same bits:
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
// h - 1, four bins a step; each step reads all its bins before it writes,
// so bin h/2, both a front and a back bin, is written twice with the same
// value. Levels 0 to 3 take the four bins as two pairs of 128-bit vectors,
// level 4 in one 256-bit vector a part (lanes of bins k, k + 2, k + 1, k + 3,
// the order its unpack gives).
//
// The including source defines ZEL_FFT_NS.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace ZEL_FFT_NS {
namespace {

constexpr size_t kRecombineCoarseStart = 1024; // doubles
constexpr size_t kRecombineBlockBins = 512;

// Two bins a vector: lanes k, k + 1 (front) or k, k - 1 (back).
struct CRecombineLanes2 {
    using V = __m128d;
    static constexpr size_t kBins = 2;

    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V set1(double x) { return _mm_set1_pd(x); }

    static void loadFront(const double* data, size_t k, V& re, V& im)
    {
        const V a = _mm_loadu_pd(data + 2 * k), b = _mm_loadu_pd(data + 2 * (k + 1));
        re = _mm_unpacklo_pd(a, b);
        im = _mm_unpackhi_pd(a, b);
    }
    static void loadBack(const double* data, size_t k, V& re, V& im)
    {
        const V a = _mm_loadu_pd(data + 2 * k), b = _mm_loadu_pd(data + 2 * (k - 1));
        re = _mm_unpacklo_pd(a, b);
        im = _mm_unpackhi_pd(a, b);
    }
    static void storeFront(double* data, size_t k, V re, V im)
    {
        _mm_storeu_pd(data + 2 * k, _mm_unpacklo_pd(re, im));
        _mm_storeu_pd(data + 2 * (k + 1), _mm_unpackhi_pd(re, im));
    }
    static void storeBack(double* data, size_t k, V re, V im)
    {
        _mm_storeu_pd(data + 2 * k, _mm_unpacklo_pd(re, im));
        _mm_storeu_pd(data + 2 * (k - 1), _mm_unpackhi_pd(re, im));
    }
    // The record pair of bins k, k + 1: (first, second) = (c or b, s' or a).
    static void loadRecord(const double* record, V& first, V& second)
    {
        first = _mm_loadu_pd(record);
        second = _mm_loadu_pd(record + 2);
    }
};

#ifdef __AVX__
// Four bins a vector, lanes k, k + 2, k + 1, k + 3 (front) or their mirrors.
struct CRecombineLanes4 {
    using V = __m256d;
    static constexpr size_t kBins = 4;

    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V set1(double x) { return _mm256_set1_pd(x); }
    static V swapHalves(V v) { return _mm256_permute2f128_pd(v, v, 0x01); }

    static void loadFront(const double* data, size_t k, V& re, V& im)
    {
        const V a = _mm256_loadu_pd(data + 2 * k), b = _mm256_loadu_pd(data + 2 * (k + 2));
        re = _mm256_unpacklo_pd(a, b);
        im = _mm256_unpackhi_pd(a, b);
    }
    // Mirrors k, k - 2, k - 1, k - 3.
    static void loadBack(const double* data, size_t k, V& re, V& im)
    {
        const V a = _mm256_loadu_pd(data + 2 * (k - 1)), b = _mm256_loadu_pd(data + 2 * (k - 3));
        re = swapHalves(_mm256_unpacklo_pd(a, b));
        im = swapHalves(_mm256_unpackhi_pd(a, b));
    }
    static void storeFront(double* data, size_t k, V re, V im)
    {
        _mm256_storeu_pd(data + 2 * k, _mm256_unpacklo_pd(re, im));
        _mm256_storeu_pd(data + 2 * (k + 2), _mm256_unpackhi_pd(re, im));
    }
    static void storeBack(double* data, size_t k, V re, V im)
    {
        re = swapHalves(re);
        im = swapHalves(im);
        _mm256_storeu_pd(data + 2 * (k - 1), _mm256_unpacklo_pd(re, im));
        _mm256_storeu_pd(data + 2 * (k - 3), _mm256_unpackhi_pd(re, im));
    }
    // The two records of bins k ... k + 3, in the lanes' order.
    static void loadRecord(const double* record, V& first, V& second)
    {
        const V r1 = _mm256_loadu_pd(record), r2 = _mm256_loadu_pd(record + 4);
        const V lo = _mm256_unpacklo_pd(r1, r2), hi = _mm256_unpackhi_pd(r1, r2);
        first = _mm256_permute2f128_pd(lo, hi, 0x20);
        second = _mm256_permute2f128_pd(lo, hi, 0x31);
    }
};
using CRecombineLanes = CRecombineLanes4;
#else
using CRecombineLanes = CRecombineLanes2;
#endif

// The twiddles (c, s') of the bins from k on out of a two-level table: the
// fine values of k - 512 b (same layout as one-level records) times the
// coarse pair of block b.
template <typename L>
void twoLevelTwiddles(const double* table, size_t k, typename L::V& c, typename L::V& s)
{
    const size_t block = (k - 1) / kRecombineBlockBins, fine = (k - 1) % kRecombineBlockBins;
    typename L::V cf, sf;
    L::loadRecord(table + 2 * fine, cf, sf);
    const double* coarse = table + kRecombineCoarseStart + 2 * block;
    const typename L::V bigC = L::set1(coarse[0]), bigS = L::set1(coarse[1]);
    c = L::sub(L::mul(bigC, cf), L::mul(bigS, sf));
    s = L::add(L::mul(bigS, cf), L::mul(bigC, sf));
}

template <typename L>
struct CRecombineBins {
    typename L::V xr, xi, yr, yi;
};

template <typename L>
CRecombineBins<L> loadRecombineBins(const double* data, size_t half, size_t k)
{
    CRecombineBins<L> b;
    L::loadFront(data, k, b.xr, b.xi);
    L::loadBack(data, half - k, b.yr, b.yi);
    return b;
}

template <typename L>
void forwardOneLevel(double* data, size_t half, size_t k, const double* table, const CRecombineBins<L>& z)
{
    typename L::V b, a;
    L::loadRecord(table + 2 * (k - 1), b, a);
    const auto d = L::sub(z.xr, z.yr), s = L::add(z.xi, z.yi);
    const auto t1 = L::add(L::mul(a, d), L::mul(b, s));
    const auto t2 = L::sub(L::mul(a, s), L::mul(b, d));
    L::storeFront(data, k, L::add(z.yr, t1), L::sub(t2, z.yi));
    L::storeBack(data, half - k, L::sub(z.xr, t1), L::sub(t2, z.xi));
}

template <typename L>
void forwardTwoLevel(double* data, size_t half, size_t k, const double* table, const CRecombineBins<L>& z)
{
    typename L::V c, s;
    twoLevelTwiddles<L>(table, k, c, s);
    const auto h = L::set1(0.5);
    const auto hxr = L::mul(h, z.xr), hxi = L::mul(h, z.xi), hyr = L::mul(h, z.yr), hyi = L::mul(h, z.yi);
    const auto sumI = L::add(hxi, hyi), diffR = L::sub(hxr, hyr);
    const auto u = L::add(L::mul(sumI, c), L::mul(diffR, s));
    const auto v = L::sub(L::mul(sumI, s), L::mul(diffR, c));
    const auto sumR = L::add(hxr, hyr), diffI = L::sub(hxi, hyi);
    L::storeFront(data, k, L::add(sumR, u), L::add(v, diffI));
    L::storeBack(data, half - k, L::sub(sumR, u), L::sub(v, diffI));
}

template <typename L>
void inverseBins(double* dst, size_t half, size_t k, typename L::V c, typename L::V s, const CRecombineBins<L>& z)
{
    const auto d = L::sub(z.xr, z.yr), m = L::add(z.xi, z.yi);
    const auto p = L::add(z.xr, z.yr), q = L::sub(z.xi, z.yi);
    const auto t1 = L::sub(L::mul(s, d), L::mul(c, m));
    const auto t2 = L::add(L::mul(c, d), L::mul(s, m));
    L::storeFront(dst, k, L::add(p, t1), L::add(q, t2));
    L::storeBack(dst, half - k, L::sub(p, t1), L::sub(t2, q));
}

// The four front bins from k and their mirrors: every read first.
template <typename L>
void forwardStep(double* data, size_t half, size_t k, const double* table, bool twoLevel)
{
    constexpr size_t kParts = 4 / L::kBins;
    CRecombineBins<L> z[kParts];
    for (size_t p = 0; p < kParts; ++p)
        z[p] = loadRecombineBins<L>(data, half, k + p * L::kBins);
    for (size_t p = 0; p < kParts; ++p) {
        if (twoLevel)
            forwardTwoLevel<L>(data, half, k + p * L::kBins, table, z[p]);
        else
            forwardOneLevel<L>(data, half, k + p * L::kBins, table, z[p]);
    }
}

template <typename L>
void inverseStep(const double* src, double* dst, size_t half, size_t k, const double* table, bool twoLevel)
{
    constexpr size_t kParts = 4 / L::kBins;
    CRecombineBins<L> z[kParts];
    for (size_t p = 0; p < kParts; ++p)
        z[p] = loadRecombineBins<L>(src, half, k + p * L::kBins);
    for (size_t p = 0; p < kParts; ++p) {
        const size_t bin = k + p * L::kBins;
        typename L::V c, s;
        if (twoLevel)
            twoLevelTwiddles<L>(table, bin, c, s);
        else
            L::loadRecord(table + 2 * (bin - 1), c, s);
        inverseBins<L>(dst, half, bin, c, s, z[p]);
    }
}

void realRecombineForward(double* data, size_t half, const double* table, bool twoLevel)
{
    for (size_t k = 1; k < half / 2; k += 4)
        forwardStep<CRecombineLanes>(data, half, k, table, twoLevel);
}

void realRecombineInverse(const double* src, double* dst, size_t half, const double* table, bool twoLevel)
{
    for (size_t k = 1; k < half / 2; k += 4)
        inverseStep<CRecombineLanes>(src, dst, half, k, table, twoLevel);
}

} // namespace
} // namespace ZEL_FFT_NS
