// The picture: its crop slot, alignment, tiling and compact size, over a
// 16 x 16 image made in code.

#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageSet.h"
#include "UI/Controls/CPicture.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Text/TextWrapperFixture.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CViewSlot.h"
#include "support/TestTile.h"

#include <string>
#include <utility>
#include <vector>

namespace zel::test {
namespace {

// Hangs an image set with two solid images below the shared "is" object, then makes pictures from
// attributes, places them in pixel rectangles and checks the geometry they work out. SetUp()
// builds the set once the base fixture is ready, makePicture() points each picture at it, and
// "image-set-range" picks the image. Rectangles are given in window pixels, so a test that changes
// the scale multiplies them itself. Only the tiling test draws, and it goes through
// prepareLayers(), prepareQueuedLayers() and draw() in that order.
inline const CCreatorRecord kPictureClasses[] = {
    {CPicture::kTag, &CPicture::create, &CPicture::bindClass},
};

class PictureTest : public TextWrapperTest {
protected:
    void SetUp() override
    {
        TextWrapperTest::SetUp();
        registerMissingClasses(kPictureClasses);
        CObject* is = shared->findObject(CString("is"));
        ASSERT_NE(is, nullptr);
        auto* object = static_cast<CImageSetObject*>(add(is, CImageSetObject::kTag, "picture"));
        auto* set = new CImageSet();
        // "Big": 16 x 16 at layer scale 1; "Small": 6 x 4.
        set->setImage(0, solidImage(16, 16));
        set->setImage(1, solidImage(6, 4));
        // The range ends are inclusive, so 0 to 0 holds exactly the one image.
        set->setRange(CString("Big"), 0, 0);
        set->setRange(CString("Small"), 1, 1);
        // Handed over only when its images and ranges are complete.
        object->setImageSet(set);
    }

    static CImage* solidImage(int32_t width, int32_t height)
    {
        // One byte per pixel, 256 for the large image and 24 for the small one. The sizes are
        // widened before they are multiplied, so the product cannot overflow int32_t.
        const std::vector<uint8_t> pixels(size_t(width) * size_t(height), 255);
        auto* layer = new CImageLayer();
        layer->pixels.assign(pixels.data(), uint32_t(pixels.size()));
        CImageLayer::Properties p;
        p.width = width;
        p.height = height;
        p.pixels = pixels.data();
        layer->setProperties(p);
        auto* image = new CImage();
        image->addLayer(layer);
        return image;
    }

