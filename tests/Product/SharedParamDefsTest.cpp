// The product's parameter definitions as start-up builds them: the creator
// tables of the product registered, "SharedData.xml" loaded into a shared
// object, and every "audio:param" of it a definition whose init succeeded,
// with the records the product data declares.
//
// The two coloration modes read their state names from the built-in mode
// lists "AppDataLocal_verevuro-presets" and "AppDataLocal_satfn-presets",
// which the build compiles from product/presets and embeds.

#include "Audio/Params/CAudioParamConverter.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Core/CObject.h"

#include "ProductSharedTree.h"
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

// Walks the tree in pre-order: an object is tested before its children, and the starting object
// itself counts. The match is on the tag text alone, so the class of what was collected still has
// to be checked by the caller's cast. The pointers in `out` stay owned by the tree.
void collectDefinitions(CObject* object, std::vector<CObject*>& out)
{
    if (object->getTag() == "audio:param")
        out.push_back(object);
    for (int32_t i = 0; i < object->getChildCount(); ++i)
        collectDefinitions(object->getChild(i), out);
}

// Each test calls load() first and stops if it returns an error, because info() looks its paths up
// below `shared`, which has to hold the loaded data by then.
class SharedParamDefs : public test::ProductSharedTree {
protected:
    // A path that is missing or leads to another class records a failure naming the path. The
    // function then returns an empty record instead of dereferencing null. That record is static
    // because the result is a reference and has to outlive the call.
    const CAudioParamInfo& info(const char* path)
    {
        auto* def = dynamic_cast<CAudioParamDef*>(shared->findObject(CString(path)));
        EXPECT_NE(def, nullptr) << path;
        static const CAudioParamInfo empty;
        return def != nullptr ? def->getInfo() : empty;
    }

    // Converts to standard strings so that a whole list can be compared with a literal one, order
    // included, and printed on a mismatch.
    static Strings names(const CStringArray& list)
    {
        Strings out;
        for (const CString& s : list)
            out.push_back(s.toStdString());
        return out;
    }

    test::LogCapture log;
};

TEST_F(SharedParamDefs, EveryDefinitionInitialises)
{
    CError* err = load();
    ASSERT_EQ(err, nullptr) << test::errorText(err);

    std::vector<CObject*> defs;
    collectDefinitions(shared, defs);
    // An exact count, so adding or removing a definition in the product data means changing this
    // number too. It also keeps the loop below from passing on an empty list.
    EXPECT_EQ(defs.size(), 170u);
    for (CObject* object : defs) {
        SCOPED_TRACE(object->getFullName().toStdString());
        auto* def = dynamic_cast<CAudioParamDef*>(object);
        // An assertion, not an expectation: the lines below dereference `def`. A tagged object of
        // another class therefore ends the test at that object.
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->getStage(), CObject::kStageLoaded);
        const CAudioParamInfo& record = def->getInfo();
        EXPECT_EQ(record.fullName, object->getFullName());
        // One converter per component of an element. The loop over the limits below runs to the
        // same elementSize.
        EXPECT_EQ(record.converters.count(), record.elementSize);
        EXPECT_GE(record.getDefaultValues().groupCount(), 1);
        // Compares for inequality, not order: an empty range fails, while one whose maximum lies
        // below its minimum would pass.
        for (int32_t k = 0; k < record.elementSize; ++k)
            EXPECT_NE(record.maxValues[k], record.minValues[k]);
    }
}

