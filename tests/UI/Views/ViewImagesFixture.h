#pragma once
// The view image and rendering tests: the fixture tree "ViewImages.xml"
// loaded as ViewChainTest loads its tree, a test image set written through
// CImageSet::write into the test's home and loaded by an image-set object
// "shared::images" (image sets live in the shared object), and image views
// that draw one image of their look's range.
//
// The image set (ranges "" 0..1, "Pushed" 2..3, "Active" 4..5):
//   0, 1, 2, 3  16 x 12, two 2-byte layers: a filled shape in slot colour 0
//               and a frame in slot colour 1 (each image its own shape)
//   4           one 4-byte layer (its own colours), 16 x 12
//   5           an image without layers
//   6           no image (a hole)
//   7           10 x 10, a 2-byte tile with a diagonal stripe, slot 0

#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageSet.h"
#include "UI/Colors/PaletteDataBytes.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Views/CViewSlot.h"
#include "UI/Views/CViewState.h"
#include "ViewColorsFixture.h"
#include "ViewTileRender.h"
#include "support/TestTile.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace zel::test {

// Draws image "image-offset" of its look's range (the tile's range text) in
// slot 1, tiled along "tile-x" and "tile-y". It prepares the layers of both
// looks of a look morph, each in the colours of its look.
class CTestImageView : public CView {
public:
    static CObject* create() { return new CTestImageView(); }

    bool prepareLayers(CTileContext&) override
    {
        const CStateData* data = getStateData();
        const int32_t offset = getAttrInt(CString("image-offset"));
        if (data == nullptr) {
            prepareFor(current, getRangeInEffect(), CString::empty(), offset);
            return true;
        }
        prepareFor(current, data->currentLook.imageSetRange, data->currentLook.colorState, offset);
        if (data->isLookMorphing)
            prepareFor(target, data->targetLook.imageSetRange, data->targetLook.colorState, offset);
        return true;
    }
    void draw(CTileContext& tile) override
    {
        const Prepared& p = tile.imageSetRange == target.range && target.range != current.range ? target : current;
        const CViewSlot* frame = getSlot(1);
        drawLayers(tile, p.list, frame->baseRect.x, frame->baseRect.y, 1,
                   CTiling{getAttrBool(CString("tile-x")), getAttrBool(CString("tile-y"))});
    }

private:
    struct Prepared {
        CString range;
        CLayerList list;
    };
    // The layers take the slot colours of the look's colour state.
    void prepareFor(Prepared& p, const CString& range, const CString& colorState, int32_t offset)
    {
        p.range = range;
        selectColorState(colorState);
        const int32_t first = getImageSet() != nullptr ? getImageSet()->findRange(range) : 0;
        prepareImageLayers(p.list, first + offset, /*useRange=*/false, 0, nullptr, 1.0);
    }
    Prepared current;
    Prepared target;
};

inline const CCreatorRecord kViewImageClasses[] = {
    {CImageSetObject::kTag, &CImageSetObject::create, &CImageSetObject::bindClass},
    {CViewState::kTag, &CViewState::create, &CObject::bindClass},
    {"test:image-view", &CTestImageView::create, &CView::bindClass},
};

// A 2-byte layer (shade, alpha) of width x height whose pixel (x, y) is
// pixel(x, y) -> {shade, alpha}, placed at (originX, originY) from the
// image's own origin.
template<typename Pixel>
CImageLayer* shadeLayer(int32_t colorSlot, int32_t width, int32_t height, double scale, Pixel pixel,
                        int32_t originX = 0, int32_t originY = 0)
{
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const auto [shade, alpha] = pixel(x, y);
            bytes.push_back(uint8_t(shade));
            bytes.push_back(uint8_t(alpha));
        }
    auto* layer = new CImageLayer();
    layer->pixels.assign(bytes.data(), uint32_t(bytes.size()));
    CImageLayer::Properties p;
    p.colorSlot = colorSlot;
    p.width = width;
    p.height = height;
    p.bytesPerPixel = 2;
    p.bitsPerPixel = 16;
    p.pixels = bytes.data();
    p.scale = scale;
    p.x = originX;
    p.y = originY;
    layer->setProperties(p);
    return layer;
}

