// The frame: the layout of its nine pieces and the caption gap, its flags
// and its modes, over a nine-piece image set made in code.

#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageSet.h"
#include "UI/Controls/CCaption.h"
#include "UI/Controls/CFrame.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Text/TextWrapperFixture.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CViewColors.h"
#include "support/TestTile.h"

#include <string>
#include <utility>
#include <vector>

namespace zel::test {
namespace {

// Builds frames over a small image set with known piece sizes, prepares them for drawing and
// compares the resulting cell rectangles, fill colour and slots with numbers worked out by hand.
// makeFrame() hands over the attributes at creation, because a frame takes its mode from them at
// init; layOut() then places the frame and runs prepareLayers(), and cell() reads the result. The
// image set must be in the shared tree before a frame names it, which SetUp() sees to.
inline const CCreatorRecord kFrameClasses[] = {
    {CFrame::kTag, &CFrame::create, &CFrame::bindClass},
    {CCaption::kTag, &CCaption::create, &CCaption::bindClass},
};

// One 1-byte layer of layer scale 1, fully covered.
CImage* pieceImage(int32_t width, int32_t height)
{
    // 255 is full coverage. The sides are widened before they are multiplied, so the product is
    // formed in size_t.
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

using Cell = std::pair<CFrame::Column, CFrame::Row>;

class FrameTest : public TextWrapperTest {
protected:
    // The base fixture comes first, as it makes the tree that holds "is". The image set is filled
    // before it is handed to its object, under the name that makeFrame() refers to.
    void SetUp() override
    {
        TextWrapperTest::SetUp();
        registerMissingClasses(kFrameClasses);
        CObject* is = shared->findObject(CString("is"));
        ASSERT_NE(is, nullptr);
        auto* object = static_cast<CImageSetObject*>(add(is, CImageSetObject::kTag, "frame"));
        auto* set = new CImageSet();
        // Corners 8 x 8, edges 8 x 8, the centre texture 16 x 16.
        for (int32_t n = 0; n < 8; ++n)
            set->setImage(n, pieceImage(8, 8));
        // Images 0 to 7 are the border pieces and 8 is the centre's texture. It differs in size
        // from the others, so the centre cannot pass with a border's size by chance.
        set->setImage(8, pieceImage(16, 16));
        object->setImageSet(set);
    }

    CFrame* makeFrame(const char* name, const std::vector<std::pair<const char*, const char*>>& attrs)
    {
        CAttrMap pending;
        // Set ahead of the caller's attributes, so a test may replace it by passing "image-set"
        // itself.
        pending.get("image-set").setText(CString("shared::is.frame"));
        for (const auto& [key, value] : attrs)
            pending.get(key).setText(CString::fromUtf8(value));
        auto* frame = dynamic_cast<CFrame*>(add(window, CFrame::kTag, name, &pending));
        // EXPECT and not ASSERT, since ASSERT needs a function that returns void. After a failure
        // the caller gets null.
        EXPECT_NE(frame, nullptr);
        return frame;
    }
    // Places the frame and runs its preparation.
    bool layOut(CFrame* frame, const CViewRect& rect)
    {
        place(frame, rect);
        CTileContext tile;
        // The result alone does not say that there is a layout: for a frame without area it is
        // true while isLayoutValid() is false.
        return frame->prepareLayers(tile);
    }
    static const CViewRect& cell(const CFrame* frame, Cell c)
    {
        return frame->getCellRect(CFrame::cellIndex(c.first, c.second));
    }
    // Rectangles are compared as text so that a failure prints all four numbers. std::to_string
    // keeps six decimals, so smaller differences pass unseen.
    static std::string text(const CViewRect& r)
    {
        return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
               std::to_string(r.height);
    }
};

constexpr Cell kTopLeft{CFrame::Column::kLeft, CFrame::Row::kTop};
constexpr Cell kTopEdge{CFrame::Column::kCentre, CFrame::Row::kTop};
constexpr Cell kTopRight{CFrame::Column::kRight, CFrame::Row::kTop};
constexpr Cell kCentre{CFrame::Column::kCentre, CFrame::Row::kMiddle};
constexpr Cell kBottomRight{CFrame::Column::kRight, CFrame::Row::kBottom};
// The part of the top edge to the right of a caption. It stays empty while the edge is whole.
constexpr Cell kSegment{CFrame::Column::kTitleSegment, CFrame::Row::kTop};

TEST_F(FrameTest, PiecesTakeTheirCornerSizesAndTheCentreTheRest)
{
    CFrame* frame = makeFrame("panel", {{"has-borders", "true"}, {"has-center", "true"}});
    ASSERT_TRUE(layOut(frame, CViewRect{0, 0, 100, 40}));
    EXPECT_TRUE(frame->isLayoutValid());
    EXPECT_EQ(text(cell(frame, kTopLeft)), text(CViewRect{0, 0, 8, 8}));
    // The corners take 8 on each side: 100 - 16 = 84 wide and 40 - 16 = 24 high, starting at (8,
    // 8).
    EXPECT_EQ(text(cell(frame, kCentre)), text(CViewRect{8, 8, 84, 24}));
    EXPECT_EQ(text(cell(frame, kBottomRight)), text(CViewRect{92, 32, 8, 8}));
    EXPECT_TRUE(cell(frame, kSegment).isEmpty());
}

TEST_F(FrameTest, CornersWiderThanTheFrameShareItAndLeaveTheCentreEmpty)
{
    CFrame* frame = makeFrame("panel", {{"has-borders", "true"}});
    ASSERT_TRUE(layOut(frame, CViewRect{0, 0, 10, 40}));
    // The two corners want 16 of the 10 pixels and shrink in proportion, 10 * 8 / 16 = 5 each, so
    // nothing is left between them. The height of 40 is enough and needs no sharing.
    EXPECT_EQ(cell(frame, kTopLeft).width, 5.0);
    EXPECT_EQ(cell(frame, kTopRight).x, 5.0);
    EXPECT_EQ(cell(frame, kTopRight).width, 5.0);
    EXPECT_TRUE(cell(frame, kTopEdge).isEmpty());
    EXPECT_TRUE(cell(frame, kCentre).isEmpty());
}

TEST_F(FrameTest, AFrameWithoutAreaDrawsNothing)
{
    // One rectangle is too narrow and the other too low: either side alone must be enough to leave
    // the frame without a layout.
    for (const CViewRect& rect : {CViewRect{0, 0, 0.05, 40}, CViewRect{0, 0, 40, 0.05}}) {
        CFrame* frame = makeFrame("tiny", {{"has-borders", "true"}, {"has-center", "true"}});
        EXPECT_TRUE(layOut(frame, rect));
        EXPECT_FALSE(frame->isLayoutValid());
        EXPECT_EQ(frame->getFillColor(), nullptr);
        // Taken out of the tree before it is destroyed, so that the next round can use the name
        // "tiny" again.
        frame->detachFromParent();
        CObject::destroy(frame);
    }
}

TEST_F(FrameTest, ACaptionSplitsTheTopEdgeAroundItsWidth)
{
    setScale(2.0);
    // The frame hears its caption's "title-changed" on this thread.
    root->startEventContext(nullptr);
    CAttrMap pending;
    pending.get("font-name").setText(CString("shared::base"));
    pending.get("title").setText(CString("Bands"));
    auto* caption = static_cast<CCaption*>(add(window, CCaption::kTag, "title", &pending));
    place(caption, CViewRect{0, 0, 30, 10});
    // The path goes up to the parent and down to the sibling "title", so the caption has to exist
    // beside the frame.
    CFrame* frame = makeFrame("panel", {{"has-borders", "true"}, {"path-caption", "^.title"}});
    ASSERT_TRUE(layOut(frame, CViewRect{0, 0, 200, 80}));
    // Corners 16 pixels at scale 2; edge 168 wide; margin 10.
    const double half = 168.0 / 2.0 - 30.0 / 2.0 - 10.0;
    EXPECT_EQ(cell(frame, kTopEdge).x, 16.0);
    EXPECT_EQ(cell(frame, kTopEdge).width, half);
    EXPECT_EQ(cell(frame, kSegment).x, 16.0 + half + 30.0 + 20.0);
    EXPECT_EQ(cell(frame, kSegment).width, half);

    // A caption wider than the edge empties both segments.
    place(caption, CViewRect{0, 0, 190, 10});
    ASSERT_TRUE(layOut(frame, CViewRect{0, 0, 200, 80}));
    // 84 - 95 - 10 = -21: the widths go below zero and are not clamped, so code that reads these
    // cells must treat a negative width as empty.
    EXPECT_LT(cell(frame, kTopEdge).width, 0.0);
    EXPECT_LT(cell(frame, kSegment).width, 0.0);

    // The title's change re-lays the frame at its next preparation; an
    // empty title leaves the edge whole.
    EXPECT_FALSE(frame->isLayoutStale());
    ASSERT_OK(caption->setAttribute(CString("title"), CString("")));
    EXPECT_TRUE(frame->isLayoutStale());
    // Prepared directly and not through layOut(): without a new placement, the stale mark alone
    // must bring the new layout.
    CTileContext tile;
    ASSERT_TRUE(frame->prepareLayers(tile));
    EXPECT_EQ(cell(frame, kTopEdge).width, 168.0);
    EXPECT_TRUE(cell(frame, kSegment).isEmpty());
}

TEST_F(FrameTest, AnUnresolvedCaptionLeavesTheTopEdgeWhole)
{
    CFrame* frame = makeFrame("panel", {{"has-borders", "true"}, {"path-caption", "^.nothing"}});
    ASSERT_TRUE(layOut(frame, CViewRect{0, 0, 100, 40}));
    // A path that finds nothing counts as no caption, and the edge keeps 100 - 16 = 84.
    EXPECT_EQ(cell(frame, kTopEdge).width, 84.0);
    EXPECT_TRUE(cell(frame, kSegment).isEmpty());
}

TEST_F(FrameTest, AFlatFrameWithoutAFillColourDrawsNothing)
{
    CAttrMap pending;
    // Made without makeFrame(), which would give the frame an image set and with it a colour to
    // fill with.
    auto* frame = dynamic_cast<CFrame*>(add(window, CFrame::kTag, "flat", &pending));
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(layOut(frame, CViewRect{0, 0, 100, 40}));
    EXPECT_EQ(frame->getOpaqueLevel(), 0.0);
    // Without pieces the frame makes no cell slots.
    EXPECT_EQ(frame->getCellSlot(0), -1);
}

TEST_F(FrameTest, AFlatFrameFillsTheWholeViewInTheCornersColour)
{
    CFrame* frame = makeFrame("flat", {});
    ASSERT_TRUE(layOut(frame, CViewRect{0, 0, 100, 40}));
    uint32_t shade = 0;
    ASSERT_NE(frame->getFillColor(), nullptr);
    // With neither borders nor centre asked for, the fill is the very colour object of image 5, so
    // the pointers are compared. The shade is an output that this test does not check.
    EXPECT_EQ(frame->getFillColor(), frame->getImageColor(5, /*useRange=*/true, shade));
    // The level is either 0 or 1: a fill that is even slightly transparent counts as not opaque at
    // all.
    EXPECT_EQ(frame->getOpaqueLevel(), frame->getFillColor()->opacity() > 0.99 ? 1.0 : 0.0);
    EXPECT_EQ(frame->getCellSlot(0), -1);
    CTestTile tile(0, 0, 100, 40);
    frame->draw(tile.context);
    // The first and the last pixel of the 100 x 40 tile show that the fill reaches both far
    // corners of the view.
    EXPECT_NE(tile.at(0, 0)[3], 0);
    EXPECT_TRUE(tile.at(99, 39)[0] != 0 || tile.at(99, 39)[1] != 0 || tile.at(99, 39)[2] != 0);
}

TEST_F(FrameTest, SecondLayerColourNamesTheTwoColourSlots)
{
    CFrame* plain = makeFrame("plain", {{"has-borders", "true"}});
    // Taken before the second frame exists. The last check compares it with the count afterwards,
    // to show that one frame's second colour does not add slots to another.
    const CStringArray before = plain->getColors()->getSlotColorNames();
    CFrame* frame = makeFrame("panel", {{"has-borders", "true"}, {"second-layer-color", "Edge"}});
    const CStringArray& names = frame->getColors()->getSlotColorNames();
    ASSERT_GE(names.count(), 2);
    EXPECT_EQ(names[0].toStdString(), "");
    // The attribute says "Edge" and the slot holds "/Edge". The first slot keeps an empty name.
    EXPECT_EQ(names[1].toStdString(), "/Edge");
    EXPECT_EQ(plain->getColors()->getSlotColorNames().count(), before.count());
}

TEST_F(FrameTest, TheCentreShowsTheTextureOnlyWithTexturedBackground)
{
    const int32_t centre = CFrame::cellIndex(kCentre.first, kCentre.second);
    CFrame* textured = makeFrame("textured", {{"has-borders", "true"}, {"has-center", "true"},
                                              {"is-textured-background", "true"}});
    ASSERT_TRUE(layOut(textured, CViewRect{0, 0, 100, 40}));
    EXPECT_EQ(textured->getCellLayers(centre).layers.count(), 1);
    // The texture takes the place of the flat fill even though has-center is set, and a textured
    // centre is not reported as opaque.
    EXPECT_EQ(textured->getFillColor(), nullptr);
    EXPECT_EQ(textured->getOpaqueLevel(), 0.0);

    CFrame* bare = makeFrame("bare", {{"has-borders", "true"}});
    ASSERT_TRUE(layOut(bare, CViewRect{0, 0, 100, 40}));
    // Borders alone leave the centre with neither texture nor fill.
    EXPECT_EQ(bare->getCellLayers(centre).layers.count(), 0);
    EXPECT_EQ(bare->getFillColor(), nullptr);
    window->getWindowSharedData()->recycleBlitRecords();
}

TEST_F(FrameTest, AttributesChangedAfterInitHaveNoEffect)
{
    CFrame* frame = makeFrame("panel", {{"has-borders", "true"}});
    // The call itself succeeds; what must not change is the mode. A frame turned flat would report
    // -1 for its first cell's slot.
    ASSERT_OK(frame->setAttribute(CString("has-borders"), CString("false")));
    ASSERT_TRUE(layOut(frame, CViewRect{0, 0, 100, 40}));
    EXPECT_TRUE(frame->isLayoutValid());
    EXPECT_NE(frame->getCellSlot(0), -1);
}

TEST_F(FrameTest, AFixedFrameLiesOverTheClipRectangle)
{
    CFrame* frame = makeFrame("panel", {{"has-borders", "true"}, {"is-fixed-frame", "true"}});
    // The view is 200 x 100; only (30, 20) 60 x 40 of it is shown.
    frame->getArea()->setFrameRect(CViewRect{10, 10, 200, 100});
    frame->getArea()->setClipRect(CViewRect{40, 30, 60, 40});
    ASSERT_OK(frame->handleViewAreaUpdate(CViewRect{10, 10, 200, 100}, CViewRect{40, 30, 60, 40}));
    CTileContext tile;
    ASSERT_TRUE(frame->prepareLayers(tile));
    // The clip lies at (40 - 10, 30 - 10) = (30, 20) within the view. The cells are laid out over
    // its 60 x 40, so the last corner is at 30 + 60 - 8 = 82 and 20 + 40 - 8 = 52. Over the whole
    // view it would be at (192, 92).
    EXPECT_EQ(text(cell(frame, kTopLeft)), text(CViewRect{30, 20, 8, 8}));
    EXPECT_EQ(text(cell(frame, kCentre)), text(CViewRect{38, 28, 44, 24}));
    EXPECT_EQ(text(cell(frame, kBottomRight)), text(CViewRect{82, 52, 8, 8}));
}

TEST_F(FrameTest, TheTextureOffsetMovesTheCentreColumnAndTheSegment)
{
    setScale(2.0);
    CFrame* plain = makeFrame("plain", {{"has-borders", "true"}, {"is-textured-background", "true"}});
    CFrame* moved = makeFrame("moved", {{"has-borders", "true"}, {"is-textured-background", "true"},
                                        {"textured-background-offset-x", "3"}});
    // Both frames get the same rectangle, so any difference in the image positions comes from the
    // offset.
    for (CFrame* frame : {plain, moved})
        ASSERT_TRUE(layOut(frame, CViewRect{0, 0, 200, 80}));
    // Three unscaled pixels at scale 2; the side columns stay.
    for (const Cell& c : {kTopEdge, kCentre, kTopLeft, kBottomRight}) {
        const int32_t index = CFrame::cellIndex(c.first, c.second);
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        plain->getCellImagePos(index, x0, y0);
        moved->getCellImagePos(index, x1, y1);
        const bool centre = c.first == CFrame::Column::kCentre;
        // 3 * 2 = 6 for cells of the centre column, top edge included. The corners belong to the
        // side columns and must not move, and no cell checked here moves vertically.
        EXPECT_EQ(x1 - x0, centre ? 6 : 0) << index;
        EXPECT_EQ(y1, y0) << index;
    }
    // The frames were prepared here without a window render, so the test itself recycles the
    // shared blit records.
    window->getWindowSharedData()->recycleBlitRecords();
}

} // namespace
} // namespace zel::test
