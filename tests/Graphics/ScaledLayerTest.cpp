/*
 * Checks how a raw layer makes run form copies of itself at other scales and keeps them. The
 * layers are built at scale 2 with a fixed byte pattern; getScaled() is asked for a copy, whose
 * form is decoded and compared with the raw pixels or with a direct call of the resampler at the
 * same geometry. Asking again for a scale has to give the same pointer, also from several threads
 * at once, and unusable input has to give null and leave no copy behind.
 */
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageResizer.h"
#include "Graphics/CImageResizerPool.h"

#include "RunFormDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using namespace zel;
using test::decodeRunForm;
using test::DrawnPixel;
using test::expectedPixels;

namespace {

// A raw layer of scale 2 with patterned pixels.
void makeLayer(CImageLayer& layer, int32_t width, int32_t height, int32_t bytesPerPixel, int32_t x = 0,
               int32_t y = 0, int32_t anchor = 0, int32_t level = CImageLayerData::kLevelUnknown)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * size_t(bytesPerPixel));
    // 37 is odd, so the bytes pass through all 256 values before they repeat, and the alphas are
    // spread over the transparent, translucent and opaque ranges in larger layers.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t((i * 37 + 11) % 256);
    layer.pixels.assign(pixels.data(), uint32_t(pixels.size()));
    CImageLayer::Properties p;
    p.colorSlot = 2;
    p.width = width;
    p.height = height;
    p.x = x;
    p.y = y;
    p.extraWidth = 3;
    p.extraHeight = 4;
    p.anchor = anchor;
    p.bytesPerPixel = bytesPerPixel;
    p.level = level;
    p.pixels = pixels.data();
    p.bitsPerPixel = bytesPerPixel * 8;
    p.scale = 2.0;
    p.advance = 7.5;
    layer.setProperties(p);
}

std::vector<DrawnPixel> drawn(const CImageLayer& copy)
{
    std::vector<uint8_t> form(copy.pixelBytes(), copy.pixelBytes() + copy.pixelByteCount());
    std::vector<DrawnPixel> out;
    EXPECT_EQ(decodeRunForm(form, copy.width, copy.height, copy.bytesPerPixel, out), "");
    return out;
}

} // namespace

TEST(ScaledLayer, Geometry)
{
    struct Case {
        int32_t width, height, x, y, anchor;
        double scale;
        CImageLayer::ScaledGeometry expected;
    };
    // The step is 2 / scale, and the start is (step - 1) / 2 when the position scales to a whole
    // pixel: 0.5 for step 2. In the second case x = 1 becomes 0.75 and is floored to 0; the lost
    // 0.75 is one source pixel at step 4/3, so startX is 1/6 - 1 = -5/6. The right edge at 0.75 +
    // 3.75 = 4.5 needs width 5, while the height 3.75 needs 4. The other anchors change just
    // startX.
    const Case cases[] = {
        {40, 40, -20, -20, 0, 1.0, {20, 20, -10, -10, 0.5, 0.5, 2.0}},
        {5, 5, 1, 0, 0, 1.5, {5, 4, 0, 0, -5.0 / 6.0, 1.0 / 6.0, 4.0 / 3.0}},
        {5, 5, 1, 0, 2, 1.5, {5, 4, 0, 0, -1.0 / 6.0, 1.0 / 6.0, 4.0 / 3.0}},
        {5, 5, 1, 0, 1, 1.5, {5, 4, 0, 0, -0.5, 1.0 / 6.0, 4.0 / 3.0}},
        {176, 176, 0, 0, 0, 3.0, {264, 264, 0, 0, -1.0 / 6.0, -1.0 / 6.0, 2.0 / 3.0}},
        {7, 9, 3, -5, 0, 2.0, {7, 9, 3, -5, 0.0, 0.0, 1.0}},
    };
    for (const Case& c : cases) {
        CImageLayer layer;
        makeLayer(layer, c.width, c.height, 1, c.x, c.y, c.anchor);
        const CImageLayer::ScaledGeometry g = layer.getScaledGeometry(c.scale);
        SCOPED_TRACE(testing::Message() << c.width << " at " << c.x << " anchor " << c.anchor << " to " << c.scale);
        EXPECT_EQ(g.width, c.expected.width);
        EXPECT_EQ(g.height, c.expected.height);
        EXPECT_EQ(g.x, c.expected.x);
        EXPECT_EQ(g.y, c.expected.y);
        EXPECT_NEAR(g.startX, c.expected.startX, 1e-12);
        EXPECT_NEAR(g.startY, c.expected.startY, 1e-12);
        EXPECT_NEAR(g.step, c.expected.step, 1e-12);
    }
}

