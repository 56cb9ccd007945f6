// Routing labels: the items of an audio value list in the mode
// "audio-routing-labels" for each label mode, over the routing parameters
// as the product defines them and the fixture's pairs, side-chain sources
// and mutes. Channels count from 0; routing values and numbers in texts
// from 1.

#include "ValueListAudioFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// Builds audio value lists in their routing label mode and compares the items with expected texts.
// A case describes its routing with this struct, naming just what differs from the defaults. The
// fixture writes it through the parameter bridges and drains, sets the current group, then creates
// a list, reads its items and destroys it. The other tests cover a two-digit channel, group
// colours and the defaults. In inRouting the index is the input and the value its channel plus
// one, with 0 for none; the other vectors are indexed by channel.
struct Routing {
    std::vector<std::string> names = {"L", "R", "C", "S"};
    uint32_t inputs = 4;
    std::vector<double> inRouting = {0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<double> grouping = {0, 0, 1, 1, 2, 2, 3, 3};
    std::vector<double> pairs = {};
    std::vector<double> sideChain = {};
    std::vector<double> mutes = {};
};

// The current group is set before the list is built, and the items must match full in text, number
// and order.
struct LabelCase {
    const char* label;
    Routing routing;
    Attrs attrs; // "routing-label-mode" and the rest
    int32_t currentGroup;
    Lines full;
};

class RoutingLabelsTest : public ValueListAudioTest {
protected:
    // Writes the routing; the elements the case leaves out get their
    // neutral values.
    void apply(const Routing& r)
    {
        // Just the input count varies between cases; it limits which entries of inRouting are
        // used. With one input, {1, 2, 0, 0} gives an item for L and none for R.
        setCounts(r.inputs, 0, 2, 8, 8);
        setTexts("in-channel-names-bridge", r.names);
        setValues("in-routing-bridge", r.inRouting);
        setValues("grouping-bridge", r.grouping);
        setValues("ms-pairs-bridge", padded(r.pairs, 0.0));
        // Side-chain sources are channel indices from 0, so the neutral value has to be -1; a 0
        // would name the first channel as the source.
        setValues("sidechain-bridge", padded(r.sideChain, -1.0));
        setValues("sidechain-mute-bridge", padded(r.mutes, 0.0));
        drain();
    }
    // Brings a vector to 16 elements, so that values left by an earlier case are overwritten. For
    // example {-1, -1, 3} with neutral -1 keeps its 3 at index 2 and gets thirteen more -1.
    static std::vector<double> padded(std::vector<double> values, double neutral)
    {
        values.resize(16, neutral);
        return values;
    }
};

const std::vector<double> kOneTwo = {1, 2, 0, 0, 0, 0, 0, 0};

// The cases share one fixture, so each writes its whole routing and builds a fresh list. Two
// channels with the same pair number become mid and side: inputs L and R on channels 0 and 1, both
// with pair number 1, give m(L & R) and s(L & R).
TEST_F(RoutingLabelsTest, ItemsOfEachLabelMode)
{
    const Attrs full = {{"routing-label-mode", "full"}};
    // Showing all groups takes the current group out of the result, so cases about pairs and
    // side-chains don't depend on the grouping.
    const Attrs fullAll = {{"routing-label-mode", "full"}, {"routing-label-show-all-groups", "true"}};
    // This mode gives one item per channel, eight here: the group index, or -1 where the channel
    // is muted, has no input or is outside the current group. With routing {1, 2, 3, 0} and group
    // 0, channel 2 belongs to group 1 and reads -1; with all groups shown it reads 1.
    const Attrs perChannel = {{"routing-label-mode", "active-group-per-channel"}};
    // Channels set the order of the items, not inputs: routing {2, 2, 1, 0} puts C on channel 0
    // and L and R on channel 1, so the names are C, then L, the first input of its channel. The
    // mode active-groups needs no inputs: with channels 2, 3, 6 and 7 muted, groups 0 and 2 remain
    // and read 1;1 and 3;3.
    const std::vector<LabelCase> cases = {
        {"two inputs on one channel", {.inRouting = {1, 1, 0, 0}}, fullAll, 0, {"(L+R)[SUP]1[/SUP]"}},
        {"a mid/side pair",
         {.inRouting = {1, 2, 0, 0}, .pairs = {1, 1}},
         fullAll,
         0,
         {"m(L & R)[SUP]1[/SUP]", "s(L & R)[SUP]2[/SUP]"}},
        {"a pair of channels with several inputs is never enclosed",
         {.inRouting = {1, 1, 2, 0}, .pairs = {1, 1}},
         fullAll,
         0,
         {"m(L+R & C)[SUP]1[/SUP]", "s(L+R & C)[SUP]2[/SUP]"}},
        {"three channels of one pair number form no pair",
         {.inRouting = {1, 2, 3, 0}, .pairs = {1, 1, 1}},
         fullAll,
         0,
         {"L[SUP]1[/SUP]", "R[SUP]2[/SUP]", "C[SUP]3[/SUP]"}},
        {"a pair number beyond the channels pairs nothing",
         {.inRouting = {1, 2, 0, 0}, .pairs = {9, 9}},
         fullAll,
         0,
         {"L[SUP]1[/SUP]", "R[SUP]2[/SUP]"}},
        {"a side-chain source",
         {.inRouting = {0, 0, 3, 4}, .sideChain = {-1, -1, 3}},
         fullAll,
         0,
         {"C:sc(S)[SUP]3[/SUP]", "S[SUP]4[/SUP]"}},
        {"a side-chain source without inputs adds nothing",
         {.inRouting = {0, 0, 3, 0}, .sideChain = {-1, -1, 3}},
         fullAll,
         0,
         {"C[SUP]3[/SUP]"}},
        {"a side-chain source beyond the channels adds nothing",
         {.inRouting = {0, 0, 3, 0}, .sideChain = {-1, -1, 15}},
         fullAll,
         0,
         {"C[SUP]3[/SUP]"}},
        {"a muted channel", {.inRouting = {1, 2, 0, 0}, .mutes = {0, 1}}, full, 0, {"L[SUP]1[/SUP]"}},
        {"a muted channel per channel",
         {.inRouting = {1, 2, 0, 0}, .mutes = {0, 1}},
         perChannel,
         0,
         {"0", "-1", "-1", "-1", "-1", "-1", "-1", "-1"}},
        {"a channel of another group", {.inRouting = {1, 2, 3, 0}}, full, 0, {"L[SUP]1[/SUP]", "R[SUP]2[/SUP]"}},
        {"the current group's channels", {.inRouting = {1, 2, 3, 0}}, full, 1, {"C[SUP]3[/SUP]"}},
        {"all groups shown",
         {.inRouting = {1, 2, 3, 0}},
         fullAll,
         0,
         {"L[SUP]1[/SUP]", "R[SUP]2[/SUP]", "C[SUP]3[/SUP]"}},
        {"a channel of another group per channel",
         {.inRouting = {1, 2, 3, 0}},
         perChannel,
         0,
         {"0", "0", "-1", "-1", "-1", "-1", "-1", "-1"}},
        {"every group per channel",
         {.inRouting = {1, 2, 3, 0}},
         {{"routing-label-mode", "active-group-per-channel"}, {"routing-label-show-all-groups", "true"}},
         0,
         {"0", "0", "1", "-1", "-1", "-1", "-1", "-1"}},
        {"channel numbers",
         {.inRouting = {1, 0, 0, 0}, .pairs = {0, 1, 1}},
         {{"routing-label-mode", "active-channels"}, {"routing-label-show-all-groups", "true"}},
         0,
         {"1"}},
        {"channel names", {.inRouting = {2, 2, 1, 0}}, {{"routing-label-mode", "active-channel-names"}}, 0, {"C", "L"}},
        {"in-channel labels",
         {.inRouting = {8, 0, 0, 8}, .grouping = {0, 0, 1, 1, 2, 2, 3, 3}},
         {{"routing-label-mode", "active-in-channel-labels"}},
         3,
         {"L;8"}},
        {"active groups: every unmuted channel's group",
         {.inRouting = {1, 2, 0, 0}, .mutes = {0, 0, 1, 1, 0, 0, 1, 1}},
         {{"routing-label-mode", "active-groups"}},
         0,
         {"1;1", "3;3"}},
        {"active groups with channels",
         {.inRouting = {1, 2, 0, 0}},
         {{"routing-label-mode", "active-groups-with-channels"}},
         0,
         {"1;1"}},
        {"the current group is marked",
         {.inRouting = {1, 0, 3, 0}},
         {{"routing-label-mode", "active-groups-with-channels"}, {"routing-label-disable-current", "true"}},
         1,
         {"1;1", "[N/A]2;2"}},
        {"inputs beyond the client's count take no part",
         {.inputs = 1, .inRouting = {1, 2, 0, 0}},
         fullAll,
         0,
         {"L[SUP]1[/SUP]"}},
        {"routing beyond the grouping's channels gives no item",
         {.inRouting = {9, 16, 1, 0}},
         fullAll,
         0,
         {"C[SUP]1[/SUP]"}},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.label);
        apply(c.routing);
        // Has to be set before the list is created, because the list builds its items from the
        // group that is current then.
        groups->index = c.currentGroup;
        Attrs attrs = c.attrs;
        attrs.push_back({"mode", "audio-routing-labels"});
        CValueListAudio* list = audioList("labels", attrs);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(texts(list->getFullItems()), c.full);
        // The next case creates its list under the same name.
        CObject::destroy(list);
    }
}

