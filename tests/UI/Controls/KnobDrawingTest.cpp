// The knob's drawing: frame numbers of the three image-set layouts, the
// zero hairline, the pointer ramp, the layer lists of real knobs over the
// product's knob set ("shared::is.knob2") and two fixture sets written with
// the image-set writer, and goldens at scales 1 and 2.
//   knob-teeth   layout 4: KnobStatic 0, KnobTeeth 1..4, KnobPointer 5..32,
//                KnobStaticColor 33, KnobLight 34..61, 88 x 88 each
//   knob-frames  layout 1: range "Knob" 3..12 of whole frames (layers 0
//                and 1 each, layer 2 on image 3), 24 x 24

#include "Core/CResourceDirectory.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageSet.h"
#include "UI/Colors/CDynamicColor.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Controls/KnobFixture.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/ViewImagesFixture.h"
#include "UI/Views/ViewTileRender.h"
#include "support/ImageCompare.h"
#include "support/TestTile.h"

#include "ProductResources.h"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace zel::test {
namespace {

using Range = CView::CImageRange;

TEST(KnobFrames, RotationLayoutFollowsTheAngleInWholeDegrees)
{
    const Range base{0, 9};
    const Range led{0, 27};
    struct Case {
        double v;
        int32_t angle, base, led;
    };
    const Case cases[] = {
        {0.5, 135, 0, 14}, {0.52, 140, 5, 14}, {0.25, 68, 3, 7}, {0.0, 0, 5, 0}, {1.0, 270, 5, 27},
        // The cached value before the first update: the remainder keeps
        // its sign and clamps to the first frame.
        {-1.0, -270, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(CKnob::rotationAngle(c.v), c.angle);
        EXPECT_EQ(CKnob::rotationBaseFrame(base, c.v), c.base);
        EXPECT_EQ(CKnob::sweepFrame(led, CKnob::rotationAngle(c.v) / 270.0), c.led);
    }
    // Ranges that do not start at 0 keep their offset.
    EXPECT_EQ(CKnob::rotationBaseFrame(Range{2, 11}, 0.52), 7);
    EXPECT_EQ(CKnob::sweepFrame(Range{12, 39}, 0.5), 26);
}

TEST(KnobFrames, TeethRepeatAsThePointerAdvances)
{
    const Range teeth{1, 4};
    const Range pointer{5, 32};
    struct Case {
        double v;
        int32_t teeth;
    };
    for (const Case& c : {Case{0.5, 3}, Case{1.0, 4}, Case{0.0, 1}, Case{0.25, 4}}) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(CKnob::teethFrame(teeth, pointer, c.v), c.teeth);
    }
    // An empty teeth range gives none instead of a remainder by zero.
    EXPECT_EQ(CKnob::teethFrame(Range{1, 0}, pointer, 0.5), -1);
    EXPECT_EQ(CKnob::teethFrame(Range{3, 1}, pointer, 0.5), -1);
}

TEST(KnobFrames, TheZeroHairlineSitsWhereTheDisplayCrossesZero)
{
    struct Case {
        const char* what;
        double z0, z1;
        bool shown;
        int32_t dx, dy;
    };
    const Case cases[] = {
        {"-3 .. 9 dB: 157.5 degrees", -3, 9, true, -31, -13},
        {"-9 .. 3 dB: 22.5 degrees", -9, 3, true, 31, -13},
        {"symmetric", -12, 12, false, 0, 0},
        {"zero at the start", 0, 12, false, 0, 0},
        {"zero at the end", -12, 0, false, 0, 0},
        {"empty range", 5, 5, false, 0, 0},
        {"not a number", std::nan(""), 3, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t dx = 0, dy = 0;
        EXPECT_EQ(CKnob::zeroHairlineOffset(c.z0, c.z1, 33.44, dx, dy), c.shown);
        if (c.shown) {
            EXPECT_EQ(dx, c.dx);
            EXPECT_EQ(dy, c.dy);
        }
    }
}

TEST(KnobPointerRamp, ScalesOverSaturatesAndBrightensTheColour)
{
    struct Entry {
        int i;
        uint8_t r, g, b;
    };
    struct Case {
        const char* what;
        double r, g, b;
        std::vector<Entry> entries;
    };
    const Case cases[] = {
        {"orange",
         1.0,
         0.5,
         0.0,
         {{0, 0, 0, 0},
          {1, 1, 0, 0},
          {100, 100, 18, 0},
          {192, 192, 34, 0},
          {200, 210, 46, 0},
          {217, 254, 85, 0},
          {242, 255, 163, 0},
          {255, 255, 172, 0}}},
        {"grey", 0.5, 0.5, 0.5, {{0, 0, 0, 0}, {192, 96, 96, 96}, {200, 105, 105, 105}, {255, 172, 172, 172}}},
        {"blue",
         0.2,
         0.4,
         1.0,
         {{0, 0, 0, 0}, {64, 0, 1, 64}, {128, 0, 1, 128}, {220, 0, 59, 255}, {255, 69, 138, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CColor ramp;
        buildKnobPointerRamp(ramp, c.r, c.g, c.b);
        EXPECT_EQ(ramp.changeCount(), 1u);
        EXPECT_DOUBLE_EQ(ramp.opacity(), 1.0);
        ASSERT_NE(ramp.shades(), nullptr);
        for (const Entry& e : c.entries) {
            SCOPED_TRACE(e.i);
            const CColor::Shade& s = ramp.shades()[e.i];
            EXPECT_EQ(s.red, e.r);
            EXPECT_EQ(s.green, e.g);
            EXPECT_EQ(s.blue, e.b);
        }
        for (int i = 0; i < CColor::kShadeCount; ++i)
            EXPECT_EQ(ramp.shades()[i].alpha, 255);
    }
}

// --- fixture image sets

struct CShade {
    int32_t shade, alpha;
};

// Coverage of a disc of radius r around (cx, cy) at pixel (x, y).
double discCover(double x, double y, double cx, double cy, double r)
{
    return std::clamp(r + 0.5 - std::hypot(x + 0.5 - cx, y + 0.5 - cy), 0.0, 1.0);
}

// Coverage of a segment from the centre of a side x side box at the angle
// (degrees clockwise from the top) between radii r0 and r1, 3 pixels wide.
double rayCover(double x, double y, double side, double degrees, double r0, double r1)
{
    const double a = degrees * std::numbers::pi / 180;
    const double ux = std::sin(a), uy = -std::cos(a);
    const double px = x + 0.5 - side / 2, py = y + 0.5 - side / 2;
    const double along = px * ux + py * uy;
    const double across = std::fabs(px * uy - py * ux);
    if (along < r0 || along > r1)
        return 0.0;
    return std::clamp(2.0 - across, 0.0, 1.0);
}

CImage* oneLayer(int32_t slot, int32_t side, const std::function<double(int32_t, int32_t)>& cover, int32_t shade)
{
    auto* image = new CImage();
    image->addLayer(shadeLayer(slot, side, side, 1.0, [&](int32_t x, int32_t y) {
        return CShade{shade, int32_t(std::lround(255 * cover(x, y)))};
    }));
    return image;
}

std::string savedSet(CImageSet& set, const char* file)
{
    const std::string path = std::string(std::getenv("HOME")) + "/" + file;
    EXPECT_OK(set.save(CString::fromUtf8(path)));
    return path;
}

// Layout 4 at 88 x 88: a body, teeth ticks, a pointer ray, a coloured ring
// and a light dot, each frame turning over the 270-degree sweep.
std::string writeTeethSet()
{
    constexpr int32_t kSide = 88;
    const double c = kSide / 2.0;
    CImageSet set;
    set.setImage(0, oneLayer(0, kSide, [&](int32_t x, int32_t y) { return discCover(x, y, c, c, 30); }, 170));
    for (int32_t i = 0; i < 4; ++i)
        set.setImage(1 + i, oneLayer(1, kSide, [&](int32_t x, int32_t y) {
                         double cover = 0;
                         for (int k = 0; k < 12; ++k)
                             cover = std::max(cover, rayCover(x, y, kSide, 30.0 * k + 7.5 * i, 30, 34));
                         return cover;
                     }, 220));
    for (int32_t i = 0; i < 28; ++i) {
        const double degrees = -135 + 270.0 * i / 27;
        set.setImage(5 + i, oneLayer(1, kSide, [&](int32_t x, int32_t y) { return rayCover(x, y, kSide, degrees, 6, 26); },
                                     255));
        set.setImage(34 + i, oneLayer(2, kSide, [&](int32_t x, int32_t y) {
                         const double a = degrees * std::numbers::pi / 180;
                         return discCover(x, y, c + 38 * std::sin(a), c - 38 * std::cos(a), 3);
                     }, 255));
    }
    set.setImage(33, oneLayer(2, kSide, [&](int32_t x, int32_t y) {
                     const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
                     return std::clamp(1.5 - std::fabs(d - 41), 0.0, 1.0);
                 }, 255));
    set.setRange(CString("KnobStatic"), 0, 0);
    set.setRange(CString("KnobTeeth"), 1, 4);
    set.setRange(CString("KnobPointer"), 5, 32);
    set.setRange(CString("KnobStaticColor"), 33, 33);
    set.setRange(CString("KnobLight"), 34, 61);
    return savedSet(set, "knob-teeth.is");
}

// Layout 1: range "Knob" 3..12, each image with two layers, image 3 with a
// third.
std::string writeFramesSet()
{
    CImageSet set;
    for (int32_t n = 3; n <= 12; ++n) {
        auto* image = new CImage();
        for (int32_t layer = 0; layer < (n == 3 ? 3 : 2); ++layer)
            image->addLayer(shadeLayer(layer, 24, 24, 1.0, [&](int32_t x, int32_t) {
                return CShade{100 + 10 * layer, x < n ? 255 : 0};
            }));
        set.setImage(n, image);
    }
    set.setRange(CString("Knob"), 3, 12);
    return savedSet(set, "knob-frames.is");
}

class KnobDrawingTest : public KnobTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kViewImageClasses);
        registerMissingClasses(kDrawingClasses);
        KnobTest::SetUp();
        CResourceDirectory::registerDirectory(zelProductResources);
        CObject* is = nullptr;
        ASSERT_OK(shared->addChild(&is, CString("core:object"), CString("is"), false));
        addSet(is, "knob2", "../../../Gfx/Imagesets/knob3.is");
        addSet(is, "knob-teeth", writeTeethSet());
        addSet(is, "knob-frames", writeFramesSet());
        windowData = mainView->getWindowSharedData();
        ASSERT_NE(windowData, nullptr);
        palette = dynamic_cast<CDynamicPalette*>(ui->findObject(CString("ui.palette")));
        ASSERT_NE(palette, nullptr);
        deriveColors();
    }
    // Stored data of version 2 (no entries) gives every colour its
    // defaults and derives it, as a first start does; each call rebuilds
    // every colour.
    void deriveColors() { ASSERT_OK(palette->applyPaletteData(paletteData({}, 2))); }

    // A knob wrapper with the image set, its value set and drawn as at
    // `scale`, placed at (x, y) points.
    CKnob* drawnKnob(const char* name, const char* set, int32_t element, double value, double scale, double x,
                     double y)
    {
        CKnob* knob = addKnob(name, 0, 0, {{"element", std::to_string(element)}});
        EXPECT_NE(knob, nullptr);
        if (knob == nullptr)
            return nullptr;
        EXPECT_OK(knob->setAttribute(CString("image-set"), CString(set)));
        knob->getUIParam()->setNormValue(element, CUIParam::kCurrentGroup, CUIParamValue::of(value));
        drain();
        mainView->getArea()->setScales(scale, scale);
        placeView(knob, CViewRect{x * scale, y * scale, 88 * scale, 88 * scale});
        return knob;
    }
    // Hovered through its own events, the glow faded in.
    void hover(CKnob* knob)
    {
        CAttrMap args;
        args.get("x").setDouble(knob->getCenterX());
        args.get("y").setDouble(knob->getCenterY());
        setTime(100.0);
        ASSERT_OK(knob->runEvent(CString("mouse-move"), args));
        setTime(101.0);
        ASSERT_OK(knob->runEvent(CString("window-render")));
        ASSERT_DOUBLE_EQ(knob->getHoverLevel(), 1.0);
    }
    std::vector<int32_t> layerImages(CKnob* knob)
    {
        CTestTile tile(0, 0, 8, 8);
        EXPECT_TRUE(knob->prepareLayers(tile.context));
        windowData->prepareQueuedLayers(0);
        std::vector<int32_t> out;
        for (int32_t n : knob->getLayerImages())
            out.push_back(n);
        return out;
    }

    static inline const CCreatorRecord kDrawingClasses[] = {
        {CDynamicColor::kTag, &CDynamicColor::create, &CDynamicColor::bindClass},
    };
    CWindowSharedData* windowData = nullptr;
    CDynamicPalette* palette = nullptr;

private:
    static void addSet(CObject* parent, const char* name, const std::string& file)
    {
        CObject* object = nullptr;
        ASSERT_OK(parent->addChild(&object, CString(CImageSetObject::kTag), CString(name), false));
        ASSERT_OK(object->init());
        ASSERT_OK(object->postInit());
        ASSERT_OK(object->initChilds());
        ASSERT_OK(object->setAttribute(CString(CImageSetObject::kFileAttr), CString::fromUtf8(file)));
    }
};

// The product's set is layout 2: hairlines, the body, the glow only while
// hovered, the zero hairline over them, centred at 157.5 degrees on the
// outer radius (the gain's 0 dB), then the base, LED, colour and indicator
// frames of the value.
TEST_F(KnobDrawingTest, TheProductSetStacksItsLayersForTheValueAndHover)
{
    CKnob* knob = drawnKnob("lo", "shared::is.knob2", 0, 0.5, 1.0, 0, 0);
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->getImageLayout(), CKnob::ImageLayout::Rotation);
    EXPECT_EQ(knob->getRanges().base.first, 2);
    EXPECT_EQ(knob->getRanges().led.last, 39);
    // The 4 x 8 mark's centre: the 88-pixel body's centre plus (-31, -13).
    EXPECT_EQ(knob->getHairlineX() - knob->getImageX(), 44 - 31 - 2);
    EXPECT_EQ(knob->getHairlineY() - knob->getImageY(), 44 - 13 - 4);
    EXPECT_EQ(layerImages(knob), (std::vector<int32_t>{70, 0, 71, 2, 26, 68, 54}));
    hover(knob);
    EXPECT_EQ(layerImages(knob), (std::vector<int32_t>{70, 0, 69, 71, 2, 26, 68, 54}));
    // The hairline is placed at its own position, the rest at the image's.
    const auto& placed = knob->getPlacedLayers();
    ASSERT_EQ(placed.count(), 8);
    EXPECT_EQ(placed[3].x, knob->getHairlineX());
    EXPECT_EQ(placed[3].y, knob->getHairlineY());
    EXPECT_EQ(placed[1].x, knob->getImageX());
}

TEST_F(KnobDrawingTest, TheTeethLayoutUsesAbsoluteFrames)
{
    struct Case {
        double v;
        std::vector<int32_t> images;
    };
    int n = 0;
    for (const Case& c : {Case{0.5, {0, 3, 19, 33, 48}}, Case{1.0, {0, 4, 32, 33, 61}}}) {
        SCOPED_TRACE(c.v);
        CKnob* knob = drawnKnob(("k" + std::to_string(n++)).c_str(), "shared::is.knob-teeth", 0, c.v, 1.0, 0, 0);
        ASSERT_NE(knob, nullptr);
        EXPECT_EQ(knob->getImageLayout(), CKnob::ImageLayout::Teeth);
        EXPECT_EQ(layerImages(knob), c.images);
    }
}

// Layout 1 counts the range's first image once: range 3..12 at 0.5 draws
// image 8 (layers 0 and 1), then layer 2 of image 3.
TEST_F(KnobDrawingTest, TheFramesLayoutCountsTheRangeStartOnce)
{
    CKnob* knob = drawnKnob("lo", "shared::is.knob-frames", 0, 0.5, 1.0, 0, 0);
    ASSERT_NE(knob, nullptr);
    ASSERT_OK(knob->setAttribute(CString("image-set-range"), CString("Knob")));
    placeView(knob, CViewRect{0, 0, 88, 88});
    EXPECT_EQ(knob->getImageLayout(), CKnob::ImageLayout::Frames);
    EXPECT_EQ(layerImages(knob), (std::vector<int32_t>{8, 8, 3}));
}

// Ranges and layout change only on an area update.
TEST_F(KnobDrawingTest, ANewImageSetTakesEffectAtTheAreaUpdate)
{
    CKnob* knob = drawnKnob("lo", "shared::is.knob2", 0, 0.5, 1.0, 0, 0);
    ASSERT_NE(knob, nullptr);
    ASSERT_OK(knob->setAttribute(CString("image-set"), CString("shared::is.knob-teeth")));
    EXPECT_EQ(knob->getImageLayout(), CKnob::ImageLayout::Rotation);
    placeView(knob, CViewRect{0, 0, 88, 88});
    EXPECT_EQ(knob->getImageLayout(), CKnob::ImageLayout::Teeth);
}

// The pointer ramp is built from the swatch colour once and again only
// when a palette edit moves the colour's change count.
TEST_F(KnobDrawingTest, ThePointerRampFollowsPaletteEditsOnly)
{
    CKnob* knob = drawnKnob("lo", "shared::is.knob2", 0, 0.5, 1.0, 0, 0);
    ASSERT_NE(knob, nullptr);
    layerImages(knob);
    const uint32_t built = knob->getPointerRamp().changeCount();
    ASSERT_GE(built, 1u);
    EXPECT_EQ(knob->getColors()->getColorNames()[CKnob::kSlotPointer].toStdString(), "RAW");
    for (int i = 0; i < 3; ++i)
        layerImages(knob);
    EXPECT_EQ(knob->getPointerRamp().changeCount(), built);
    CPaletteData::CEntry edit;
    edit.name = CString("Knob2");
    edit.contrast = 0.5;
    edit.opacity = 1.0;
    edit.tone = 0x20a0e0;
    ASSERT_OK(palette->applyPaletteData(paletteData({edit})));
    layerImages(knob);
    EXPECT_EQ(knob->getPointerRamp().changeCount(), built + 1);
    // The new tone: the ramp ends brightened, blue over red.
    const CColor::Shade& top = knob->getPointerRamp().shades()[255];
    EXPECT_GT(top.blue, top.red);
}

// The layers are blitted at their window position minus the tile's origin
// and clipped to the tile: a tile offset by (20, 10) holds the same pixels
// shifted, and nothing is drawn outside either tile.
TEST_F(KnobDrawingTest, DrawBlitsRelativeToTheTileOrigin)
{
    CKnob* knob = drawnKnob("lo", "shared::is.knob2", 0, 0.5, 1.0, 0, 0);
    ASSERT_NE(knob, nullptr);
    CTestTile whole(0, 0, 100, 100);
    CTestTile shifted(20, 10, 60, 60);
    ASSERT_TRUE(knob->prepareLayers(whole.context));
    windowData->prepareQueuedLayers(0);
    knob->draw(whole.context);
    knob->draw(shifted.context);
    int32_t drawn = 0;
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 60; ++x) {
            const uint8_t* a = whole.at(x + 20, y + 10);
            const uint8_t* b = shifted.at(x, y);
            ASSERT_EQ(std::vector<uint8_t>(a, a + 4), std::vector<uint8_t>(b, b + 4)) << x << ", " << y;
            drawn += a[0] != 0 || a[1] != 0 || a[2] != 0 ? 1 : 0;
        }
    EXPECT_GT(drawn, 1000);
}

