// The 25 built-in image sets as the product carries them (drawn by
// zel-isgen from product/gfx/imagesets.txt), read back through the resource
// reader: the structure their views rely on, one table over the sets; the
// frames drawn from their nine pieces without seams; their contact sheets
// against the goldens; and the shared tree's image-set objects that load
// them at start-up.

#include "Core/CClassRegistry.h"
#include "Core/CResourceDirectory.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageSet.h"
#include "UI/Resources/CImageSetObject.h"

#include "ImageSetDrawing.h"
#include "ProductSharedTree.h"
#include "support/ImageCompare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

using Strings = std::vector<std::string>;

// Pixels per point in the art: a layer 20 pixels wide covers 10 points. Every layer of every set
// must declare this scale.
constexpr double kArtScale = 2.0;
const Strings kNineStates = {""};
// Ranges both button sets must have besides their frame states. Each has to hold exactly one
// image, so a name added here is checked both by the range comparison and by the glyph size test.
const Strings kGlyphRanges = {
    "HR",        "ArrowSm",     "Arrow", "ArrowRight", "GlyphClose", "GlyphSettings", "GlyphUndo",
    "GlyphRedo", "GlyphBypass", "Color", "X",          "IconCMD",    "DynListCircle", "DynListArrow"};

// Selects the ranges expectedRanges derives for a set and, through ninePieceFirsts, whether its
// frames are checked and drawn.
enum class Kind { NinePieces, Button, Knob, Other };

// One row per set. The object and file names are kept apart because they can differ: object
// "knob2" is loaded from the file named "knob3".
struct SetCase {
    const char* object; // the "is.*" object
    const char* file;   // the set's file name without ".is"
    Kind kind;
    // Highest colour slot a layer may use, inclusive: 1 allows slots 0 and 1, and the knobs go up
    // to 4.
    int32_t maxColorSlot;
    // Ranges the set has besides those its kind implies.
    Strings ranges;
};

// The order matters: the knob test picks its two rows by position, 16 and 17, so a row inserted
// above them must move those indexes too. The number of rows is also compared with the number of
// image-set objects in the shared tree, so a set added there needs a row here.
const SetCase kSets[] = {
    {"frame", "frame", Kind::NinePieces, 1, {}},
    {"framedecor", "framedecor", Kind::NinePieces, 1, {}},
    {"framesimple3", "framesimple3", Kind::NinePieces, 1, {}},
    {"framex1", "framex1", Kind::NinePieces, 1, {}},
    {"framex2", "framex2", Kind::NinePieces, 1, {}},
    {"popup", "popup", Kind::NinePieces, 1, {}},
    {"popup2", "popup2", Kind::NinePieces, 1, {}},
    {"statusbar", "statusbar", Kind::NinePieces, 1, {}},
    {"editbox", "editbox", Kind::NinePieces, 1, {}},
    {"groupcaption", "groupcaption", Kind::NinePieces, 1, {}},
    {"multichange", "multichange", Kind::NinePieces, 1, {}},
    {"checkbox", "checkbox", Kind::NinePieces, 1, {}},
    {"shadow", "shadow", Kind::NinePieces, 1, {}},
    {"shadowhard", "shadowhard", Kind::NinePieces, 1, {}},
    {"button", "button", Kind::Button, 1, {"ArrowUpSm", "ArrowDownSm"}},
    {"buttonab", "buttonab", Kind::Button, 1, {"B", "LetterChip"}},
    {"knob2", "knob3", Kind::Knob, 4, {}},
    {"knobsm", "knobsm", Kind::Knob, 4, {}},
    {"levelmetersimple", "levelmetersimple", Kind::Other, 1, {"Back", "Lamp", "Halo"}},
    {"scroller", "scroller", Kind::Other, 1, {}},
    {"csurface", "csurface", Kind::Other, 1, {"HSlider"}},
    {"knoblabels", "knoblabels", Kind::Other, 1, {"LabelBG"}},
    {"texture", "texture", Kind::Other, 1, {}},
    {"texturealt", "texturealt", Kind::Other, 1, {}},
    {"colorpicker", "colorpicker", Kind::Other, 1, {"HueStrip", "FieldMarker", "StripMarker", "Field"}},
    {"kestrelin", "kestrelin", Kind::Other, 1, {"Small", "Large"}},
};

