// The button's drawing: buttons made from the template "ui:button" of
// "ButtonPictures.xml" over the frame fixture's nine pieces, in their
// states normal, hover, pushed and active, and a picture button, rendered
// with their shadows and captions into one golden at scales 1 and 2; and the
// picture mode's geometry (alignment, compact size).

#include "ButtonFixture.h"
#include "FramesFixture.h"

#include "support/ImageCompare.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {
namespace {

// Light enough for the dark shadows to show.
constexpr uint8_t kGround[3] = {78, 86, 102};

// The picture set: a 16 x 16 diamond (the plain range), a 12 x 8 bar (range
// "Active") and a 10 x 10 diamond (range "Pushed").
CImageSet* pictureSet()
{
    const auto diamond = [](int32_t side) {
        auto* image = new CImage();
        image->addLayer(shadeLayer(0, side, side, 1.0, [side](int32_t x, int32_t y) {
            const int32_t d = std::abs(2 * x - (side - 1)) + std::abs(2 * y - (side - 1));
            return CShadeAlpha{200, d <= side - 3 ? 255 : d <= side - 1 ? 128 : 0};
        }));
        return image;
    };
    auto* bar = new CImage();
    bar->addLayer(shadeLayer(0, 12, 8, 1.0, [](int32_t, int32_t y) {
        return CShadeAlpha{240, y >= 2 && y < 6 ? 255 : 0};
    }));
    auto* set = new CImageSet();
    set->setImage(0, diamond(16));
    set->setImage(1, bar);
    set->setImage(2, diamond(10));
    set->setRange(CString("Active"), 1, 1);
    set->setRange(CString("Pushed"), 2, 2);
    return set;
}

class ButtonPictures : public FramesTest {
protected:
    static constexpr int32_t kPushedFirst = 9;
    static constexpr int32_t kFillPiece = 5;
    static constexpr int32_t kPushedFillShade = 90;

    const char* treeFile() const override { return "ButtonPictures.xml"; }

    void SetUp() override
    {
        registerMissingClasses(kButtonClasses);
        FramesTest::SetUp();
        CObject* is = shared->findObject(CString("is"));
        ASSERT_NE(is, nullptr);
        CObject* object = nullptr;
        ASSERT_OK(is->addChild(&object, CString(CImageSetObject::kTag), CString("pic"), false));
        ASSERT_OK(object->init());
        static_cast<CImageSetObject*>(object)->setImageSet(pictureSet());
        // "Active" draws the plain pieces (in the active colours);
        // "Pushed" a copy whose fill is darker.
        auto* frames = dynamic_cast<CImageSetObject*>(is->findChild(CString("frame")));
        ASSERT_NE(frames, nullptr);
        CImageSet* set = frames->getImageSet();
        for (int32_t n = 0; n < 8; ++n)
            set->setImage(kPushedFirst + n, framePiece(kPieceSides[n]));
        set->getImage(kPushedFirst + kFillPiece)->layers[0]->level = kPushedFillShade;
        set->setRange(CString("Active"), 0, 8);
        set->setRange(CString("Pushed"), kPushedFirst, kPushedFirst + 8);
    }

