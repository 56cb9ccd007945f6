// The simple slider over the gain of the editor parameter fixture: its
// geometry from a test image set whose numbers are easy to follow, the
// handle's hit box, drags, resets and wheel steps with their undo entries,
// the multi-change display under Alt, its repaint rule and colour table,
// and goldens of its looks at scales 1 and 2. Tree: "SimpleSlider.xml".

#include "UI/Colors/CDynamicColor.h"
#include "UI/Colors/PaletteDataBytes.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/CSimpleSlider.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Views/CHIDInfo.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewColors.h"
#include "UI/Views/CViewCommand.h"
#include "UI/Views/CViewState.h"
#include "UI/Views/ViewImagesFixture.h"
#include "UI/Views/ViewTileRender.h"
#include "UI/Windows/WindowFixture.h"
#include "support/EditorParamFixture.h"
#include "support/ImageCompare.h"
#include "support/RecordingTarget.h"
#include "support/RecordingWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zel::test {
namespace {

// Pairs each tag with its factory and its attribute and event binder, for `SetUp` to register
// before the tree is loaded. The multi-change display's items are plain views, and `CViewCommand`
// and `CViewState` bind nothing beyond `CObject`. A class newly used by "SimpleSlider.xml" that no
// other table registers belongs here.
inline const CCreatorRecord kSliderClasses[] = {
    {CGlobalSettings::kTag, &CGlobalSettings::create, &CGlobalSettings::bindClass},
    {CImageSetObject::kTag, &CImageSetObject::create, &CImageSetObject::bindClass},
    {CMultiChangeDisplay::kTag, &CMultiChangeDisplay::create, &CMultiChangeDisplay::bindClass},
    {CRecordingTarget::kTag, &CRecordingTarget::create, &CRecordingTarget::bindClass},
    {CRecordingWindow::kTag, &CRecordingWindow::create, &CRecordingWindow::bindClass},
    {CSimpleSlider::kTag, &CSimpleSlider::create, &CSimpleSlider::bindClass},
    {CUIParamController::kTag, &CUIParamController::create, &CUIParamController::bindClass},
    {CView::kMultichangeDisplayItemTag, &CView::create, &CView::bindClass},
    {CViewCommand::kTag, &CViewCommand::create, &CObject::bindClass},
    {CViewState::kTag, &CViewState::create, &CObject::bindClass},
    {CDynamicColor::kTag, &CDynamicColor::create, &CDynamicColor::bindClass},
};

// One pixel as the lambdas below hand it to `shadeLayer`: a shade and its opacity, 255 being
// opaque.
struct CShadeAlpha {
    int32_t shade, alpha;
};

// A w x h block with a one-pixel darker rim, its origin at (ox, oy).
CImage* block(int32_t w, int32_t h, int32_t shade, int32_t ox, int32_t oy)
{
    auto* image = new CImage();
    image->addLayer(shadeLayer(
        0, w, h, 1.0,
        [=](int32_t x, int32_t y) {
            // The rim is 60 darker than the body, so a body of 200 gets a rim of 140 and the
            // track's 120 gets 60. A shade below 60 would make the rim negative.
            const bool rim = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            return CShadeAlpha{rim ? shade - 60 : shade, 255};
        },
        ox, oy));
    return image;
}

// An elliptical shadow of w x h that fades from its middle to nothing at its edge, with its origin
// at (ox, oy).
CImage* shadow(int32_t w, int32_t h, int32_t ox, int32_t oy)
{
    auto* image = new CImage();
    image->addLayer(shadeLayer(
        0, w, h, 1.0,
        [=](int32_t x, int32_t y) {
            // The distance from the middle of the image, scaled so that 1 lies on the ellipse
            // touching its sides. For 24 x 20 the pixel (12, 10) has d of about 0.065 and alpha
            // 149, while the corner (0, 0) has d of about 1.35 and would go negative without the
            // test for 1.
            const double d = std::hypot((x - (w - 1) / 2.0) / (w / 2.0), (y - (h - 1) / 2.0) / (h / 2.0));
            return CShadeAlpha{40, d >= 1.0 ? 0 : int32_t(160 * (1.0 - d))};
        },
        ox, oy));
    return image;
}

// The test set: "HSlider" a 20 x 16 handle (drawn from its centre), 8 x 6
// track ends (from their centres) and a 512 x 6 middle (from its left
// middle), a 24 x 20 shadow; "VSlider" the same turned for a vertical
// track, with the same handle.
CImageSet* sliderSet()
{
    // Both ranges hold their images in the same order: handle, brighter handle for dragging, track
    // start, middle, end, shadow. The vertical image is therefore the horizontal index plus 6, and
    // a new image has to go into both ranges at the same place.
    auto* set = new CImageSet();
    set->setImage(0, block(20, 16, 200, -10, -8));
    set->setImage(1, block(20, 16, 250, -10, -8));
    set->setImage(2, block(8, 6, 120, -4, -3));
    set->setImage(3, block(512, 6, 120, 0, -3));
    set->setImage(4, block(8, 6, 120, -4, -3));
    // The shadow is centred on the handle sideways but sits 2 lower: 20 high from -8, it has its
    // middle at +2.
    set->setImage(5, shadow(24, 20, -12, -8));
    set->setImage(6, block(20, 16, 200, -10, -8));
    set->setImage(7, block(20, 16, 250, -10, -8));
    set->setImage(8, block(6, 8, 120, -3, -4));
    set->setImage(9, block(6, 512, 120, -3, 0));
    set->setImage(10, block(6, 8, 120, -3, -4));
    set->setImage(11, shadow(24, 20, -12, -8));
    set->setRange(CString("HSlider"), 0, 5);
    set->setRange(CString("VSlider"), 6, 11);
    return set;
}

using Point = CSimpleSlider::CPoint;

// Loads the tree with a horizontal and a vertical slider and drives them through events. Values
// are written to and read from the parameter, not the slider, so a test sees what was really
// stored. Changes travel through queued work, which is why the helpers and tests call `drain`
// before they look at a result.
class SimpleSlider : public EditorParamTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kWindowClasses);
        registerMissingClasses(kSliderClasses);
        startupListItemTexts();
        EditorParamTest::SetUp();
        CObject* is = nullptr;
        // The image set has to stand at "shared::is.slider" before the tree is loaded, because the
        // sliders look up their images by that path while they initialise. It is added without its
        // init, which therefore follows by hand.
        ASSERT_OK(shared->addChild(&is, CString("core:object"), CString("is"), false));
        CObject* set = nullptr;
        ASSERT_OK(is->addChild(&set, CString(CImageSetObject::kTag), CString("slider"), false));
        ASSERT_OK(set->init());
        static_cast<CImageSetObject*>(set)->setImageSet(sliderSet());
        loadEditorTree("SimpleSlider.xml");
        drain();
        auto* palette = dynamic_cast<CDynamicPalette*>(ui->findObject(CString("ui.palette")));
        ASSERT_NE(palette, nullptr);
        ASSERT_OK(palette->applyPaletteData(paletteData({}, 2)));
        panel = dynamic_cast<CView*>(ui->findObject(CString("ui.panel")));
        slider = dynamic_cast<CSimpleSlider*>(ui->findObject(CString("ui.panel.slider")));
        vslider = dynamic_cast<CSimpleSlider*>(ui->findObject(CString("ui.panel.vslider")));
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(slider, nullptr);
        ASSERT_NE(vslider, nullptr);
        param = dynamic_cast<CUIParam*>(slider->findChild(CString("ui-param")));
        ASSERT_NE(param, nullptr);
        display = dynamic_cast<CMultiChangeDisplay*>(slider->findChild(CString("multichange-display")));
        ASSERT_NE(display, nullptr);
        // Loading the tree leaves lines of its own in these logs. They are emptied last, so that a
        // test finds just what it caused.
        trace().clear();
        clearSent();
    }
    void TearDown() override
    {
        // The reverse of `SetUp`: the list item texts were started before the base fixture and go
        // after it, so they outlast the tree.
        EditorParamTest::TearDown();
        shutdownListItemTexts();
    }

    CHIDInfo& hid() { return panel->getWindowSharedData()->getHIDInfo(); }
    void setValue(CSimpleSlider* s, double v)
    {
        // Goes through the parameter as a change from outside would. The `drain` lets the slider
        // hear of it, and without it a handle point read next could still be the old one.
        auto* p = dynamic_cast<CUIParam*>(s->findChild(CString("ui-param")));
        p->setNormValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(v));
        drain();
    }
    double value(CSimpleSlider* s = nullptr)
    {
        auto* p = dynamic_cast<CUIParam*>((s != nullptr ? s : slider)->findChild(CString("ui-param")));
        return p->getNormValue(0)[0];
    }
    void setScale(double scale)
    {
        // Also puts the backing factor back to 1. The layout has to run before any point is read,
        // since the placed rectangles depend on the scale.
        panel->getArea()->setScales(scale, 1.0);
        ASSERT_OK(panel->updateLayout());
    }
    void setBacking(double backing) { panel->getArea()->setScales(panel->getPixelScale(), backing); }
    // The view-relative handle point.
    CViewPoint handle(CSimpleSlider* s = nullptr) const
    {
        // Handle points are in window coordinates while mouse events carry view coordinates, so
        // the view's corner is taken off. At value 0.5 and scale 1 the window point (110, 32)
        // becomes (100, 12).
        const CSimpleSlider* v = s != nullptr ? s : slider;
        return CViewPoint{v->getHandlePoint().x - v->getPlacedRect().x, v->getHandlePoint().y - v->getPlacedRect().y};
    }
    CError* mouse(const char* event, double x, double y, std::initializer_list<const char*> flags = {})
    {
        // Sends an event to the horizontal slider, whichever one a test looks at. The position
        // counts for hit tests and hovering; the distance of a drag comes from `pointerAt`
        // instead, so a drag needs both.
        CAttrMap args;
        args.get("x").setDouble(x);
        args.get("y").setDouble(y);
        for (const char* flag : flags)
            args.get(flag).setBool(true);
        return slider->runEvent(CString(event), args);
    }
    // The pointer in points, where the drag tracker reads it.
    void pointerAt(double x, double y)
    {
        hid().eventX = hid().pointerX = x;
        hid().eventY = hid().pointerY = y;
    }
    // Tests compare this with a count taken after their own `setValue`, so entries made during the
    // set-up do not matter.
    size_t undoEntries() { return undoHistory(*base).size(); }

    CView* panel = nullptr;
    CSimpleSlider* slider = nullptr;
    CSimpleSlider* vslider = nullptr;
    CUIParam* param = nullptr;
    CMultiChangeDisplay* display = nullptr;
};

