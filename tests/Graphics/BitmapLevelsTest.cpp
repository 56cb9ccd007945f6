// Fills, lines, blends, lighten and XOR at every instruction-set level this
// machine runs, against the plain reference, over random rectangles (short
// rows too, so that every tail length is drawn) and alphas at the thresholds.
#include "Graphics/CColor.h"
#include "Graphics/CLinearBitmapDC.h"

#include "BitmapFixtures.h"
#include "SpanReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace zel;
using test::Px;
using test::pixelOf;

namespace {

// At 41 pixels a full row leaves one pixel over after groups of 8, and the small area keeps
// thousands of cases quick.
constexpr int32_t kWidth = 41;
constexpr int32_t kHeight = 7;

// Picks the corner first and then a size from what is left, so the rectangle is never empty and
// never leaves the bitmap: x = 40 leaves a width of 1.
CPixelRect randomRect(std::mt19937& rng)
{
    const int32_t x = int32_t(rng() % kWidth), y = int32_t(rng() % kHeight);
    return CPixelRect{x, y, 1 + int32_t(rng() % uint32_t(kWidth - x)), 1 + int32_t(rng() % uint32_t(kHeight - y))};
}

// Alpha on a scale where 32768 is full, in the range 1 to 32768. Half of the draws come from the
// edge values, which a uniform draw would seldom hit.
int32_t randomAlpha(std::mt19937& rng)
{
    // Holds both neighbours of the limits used in oneOperation: 128 and 129 for drawing nothing,
    // 32639 and 32640 for a plain copy.
    static const int32_t kEdges[] = {1, 128, 129, 130, 16384, 32639, 32640, 32767, 32768};
    return rng() % 2 == 0 ? kEdges[rng() % std::size(kEdges)] : 1 + int32_t(rng() % 32768);
}

// Applies `pixel` to every pixel of rect in the expected bitmap.
template<typename F> void expectRect(CLinearBitmap& expected, const CPixelRect& rect, F pixel)
{
    // The callback also gets the coordinates, so that a blend can look up the source pixel at the
    // same place.
    for (int32_t y = rect.y; y < rect.bottom(); ++y)
        for (int32_t x = rect.x; x < rect.right(); ++x)
            pixel(expected.pixelAt(x, y), x, y);
}

::testing::AssertionResult sameBitmaps(const CLinearBitmap& drawn, const CLinearBitmap& expected, const std::string& what)
{
    // Looks at the whole bitmap, not just the rectangle, so a write outside it is found too. All
    // four bytes count.
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const Px d = pixelOf(drawn, x, y), e = pixelOf(expected, x, y);
            if (d != e)
                return ::testing::AssertionFailure()
                    << what << " at " << x << ", " << y << ": drawn " << int(d[0]) << " " << int(d[1]) << " "
                    << int(d[2]) << " " << int(d[3]) << ", expected " << int(e[0]) << " " << int(e[1]) << " "
                    << int(e[2]) << " " << int(e[3]);
        }
    }
    return ::testing::AssertionSuccess();
}

