/*
 * Runs each operation of the FFT library at the current processor level next to a reference and
 * counts the cases where the two disagree. Products, scaling, zeroing and copying must match to
 * the last bit, guard bytes included; transforms must match only within a rounding bound. Each
 * check builds its inputs from fixed seeds, places them in guarded arenas at chosen misalignments,
 * runs reference and level, and hands the verdict to one shared CChecker, whose totals are
 * returned at the end. The reference depends on cpuLevel(), so the level has to be settled before
 * the run starts and must not change during it.
 */
#include "SelfCheck.h"

#include "fft/CpuDispatch.h"
#include "fft/FftPlain.h"
#include "fft/FftPlainComplex.h"
#include "fft/FftProducts.h"
#include "fft/FftReal.h"
#include "fft/FftSmallKernels.h"
#include "fft/FftSpec.h"
#include "fft/FftStatus.h"
#include "fft/FftVectorHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace zel::probe {

namespace {

// Bytes kept on each side of a window. As a multiple of 16 it leaves the window's 16-byte
// alignment to the offset alone.
constexpr size_t kGuard = 32;
constexpr unsigned char kFill = 0xA7;
constexpr int kReportedDifferences = 20;

// An arena of bytes whose window [offset, offset + size) past a 64-byte
// boundary is what an operation may touch; everything else keeps kFill.
class CArena {
public:
    // The 64 spare bytes pay for rounding the start up to a 64-byte boundary, which skips at most
    // 63, so the rear guard still fits.
    CArena(size_t size, size_t offset)
        : size_(size), offset_(offset), bytes_(size + offset + 2 * kGuard + 64, kFill)
    {
        // A base 16 bytes past a boundary gives 48, and one already on a boundary gives 0 through
        // the outer modulo. The value belongs to this buffer's address, so a copied arena, with a
        // buffer of its own, could not reuse it.
        const uintptr_t base = reinterpret_cast<uintptr_t>(bytes_.data());
        start_ = size_t((64 - base % 64) % 64);
    }
    unsigned char* window() { return bytes_.data() + start_ + kGuard + offset_; }
    double* doubles() { return reinterpret_cast<double*>(window()); }
    // Reads size_ bytes, so the data must be at least as long as the window.
    void load(const void* data) { std::memcpy(window(), data, size_); }
    // Nothing outside the window was written.
    bool guardsIntact() const
    {
        // Scans the whole buffer, including the gap made by the offset and the spare bytes at both
        // ends, not just the two guards.
        const unsigned char* window = bytes_.data() + start_ + kGuard + offset_;
        for (const unsigned char* p = bytes_.data(); p < bytes_.data() + bytes_.size(); ++p)
            if ((p < window || p >= window + size_) && *p != kFill)
                return false;
        return true;
    }
    // The window and its guards equal another arena's.
    bool sameAs(const CArena& other) const
    {
        // Counted from the aligned start, so two arenas compare equal even when their buffers lie
        // at different addresses. The lengths are compared first, which keeps memcmp inside both
        // buffers. Bytes are compared, not numbers: 0.0 differs from -0.0, and a NaN equals only
        // the same NaN pattern.
        const size_t span = 2 * kGuard + offset_ + size_;
        return span == 2 * kGuard + other.offset_ + other.size_ &&
               std::memcmp(bytes_.data() + start_, other.bytes_.data() + other.start_, span) == 0;
    }

private:
    size_t size_, offset_;
    std::vector<unsigned char> bytes_;
    size_t start_ = 0;
};

// Repeatable pseudo-random doubles of widely mixed magnitude: the same seed gives the same values
// on each run, so a reported case can be reproduced.
std::vector<double> someDoubles(size_t n, uint64_t seed)
{
    std::vector<double> v(n);
    // The xorshift step maps zero to zero for ever, so the state must not start there; the added 1
    // makes even seed 0 usable.
    uint64_t x = seed * 0x9E3779B97F4A7C15u + 1;
    for (double& d : v) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        // The top 53 bits less 2^52, over 2^52, give a value in [-1, 1): 0 becomes -1 and 2^52
        // becomes 0. The power of two from -20 to 20 then spreads the magnitudes, so the order of
        // rounding shows in the results.
        d = std::ldexp(double(int64_t(x >> 11) - (int64_t(1) << 52)) / double(int64_t(1) << 52), int(x % 41) - 20);
    }
    return v;
}