std::string resourceName(const SetCase& c)
{
    // Builds the key under which the set is built in, for example
    // "../../../Gfx/Imagesets/knob3.is" for the object "knob2". The whole string, relative part
    // included, has to match the directory's entry.
    return std::string("../../../Gfx/Imagesets/") + c.file + ".is";
}

// Combines the row's own ranges with those of its kind, sorted so that the result compares
// directly with rangeNames. For "buttonab" that is 2 of its own, 4 states and 14 glyphs, 20 names
// in all.
Strings expectedRanges(const SetCase& c)
{
    Strings ranges = c.ranges;
    if (c.kind == Kind::NinePieces)
        ranges.push_back("");
    if (c.kind == Kind::Button) {
        for (const char* state : {"", "Active", "Pushed", "Error"})
            ranges.push_back(state);
        ranges.insert(ranges.end(), kGlyphRanges.begin(), kGlyphRanges.end());
    }
    // Assigned, not appended: a knob's list is complete here, and names written in its table row
    // would be dropped.
    if (c.kind == Kind::Knob)
        ranges = {"BG", "Base", "Indicator", "LED", "Color", "ColorHover", "Hairlines", "HairlineZero"};
    std::sort(ranges.begin(), ranges.end());
    return ranges;
}

// Sorted because the map's own order is no part of the check. Compared as a whole list, a surplus
// range fails just as a missing one does.
Strings rangeNames(const CImageSet& set)
{
    Strings names;
    for (const CImageSet::RangeMap::Node& range : set.ranges())
        names.push_back(range.key.toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

// The nine-piece ranges of a set: their first images.
std::vector<int32_t> ninePieceFirsts(const SetCase& c, const CImageSet& set)
{
    std::vector<int32_t> firsts;
    // Stays empty for knobs and the other kinds, so the loops over the result do nothing for them.
    Strings names;
    if (c.kind == Kind::NinePieces)
        names = {""};
    if (c.kind == Kind::Button)
        names = {"", "Active", "Pushed", "Error"};
    // This set has one more framed range than its kind implies, so it yields five frames where
    // "button" yields four.
    if (std::string(c.file) == "buttonab")
        names.push_back("B");
    // A name the set lacks is passed over here without a failure; the comparison of range names in
    // the first test is what reports it.
    for (const std::string& name : names)
        if (const CImageSet::Range* range = set.ranges().lookup(CString::fromUtf8(name)))
            firsts.push_back(range->first);
    return firsts;
}

class BuiltInImageSets : public ProductSharedTree {
protected:
    // Returns void and fills the caller's set because the ASSERT macros need a void function. A
    // failure here ends only this helper, not the test that called it.
    void loadBuiltIn(const SetCase& c, CImageSet& set)
    {
        // Looked up first so that a missing entry is reported as such, and the load is not left to
        // look for a file of that name.
        ASSERT_NE(CResourceDirectory::find(CString::fromUtf8(resourceName(c))), nullptr) << c.file;
        ASSERT_OK(set.load(CString::fromUtf8(resourceName(c))));
    }
};

// Alpha-weighted centre of a layer's pixels, relative to its middle.
void alphaCentre(const CImageLayer& layer, double& x, double& y)
{
    // Sum of all alpha values, the divisor that turns the weighted sums into a mean position.
    double sum = 0.0;
    x = y = 0.0;
    const uint8_t* p = layer.pixelBytes();
    for (int32_t row = 0; row < layer.height; ++row)
        for (int32_t column = 0; column < layer.width; ++column) {
            // Two bytes per pixel, the second being alpha, hence the step of 2 and the offset of
            // 1. The layer must therefore be of the raw two-byte form that the first test checks.
            const double a = p[(size_t(row) * size_t(layer.width) + size_t(column)) * 2 + 1];
            sum += a;
            // The half moves from a pixel's left border to its centre: in a layer 176 wide, column
            // 88 lies at +0.5 and column 87 at -0.5. Rows work the same way, so y grows downwards.
            x += a * (column + 0.5 - layer.width / 2.0);
            y += a * (row + 0.5 - layer.height / 2.0);
        }
    // A layer without any ink keeps the centre 0, 0 instead of dividing by zero.
    if (sum > 0.0) {
        x /= sum;
        y /= sum;
    }
}

// Checks the layer form that the later tests rely on when they index pixel bytes directly, and
// then the complete list of range names.
TEST_F(BuiltInImageSets, EveryLayerIsRawAtScaleTwoWithAnExplicitLevel)
{
    for (const SetCase& c : kSets) {
        SCOPED_TRACE(c.file);
        CImageSet set;
        loadBuiltIn(c, set);
        int32_t images = 0;
        // The image list may have gaps, which are null. They are skipped, and the count afterwards
        // makes sure that the set was not all gaps.
        for (const CImage* image : set.images()) {
            if (image == nullptr)
                continue;
            ++images;
            EXPECT_GE(image->layers.count(), 1);
            for (const CImageLayer* layer : image->layers) {
                EXPECT_EQ(layer->scale, kArtScale);
                // Images 0 and 3 of the colour picker carry four bytes per pixel; every other
                // layer has two. The test compares image pointers, so it is tied to those two
                // positions.
                const bool untinted =
                    std::string(c.file) == "colorpicker" && (image == set.getImage(0) || image == set.getImage(3));
                EXPECT_EQ(layer->bytesPerPixel, untinted ? 4 : 2);
                EXPECT_EQ(layer->isRunForm, 0);
                EXPECT_EQ(layer->pixelByteCount(), uint32_t(layer->width * layer->height * layer->bytesPerPixel));
                EXPECT_GE(layer->level, 0);
                EXPECT_LE(layer->level, 255);
                EXPECT_GE(layer->colorSlot, 0);
                EXPECT_LE(layer->colorSlot, c.maxColorSlot);
            }
        }
        EXPECT_GT(images, 0);
        EXPECT_EQ(rangeNames(set), expectedRanges(c));
    }
}

// The comparisons fix the order of the pieces from the range's first image: 0 bottom, 1 left, 2
// right and 3 top edge, 4 to 7 the corners, 8 the centre. Piece 6 shares its height with the top
// edge and its width with the left one, so it is the top left corner; piece 4 is the bottom left.
TEST_F(BuiltInImageSets, NinePieceRangesHoldTheirPiecesInFrameOrder)
{
    for (const SetCase& c : kSets) {
        CImageSet set;
        loadBuiltIn(c, set);
        for (int32_t first : ninePieceFirsts(c, set)) {
            SCOPED_TRACE(std::string(c.file) + " from " + std::to_string(first));
            for (int32_t piece = 0; piece < 9; ++piece)
                ASSERT_NE(set.getImage(first + piece), nullptr) << piece;
            // Reads the piece's first layer without a null check, which the assertions just above
            // make possible.
            auto layer = [&](int32_t piece) { return set.getImage(first + piece)->layers[0]; };
            // corners square; edges as thick as their corners; the centre
            // as long as the edges
            EXPECT_EQ(layer(6)->width, layer(4)->width);
            EXPECT_EQ(layer(5)->height, layer(4)->height);
            EXPECT_EQ(layer(3)->height, layer(6)->height); // top
            EXPECT_EQ(layer(0)->height, layer(4)->height); // bottom
            EXPECT_EQ(layer(1)->width, layer(6)->width);   // left
            EXPECT_EQ(layer(2)->width, layer(7)->width);   // right
            EXPECT_EQ(layer(8)->width, layer(3)->width);
            EXPECT_EQ(layer(8)->height, layer(1)->height);
        }
        if (c.kind == Kind::NinePieces || c.kind == Kind::Button) {
            // The range is recorded as 1 to 8 although nine pieces are read from its first image:
            // the centre is image 1 + 8 = 9, one past the recorded last. Code that walks the range
            // by its ends alone would miss the centre.
            const CImageSet::Range* empty = set.ranges().lookup(CString::empty());
            ASSERT_NE(empty, nullptr) << c.file;
            EXPECT_EQ(empty->first, 1) << c.file;
            EXPECT_EQ(empty->last, 8) << c.file;
        }
    }
}

// A 200 x 100 point frame from each nine-piece range, at display scales 2
// and 1: across each edge and each inner corner the pieces meet the centre
// fill without a seam.
TEST_F(BuiltInImageSets, FramesMeetTheirCentreFillWithoutASeam)
{
    const CTestPalette palette;
    for (const SetCase& c : kSets) {
        CImageSet set;
        loadBuiltIn(c, set);
        for (int32_t first : ninePieceFirsts(c, set))
            for (double scale : {2.0, 1.0}) {
                SCOPED_TRACE(std::string(c.file) + " from " + std::to_string(first) + " at scale " +
                             std::to_string(scale));
                CLinearBitmap frame;
                ASSERT_OK(frame.resize(int32_t(200 * scale), int32_t(100 * scale), CLinearBitmap::NewPixels::Cleared));
                // Filled by the drawing call and used below as the border thicknesses in pixels.
                // If l came back as 12, column 11 would be the last of the left edge and column 12
                // the first of the centre.
                int32_t l = 0, t = 0, r = 0, b = 0;
                drawNinePieceFrame(frame, set, first, palette, scale, l, t, r, b);
                const int32_t w = frame.width(), h = frame.height();
                // Compares the first three bytes of two pixels and leaves the fourth out. It
                // returns an AssertionResult so that a failure prints both positions.
                auto same = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
                    const uint8_t* p = frame.pixelAt(x0, y0);
                    const uint8_t* q = frame.pixelAt(x1, y1);
                    return ::testing::AssertionResult(p[0] == q[0] && p[1] == q[1] && p[2] == q[2])
                        << "(" << x0 << "," << y0 << ") against (" << x1 << "," << y1 << ")";
                };
                EXPECT_TRUE(same(l - 1, h / 2, l, h / 2));         // left edge
                EXPECT_TRUE(same(w - r, h / 2, w - r - 1, h / 2)); // right edge
                EXPECT_TRUE(same(w / 2, t - 1, w / 2, t));         // top edge
                EXPECT_TRUE(same(w / 2, h - b, w / 2, h - b - 1)); // bottom edge
                // At a corner the two pixels are diagonal neighbours, the corner piece's innermost
                // one and the centre's outermost one.
                EXPECT_TRUE(same(l - 1, t - 1, l, t));             // inner corners
                EXPECT_TRUE(same(w - r, t - 1, w - r - 1, t));
                EXPECT_TRUE(same(l - 1, h - b, l, h - b - 1));
                EXPECT_TRUE(same(w - r, h - b, w - r - 1, h - b - 1));
            }
    }
}

TEST_F(BuiltInImageSets, ButtonGlyphsAreSingleImagesOfOneColourSlot)
{
    for (const char* file : {"button", "buttonab"}) {
        CImageSet set;
        // A row made up on the spot: the loader reads only the file name from it, so the remaining
        // values have no effect.
        loadBuiltIn(SetCase{file, file, Kind::Button, 1, {}}, set);
        for (const std::string& name : kGlyphRanges) {
            SCOPED_TRACE(std::string(file) + " " + name);
            const CImageSet::Range* range = set.ranges().lookup(CString::fromUtf8(name));
            ASSERT_NE(range, nullptr);
            EXPECT_EQ(range->first, range->last);
            const CImage* image = set.getImage(range->first);
            ASSERT_NE(image, nullptr);
            ASSERT_EQ(image->layers.count(), 1);
            EXPECT_EQ(image->layers[0]->colorSlot, 0);
            // 10 to 14 points
            for (int32_t side : {image->layers[0]->width, image->layers[0]->height}) {
                // In pixels at the art's two per point: 20 / 2 = 10 and 28 / 2 = 14 points.
                EXPECT_GE(side, 20);
                EXPECT_LE(side, 28);
            }
        }
    }
}

// Layout 2 of the knob: absolute indexes, image 0 the body, square frames
// of the knob's size (176 pixels for the main window's, 64 for the settings
// window's), the indicator and LED sweeping 270 degrees from the lower left
// through the top (within about one pixel where the pointer's ink lies,
// so a wider angle for the small knob).
TEST_F(BuiltInImageSets, TheKnobSweepsItsIndicatorFromLowerLeftThroughTheTop)
{
    // The rows are taken from the table by position. The smaller knob has fewer pixels to place
    // its pointer with, so its tolerance is three times as wide.
    const struct {
        const SetCase& set;
        int32_t side;
        double degrees; // the tolerance of each frame's direction
    } knobs[] = {{kSets[16], 176, 1.0}, {kSets[17], 64, 3.0}};
    for (const auto& k : knobs) {
        SCOPED_TRACE(k.set.file);
        CImageSet set;
        loadBuiltIn(k.set, set);
        EXPECT_EQ(set.ranges().lookup(CString::empty()), nullptr);
        EXPECT_EQ(set.ranges().lookup(CString("KnobTeeth")), nullptr);
        ASSERT_NE(set.getImage(0), nullptr);
        // The image of "HairlineZero" is the one exempted from the square size; gaps in the list
        // are skipped.
        for (const CImage* image : set.images())
            if (image != nullptr && image != set.getImage(set.findRange(CString("HairlineZero")))) {
                EXPECT_EQ(image->layers[0]->width, k.side);
                EXPECT_EQ(image->layers[0]->height, k.side);
            }
        for (const char* name : {"Indicator", "LED"}) {
            SCOPED_TRACE(name);
            const CImageSet::Range* range = set.ranges().lookup(CString(name));
            ASSERT_NE(range, nullptr);
            // The last index is inclusive, hence the + 1.
            const int32_t count = range->last - range->first + 1;
            if (std::string(name) == "Indicator") {
                // With the first and last frame at the ends of the sweep, 28 frames give steps of
                // 270 / 27 = 10 degrees and 55 frames steps of 270 / 54 = 5 degrees.
                EXPECT_GE(count, 28);
                EXPECT_LE(count, 55);
            }
            // the pointer's direction, clockwise from the top, per frame
            for (int32_t i = 0; i < count; ++i) {
                double x = 0.0, y = 0.0;
                alphaCentre(*set.getImage(range->first + i)->layers[0], x, y);
                // Passing x first and negating y measures clockwise from the top, since y grows
                // downwards. Ink at the lower left, say x = -1 and y = 1, gives -135 degrees,
                // which the + 360 and the modulo turn into 225.
                const double angle = std::fmod(std::atan2(x, -y) * 180.0 / M_PI + 360.0, 360.0);
                // Frame 0 points at 225 degrees and the last at 225 + 270 = 495, which wraps to
                // 135, the lower right. A range of a single frame would divide zero by zero, and
                // the resulting NaN fails the comparison below.
                const double expected = std::fmod(225.0 + 270.0 * i / (count - 1), 360.0);
                // The remainder takes the shorter way round the circle: 359.5 against 0.5 is 1
                // degree off, not 359.
                const double off = std::fabs(std::remainder(angle - expected, 360.0));
                EXPECT_LT(off, k.degrees) << "frame " << i << " points at " << angle;
            }
        }
    }
}

// Background tiles continue across their own borders: the step from the
// last column to the first (and row) is no larger than a step inside.
TEST_F(BuiltInImageSets, TexturesTileWithoutSeams)
{
    for (const SetCase& c : kSets) {
        // Chosen by the start of the file name, so a further set named "texture..." is covered as
        // soon as it has a table row.
        if (std::string(c.file).rfind("texture", 0) != 0)
            continue;
        SCOPED_TRACE(c.file);
        CImageSet set;
        loadBuiltIn(c, set);
        const CImageLayer& layer = *set.getImage(0)->layers[0];
        const uint8_t* p = layer.pixelBytes();
        // The first of the pixel's two bytes; the second is the alpha checked at the end.
        auto shade = [&](int32_t x, int32_t y) {
            return int32_t(p[(size_t(y) * size_t(layer.width) + size_t(x)) * 2]);
        };
        // Sums of absolute steps. The reference is taken between the two middle columns, one step
        // per row, so it has as many terms as the sum across the left and right borders.
        double inside = 0.0, acrossX = 0.0, acrossY = 0.0;
        for (int32_t i = 0; i < layer.height; ++i) {
            acrossX += std::abs(shade(layer.width - 1, i) - shade(0, i));
            inside += std::abs(shade(layer.width / 2, i) - shade(layer.width / 2 - 1, i));
        }
        for (int32_t i = 0; i < layer.width; ++i)
            acrossY += std::abs(shade(i, layer.height - 1) - shade(i, 0));
        // A flat tile would make both limits below zero, so some variation inside is required
        // first.
        EXPECT_GT(inside, 0.0);
        EXPECT_LE(acrossX, inside * 1.5);
        // This sum has one term per column while the reference has one per row, so the limit is
        // scaled by width / height: a tile twice as wide as high is allowed twice the total.
        EXPECT_LE(acrossY, inside * 1.5 * layer.width / layer.height);
        for (int32_t i = 0; i < layer.width * layer.height; ++i)
            ASSERT_EQ(p[i * 2 + 1], 255) << "pixel " << i;
    }
}

// Each set's contact sheet (every image tinted by the test palette at
// scales 2 and 1) and its text (ranges and image places) against the
// goldens; `update-golden` rewrites them.
TEST_F(BuiltInImageSets, ContactSheetPictures)
{
    const CTestPalette palette;
    // Only the variable's presence counts; set to an empty value, it still turns updating on.
    const bool update = std::getenv("ZEL_UPDATE_GOLDEN") != nullptr;
    for (const SetCase& c : kSets) {
        SCOPED_TRACE(c.file);
        CImageSet set;
        loadBuiltIn(c, set);
        CLinearBitmap sheet;
        std::string text;
        drawContactSheet(sheet, set, palette, text);
        const std::string name = std::string("imageset-") + c.file;
        EXPECT_TRUE(matchesGoldenImage(name, pixelView(sheet)));
        const std::string textPath = std::string(ZEL_TEST_DATA "/golden/") + name + ".txt";
        // The text is rewritten and its comparison skipped, so an updating run cannot fail on it.
        // The stream is a temporary, closed at the end of the statement.
        if (update) {
            std::ofstream(textPath) << text;
            continue;
        }
        // If the file can't be opened, the golden text stays empty, and the comparison fails for
        // any sheet that has text.
        std::ifstream in(textPath);
        std::stringstream golden;
        golden << in.rdbuf();
        EXPECT_EQ(golden.str(), text) << textPath;
    }
}

TEST_F(BuiltInImageSets, TheSharedTreeLoadsEverySetAndFindsItsRanges)
{
    // Without a registered class the tree has no image-set objects to examine, so the test is
    // skipped rather than failed.
    if (CClassRegistry::instance().findCreator(CString(CImageSetObject::kTag)) == nullptr)
        GTEST_SKIP() << "the tag \"imageset\" has no class";
    ASSERT_OK(load());
    const CObject* sets = shared->findObject(CString("shared::is"));
    ASSERT_NE(sets, nullptr);
    EXPECT_EQ(sets->getChildCount(), int32_t(std::size(kSets)));
    for (const SetCase& c : kSets) {
        SCOPED_TRACE(c.object);
        const std::string path = std::string("shared::is.") + c.object;
        // The cast gives null both for a missing object and for one of another class, so the
        // assertion below covers the two cases.
        auto* object = dynamic_cast<CImageSetObject*>(shared->findObject(CString::fromUtf8(path)));
        ASSERT_NE(object, nullptr);
        ASSERT_NE(object->getImageSet(), nullptr);
        // loaded in place: no layer holds a copy of its pixels
        for (const CImage* image : object->getImageSet()->images()) {
            if (image == nullptr)
                continue;
            for (const CImageLayer* layer : image->layers)
                EXPECT_EQ(layer->pixels.size(), 0u);
        }
        // Looks each range up by the object's path instead of through the set in hand, so the path
        // lookup is tested as well. For "knob2" it also shows that the object holds a set with the
        // ranges expected of "knob3".
        for (const std::string& range : expectedRanges(c))
            EXPECT_NE(CImageSetObject::findImage(CString::fromUtf8(path), CString::fromUtf8(range), false), nullptr)
                << "range \"" << range << "\"";
    }
}

} // namespace