TEST(ScaledLayer, OwnScaleIsARunFormCopyOfTheSamePixels)
{
    CImageLayer layer;
    makeLayer(layer, 6, 5, 2, -3, 4);
    const CImageLayer* copy = layer.getScaled(2.0);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, &layer);
    EXPECT_EQ(copy->isRunForm, 1);
    EXPECT_EQ(copy->width, 6);
    EXPECT_EQ(copy->height, 5);
    EXPECT_EQ(copy->x, -3);
    EXPECT_EQ(copy->y, 4);
    // makeLayer() gave the source 3, 4 and 7.5 here, so the zeros show that these are not carried
    // over to the copy.
    EXPECT_EQ(copy->extraWidth, 0);
    EXPECT_EQ(copy->extraHeight, 0);
    EXPECT_EQ(copy->advance, 0.0);
    EXPECT_EQ(copy->colorSlot, 2);
    EXPECT_EQ(copy->scale, 2.0);
    EXPECT_EQ(copy->level, layer.level);
    EXPECT_EQ(drawn(*copy), expectedPixels(layer.pixelBytes(), 6, 5, 2));
    EXPECT_EQ(layer.getScaled(2.0), copy);
    // A copy is in run form: it is its own copy at any scale.
    EXPECT_EQ(const_cast<CImageLayer*>(copy)->getScaled(1.0), copy);
    EXPECT_EQ(copy->scaledCopies.count(), 0);
}

TEST(ScaledLayer, OtherScalesAreResampledOnceEach)
{
    CImageLayer layer;
    makeLayer(layer, 12, 8, 2, -20, 6);
    const CImageLayer* one = layer.getScaled(1.0);
    const CImageLayer* oneHalf = layer.getScaled(1.5);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(oneHalf, nullptr);
    EXPECT_EQ(layer.getScaled(1.0), one);
    EXPECT_EQ(layer.scaledCopies.count(), 2);
    EXPECT_EQ(one->scale, 1.0);
    EXPECT_EQ(one->invScale, 1.0);
    EXPECT_EQ(one->width, 6);
    EXPECT_EQ(one->height, 4);
    EXPECT_EQ(one->x, -10);
    EXPECT_EQ(one->y, 3);

    // The copy's pixels are the resampler's result at the geometry.
    const CImageLayer::ScaledGeometry g = layer.getScaledGeometry(1.5);
    // Repeats the resampling by hand: the steps are passed negated, the starts as they are. At 1.5
    // the y of 6 scales to 4.5, so a start between pixels is covered too.
    CResizeParams p;
    p.stepX = p.stepY = -g.step;
    p.startX = g.startX;
    p.startY = g.startY;
    std::vector<uint8_t> expected(size_t(g.width) * size_t(g.height) * 2);
    CImageResizer state;
    ASSERT_EQ(resizeImage(state, layer.pixelBytes(), 12, 8, expected.data(), g.width, g.height, 2, &p), g.height);
    EXPECT_EQ(drawn(*oneHalf), expectedPixels(expected.data(), g.width, g.height, 2));
}

