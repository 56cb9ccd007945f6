// The software bitmap: its memory and pixel format, fills and lines with
// their opacity thresholds, XOR, copies, blends and lighten.
#include "Platform/FreshPages.h"
#include "Graphics/CColor.h"
#include "Graphics/CLinearBitmap.h"
#include "Graphics/CLinearBitmapDC.h"

#include "BitmapFixtures.h"
#include "SpanReference.h"
#include "support/PageFaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sys/mman.h>

using namespace zel;
using test::Px;
using test::pixelOf;

namespace {

// The three colour bytes differ, so swapped channels show up. The fourth is 0, so a draw that
// writes or blends that byte shows up too.
constexpr Px kGround{10, 20, 30, 0};

// The fill is required: after an Uncleared resize the pixels hold no defined value.
void ground(CLinearBitmap& b, int32_t width, int32_t height, const Px& p = kGround)
{
    b.resize(width, height, CLinearBitmap::NewPixels::Uncleared);
    test::fillWith(b, p);
}

// The bytes of an untouched ground bitmap, for checking that a call changed nothing, the fourth
// byte of each pixel included.
std::vector<uint8_t> groundBytes(int32_t width, int32_t height, const Px& p = kGround)
{
    CLinearBitmap b;
    ground(b, width, height, p);
    return test::bytesOf(b);
}

// A resize to the current size is no new bitmap: the block, its address and its pixels stay, even
// when Cleared is asked for. Code that needs an empty picture at the same size must clear it
// itself.
TEST(LinearBitmap, ResizeGivesStrideFourTimesWidthAndKeepsPixelsAtTheSameSize)
{
    CLinearBitmap b;
    EXPECT_EQ(b.pixels(), nullptr);
    EXPECT_EQ(b.resize(7, 3, CLinearBitmap::NewPixels::Cleared), nullptr);
    ASSERT_NE(b.pixels(), nullptr);
    EXPECT_EQ(b.stride(), 28);
    for (int32_t i = 0; i < 28 * 3; ++i)
        ASSERT_EQ(b.pixels()[i], 0) << i;
    // Pixel (x, y) at y x stride + 4 x.
    EXPECT_EQ(b.pixelAt(2, 1), b.pixels() + 28 + 8);
    test::setPixel(b, 6, 2, Px{1, 2, 3, 4});
    const uint8_t* before = b.pixels();
    EXPECT_EQ(b.resize(7, 3, CLinearBitmap::NewPixels::Cleared), nullptr);
    EXPECT_EQ(b.pixels(), before);
    EXPECT_EQ(pixelOf(b, 6, 2), (Px{1, 2, 3, 4}));
}

// A zero or negative side releases the pixels and sets width, height and stride to 0, even where
// the other side is valid.
TEST(LinearBitmap, ResizeToNothingEmptiesTheBitmap)
{
    for (const auto& [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-3, 4}}) {
        CLinearBitmap b;
        b.resize(4, 4, CLinearBitmap::NewPixels::Cleared);
        EXPECT_EQ(b.resize(w, h, CLinearBitmap::NewPixels::Cleared), nullptr);
        EXPECT_EQ(b.pixels(), nullptr) << w << " x " << h;
        EXPECT_EQ(b.width(), 0);
        EXPECT_EQ(b.height(), 0);
        EXPECT_EQ(b.stride(), 0);
    }
    // Four bytes times the largest int32_t width is 8589934588, more than an int32_t stride can
    // hold. The bitmap must end up empty rather than allocate for a wrapped size.
    CLinearBitmap huge;
    huge.resize(std::numeric_limits<int32_t>::max(), 2, CLinearBitmap::NewPixels::Uncleared);
    EXPECT_EQ(huge.pixels(), nullptr);
}

