#pragma once
// The product's palette (generated from product/colors/Colors.xml) in the
// editor fixture: the compiled palette loaded under "ui" with its parameter
// bridge "ui.uicolor-palette-bridge" on the raw "plugin.blob", and the
// product's built-in colour records read from the resource directory.

#include "PaletteFixture.h"

#include "Core/CResourceDirectory.h"
#include "ProductResources.h"
#include "UI/Colors/CPaletteCache.h"
#include "support/BuiltInSchemes.h"

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {

class ProductPaletteTest : public EditorParamTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kColorClasses);
        registerMissingClasses(kListClasses);
        startupListItemTexts();
        EditorParamTest::SetUp();
        CResourceDirectory::registerDirectory(zelProductResources);
        ASSERT_OK(create(ui, "ui:param-bridge", "uicolor-palette-bridge",
                         {{"interface-client", "ui.interface-client"}, {"param", kBlob}}));
        drain();
        clearPaletteCache();
    }
    void TearDown() override
    {
        EditorParamTest::TearDown();
        shutdownListItemTexts();
    }

    // Loads the product's palette with `stored` as the palette parameter's
    // value.
    void load(CBuffer stored)
    {
        audioParam(kBlob)->setRaw(0, 0, stored, nullptr, nullptr, {});
        drain();
        std::ifstream in(ZEL_PRODUCT_PALETTE_TREE, std::ios::binary);
        tree_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(tree_.empty());
        log.clear();
        ASSERT_OK(CObject::loadCompiledData(ui, CString("Palette.xml"), reinterpret_cast<const uint8_t*>(tree_.data()),
                                            tree_.size(), false, false));
        palette = dynamic_cast<CDynamicPalette*>(ui->findChild(CString("palette")));
        ASSERT_NE(palette, nullptr);
    }
    void unload()
    {
        CObject::destroy(palette);
        palette = nullptr;
    }

    Rgb find(const std::string& name, int shade = 255)
    {
        return shadeOf(palette->findColor(CString::fromUtf8(name), 0.0), shade);
    }

    CDynamicPalette* palette = nullptr;

private:
    std::vector<char> tree_;
};

} // namespace zel::test
