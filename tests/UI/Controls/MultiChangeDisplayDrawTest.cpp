// The multi-change display as the product's template makes it: the panel
// with three group items over the knob stand-in, laid out by the layout and
// drawn at scales 1 and 2. Tree: "KnobCompanions.xml".

#include "KnobCompanionsFixture.h"
#include "UI/Views/CHIDInfo.h"
#include "support/ImageCompare.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zel::test {
namespace {

constexpr uint8_t kGround[3] = {24, 28, 36};

class MultiChangeDisplayPicture : public KnobCompanionsTest, public ::testing::WithParamInterface<int> {};

TEST_P(MultiChangeDisplayPicture, PanelWithThreeGroups)
{
    const int scale = GetParam();
    setScale(scale);
    // The knob well inside the window, so the panel is centred over it.
    ASSERT_OK(knob->setAttribute(CString("outer-border"), CString("l76 t56")));
    auto* display =
        makeFromTemplate<CMultiChangeDisplay>("ui:multichange-display", "multichange-display", {{"opacity", "1"}});
    ASSERT_NE(display, nullptr);
    auto* controller = dynamic_cast<CUIParamController*>(knob->findChild(CString("ui-param-controller")));
    ASSERT_NE(controller, nullptr);
    CHIDInfo& hid = windowData->getHIDInfo();
    hid.eventX = hid.pointerX = 100;
    hid.eventY = hid.pointerY = 100;
    controller->beginDrag(CUIParamController::Mode::Shift, 0, 1, nullptr, false, false);
    ASSERT_OK(display->show(true));
    CStringArray groups;
    for (const char* item : {"Low;1", "Mid;2", "High;3"})
        groups.add(item);
    auto* list = dynamic_cast<CValueList*>(display->findChild(CString("active-audio-groups")));
    ASSERT_NE(list, nullptr);
    ASSERT_OK(list->setValues(groups));
    ASSERT_OK(display->updateItems());
    controller->endDrag();
    // The paint's layout places the moved panel and its items.
    ASSERT_OK(main->updateLayout());

    const CViewRect panel = display->getPlacedRect();
    const CViewRect owner = knob->getPlacedRect();
    EXPECT_NEAR(panel.x - owner.x, std::round((owner.width - panel.width) / 2), 1.0) << "centred over the knob";
    EXPECT_EQ(panel.y - owner.y, -50.0 * scale);
    CTestTile tile(int32_t(panel.x), int32_t(panel.y), int32_t(panel.width), int32_t(panel.height));
    tile.fill(kGround[0], kGround[1], kGround[2]);
    const std::function<void(CObject*)> renderTree = [&](CObject* object) {
        if (auto* v = dynamic_cast<CView*>(object))
            render(v, tile);
        for (CObject* child : object->getChildren())
            renderTree(child);
    };
    renderTree(display);
    EXPECT_EQ(log.texts, std::vector<std::string>{});
    EXPECT_TRUE(matchesGoldenImage("multichange-display-x" + std::to_string(scale), pixelView(tile.bitmap),
                                   CImageTolerance{.channel = 2, .maxDifferingShare = 0.001}));
}

INSTANTIATE_TEST_SUITE_P(Scales, MultiChangeDisplayPicture, ::testing::Values(1, 2));

} // namespace
} // namespace zel::test