    CButton* button(const char* name, const Attrs& attrs)
    {
        CAttrMap pending;
        for (const auto& [key, text] : attrs)
            pending.get(CString(key.c_str())).setText(CString(text.c_str()));
        CObject* made = nullptr;
        EXPECT_OK(main->createChild(&made, CString("ui:button"), CString(name), true, &pending, nullptr));
        return dynamic_cast<CButton*>(made);
    }
    // The button at a rectangle of layout units, its shadows along its
    // bottom and right edges (2 units, offset by 2) and its caption over it.
    void placeButton(CButton* b, const CViewRect& r)
    {
        placeUnits(b, r);
        placeUnits(child(b, "shadow-bottom"), CViewRect{r.x + 2, r.y + r.height, r.width, 2});
        placeUnits(child(b, "shadow-right"), CViewRect{r.x + r.width, r.y + 2, 2, r.height});
        placeUnits(child(b, "caption"), r);
    }
    void renderButton(CButton* b, CTestTile& tile)
    {
        for (const char* name : {"shadow-bottom", "shadow-right"})
            if (child(b, name)->getArea()->getOwnVisibility())
                render(child(b, name), tile);
        render(b, tile);
        render(child(b, "caption"), tile);
    }
    static CView* child(CButton* b, const char* name) { return dynamic_cast<CView*>(b->findChild(CString(name))); }
};

// Picture alignment words are exact: anything but "center" and
// "right"/"bottom" aligns left/top; the compact size is the picture's
// unscaled size, 0 x 0 outside the image set, where nothing is drawn.
TEST_F(ButtonPictures, PictureAlignmentAndCompactSize)
{
    struct Case {
        const char* h;
        const char* v;
        int32_t alignH, alignV;
    } const cases[] = {
        {"center", "center", CView::kAlignCenter, CView::kAlignCenter},
        {"right", "bottom", CView::kAlignEnd, CView::kAlignEnd},
        {"Center", "BOTTOM", CView::kAlignStart, CView::kAlignStart},
        {"left", "top", CView::kAlignStart, CView::kAlignStart},
        {"bottom", "right", CView::kAlignStart, CView::kAlignStart},
    };
    setScale(2);
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "p" + std::to_string(n++);
        CButton* b = button(name.c_str(),
                            {{"is-picture", "true"},
                             {"image-set", "shared::is.pic"},
                             {"pic-alignment-h", c.h},
                             {"pic-alignment-v", c.v}});
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getPictureAlignH(), c.alignH) << c.h;
        EXPECT_EQ(b->getPictureAlignV(), c.alignV) << c.v;
        EXPECT_EQ(b->getAttrDouble(CString("compact-width")), 16.0);
        EXPECT_EQ(b->getAttrDouble(CString("compact-height")), 16.0);
    }
    // Without picture mode the alignments are not read.
    CButton* plain = button("plain", {{"pic-alignment-h", "center"}});
    EXPECT_EQ(plain->getPictureAlignH(), CView::kAlignStart);

    CButton* outside =
        button("outside", {{"is-picture", "true"}, {"image-set", "shared::is.pic"}, {"image-set-index", "7"}});
    ASSERT_OK(outside->measureContent());
    EXPECT_EQ(outside->getAttrDouble(CString("compact-width")), 0.0);
    EXPECT_EQ(outside->getAttrDouble(CString("compact-height")), 0.0);
    placeUnits(outside, CViewRect{0, 0, 20, 20});
    CTestTile tile(0, 0, 40, 40);
    tile.fill(kGround[0], kGround[1], kGround[2]);
    render(outside, tile);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(std::memcmp(tile.at(x, y), kGround, 3), 0) << x << "," << y;
}

// The golden: normal, hover, pushed and active buttons, then a picture
// button plain and active, at scales 1 and 2.
class ButtonPicture : public ButtonPictures, public ::testing::WithParamInterface<int> {};

TEST_P(ButtonPicture, TheStatesOfTheButton)
{
    const int scale = GetParam();
    setScale(scale);
    CButton* normal = button("normal", {{"title", "Normal"}});
    CButton* hover = button("hover", {{"title", "Hover"}});
    CButton* pushed = button("pushed", {{"title", "Pushed"}});
    CButton* active = button("active", {{"title", "Active"}});
    CButton* pic = button("pic",
                          {{"is-picture", "true"},
                           {"image-set", "shared::is.pic"},
                           {"pic-alignment-h", "center"},
                           {"pic-alignment-v", "center"}});
    CButton* picActive = button("pic-active",
                                {{"is-picture", "true"},
                                 {"image-set", "shared::is.pic"},
                                 {"pic-alignment-h", "center"},
                                 {"pic-alignment-v", "center"}});
    ASSERT_OK(hover->setState(CString("hover"), true));
    CAttrMap none;
    ASSERT_OK(pushed->runEvent(CString("mouse-press"), none));
    ASSERT_OK(active->setAttribute(CString("is-active"), CString("true")));
    ASSERT_OK(picActive->setAttribute(CString("is-active"), CString("true")));
    EXPECT_TRUE(pushed->isStateSet(CString("pushed")));

    const double w = 56, h = 20;
    placeButton(normal, CViewRect{8, 8, w, h});
    placeButton(hover, CViewRect{8 + 64, 8, w, h});
    placeButton(pushed, CViewRect{8 + 128, 8, w, h});
    placeButton(active, CViewRect{8 + 192, 8, w, h});
    placeUnits(pic, CViewRect{264, 6, 24, 24});
    placeUnits(picActive, CViewRect{290, 6, 24, 24});

    CTestTile tile(0, 0, 320 * scale, 40 * scale);
    tile.fill(kGround[0], kGround[1], kGround[2]);
    for (CButton* b : {normal, hover, pushed, active})
        renderButton(b, tile);
    render(pic, tile);
    render(picActive, tile);
    EXPECT_EQ(log.texts, std::vector<std::string>{});
    EXPECT_TRUE(matchesGoldenImage("buttons-x" + std::to_string(scale), pixelView(tile.bitmap),
                                   CImageTolerance{.channel = 2, .maxDifferingShare = 0.001}));
}

INSTANTIATE_TEST_SUITE_P(Scales, ButtonPicture, ::testing::Values(1, 2));

} // namespace
} // namespace zel::test
