// The knob labels: captions made from the value list "scale", laid out on
// the arc around the parent's centre, released through the event bridge
// when the list shrinks, their errors, and the golden of seven labels
// around an 88-point knob at scales 1 and 2. Tree: "KnobCompanions.xml".

#include "KnobCompanionsFixture.h"
#include "support/ImageCompare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zel::test {
namespace {

// Opaque background the tiles are filled with before rendering. A pixel whose first three bytes
// still equal it was not painted, which is how the small-circles test tells a drawn ring from a
// missing one.
constexpr uint8_t kLabelsGround[3] = {24, 28, 36};

// Whole-pixel offset of a caption from the top left of the labels view. The defaulted equality
// lets EXPECT_EQ compare whole vectors of positions.
struct LabelPos {
    int32_t left, top;
    bool operator==(const LabelPos&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints coordinates in a failed comparison
// instead of raw bytes. It must stay in the namespace of LabelPos for that.
void PrintTo(const LabelPos& p, std::ostream* os)
{
    *os << "(" << p.left << ", " << p.top << ")";
}

// Two views of the captions are kept apart here: getLabels() is the control's own list, with a
// null entry where a value gets no caption, while the child list also holds captions already
// released but not yet destroyed. Tests compare both.
class KnobLabels : public KnobCompanionsTest {
protected:
    // The labels of the template over the knob at (100, 50), 88 x 88, the
    // labels view at (84, 34), 120 x 120 (points).
    CKnobLabels* makeLabels(int32_t count, const Attrs& attrs = {})
    {
        Attrs all = {{"width", "120"}, {"height", "120"}, {"knob-label-count", std::to_string(count)}};
        all.insert(all.end(), attrs.begin(), attrs.end());
        CKnobLabels* labels = makeFromTemplate<CKnobLabels>("ui:knob-labels", "knob-labels", all);
        // A failed EXPECT does not leave the helper, so each caller asserts the pointer again
        // before using it.
        EXPECT_NE(labels, nullptr);
        return labels;
    }
    // Rectangles are in points, and the current scale turns them into pixels, so call this again
    // after setScale(). The knob goes first because the caption centre is worked out from both
    // rectangles, and placing the labels is what lays the captions out.
    void place(CKnobLabels* labels)
    {
        placeUnits(knob, CViewRect{100, 50, 88, 88});
        placeUnits(labels, CViewRect{84, 34, 120, 120});
    }
    CValueList* scaleOf(CKnobLabels* labels) { return dynamic_cast<CValueList*>(labels->findChild(CString("scale"))); }
    // Setting the values raises the list's change event, so the captions are already updated when
    // this returns; only the destruction of surplus ones waits for drain(). The labels need their
    // "scale" child, as the result of scaleOf() is used unchecked.
    void setItems(CKnobLabels* labels, const std::vector<std::string>& texts)
    {
        CStringArray items;
        for (const std::string& t : texts)
            items.add(t.c_str());
        ASSERT_OK(scaleOf(labels)->setValues(items));
    }
    // Equal texts for tests where only the number of values matters.
    void setUniformItems(CKnobLabels* labels, int32_t count)
    {
        setItems(labels, std::vector<std::string>(size_t(count), "10"));
    }
    // Reads the position the layout stored in the caption's outer borders, in pixels relative to
    // the labels view. No placement of the caption itself is needed.
    static LabelPos posOf(const CCaption* caption)
    {
        const CViewArea* area = caption->getArea();
        return LabelPos{int32_t(area->value(CViewArea::Var::outerBorderLeft)),
                        int32_t(area->value(CViewArea::Var::outerBorderTop))};
    }
    // Null entries are skipped here and in expectedPositions() alike, so the two results stay
    // aligned index by index.
    static std::vector<LabelPos> positions(const CKnobLabels* labels)
    {
        std::vector<LabelPos> out;
        for (const CCaption* caption : labels->getLabels())
            if (caption != nullptr)
                out.push_back(posOf(caption));
        return out;
    }
    // Where the layout rule puts each caption with its measured size.
    static std::vector<LabelPos> expectedPositions(const CKnobLabels* labels, double scale)
    {
        // The rectangles repeat those of place() times the scale; 0.5, 0.4 and the radius 38.5
        // have to agree with the attributes of the template. Changing one side alone makes every
        // position test fail.
        const CViewPoint centre =
            CKnobLabels::circleCentre(CViewRect{100 * scale, 50 * scale, 88 * scale, 88 * scale},
                                      CViewRect{84 * scale, 34 * scale, 120 * scale, 120 * scale}, 0.5, 0.4);
        std::vector<LabelPos> out;
        // The count includes null entries, so a value without a caption still takes up its place
        // on the arc.
        const int32_t m = labels->getLabels().count();
        for (int32_t i = 0; i < m; ++i) {
            const CCaption* caption = labels->getLabels()[i];
            if (caption == nullptr)
                continue;
            double w = 0.0, h = 0.0;
            caption->measureText(w, h, true);
            // The control's own arc functions are used, so this checks that the layout feeds them
            // the right rectangles, scale and measured sizes. The formula itself is pinned by the
            // hand-worked numbers in WorkedPositions.
            const CViewPoint p =
                CKnobLabels::labelTopLeft(centre, 38.5 * scale, CKnobLabels::arcPosition(i, m, m), w, h);
            out.push_back(LabelPos{int32_t(p.x), int32_t(p.y)});
        }
        return out;
    }
    // Counts captions in the child list, including those released and waiting for the bridge.
    static int32_t captionChildren(const CObject* labels)
    {
        int32_t n = 0;
        for (CObject* child : labels->getChildren())
            n += dynamic_cast<CCaption*>(child) != nullptr ? 1 : 0;
        return n;
    }
};

// Compares against a freshly bound CPicture, so the counts follow changes to the base class. A new
// attribute or event on the labels themselves has to be reflected here.
TEST(KnobLabelsBinding, AddsTheScaleEventToThePicture)
{
    CClassInfo picture;
    CPicture::bindClass(picture);
    CClassInfo info;
    CKnobLabels::bindClass(info);
    EXPECT_EQ(info.attrs.count(), picture.attrs.count());
    EXPECT_EQ(info.events.count(), picture.events.count() + 1);
    const CEventEntry* entry = info.events.lookup(CString(CKnobLabels::kScaleValuesChangeEvent));
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->withArgs);
}

TEST_F(KnobLabels, TheTemplateListGivesOneCaptionPerValue)
{
    CKnobLabels* labels = makeLabels(7);
    ASSERT_NE(labels, nullptr);
    ASSERT_EQ(labels->getLabels().count(), 7);
    std::vector<std::string> titles;
    for (const CCaption* caption : labels->getLabels())
        titles.push_back(caption->getTitleRun().text.toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"0", "10", "20", "30", "40", "50", "60"}));
    EXPECT_EQ(labels->getLabels()[0]->getName().toStdString(), "label");
    EXPECT_EQ(log.texts, std::vector<std::string>{});
}

