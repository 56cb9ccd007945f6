// The preset records the build compiles from product/presets and embeds in
// the built-in resource directory: their unpacked sizes, and their content
// checked by its properties against the parameter definitions of the
// product's shared tree (the sources themselves are the readable reference;
// PresetToolTest.cpp checks that the records are what they compile to).

#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamStateList.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Params/CAudioParamValueBytes.h"
#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBank.h"
#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CCompressedBlock.h"
#include "Core/CMemoryReader.h"

#include "ProductSharedTree.h"
#include "support/PresetValueBytes.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

using Strings = std::vector<std::string>;

// Packs the first letter into the lowest byte, so "alst" becomes 0x74736C61. The string must hold
// at least four characters, as the loop reads four whatever its length. The cast through uint8_t
// keeps a char above 0x7F from being sign-extended over the higher bytes.
uint32_t idOf(const std::string& letters)
{
    uint32_t id = 0;
    for (size_t i = 0; i < 4; ++i)
        id |= uint32_t(uint8_t(letters[i])) << (8 * i);
    return id;
}

// Keeps the order in which the preset stores its values. A comparison with another list therefore
// checks the order of the keys as well as which keys there are.
Strings keysOf(const CAudioPreset& preset)
{
    Strings keys;
    for (const CAudioPresetValues::CEntry stored : preset.values)
        keys.push_back(stored.key().toStdString());
    return keys;
}

// The part of a preset name after the registry's identifier and ":".
std::string shownName(const CAudioPreset& preset)
{
    // "ZLIO:Stereo" gives "Stereo". For a name without a colon, find returns npos and npos + 1
    // wraps to 0, so the whole name comes back.
    const std::string name = preset.name.toStdString();
    return name.substr(name.find(':') + 1);
}

// Fixture that pairs the embedded records with the parameter definitions of the shared tree.
// content and readList turn a resource into bytes or a bank list; decode, expectDeclaredAndInRange
// and holdsDefaults then judge single entries against the definition of the name stored in them.
class PresetRecords : public ProductSharedTree {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests start only after
    // load() has succeeded.
    void SetUp() override
    {
        ProductSharedTree::SetUp();
        ASSERT_OK(load());
    }

    // The unpacked content of a built-in record.
    static CBuffer content(const char* resource, const char* id)
    {
        // Stays empty when the resource is not found. The checks here are EXPECT and not ASSERT
        // because a function that returns a value cannot use the fatal macros; hence also the
        // separate null test before the blob is read.
        CBuffer out;
        const CResourceBlob* blob = CResourceDirectory::find(resource);
        EXPECT_NE(blob, nullptr) << resource;
        if (blob != nullptr) {
            CMemoryReader in(blob->data, blob->size);
            EXPECT_OK(in.readCompressedData(out, idOf(id)));
        }
        return out;
    }

    // Returns void so that it can use ASSERT. Such a failure leaves only this function, so callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE; without that they would go on to bank(0) of a list
    // not known to hold a bank.
    static void readList(const char* resource, CAudioPresetBankList& list)
    {
        const CBuffer bytes = content(resource, "alst");
        CMemoryReader in(bytes.data(), bytes.size());
        ASSERT_OK(list.read(in));
        EXPECT_EQ(in.getRemaining(), 0);
        ASSERT_EQ(list.count(), 1);
        EXPECT_TRUE(list.bank(0)->name.isEmpty());
    }

