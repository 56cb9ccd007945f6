/*
 * Checks a colour's 256-entry shade table and its opacity: how the two builds fill them, how a
 * byte record is read into them, and how they are written back. The expected values are worked out
 * apart from the class: literal numbers for the builds, and records put together byte by byte for
 * the stream tests. Comparing written records also serves as a way to see the whole state of a
 * colour at once. The tests share no colour, so they can run in any order.
 */
#include "Core/CBuffer.h"
#include "Core/CMemPool.h"
#include "Graphics/CColor.h"

#include "support/StreamBytes.h"
#include "support/SystemHeapCounter.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

using namespace zel;
using test::Bytes;
using test::readerOf;
using test::written;

namespace {

struct ShadeCase {
    int r, g, b;
    double contrast;
    double brightness;
    int shade;
    int red, green, blue;
};

// A record of 776 bytes whose planes hold distinct bytes (shade i: i, 255 - i,
// i * 7).
std::string sampleRecord(double opacity)
{
    // The opacity takes 8 bytes and the three planes 256 each: 8 + 768 = 776. The cast keeps the
    // low byte of i * 7, so shade 37 gives 259 - 256 = 3. As 7 is odd, no value repeats within the
    // plane, and a shifted or swapped plane shows up.
    Bytes record;
    record.f64(opacity);
    for (int plane = 0; plane < 3; ++plane)
        for (int i = 0; i < 256; ++i)
            record.u8(uint8_t(plane == 0 ? i : plane == 1 ? 255 - i : i * 7));
    return record.data;
}

} // namespace

TEST(Color, ShadesFollowTheLightnessRamp)
{
    // At contrast 0.5 lightness grows in proportion to the shade. For white, shade 128 should have
    // a lightness of 100 * 128 / 255, about 50, which is the grey 119 and not 128; shade 64 gives
    // about 25, the grey 60. With brightness 0, shade 255 is the input colour; brightness 10
    // lightens even that one.
    const ShadeCase cases[] = {
        // White, contrast 0.5: shades 0 to 8 share shade 8's lightness.
        {255, 255, 255, 0.5, 0, 0, 11, 11, 11},
        {255, 255, 255, 0.5, 0, 8, 11, 11, 11},
        {255, 255, 255, 0.5, 0, 64, 60, 60, 60},
        {255, 255, 255, 0.5, 0, 128, 119, 119, 119},
        {255, 255, 255, 0.5, 0, 255, 255, 255, 255},
        // A saturated red: the dark shades leave the gamut and clamp.
        {200, 40, 40, 0.5, 0, 255, 200, 40, 40},
        {200, 40, 40, 0.5, 0, 128, 131, 0, 0},
        {200, 40, 40, 0.5, 0, 0, 76, 0, 0},
        {200, 40, 40, 0.5, 10, 255, 232, 72, 63},
        // Contrast 1: exponent 0, every shade the colour itself.
        {200, 40, 40, 1.0, 0, 0, 200, 40, 40},
        {200, 40, 40, 1.0, 0, 77, 200, 40, 40},
        {200, 40, 40, 1.0, 10, 0, 232, 72, 63},
    };
    for (const ShadeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.r << ", " << c.g << ", " << c.b << ") contrast " << c.contrast
                                          << " brightness " << c.brightness << " shade " << c.shade);
        CColor color;
        // The opacity 0.75 is kept beside the table and must not reach the shades, whose alpha
        // stays 255.
        color.buildFromRGB(c.r, c.g, c.b, c.contrast, 0.75, c.brightness);
        const CColor::Shade& s = color.shades()[c.shade];
        EXPECT_EQ(s.red, c.red);
        EXPECT_EQ(s.green, c.green);
        EXPECT_EQ(s.blue, c.blue);
        EXPECT_EQ(s.alpha, 255);
        EXPECT_EQ(color.opacity(), 0.75);
    }
}

