// The colour picker on the product's palette (generated from
// product/colors/Colors.xml, its parameter on the raw "plugin.blob"):
// dragging the hue strip while "Panel" is edited changes its tone at the
// tick rate, stores the palette, repaints the window, and leaves one undo
// entry however many ticks and drags follow each other.

#include "ColorPickerFixture.h"
#include "Core/CResourceDirectory.h"
#include "ProductResources.h"
#include "support/AudioParamAccess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zel::test {
namespace {

class ColorPickerOnProductPalette : public ColorPickerTest {
protected:
    void loadPalette() override
    {
        CResourceDirectory::registerDirectory(zelProductResources);
        ASSERT_OK(create(ui, "ui:param-bridge", "uicolor-palette-bridge",
                         {{"interface-client", "ui.interface-client"}, {"param", kBlob}}));
        drain();
        std::ifstream in(ZEL_PRODUCT_PALETTE_TREE, std::ios::binary);
        tree.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(tree.empty());
        ASSERT_OK(CObject::loadCompiledData(ui, CString("Palette.xml"), reinterpret_cast<const uint8_t*>(tree.data()),
                                            tree.size(), false, false));
    }
    std::vector<uint8_t> storedPalette()
    {
        const CBuffer* data = palette->getRegisteredUIParam(palette->getPaletteParamId())->getElementData(0, 0);
        return data != nullptr ? std::vector<uint8_t>(data->data(), data->data() + data->size())
                               : std::vector<uint8_t>();
    }
    std::string panelTone() { return color("Panel")->getAttrString(CString("tone")).toStdString(); }
    size_t undoEntries() { return undoHistory(*base).size(); }

    std::vector<char> tree;
};

TEST_F(ColorPickerOnProductPalette, DraggingTheHueStripEditsPanelAtTheTickRate)
{
    chooseColor("Panel");
    tick();
    ASSERT_EQ(nameOf(picker->editedColor()), "Panel");
    const size_t entries = undoEntries();
    std::vector<std::string> tones{panelTone()};
    press(spec(), 12, 10);
    for (double y : {40.0, 80.0, 120.0, 160.0}) {
        // Several moves between two ticks: the colour follows at the tick.
        moveTo(spec(), 12, y - 20);
        moveTo(spec(), 12, y);
        EXPECT_EQ(panelTone(), tones.back());
        const std::vector<uint8_t> stored = storedPalette();
        editor->clearDirty();
        tick();
        EXPECT_NE(panelTone(), tones.back()) << y;
        EXPECT_NE(storedPalette(), stored) << y;
        EXPECT_TRUE(editor->isWholeViewDirty()) << y;
        tones.push_back(panelTone());
    }
    release();
    EXPECT_EQ(undoEntries(), entries + 1) << ::testing::PrintToString(undoHistory(*base));
    // A second drag right after: its stores merge into the same entry.
    press(spec(), 12, 200);
    tick();
    release();
    EXPECT_NE(panelTone(), tones.back());
    EXPECT_EQ(undoEntries(), entries + 1) << ::testing::PrintToString(undoHistory(*base));
}

} // namespace
} // namespace zel::test