// Checks a channel number of two digits. The value 10 is the channel at index 9, beyond the eight
// channels the other cases use.
TEST_F(RoutingLabelsTest, InChannelLabelOfTheTenthChannel)
{
    // Ten channels: the grouping as long as the names.
    setCounts(16, 0, 2, 16, 8);
    CParamBridge* grouping = bridge("grouping-bridge");
    std::vector<CUIParamValue> norms(16, CUIParamValue::of(0.0));
    grouping->setValues(0, 0, 16, norms.data(), true);
    drain();
    // Routing beyond the grouping's length gives no item, so the grouping must reach past index 9
    // before the label can appear.
    ASSERT_EQ(grouping->getElementCount(0), 16);
    CParamBridge* routing = bridge("in-routing-bridge");
    std::vector<CUIParamValue> none(16, CUIParamValue::of(0.0));
    routing->setValues(0, 0, 16, none.data(), true);
    routing->setValue(0, 0, CUIParamValue::of(10.0));
    // Inputs 0 and 5 share the channel, yet one item is expected, named after the first of them.
    routing->setValue(0, 5, CUIParamValue::of(10.0));
    drain();
    CValueListAudio* list =
        audioList("labels", {{"mode", "audio-routing-labels"}, {"routing-label-mode", "active-in-channel-labels"}});
    EXPECT_EQ(texts(list->getFullItems()), Lines({"L;10"}));
    EXPECT_EQ(texts(list->getShownItems()), Lines({"L;10"}));
}

