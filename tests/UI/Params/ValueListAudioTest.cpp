// The audio value list: its modes over the interface client's counts and
// its UI parameters, its readiness, what rebuilds it, and its set-up
// errors.

#include "ValueListAudioFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// An item's shown text is what remains once a separator is applied: with ";" the full text "1;1"
// is shown as "1". Without one, both getters give the same.
Lines shownOf(const CValueList* list)
{
    return texts(list->getShownItems());
}
Lines fullOf(const CValueList* list)
{
    return texts(list->getFullItems());
}

// The lists are made once and then looked up again by name after each change, which shows that the
// existing objects rebuild themselves.
TEST_F(ValueListAudioTest, ModesOverTheClientsCounts)
{
    // The side-chain inputs are part of the input count and come last: 4 inputs with 2 side-chain
    // give L, R, (S1), (S2), and further down 1 with 1 gives just (L).
    setCounts(4, 2, 3, 12, 3);
    setTexts("in-channel-names-bridge", {"L", "R", "S1", "S2"});
    setTexts("group-names-bridge", {"Front", "", "Rear"});
    drain();

    EXPECT_EQ(shownOf(audioList("ins", {{"mode", "audio-ins"}})), Lines({"L", "R", "(S1)", "(S2)"}));
    EXPECT_EQ(shownOf(audioList("outs", {{"mode", "audio-outs"}})), Lines({"OUT1", "OUT2", "OUT3"}));
    EXPECT_EQ(shownOf(audioList("channels", {{"mode", "audio-channels"}})),
              Lines({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
    // An empty group name is shown as "?", so the list keeps its length and positions.
    EXPECT_EQ(shownOf(audioList("group-list", {{"mode", "audio-groups"}})), Lines({"Front", "?", "Rear"}));
    EXPECT_EQ(shownOf(audioList("current", {{"mode", "audio-curgroup"}})), Lines({"Front"}));
    // The empty selector replaces the default "ui.groups", and with no current group the one item
    // is "?".
    EXPECT_EQ(shownOf(audioList("no-current", {{"mode", "audio-curgroup"}, {"group-selector", ""}})), Lines({"?"}));

    // New counts rebuild the lists of their events.
    setCounts(1, 1, 1, 2, 1);
    EXPECT_EQ(shownOf(valueList("ins")), Lines({"(L)"}));
    EXPECT_EQ(shownOf(valueList("outs")), Lines({"OUT1"}));
    EXPECT_EQ(shownOf(valueList("channels")), Lines({"1", "2"}));
    EXPECT_EQ(shownOf(valueList("group-list")), Lines({"Front"}));
    // The current group follows its source.
    ASSERT_OK(groups->select(2));
    // Group 2 is named although the group count is 1 by now: this mode reads the name at the
    // current index and is not cut by the count.
    EXPECT_EQ(shownOf(valueList("current")), Lines({"Rear"}));
}

// Values are spread evenly with both ends included, so two give 0 and 100; a single one sits in
// the middle at 50, and a count of 0 gives an empty list.
TEST_F(ValueListAudioTest, MinMaxSpacesValuesOverTheRangeOrTheConverter)
{
    CValueListAudio* list = audioList("knob",
                                      {{"mode", "audio-min-max"},
                                       {"min-value", "0"},
                                       {"max-value", "100"},
                                       {"format", "%1.0f"},
                                       {"value-count", "2"}});
    EXPECT_EQ(shownOf(list), Lines({"0", "100"}));
    ASSERT_OK(list->setAttribute(CString("value-count"), CString("1")));
    EXPECT_EQ(shownOf(list), Lines({"50"}));
    ASSERT_OK(list->setAttribute(CString("value-count"), CString("0")));
    EXPECT_EQ(shownOf(list), Lines({}));

    // With a bridge and a converter text mode: the converter's texts of the
    // range's ends.
    CParamBridge* gain = bridge("gain-bridge");
    CValueListAudio* knob = audioList(
        "gain-scale",
        {{"mode", "audio-min-max"}, {"bridge", "ui.gain-bridge"}, {"format-id", "knob-circle"}, {"value-count", "2"}});
    // The last argument is a normalised value, 0.0 and 1.0 being the ends of the range; the text
    // mode 1 before it has to match "knob-circle".
    EXPECT_EQ(shownOf(knob),
              Lines({gain->normToText(0, 1, 0.0).toStdString(), gain->normToText(0, 1, 1.0).toStdString()}));
    // Guards the comparison above, which two equal or empty texts would also satisfy.
    EXPECT_NE(shownOf(knob)[0], shownOf(knob)[1]);
}

// The format comes from an attribute and is applied to one floating value, so a format asking for
// another argument type, for several arguments or for a "*" width would read arguments that are
// not there. Such formats are turned down, and each value becomes an empty text while the list
// keeps its two items.
TEST_F(ValueListAudioTest, OnlyAFormatOfOneFloatingConversionIsUsed)
{
    struct Case {
        const char* format;
        Lines items;
    };
    // Long results are cut at 127 characters: "0" with 126 blanks, or "100" with the 124 that
    // substr(2) leaves.
    const std::string pad(126, ' ');
    const std::vector<Case> cases = {
        {"%5.1f dB", {"  0.0 dB", "100.0 dB"}},
        {"%%%+.0e%%", {"%+0e+00%", "%+1e+02%"}},
        {"%-#6.0lf|", {"0.    |", "100.  |"}},
        {"%-200.0f", {"0" + pad, "100" + pad.substr(2)}},
        {"%d", {"", ""}},
        {"%s", {"", ""}},
        {"%n%f", {"", ""}},
        {"%f %f", {"", ""}},
        {"%*f", {"", ""}},
        {"%.*f", {"", ""}},
        {"%Lf", {"", ""}},
        {"no conversion", {"", ""}},
        {"%", {"", ""}},
        {"%5", {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        log.texts.clear();
        CValueListAudio* list = audioList("format",
                                          {{"mode", "audio-min-max"},
                                           {"min-value", "0"},
                                           {"max-value", "100"},
                                           {"format", c.format},
                                           {"value-count", "2"}});
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(shownOf(list), c.items);
        // No accepted format in this table yields an empty first item, so that alone tells the
        // refused ones.
        const bool unusable = c.items[0].empty();
        // One message for the whole list, not one for each of its two values.
        EXPECT_EQ(log.texts.size(), unusable ? 1u : 0u) << ::testing::PrintToString(log.texts);
        CObject::destroy(list);
    }
}

// The texts come from the state names, or are plain numbers when these begin with "Reserve". The
// empty value takes the place of item 0 and does not move the rest, so "---" is followed by 1.
TEST_F(ValueListAudioTest, EnumerationNamesNumbersAndBounds)
{
    struct Case {
        const char* label;
        Attrs attrs;
        Lines shown;
        // Left empty when the full items equal the shown ones.
        Lines full;
    };
    // In index mode the bounds are element indexes: 1 to 3 gives R, IN3 and IN4, while 3 to 3
    // gives nothing. The extreme bounds are cut to the 16 elements there are; their difference,
    // 4294967295, does not fit a signed 32-bit integer. The maxima 8388608 and 1e10 yield empty
    // lists instead of millions of items.
    const std::vector<Case> cases = {
        {"first name Reserve: numbers", {{"bridge", "ui.enum-reserve-bridge"}}, {"0", "1", "2", "3"}, {}},
        {"numbers after the empty item",
         {{"bridge", "ui.enum-reserve-bridge"}, {"add-empty-value", "true"}, {"separator-char", ";"}},
         {"---", "1", "2", "3"},
         {"---", "1;1", "2;2", "3;3"}},
        {"numbers after the empty item, no separator",
         {{"bridge", "ui.enum-reserve-bridge"}, {"add-empty-value", "true"}},
         {"---", "1", "2", "3"},
         {}},
        {"names", {{"bridge", "ui.enum-names-bridge"}}, {"A", "B", "Reserve", "C"}, {}},
        {"names up to Reserve", {{"bridge", "ui.enum-names-bridge"}, {"is-hide-reserve", "true"}}, {"A", "B"}, {}},
        {"maximum 8388608", {{"bridge", "ui.enum-huge-bridge"}}, {}, {}},
        {"maximum beyond 32 bits", {{"bridge", "ui.enum-vast-bridge"}}, {}, {}},
        {"no bridge", {{"bridge", ""}}, {}, {}},
        {"index mode",
         {{"bridge", "ui.in-channel-names-bridge"},
          {"is-enum-index-mode", "true"},
          {"enum-min-index", "1"},
          {"enum-max-index", "3"}},
         {"R", "IN3", "IN4"},
         {}},
        {"index mode beyond the elements",
         {{"bridge", "ui.in-channel-names-bridge"},
          {"is-enum-index-mode", "true"},
          {"enum-min-index", "-2147483648"},
          {"enum-max-index", "2147483647"}},
         {"L", "R", "IN3", "IN4", "IN5", "IN6", "IN7", "IN8", "IN9", "IN10", "IN11", "IN12", "IN13", "IN14", "IN15",
          "IN16"},
         {}},
        {"index mode, empty range",
         {{"bridge", "ui.in-channel-names-bridge"},
          {"is-enum-index-mode", "true"},
          {"enum-min-index", "3"},
          {"enum-max-index", "3"}},
         {},
         {}},
        {"the product's quality bridge",
         {{"bridge", "ui.quality-bridge"}, {"separator-char", ";"}},
         {"Auto", "1X", "2X", "4X", "8X"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Attrs attrs = c.attrs;
        attrs.push_back({"mode", "audio-enum-value"});
        CValueListAudio* list = audioList("enum", attrs);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(shownOf(list), c.shown);
        EXPECT_EQ(fullOf(list), c.full.empty() ? c.shown : c.full);
        // The next case uses the name "enum" again.
        CObject::destroy(list);
    }
}

TEST_F(ValueListAudioTest, ParamValuesListsEveryElementOfTheGroup)
{
    CParamBridge* gain = bridge("gain-bridge");
    CValueListAudio* list = audioList("values", {{"mode", "audio-param-values"}, {"bridge", "ui.gain-bridge"}});
    ASSERT_NE(list, nullptr);
    // The expected texts are asked from the bridge itself; the literal texts checked below for
    // group 0 keep the comparison from passing on empty strings.
    auto textsOfGroup = [gain](int32_t group) {
        Lines out;
        for (int32_t i = 0; i < 3; ++i)
            out.push_back(gain->getValueText(group, i, 0, 1).toStdString());
        return out;
    };
    EXPECT_EQ(shownOf(list), textsOfGroup(0));
    EXPECT_EQ(shownOf(list), Lines({"1.0", "2.0", "3.0"}));

    // The group follows the source, and a new value rebuilds.
    gain->setValue(2, 1, CUIParamValue::of(7.0));
    // The 7.0 was written while group 0 was still selected, so the list has to pick it up through
    // the change of group.
    ASSERT_OK(groups->select(2));
    EXPECT_EQ(shownOf(list), textsOfGroup(2));
    const std::string before = shownOf(list)[1];
    gain->setValue(2, 1, CUIParamValue::of(-2.0));
    EXPECT_EQ(shownOf(list), textsOfGroup(2));
    EXPECT_NE(shownOf(list)[1], before);
}

TEST_F(ValueListAudioTest, EmptyWhileAParameterIsMissingOrInactive)
{
    recorder->watch("ui.values", CValueList::kValuesChangedEvent);
    auto* list = dynamic_cast<CCountingValueListAudio*>(audioList(
        "values", {{"mode", "audio-param-values"}, {"bridge", "ui.names-bridge"}, {"add-empty-value", "true"}},
        "test:counting-value-list-audio"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(shownOf(list), Lines({"---", "a", "b", "c"}));
    // Discards the events of the first build, so that each later take() holds just what followed
    // the one before.
    recorder->take();

    // A registered parameter turns inactive: nothing, not even "---".
    auto* param = dynamic_cast<CUIParam*>(list->findChild(CString("ui-param-value")));
    ASSERT_NE(param, nullptr);
    ASSERT_OK(param->setAttribute(CString("bridge"), CString("")));
    EXPECT_FALSE(list->isReady());
    EXPECT_EQ(shownOf(list), Lines({}));
    // A single event, although both the readiness and the items have changed.
    EXPECT_EQ(recorder->take(), Lines({"values/values-changed"}));
    // Its return rebuilds.
    ASSERT_OK(param->setAttribute(CString("bridge"), CString("ui.names-bridge")));
    EXPECT_TRUE(list->isReady());
    EXPECT_EQ(shownOf(list), Lines({"---", "a", "b", "c"}));
    EXPECT_EQ(recorder->take(), Lines({"values/values-changed"}));

    // A parameter found inactive while the list reads it (its element
    // offset moved away): one build, empty.
    ASSERT_OK(param->setAttribute(CString("element"), CString("-1")));
    EXPECT_FALSE(list->isReady());
    EXPECT_EQ(shownOf(list), Lines({}));
    EXPECT_EQ(recorder->take(), Lines({"values/values-changed"}));

    // A required parameter that never registers: ready, and "---".
    CValueListAudio* unbound =
        audioList("unbound", {{"mode", "audio-enum-value"}, {"bridge", ""}, {"add-empty-value", "true"}});
    // A bridge that was never set differs from one that went away: no parameter has registered, so
    // none is inactive and the empty value still stands.
    EXPECT_TRUE(unbound->isReady());
    EXPECT_EQ(shownOf(unbound), Lines({"---"}));
    // Another parameter reports while the required one has no record.
    addUIParam(unbound, "ui-param-group-names", {{"bridge", "ui.group-names-bridge"}});
    EXPECT_FALSE(unbound->isReady());
    EXPECT_EQ(shownOf(unbound), Lines({}));
}

TEST_F(ValueListAudioTest, UnchangedSettingsAndGroupsRebuildNothing)
{
    auto* list = dynamic_cast<CCountingValueListAudio*>(
        audioList("labels", {{"mode", "audio-routing-labels"}, {"routing-label-mode", "full"}, {"value-count", "2"}},
                  "test:counting-value-list-audio"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(shownOf(list), Lines({"L[SUP]1[/SUP]", "R[SUP]2[/SUP]"}));
    const int builds = list->builds;
    // These three settings repeat what the list already has; "false" was not given at creation, so
    // it has to equal the attribute's default.
    ASSERT_OK(list->setAttribute(CString("value-count"), CString("2")));
    ASSERT_OK(list->setAttribute(CString("routing-label-show-all-groups"), CString("false")));
    ASSERT_OK(groups->select(0));
    EXPECT_EQ(list->builds, builds);

    ASSERT_OK(list->setAttribute(CString("value-count"), CString("3")));
    ASSERT_OK(list->setAttribute(CString("routing-label-show-all-groups"), CString("true")));
    ASSERT_OK(groups->select(1));
    // One build for each of the three changes; the exact sum also catches a change that builds
    // twice.
    EXPECT_EQ(list->builds, builds + 3);
}

TEST_F(ValueListAudioTest, SetUpErrors)
{
    EXPECT_ERROR(failingList(ui, {{"mode", "bogus"}}), "Invalid value list mode specified: bogus");
    EXPECT_ERROR(failingList(ui, {{"mode", "audio-routing-labels"}, {"routing-label-mode", "bogus"}}),
                 "Invalid routing label mode specified: bogus");
    // An editor tree without the interface client.
    CObject* root = CObject::createPlain();
    // This tree is the test's own and not the fixture's, so it is destroyed at the end of the
    // test.
    root->makeRoot(nullptr);
    CObject* bare = nullptr;
    ASSERT_OK(create(root, "ui:ui-event-bridge", "ui", {}, &bare));
    for (const char* mode : {"audio-groups", "audio-channels", "audio-ins", "audio-outs", "audio-routing-labels"}) {
        SCOPED_TRACE(mode);
        // The label mode is passed along so that audio-routing-labels gets past its own mode check
        // and fails on the client instead.
        EXPECT_ERROR(failingList(bare, {{"mode", mode}, {"routing-label-mode", "full"}}),
                     "Unable to locate interface client.");
    }
    // The other modes need no client.
    for (const char* mode : {"manual", "audio-min-max", "audio-enum-value", "audio-param-values"}) {
        SCOPED_TRACE(mode);
        // Created directly, as audioList() would place the list under the fixture's ui, where a
        // client exists.
        EXPECT_OK(create(bare, CValueListAudio::kTag, mode, {{"mode", mode}, {"ui-param-tag", "ui:ui-param"}}));
    }
    CObject::destroy(root);
}

} // namespace