// The layout by hand: parent 88 x 88 at (100, 50), labels view at (84,
// 34), centre 0.5 / 0.4, radius 38.5, every caption 12 x 14 pixels; at
// pixel scale 2 everything doubled.
TEST(KnobLabelsLayout, WorkedPositions)
{
    // The arc is symmetric about the view's middle, so the lefts of mirrored captions add up to
    // the view width less one caption: 23 + 85 = 120 - 12 = 108, and at scale 2, 46 + 170 = 240 -
    // 24 = 216. The top caption is centred on the knob: 100 + 44 - 84 = 60, less half of 12, gives
    // 54.
    struct Case {
        const char* what;
        int32_t count;
        double scale;
        std::vector<LabelPos> expected; // every entry, or the first, middle and last
    };
    const std::vector<Case> cases = {
        {"seven", 7, 1, {{23, 67}, {16, 40}, {28, 15}, {54, 5}, {80, 15}, {92, 40}, {85, 67}}},
        {"five", 5, 1, {{23, 67}, {20, 27}, {54, 5}, {88, 27}, {85, 67}}},
        {"one, straight above the centre", 1, 1, {{54, 5}}},
        {"seven at scale 2: first, fourth, last", 7, 2, {{46, 133}, {108, 11}, {170, 133}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double s = c.scale;
        const CViewPoint centre = CKnobLabels::circleCentre(CViewRect{100 * s, 50 * s, 88 * s, 88 * s},
                                                            CViewRect{84 * s, 34 * s, 120 * s, 120 * s}, 0.5, 0.4);
        std::vector<LabelPos> got;
        for (int32_t i = 0; i < c.count; ++i) {
            // With fewer expected entries than captions, only the first, middle and last are kept:
            // for seven these are indices 0, 3 and 6.
            if (c.expected.size() < size_t(c.count) && i != 0 && i != c.count / 2 && i != c.count - 1)
                continue;
            const CViewPoint p = CKnobLabels::labelTopLeft(
                centre, 38.5 * s, CKnobLabels::arcPosition(i, c.count, c.count), 12 * s, 14 * s);
            got.push_back(LabelPos{int32_t(p.x), int32_t(p.y)});
        }
        EXPECT_EQ(got, c.expected);
    }
    // Halves are rounded away from zero, after snapping to 1/128.
    EXPECT_EQ(CKnobLabels::snapRound(2.5), 3.0);
    // Rounding is symmetric about zero; rounding halves upwards would give -2 here.
    EXPECT_EQ(CKnobLabels::snapRound(-2.5), -3.0);
    EXPECT_EQ(CKnobLabels::snapRound(2.4980), 3.0) << "2.4980 snaps to 2.5";
    EXPECT_EQ(CKnobLabels::snapRound(2.4950), 2.0);
}

TEST_F(KnobLabels, CaptionsSitOnTheArcFromLowerLeftToLowerRight)
{
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        setScale(scale);
        CKnobLabels* labels = makeLabels(7);
        ASSERT_NE(labels, nullptr);
        place(labels);
        const std::vector<LabelPos> got = positions(labels);
        EXPECT_EQ(got, expectedPositions(labels, scale));
        // Lower left, top, lower right.
        ASSERT_EQ(got.size(), 7u);
        // Tops grow downwards, so the first caption, lower left, has a greater top than the
        // fourth, and the two ends of the arc share one.
        EXPECT_LT(got[0].left, got[3].left);
        EXPECT_GT(got[0].top, got[3].top);
        EXPECT_EQ(got[0].top, got[6].top);
        CObject::destroy(labels);
    }
}

// The same captions are laid out twice, which shows that a placement recomputes positions rather
// than keeping those from creation. The title set directly on a caption, bypassing the list, would
// be overwritten if a placement also applied the list's texts.
TEST_F(KnobLabels, AScaleChangeMovesTheCaptionsWithTheRadius)
{
    CKnobLabels* labels = makeLabels(7);
    ASSERT_NE(labels, nullptr);
    place(labels);
    const std::vector<LabelPos> at1 = positions(labels);
    setScale(2);
    place(labels);
    EXPECT_EQ(positions(labels), expectedPositions(labels, 2));
    EXPECT_NE(positions(labels), at1);
    // An area update places; it does not set the texts.
    ASSERT_OK(labels->getLabels()[0]->setAttribute(CString("title"), CString("x")));
    place(labels);
    EXPECT_EQ(labels->getLabels()[0]->getTitleRun().text.toStdString(), "x");
}

TEST_F(KnobLabels, SmallCirclesLabelEveryThirdValueAndDrawNoPicture)
{
    for (const bool small : {false, true}) {
        SCOPED_TRACE(small ? "small circles" : "labels");
        CKnobLabels* labels = makeLabels(7, {{"use-small-circles", small ? "true" : "false"}, {"opacity", "1"}});
        ASSERT_NE(labels, nullptr);
        std::vector<bool> made;
        for (const CCaption* caption : labels->getLabels())
            made.push_back(caption != nullptr);
        // The label array keeps all seven entries; with small circles just indices 0, 3 and 6 hold
        // a caption, so an index still names its value.
        EXPECT_EQ(made,
                  small ? (std::vector<bool>{true, false, false, true, false, false, true})
                        : std::vector<bool>(7, true));
        EXPECT_EQ(captionChildren(labels), small ? 3 : 7);
        place(labels);
        CTestTile tile(84, 34, 120, 120);
        tile.fill(kLabelsGround[0], kLabelsGround[1], kLabelsGround[2]);
        // Tile coordinates: the knob's left edge at 100 lies 100 - 84 = 16 pixels into the tile,
        // and row 59 is next to the middle of 120. The comparison is true for an unpainted pixel,
        // which is expected with small circles only.
        render(labels, tile);
        // The ring's left edge on the middle row.
        EXPECT_NE(std::memcmp(tile.at(16, 59), kLabelsGround, 3) == 0, !small);
        CObject::destroy(labels);
    }
}

TEST_F(KnobLabels, ShrinkingReleasesCaptionsThroughTheBridge)
{
    CKnobLabels* labels = makeLabels(7);
    ASSERT_NE(labels, nullptr);
    setUniformItems(labels, 7);
    place(labels);
    CCaption* first = labels->getLabels()[0];

    // The array shrinks and the five remaining captions are spread over the whole arc at once,
    // while the two dropped ones stay children until drain() runs the bridge.
    setUniformItems(labels, 5);
    EXPECT_EQ(labels->getLabels().count(), 5);
    EXPECT_EQ(captionChildren(labels), 7) << "released, destroyed later";
    EXPECT_EQ(positions(labels), expectedPositions(labels, 1));
    drain();
    EXPECT_EQ(captionChildren(labels), 5);
    EXPECT_EQ(labels->getLabels()[0], first) << "kept captions are reused";

    setItems(labels, {});
    EXPECT_EQ(labels->getLabels().count(), 0);
    drain();
    EXPECT_EQ(captionChildren(labels), 0);
    EXPECT_EQ(log.texts, std::vector<std::string>{});
}

// Growing from three values to five needs new captions, and the changed tag makes that creation
// fail: once for a template that does not exist, once for one that yields an object of another
// class.
TEST_F(KnobLabels, CreationErrorsKeepTheCaptionsMadeSoFar)
{
    struct Case {
        const char* tag;
        const char* message;
    };
    const Case cases[] = {
        {"ui:no-such-label", "Run-time template 'ui:no-such-label' does not exist."},
        {"ui:multichange-display-item",
         "Object of invalid class created (child tag 'ui:multichange-display-item', child name 'label')."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        CKnobLabels* labels = makeLabels(3);
        ASSERT_NE(labels, nullptr);
        ASSERT_EQ(labels->getLabels().count(), 3);
        ASSERT_OK(labels->setAttribute(CString("label-tag"), CString(c.tag)));
        // Succeeds despite the bad tag, because three values reuse the three captions and create
        // nothing.
        setUniformItems(labels, 3);
        CStringArray five;
        for (int i = 0; i < 5; ++i)
            five.add("10");
        // setValues() is called directly since setItems() asserts success and the error is wanted
        // here.
        CValueList* list = scaleOf(labels);
        // The list's event runs the handler, which passes the error on.
        CError* err = list->setValues(five);
        ASSERT_NE(err, nullptr);
        EXPECT_NE(errorText(err).find("Controls/CKnobLabels"), std::string::npos) << errorText(err);
        EXPECT_ERROR(err, c.message);
        EXPECT_EQ(labels->getLabels().count(), 3);
        EXPECT_EQ(captionChildren(labels), 3);
        CObject::destroy(labels);
    }
}

// Built from the bare class tag rather than the template, the view has no "scale" child. Creation
// still succeeds, the missing target is logged once, and a later placement with no captions is
// harmless.
TEST_F(KnobLabels, WithoutItsListTheLabelsStayAsTheyAre)
{
    CView* bare = addView(knob, "bare", {{"label-tag", "ui:knob-labels-label"}, {"label-radius", "38.5"}}, nullptr,
                          CKnobLabels::kTag);
    auto* labels = dynamic_cast<CKnobLabels*>(bare);
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(labels->getLabels().count(), 0);
    EXPECT_EQ(logLines("Target object not found"), 1u);
    place(labels);
    EXPECT_EQ(labels->getLabels().count(), 0);
}

// The golden: seven labels from 0 to 60 around the knob on their ring.
class KnobLabelsPicture : public KnobLabels, public ::testing::WithParamInterface<int> {};

TEST_P(KnobLabelsPicture, SevenLabelsAroundAKnob)
{
    const int scale = GetParam();
    setScale(scale);
    CKnobLabels* labels = makeLabels(7);
    ASSERT_NE(labels, nullptr);
    ASSERT_OK(labels->setState(CString("show"), true));
    place(labels);
    const CViewRect area = labels->getPlacedRect();
    // The tile covers exactly the placed labels view, in pixels, so its size grows with the scale.
    CTestTile tile(int32_t(area.x), int32_t(area.y), 120 * scale, 120 * scale);
    tile.fill(kLabelsGround[0], kLabelsGround[1], kLabelsGround[2]);
    render(labels, tile);
    for (CCaption* caption : labels->getLabels()) {
        // Where the layout puts an overlay caption: its outer borders from
        // the labels' top left, its measured size.
        double w = 0.0, h = 0.0;
        caption->measureText(w, h, true);
        const LabelPos p = posOf(caption);
        // Borders are relative to the labels view, so its origin is added. Sizes are rounded up so
        // that a fractional text width is not cut off.
        placeView(caption, CViewRect{area.x + p.left, area.y + p.top, std::ceil(w), std::ceil(h)});
        render(caption, tile);
    }
    EXPECT_EQ(log.texts, std::vector<std::string>{});
    // The share allows about 14 differing pixels of the 14400 at scale 1 and 57 of the 57600 at
    // scale 2.
    EXPECT_TRUE(matchesGoldenImage("knob-labels-x" + std::to_string(scale), pixelView(tile.bitmap),
                                   CImageTolerance{.channel = 2, .maxDifferingShare = 0.001}));
}

// Each scale compares with its own image, "knob-labels-x1" or "knob-labels-x2"; another value here
// needs a golden of the matching name.
INSTANTIATE_TEST_SUITE_P(Scales, KnobLabelsPicture, ::testing::Values(1, 2));

} // namespace
} // namespace zel::test
