#pragma once
// The product's palette (generated from product/colors/Colors.xml) in the
// editor fixture: the compiled palette loaded under "ui" with its parameter
// bridge "ui.uicolor-palette-bridge" on the raw "plugin.blob", and the
// product's built-in colour records read from the resource directory.

#include "PaletteFixture.h"

#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBank.h"
#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CCompressedBlock.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceDirectory.h"
#include "ProductResources.h"
#include "UI/Colors/CPaletteCache.h"

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {

// A built-in record's unpacked content.
inline CBuffer builtInRecord(const char* resource, uint32_t type)
{
    CBuffer out;
    const CResourceBlob* blob = CResourceDirectory::find(resource);
    EXPECT_NE(blob, nullptr) << resource;
    if (blob != nullptr) {
        CMemoryReader in(blob->data, blob->size);
        EXPECT_OK(in.readCompressedData(out, type));
    }
    return out;
}

struct CScheme {
    std::string name;     // the preset's name ("ZLUS:Gray")
    std::string modeName; // its "mode-name"
    CBuffer palette;      // its "palette"
};

// The colour schemes of the built-in preset list "AppDataGlobal_uicolor-presets".
inline std::vector<CScheme> builtInSchemes()
{
    std::vector<CScheme> schemes;
    const CBuffer bytes = builtInRecord("AppDataGlobal_uicolor-presets", CAppData::kTypePresetList);
    CMemoryReader in(bytes.data(), bytes.size());
    CAudioPresetBankList list;
    EXPECT_OK(list.read(in));
    EXPECT_EQ(list.count(), 1);
    if (list.count() != 1)
        return schemes;
    const CAudioPresetBank& bank = *list.bank(0);
    for (int32_t p = 0; p < bank.count(); ++p) {
        const CAudioPreset& preset = *bank.preset(p);
        CScheme scheme;
        scheme.name = preset.name.toStdString();
        // value bytes: the definition's name, then the stored values
        auto values = [&](const char* key, ParamDataType type, CAudioParamStorage& storage) {
            const CBuffer* value = preset.values.lookup(CString(key));
            EXPECT_NE(value, nullptr) << scheme.name << " " << key;
            if (value == nullptr)
                return;
            CMemoryReader reader(value->data(), value->size());
            CString definition;
            EXPECT_OK(reader.readString(definition));
            storage.resetLayout(CAudioParamLayout{1, type, true, true});
            EXPECT_OK(storage.load(reader));
        };
        CAudioParamStorage mode;
        values("mode-name", ParamDataType::kString, mode);
        scheme.modeName = mode.dataItems().getString(mode.itemId(0, 0)).toStdString();
        CAudioParamStorage palette;
        values("palette", ParamDataType::kRaw, palette);
        scheme.palette = palette.dataItems().getRaw(palette.itemId(0, 0));
        schemes.push_back(std::move(scheme));
    }
    return schemes;
}

class ProductPaletteTest : public EditorParamTest {
protected:
    void SetUp() override
    {
        registerClassesOnce(kColorClasses);
        registerClassesOnce(kListClasses);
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