TEST(Color, ContrastOneGivesEqualShades)
{
    CColor color;
    color.buildFromRGB(30, 140, 220, 1.0, 1.0, 0.0);
    for (int i = 0; i < CColor::kShadeCount; ++i) {
        const CColor::Shade& s = color.shades()[i];
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((std::array<int, 4>{s.red, s.green, s.blue, s.alpha}), (std::array<int, 4>{30, 140, 220, 255}))
            << "shade " << i;
    }
}

TEST(Color, LinearRampRunsFromBlackToTheColour)
{
    CColor color;
    // Leaves an opacity of 0.25 behind, so the check for 1.0 below proves that buildLinear sets
    // the opacity itself.
    color.buildFromRGB(1, 2, 3, 0.5, 0.25, 0.0);
    color.buildLinear(255, 128, 0);
    EXPECT_EQ(color.opacity(), 1.0);
    // Shade, then red, green, blue and alpha. A channel is colour * shade / 255: for green at
    // shade 128, 128 * 128 / 255 = 64.25, stored as 64. Alpha does not follow the ramp.
    const int expected[3][5] = {{0, 0, 0, 0, 255}, {128, 128, 64, 0, 255}, {255, 255, 128, 0, 255}};
    for (const auto& e : expected) {
        const CColor::Shade& s = color.shades()[e[0]];
        EXPECT_EQ((std::array<int, 4>{s.red, s.green, s.blue, s.alpha}), (std::array<int, 4>{e[1], e[2], e[3], e[4]}))
            << "shade " << e[0];
    }
}

TEST(Color, HueToRgbByCase)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The hue circle spans 0 to 1 in six sectors. Hue 0.9 lies at 5.4, in the last sector, where
    // red is full and blue has fallen to 6 - 5.4 = 0.6. Whole numbers outside the range and NaN
    // give red.
    const struct {
        double hue;
        double r, g, b;
    } cases[] = {{0.0, 1, 0, 0}, {1.0, 1, 0, 0}, {-3.0, 1, 0, 0}, {nan, 1, 0, 0}, {7.0, 1, 0, 0},
                 {0.5, 0, 1, 1}, {0.25, 0.5, 1, 0}, {1.0 / 3.0, 0, 1, 0}, {0.75, 0.5, 0, 1}, {0.9, 1, 0, 0.6}};
    for (const auto& c : cases) {
        // No valid channel is -1, so one that hueToRGB left unwritten would fail.
        double rgb[3] = {-1, -1, -1};
        CColor::hueToRGB(rgb, c.hue);
        EXPECT_NEAR(rgb[0], c.r, 1e-12) << "hue " << c.hue;
        EXPECT_NEAR(rgb[1], c.g, 1e-12) << "hue " << c.hue;
        EXPECT_NEAR(rgb[2], c.b, 1e-12) << "hue " << c.hue;
    }
}

TEST(Color, LabConversionsRoundTrip)
{
    // Channels run from 0 to 255 here, not 0 to 1. The tolerance of 0.05 is far below half a step,
    // so rounding the result gives back the same byte.
    const double colours[][3] = {{255, 255, 255}, {0, 0, 0}, {200, 40, 40}, {12, 200, 99}, {1, 2, 3}};
    for (const auto& rgb : colours) {
        double lab[3], back[3];
        CColor::rgbToLab(rgb, lab);
        CColor::labToRgb(lab, back);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(back[c], rgb[c], 0.05) << rgb[0] << ", " << rgb[1] << ", " << rgb[2];
    }
    double white[3] = {255, 255, 255}, lab[3];
    CColor::rgbToLab(white, lab);
    EXPECT_NEAR(lab[0], 100.0, 0.01);
}

TEST(Color, RecordReadsWithOpaqueShadesAndWritesBackByteForByte)
{
    const std::string record = sampleRecord(0.5);
    ASSERT_EQ(record.size(), CColor::kRecordBytes);
    CColor color;
    CMemoryReader in = readerOf(record);
    ASSERT_OK(color.read(in));
    EXPECT_EQ(color.opacity(), 0.5);
    EXPECT_EQ(color.changeCount(), 0u);
    for (int i = 0; i < CColor::kShadeCount; ++i) {
        const CColor::Shade& s = color.shades()[i];
        // The record has no alpha plane, so read has to fill in 255 for every shade.
        ASSERT_EQ((std::array<int, 4>{s.red, s.green, s.blue, s.alpha}),
                  (std::array<int, 4>{i, 255 - i, uint8_t(i * 7), 255}))
            << "shade " << i;
    }
    EXPECT_EQ(written([&](COutputStream& out) { return color.write(out); }), record);
}