TEST(ScaledLayer, LevelIsTheSourcesOrComputedFromTheResampledPixels)
{
    CImageLayer known;
    makeLayer(known, 10, 10, 4, 0, 0, 0, 40);
    EXPECT_EQ(known.getScaled(1.0)->level, 40);

    CImageLayer unknown;
    makeLayer(unknown, 10, 10, 4);
    // Set again directly, so the test does not depend on what setProperties() did with the level.
    unknown.level = CImageLayerData::kLevelUnknown;
    const CImageLayer* copy = unknown.getScaled(1.0);
    const CImageLayer::ScaledGeometry g = unknown.getScaledGeometry(1.0);
    CResizeParams p;
    p.stepX = p.stepY = -g.step;
    p.startX = g.startX;
    p.startY = g.startY;
    std::vector<uint8_t> scaled(size_t(g.width * g.height * 4));
    CImageResizer state;
    resizeImage(state, unknown.pixelBytes(), 10, 10, scaled.data(), g.width, g.height, 4, &p);
    // The level is computed from the raw resampled pixels, since the copy's own bytes are in run
    // form. The call is made on the copy because its size matches that buffer.
    EXPECT_EQ(copy->level, copy->computeLevel(scaled.data(), 32));
}

TEST(ScaledLayer, UnusableScalesGiveNoCopy)
{
    CImageLayer layer;
    makeLayer(layer, 4, 4, 1);
    // NaN compares false with every number, so a plain test for zero or less would let it through.
    // 1e9 would ask for 2e9 pixels a side.
    for (double s : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     1e9})
        EXPECT_EQ(layer.getScaled(s), nullptr) << s;
    EXPECT_EQ(layer.scaledCopies.count(), 0);

    // Pixel bytes that do not cover the size.
    CImageLayer short_;
    makeLayer(short_, 4, 4, 1);
    // One byte less than the 16 that 4 x 4 pixels of one byte need.
    short_.pixels.setSize(15);
    EXPECT_EQ(short_.getScaled(1.0), nullptr);
}

TEST(ScaledLayer, ScaleTooSmallToResampleGivesATransparentCopy)
{
    CImageLayer layer;
    makeLayer(layer, 600, 600, 1);
    const CImageLayer* copy = layer.getScaled(0.005); // step 400
    ASSERT_NE(copy, nullptr);
    // 600 / 400 is 1.5 pixels, rounded up to 2.
    EXPECT_EQ(copy->width, 2);
    EXPECT_EQ(copy->height, 2);
    for (const DrawnPixel& p : drawn(*copy))
        EXPECT_EQ(p, DrawnPixel{});
}

TEST(ScaledLayer, ZeroSizeCopyHoldsOnlyTheHeader)
{
    CImageLayer layer;
    makeLayer(layer, 0, 3, 1);
    const CImageLayer* copy = layer.getScaled(1.0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->width, 0);
    EXPECT_EQ(copy->isRunForm, 1);
    // The decoder still asks for the height and one table entry per row, so the form may not be
    // empty although there is nothing to draw.
    EXPECT_EQ(drawn(*copy), std::vector<DrawnPixel>{});
}

TEST(ScaledLayer, ThreadsAskingForOneScaleShareOneCopy)
{
    for (int round = 0; round < 5; ++round) {
        CImageLayer layer;
        makeLayer(layer, 48, 40, 2);
        std::vector<const CImageLayer*> got(8, nullptr);
        std::vector<std::thread> threads;
        // Each thread writes its own element of a vector that is already full size, so the results
        // need no lock; they are read after the joins. The index is captured by value because the
        // loop goes on changing it.
        for (size_t t = 0; t < got.size(); ++t)
            threads.emplace_back([&layer, &got, t] { got[t] = layer.getScaled(1.25); });
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(layer.scaledCopies.count(), 1);
        for (const CImageLayer* g : got)
            EXPECT_EQ(g, layer.scaledCopies[0]);
    }
    // The pool is shared by the whole program and may hold resizers from earlier tests, so just a
    // lower bound is certain. It is shut down after the threads have ended.
    EXPECT_GE(imageResizerPool.count(), 1);
    CImageResizerPool::shutdown();
    EXPECT_EQ(imageResizerPool.count(), 0);
}
