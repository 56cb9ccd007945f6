// The UI-parameter controller under real mouse input: raw window events
// through the mouse dispatch of the headless desktop (backing factor 2)
// reach a control that hands them to its controller. Tree:
// "UIParamControllerInput.xml".

#include "UI/Controls/CUIParamController.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CUIParamUpdateHandler.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Windows/InputFixture.h"

#include <gtest/gtest.h>

namespace zel::test {
namespace {

// A value control reduced to its gestures: press begins a shift drag of
// element 0, each pointer move is one step, release ends it; a wheel turn
// is one wheel step of element 0.
class CDragControl : public CView, public CUIParamUpdateHandler {
public:
    static CObject* create() { return new CDragControl(); }

    CError* onMousePress(CAttrMap& args) override
    {
        if (CUIParamController* c = controller())
            c->beginDrag(CUIParamController::Mode::Shift, 0, 1, nullptr, false, false);
        return CView::onMousePress(args);
    }
    CError* onMouseMove(CAttrMap& args) override
    {
        CUIParamController* c = controller();
        if (c != nullptr && c->isGestureActive())
            c->applyDrag(args.readBool("is-shift"), false, true);
        return CView::onMouseMove(args);
    }
    CError* onMouseWheel(CAttrMap& args) override
    {
        if (CUIParamController* c = controller())
            c->applyWheel(0, 1, args.readBool("is-shift"), args.readDouble("delta"));
        return CView::onMouseWheel(args);
    }
    CError* onMouseRelease(CAttrMap& args) override
    {
        if (CUIParamController* c = controller())
            c->endDrag();
        return CView::onMouseRelease(args);
    }

private:
    CUIParamController* controller()
    {
        return dynamic_cast<CUIParamController*>(findChild(CString("ui-param-controller")));
    }
};

inline const CCreatorRecord kDragClasses[] = {
    {"test:drag-control", &CDragControl::create, &CView::bindClass},
    {CGlobalSettings::kTag, &CGlobalSettings::create, &CGlobalSettings::bindClass},
    {CUIParamController::kTag, &CUIParamController::create, &CUIParamController::bindClass},
    {CUIParam::kTag, &CUIParam::create, &CUIParam::bindClass},
};

class UIParamControllerInput : public InputTest {
protected:
    const char* treeFile() const override { return "UIParamControllerInput.xml"; }

    void SetUp() override
    {
        registerMissingClasses(kDragClasses);
        InputTest::SetUp();
        fader = v("fader");
        ASSERT_NE(fader, nullptr);
        param = dynamic_cast<CUIParam*>(fader->findChild(CString("ui-param")));
        ASSERT_NE(param, nullptr);
        ASSERT_TRUE(param->isActive());
    }
    double value() { return param->getNormValue(0)[0]; }

    CView* fader = nullptr;
    CUIParam* param = nullptr;
};

// Four points up at a backing factor of 2 (eight pixels) raise the value
// by 0.20, as at a factor of 1; the cursor is hidden while the drag runs
// and shown again at the release.
TEST_F(UIParamControllerInput, APressedDragMovesTheValueWithTheCursorHidden)
{
    const double start = value();
    const CUIPoint p = at(fader, 10, 20);
    move(p);
    press(p);
    for (int i = 1; i <= 4; ++i)
        move(CUIPoint{p.x, p.y - i});
    EXPECT_NEAR(value() - start, 0.20, 1e-4);
    EXPECT_GT(desktop.ui.cursorHideDepth(), 0);
    release(CUIPoint{p.x, p.y - 4});
    EXPECT_EQ(desktop.ui.cursorHideDepth(), 0);
    EXPECT_NEAR(value() - start, 0.20, 1e-4);
}

// A drag that reaches the wrap margin at the top of the work area: the
// cursor jumps to the bottom, the next motion goes on from there and the
// value keeps rising by the travel alone, not by the jump. The release puts
// the cursor back where the drag started.
TEST_F(UIParamControllerInput, ADragGoesOnAcrossTheCursorWrap)
{
    const double start = value();
    // One point below the fader's top: global y 101, the margin ends at 95.
    CUIPoint pointer = at(fader, 10, 1);
    const CUIPoint pressed = pointer;
    move(pointer);
    press(pointer);
    const size_t warpsBefore = desktop.ui.warps().size();
    size_t warpsSeen = warpsBefore;
    for (int i = 0; i < 9; ++i) {
        pointer.y -= 1;
        move(pointer);
        // The system reports the next motion from where the cursor went.
        if (desktop.ui.warps().size() > warpsSeen) {
            warpsSeen = desktop.ui.warps().size();
            pointer = desktop.ui.warps().back();
        }
    }
    ASSERT_EQ(desktop.ui.warps().size(), warpsBefore + 1);
    EXPECT_GT(pointer.y, 900.0);
    EXPECT_NEAR(value() - start, 9 * 0.05, 1e-4);
    release(pointer);
    EXPECT_EQ(desktop.ui.cursorHideDepth(), 0);
    ASSERT_FALSE(desktop.ui.warps().empty());
    EXPECT_NEAR(desktop.ui.warps().back().y, pressed.y, 1e-6);
}

// Shift through the real dispatch: the same four points of travel move the
// value by 1/1.5 of the plain drag, and a held Shift scales a wheel step
// likewise (the simple-attribute parameter keeps four decimals). Wheel
// steps on the fader follow the turn's direction and stop at the ends.
TEST_F(UIParamControllerInput, ShiftFinesDragsAndWheelStepsThroughTheDispatch)
{
    const CUIPoint p = at(fader, 10, 20);
    const struct {
        bool isShift;
        double dragged; // by four points up
        double wheeled; // by one turn up
    } cases[] = {{false, 0.20, 0.2}, {true, 0.20 / 1.5, 0.2 / 1.5}};
    for (const auto& c : cases) {
        param->setNormValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(0.5));
        mods.shift = c.isShift;
        move(p);
        press(p);
        for (int i = 1; i <= 4; ++i)
            move(CUIPoint{p.x, p.y - i});
        release(CUIPoint{p.x, p.y - 4});
        EXPECT_NEAR(value() - 0.5, c.dragged, 1e-4) << c.isShift;
        param->setNormValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(0.5));
        wheel(p, 1.0);
        // The simple-attribute parameter keeps four decimals.
        EXPECT_NEAR(value() - 0.5, c.wheeled, 1e-4) << c.isShift;
        wheel(p, -1.0);
        EXPECT_NEAR(value(), 0.5, 1e-4) << c.isShift;
    }
    mods.shift = false;
    for (int i = 0; i < 4; ++i)
        wheel(p, 1.0);
    EXPECT_NEAR(value(), 1.0, 1e-12);
    for (int i = 0; i < 7; ++i)
        wheel(p, -1.0);
    EXPECT_NEAR(value(), 0.0, 1e-12);
}

} // namespace
} // namespace zel::test
