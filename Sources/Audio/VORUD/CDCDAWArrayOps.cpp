/*
 * Implements a table of element-wise array operations that share one call signature. Each
 * operation unpacks its call record into `Args` and runs a small expression over the elements
 * through `elementwise`. Three operations first read leading input values into locals. The
 * operations keep no state between calls, and callers reach them through the records that
 * `arrayOp` and `arrayOps` return.
 */
#include "Audio/VORUD/CDCDAWArrayOps.h"

#include <cmath>
#include <cstdint>

namespace zel {

namespace {

struct Args {
    int32_t n;
    double s;
    double* out;
    const double* in1;
    const double* in2;
    const double* in3;
    const double* in4;
};

// All five argument slots are read whatever the operation uses, so the record must have them; a
// pointer the operation does not use is copied but not dereferenced.
Args argsOf(const CDCDAWOpCall& c)
{
    return {c.count,
            c.scalar,
            static_cast<double*>(c.args[0]),
            static_cast<const double*>(c.args[1]),
            static_cast<const double*>(c.args[2]),
            static_cast<const double*>(c.args[3]),
            static_cast<const double*>(c.args[4])};
}

// out[i] = element(a, i) for i = 0 .. n - 1, in ascending order.
template<typename Element> inline void elementwise(const Args& a, Element element)
{
    // The order shows when arrays overlap: copying {1, 2, 3} to an output that starts one element
    // later writes 1 three times, since each step reads what the last one wrote.
    for (int32_t i = 0; i < a.n; ++i)
        a.out[i] = element(a, i);
}

// Argument order matters for NaN: max2(NaN, 1) is 1, but max2(1, NaN) is NaN. `std::fmax` would
// give 1 both times, so it is no replacement.
inline double max2(double x, double y)
{
    return x > y ? x : y;
}

inline double min2(double x, double y)
{
    return x < y ? x : y;
}

// One operation whose elements depend only on i (and the scalar).
#define ZEL_ARRAY_OP(name, expr)                                                                                       \
    void name(CDCDAWOpCall& call)                                                                                      \
    {                                                                                                                  \
        elementwise(argsOf(call), [](const Args& a, int32_t i) { return (expr); });                                    \
    }

ZEL_ARRAY_OP(opCopy, a.in1[i])
ZEL_ARRAY_OP(opAddScalar, a.in1[i] + a.s)
ZEL_ARRAY_OP(opAdd2, a.in1[i] + a.in2[i])
ZEL_ARRAY_OP(opAddInPlace, a.out[i] + a.in1[i])
ZEL_ARRAY_OP(opAdd3, a.in1[i] + a.in2[i] + a.in3[i])
ZEL_ARRAY_OP(opAdd4, a.in1[i] + a.in2[i] + a.in3[i] + a.in4[i])
ZEL_ARRAY_OP(opScaleAdd, a.in1[i] * a.s + a.in2[i])
ZEL_ARRAY_OP(opScaleAddInPlace, a.out[i] + a.in1[i] * a.s)
ZEL_ARRAY_OP(opSub, a.in1[i] - a.in2[i])
ZEL_ARRAY_OP(opMax2, max2(a.in1[i], a.in2[i]))
ZEL_ARRAY_OP(opMaxInPlace, a.in1[i] > a.out[i] ? a.in1[i] : a.out[i])
ZEL_ARRAY_OP(opMax3, max2(max2(a.in1[i], a.in2[i]), a.in3[i]))
ZEL_ARRAY_OP(opMax4, max2(max2(a.in1[i], a.in2[i]), max2(a.in3[i], a.in4[i])))
ZEL_ARRAY_OP(opMin2, min2(a.in1[i], a.in2[i]))
ZEL_ARRAY_OP(opMin3, min2(min2(a.in1[i], a.in2[i]), a.in3[i]))
ZEL_ARRAY_OP(opMin4, min2(min2(a.in1[i], a.in2[i]), min2(a.in3[i], a.in4[i])))
ZEL_ARRAY_OP(opMix, (a.in1[i] - a.in2[i]) * a.s + a.in2[i])
ZEL_ARRAY_OP(opMixBy, (a.in1[i] - a.in2[i]) * a.in3[i] + a.in2[i])
ZEL_ARRAY_OP(opMixByScaled, ((a.in1[i] - a.in2[i]) * a.in3[i] + a.in2[i]) * a.s)
ZEL_ARRAY_OP(opAdd2Scaled, (a.in1[i] + a.in2[i]) * a.s)
ZEL_ARRAY_OP(opAdd3Scaled, (a.in1[i] + a.in2[i] + a.in3[i]) * a.s)
ZEL_ARRAY_OP(opScale, a.in1[i] * a.s)
ZEL_ARRAY_OP(opScaleInPlace, a.out[i] * a.s)
ZEL_ARRAY_OP(opMul, a.in1[i] * a.in2[i])
ZEL_ARRAY_OP(opMulInPlace, a.out[i] * a.in1[i])
ZEL_ARRAY_OP(opMulAddInPlace, a.out[i] + a.in1[i] * a.in2[i])
ZEL_ARRAY_OP(opDiv, a.in1[i] / a.in2[i])
ZEL_ARRAY_OP(opAbs, std::fabs(a.in1[i]))
ZEL_ARRAY_OP(opSqrt, std::sqrt(a.in1[i]))
ZEL_ARRAY_OP(opZero, (static_cast<void>(a), static_cast<void>(i), 0.0))
ZEL_ARRAY_OP(opFill, (static_cast<void>(i), a.s))
// a value above s, or one that is not a number, gives s
ZEL_ARRAY_OP(opClip, !(a.in1[i] <= a.s) ? a.s : (a.in1[i] < -a.s ? -a.s : a.in1[i]))

#undef ZEL_ARRAY_OP

// The members that read the first elements of an input once, before the loop
// (and not at all when there is nothing to do).
void opAddFirstInPlace(CDCDAWOpCall& call)
{
    const Args a = argsOf(call);
    if (a.n < 1)
        return;
    // Held in a local because out may be in1: {1, 2, 3} becomes {2, 3, 4}, whereas rereading
    // in1[0] after its update would give {2, 4, 5}.
    const double v = a.in1[0];
    elementwise(a, [v](const Args& b, int32_t i) { return b.out[i] + v; });
}

void opFillFirst(CDCDAWOpCall& call)
{
    const Args a = argsOf(call);
    if (a.n < 1)
        return;
    const double v = a.in1[0];
    elementwise(a, [v](const Args&, int32_t) { return v; });
}

void opMixGains(CDCDAWOpCall& call)
{
    const Args a = argsOf(call);
    if (a.n < 1)
        return;
    // in3 holds two gains rather than n elements, so it needs two doubles even when n is 1. Inputs
    // 4 and 2 with gains 0.5 and 0.25 give 2.5.
    const double g1 = a.in3[0], g2 = a.in3[1];
    elementwise(a, [g1, g2](const Args& b, int32_t i) { return b.in1[i] * g1 + b.in2[i] * g2; });
}

// The kind that all the records below share.
constexpr CDCDAWOpKind kProcess = CDCDAWOpKind::kProcess;

// Argument counts: the arrays each member uses (output and inputs), the
// references a runner holds for the call.
const CDCDAWOp kOps[kDCDAWArrayOpCount] = {
    {&opCopy, 2, kProcess, "VORUD_arrcopy"},
    {&opAddScalar, 2, kProcess, "VORUD_arraddscalar"},
    {&opAddFirstInPlace, 2, kProcess, "VORUD_arraddfirstip"},
    {&opAdd2, 3, kProcess, "VORUD_arradd2"},
    {&opAddInPlace, 2, kProcess, "VORUD_arraddip"},
    {&opAdd3, 4, kProcess, "VORUD_arradd3"},
    {&opAdd4, 5, kProcess, "VORUD_arradd4"},
    {&opScaleAdd, 3, kProcess, "VORUD_arrscaleadd"},
    {&opScaleAddInPlace, 2, kProcess, "VORUD_arrscaleaddip"},
    {&opSub, 3, kProcess, "VORUD_arrsub"},
    {&opMax2, 3, kProcess, "VORUD_arrmax2"},
    {&opMaxInPlace, 2, kProcess, "VORUD_arrmaxip"},
    {&opMax3, 4, kProcess, "VORUD_arrmax3"},
    {&opMax4, 5, kProcess, "VORUD_arrmax4"},
    {&opMin2, 3, kProcess, "VORUD_arrmin2"},
    {&opMin3, 4, kProcess, "VORUD_arrmin3"},
    {&opMin4, 5, kProcess, "VORUD_arrmin4"},
    {&opMix, 3, kProcess, "VORUD_arrmix"},
    {&opMixGains, 4, kProcess, "VORUD_arrmixgains"},
    {&opMixBy, 4, kProcess, "VORUD_arrmixby"},
    {&opMixByScaled, 4, kProcess, "VORUD_arrmixbyscaled"},
    {&opAdd2Scaled, 3, kProcess, "VORUD_arradd2scaled"},
    {&opAdd3Scaled, 4, kProcess, "VORUD_arradd3scaled"},
    {&opScale, 2, kProcess, "VORUD_arrscale"},
    {&opScaleInPlace, 1, kProcess, "VORUD_arrscaleip"},
    {&opMul, 3, kProcess, "VORUD_arrmul"},
    {&opMulInPlace, 2, kProcess, "VORUD_arrmulip"},
    {&opMulAddInPlace, 3, kProcess, "VORUD_arrmuladdip"},
    {&opDiv, 3, kProcess, "VORUD_arrdiv"},
    {&opAbs, 2, kProcess, "VORUD_arrabs"},
    {&opSqrt, 2, kProcess, "VORUD_arrsqrt"},
    {&opZero, 1, kProcess, "VORUD_arrzero"},
    {&opFill, 1, kProcess, "VORUD_arrfill"},
    {&opFillFirst, 2, kProcess, "VORUD_arrfillfirst"},
    {&opClip, 2, kProcess, "VORUD_arrclip"},
};

} // namespace

// Members start at 1 and the table at 0, so `kCopy` finds record 0 and `kClip` record 34. The
// value is not range-checked. The enum and the table must keep the same order, and a new member
// also needs the count raised: a table shorter than the count would end in records with a null
// function.
const CDCDAWOp& arrayOp(CDCDAWArrayOp member)
{
    return kOps[int(member) - 1];
}

// The table is static, so the pointer stays valid; its length is `kDCDAWArrayOpCount`, and member
// m is at index m - 1.
const CDCDAWOp* arrayOps()
{
    return kOps;
}

} // namespace zel