// A group's colour parameter holds an index into the swatch list's texts, and the text goes in
// front of the item.
TEST_F(RoutingLabelsTest, GroupColoursComeFromTheSwatchList)
{
    apply({.inRouting = {1, 0, 0, 0}});
    ASSERT_OK(create(ui, "test:color-swatch", "swatch", {}));
    CValueListAudio* list = audioList("labels",
                                      {{"mode", "audio-routing-labels"},
                                       {"routing-label-mode", "active-groups"},
                                       {"group-color-swatch", "ui.swatch"}});
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(texts(list->getFullItems()), Lines({"1;1", "2;2", "3;3", "4;4"})) << "no colour parameter";
    // Colour indices 0, 1, 2 and 9 (beyond the three texts).
    addUIParam(list, "ui-param-group-color", {{"bridge", "ui.group-color-bridge"}});
    // Group 4 has index 9, for which the swatch has no text, so its item stays without a colour
    // instead of failing the build.
    EXPECT_EQ(texts(list->getFullItems()), Lines({"red 1;1", "green 2;2", "blue 3;3", "4;4"}));

    // A swatch list that is missing fails the build and keeps the items.
    ASSERT_OK(list->setAttribute(CString("group-color-swatch"), CString("ui.nothing")));
    EXPECT_ANY_ERROR(list->updateValues());
    EXPECT_EQ(texts(list->getFullItems()), Lines({"red 1;1", "green 2;2", "blue 3;3", "4;4"}));
    // This path leads to an existing object that is no swatch list, which fails the build just as
    // a missing one does.
    ASSERT_OK(list->setAttribute(CString("group-color-swatch"), CString("ui.groups")));
    EXPECT_ANY_ERROR(list->updateValues());
}

// Reads the lists without writing any routing, so a change to the product's defaults shows up
// here.
TEST_F(RoutingLabelsTest, TheProductsRoutingDefaults)
{
    // Nothing written: the product's defaults, two inputs.
    setCounts(2, 0, 2, 8, 8);
    CValueListAudio* full = audioList("full", {{"mode", "audio-routing-labels"}, {"routing-label-mode", "full"}});
    EXPECT_EQ(texts(full->getFullItems()), Lines({"L[SUP]1[/SUP]", "R[SUP]2[/SUP]"}));
    // The group modes do not follow the group source unless the current
    // group is to be marked.
    CValueListAudio* active = audioList("active",
                                        {{"mode", "audio-routing-labels"},
                                         {"routing-label-mode", "active-groups"},
                                         {"routing-label-disable-current", "true"},
                                         {"separator-char", ";"}});
    EXPECT_EQ(texts(active->getFullItems()), Lines({"[N/A]1;1", "2;2", "3;3", "4;4"}));
    // The shown text ends at the separator: 2;2 becomes 2, and the mark in front of the current
    // group stays. The full items keep both parts.
    EXPECT_EQ(texts(active->getShownItems()), Lines({"[N/A]1", "2", "3", "4"}));
    CValueListAudio* plain =
        audioList("plain", {{"mode", "audio-routing-labels"}, {"routing-label-mode", "active-groups"}});
    EXPECT_EQ(texts(plain->getFullItems()), Lines({"1;1", "2;2", "3;3", "4;4"}));
}

} // namespace
