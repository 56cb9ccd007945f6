#pragma once
// Frames, captions and pictures drawn with real colours: the tree
// "Frames.xml" (a palette and an empty root view "ui.main"), the built-in
// "base" font as "shared::font-base" and image sets made in code under
// "shared::is":
//   frame   the nine pieces: images 0 to 7 8 x 8 at scale 1, each a body
//           layer in slot colour 0 (shade 150, image 5's the fill's
//           shade) with rounded outer corners and a 2-pixel border layer
//           in slot colour 1 along its outer sides; image 8 a 16 x 16
//           texture of diagonal stripes in slot colour 1
//   button  range "Arrow": a 16 x 16 triangle at layer scale 2
//   tile    a 16 x 16 diamond in slot colour 0
// The views are made by the tests (frame, caption, picture) under
// "ui.main", placed in window pixels and rendered into test tiles.

#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageSet.h"
#include "UI/Controls/CCaption.h"
#include "UI/Controls/CFrame.h"
#include "UI/Controls/CPicture.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Views/ViewImagesFixture.h"
#include "UI/Views/ViewTileRender.h"
#include "UI/Resources/BuiltInFont.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {

inline const CCreatorRecord kFramesClasses[] = {
    {CFrame::kTag, &CFrame::create, &CFrame::bindClass},
    {CFrame::kShadowTag, &CFrame::create, &CFrame::bindClass},
    {CCaption::kTag, &CCaption::create, &CCaption::bindClass},
    {CPicture::kTag, &CPicture::create, &CPicture::bindClass},
    {CFontObject::kTag, &CFontObject::create, &CFontObject::bindClass},
    {CImageSetObject::kTag, &CImageSetObject::create, &CImageSetObject::bindClass},
};

// The outer sides of each piece of the frame set (image 8 has none).
struct CPieceSides {
    bool left, top, right, bottom;
};
inline constexpr CPieceSides kPieceSides[9] = {
    {false, false, false, true}, {true, false, false, false}, {false, false, true, false},
    {false, true, false, false}, {true, false, false, true},  {false, false, true, true},
    {true, true, false, false},  {false, true, true, false},  {false, false, false, false},
};
inline constexpr int32_t kPieceSide = 8;
inline constexpr int32_t kBodyShade = 150;
inline constexpr int32_t kBorderShade = 210;

struct CShadeAlpha {
    int32_t shade, alpha;
};

// A piece of the frame set: the body and the border layer.
inline CImage* framePiece(const CPieceSides& sides)
{
    // Distances from the outer sides; a corner is rounded with radius 6.
    const auto outside = [sides](int32_t x, int32_t y, int32_t& u, int32_t& v) {
        u = sides.left ? x : sides.right ? kPieceSide - 1 - x : kPieceSide;
        v = sides.top ? y : sides.bottom ? kPieceSide - 1 - y : kPieceSide;
    };
    const auto cornerDistance = [](int32_t u, int32_t v) {
        return u < 6 && v < 6 ? std::hypot(5.5 - u, 5.5 - v) : 0.0;
    };
    auto* image = new CImage();
    image->addLayer(shadeLayer(0, kPieceSide, kPieceSide, 1.0, [&](int32_t x, int32_t y) {
        int32_t u = 0, v = 0;
        outside(x, y, u, v);
        const double d = cornerDistance(u, v);
        return CShadeAlpha{kBodyShade, d <= 5.5 ? 255 : d <= 6.5 ? 128 : 0};
    }));
    image->addLayer(shadeLayer(1, kPieceSide, kPieceSide, 1.0, [&](int32_t x, int32_t y) {
        int32_t u = 0, v = 0;
        outside(x, y, u, v);
        const double d = cornerDistance(u, v);
        const bool ring = d > 0.0 ? d > 4.0 && d <= 6.0 : u < 2 || v < 2;
        return CShadeAlpha{kBorderShade, ring ? 255 : 0};
    }));
    image->layers[0]->level = kBodyShade;
    return image;
}

