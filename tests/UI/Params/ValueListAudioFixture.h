/*
 * Sets up an editor whose audio value lists have bridges, parameters and counts to read, and
 * offers helpers to build lists and to feed them. Set-up runs in a fixed order: classes are
 * registered, the base editor is made, the count provider is attached, the audio parameters are
 * defined, and then the tree whose bridges refer to them is loaded and its messages are drained.
 * Tests change counts through the provider and values through the bridges. Two small subclasses
 * serve as test doubles, one counting rebuilds and one giving fixed colour names.
 */
#pragma once
// The fixture of the audio value list tests: ListTest with the audio side's
// routing parameters as the product defines them ("plugin.modMain.io-params":
// in-channel-names, group-names, grouping, in-routing; and the oversampling
// parameter behind the product's "quality-bridge"), test parameters for
// mid/side pairs, side-chain sources and channel mutes of 16 channels,
// enumerations and a colour index per group, and the bridges of
// "ValueLists.xml". The interface base reads its counts from `provider`.
//
// Test kinds:
//   "test:counting-value-list-audio"  the audio value list, counting builds
//   "test:color-swatch"               a colour swatch list whose list 0
//                                     holds "red", "green" and "blue"

#include "ListFixture.h"
#include "UI/CListItemText.h"
#include "UI/Params/CDynListColorSwatch.h"
#include "UI/Params/CValueListAudio.h"
#include "support/FakeInterfaceDataProvider.h"
#include "support/LogCapture.h"

#include <string>
#include <vector>

namespace zel::test {

inline constexpr char kInChannelNames[] = "plugin.modMain.io-params.in-channel-names";
inline constexpr char kRoutingGroupNames[] = "plugin.modMain.io-params.group-names";
inline constexpr char kGrouping[] = "plugin.modMain.io-params.grouping";
inline constexpr char kInRouting[] = "plugin.modMain.io-params.in-routing";

// Used where a test must tell a rebuild from no rebuild: the items may look the same after both,
// but the counter moves.
class CCountingValueListAudio : public CValueListAudio {
public:
    int builds = 0;

    CError* fillValues(CStringArray& items) override
    {
        // Counted before the base class runs, so a build that ends empty or with an error counts
        // as well.
        ++builds;
        return CValueListAudio::fillValues(items);
    }

    static CObject* create() { return new CCountingValueListAudio(); }
};

class CFixedColorSwatch : public CDynListColorSwatch {
public:
    void getItems(int32_t list, CStringArray& texts) override
    {
        if (list != kColorList)
            return;
        for (const char* text : {"red", "green", "blue"})
            texts.add(text);
    }