// One random operation drawn and computed by the reference.
::testing::AssertionResult oneOperation(std::mt19937& rng, const CColor& color)
{
    CLinearBitmapDC drawn, expected, source;
    for (CLinearBitmap* b : {static_cast<CLinearBitmap*>(&drawn), static_cast<CLinearBitmap*>(&source)}) {
        // The pixels may start uncleared because fillRandom writes every byte, padding included.
        b->resize(kWidth, kHeight, CLinearBitmap::NewPixels::Uncleared);
        test::fillRandom(*b, rng);
    }
    // Has to come before the drawing, so that both bitmaps start from the same pixels.
    expected.copyFrom(drawn);
    // Rectangle, alpha, shade and operation are drawn in every case, used or not, so each case
    // takes equally many random numbers.
    const CPixelRect rect = randomRect(rng);
    const int32_t alpha = randomAlpha(rng);
    const uint32_t shade = rng() % 256;
    const CColor::Shade& s = color.shades()[shade];
    const Px c{s.red, s.green, s.blue, 255};
    const int op = int(rng() % 6);
    std::string what;
    switch (op) {
    case 0:
        what = "fillRect";
        // Dividing by 32768 is exact in a double, so the thresholds are met precisely: 32640
        // becomes 0.99609375.
        CLinearBitmapDC::fillRect(drawn, rect, color, shade, alpha / 32768.0);
        // Three bands: from 32640 the colour is copied, from 129 it is blended, and up to 128 the
        // pixels stay as they were.
        expectRect(expected, rect, [&](uint8_t* d, int32_t, int32_t) {
            if (alpha >= 32640)
                std::memcpy(d, c.data(), 4);
            else if (alpha >= 129)
                test::ref::rounded(d, c.data(), alpha);
        });
        break;
    case 1: {
        what = "drawHLine";
        const CPixelRect line{rect.x, rect.y, rect.width, 1};
        // The end of a line is inclusive, hence right() - 1, and alpha is passed as the integer
        // itself.
        CLinearBitmapDC::drawHLine(drawn, line.x, line.right() - 1, line.y, c[0], c[1], c[2], alpha);
        // Lines have no lower limit: alphas 1 to 128 still go through the rounded blend, unlike in
        // fillRect.
        expectRect(expected, line, [&](uint8_t* d, int32_t, int32_t) {
            if (alpha >= 32640)
                std::memcpy(d, c.data(), 4);
            else
                test::ref::rounded(d, c.data(), alpha);
        });
        break;
    }
    case 2:
        what = "blendFrom";
        drawn.blendFrom(source, rect, alpha / 32768.0);
        expectRect(expected, rect, [&](uint8_t* d, int32_t x, int32_t y) {
            if (alpha >= 32640)
                std::memcpy(d, source.pixelAt(x, y), 4);
            else if (alpha >= 129)
                test::ref::rounded(d, source.pixelAt(x, y), alpha);
        });
        break;
    case 3:
        what = "blendAll";
        // Covers the whole bitmap; the random rectangle then appears in the failure text alone.
        drawn.blendAll(source, alpha / 32768.0);
        expectRect(expected, expected.bounds(), [&](uint8_t* d, int32_t x, int32_t y) {
            if (alpha >= 32640)
                std::memcpy(d, source.pixelAt(x, y), 4);
            else if (alpha >= 129)
                test::ref::rounded(d, source.pixelAt(x, y), alpha);
        });
        break;
    case 4:
        what = "lighten";
        drawn.lighten();
        // Bytes below 240 gain 16 and the others stay, so nothing wraps: 239 becomes 255 and 240
        // remains 240. Byte 3 is treated alike.
        expectRect(expected, expected.bounds(), [&](uint8_t* d, int32_t, int32_t) {
            for (int k = 0; k < 4; ++k)
                d[k] = d[k] < 240 ? uint8_t(d[k] + 16) : d[k];
        });
        break;
    default:
        what = "xorRect";
        // The arguments do not land in byte order: the first changes byte 3, the next three change
        // bytes 0, 1 and 2.
        drawn.xorRect(rect, c[0], c[1], c[2], uint8_t(shade));
        expectRect(expected, rect, [&](uint8_t* d, int32_t, int32_t) {
            d[0] ^= c[1];
            d[1] ^= c[2];
            d[2] ^= uint8_t(shade);
            d[3] ^= c[0];
        });
        break;
    }
    return sameBitmaps(drawn, expected,
                       what + " of (" + std::to_string(rect.x) + ", " + std::to_string(rect.y) + ", " +
                           std::to_string(rect.width) + " x " + std::to_string(rect.height) + ") at alpha " +
                           std::to_string(alpha));
}

TEST(BitmapLevels, FillsBlendsLightenAndXorMatchTheReference)
{
    CColor color;
    color.buildFromRGB(30, 200, 120, 0.4, 1.0, 0.0);
    const std::vector<uint32_t> levels = test::machineLevels();
    // With no levels the loop would pass without testing anything.
    ASSERT_FALSE(levels.empty());
    for (const uint32_t level : levels) {
        const test::CForcedLevel forced(level);
        // A fixed seed per level makes failures repeatable, but case i depends on all the draws
        // before it.
        std::mt19937 rng(4711 + level);
        for (int i = 0; i < 3000; ++i)
            ASSERT_TRUE(oneOperation(rng, color)) << "level " << level << ", case " << i;
    }
}

} // namespace