    // An entry's definition name and its values, read with the layout of
    // that definition (or one float component when the product does not
    // declare it).
    const CAudioParamDef* decode(const CBuffer& bytes, std::string& definitionName, CAudioParamStorage& values)
    {
        // The order of the steps matters: the name comes first in the bytes, the name selects the
        // definition, and the definition gives the layout that load needs to interpret the rest.
        CMemoryReader in(bytes.data(), bytes.size());
        CString name;
        EXPECT_OK(in.readString(name));
        definitionName = name.toStdString();
        const CAudioParamDef* def = definition(name);
        // The fallback layout is a guess that the bytes must confirm: load has to succeed and
        // nothing may remain afterwards, otherwise the entry is reported.
        values.resetLayout(def != nullptr ? def->getInfo().getLayout()
                                          : CAudioParamLayout{1, ParamDataType::kFloat, false, false});
        EXPECT_OK(values.load(in));
        EXPECT_EQ(in.getRemaining(), 0);
        // Null when the product does not declare the name. That is no failure by itself; the
        // callers decide whether it is allowed.
        return def;
    }

    // Every entry of the preset names a definition "<hierarchy>.<key>" (all
    // but the keys listed as undeclared) and holds values inside its range.
    void expectDeclaredAndInRange(const CAudioPreset& preset, const std::string& hierarchy,
                                  const std::set<std::string>& undeclared = {})
    {
        for (const CAudioPresetValues::CEntry stored : preset.values) {
            const std::string key = stored.key().toStdString();
            SCOPED_TRACE(preset.name.toStdString() + ": " + key);
            std::string name;
            CAudioParamStorage values;
            const CAudioParamDef* def = decode(bytesOf(stored), name, values);
            EXPECT_EQ(name, hierarchy + "." + key);
            // Compares two truths, so it fails in both directions: for an unlisted key without a
            // definition, and for a listed key that the product has since come to declare. Only
            // keys the preset stores are looked at, so a listed key may be absent from it.
            EXPECT_EQ(def == nullptr, undeclared.count(key) == 1);
            if (def != nullptr)
                expectInRange(def->getInfo(), values);
        }
    }

    // Checks every component of every element in every group against the limits of that component.
    // Parameters that are not float only have to hold a group.
    static void expectInRange(const CAudioParamInfo& info, const CAudioParamStorage& values)
    {
        // Without a group the loops below would run zero times and the entry would pass unchecked.
        ASSERT_GE(values.groupCount(), 1);
        if (!info.isFloat())
            return;
        for (int32_t g = 0; g < values.groupCount(); ++g)
            for (int32_t e = 0; e < values.elementCount(g); ++e)
                for (int32_t k = 0; k < info.elementSize; ++k) {
                    const double v = values.value(g, e, k);
                    // Taking the smaller and the larger of the two limits lets the check work for
                    // a definition whose minimum is above its maximum.
                    EXPECT_GE(v, std::min(info.minValues[k], info.maxValues[k]));
                    EXPECT_LE(v, std::max(info.minValues[k], info.maxValues[k]));
                }
    }

    // Whether an entry holds exactly what the definition of that name would
    // store for its defaults.
    ::testing::AssertionResult holdsDefaults(const CBuffer& bytes)
    {
        // An entry without a definition counts as a failure here, since there are no defaults to
        // compare it with. Callers that meet undeclared keys have to leave them out first.
        std::string name;
        CAudioParamStorage values;
        const CAudioParamDef* def = decode(bytes, name, values);
        if (def == nullptr)
            return ::testing::AssertionFailure() << "no definition " << name;
        CBuffer expected;
        // Encodes the defaults under the definition's full name and compares bytes. Equality
        // therefore covers the name, the number of elements and the exact values, with no
        // tolerance for rounding.
        EXPECT_OK(CAudioParamValueBytes::write(expected, def->getInfo().fullName, def->getInfo().getDefaultValues()));
        if (!(expected == bytes))
            return ::testing::AssertionFailure() << name << " holds other values than its defaults";
        return ::testing::AssertionSuccess();
    }

    // A missing key is recorded as a failure and yields an empty buffer, so the test carries on
    // and can report further keys.
    static CBuffer entry(const CAudioPreset& preset, const char* key)
    {
        const std::optional<CBuffer> value = test::storedBytes(preset.values, CString(key));
        EXPECT_TRUE(value.has_value()) << key;
        return value.value_or(CBuffer());
    }
};