// The pool hands the block just freed back for the same size; the drawing
// context must not clear it, a plain bitmap must.
TEST(LinearBitmap, ContextIgnoresTheClearFlag)
{
    CLinearBitmapDC dc;
    ground(dc, 8, 8, Px{0xAB, 0xAB, 0xAB, 0xAB});
    // The detour over 9 x 9 is needed because a resize to the same size keeps its pixels. It frees
    // the 8 x 8 block, so that the next resize can get that block back with the pattern still in
    // it.
    dc.resize(9, 9, CLinearBitmap::NewPixels::Cleared);
    dc.resize(8, 8, CLinearBitmap::NewPixels::Cleared);
    int patterned = 0;
    for (int32_t i = 0; i < dc.stride() * dc.height(); ++i)
        patterned += dc.pixels()[i] == 0xAB;
    // An 8 x 8 bitmap has 256 bytes. Asking for more than 200 proves that no clear took place
    // while allowing a few bytes of the freed block to have changed.
    EXPECT_GT(patterned, 200);

    // The same steps with a plain bitmap, where the block must come back as zeroes.
    CLinearBitmap plain;
    plain.resize(8, 8, CLinearBitmap::NewPixels::Cleared);
    test::fillWith(plain, Px{0xAB, 0xAB, 0xAB, 0xAB});
    plain.resize(9, 9, CLinearBitmap::NewPixels::Cleared);
    plain.resize(8, 8, CLinearBitmap::NewPixels::Cleared);
    for (int32_t i = 0; i < plain.stride() * plain.height(); ++i)
        ASSERT_EQ(plain.pixels()[i], 0);

    dc.releaseNative();
    EXPECT_EQ(dc.pixels(), nullptr);
    EXPECT_EQ(dc.width(), 0);
}

// When draws is false the ground must stay. When stores is true the shade replaces it exactly,
// with a fourth byte of 255. With draws alone the two are blended.
struct FillCase {
    double product; // opacity x colour opacity x 32768
    bool draws;
    bool stores;
};

// Pins both limits of the rounded product: 128.4 rounds to 128 and draws nothing, 129 blends,
// 32639 still blends and 32640 already stores the shade.
TEST(LinearBitmap, FillRectThresholds)
{
    CColor color;
    color.buildFromRGB(200, 100, 50, 0.5, 0.5, 0.0);
    const CColor::Shade s = color.shades()[200];
    const Px shade{s.red, s.green, s.blue, 255};
    for (const FillCase& c : {FillCase{128.4, false, false}, FillCase{129.0, true, false},
                              FillCase{32639.0, true, false}, FillCase{32640.0, true, true},
                              FillCase{32768.0, true, true}}) {
        CLinearBitmapDC b;
    ground(b, 6, 4);
        // Dividing by 0.5 cancels the colour's opacity, which fillRect multiplies in again. For
        // the product 32768 the opacity passed is therefore 2.0.
        CLinearBitmapDC::fillRect(b, CPixelRect{1, 1, 4, 2}, color, 200, c.product / 32768.0 / 0.5);
        Px expected = kGround;
        if (c.stores)
            expected = shade;
        else if (c.draws)
            test::ref::rounded(expected.data(), shade.data(), std::lround(c.product));
        // The rectangle covers x 1 to 4 and y 1 to 2. Two opposite corners are checked, then
        // neighbours to the left, to the right and below.
        EXPECT_EQ(pixelOf(b, 1, 1), expected) << c.product;
        EXPECT_EQ(pixelOf(b, 4, 2), expected) << c.product;
        EXPECT_EQ(pixelOf(b, 0, 1), kGround) << c.product;
        EXPECT_EQ(pixelOf(b, 5, 2), kGround) << c.product;
        EXPECT_EQ(pixelOf(b, 1, 3), kGround) << c.product;
        // Keeps the faintest blend from passing as no draw at all: at 129 the fourth byte alone
        // rises from 0 to 255 x 129 / 32768, about 1.
        if (c.draws && !c.stores) {
            EXPECT_NE(pixelOf(b, 1, 1), kGround) << c.product;
        }
    }
}

// 16384 is half of 32768, so each byte goes halfway to its target: 10 to 200 gives 105, 20 to 100
// gives 60, 30 to 50 gives 40. The fourth byte goes from 0 towards 255, and 127.5 rounds up to
// 128.
TEST(LinearBitmap, RoundedBlendWorkedValue)
{
    CLinearBitmapDC b;
    ground(b, 1, 1);
    CLinearBitmapDC::drawHLine(b, 0, 0, 0, 200, 100, 50, 16384);
    EXPECT_EQ(pixelOf(b, 0, 0), (Px{105, 60, 40, 128}));
}