class CChecker {
public:
    CSelfCheckResult result;

    // The three numbers only identify the case in the message; `what` names them in the same
    // order.
    void expect(bool same, const char* what, int64_t a, int64_t b, int64_t c)
    {
        ++result.cases;
        if (same)
            return;
        // Counting happens inside the condition, so differences beyond the printing limit still
        // reach the total.
        if (++result.differ <= kReportedDifferences)
            std::fprintf(stderr, "differs: %s %lld %lld %lld\n", what, (long long)a, (long long)b, (long long)c);
    }
};

// Looked up again at each call with the level then current.
const CFftLevelMembers& plainMembers()
{
    return fftPlainMembers(uint32_t(cpuLevel()));
}

// Every length class, the destination separate or one of the sources, and
// each array 16-byte aligned or only 8.
void checkSpectrumProducts(CChecker& check)
{
    for (int32_t len : {1, 2, 3, 4, 5, 6, 7, 8, 31, 64, 255, 1025}) {
        // len counts doubles here, not complex values.
        const size_t bytes = size_t(len) * 8;
        const std::vector<double> x = someDoubles(size_t(len), 1), y = someDoubles(size_t(len), 2);
        for (int where = 0; where < 4; ++where) {   // separate, = src2, = src1, = both
            for (int align = 0; align < 8; ++align) {
                // Bits 0, 1 and 2 of align push a, b and d off 16-byte alignment. With align 5, a
                // and d sit 8 bytes further and b does not. Element 0 of each pair is for the
                // plain run, element 1 for the level's.
                CArena a[2] = {{bytes, align & 1 ? 8u : 0u}, {bytes, align & 1 ? 8u : 0u}};
                CArena b[2] = {{bytes, align & 2 ? 8u : 0u}, {bytes, align & 2 ? 8u : 0u}};
                CArena d[2] = {{bytes, align & 4 ? 8u : 0u}, {bytes, align & 4 ? 8u : 0u}};
                int32_t status[2];
                for (int run = 0; run < 2; ++run) {
                    a[run].load(x.data());
                    b[run].load(y.data());
                    double* src1 = a[run].doubles();
                    double* src2 = where == 3 ? src1 : b[run].doubles();
                    double* dst = where == 0 ? d[run].doubles() : where == 1 ? src2 : src1;
                    status[run] = run == 0 ? plainMembers().spectrumMultiply(src1, src2, dst, len)
                                           : spectrumMultiply(src1, src2, dst, len);
                }
                // All three arenas are compared, so a write to a source that is not the
                // destination shows up, as does one to d when the destination is elsewhere.
                check.expect(status[0] == status[1] && a[0].sameAs(a[1]) && b[0].sameAs(b[1]) && d[0].sameAs(d[1]),
                             "spectrumMultiply len/destination/alignment", len, where, align);
            }
        }
    }
}

// srcDst at 0, 16, 32 and 48 bytes past a 64-byte boundary, each array 8
// bytes further or not.
void checkMultiplyAdd(CChecker& check)
{
    for (int32_t n : {1, 2, 3, 4, 5, 8, 9, 17, 682, 683}) {
        // n counts complex values of two doubles each.
        const size_t bytes = size_t(n) * 16;
        const std::vector<double> x = someDoubles(2 * size_t(n), 3), y = someDoubles(2 * size_t(n), 4),
                                  z = someDoubles(2 * size_t(n), 5);
        for (size_t head : {0, 16, 32, 48}) {
            for (int align = 0; align < 8; ++align) {
                // The destination's two shifts add up: head 48 with bit 2 of align set gives 56.
                const size_t oa = align & 1 ? 8 : 0, ob = align & 2 ? 8 : 0, od = head + (align & 4 ? 8 : 0);
                CArena a[2] = {{bytes, oa}, {bytes, oa}}, b[2] = {{bytes, ob}, {bytes, ob}};
                CArena d[2] = {{bytes, od}, {bytes, od}};
                int32_t status[2];
                for (int run = 0; run < 2; ++run) {
                    a[run].load(x.data());
                    b[run].load(y.data());
                    // The destination is loaded too, because the operation adds to what it already
                    // holds.
                    d[run].load(z.data());
                    status[run] = run == 0 ? plainMembers().complexMultiplyAdd(a[0].doubles(), b[0].doubles(),
                                                                               d[0].doubles(), n)
                                           : complexMultiplyAdd(a[1].doubles(), b[1].doubles(), d[1].doubles(), n);
                }
                check.expect(status[0] == status[1] && d[0].sameAs(d[1]), "complexMultiplyAdd n/head/alignment", n,
                             int64_t(head), align);
            }
        }
    }
}

