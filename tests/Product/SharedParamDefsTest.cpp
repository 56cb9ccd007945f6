// The product's parameter definitions as start-up builds them: the creator
// tables of the product registered, "SharedData.xml" loaded into a shared
// object, and every "audio:param" of it a definition whose init succeeded,
// with the records the product data declares.
//
// The two coloration modes read their state names from the built-in mode
// lists "AppDataLocal_verevuro-presets" and "AppDataLocal_satfn-presets".
// Where the build does not embed them (yet), the test provides lists of the
// same preset names, written out byte by byte from the list layout.

#include "Audio/CAudioParamConverter.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CAppData.h"
#include "Core/CClassRegistry.h"
#include "Core/CObject.h"
#include "Core/CResourceDirectory.h"
#include "Core/CWriteSeqBuffer.h"
#include "ProductResources.h"
#include "ZdrProduct.h"

#include "support/LogCapture.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace zel;

namespace {

using Strings = std::vector<std::string>;

const Strings kHarmonicsModes = {"ZLMT:Very Hard", "ZLMT:Hard", "ZLMT:Soft", "ZLMT:Very Soft", "ZLMT:Clean"};
const Strings kSaturationModes = {"ZLFN:Classic", "ZLFN:Crisp",  "ZLFN:Hard",   "ZLFN:Magic Dust", "ZLFN:Soft",
                                  "ZLFN:Solid",   "ZLFN:Tube 1", "ZLFN:Tube 2", "ZLFN:Warm"};

void put(std::string& out, const void* p, size_t n)
{
    out.append(static_cast<const char*>(p), n);
}
void putU32(std::string& out, uint32_t v)
{
    put(out, &v, 4);
}
void putString(std::string& out, const std::string& s)
{
    putU32(out, uint32_t(s.size()));
    out += s;
}

// A built-in resource blob ([u32 size][bytes]) holding an "alst" block: one
// bank with an empty name whose presets carry the given names (each with one
// "mode-name" entry).
std::string modeListBlob(const Strings& presetNames)
{
    std::string list;
    putU32(list, 1);
    putString(list, "");
    putU32(list, uint32_t(presetNames.size()));
    for (const std::string& name : presetNames) {
        putString(list, name);
        putU32(list, 1);
        putString(list, "mode-name");
        putU32(list, 0);
    }
    CWriteSeqBuffer out;
    EXPECT_OK(out.writeCompressedData(CBuffer(list.data(), uint32_t(list.size())), CAppData::kTypePresetList));
    CBuffer block;
    out.detachData(block);
    std::string blob;
    putU32(blob, block.size());
    put(blob, block.data(), block.size());
    return blob;
}

void registerProductClassesOnce()
{
    static const bool done = [] {
        for (const CCreatorRecord* const* t = productDefinition().creatorTables; *t != nullptr; ++t)
            CError::logAndRelease(CClassRegistry::instance().registerCreators(*t));
        return true;
    }();
    (void)done;
}

void collectDefinitions(CObject* object, std::vector<CObject*>& out)
{
    if (object->getTag() == "audio:param")
        out.push_back(object);
    for (int32_t i = 0; i < object->getChildCount(); ++i)
        collectDefinitions(object->getChild(i), out);
}

class SharedParamDefs : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerProductClassesOnce();
        CResourceDirectory::registerDirectory(zelProductResources);
        // The mode lists, unless the build embeds them.
        blobs_ = {modeListBlob(kHarmonicsModes), modeListBlob(kSaturationModes)};
        const char* names[] = {"AppDataLocal_verevuro-presets", "AppDataLocal_satfn-presets"};
        for (size_t i = 0; i < 2; ++i)
            if (CResourceDirectory::find(names[i]) == nullptr)
                lists_.push_back({reinterpret_cast<const uint8_t*>(blobs_[i].data()), names[i]});
        lists_.push_back({nullptr, nullptr});
        CResourceDirectory::registerDirectory(lists_.data());

        previous_ = CObject::getSharedObject();
        shared = CObject::createPlain();
        shared->makeRoot(nullptr);
        CObject::setSharedObject(shared);
    }
    void TearDown() override
    {
        CObject::setSharedObject(previous_);
        CObject::destroy(shared);
        CResourceDirectory::shutdown();
    }

    CError* load()
    {
        const CResourceBlob* blob = CResourceDirectory::find("SharedData.xml");
        if (blob == nullptr)
            return CError::add(nullptr, ZEL_HERE, CString::empty(), "SharedData.xml is not built in");
        return CObject::loadCompiledData(shared, "SharedData.xml", blob->data, blob->size, true, true);
    }

    const CAudioParamInfo& info(const char* path)
    {
        auto* def = dynamic_cast<CAudioParamDef*>(shared->findObject(CString(path)));
        EXPECT_NE(def, nullptr) << path;
        static const CAudioParamInfo empty;
        return def != nullptr ? def->getInfo() : empty;
    }

    static Strings names(const CStringArray& list)
    {
        Strings out;
        for (const CString& s : list)
            out.push_back(s.toStdString());
        return out;
    }

    test::LogCapture log;
    CObject* shared = nullptr;

private:
    CObject* previous_ = nullptr;
    std::vector<std::string> blobs_;
    std::vector<CResourceEntry> lists_;
};

