// A view painted through its window holds the colours of the look it shows
// while its layers are prepared: layers that take their colours then (image
// layers tinted at preparation) show a state change in the same paint, not
// one paint later.

#include "UI/Colors/CDynamicColor.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Views/CViewState.h"
#include "UI/Windows/PaintFixture.h"

namespace zel::test {
namespace {

// A fill view that records the colour it holds when its layers are prepared.
class CColorProbe : public CFillView {
public:
    static CObject* create() { return new CColorProbe(); }
    bool prepareLayers(CTileContext& tile) override
    {
        preparedColor = getColor(0);
        return CFillView::prepareLayers(tile);
    }
    const CColor* preparedColor = nullptr;
};

const CCreatorRecord kColorProbeClasses[] = {
    {"test:color-probe", &CColorProbe::create, &CView::bindClass},
    {CDynamicColor::kTag, &CDynamicColor::create, &CDynamicColor::bindClass},
    {CViewState::kTag, &CViewState::create, &CViewState::bindClass},
};

class ColorStatePaintTest : public PaintTest {
protected:
    const char* treeFile() const override { return "ColorStatePaint.xml"; }
    void SetUp() override
    {
        registerMissingClasses(kColorProbeClasses);
        PaintTest::SetUp();
        probeView = dynamic_cast<CColorProbe*>(root->findObject(CString("ui.main-window.probe")));
        palette = dynamic_cast<CDynamicPalette*>(root->findObject(CString("ui.palette")));
        ASSERT_NE(probeView, nullptr);
        ASSERT_NE(palette, nullptr);
    }
    const CColor* color(const char* name) const { return palette->findColor(CString(name), 0.0); }

    CColorProbe* probeView = nullptr;
    CDynamicPalette* palette = nullptr;
};

TEST_F(ColorStatePaintTest, TheFirstPaintAfterAStateChangePreparesWithTheNewColours)
{
    ASSERT_NE(color("Probe_Active"), &palette->getFallbackColor());
    EXPECT_EQ(probeView->preparedColor, color("Probe"));

    // Each step: the state change, then the next paint the window runs.
    const struct {
        bool active;
        const char* expected;
    } steps[] = {{true, "Probe_Active"}, {false, "Probe"}, {true, "Probe_Active"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.expected);
        if (step.active)
            ASSERT_OK(probeView->setState(CString("active"), false));
        else
            ASSERT_OK(probeView->unsetState(CString("active"), false));
        probeView->invalidate();
        probeView->preparedColor = nullptr;
        tickAndPaint();
        EXPECT_EQ(probeView->preparedColor, color(step.expected));
    }
}

} // namespace
} // namespace zel::test