void checkScale(CChecker& check)
{
    // The signed zeros and the NaN matter because the comparison is by bits. A message gives the
    // index into this list, not the factor itself.
    const double factors[] = {-1.0 / 3.0, 1.0, 0.0, -0.0, std::numeric_limits<double>::quiet_NaN()};
    for (int32_t n : {1, 4, 5, 16, 17, 33, 1000, 140000}) {
        const std::vector<double> x = someDoubles(size_t(n), 6);
        for (size_t offset : {0, 8, 16, 24}) {
            for (size_t f = 0; f < sizeof factors / sizeof factors[0]; ++f) {
                CArena d[2] = {{size_t(n) * 8, offset}, {size_t(n) * 8, offset}};
                d[0].load(x.data());
                d[1].load(x.data());
                const int32_t s0 = plainMembers().scaleDoubles(d[0].doubles(), n, factors[f]);
                const int32_t s1 = scaleDoubles(d[1].doubles(), n, factors[f]);
                check.expect(s0 == s1 && d[0].sameAs(d[1]), "scaleDoubles n/offset/factor", n, int64_t(offset),
                             int64_t(f));
            }
        }
    }
}

// Sizes of every path: the small pieces, the block loops, the string moves
// from 32 KiB and the non-temporal paths from 512 KiB.
std::vector<size_t> byteSizes()
{
    // Sizes must stay ascending: checkZeroAndCopy takes the last one as the length of its source.
    std::vector<size_t> sizes;
    for (size_t n = 1; n <= 80; ++n)
        sizes.push_back(n);
    for (size_t n : {127, 128, 255, 256, 257, 300, 4095, 16383, 16384, 16500, 32767, 32768})
        sizes.push_back(n);
    for (size_t n : {524287, 524289, 1048577, 2097152, 2097153, 4194304})
        sizes.push_back(n);
    return sizes;
}

// The reference here is memset and memcpy, not the plain members.
void checkZeroAndCopy(CChecker& check)
{
    const std::vector<size_t> sizes = byteSizes();
    std::vector<unsigned char> source(sizes.back());
    // The first term repeats every 256 bytes; the second shifts the pattern every 512, so a block
    // taken from the wrong place is noticed. Bytes 0 and 256 are both 0, but byte 512 is 1.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<unsigned char>(i * 131 + (i >> 9));
    for (size_t n : sizes) {
        // Up to 300 bytes each offset from 0 to 15 is tried, giving 256 copies per size. Larger
        // sizes use 0, 4, 8 and 12, giving 16, to limit the work.
        const size_t offsets = n <= 300 ? 16 : 4;
        for (size_t od = 0; od < 16; od += 16 / offsets) {
            CArena z[2] = {{n, od}, {n, od}};
            std::memset(z[0].window(), 0, n);
            check.expect(zeroBytes(z[1].window(), int32_t(n)) == kFftOk && z[0].sameAs(z[1]), "zeroBytes n/offset",
                         int64_t(n), int64_t(od), 0);
            for (size_t os = 0; os < 16; os += 16 / offsets) {
                CArena s(n, os);
                s.load(source.data());
                CArena d[2] = {{n, od}, {n, od}};
                std::memcpy(d[0].window(), source.data(), n);
                check.expect(copyBytes(s.window(), d[1].window(), int32_t(n)) == kFftOk && d[0].sameAs(d[1]),
                             "copyBytes n/source offset/destination offset", int64_t(n), int64_t(os), int64_t(od));
            }
        }
    }
    for (int32_t n : {1, 3, 8, 100, 70000}) {
        CArena z[2] = {{size_t(n) * 8, 8}, {size_t(n) * 8, 8}};
        std::memset(z[0].window(), 0, size_t(n) * 8);
        check.expect(zeroDoubles(z[1].doubles(), n) == kFftOk && z[0].sameAs(z[1]), "zeroDoubles n", n, 0, 0);
    }
}

