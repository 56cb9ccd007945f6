// Scroller bars mirroring their view's range into UI parameters: the tree
// "ScrollerParams.xml" over the editor parameter fixture (the gain of
// groups 1-3 as normalised values).

#include "UI/Controls/CScrollerBar.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/ViewTileRender.h"
#include "UI/Windows/WindowFixture.h"
#include "support/EditorParamFixture.h"

#include <string>

namespace zel::test {
namespace {

inline const CCreatorRecord kScrollerParamClasses[] = {
    {CScrollerBar::kTag, &CScrollerBar::create, &CScrollerBar::bindClass},
};

class ScrollerBarParamTest : public EditorParamTest {
protected:
    using Var = CViewArea::Var;

    void SetUp() override
    {
        registerMissingClasses(kWindowClasses);
        registerMissingClasses(kScrollerParamClasses);
        startupListItemTexts();
        EditorParamTest::SetUp();
        loadEditorTree("ScrollerParams.xml");
        drain();
        for (const char* holder : {"holder", "holder-2"}) {
            CScrollerBar* b = bar(holder);
            ASSERT_NE(b, nullptr) << holder;
            placeView(b, CViewRect{0, 0, 200, 10});
        }
    }
    void TearDown() override
    {
        EditorParamTest::TearDown();
        shutdownListItemTexts();
    }

    CView* view(const std::string& name) const
    {
        return dynamic_cast<CView*>(ui->findObject(CString(("ui.scroll-view." + name).c_str())));
    }
    CScrollerBar* bar(const std::string& holder) const { return dynamic_cast<CScrollerBar*>(view(holder + ".bar")); }
    static CUIParam* param(CScrollerBar* b, const char* name)
    {
        return dynamic_cast<CUIParam*>(b->findChild(CString(name)));
    }
    static double norm(CUIParam* p) { return p->getNormValue(0, CUIParam::kCurrentGroup).v[0]; }
    static void setNorm(CUIParam* p, double v) { p->setNormValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(v)); }
    double value(const char* list, Var var) const { return view(list)->getArea()->value(var); }
};

TEST_F(ScrollerBarParamTest, BothParametersFollowTheBarAndDriveTheView)
{
    CScrollerBar* b = bar("holder");
    CUIParam* offset = param(b, "ui-param-offset");
    CUIParam* ratio = param(b, "ui-param-ratio");
    ASSERT_NE(offset, nullptr);
    ASSERT_NE(ratio, nullptr);
    ASSERT_TRUE(b->isUIParamActive());

    // The bar's own changes reach the view and the parameters.
    ASSERT_OK(b->setRatio(CScrollerBar::ResizeMode::KeepStart, true, 0.5));
    ASSERT_OK(b->setOffset(true, true, 0.3));
    drain();
    EXPECT_NEAR(value("list", Var::scrollRatioX), 0.5, 1e-9);
    EXPECT_NEAR(value("list", Var::scrollOffsetX), 0.3, 1e-9);
    EXPECT_NEAR(norm(ratio), 0.5, 1e-6);
    EXPECT_NEAR(norm(offset), 0.3, 1e-6);
    // Still where the bar put it after the parameters' echo.
    EXPECT_NEAR(b->getThumb().getOffset(), 0.3, 1e-9);

    // Changes of single elements are not the bar's business; a whole update
    // brings both values to the view and the bar.
    setNorm(ratio, 0.25);
    setNorm(offset, 0.7);
    drain();
    EXPECT_NEAR(value("list", Var::scrollOffsetX), 0.3, 1e-9);
    ASSERT_OK(b->applyParamUpdate(CUIParamUpdate{}));
    EXPECT_NEAR(value("list", Var::scrollRatioX), 0.25, 1e-6);
    EXPECT_NEAR(value("list", Var::scrollOffsetX), 0.7, 1e-6);
    EXPECT_NEAR(b->getThumb().getRatio(), 0.25, 1e-6);
    EXPECT_NEAR(b->getThumb().getOffset(), 0.7, 1e-6);
}

TEST_F(ScrollerBarParamTest, WithoutARatioParameterTheBarScrollsAloneAndLeavesTheOffsetParameter)
{
    CScrollerBar* b = bar("holder-2");
    CUIParam* offset = param(b, "ui-param-offset");
    ASSERT_NE(offset, nullptr);
    EXPECT_FALSE(b->isDisabledInTree());
    const double before = norm(offset);

    ASSERT_OK(b->setRatio(CScrollerBar::ResizeMode::KeepStart, true, 0.5));
    ASSERT_OK(b->setOffset(true, true, 0.4));
    drain();
    EXPECT_NEAR(value("list-2", Var::scrollOffsetX), 0.4, 1e-9);
    EXPECT_DOUBLE_EQ(norm(offset), before);

    // Nor does the bar follow the offset parameter.
    setNorm(offset, before > 0.5 ? 0.1 : 0.9);
    drain();
    EXPECT_NEAR(value("list-2", Var::scrollOffsetX), 0.4, 1e-9);
    EXPECT_NEAR(b->getThumb().getOffset(), 0.4, 1e-9);
}

// A bar moved to another view brings the range its parameters hold to that
// view: ratio and offset, then the bar follows the view.
TEST_F(ScrollerBarParamTest, ABarMovedToAnotherViewGivesItTheParametersRange)
{
    CScrollerBar* b = bar("holder");
    setNorm(param(b, "ui-param-ratio"), 0.25);
    setNorm(param(b, "ui-param-offset"), 0.7);
    drain();
    ASSERT_EQ(value("list-2", Var::scrollRatioX), 1.0);
    ASSERT_OK(view("holder")->setAttribute(CString("scrolled-view"), CString("ui.scroll-view.list-2")));
    ASSERT_OK(b->syncFromScrolledView());
    EXPECT_NEAR(value("list-2", Var::scrollRatioX), 0.25, 1e-6);
    EXPECT_NEAR(value("list-2", Var::scrollOffsetX), 0.7, 1e-6);
    EXPECT_NEAR(b->getThumb().getRatio(), 0.25, 1e-6);
    EXPECT_NEAR(b->getThumb().getOffset(), 0.7, 1e-6);
}

} // namespace
} // namespace zel::test