// An index past the last shade, 255, or a colour whose shades were never built falls back to
// opaque white instead of reading outside the table.
TEST(LinearBitmap, FillRectInWhiteWithoutAShade)
{
    CColor color;
    color.buildLinear(10, 200, 30);
    CColor noShades;
    for (const auto& [c, index] : {std::pair<const CColor*, uint32_t>{&color, 300}, {&color, 256}, {&noShades, 5}}) {
        CLinearBitmapDC b;
    ground(b, 3, 3);
        CLinearBitmapDC::fillRect(b, CPixelRect{0, 0, 3, 3}, *c, index, 1.0);
        EXPECT_EQ(pixelOf(b, 2, 2), (Px{255, 255, 255, 255})) << index;
    }
    // A zero width, a negative height and a NaN opacity must each leave every byte alone.
    CLinearBitmapDC b;
    ground(b, 3, 3);
    CLinearBitmapDC::fillRect(b, CPixelRect{0, 0, 0, 3}, color, 255, 1.0);
    CLinearBitmapDC::fillRect(b, CPixelRect{0, 0, 3, -1}, color, 255, 1.0);
    CLinearBitmapDC::fillRect(b, CPixelRect{0, 0, 3, 3}, color, 255, std::nan(""));
    EXPECT_EQ(test::bytesOf(b), groundBytes(3, 3));
}

// The horizontal line takes its two x values and then y, the vertical one x and then its two y
// values. Equal ends draw one pixel, here (2, 1), and ends in reverse order draw nothing. At 32640
// the colour is already stored whole.
TEST(LinearBitmap, LinesCoverTheirEndsInclusive)
{
    CLinearBitmapDC b;
    ground(b, 5, 5);
    CLinearBitmapDC::drawHLine(b, 2, 2, 1, 1, 2, 3, 32768);
    CLinearBitmapDC::drawHLine(b, 3, 2, 2, 1, 2, 3, 32768);
    CLinearBitmapDC::drawVLine(b, 4, 2, 4, 7, 8, 9, 32640);
    CLinearBitmapDC::drawVLine(b, 0, 3, 2, 7, 8, 9, 32768);
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
            const Px expected = x == 2 && y == 1 ? Px{1, 2, 3, 255} : x == 4 && y >= 2 ? Px{7, 8, 9, 255} : kGround;
            EXPECT_EQ(pixelOf(b, x, y), expected) << x << ", " << y;
        }
    }
}

// The last argument goes to the third byte: 0x55 xor 0x40 is 0x15. The 255s invert the other three
// bytes, the fourth included, which goes from 0 to 0xFF.
TEST(LinearBitmap, XorRectFlipsThePixelOrderBytes)
{
    CLinearBitmapDC b;
    ground(b, 4, 3, Px{0x0F, 0xF0, 0x55, 0x00});
    b.xorRect(CPixelRect{1, 1, 2, 2}, 255, 255, 255, 64);
    EXPECT_EQ(pixelOf(b, 1, 1), (Px{0xF0, 0x0F, 0x15, 0xFF}));
    EXPECT_EQ(pixelOf(b, 2, 2), (Px{0xF0, 0x0F, 0x15, 0xFF}));
    EXPECT_EQ(pixelOf(b, 0, 1), (Px{0x0F, 0xF0, 0x55, 0x00}));
    EXPECT_EQ(pixelOf(b, 3, 2), (Px{0x0F, 0xF0, 0x55, 0x00}));
    // The same XOR twice restores the ground, and the rectangle of zero width adds nothing, so the
    // whole bitmap must match its start.
    b.xorRect(CPixelRect{1, 1, 2, 2}, 255, 255, 255, 64);
    b.xorRect(CPixelRect{1, 1, 0, 2}, 255, 255, 255, 64);
    EXPECT_EQ(test::bytesOf(b), groundBytes(4, 3, Px{0x0F, 0xF0, 0x55, 0x00}));
}