// A spec of the level and one of the plain member, each in memory of the
// level's size.
struct CSpecPair {
    // These vectors own the memory handed to the init calls, so the pair must outlive each
    // transform that uses its specs.
    std::vector<unsigned char> levelMemory, plainMemory, init;
    std::vector<unsigned char> work;
    void* level = nullptr;
    void* plain = nullptr;
    int32_t status[2] = {};

    // Leaves the outcome of both initialisations in status, level first; check it before using
    // either spec. The init buffer serves both calls in turn.
    CSpecPair(int32_t order, int32_t flag)
    {
        uint32_t specSize = 0, initSize = 0, workSize = 0;
        fftRealGetSize(order, flag, 1, &specSize, &initSize, &workSize);
        levelMemory.resize(specSize);
        plainMemory.resize(specSize);
        // The extra byte keeps the vector non-empty when the reported size is 0.
        init.resize(initSize + 1);
        work.resize(workSize + 1);
        status[0] = fftRealInit(&level, order, flag, 1, levelMemory.data(), init.data());
        status[1] = plainMembers().fftRealInit(&plain, order, flag, 1, plainMemory.data(), init.data());
    }
};

// Within 4 n 2^-52 of the plain result's largest magnitude, n the order.
bool closeToPlain(const double* level, const double* plain, size_t n, int32_t order)
{
    double largest = 0;
    for (size_t i = 0; i < n; ++i)
        largest = std::max(largest, std::fabs(plain[i]));
    // Order 10 with a largest magnitude of 1024 allows 40 * 2^-42, about 9.1e-12. Order 0 allows
    // nothing, so the values must be equal.
    const double bound = 4.0 * order * std::ldexp(largest, -52);
    for (size_t i = 0; i < n; ++i)
        if (!(std::fabs(level[i] - plain[i]) <= bound))
            return false;
    return true;
}

// The real transforms of orders 0 to 20 (every small-kernel, half-size-kernel
// and medium order of each level, and the first large orders of levels 0 to
// 3 on both sides of their bit-reversal thresholds) against the plain
// member's, in place and out of place: the same statuses, results within the
// bound of the plain level, nothing written past the destination. Every scaling flag up to
// order 7 (the small-kernel and half-size orders), 8 and 4 above.
void checkRealTransforms(CChecker& check)
{
    using Transform = int32_t (*)(const double*, double*, const void*, void*);
    constexpr int32_t kLastOrderOfEveryFlag = 7;
    constexpr int32_t kLastOrder = 20;
    for (int32_t order = 0; order <= kLastOrder; ++order) {
        const size_t n = size_t(1) << order;
        const std::vector<double> x = someDoubles(n, 7 + uint64_t(order));
        for (int32_t flag : {kFftScaleNone, kFftScaleBoth, kFftScaleForward, kFftScaleInverse}) {
            if (order > kLastOrderOfEveryFlag && (flag == kFftScaleForward || flag == kFftScaleInverse))
                continue;
            CSpecPair specs(order, flag);
            check.expect(specs.status[0] == kFftOk && specs.status[1] == kFftOk, "fftRealInit order/flag", order,
                         flag, 0);
            // The failure has already been counted above, and there is no usable spec to run.
            if (specs.status[0] != kFftOk || specs.status[1] != kFftOk)
                continue;
            const Transform level[2] = {fftRealForward, fftRealInverse};
            const Transform plain[2] = {plainMembers().fftRealForward, plainMembers().fftRealInverse};
            for (int direction = 0; direction < 2; ++direction) {
                // The plain result, out of place, serves both runs of the
                // level (the emulated processor makes every transform dear).
                std::vector<double> expected(n);
                const int32_t plainStatus = plain[direction](x.data(), expected.data(), specs.plain, nullptr);
                for (int inPlace = 0; inPlace < 2; ++inPlace) {
                    // The destination is aligned to 8 bytes but not to 16.
                    CArena out(n * 8, 8);
                    double* dst = out.doubles();
                    if (inPlace != 0)
                        out.load(x.data());
                    const double* src = inPlace != 0 ? dst : x.data();
                    const int32_t status = level[direction](src, dst, specs.level, specs.work.data());
                    // The first number packs two facts: 0 and 1 are forward, 2 and 3 inverse, the
                    // odd ones in place.
                    check.expect(plainStatus == kFftOk && status == kFftOk &&
                                     closeToPlain(out.doubles(), expected.data(), n, order) && out.guardsIntact(),
                                 "fftReal direction/order/flag", direction * 2 + inPlace, order, flag);
                }
            }
        }
    }
}

