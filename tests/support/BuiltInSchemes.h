#pragma once
// The product's built-in stored records, unpacked from the resource
// directory (the product's resources registered), and the colour schemes
// of its built-in preset list "AppDataGlobal_uicolor-presets", in order:
// the first is the default scheme.

#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBank.h"
#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CAppData.h"
#include "Core/CCompressedBlock.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceDirectory.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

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
            const auto value = preset.values.find(CString(key));
            EXPECT_TRUE(value.has_value()) << scheme.name << " " << key;
            if (!value)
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

} // namespace zel::test