// Counts against the bindings of `CView` rather than fixed numbers, so attributes added to the
// view leave it passing. A second attribute or a new event on the slider itself has to be entered
// here.
TEST(SimpleSliderBinding, AddsTheShadowStyleToTheView)
{
    CClassInfo view;
    CView::bindClass(view);
    CClassInfo info;
    CSimpleSlider::bindClass(info);
    EXPECT_EQ(info.attrs.count(), view.attrs.count() + 1);
    EXPECT_NE(info.attrs.find(CString("ui-style-shadow-hidden")), nullptr);
    EXPECT_EQ(info.events.count(), view.events.count());
}

TEST_F(SimpleSlider, HandleAndTrackPointsFollowTheImageSet)
{
    // Horizontal: 200 x 24 at (10, 20), handle 20 x 16, travel 180, track
    // ends 8 wide. Vertical: 24 x 200 at (240, 20), travel 184.
    struct Case {
        const char* what;
        bool vertical;
        double scale;
        double v;
        Point handle, start, middle, end;
    };
    // The handle's centre starts half a handle inside the view and moves by value times travel: 10
    // + 10 + 0.5 * 180 = 110 across, 20 + 8 + 0.5 * 184 = 120 down, with value 0 at the top. The
    // end points lie half a track end inside the view (10 + 4 and 210 - 4), while the middle piece
    // starts at the very edge. At scale 2 all of these double.
    const Case cases[] = {
        {"h 0", false, 1, 0.0, {20, 32}, {14, 32}, {10, 32}, {206, 32}},
        {"h 0.5", false, 1, 0.5, {110, 32}, {14, 32}, {10, 32}, {206, 32}},
        {"h 1", false, 1, 1.0, {200, 32}, {14, 32}, {10, 32}, {206, 32}},
        {"h 0.5 at scale 2", false, 2, 0.5, {220, 64}, {28, 64}, {20, 64}, {412, 64}},
        {"v 0", true, 1, 0.0, {252, 28}, {252, 24}, {252, 20}, {252, 216}},
        {"v 0.5", true, 1, 0.5, {252, 120}, {252, 24}, {252, 20}, {252, 216}},
        {"v 1", true, 1, 1.0, {252, 212}, {252, 24}, {252, 20}, {252, 216}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set for each case, because the vertical cases follow one at scale 2 and expect scale 1
        // again.
        setScale(c.scale);
        CSimpleSlider* s = c.vertical ? vslider : slider;
        setValue(s, c.v);
        ASSERT_NEAR(s->getValue(), c.v, 1e-9);
        EXPECT_EQ(s->getTravel(), (c.vertical ? 184.0 : 180.0) * c.scale);
        EXPECT_EQ(s->getHandlePoint(), c.handle);
        EXPECT_EQ(s->getTrackPoint(0), c.start);
        EXPECT_EQ(s->getTrackPoint(1), c.middle);
        EXPECT_EQ(s->getTrackPoint(2), c.end);
    }
}

TEST_F(SimpleSlider, HitBoxIsFourTenthsOfTheHandleEachWay)
{
    setValue(slider, 0.5);
    const CViewPoint h = handle();
    ASSERT_EQ(h.x, 100.0);
    ASSERT_EQ(h.y, 12.0);
    struct Case {
        double dx, dy;
        bool hit;
    };
    // For the 20 x 16 handle the reach is 0.4 * 20 = 8 sideways and 0.4 * 16 = 6.4 up and down,
    // with the border itself still a hit.
    const Case cases[] = {{0, 0, true},   {8, 0, true},    {-8, 0, true},   {8.5, 0, false},
                          {0, 6.4, true}, {0, -6.4, true}, {0, 6.6, false}, {-8.5, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(slider->hitsHandle(h.x + c.dx, h.y + c.dy), c.hit) << c.dx << ", " << c.dy;

    // A press on the track beside the handle does nothing.
    const size_t entries = undoEntries();
    // The press is 50 points right of the handle's centre. The move that follows shifts the
    // pointer by 10 points, which in a drag would add a full 1.0, so an unchanged value shows that
    // no drag had begun.
    pointerAt(150, 30);
    ASSERT_OK(mouse("mouse-press", 150, 12));
    EXPECT_FALSE(slider->isDragging());
    pointerAt(160, 30);
    ASSERT_OK(mouse("mouse-move", 160, 12));
    ASSERT_OK(mouse("mouse-release", 160, 12));
    drain();
    EXPECT_NEAR(value(), 0.5, 1e-9);
    EXPECT_EQ(undoEntries(), entries);
}

TEST_F(SimpleSlider, DragMovesATenthPerPointAtEveryBackingFactor)
{
    struct Case {
        const char* what;
        double backing;
        double dx;
        bool shift;
        double expected;
    };
    auto* settings = dynamic_cast<CGlobalSettings*>(ui->findObject(CString("ui.global-settings")));
    ASSERT_NE(settings, nullptr);
    // The value changes by 0.1 per point of pointer travel, so 2 points give 0.2 whatever the
    // backing factor, as the pointer is already in points. The Shift case takes its factor from
    // the tree's settings and follows them if they change.
    const Case cases[] = {
        {"right 2 points", 1, 2, false, 0.2},
        {"right 2 points, backing 2", 2, 2, false, 0.2},
        {"left 1 point", 1, -1, false, -0.1},
        {"right 2 points with Shift", 1, 2, true, 0.2 * settings->shiftFactor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setBacking(c.backing);
        setValue(slider, 0.5);
        const size_t entries = undoEntries();
        // Read after `setValue`, since the press has to land on the handle where it is now.
        const CViewPoint h = handle();
        pointerAt(100, 100);
        ASSERT_OK(mouse("mouse-press", h.x, h.y));
        EXPECT_TRUE(slider->isDragging());
        // The way is split into two moves so that the undo check means something: both have to end
        // up in one entry. The event position stays at the old handle point throughout, which
        // shows that the pointer alone moves the value.
        for (int i = 0; i < 2; ++i) {
            pointerAt(hid().pointerX + c.dx / 2, 100);
            ASSERT_OK(
                mouse("mouse-move", h.x, h.y,
                      c.shift ? std::initializer_list<const char*>{"is-shift"} : std::initializer_list<const char*>{}));
        }
        ASSERT_OK(mouse("mouse-release", h.x, h.y));
        EXPECT_FALSE(slider->isDragging());
        drain();
        EXPECT_NEAR(value() - 0.5, c.expected, 1e-6);
        EXPECT_EQ(undoEntries(), entries + 1) << "one drag, one undo entry";
    }
}

TEST_F(SimpleSlider, ReleaseRecomputesTheHoverWhereTheHandleWasGrabbed)
{
    setValue(slider, 0.2);
    const CViewPoint h = handle();
    pointerAt(100, 100);
    // Grabbed 5 points right of the handle's centre.
    ASSERT_OK(mouse("mouse-press", h.x + 5, h.y));
    // Three points to the right add 0.3, taking the value from 0.2 to 0.5.
    pointerAt(103, 100);
    // The offset downwards is what keeps this point off the handle. The handle moves to x 100 in
    // the view and the event's x is 46 + 50 = 96, within the reach of 8, but 30 points down is far
    // beyond 6.4.
    ASSERT_OK(mouse("mouse-move", h.x + 50, h.y + 30));
    EXPECT_FALSE(slider->isHovered()) << "the move's point is off the handle";
    ASSERT_OK(mouse("mouse-release", h.x + 50, h.y + 30));
    drain();
    EXPECT_NEAR(value(), 0.5, 1e-6);
    // The release point is the same one that missed during the move. The hover is judged at the
    // grabbed spot instead, 5 points from the centre and so inside the hit box.
    EXPECT_TRUE(slider->isHovered()) << "the cursor is put back on the moved handle";
    // The handle moved from window x 56 to 110; grabbed 5 right of it.
    auto* window = dynamic_cast<CRecordingWindow*>(panel->findChild(CString("window-renderer")));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->lastNumber("move-mouse-cursor", "x"), 115.0);
    EXPECT_EQ(window->lastNumber("move-mouse-cursor", "y"), 32.0);
    ASSERT_OK(slider->runEvent(CString("mouse-exit")));
    EXPECT_FALSE(slider->isHovered());
}

TEST_F(SimpleSlider, DoubleClickResetsWithoutADragAndTheWheelStepsAnywhere)
{
    setValue(slider, 0.9);
    const size_t entries = undoEntries();
    const CViewPoint h = handle();
    // The reset is complete with the press: it makes its own undo entry and starts no drag, so no
    // release follows.
    ASSERT_OK(mouse("mouse-press", h.x, h.y, {"is-double-click"}));
    EXPECT_FALSE(slider->isDragging());
    drain();
    EXPECT_NEAR(value(), param->getNormDefaultValue(0), 1e-9);
    EXPECT_EQ(undoEntries(), entries + 1);

    // A wheel step on the track, away from the handle: 0.2 per unit at
    // precision 0.
    const double before = value();
    // Built by hand because `mouse` has no "delta". The y of 2 is 10 points above the handle's
    // centre at 12, so the position misses the handle wherever the default value has put it. Half
    // a unit of wheel then gives 0.5 * 0.2 = 0.1.
    CAttrMap args;
    args.get("x").setDouble(190);
    args.get("y").setDouble(2);
    args.get("delta").setDouble(0.5);
    ASSERT_OK(slider->runEvent(CString("mouse-wheel"), args));
    drain();
    EXPECT_NEAR(value() - before, 0.1, 1e-6);
}

TEST_F(SimpleSlider, AltShowsTheMultiChangeDisplayUntilTheRelease)
{
    setValue(slider, 0.5);
    const CViewPoint h = handle();
    pointerAt(100, 100);
    ASSERT_OK(mouse("mouse-press", h.x, h.y, {"is-alt"}));
    EXPECT_TRUE(display->isShown());
    // The display and the controller's multi-change mode are checked together, as they have to
    // start with the press and end with the release as a pair.
    EXPECT_TRUE(slider->getController()->isMultiChangeActive());
    ASSERT_OK(mouse("mouse-release", h.x, h.y));
    EXPECT_FALSE(display->isShown());
    EXPECT_FALSE(slider->getController()->isMultiChangeActive());

    // Without Alt the display stays hidden.
    ASSERT_OK(mouse("mouse-press", h.x, h.y));
    EXPECT_FALSE(display->isShown());
    ASSERT_OK(mouse("mouse-release", h.x, h.y));

    // A parameter with one value for all groups ignores Alt.
    ASSERT_OK(param->setAttribute(CString("bridge"), CString("ui.names-bridge")));
    drain();
    ASSERT_OK(mouse("mouse-press", h.x, h.y, {"is-alt"}));
    EXPECT_FALSE(display->isShown());
    ASSERT_OK(mouse("mouse-release", h.x, h.y));
}

TEST_F(SimpleSlider, TheMouseHandlersRunNoAttachedCommands)
{
    setValue(slider, 0.5);
    const CViewPoint h = handle();
    pointerAt(100, 100);
    ASSERT_OK(mouse("mouse-press", h.x, h.y));
    ASSERT_OK(mouse("mouse-move", h.x, h.y));
    ASSERT_OK(mouse("mouse-release", h.x, h.y));
    ASSERT_OK(mouse("mouse-wheel", h.x, h.y));
    ASSERT_OK(slider->runEvent(CString("mouse-exit")));
    drain();
    // Other lines may appear in the trace, so the test rules out just the one that a command
    // attached to the slider would leave. The `drain` before it brings out commands that were
    // merely queued.
    for (const std::string& line : trace())
        EXPECT_EQ(line.find("target.select"), std::string::npos) << line;
}

TEST_F(SimpleSlider, RepaintsOnlyForARealChangeAndKeepsItsColourTable)
{
    setValue(slider, 0.5);
    CTestTile tile(0, 0, 300, 260);
    // Preparing takes two steps: the view queues its layers, then the shared data works the queue
    // off. Both run here once so that the colours exist before the table is noted.
    ASSERT_TRUE(slider->prepareLayers(tile.context));
    panel->getWindowSharedData()->prepareQueuedLayers(0);
    CViewColors* colors = slider->getColors();
    ASSERT_NE(colors, nullptr);
    colors->resolve();
    // The address is kept for comparison: colours resolved anew would be published as another
    // table.
    const CViewColors::CResolved* table = colors->getResolved();
    ASSERT_NE(table, nullptr);

    // Setting the value has marked the view for repainting, so the mark is removed before the
    // update with an unchanged value is tried.
    slider->clearDirty();
    ASSERT_OK(slider->onUIParamUpdate(param, 0, 1));
    EXPECT_FALSE(slider->isWholeViewDirty()) << "the same value repaints nothing";

    // A hundred value changes with a preparation each resolve no colour
    // anew: the table stays the one published before.
    for (int i = 0; i < 100; ++i) {
        // The values run 0.0, 0.1 up to 0.9 and start over, and the first follows 0.5, so no pass
        // repeats the value before it and each one is a real change.
        setValue(slider, (i % 10) / 10.0);
        ASSERT_TRUE(slider->prepareLayers(tile.context));
        panel->getWindowSharedData()->prepareQueuedLayers(0);
    }
    EXPECT_TRUE(slider->isWholeViewDirty());
    EXPECT_EQ(colors->getResolved(), table);
}

TEST_F(SimpleSlider, StyleActivationAndCompactSize)
{
    // The style from the data holds past init.
    EXPECT_TRUE(vslider->isShadowHidden());
    EXPECT_FALSE(slider->isShadowHidden());
    slider->clearDirty();
    ASSERT_OK(slider->setAttribute(CString("ui-style-shadow-hidden"), CString("true")));
    EXPECT_TRUE(slider->isShadowHidden());
    EXPECT_TRUE(slider->isWholeViewDirty());

    // The compact size is that of the handle image, 20 x 16, in unscaled points. Measuring again
    // at scale 2 still has to give 20, not 40.
    EXPECT_EQ(slider->getAttrDouble(CString("compact-width")), 20.0);
    EXPECT_EQ(slider->getAttrDouble(CString("compact-height")), 16.0);
    setScale(2);
    ASSERT_OK(slider->measureContent());
    EXPECT_EQ(slider->getAttrDouble(CString("compact-width")), 20.0);

    slider->onUIParamDeactivated(param);
    EXPECT_TRUE(slider->isDisabled());
    slider->onUIParamActivated(param);
    EXPECT_FALSE(slider->isDisabled());
    // The view's own "is-disabled" outlasts the parameter: activating the parameter lifts the
    // disabling that its deactivation caused, but not this one. The slider goes on intercepting
    // while disabled.
    ASSERT_OK(slider->setAttribute(CString("is-disabled"), CString("true")));
    slider->onUIParamActivated(param);
    EXPECT_TRUE(slider->isDisabled());
    EXPECT_TRUE(slider->isIntercepting());
}

TEST_F(SimpleSlider, WithoutItsControllerInitialisationFails)
{
    CObject* made = nullptr;
    // The image set is given so that the controller is the one thing named as missing. The message
    // holds the relative path, the full path and the place of the lookup.
    CError* err = create(panel, CSimpleSlider::kTag, "bare", {{"image-set", "shared::is.slider"}}, &made);
    const std::string at = "ui.panel.bare";
    EXPECT_ERROR(err, "Unable to find object '.ui-param-controller' ('" + at + ".ui-param-controller') at " + at + ".");
}

// The goldens: the horizontal slider at 0, 0.5 and 1, hovered and while
// dragged (image 1, no shadow), the vertical one at 0.5.
class SimpleSliderPicture : public SimpleSlider, public ::testing::WithParamInterface<int> {};

TEST_P(SimpleSliderPicture, Looks)
{
    // Serves as the layout scale and as the ending of the golden's name, as in
    // "simple-slider-h50-x2".
    const int scale = GetParam();
    setScale(scale);
    struct Case {
        const char* name;
        bool vertical;
        double v;
        bool hovered, dragging;
    };
    // `hovered` and `dragging` work through `mouse`, which reaches the horizontal slider alone, so
    // a vertical case has to leave both false.
    const Case cases[] = {
        {"h0", false, 0.0, false, false},   {"h50", false, 0.5, false, false}, {"h100", false, 1.0, false, false},
        {"hover", false, 0.5, true, false}, {"drag", false, 0.5, false, true}, {"v50", true, 0.5, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSimpleSlider* s = c.vertical ? vslider : slider;
        setValue(s, c.v);
        const CViewPoint h = handle(s);
        if (c.hovered) {
            ASSERT_OK(mouse("mouse-move", h.x, h.y));
        }
        if (c.dragging) {
            pointerAt(100, 100);
            // A press without a move gives the dragged look while the value, and so the handle's
            // place, stays at 0.5.
            ASSERT_OK(mouse("mouse-press", h.x, h.y));
        }
        const CViewRect r = s->getPlacedRect();
        // The tile covers exactly the slider's placed rectangle, 200 x 24 at scale 1 and 400 x 48
        // at scale 2. It is filled with a fixed colour first, so that the half-transparent shadow
        // always blends with the same ground.
        CTestTile tile(int32_t(r.x), int32_t(r.y), int32_t(r.width), int32_t(r.height));
        tile.fill(96, 104, 116);
        renderView(s, tile, panel->getWindowSharedData());
        EXPECT_TRUE(matchesGoldenImage(std::string("simple-slider-") + c.name + "-x" + std::to_string(scale),
                                       pixelView(tile.bitmap)));
        // The cases share one tree, so the drag and the hover are ended before the next picture;
        // otherwise the hover would show in the drag picture.
        if (c.dragging) {
            ASSERT_OK(mouse("mouse-release", h.x, h.y));
        }
        if (c.hovered) {
            ASSERT_OK(slider->runEvent(CString("mouse-exit")));
        }
    }
}

// Each scale compares six pictures, so another scale here needs six more goldens.
INSTANTIATE_TEST_SUITE_P(Scales, SimpleSliderPicture, ::testing::Values(1, 2));

} // namespace
} // namespace zel::test