// One slot of a small-kernel table: group 0 real, 1 scaled real, 2 complex,
// 3 scaled complex.
void runSmallKernel(const CFftSmallTableView& table, int group, int index, const double* src, double* dst,
                    double factor)
{
    // The index is the order of the transform, and the factor is used only by groups 1 and 3.
    switch (group) {
    case 0:
        table.real[index](src, dst);
        break;
    case 1:
        table.realScaled[index](src, dst, factor);
        break;
    case 2:
        table.complex[index](src, dst);
        break;
    default:
        table.complexScaled[index](src, dst, factor);
        break;
    }
}

// The plain level's result for a slot: the unscaled real or complex
// transform, times the factor in a scaled group.
std::vector<double> plainSmallKernel(EFftDirection direction, int group, int index, const std::vector<double>& x,
                                     double factor)
{
    std::vector<double> y(x.size());
    if (group >= 2) {
        fft_plain::complexTransform(direction, x.data(), y.data(), index);
    } else {
        CSpecPair specs(index, kFftScaleNone);
        (direction == EFftDirection::Forward ? plainMembers().fftRealForward : plainMembers().fftRealInverse)(
            x.data(), y.data(), specs.plain, nullptr);
    }
    // The odd groups are the scaled ones; the factor is applied after the transform.
    if (group % 2 == 1)
        for (double& v : y)
            v = v * factor;
    return y;
}

// Every slot of the current level's small-kernel tables against the plain
// level, within its bound; in place and 8 and 16 bytes past a 64-byte
// boundary bit for bit as out of place on a boundary, nothing written
// outside the destination.
void checkSmallKernels(CChecker& check)
{
    constexpr double kFactor = 0.3;
    for (EFftDirection direction : {EFftDirection::Forward, EFftDirection::Inverse}) {
        const CFftSmallTableView table = fftSmallKernelTable(uint32_t(cpuLevel()), direction);
        for (int group = 0; group < 4; ++group) {
            // The number of complex slots comes from the table, while the real count is a fixed
            // constant.
            const int count = group >= 2 ? table.complexCount : kFftSmallRealKernels;
            for (int index = 0; index < count; ++index) {
                // Slot 3 takes 8 doubles in a real group and 16 in a complex one.
                const size_t doubles = (group >= 2 ? 2 : 1) * (size_t(1) << index);
                const std::vector<double> x = someDoubles(doubles, 30 + uint64_t(8 * group + index));
                const std::vector<double> plain = plainSmallKernel(direction, group, index, x, kFactor);
                CArena first(doubles * 8, 0);
                runSmallKernel(table, group, index, x.data(), first.doubles(), kFactor);
                // Only this first run is held against the plain level with a tolerance; the runs
                // below must repeat its bits exactly, whatever their offset.
                check.expect(closeToPlain(first.doubles(), plain.data(), doubles, index) && first.guardsIntact(),
                             "small kernel direction/group/index", int64_t(direction), group, index);
                for (size_t offset : {0, 8, 16})
                    for (int inPlace = 0; inPlace < 2; ++inPlace) {
                        CArena out(doubles * 8, offset);
                        if (inPlace != 0)
                            out.load(x.data());
                        runSmallKernel(table, group, index, inPlace != 0 ? out.doubles() : x.data(), out.doubles(),
                                       kFactor);
                        // The last number is twice the offset plus the in-place flag, so 17 means
                        // offset 8, in place.
                        check.expect(out.guardsIntact() &&
                                         std::memcmp(out.doubles(), first.doubles(), doubles * 8) == 0,
                                     "small kernel group/index/offset and in place", group, index,
                                     int64_t(offset) * 2 + inPlace);
                    }
            }
        }
    }
}

} // namespace

CSelfCheckResult runSelfCheck()
{
    // One checker gathers the totals of all the checks, which share no other state of this file
    // and do not rely on their order.
    CChecker check;
    checkSpectrumProducts(check);
    checkMultiplyAdd(check);
    checkScale(check);
    checkZeroAndCopy(check);
    checkRealTransforms(check);
    checkSmallKernels(check);
    return check.result;
}

} // namespace zel::probe