TEST_F(PresetRecords, BuiltInRecordsUnpackToTheirSizes)
{
    // Sizes are those after unpacking, so they depend on the content of a record and not on how
    // well it compresses. A change to a source that alters the length of its record has to be
    // followed here.
    struct Record {
        const char* resource;
        const char* id;
        uint32_t size;
    };
    const Record records[] = {
        {"FactoryROM.cbf", "abnk", 19218},
        {"AppDataGlobal_routing-presets-sys", "alst", 21549},
        {"AppDataLocal_verevuro-presets", "alst", 6399},
        {"AppDataLocal_satfn-presets", "alst", 8834},
        {"AppDataLocal_uicolor-name", "dstr", 8},
        // Generated from product/colors/Colors.xml: 15 schemes of 180 colours.
        {"AppDataGlobal_uicolor-presets", "alst", 150475},
        {"AppDataLocal_uicolor-palette", "adat", 9814},
    };
    for (const Record& r : records) {
        SCOPED_TRACE(r.resource);
        EXPECT_EQ(content(r.resource, r.id).size(), r.size);
    }
    // The eight bytes expected above are a four-byte length, 4, and the four letters of the text.
    const CBuffer name = content("AppDataLocal_uicolor-name", "dstr");
    CMemoryReader in(name.data(), name.size());
    CString text;
    ASSERT_OK(in.readString(text));
    EXPECT_EQ(text, CString("Gray"));
}

TEST_F(PresetRecords, FactoryBankHoldsEightPresetsOfTheMasterKeys)
{
    CAudioPresetBank bank;
    ASSERT_OK(bank.readResource("FactoryROM.cbf"));
    EXPECT_EQ(bank.name, CString("Bank"));
    ASSERT_EQ(bank.count(), 8);
    // Listed in the byte order of the stored keys, because the comparison below is sensitive to
    // order. "group-names" comes before "grouping" since '-' sorts before 'i'.
    const Strings keys = {"bypass-enable",
                          "groupsel",
                          "instance-name",
                          "io-params.channel-group-solo",
                          "io-params.group-names",
                          "io-params.grouping",
                          "io-params.in-channel-names",
                          "io-params.in-routing",
                          "io-params.out-routing",
                          "io-params.show-all-channels",
                          "modZDR33.eq-params.bw",
                          "modZDR33.eq-params.freq",
                          "modZDR33.eq-params.gain",
                          "modZDR33.eq-params.mode",
                          "modZDR33.eq-params.prevmode",
                          "modZDR33.outgain",
                          "oversampling",
                          "preset-name"};
    // What every preset leaves at the definitions' defaults.
    const char* atDefaults[] = {"bypass-enable",
                                "groupsel",
                                "instance-name",
                                "io-params.channel-group-solo",
                                "io-params.group-names",
                                "io-params.grouping",
                                "io-params.in-channel-names",
                                "io-params.in-routing",
                                "io-params.out-routing",
                                "io-params.show-all-channels",
                                "modZDR33.eq-params.prevmode"};
    // Lives outside the loop so that it collects the names of the whole bank; insert reports a
    // name that is already there.
    std::set<std::string> names;
    for (int32_t p = 0; p < bank.count(); ++p) {
        const CAudioPreset& preset = *bank.preset(p);
        SCOPED_TRACE(preset.name.toStdString());
        // rfind with position 0 can match only at the start, so this tests for a prefix without
        // searching the rest of the name.
        EXPECT_EQ(preset.name.toStdString().rfind("v03a:", 0), 0u);
        EXPECT_TRUE(names.insert(preset.name.toStdString()).second) << "a second preset of this name";
        EXPECT_EQ(keysOf(preset), keys);
        expectDeclaredAndInRange(preset, "audio.modMain");
        for (const char* key : atDefaults)
            EXPECT_TRUE(holdsDefaults(entry(preset, key))) << key;

        // preset-name: the name shown to the user
        std::string defName;
        CAudioParamStorage text;
        decode(entry(preset, "preset-name"), defName, text);
        // The element holds the id of an item and not the text itself; the text is looked up in
        // the items that were loaded into the same storage.
        EXPECT_EQ(text.dataItems().getString(text.itemId(0, 0)).toStdString(), shownName(preset));
        // three bands in every band parameter
        for (const char* key : {"modZDR33.eq-params.mode", "modZDR33.eq-params.freq", "modZDR33.eq-params.bw",
                                "modZDR33.eq-params.gain"}) {
            CAudioParamStorage band;
            decode(entry(preset, key), defName, band);
            EXPECT_EQ(band.groupCount(), 1) << key;
            EXPECT_EQ(band.elementCount(0), 3) << key;
        }
    }

    // "Default" is the state of a new instance: the definitions' defaults,
    // with the one default band gain written out for each band.
    const CAudioPreset& first = *bank.preset(0);
    EXPECT_EQ(first.name, CString("v03a:Default"));
    for (const CAudioPresetValues::CEntry stored : first.values) {
        // holdsDefaults would refuse this entry even with every gain at its default, as the
        // definition stores one element and the preset three. The values are compared one by one
        // further down instead.
        if (stored.key() == CString("modZDR33.eq-params.gain"))
            continue;
        // This includes preset-name. As the loop above requires it to match the shown name, the
        // definition's own default has to be "Default" too.
        EXPECT_TRUE(holdsDefaults(bytesOf(stored))) << stored.key().toStdString();
    }
    std::string defName;
    CAudioParamStorage gains;
    decode(entry(first, "modZDR33.eq-params.gain"), defName, gains);
    for (int32_t band = 0; band < 3; ++band)
        EXPECT_EQ(gains.value(0, band, 0), 1.0);
}