TEST_F(SharedParamDefs, RecordsOfTheEqualizer)
{
    CError* err = load();
    ASSERT_EQ(err, nullptr) << test::errorText(err);

    // The limits are linear factors: 10^(-3/20) = 0.7079 and 10^(9/20) = 2.8184, so the gain runs
    // from -3 dB to +9 dB. The default of 1.0 is 0 dB.
    const CAudioParamInfo& gain = info("shared::audio.modMain.modZDR33.eq-params.gain");
    EXPECT_DOUBLE_EQ(gain.minValues[0], 0.7079457843841379);
    EXPECT_DOUBLE_EQ(gain.maxValues[0], 2.8183829312644537);
    EXPECT_TRUE(gain.storable && gain.global);
    EXPECT_EQ(gain.getDefaultValues().value(0, 0, 0), 1.0);

    // Values of this parameter are indices into the state names, so reordering the names changes
    // what a stored value means. The short names must keep the same order as the long ones.
    const CAudioParamInfo& mode = info("shared::audio.modMain.modZDR33.eq-params.mode");
    EXPECT_EQ(names(mode.stateNames), (Strings{"Off", "Peaking", "Lo-shelf", "Hi-shelf"}));
    EXPECT_EQ(names(mode.stateShortNames), (Strings{"Off", "Peaking", "Lo-shlf", "Hi-shlf"}));
    // The second index of value() runs over the elements of group 0, here three. The defaults 2, 1
    // and 3 select "Lo-shelf", "Peaking" and "Hi-shelf" in that order.
    const CAudioParamStorage& modes = mode.getDefaultValues();
    ASSERT_EQ(modes.elementCount(0), 3);
    EXPECT_EQ(modes.value(0, 0, 0), 2);
    EXPECT_EQ(modes.value(0, 1, 0), 1);
    EXPECT_EQ(modes.value(0, 2, 0), 3);

    // Has three elements like the modes above. The last one, 4900, shares index 2 with the
    // "Hi-shelf" default.
    const CAudioParamStorage& freqs = info("shared::audio.modMain.modZDR33.eq-params.freq").getDefaultValues();
    ASSERT_EQ(freqs.elementCount(0), 3);
    EXPECT_EQ(freqs.value(0, 2, 0), 4900);

    const CAudioParamInfo& ratio = info("shared::audio.modMain.modZDR33.verevuro-params.ratio-a");
    EXPECT_DOUBLE_EQ(ratio.minValues[0], 0.02);
    EXPECT_DOUBLE_EQ(ratio.maxValues[0], 0.999);
    // The default is a quotient, about 0.95238, that has no exact binary form, hence a tolerance
    // where whole-number defaults are compared exactly.
    EXPECT_NEAR(ratio.getDefaultValues().value(0, 0, 0), 1 / 1.05, 1e-15);

    const CAudioParamInfo& rms = info("shared::audio.modMain.modZDR33.satfn-params.rms-time");
    // The tolerance is absolute, so it is tightened for the small limit: 1e-18 at 0.0001 is a
    // relative error of 1e-14, whereas 1e-15 would allow a thousand times more.
    EXPECT_NEAR(rms.minValues[0], 0.0001, 1e-18);
    EXPECT_NEAR(rms.maxValues[0], 0.4, 1e-15);
    EXPECT_NEAR(rms.getDefaultValues().value(0, 0, 0), 0.0346, 1e-15);

    const CAudioParamInfo& modeName = info("shared::audio.modMain.modZDR33.verevuro-params.mode-name");
    EXPECT_EQ(modeName.dataType, ParamDataType::kString);
    // A string parameter's storage holds item ids instead of numbers. The id has to be resolved
    // through the dataItems() of the same storage before the text can be compared.
    const CAudioParamStorage& text = modeName.getDefaultValues();
    EXPECT_EQ(text.dataItems().getString(text.itemId(0, 0)), CString("Default"));
}

// The coloration modes take their states from the built-in mode lists.
TEST_F(SharedParamDefs, ColorationModesReadTheModeLists)
{
    CError* err = load();
    ASSERT_EQ(err, nullptr) << test::errorText(err);

    const CAudioParamInfo& harmonics = info("shared::audio.modMain.modZDR33.verevuro");
    // The order matters, as the default 3 is a position in this list: counting from 0, it lands on
    // "Very Soft". The converter has to give the same name for the value 3.
    EXPECT_EQ(names(harmonics.stateNames), (Strings{"Very Hard", "Hard", "Soft", "Very Soft", "Clean"}));
    EXPECT_EQ(harmonics.getDefaultValues().value(0, 0, 0), 3);
    EXPECT_EQ(harmonics.converters[0]->valueToText(harmonics, 0, nullptr, ParamTextMode::kNormal, 3),
              CString("Very Soft"));
    EXPECT_EQ(harmonics.registryName, CString("plugin.param-registry-verevuro"));

    const CAudioParamInfo& saturation = info("shared::audio.modMain.modZDR33.satfn-mode");
    EXPECT_EQ(names(saturation.stateNames),
              (Strings{"Classic", "Crisp", "Hard", "Magic Dust", "Soft", "Solid", "Tube 1", "Tube 2", "Warm"}));
    // The maximum is the highest state index, not the number of names: the nine names take 0 to 8,
    // and 9 to 14 have none. The default 7 is "Tube 2", so a name inserted before it would shift
    // what the default selects.
    EXPECT_EQ(saturation.maxValues[0], 14);
    EXPECT_EQ(saturation.getDefaultValues().value(0, 0, 0), 7);
    EXPECT_EQ(saturation.converters[0]->valueToText(saturation, 0, nullptr, ParamTextMode::kNormal, 7),
              CString("Tube 2"));
    // the range allows 15 states; those beyond the list are reserved
    EXPECT_EQ(saturation.converters[0]->valueToText(saturation, 0, nullptr, ParamTextMode::kShort, 12), CString("Rsv"));
}

} // namespace