TEST(Color, OnlyBuildsCountChanges)
{
    CColor color;
    EXPECT_EQ(color.changeCount(), 0u);
    color.buildFromRGB(10, 20, 30, 0.5, 1.0, 0.0);
    EXPECT_EQ(color.changeCount(), 1u);
    color.buildLinear(10, 20, 30);
    EXPECT_EQ(color.changeCount(), 2u);
    const std::string record = sampleRecord(1.0);
    CMemoryReader in = readerOf(record);
    ASSERT_OK(color.read(in));
    // The count still stands at 2: a read replaces the shades without counting as a change.
    EXPECT_EQ(color.changeCount(), 2u);
}

// A read that fails keeps the colour as it was, opacity included.
TEST(Color, FailedReadChangesNothing)
{
    CColor color;
    color.buildLinear(255, 255, 255);
    const std::string before = written([&](COutputStream& out) { return color.write(out); });
    const std::string full = sampleRecord(0.25);
    // The cuts fall before the opacity, inside it, right after it, inside the second plane (8 +
    // 256 + 36 = 300) and one byte short of the end. At 8 the opacity 0.25 is complete, so a read
    // that stored it before it had the planes would fail here.
    for (size_t cut : {size_t(0), size_t(4), size_t(8), size_t(300), full.size() - 1}) {
        SCOPED_TRACE(cut);
        const std::string part = full.substr(0, cut);
        CMemoryReader in = readerOf(part);
        EXPECT_ANY_ERROR(color.read(in));
        EXPECT_EQ(written([&](COutputStream& out) { return color.write(out); }), before);
        EXPECT_EQ(color.opacity(), 1.0);
    }
    // A colour never built keeps no table after a failed read either.
    CColor fresh;
    const std::string part = full.substr(0, 100);
    CMemoryReader in = readerOf(part);
    EXPECT_ANY_ERROR(fresh.read(in));
    EXPECT_EQ(fresh.shades(), nullptr);
}

TEST(Color, NeverBuiltColourWritesBlackPlanes)
{
    const CColor color;
    const std::string record = written([&](COutputStream& out) { return color.write(out); });
    // Without a table write still produces a full record: the opacity 1.0 and three planes of
    // zeros.
    Bytes expected;
    expected.f64(1.0).raw(std::string(768, '\0'));
    EXPECT_EQ(record, expected.data);
}

// One 1024-byte pooled block for the colour's life: later builds and reads
// reuse it and take nothing from the system heap.
TEST(Color, RebuildingAllocatesNothing)
{
    CColor color;
    // The first build takes the table's block, so it has to come before counting begins. The
    // record string is made early for the same reason.
    color.buildFromRGB(200, 40, 40, 0.5, 1.0, 0.0);
    const CColor::Shade* table = color.shades();
    EXPECT_EQ(memBlockSize(table), 1024u);
    const std::string record = sampleRecord(0.5);
    test::SystemHeapCounter::begin();
    for (int i = 0; i < 10; ++i) {
        // The contrast runs from 0 to 0.9, so the steep end of the ramp, contrast 0 included, is
        // covered too.
        color.buildFromRGB(i * 20, 40, 255 - i, 0.1 * i, 1.0, double(i));
        color.buildLinear(i, i, i);
        CMemoryReader in(record.data(), uint32_t(record.size()));
        CError::release(color.read(in));
    }
    EXPECT_EQ(test::SystemHeapCounter::end(), 0);
    // The same address after 30 refills shows that the block was reused, not swapped for another.
    EXPECT_EQ(color.shades(), table);
}