TEST_F(PresetRecords, RoutingPresetsKeepTheUndeclaredRoutingOfOtherLayouts)
{
    CAudioPresetBankList list;
    ASSERT_NO_FATAL_FAILURE(readList("AppDataGlobal_routing-presets-sys", list));
    const CAudioPresetBank& bank = *list.bank(0);
    ASSERT_EQ(bank.count(), 15);
    // Filled in the order of the bank, so the comparison after the loop also fixes the order in
    // which these presets appear.
    Strings refused;
    for (int32_t p = 0; p < bank.count(); ++p) {
        const CAudioPreset& preset = *bank.preset(p);
        EXPECT_EQ(preset.name.toStdString().rfind("ZLIO:", 0), 0u);
        // These three keys have no definition in this product. They are still decoded, as one
        // float component, and must be used up to the last byte.
        expectDeclaredAndInRange(preset, "audio.modMain.io-params", {"ms-pairs", "sidechain", "sidechain-mute"});
        if (!CAudioPreset::checkRouting(preset.values, false, false))
            refused.push_back(shownName(preset));
        // With both flags set no preset may be refused, which shows that the refusals collected
        // above come from the flags and not from broken routing values.
        EXPECT_TRUE(CAudioPreset::checkRouting(preset.values, true, true));
    }
    // Mid/side pairs and side-chain routing need what this layout lacks.
    EXPECT_EQ(refused, (Strings{"Mid-Side Stereo", "Mid-Side Linked", "Stereo Side-Chain", "Mono Side-Chain"}));

    // The first preset restores the routing defaults but for the group
    // names and the channel meters.
    const CAudioPreset& stereo = *bank.preset(0);
    EXPECT_EQ(stereo.name, CString("ZLIO:Stereo"));
    for (const CAudioPresetValues::CEntry stored : stereo.values) {
        const std::string key = stored.key().toStdString();
        // Has no definition, so holdsDefaults could only fail on it. No other undeclared key is
        // skipped, so the test also fails if this preset starts to store one.
        if (key == "ms-pairs")
            continue;
        const bool changed = key == "group-names" || key == "show-all-channels";
        // Works in both directions: the two changed keys must differ from their defaults and all
        // others must equal them. The conversion to bool uses the result as a plain truth value,
        // so that a negative answer is not a test failure in itself.
        EXPECT_EQ(bool(holdsDefaults(bytesOf(stored))), !changed) << key;
    }
}

