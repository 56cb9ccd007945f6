// The butterflies of the large path on two neighbouring positions in
// split-pair form (the real parts of both in one vector, the imaginary parts
// in another): the twiddle products and the radix-4 and radix-8 transforms
// of inputs taken in bit-reversed order, forward (e^-2πi) and inverse. The
// including source defines ZEL_FFT_NS and includes SimdSse.h first.

namespace ZEL_FFT_NS {
namespace {

// Two neighbouring positions: their real parts and their imaginary parts.
struct CSplitPair {
    __m128d re, im;
};

inline CSplitPair operator+(CSplitPair a, CSplitPair b)
{
    return {_mm_add_pd(a.re, b.re), _mm_add_pd(a.im, b.im)};
}

inline CSplitPair operator-(CSplitPair a, CSplitPair b)
{
    return {_mm_sub_pd(a.re, b.re), _mm_sub_pd(a.im, b.im)};
}

template <bool Aligned>
inline CSplitPair loadSplit(const double* block)
{
    return {loadPd<Aligned>(block), loadPd<Aligned>(block + 2)};
}

template <bool Aligned>
inline void storeSplit(double* block, CSplitPair v)
{
    storePd<Aligned>(block, v.re);
    storePd<Aligned>(block + 2, v.im);
}

// The products and turns of one direction. Forward multiplies by a twiddle
// (c, s') = (cos, -sin) and turns by -i; inverse by the conjugates.
template <bool Inverse>
struct CSplitDirection {
    static CSplitPair twiddle(CSplitPair x, __m128d c, __m128d s)
    {
        if constexpr (!Inverse)
            return {_mm_sub_pd(_mm_mul_pd(x.re, c), _mm_mul_pd(x.im, s)),
                    _mm_add_pd(_mm_mul_pd(x.re, s), _mm_mul_pd(x.im, c))};
        else
            return {_mm_add_pd(_mm_mul_pd(x.re, c), _mm_mul_pd(x.im, s)),
                    _mm_sub_pd(_mm_mul_pd(x.im, c), _mm_mul_pd(x.re, s))};
    }

    // a + turn·b and a - turn·b, turn = -i (forward) or +i (inverse).
    static void addTurned(CSplitPair a, CSplitPair b, CSplitPair& sum, CSplitPair& difference)
    {
        if constexpr (!Inverse) {
            sum = {_mm_add_pd(a.re, b.im), _mm_sub_pd(a.im, b.re)};
            difference = {_mm_sub_pd(a.re, b.im), _mm_add_pd(a.im, b.re)};
        } else {
            sum = {_mm_sub_pd(a.re, b.im), _mm_add_pd(a.im, b.re)};
            difference = {_mm_add_pd(a.re, b.im), _mm_sub_pd(a.im, b.re)};
        }
    }

    // turn·x.
    static CSplitPair turned(CSplitPair x)
    {
        if constexpr (!Inverse)
            return {x.im, _mm_sub_pd(_mm_setzero_pd(), x.re)};
        else
            return {_mm_sub_pd(_mm_setzero_pd(), x.im), x.re};
    }

    // W8·x and W8³·x (W8 = e^-2πi/8, or its conjugate): (x + turn·x)·√½ and
    // (x - turn·x)·(-√½).
    static CSplitPair eighth(CSplitPair x, __m128d sqrtHalf)
    {
        if constexpr (!Inverse)
            return {_mm_mul_pd(_mm_add_pd(x.re, x.im), sqrtHalf), _mm_mul_pd(_mm_sub_pd(x.im, x.re), sqrtHalf)};
        else
            return {_mm_mul_pd(_mm_sub_pd(x.re, x.im), sqrtHalf), _mm_mul_pd(_mm_add_pd(x.im, x.re), sqrtHalf)};
    }
    static CSplitPair threeEighths(CSplitPair x, __m128d minusSqrtHalf)
    {
        if constexpr (!Inverse)
            return {_mm_mul_pd(_mm_sub_pd(x.re, x.im), minusSqrtHalf),
                    _mm_mul_pd(_mm_add_pd(x.im, x.re), minusSqrtHalf)};
        else
            return {_mm_mul_pd(_mm_add_pd(x.re, x.im), minusSqrtHalf),
                    _mm_mul_pd(_mm_sub_pd(x.im, x.re), minusSqrtHalf)};
    }

    // The 4-point transform of t[0..3] taken in bit-reversed order (powers
    // 0, 2, 1, 3), in place: t[q] becomes output q.
    static void radix4(CSplitPair* t)
    {
        const CSplitPair a = t[0] + t[1], b = t[0] - t[1], c = t[2] + t[3], e = t[2] - t[3];
        t[0] = a + c;
        t[2] = a - c;
        addTurned(b, e, t[1], t[3]);
    }

    // The 8-point transform of t[0..7] in bit-reversed order, in place.
    static void radix8(CSplitPair* t, __m128d sqrtHalf, __m128d minusSqrtHalf)
    {
        radix4(t);
        radix4(t + 4);
        const CSplitPair p0 = t[0], p1 = t[1], p2 = t[2], p3 = t[3];
        const CSplitPair q1 = eighth(t[5], sqrtHalf), q3 = threeEighths(t[7], minusSqrtHalf);
        t[0] = p0 + t[4];
        t[4] = p0 - t[4];
        t[1] = p1 + q1;
        t[5] = p1 - q1;
        addTurned(p2, t[6], t[2], t[6]);
        t[3] = p3 + q3;
        t[7] = p3 - q3;
    }
};

// The exponent of input m of a pass: m with its bits reversed.
constexpr int32_t kReversed4[4] = {0, 2, 1, 3};
constexpr int32_t kReversed8[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// One twiddle pass of radix R in split-pair layout over `count` positions
// from `in` to `out` (the same array, or distinct ones of count positions):
// in each group of R·span positions, position j of input m (j + m·span) is
// multiplied by the record of power rev(m) for j, then the R-point transform
// writes output q at j + q·span. Every group reads the same records: for
// each pair of positions j, j + 1 the R - 1 records of powers 1 ... R - 1.
template <bool Inverse, int Radix, bool LoadAligned, bool StoreAligned>
void twiddlePass(const double* in, double* out, size_t count, size_t span, const double* records,
                 __m128d sqrtHalf, __m128d minusSqrtHalf)
{
    using Direction = CSplitDirection<Inverse>;
    const int32_t* reversed = Radix == 8 ? kReversed8 : kReversed4;
    for (size_t group = 0; group < count; group += Radix * span) {
        const double* record = records;
        for (size_t j = 0; j < span; j += 2) {
            CSplitPair t[Radix];
            t[0] = loadSplit<LoadAligned>(in + 2 * (group + j));
            for (int m = 1; m < Radix; ++m) {
                const double* r = record + 4 * (reversed[m] - 1);
                t[m] = Direction::twiddle(loadSplit<LoadAligned>(in + 2 * (group + j + m * span)), _mm_load_pd(r),
                                          _mm_load_pd(r + 2));
            }
            record += 4 * (Radix - 1);
            if constexpr (Radix == 8)
                Direction::radix8(t, sqrtHalf, minusSqrtHalf);
            else
                Direction::radix4(t);
            for (int q = 0; q < Radix; ++q)
                storeSplit<StoreAligned>(out + 2 * (group + j + q * span), t[q]);
        }
    }
}

} // namespace
} // namespace ZEL_FFT_NS