TEST_F(SharedParamDefs, EveryDefinitionInitialises)
{
    CError* err = load();
    ASSERT_EQ(err, nullptr) << test::errorText(err);

    std::vector<CObject*> defs;
    collectDefinitions(shared, defs);
    EXPECT_EQ(defs.size(), 170u);
    for (CObject* object : defs) {
        SCOPED_TRACE(object->getFullName().toStdString());
        auto* def = dynamic_cast<CAudioParamDef*>(object);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->getStage(), CObject::kStageLoaded);
        const CAudioParamInfo& record = def->getInfo();
        EXPECT_EQ(record.fullName, object->getFullName());
        EXPECT_EQ(record.converters.count(), record.elementSize);
        EXPECT_GE(record.getDefaultValues().groupCount(), 1);
        for (int32_t k = 0; k < record.elementSize; ++k)
            EXPECT_NE(record.maxValues[k], record.minValues[k]);
    }
}

TEST_F(SharedParamDefs, RecordsOfTheEqualizer)
{
    CError* err = load();
    ASSERT_EQ(err, nullptr) << test::errorText(err);

    const CAudioParamInfo& gain = info("shared::audio.modMain.modZDR33.eq-params.gain");
    EXPECT_DOUBLE_EQ(gain.minValues[0], 0.7079457843841379);
    EXPECT_DOUBLE_EQ(gain.maxValues[0], 2.8183829312644537);
    EXPECT_TRUE(gain.storable && gain.global);
    EXPECT_EQ(gain.getDefaultValues().value(0, 0, 0), 1.0);

    const CAudioParamInfo& mode = info("shared::audio.modMain.modZDR33.eq-params.mode");
    EXPECT_EQ(names(mode.stateNames), (Strings{"Off", "Peaking", "Lo-shelf", "Hi-shelf"}));
    EXPECT_EQ(names(mode.stateShortNames), (Strings{"Off", "Peaking", "Lo-shlf", "Hi-shlf"}));
    const CAudioParamStorage& modes = mode.getDefaultValues();
    ASSERT_EQ(modes.elementCount(0), 3);
    EXPECT_EQ(modes.value(0, 0, 0), 2);
    EXPECT_EQ(modes.value(0, 1, 0), 1);
    EXPECT_EQ(modes.value(0, 2, 0), 3);

    const CAudioParamStorage& freqs = info("shared::audio.modMain.modZDR33.eq-params.freq").getDefaultValues();
    ASSERT_EQ(freqs.elementCount(0), 3);
    EXPECT_EQ(freqs.value(0, 2, 0), 4900);

    const CAudioParamInfo& ratio = info("shared::audio.modMain.modZDR33.verevuro-params.ratio-a");
    EXPECT_DOUBLE_EQ(ratio.minValues[0], 0.02);
    EXPECT_DOUBLE_EQ(ratio.maxValues[0], 0.999);
    EXPECT_NEAR(ratio.getDefaultValues().value(0, 0, 0), 1 / 1.05, 1e-15);

    const CAudioParamInfo& rms = info("shared::audio.modMain.modZDR33.satfn-params.rms-time");
    EXPECT_NEAR(rms.minValues[0], 0.0001, 1e-18);
    EXPECT_NEAR(rms.maxValues[0], 0.4, 1e-15);
    EXPECT_NEAR(rms.getDefaultValues().value(0, 0, 0), 0.0346, 1e-15);

    const CAudioParamInfo& modeName = info("shared::audio.modMain.modZDR33.verevuro-params.mode-name");
    EXPECT_EQ(modeName.dataType, ParamDataType::kString);
    const CAudioParamStorage& text = modeName.getDefaultValues();
    EXPECT_EQ(text.dataItems().getString(text.itemId(0, 0)), CString("Default"));
}

// The coloration modes take their states from the built-in mode lists.
TEST_F(SharedParamDefs, ColorationModesReadTheModeLists)
{
    CError* err = load();
    ASSERT_EQ(err, nullptr) << test::errorText(err);

    const CAudioParamInfo& harmonics = info("shared::audio.modMain.modZDR33.verevuro");
    EXPECT_EQ(names(harmonics.stateNames), (Strings{"Very Hard", "Hard", "Soft", "Very Soft", "Clean"}));
    EXPECT_EQ(harmonics.getDefaultValues().value(0, 0, 0), 3);
    EXPECT_EQ(harmonics.converters[0]->valueToText(harmonics, 0, nullptr, ParamTextMode::kNormal, 3),
              CString("Very Soft"));
    EXPECT_EQ(harmonics.registryName, CString("plugin.param-registry-verevuro"));

    const CAudioParamInfo& saturation = info("shared::audio.modMain.modZDR33.satfn-mode");
    EXPECT_EQ(names(saturation.stateNames), (Strings{"Classic", "Crisp", "Hard", "Magic Dust", "Soft", "Solid",
                                                      "Tube 1", "Tube 2", "Warm"}));
    EXPECT_EQ(saturation.maxValues[0], 14);
    EXPECT_EQ(saturation.getDefaultValues().value(0, 0, 0), 7);
    EXPECT_EQ(saturation.converters[0]->valueToText(saturation, 0, nullptr, ParamTextMode::kNormal, 7),
              CString("Tube 2"));
    // the range allows 15 states; those beyond the list are reserved
    EXPECT_EQ(saturation.converters[0]->valueToText(saturation, 0, nullptr, ParamTextMode::kShort, 12),
              CString("Rsv"));
}

} // namespace