    // The attributes are passed along with the creation instead of being set afterwards. An entry
    // for "image-set" in the list would replace the default, as it is written later. On failure
    // the check is not fatal and the caller gets null.
    CPicture* makePicture(const char* name, const std::vector<std::pair<const char*, const char*>>& attrs)
    {
        CAttrMap pending;
        pending.get("image-set").setText(CString("shared::is.picture"));
        for (const auto& [key, value] : attrs)
            pending.get(key).setText(CString::fromUtf8(value));
        auto* picture = dynamic_cast<CPicture*>(add(window, CPicture::kTag, name, &pending));
        EXPECT_NE(picture, nullptr);
        return picture;
    }
    // Puts all four numbers into one string, so that a failed comparison prints both rectangles
    // whole.
    static std::string rect(const CPixelRect& r)
    {
        return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
               std::to_string(r.height);
    }
};

// A crop of "0" turns cropping off and draws in slot 1. "TB2" takes 2 units off the top and the
// bottom, 4 pixels each at scale 2: y goes from 20 to 24 and the height from 40 to 32. With no
// crop attribute, the picture counts as cropped but keeps its full rectangle.
TEST_F(PictureTest, CropDecidesTheDrawingSlot)
{
    setScale(2.0);
    CPicture* whole = makePicture("whole", {{"crop", "0"}, {"image-set-range", "Big"}});
    CPicture* banded = makePicture("banded", {{"crop", "TB2"}, {"image-set-range", "Big"}});
    CPicture* empty = makePicture("empty", {{"image-set-range", "Big"}});
    for (CPicture* p : {whole, banded, empty})
        place(p, CViewRect{10, 20, 60, 40});
    EXPECT_FALSE(whole->isCropped());
    EXPECT_EQ(whole->getDrawSlot(), 1);
    ASSERT_TRUE(banded->isCropped());
    EXPECT_EQ(rect(banded->getSlot(banded->getDrawSlot())->baseRect), rect(CPixelRect{10, 24, 60, 32}));
    ASSERT_TRUE(empty->isCropped());
    // The rectangle equals the view's own, yet the picture still uses a slot of its own instead of
    // slot 1.
    EXPECT_NE(empty->getDrawSlot(), 1);
    EXPECT_EQ(rect(empty->getSlot(empty->getDrawSlot())->baseRect), rect(CPixelRect{10, 20, 60, 40}));
}

TEST_F(PictureTest, AlignmentWordsAndAnUnresolvedTarget)
{
    struct Case {
        const char* h;
        const char* v;
        int32_t x, y;
    };
    // A 6 x 4 image in a 40 x 20 view at (10, 20).
    const Case cases[] = {
        {"left", "top", 10, 20},      {"right", "bottom", 44, 36}, {"center", "center", 27, 28},
        {"Right", "middle", 10, 20},  {"", "", 10, 20},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        // The pictures of all cases stay in the same window, so each gets its own name.
        const std::string name = "p" + std::to_string(n++);
        // The target path leads to no object, so the picture aligns within its own rectangle.
        CPicture* p = makePicture(name.c_str(), {{"crop", "0"},
                                                 {"image-set-range", "Small"},
                                                 {"pic-alignment-h", c.h},
                                                 {"pic-alignment-v", c.v},
                                                 {"pic-alignment-target", "^.nothing"}});
        place(p, CViewRect{10, 20, 40, 20});
        // Starts at values no case expects, so an output left unwritten is noticed.
        int32_t x = -1, y = -1;
        p->getImagePos(x, y);
        EXPECT_EQ(x, c.x) << c.h;
        EXPECT_EQ(y, c.y) << c.v;
    }
}

TEST_F(PictureTest, AResolvingTargetAlignsAsItWouldAlignItsOwnImage)
{
    // The target shows the 16 x 16 image at (100, 50) 40 x 20: aligned to
    // its bottom right, whatever the picture's own image and rectangle.
    CPicture* target = makePicture("target", {{"crop", "0"}, {"image-set-range", "Big"}});
    place(target, CViewRect{100, 50, 40, 20});
    CPicture* p = makePicture("p", {{"crop", "0"},
                                    {"image-set-range", "Small"},
                                    {"pic-alignment-h", "right"},
                                    {"pic-alignment-v", "bottom"},
                                    {"pic-alignment-target", "^.target"}});
    place(p, CViewRect{10, 20, 40, 20});
    int32_t x = -1, y = -1;
    p->getImagePos(x, y);
    EXPECT_EQ(x, 100 + 40 - 16);
    EXPECT_EQ(y, 50 + 20 - 16);
}

// Run at scale 2 on purpose: the size in pixels would be 12 x 8, so a result of 6 x 4 shows that
// the scale was left out.
TEST_F(PictureTest, CompactSizeIsTheImageAtScale1)
{
    setScale(2.0);
    CPicture* p = makePicture("p", {{"crop", "0"}, {"image-set-range", "Small"}});
    ASSERT_OK(p->updateCompactSize());
    EXPECT_EQ(p->getAttrDouble(CString("compact-width")), 6.0);
    EXPECT_EQ(p->getAttrDouble(CString("compact-height")), 4.0);
}

TEST_F(PictureTest, ATiledImageCoversItsSlotAndNothingElse)
{
    // At scale 2 the image is 32 x 32 pixels in an 80 x 40 view.
    for (int32_t scale : {1, 2}) {
        setScale(scale);
        const std::string name = "p" + std::to_string(scale);
        CPicture* p = makePicture(name.c_str(), {{"crop", ""}, {"image-set-range", "Big"}, {"is-tiling-x", "true"},
                                                 {"is-tiling-y", "true"}});
        // At scale 1 the view covers x 10 to 50 and y 10 to 30 of a 64 x 48 tile, which leaves a
        // margin on all four sides. Neither 40 nor 20 is a multiple of 16, so the last column and
        // row of images must be cut at the edge.
        const int32_t left = 10 * scale, top = 10 * scale, width = 40 * scale, height = 20 * scale;
        place(p, CViewRect{double(left), double(top), double(width), double(height)});
        CTestTile tile(0, 0, 64 * scale, 48 * scale);
        ASSERT_TRUE(p->prepareLayers(tile.context));
        ASSERT_EQ(p->getLayers().layers.count(), 1);
        EXPECT_EQ(p->getLayers().width, 16 * scale);
        // Has to run between prepareLayers() and draw(), so that the queued layer is ready when it
        // is drawn.
        window->getWindowSharedData()->prepareQueuedLayers(0);
        p->draw(tile.context);
        int32_t inside = 0, outside = 0;
        for (int32_t y = 0; y < 48 * scale; ++y)
            for (int32_t x = 0; x < 64 * scale; ++x) {
                // Any colour channel above zero counts as drawn; alpha is not looked at.
                const bool drawn = tile.at(x, y)[0] != 0 || tile.at(x, y)[1] != 0 || tile.at(x, y)[2] != 0;
                const bool in = x >= left && x < left + width && y >= top && y < top + height;
                (in ? inside : outside) += drawn ? 1 : 0;
            }
        // Every pixel must be hit: 800 at scale 1 and 3200 at scale 2. A gap between two repeated
        // images would lower the count.
        EXPECT_EQ(inside, width * height) << scale;
        EXPECT_EQ(outside, 0) << scale;
    }
}

} // namespace
} // namespace zel::test
