// The colour picker behind a real window of the headless desktop: raw
// pointer events of the backend reach it through the window's hit test and
// dispatch, and its interval timer ticks on the window's renders. Tree:
// "ColorPickerInput.xml"; fixture: tests/UI/Windows/InputFixture.h (backing
// factor 2: one layout unit is one point, two pixels).

#include "ColorPickerFixture.h"
#include "UI/Windows/InputFixture.h"

#include <gtest/gtest.h>

namespace zel::test {
namespace {

class ColorPickerInput : public InputTest {
protected:
    const char* treeFile() const override { return "ColorPickerInput.xml"; }
    const char* mainWindowRoot() const override { return "ui.main"; }

    void SetUp() override
    {
        registerMissingClasses(kPickerClasses);
        InputTest::SetUp();
        loaded = loadTime();
        auto* palette = dynamic_cast<CDynamicPalette*>(root->findObject(CString("ui.palette")));
        ASSERT_NE(palette, nullptr);
        ASSERT_OK(palette->applyPaletteData(paletteData({}, 2)));
        picker = dynamic_cast<CColorPicker*>(v("picker"));
        ASSERT_NE(picker, nullptr);
        auto* list = dynamic_cast<CTextView*>(v("picker.color-selector.list"));
        ASSERT_NE(list, nullptr);
        list->getWrapper()->selectedParagraph = 0;
        ASSERT_OK(list->raiseEvent(CString(CTextView::kSelectedParagraphChangedEvent)));
        ASSERT_EQ(nameOf(picker->editedColor()), "Panel");
    }
    void TearDown() override
    {
        setLoadTime(loaded);
        InputTest::TearDown();
    }

    // The window renders once 0.065 s have passed: the picker's tick.
    void tick()
    {
        setLoadTime(loadTime() - uint64_t(0.066 * 1e9));
        ASSERT_OK(mainWindow->raiseEvent(CString("render")));
    }
    std::string title() { return v("picker.rows.edit-group-tone.readout")->getAttrString(CString("title")).toStdString(); }

    uint64_t loaded = 0;
    CColorPicker* picker = nullptr;
};

TEST_F(ColorPickerInput, WindowPointerEventsPickTheToneAtTheTick)
{
    CView* field = v("picker.color-editor.grad-frame.grad");
    ASSERT_NE(field, nullptr);
    press(at(field, 0, 0));
    EXPECT_TRUE(picker->isFieldDrag());
    tick();
    EXPECT_EQ(title(), "ffffff");
    // Dragged past the field's right edge and to its bottom.
    move(at(field, 300, 256));
    EXPECT_DOUBLE_EQ(picker->getSaturation(), 1.0);
    EXPECT_DOUBLE_EQ(picker->getValue(), 0.0);
    EXPECT_EQ(title(), "ffffff");
    tick();
    EXPECT_EQ(title(), "000000");
    EXPECT_EQ(picker->editedColor()->getAttrString(CString("tone")), "000000");
    // Released beside the window: the drag ends there.
    release(at(field, 500, 400));
    EXPECT_FALSE(picker->isFieldDrag());
    // A press on the strip's middle: cyan at full saturation and value.
    CView* strip = v("picker.color-editor.spec-frame.spec");
    press(at(strip, 12, 128));
    release(at(strip, 12, 128));
    press(at(field, 256, 0));
    release(at(field, 256, 0));
    tick();
    EXPECT_EQ(title(), "00ffff");
}

} // namespace
} // namespace zel::test
