// The colour picker's golden at scales 1 and 2: "Panel" chosen and a point
// picked on a red hue, every view of the window drawn in tree order into
// one tile. Exact bytes: nothing here depends on a system library.

#include "ColorPickerFixture.h"
#include "UI/Views/ViewTileRender.h"
#include "support/ImageCompare.h"
#include "support/TestTile.h"

#include <gtest/gtest.h>

#include <string>

namespace zel::test {
namespace {

class ColorPickerPicture : public ColorPickerTest, public ::testing::WithParamInterface<int> {
protected:
    // The view and the views below it, parents first, siblings in order.
    void renderTree(CView* view, CTestTile& tile)
    {
        if (!view->isEffectivelyVisible())
            return;
        renderView(view, tile, editor->getWindowSharedData());
        for (CObject* child : view->getChildren())
            if (auto* childView = dynamic_cast<CView*>(child))
                renderTree(childView, tile);
    }
};

TEST_P(ColorPickerPicture, Looks)
{
    const int s = GetParam();
    setScale(s);
    chooseColor("Panel");
    tick();
    press(spec(), 12, 0);
    release();
    press(grad(), 160, 64);
    release();
    tick();
    ASSERT_EQ(title(), "bf4848");
    ASSERT_OK(editor->updateLayout());
    const CViewRect r = editor->getPlacedRect();
    CTestTile tile(int32_t(r.x), int32_t(r.y), int32_t(r.width), int32_t(r.height));
    tile.fill(40, 44, 52);
    renderTree(editor, tile);
    EXPECT_TRUE(matchesGoldenImage("color-picker-x" + std::to_string(s), pixelView(tile.bitmap)));
}

INSTANTIATE_TEST_SUITE_P(Scales, ColorPickerPicture, ::testing::Values(1, 2));

} // namespace
} // namespace zel::test