TEST(LinearBitmap, CopiesTakeTheSourceSize)
{
    std::mt19937 rng(7);
    CLinearBitmap source;
    source.resize(9, 5, CLinearBitmap::NewPixels::Uncleared);
    test::fillRandom(source, rng);

    CLinearBitmap all;
    all.copyFrom(source);
    EXPECT_EQ(test::bytesOf(all), test::bytesOf(source));

    // copyRect gives the target the size of the source, not that of the rectangle, and puts the
    // pixels at the same coordinates. Only those inside the rectangle are compared, as the old 3 x
    // 3 content does not carry over to the new size.
    CLinearBitmapDC part;
    ground(part, 3, 3);
    part.copyRect(source, CPixelRect{2, 1, 4, 3});
    ASSERT_EQ(part.width(), 9);
    ASSERT_EQ(part.height(), 5);
    for (int32_t y = 1; y < 4; ++y)
        for (int32_t x = 2; x < 6; ++x)
            EXPECT_EQ(pixelOf(part, x, y), pixelOf(source, x, y));

    CLinearBitmap same;
    same.copyRect(source, CPixelRect{0, 0, 9, 5});
    EXPECT_EQ(test::bytesOf(same), test::bytesOf(source));

    // Copying an empty bitmap empties the target as well.
    CLinearBitmap empty;
    all.copyFrom(empty);
    EXPECT_EQ(all.pixels(), nullptr);
}

// The offset says where the source's origin lands, not the corner of the rectangle, so target x
// shows source x - dx. In the first case source columns 1 to 5 land on -2 to 2, and only 3 to 5
// are visible, at 0 to 2. The last two cases fall wholly to the right and to the left of the
// target and must change nothing.
TEST(LinearBitmap, BlitCutsToTheTarget)
{
    std::mt19937 rng(8);
    CLinearBitmap source;
    source.resize(6, 4, CLinearBitmap::NewPixels::Uncleared);
    test::fillRandom(source, rng);
    struct Case {
        int32_t dx, dy;
        CPixelRect from;
    };
    for (const Case& c : {Case{-3, 0, {1, 0, 5, 4}}, Case{2, 1, {0, 0, 6, 4}}, Case{-1, -2, {0, 1, 6, 3}},
                          Case{6, 0, {0, 0, 2, 2}}, Case{-6, 0, {1, 0, 5, 4}}}) {
        CLinearBitmapDC target;
    ground(target, 5, 4);
        target.blit(source, c.dx, c.dy, c.from);
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 5; ++x) {
                const int32_t sx = x - c.dx, sy = y - c.dy;
                const bool inside = sx >= c.from.x && sx < c.from.right() && sy >= c.from.y && sy < c.from.bottom();
                EXPECT_EQ(pixelOf(target, x, y), inside ? pixelOf(source, sx, sy) : kGround)
                    << c.dx << ", " << c.dy << " at " << x << ", " << y;
            }
        }
    }
}

// Rows 0 to 3 move down onto rows 2 to 5, so rows 2 and 3 are both read and written. Copying from
// the top down would overwrite them before they are read, which is why the result is compared with
// a copy taken beforehand.
TEST(LinearBitmap, BlitWithinOneBitmapReadsBeforeItWrites)
{
    std::mt19937 rng(9);
    CLinearBitmap b;
    b.resize(5, 6, CLinearBitmap::NewPixels::Uncleared);
    test::fillRandom(b, rng);
    const std::vector<uint8_t> before = test::bytesOf(b);
    b.blit(b, 1, 2, CPixelRect{0, 0, 4, 4});
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(0, std::memcmp(b.pixelAt(x + 1, y + 2), &before[size_t(y) * 20 + size_t(x) * 4], 4));
}

TEST(LinearBitmap, BlendFromThresholdsAndSizes)
{
    std::mt19937 rng(10);
    CLinearBitmap source;
    source.resize(6, 5, CLinearBitmap::NewPixels::Uncleared);
    test::fillRandom(source, rng);
    const CPixelRect rect{1, 1, 3, 2};

    // The heights differ, 4 against 5, and a blend between bitmaps of different sizes is dropped
    // entirely, even though the rectangle would fit in both.
    CLinearBitmapDC other;
    ground(other, 6, 4);
    other.blendFrom(source, rect, 0.5);
    EXPECT_EQ(test::bytesOf(other), groundBytes(6, 4));

    // 0.999 x 32768 is about 32735, past the store limit of 32640, so the source pixels are copied
    // exactly, with their fourth byte.
    CLinearBitmapDC copied;
    ground(copied, 6, 5);
    copied.blendFrom(source, rect, 0.999);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(pixelOf(copied, x, y), rect.contains({x, y, 1, 1}) ? pixelOf(source, x, y) : kGround);

    // 128.4 rounds to 128, which is still too faint to draw.
    CLinearBitmapDC faint;
    ground(faint, 6, 5);
    faint.blendFrom(source, rect, 128.4 / 32768.0);
    EXPECT_EQ(test::bytesOf(faint), groundBytes(6, 5));

    CLinearBitmapDC half;
    ground(half, 6, 5);
    half.blendFrom(source, rect, 0.5);
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
            Px expected = kGround;
            if (rect.contains({x, y, 1, 1}))
                test::ref::rounded(expected.data(), pixelOf(source, x, y).data(), 16384);
            EXPECT_EQ(pixelOf(half, x, y), expected);
        }
    }
}

