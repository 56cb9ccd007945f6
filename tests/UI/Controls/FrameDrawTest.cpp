// Frames, captions and pictures drawn with real colours and the built-in
// font: the opaque level of the fill, what the pieces cover, and the
// goldens of a captioned frame and a tiled picture at scales 1 and 2.

#include "FramesFixture.h"

#include "Graphics/CColor.h"
#include "support/ImageCompare.h"

#include <cstring>
#include <string>
#include <vector>

namespace zel::test {
namespace {

constexpr uint8_t kGround[3] = {24, 28, 36};

bool isGround(const CTestTile& tile, int32_t x, int32_t y)
{
    return std::memcmp(tile.at(x, y), kGround, 3) == 0;
}

using FrameDrawTest = FramesTest;

TEST_F(FrameDrawTest, OnlyAFillOfFullOpacityIsOpaque)
{
    ASSERT_EQ(named("Glass")->opacity(), 0.9);
    ASSERT_EQ(named("Mist")->opacity(), 0.99);
    struct Case {
        const char* color;
        bool hasBorders;
        bool hasCenter;
        double level;
    };
    const Case cases[] = {
        {"Frame", true, true, 1.0}, {"Frame", false, false, 1.0}, {"Mist", true, true, 0.0},
        {"Mist", false, false, 0.0}, {"Glass", true, true, 0.0}, {"Frame", true, false, 0.0},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        const std::string name = "f" + std::to_string(n++);
        CFrame* f = frame(name.c_str(), {{"color", c.color},
                                         {"has-borders", c.hasBorders ? "true" : "false"},
                                         {"has-center", c.hasCenter ? "true" : "false"}});
        placeUnits(f, CViewRect{0, 0, 60, 40});
        CTestTile tile(0, 0, 60, 40);
        ASSERT_TRUE(f->prepareLayers(tile.context)) << name;
        EXPECT_EQ(f->getOpaqueLevel(), c.level) << c.color << " borders " << c.hasBorders << " centre " << c.hasCenter;
        windowData->recycleBlitRecords();
    }
}

TEST_F(FrameDrawTest, PiecesCoverTheirCellsAndTheFillTheCentre)
{
    struct Case {
        const char* name;
        Attrs attrs;
        bool edges;
        bool centre;
    };
    const Case cases[] = {
        {"full", {{"has-borders", "true"}, {"has-center", "true"}}, true, true},
        {"open", {{"has-borders", "true"}}, true, false},
        {"corners", {{"has-corners-only", "true"}}, false, false},
    };
    for (const Case& c : cases) {
        CFrame* f = frame(c.name, c.attrs);
        placeUnits(f, CViewRect{10, 10, 60, 40});
        CTestTile tile(0, 0, 80, 60);
        tile.fill(kGround[0], kGround[1], kGround[2]);
        render(f, tile);
        // Inside the corner's rounding, on the top edge's border, the centre.
        EXPECT_FALSE(isGround(tile, 14, 12)) << c.name << " corner";
        EXPECT_TRUE(isGround(tile, 10, 10)) << c.name << " outside the rounding";
        EXPECT_EQ(!isGround(tile, 40, 10), c.edges) << c.name << " top edge";
        EXPECT_EQ(!isGround(tile, 11, 30), c.edges) << c.name << " left edge";
        EXPECT_EQ(!isGround(tile, 40, 30), c.centre) << c.name << " centre";
        EXPECT_TRUE(isGround(tile, 75, 30)) << c.name << " beside the frame";
    }
}

TEST_F(FrameDrawTest, AFrameWithoutATopLeftCellDrawsNothing)
{
    // 0.15 pixels high: corners 8 + 8 share it, 0.075 each.
    CFrame* f = frame("thin", {{"has-borders", "true"}, {"has-center", "true"}});
    placeView(f, CViewRect{0, 10, 60, 0.15});
    CTestTile tile(0, 0, 60, 20);
    tile.fill(kGround[0], kGround[1], kGround[2]);
    render(f, tile);
    EXPECT_FALSE(f->isLayoutValid());
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 60; ++x)
            ASSERT_TRUE(isGround(tile, x, y)) << x << "," << y;
}

// The golden: a 200 x 80 frame whose top edge leaves a gap for its title
// caption, holding a right-aligned outlined caption with an inline picture;
// below it a textured frame, a corners-only frame and a 16 x 16 picture
// tiled in 40 x 20.
class FramePicture : public FramesTest, public ::testing::WithParamInterface<int> {};

TEST_P(FramePicture, CaptionedFrameAndTiledPicture)
{
    const int scale = GetParam();
    setScale(scale);
    CCaption* title = caption("title", {{"title", "Bands"}, {"text-alignment", "center"},
                                        {"text-alignment-v", "center"}, {"shadow-color", "/Shadow"}});
    CFrame* panel = frame("panel", {{"has-borders", "true"}, {"has-center", "true"}, {"second-layer-color", "Edge"},
                                    {"path-caption", "^.title"}});
    CCaption* gain = caption("gain", {{"title", "Gain [IMG=is.button#Arrow:Action] dB"},
                                      {"text-alignment", "right"}, {"text-alignment-v", "center"},
                                      {"right-side-gap", "2"}, {"shadow-color", "/Shadow"}});
    CFrame* textured = frame("textured", {{"has-borders", "true"}, {"has-center", "true"},
                                          {"second-layer-color", "Edge"}, {"is-textured-background", "true"}});
    CFrame* corners = frame("corners", {{"has-corners-only", "true"}, {"second-layer-color", "Edge"}});
    CPicture* tiles = picture("tiles", {{"is-tiling-x", "true"}, {"is-tiling-y", "true"}});

    // The title box as wide as its text, centred on the frame's top edge.
    const double c = title->getTitleRun().textWidth / scale;
    placeUnits(title, CViewRect{10 + 100 - c / 2, 10, c, 14});
    placeUnits(panel, CViewRect{10, 14, 200, 80});
    placeUnits(gain, CViewRect{18, 40, 184, 24});
    placeUnits(textured, CViewRect{10, 102, 70, 28});
    placeUnits(corners, CViewRect{90, 102, 70, 28});
    placeUnits(tiles, CViewRect{170, 106, 40, 20});

    CTestTile tile(0, 0, 220 * scale, 140 * scale);
    tile.fill(kGround[0], kGround[1], kGround[2]);
    for (CView* v : std::initializer_list<CView*>{panel, title, gain, textured, corners, tiles})
        render(v, tile);
    EXPECT_TRUE(panel->isLayoutValid());
    EXPECT_EQ(log.texts, std::vector<std::string>{});
    EXPECT_TRUE(matchesGoldenImage("frames-x" + std::to_string(scale), pixelView(tile.bitmap),
                                   CImageTolerance{.channel = 2, .maxDifferingShare = 0.001}));
}

INSTANTIATE_TEST_SUITE_P(Scales, FramePicture, ::testing::Values(1, 2));

} // namespace
} // namespace zel::test