    static CObject* create() { return new CFixedColorSwatch(); }
};

// The counting class is bound with CValueListAudio's own function, so it takes the same attributes
// as the real list. The record with an empty tag and null functions ends the table and has to stay
// last.
inline const CCreatorRecord kValueListAudioClasses[] = {
    {"test:color-swatch", &CFixedColorSwatch::create, &CObject::bindClass},
    {"test:counting-value-list-audio", &CCountingValueListAudio::create, &CValueListAudio::bindClass},
    {CValueListAudio::kTag, &CValueListAudio::create, &CValueListAudio::bindClass},
    {"", nullptr, nullptr},
};

class ValueListAudioTest : public ListTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kValueListAudioClasses);
        ListTest::SetUp();
        startupListItemTexts();
        base->setDataProvider(&provider);
        // The parameters are defined before the tree is loaded so that its bridges find them, and
        // the drain lets the descriptions arrive before they are checked below.
        defineParams();
        loadEditorTree("ValueLists.xml");
        drain();
        groups = dynamic_cast<CTestGroupSource*>(ui->findChild(CString("groups")));
        ASSERT_NE(groups, nullptr);
        // Several tests expect an empty list; a bridge that had found no parameter would give the
        // same result for the wrong reason.
        for (const char* name : {"in-channel-names-bridge", "grouping-bridge", "in-routing-bridge", "quality-bridge",
                                 "ms-pairs-bridge", "group-color-bridge", "enum-vast-bridge"})
            ASSERT_TRUE(bridge(name)->hasDescription()) << name;
        setCounts(2, 0, 2, 8, 8);
    }
    void TearDown() override
    {
        // Not the mirror of SetUp(): the base is torn down while the list item texts are still
        // started, so lists that end with it still find them.
        ListTest::TearDown();
        shutdownListItemTexts();
    }

    // The client's counts, as the audio side reports them.
    void setCounts(uint32_t inputs, uint32_t sideChain, uint32_t outputs, uint32_t intChannels, uint32_t groupCount)
    {
        provider.inputs = inputs;
        provider.sideChain = sideChain;
        provider.outputs = outputs;
        provider.intChannels = intChannels;
        provider.groups = groupCount;
        // The provider is filled first because these requests read it; the drain then delivers the
        // answers, so that callers find the lists rebuilt on return.
        client->requestIOChannelCounts();
        client->requestInternalChannelCount();
        client->requestGroupCount();
        drain();
    }

    // A value list under "ui" ("ui-param-tag" "ui:ui-param" and the group
    // source "ui.groups" unless given); null when its init failed.
    CValueListAudio* audioList(const char* name, Attrs attrs, const char* tag = CValueListAudio::kTag)
    {
        // The defaults go in front so that a caller's own value, applied later, wins: with
        // {"group-selector", ""} the list ends up without a group source.
        attrs.insert(attrs.begin(), {{"ui-param-tag", "ui:ui-param"}, {"group-selector", "ui.groups"}});
        CObject* made = nullptr;
        // An ASSERT macro cannot be used in a function that returns a value; on failure the test
        // goes on and the caller has to deal with null.
        EXPECT_OK(create(ui, tag, name, attrs, &made));
        return dynamic_cast<CValueListAudio*>(made);
    }
    // The init error of such a list.
    CError* failingList(CObject* parent, Attrs attrs)
    {
        attrs.insert(attrs.begin(), std::pair<const char*, const char*>("ui-param-tag", "ui:ui-param"));
        return create(parent, CValueListAudio::kTag, "failing", attrs);
    }

    // Float values into elements 0, 1, ... of a single-group parameter.
    void setValues(const char* bridgeName, const std::vector<double>& values)
    {
        CParamBridge* b = bridge(bridgeName);
        for (size_t i = 0; i < values.size(); ++i)
            b->setValue(0, int32_t(i), CUIParamValue::of(values[i]));
    }
    // Texts into elements 0, 1, ... of a single-group string parameter.
    void setTexts(const char* bridgeName, const std::vector<std::string>& texts)
    {
        CParamBridge* b = bridge(bridgeName);
        for (size_t i = 0; i < texts.size(); ++i)
            b->setValueText(0, int32_t(i), 0, CString(texts[i].c_str()));
    }

    FakeInterfaceDataProvider provider;
    // Belongs to the loaded tree; selecting a group here moves the lists bound to "ui.groups".
    CTestGroupSource* groups = nullptr;