// Writes the image set described above into the home folder; its path.
inline std::string writeTestImageSet()
{
    struct Pair {
        int32_t shade, alpha;
    };
    CImageSet set;
    for (int32_t n = 0; n < 4; ++n) {
        auto* image = new CImage();
        // A block whose left edge moves with n, with a soft right edge.
        image->addLayer(shadeLayer(0, 16, 12, 1.0, [n](int32_t x, int32_t y) {
            const bool inside = x >= 2 + n && x < 13 && y >= 2 && y < 10;
            return Pair{120 + 10 * y, inside ? (x == 12 ? 128 : 255) : 0};
        }));
        // A one-pixel frame, in the first rows only for odd images.
        image->addLayer(shadeLayer(1, 16, 12, 1.0, [n](int32_t x, int32_t y) {
            const bool edge = x == 0 || y == 0 || x == 15 || (n % 2 == 0 && y == 11);
            return Pair{200, edge ? 255 : 0};
        }));
        image->layers[0]->level = 180 + n;
        set.setImage(n, image);
    }
    {
        std::vector<uint8_t> bgra;
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                bgra.push_back(uint8_t(16 * (x % 16)));
                bgra.push_back(uint8_t(20 * y));
                bgra.push_back(200);
                bgra.push_back(x < 8 ? 255 : 96);
            }
        auto* layer = new CImageLayer();
        layer->pixels.assign(bgra.data(), uint32_t(bgra.size()));
        CImageLayer::Properties p;
        p.width = 16;
        p.height = 12;
        p.bytesPerPixel = 4;
        p.bitsPerPixel = 32;
        p.pixels = bgra.data();
        layer->setProperties(p);
        auto* image = new CImage();
        image->addLayer(layer);
        set.setImage(4, image);
    }
    set.setImage(5, new CImage());
    auto* tile = new CImage();
    tile->addLayer(shadeLayer(0, 10, 10, 1.0, [](int32_t x, int32_t y) {
        return Pair{160, (x + y) % 10 < 3 ? 255 : 0};
    }));
    set.setImage(7, tile);
    set.setRange(CString(""), 0, 1);
    set.setRange(CString("Pushed"), 2, 3);
    set.setRange(CString("Active"), 4, 5);
    const std::string path = std::string(std::getenv("HOME")) + "/view-images.is";
    EXPECT_OK(set.save(CString::fromUtf8(path)));
    return path;
}

class ViewImagesTest : public ViewColorsTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kViewImageClasses);
        ViewColorsTest::SetUp();
        // Image sets live in the shared object, which outlives the editor
        // (the layer preparation keeps their layers as keys).
        CObject* images = nullptr;
        ASSERT_OK(shared->addChild(&images, CString(CImageSetObject::kTag), CString("images"), false));
        ASSERT_OK(images->init());
        ASSERT_OK(images->postInit());
        ASSERT_OK(images->initChilds());
        ASSERT_OK(images->setAttribute(CString(CImageSetObject::kFileAttr), CString::fromUtf8(writeTestImageSet())));
        for (const char* name : kImageViews) {
            CView* v = view(name);
            ASSERT_NE(v, nullptr) << name;
            ASSERT_OK(v->setAttribute(CString("image-set"), CString("shared::images")));
        }
        shared_ = main->getWindowSharedData();
        ASSERT_NE(shared_, nullptr);
        deriveDefaultColors();
        log.clear();
    }
    const char* treeFile() const override { return "ViewImages.xml"; }

    // The tree has no palette parameter, whose stored palette derives the
    // colours at start-up: stored data of version 2 (no entries) gives every
    // colour its defaults and derives it, as a first start does.
    void deriveDefaultColors() { ASSERT_OK(palette->applyPaletteData(paletteData({}, 2))); }

    static void place(CView* v, const CViewRect& frame) { placeView(v, frame); }
    void render(CView* v, CTestTile& tile) { renderView(v, tile, shared_); }

    static constexpr const char* kImageViews[] = {"ui.main.pic",   "ui.main.faded", "ui.main.morph",
                                                  "ui.main.tiled", "ui.main.debug", "ui.main.dimmed"};
    CWindowSharedData* shared_ = nullptr;
};

} // namespace zel::test