class KnobPicture : public KnobDrawingTest, public ::testing::WithParamInterface<int> {};

// The product knob at 0, 0.5 and 1, plain above and hovered below, and the
// layout-4 fixture at 0.5, over the panel colour.
TEST_P(KnobPicture, ProductKnobAndTeethFixture)
{
    const int scale = GetParam();
    CTestTile tile(0, 0, 400 * scale, 200 * scale);
    tile.fill(24, 28, 36);
    const double values[] = {0.0, 0.5, 1.0};
    for (int i = 0; i < 3; ++i) {
        for (int row = 0; row < 2; ++row) {
            const std::string name = "k" + std::to_string(i) + std::to_string(row);
            CKnob* knob =
                drawnKnob(name.c_str(), "shared::is.knob2", i, values[i], scale, 4 + 96 * i, 4 + 96 * row);
            ASSERT_NE(knob, nullptr);
            if (row == 1)
                hover(knob);
            renderView(knob, tile, windowData);
        }
    }
    CKnob* teeth = drawnKnob("teeth", "shared::is.knob-teeth", 0, 0.5, scale, 300, 56);
    ASSERT_NE(teeth, nullptr);
    renderView(teeth, tile, windowData);
    for (const std::string& line : log.texts)
        EXPECT_EQ(line.find("Color not found"), std::string::npos) << line;
    EXPECT_TRUE(matchesGoldenImage("knob-x" + std::to_string(scale), pixelView(tile.bitmap),
                                   CImageTolerance{.channel = 2, .maxDifferingShare = 0.001}));
}

INSTANTIATE_TEST_SUITE_P(Scales, KnobPicture, ::testing::Values(1, 2));

} // namespace
} // namespace zel::test