private:
    void defineParams()
    {
        CObject* defs = addPlain(audio, "value-lists");
        // As the product defines them.
        define(defs, kInChannelNames, "in-channel-names",
               {{"element-size", "1"},
                {"data-type", "string"},
                {"is-storable", "true"},
                {"visual-name", "In channel names"},
                {"def-values", "L,R,IN3,IN4,IN5,IN6,IN7,IN8,IN9,IN10,IN11,IN12,IN13,IN14,IN15,IN16"},
                {"is-single-group", "true"},
                {"converter", "shared::audio.paramcvt.text"}});
        define(defs, kRoutingGroupNames, "group-names",
               {{"element-size", "1"},
                {"data-type", "string"},
                {"is-storable", "true"},
                {"visual-name", "Group names"},
                {"def-values", "1,2,3,4,5,6,7,8"},
                {"is-single-group", "true"},
                {"converter", "shared::audio.paramcvt.text"}});
        define(defs, kInRouting, "in-routing", singleGroupEnum("In routing", "0", "16", "1,2,0,0,0,0,0,0"));
        define(defs, kGrouping, "grouping", singleGroupEnum("Group assign", "0", "7", "0,0,1,1,2,2,3,3"));
        define(defs, "plugin.modMain.oversampling", "oversampling",
               {{"element-size", "1"},
                {"is-storable", "true"},
                {"state-names", "Auto;1X;2X;4X;8X"},
                {"visual-name", "Oversampling"},
                {"min-values", "0"},
                {"max-values", "4"},
                {"def-values", "1"},
                {"is-single-group", "true"},
                {"is-single-element", "true"},
                {"converter", "shared::audio.paramcvt.enum"}});
        // Test parameters of 16 channels.
        const std::string zeros = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
        // The attribute lists hold bare char pointers, so zeros has to live until the last
        // define() that takes its c_str().
        define(defs, "plugin.lists.ms-pairs", "ms-pairs", singleGroupEnum("Pairs", "0", "16", zeros.c_str()));
        define(defs, "plugin.lists.sidechain", "sidechain",
               singleGroupEnum("Side-chain", "-1", "15", "-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1"));
        define(defs, "plugin.lists.channel-mute", "channel-mute",
               {{"element-size", "1"},
                {"min-values", "0"},
                {"max-values", "1"},
                {"def-values", zeros.c_str()},
                {"is-single-group", "true"},
                {"visual-name", "Mute"},
                {"converter", "shared::audio.paramcvt.real"}});
        // One name for a range of four values, and that name is "Reserve": the list then falls
        // back to the numbers 0 to 3.
        Attrs reserve = singleGroupEnum("Reserve first", "0", "3", "0");
        reserve.push_back({"state-names", "Reserve"});
        define(defs, "plugin.lists.enum-reserve", "enum-reserve", reserve);
        // "Reserve" is the third of four names, so hiding from it on leaves A and B and drops C
        // too.
        Attrs names = singleGroupEnum("Names", "0", "3", "0");
        names.push_back({"state-names", "A;B;Reserve;C"});
        define(defs, "plugin.lists.enum-names", "enum-names", names);
        define(defs, "plugin.lists.enum-huge", "enum-huge", singleGroupEnum("Huge", "0", "8388608", "0"));
        // The maximum exceeds even the unsigned 32-bit range, which ends at 4294967295, so the
        // number of values cannot be held in such an integer.
        define(defs, "plugin.lists.enum-vast", "enum-vast",
               {{"element-size", "1"},
                {"min-values", "0"},
                {"max-values", "1e10"},
                {"def-values", "0"},
                {"is-single-group", "true"},
                {"visual-name", "Vast"},
                {"converter", "shared::audio.paramcvt.real"}});
        // Not single-group: semicolons separate the groups' values, where the other defaults use
        // commas between elements. Group 3 starts at 9, past the three names of the fixed swatch.
        define(defs, "plugin.lists.group-color", "group-color",
               {{"element-size", "1"},
                {"min-values", "0"},
                {"max-values", "15"},
                {"def-values", "0;1;2;9;0;0;0;0"},
                {"visual-name", "Group colour"},
                {"converter", "shared::audio.paramcvt.enum"}});
    }
    // The result keeps the pointers it is given, so the arguments must outlive its use; callers
    // may append further attributes such as state-names.
    static Attrs singleGroupEnum(const char* visualName, const char* min, const char* max, const char* defaults)
    {
        return {{"element-size", "1"},       {"is-storable", "true"},
                {"visual-name", visualName}, {"min-values", min},
                {"max-values", max},         {"def-values", defaults},
                {"is-single-group", "true"}, {"converter", "shared::audio.paramcvt.enum"}};
    }
};

} // namespace zel::test
