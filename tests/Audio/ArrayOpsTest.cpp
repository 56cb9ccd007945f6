// The 35 element-wise array operations against their element definitions,
// and the cases where the definition decides: counts below 1, NaN in the
// comparisons and the clip, overlapping arrays.

#include "Audio/VORUD/CDCDAWArrayOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace zel;

namespace {

using Array = std::vector<double>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What one call sees: the output's old content, the four inputs, the scalar.
struct Operands {
    Array out, in1, in2, in3, in4;
    double s;
};

// Runs a member over n elements; the output comes back.
Array run(CDCDAWArrayOp member, Operands o, int32_t n)
{
    // The operands arrive by value, so the operation writes into this copy and the caller's
    // Operands keep their old output. The tests rely on that: they compute the expected values
    // from the same object after the call.
    CDCDAWOpCall call{};
    call.op = &arrayOp(member);
    call.count = n;
    call.scalar = o.s;
    // Slot 0 is the output and slots 1 to 4 are in1 to in4. Operations that read their output,
    // such as kAddInPlace, find the old content in slot 0.
    double* args[] = {o.out.data(), o.in1.data(), o.in2.data(), o.in3.data(), o.in4.data()};
    for (int i = 0; i < 5; ++i)
        call.args[i] = args[i];
    call.op->function(call);
    return o.out;
}

// Equal as doubles, NaN equal to NaN and the sign of a zero counted.
bool same(double a, double b)
{
    // Plain == is not enough in two ways: NaN never equals itself, and 0.0 == -0.0 holds although
    // the sign bits differ. So same(0.0, -0.0) is false, and two NaN match whatever their sign.
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

// A failed comparison yields b, which settles NaN and ties: mx(NaN, 1) is 1, mx(1, NaN) is NaN and
// mx(-0.0, 0.0) is 0.0. std::max returns its first argument in these cases, so it cannot replace
// this.
double mx(double a, double b)
{
    return a > b ? a : b;
}
// Mirrors mx: b is returned when a < b fails, so mn(1, NaN) is NaN and mn(0.0, -0.0) is -0.0.
double mn(double a, double b)
{
    return a < b ? a : b;
}

TEST(ArrayOps, EveryMemberComputesItsElementDefinition)
{
    // The arrays hold six elements but the operations run over five, so the last output element,
    // 3, shows a write past the end. Index 2 holds 0.25 in both in1 and in2 to cover ties, and the
    // negative values in in1 make kSqrt return NaN, which same() accepts.
    const Operands o = {{10, -10, 0.25, 1, 2, 3}, {1.5, -2, 0.25, 3, -0.5, 7}, {2, -3, 0.25, -1, 4, 0.5},
                        {0.5, 1.5, -2, 3, 1, -4}, {-1, 2, 0.25, 5, -6, 0},     1.75};
    using Element = std::function<double(const Operands&, size_t)>;
    struct Case {
        CDCDAWArrayOp member;
        Element element;
    };
    using M = CDCDAWArrayOp;
    // The rows must stay in the order of the enum values, because the loop below derives the
    // expected number of a member from its position.
    const Case cases[] = {
        {M::kCopy, [](const Operands& v, size_t i) { return v.in1[i]; }},
        {M::kAddScalar, [](const Operands& v, size_t i) { return v.in1[i] + v.s; }},
        {M::kAddFirstInPlace, [](const Operands& v, size_t i) { return v.out[i] + v.in1[0]; }},
        {M::kAdd2, [](const Operands& v, size_t i) { return v.in1[i] + v.in2[i]; }},
        {M::kAddInPlace, [](const Operands& v, size_t i) { return v.out[i] + v.in1[i]; }},
        {M::kAdd3, [](const Operands& v, size_t i) { return v.in1[i] + v.in2[i] + v.in3[i]; }},
        {M::kAdd4, [](const Operands& v, size_t i) { return v.in1[i] + v.in2[i] + v.in3[i] + v.in4[i]; }},
        {M::kScaleAdd, [](const Operands& v, size_t i) { return v.in1[i] * v.s + v.in2[i]; }},
        {M::kScaleAddInPlace, [](const Operands& v, size_t i) { return v.out[i] + v.in1[i] * v.s; }},
        {M::kSub, [](const Operands& v, size_t i) { return v.in1[i] - v.in2[i]; }},
        {M::kMax2, [](const Operands& v, size_t i) { return mx(v.in1[i], v.in2[i]); }},
        {M::kMaxInPlace, [](const Operands& v, size_t i) { return v.in1[i] > v.out[i] ? v.in1[i] : v.out[i]; }},
        {M::kMax3, [](const Operands& v, size_t i) { return mx(mx(v.in1[i], v.in2[i]), v.in3[i]); }},
        {M::kMax4, [](const Operands& v, size_t i) { return mx(mx(v.in1[i], v.in2[i]), mx(v.in3[i], v.in4[i])); }},
        {M::kMin2, [](const Operands& v, size_t i) { return mn(v.in1[i], v.in2[i]); }},
        {M::kMin3, [](const Operands& v, size_t i) { return mn(mn(v.in1[i], v.in2[i]), v.in3[i]); }},
        {M::kMin4, [](const Operands& v, size_t i) { return mn(mn(v.in1[i], v.in2[i]), mn(v.in3[i], v.in4[i])); }},
        {M::kMix, [](const Operands& v, size_t i) { return (v.in1[i] - v.in2[i]) * v.s + v.in2[i]; }},
        {M::kMixGains, [](const Operands& v, size_t i) { return v.in1[i] * v.in3[0] + v.in2[i] * v.in3[1]; }},
        {M::kMixBy, [](const Operands& v, size_t i) { return (v.in1[i] - v.in2[i]) * v.in3[i] + v.in2[i]; }},
        {M::kMixByScaled,
         [](const Operands& v, size_t i) { return ((v.in1[i] - v.in2[i]) * v.in3[i] + v.in2[i]) * v.s; }},
        {M::kAdd2Scaled, [](const Operands& v, size_t i) { return (v.in1[i] + v.in2[i]) * v.s; }},
        {M::kAdd3Scaled, [](const Operands& v, size_t i) { return (v.in1[i] + v.in2[i] + v.in3[i]) * v.s; }},
        {M::kScale, [](const Operands& v, size_t i) { return v.in1[i] * v.s; }},
        {M::kScaleInPlace, [](const Operands& v, size_t i) { return v.out[i] * v.s; }},
        {M::kMul, [](const Operands& v, size_t i) { return v.in1[i] * v.in2[i]; }},
        {M::kMulInPlace, [](const Operands& v, size_t i) { return v.out[i] * v.in1[i]; }},
        {M::kMulAddInPlace, [](const Operands& v, size_t i) { return v.out[i] + v.in1[i] * v.in2[i]; }},
        {M::kDiv, [](const Operands& v, size_t i) { return v.in1[i] / v.in2[i]; }},
        {M::kAbs, [](const Operands& v, size_t i) { return std::fabs(v.in1[i]); }},
        {M::kSqrt, [](const Operands& v, size_t i) { return std::sqrt(v.in1[i]); }},
        {M::kZero, [](const Operands&, size_t) { return 0.0; }},
        {M::kFill, [](const Operands& v, size_t) { return v.s; }},
        {M::kFillFirst, [](const Operands& v, size_t) { return v.in1[0]; }},
        {M::kClip, [](const Operands& v, size_t i) { return std::min(std::max(v.in1[i], -v.s), v.s); }},
    };
    // A new operation without a row here stops the test at this line, before the rows are matched
    // with their numbers.
    ASSERT_EQ(std::size(cases), size_t(kDCDAWArrayOpCount));
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        // Members count from 1 while the table counts from 0: row 0 is kCopy with number 1. The
        // last check of the loop ties both views together, since arrayOps()[k] and the lookup by
        // member must give the same function.
        EXPECT_EQ(int(c.member), int(k) + 1);
        const Array out = run(c.member, o, 5);
        for (size_t i = 0; i < 5; ++i)
            EXPECT_TRUE(same(out[i], c.element(o, i))) << arrayOp(c.member).name << " element " << i;
        EXPECT_EQ(out[5], o.out[5]) << arrayOp(c.member).name << " wrote past n";
        EXPECT_EQ(arrayOps()[k].function, arrayOp(c.member).function);
    }
}

// n = 0 or below: nothing is written and no input is read (they are null).
TEST(ArrayOps, CountsBelowOneLeaveEverythingUntouched)
{
    for (int k = 1; k <= kDCDAWArrayOpCount; ++k)
        for (int32_t n : {0, -1, -100}) {
            // Slots 1 to 4 stay null from the value-initialised call, so an operation that read
            // in1[0] before looking at the count would dereference null. The scalar 3 differs from
            // both output values, so a stray fill would show too.
            double out[2] = {1.0, 2.0};
            CDCDAWOpCall call{};
            call.op = &arrayOp(CDCDAWArrayOp(k));
            call.count = n;
            call.scalar = 3.0;
            call.args[0] = out;
            call.op->function(call);
            EXPECT_EQ(out[0], 1.0) << call.op->name << " n " << n;
            EXPECT_EQ(out[1], 2.0) << call.op->name << " n " << n;
        }
}

TEST(ArrayOps, EdgeCasesOfTheDefinitions)
{
    using M = CDCDAWArrayOp;
    // Stands in the slots of inputs that the operation of the case does not read.
    const Array none;
    // Some expected values need a trace. Mix computes (in1 - in2) * s + in2, so with s = 0 a NaN
    // in in1 still gives NaN, as NaN * 0 is NaN. Clip turns NaN into the upper bound 1, whereas
    // the std::min and std::max formula of the first test would pass NaN through; that test has no
    // NaN in its input.
    struct Case {
        const char* label;
        M member;
        Operands o;
        Array expected;
    } cases[] = {
        {"max into keeps out where in1 is NaN",
         M::kMaxInPlace,
         {{1, 2, 3}, {kNaN, 5, kNaN}, none, none, none, 0},
         {1, 5, 3}},
        {"clip with s = 1",
         M::kClip,
         {{0, 0, 0, 0, 0}, {2, -2, 0.5, kNaN, -1}, none, none, none, 1},
         {1, -1, 0.5, 1, -1}},
        {"mix with s = 0 copies in2", M::kMix, {{0, 0, 0}, {1, kNaN, 3}, {4, 5, 6}, none, none, 0}, {4, kNaN, 6}},
        {"mix with s = 1 copies in1", M::kMix, {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}, none, none, 1}, {1, 2, 3}},
        // the later operand wins a comparison that fails
        {"max of NaN", M::kMax2, {{0, 0, 0}, {kNaN, 1, -0.0}, {1, kNaN, 0.0}, none, none, 0}, {1, kNaN, 0.0}},
        {"min of NaN", M::kMin2, {{0, 0, 0}, {kNaN, 1, 0.0}, {1, kNaN, -0.0}, none, none, 0}, {1, kNaN, -0.0}},
        {"max of four pairs first", M::kMax4, {{0}, {kNaN}, {1}, {kNaN}, {2}, 0}, {2}},
        {"abs clears the sign bit", M::kAbs, {{0, 0}, {-0.0, -kNaN}, none, none, none, 0}, {0.0, kNaN}},
    };
    for (const Case& c : cases) {
        // The expected array sets the count, so a case with one expected element runs with n = 1.
        const Array out = run(c.member, c.o, int32_t(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_TRUE(same(out[i], c.expected[i])) << c.label << " element " << i << ": " << out[i];
    }
}

// The result is that of ascending i also when the arrays overlap.
TEST(ArrayOps, OverlappingArraysFollowAscendingOrder)
{
    // Output element i is input element i + 1. Going upwards, buf[1] takes the 1 of buf[0], buf[2]
    // then reads that new 1, and so on to buf[16]. A memmove or a block-wise copy would deliver
    // old values such as 2 and 3 instead.
    Array buf = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    CDCDAWOpCall call{};
    call.op = &arrayOp(CDCDAWArrayOp::kCopy);
    call.count = 16;
    call.args[0] = buf.data() + 1;
    call.args[1] = buf.data();
    call.op->function(call);
    for (double v : buf)
        EXPECT_EQ(v, 1.0);

    // Here the overlap makes a running sum: acc[1] = 1 + 1 = 2, acc[2] = 1 + 2 = 3, up to acc[9] =
    // 10. Reading several inputs before writing would leave 2 in places where a larger sum is due.
    Array acc = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    call.op = &arrayOp(CDCDAWArrayOp::kAddInPlace); // out[i] += out[i - 1]
    call.count = 9;
    call.args[0] = acc.data() + 1;
    call.args[1] = acc.data();
    call.op->function(call);
    for (size_t i = 0; i < acc.size(); ++i)
        EXPECT_EQ(acc[i], double(i + 1));
}

} // namespace