// The same limits as blendFrom, but over the whole bitmap: a copy at 0.999, nothing when the
// widths differ, and a rounded blend in between.
TEST(LinearBitmap, BlendAllCopiesFromTheStoreThreshold)
{
    std::mt19937 rng(11);
    CLinearBitmap source;
    source.resize(7, 3, CLinearBitmap::NewPixels::Uncleared);
    test::fillRandom(source, rng);
    CLinearBitmapDC copied;
    ground(copied, 7, 3);
    copied.blendAll(source, 0.999);
    EXPECT_EQ(test::bytesOf(copied), test::bytesOf(source));

    CLinearBitmapDC smaller;
    ground(smaller, 6, 3);
    smaller.blendAll(source, 0.5);
    EXPECT_EQ(test::bytesOf(smaller), groundBytes(6, 3));

    CLinearBitmapDC blended;
    ground(blended, 7, 3);
    blended.blendAll(source, 0.3);
    // The opacity is rounded to the nearest step before blending: 0.3 x 32768 = 9830.4 gives 9830.
    const int32_t alpha = int32_t(std::floor(0.3 * 32768 + 0.5));
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 7; ++x) {
            Px expected = kGround;
            test::ref::rounded(expected.data(), pixelOf(source, x, y).data(), alpha);
            EXPECT_EQ(pixelOf(blended, x, y), expected);
        }
    }
}

// Adds 16 to each byte below 240, the fourth included (17 becomes 33), and leaves the rest. The
// limit keeps the sum within a byte: 239 becomes 255, while 240 stays.
TEST(LinearBitmap, LightenRaisesBytesBelow240)
{
    CLinearBitmapDC b;
    ground(b, 3, 1, Px{0, 239, 240, 255});
    test::setPixel(b, 1, 0, Px{100, 223, 224, 17});
    b.lighten();
    EXPECT_EQ(pixelOf(b, 0, 0), (Px{16, 255, 240, 255}));
    EXPECT_EQ(pixelOf(b, 1, 0), (Px{116, 239, 240, 33}));
}

// A tile or a window's bitmap is written whole at once: its fresh memory is
// made present in one call, not a fault a page at its first paint.
TEST(LinearBitmap, NewPixelsArePresentBeforeTheirFirstWrite)
{
    {
        // A small mapping of its own tells whether the kernel can populate pages at all. It is
        // unmapped before the skip, since GTEST_SKIP leaves the function.
        const size_t bytes = kPopulateMinBytes;
        void* probe = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(probe, MAP_FAILED);
        const PagesPopulated populated = populateForWriting(probe, bytes);
        munmap(probe, bytes);
        if (populated == PagesPopulated::Unsupported)
            GTEST_SKIP() << "this kernel cannot populate pages ahead (before Linux 5.14)";
    }
    // Large enough that the system heap maps it fresh from the kernel: its
    // pages are all present before the first pixel is written.
    CLinearBitmap tile;
    tile.resize(1600, 1200, CLinearBitmap::NewPixels::Uncleared);
    ASSERT_FALSE(tile.isEmpty());
    // Nothing may write to the tile before this count, because a write would itself make its page
    // present.
    const test::CPresentPages pages =
            test::presentPages(tile.pixels(), size_t(tile.stride()) * size_t(tile.height()));
    // 1600 x 1200 x 4 bytes are 1875 pages of 4096 bytes. The lower bound keeps the equality below
    // from passing on an empty or tiny count.
    EXPECT_GT(pages.pages, 1000u);
    EXPECT_EQ(pages.present, pages.pages);
}

} // namespace