TEST_F(PresetRecords, ModeListsStoreTheirRegistrysParametersAndNameTheStates)
{
    struct ModeList {
        const char* resource;
        const char* params;    // the registry's hierarchy in the shared tree
        const char* modeParam; // the parameter whose states the presets are
        int32_t count;
    };
    const ModeList lists[] = {
        {"AppDataLocal_verevuro-presets", "audio.modMain.modZDR33.verevuro-params", "audio.modMain.modZDR33.verevuro",
         5},
        {"AppDataLocal_satfn-presets", "audio.modMain.modZDR33.satfn-params", "audio.modMain.modZDR33.satfn-mode", 9},
    };
    for (const ModeList& l : lists) {
        SCOPED_TRACE(l.resource);
        CAudioPresetBankList list;
        ASSERT_NO_FATAL_FAILURE(readList(l.resource, list));
        const CAudioPresetBank& bank = *list.bank(0);
        ASSERT_EQ(bank.count(), l.count);

        // Collects only direct children tagged as parameters; whatever lies deeper in the registry
        // is not part of the expected keys.
        Strings registryKeys;
        const CObject* params = shared->findObject(CString(l.params));
        ASSERT_NE(params, nullptr);
        for (int32_t i = 0; i < params->getChildCount(); ++i)
            if (params->getChild(i)->getTag() == "audio:param")
                registryKeys.push_back(params->getChild(i)->getName().toStdString());
        // The children come in the order of the tree while the presets store their keys sorted, so
        // the lists can be compared only after this.
        std::sort(registryKeys.begin(), registryKeys.end());

        const CAudioParamDef* mode = definition(CString(l.modeParam));
        ASSERT_NE(mode, nullptr);
        // Ties the two together by index: preset p stands for state p. The equal counts also keep
        // stateNames[p] in the loop within its range.
        ASSERT_EQ(mode->getInfo().stateNames.count(), l.count);
        for (int32_t p = 0; p < bank.count(); ++p) {
            const CAudioPreset& preset = *bank.preset(p);
            // Equality means that a preset neither leaves out a parameter of the registry nor adds
            // one.
            EXPECT_EQ(keysOf(preset), registryKeys);
            expectDeclaredAndInRange(preset, l.params);
            EXPECT_EQ(mode->getInfo().stateNames[p].toStdString(), shownName(preset));
        }
    }

    // Harmonics state 0 sets the first ratio to 0.672569 and the make-up
    // gain to 1.36313 (about +2.69 dB).
    CAudioPresetBankList harmonics;
    ASSERT_NO_FATAL_FAILURE(readList("AppDataLocal_verevuro-presets", harmonics));
    const CAudioPreset& veryHard = *harmonics.bank(0)->preset(0);
    std::string defName;
    CAudioParamStorage ratio;
    CAudioParamStorage makeup;
    decode(entry(veryHard, "ratio-a"), defName, ratio);
    decode(entry(veryHard, "makeup-gain"), defName, makeup);
    // An exact comparison with a double: a ratio that had been rounded to single precision on its
    // way would not match 0.672569.
    EXPECT_EQ(ratio.value(0, 0, 0), 0.672569);
    // 20 * log10(1.36313) is about 2.6908, so the tolerance of 0.005 covers the rounding of 2.69
    // to two decimals.
    EXPECT_NEAR(20 * std::log10(makeup.value(0, 0, 0)), 2.69, 0.005);
}

} // namespace