inline CImageSet* frameSet()
{
    auto* set = new CImageSet();
    for (int32_t n = 0; n < 8; ++n)
        set->setImage(n, framePiece(kPieceSides[n]));
    auto* texture = new CImage();
    texture->addLayer(shadeLayer(1, 16, 16, 1.0, [](int32_t x, int32_t y) {
        return CShadeAlpha{180, (x + y) % 8 < 2 ? 112 : 0};
    }));
    set->setImage(8, texture);
    return set;
}

inline CImageSet* buttonSet()
{
    auto* arrow = new CImage();
    arrow->addLayer(shadeLayer(0, 16, 16, 2.0, [](int32_t x, int32_t y) {
        // A triangle pointing right.
        const int32_t half = std::abs(2 * y - 15);
        return CShadeAlpha{255, x >= 2 && x < 14 && half <= 15 - (x - 2) * 15 / 12 ? 255 : 0};
    }));
    auto* set = new CImageSet();
    set->setImage(0, arrow);
    set->setRange(CString("Arrow"), 0, 0);
    return set;
}

inline CImageSet* tileSet()
{
    auto* diamond = new CImage();
    diamond->addLayer(shadeLayer(0, 16, 16, 1.0, [](int32_t x, int32_t y) {
        const int32_t d = std::abs(2 * x - 15) + std::abs(2 * y - 15);
        return CShadeAlpha{120 + 6 * (d / 2), d <= 13 ? 255 : d <= 15 ? 128 : 0};
    }));
    auto* set = new CImageSet();
    set->setImage(0, diamond);
    return set;
}

class FramesTest : public ViewColorsTest {
protected:
    using Attrs = std::vector<std::pair<std::string, std::string>>;

    void SetUp() override
    {
        registerMissingClasses(kFramesClasses);
        ViewColorsTest::SetUp();
        ASSERT_OK(palette->applyPaletteData(paletteData({}, 2)));
        makeBuiltInFont(shared, "font-base", "base.fnt");
        CObject* is = nullptr;
        ASSERT_OK(shared->addChild(&is, CString("core:object"), CString("is"), false));
        addImageSet(is, "frame", frameSet());
        addImageSet(is, "button", buttonSet());
        addImageSet(is, "tile", tileSet());
        windowData = main->getWindowSharedData();
        ASSERT_NE(windowData, nullptr);
        log.clear();
    }
    const char* treeFile() const override { return "Frames.xml"; }

    void setScale(double scale) { main->getArea()->setScales(scale, 1.0); }

    CFrame* frame(const char* name, const Attrs& attrs, const char* tag = CFrame::kTag)
    {
        return make<CFrame>(name, {{"image-set", "shared::is.frame"}, {"color", "Frame"}}, attrs, tag);
    }
    CCaption* caption(const char* name, const Attrs& attrs)
    {
        return make<CCaption>(name, {{"font-name", "shared::font-base"}, {"color", "Frame"}, {"text-color", "/Text"}},
                              attrs, CCaption::kTag);
    }
    CPicture* picture(const char* name, const Attrs& attrs)
    {
        return make<CPicture>(name, {{"image-set", "shared::is.tile"}, {"color", "Tile"}, {"crop", "0"}}, attrs,
                              CPicture::kTag);
    }
    // Places the view at a rectangle of layout units, times the scale.
    void placeUnits(CView* v, const CViewRect& units)
    {
        const double s = main->getPixelScale();
        placeView(v, CViewRect{units.x * s, units.y * s, units.width * s, units.height * s});
    }
    void render(CView* v, CTestTile& tile) { renderView(v, tile, windowData); }

    CWindowSharedData* windowData = nullptr;

    static void addImageSet(CObject* parent, const char* name, CImageSet* set)
    {
        CObject* object = nullptr;
        ASSERT_OK(parent->addChild(&object, CString(CImageSetObject::kTag), CString(name), false));
        ASSERT_OK(object->init());
        static_cast<CImageSetObject*>(object)->setImageSet(set);
    }

private:
    // A view of the tag under "ui.main": the defaults, then the attributes.
    template<typename View>
    View* make(const char* name, Attrs all, const Attrs& attrs, const char* tag)
    {
        all.insert(all.end(), attrs.begin(), attrs.end());
        auto* v = dynamic_cast<View*>(addView(main, name, all, nullptr, tag));
        EXPECT_NE(v, nullptr) << name;
        return v;
    }
};

} // namespace zel::test
