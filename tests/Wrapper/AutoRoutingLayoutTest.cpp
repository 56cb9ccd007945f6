// Automatic channel routing, the layouts: what the wrapper writes for each
// host layout, and which edited layouts it still recognises as its own (and
// so rewrites for new labels) and which it leaves alone.

#include "AutoRoutingFixture.h"
#include "support/LogCapture.h"

#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// Past the routed channels, grouping entry i holds i / 2. One and two routed channels therefore
// give the same array, as entry 1 is 1 / 2 = 0 either way. With three routed, entry 2 turns to 0
// and entry 3 stays 3 / 2 = 1.
const Numbers kPairs = {0, 0, 1, 1, 2, 2, 3, 3};
// Only the first name depends on the layout; the test below puts the case's firstGroup in its
// place and expects the other seven unchanged.
const Texts kAutoGroups = {"STEREO", "G-2", "G-3", "G-4", "G-5", "G-6", "G-7", "G-8"};

// --- the layouts written for each host

struct LayoutCase {
    const char* name;
    bool sideChainTree;
    Texts mainLabels;
    Texts sideLabels;
    // Follows the number of main labels alone: one gives MONO, two give STEREO, more give MULTI.
    // Side-chain labels do not count.
    const char* firstGroup;
    // Entry i is i + 1 for a channel in use and 0 past the last one. Main and side-chain channels
    // count together here, so 2 + 2 labels give {1, 2, 3, 4, 0, 0, 0, 0}, while out-routing stops
    // after the main channels.
    Numbers inRouting;
    Numbers outRouting;
    Numbers grouping;
    // Source channels, counted from 0. Main channels are spread over the side-chain channels and
    // each side-chain channel takes itself, so 2 + 2 labels give {2, 3, 2, 3}. A single side-chain
    // channel serves both main ones: {2, 2, 2}. If none fits into the eight entries, kIdentity is
    // expected.
    Numbers sideChain;     // side-chain tree only
    // 1 on the routed side-chain channels, so the ones form a single run that ends at the last
    // routed channel.
    Numbers sideChainMute; // side-chain tree only
};

// clang-format off
const LayoutCase kLayouts[] = {
    // name, side-chain tree, main labels, side-chain labels, first group name,
    //   in-routing, out-routing, grouping, sidechain, sidechain-mute
    {"stereo", false, {"L", "R"}, {}, "STEREO",
     {1, 2, 0, 0, 0, 0, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}, kPairs, {}, {}},
    {"mono", false, {"M"}, {}, "MONO",
     {1, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}, kPairs, {}, {}},
    {"three main channels", false, {"L", "R", "C"}, {}, "MULTI",
     {1, 2, 3, 0, 0, 0, 0, 0}, {1, 2, 3, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 2, 2, 3, 3}, {}, {}},
    {"more main labels than channels", false, numberedLabels("In ", 20), {}, "MULTI",
     {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, kNone, {}, {}},
    {"stereo, side-chain tree", true, {"L", "R"}, {}, "STEREO",
     {1, 2, 0, 0, 0, 0, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}, kPairs, kIdentity, kNone},
    {"stereo with stereo side-chain", true, {"L", "R"}, {"SL", "SR"}, "STEREO",
     {1, 2, 3, 4, 0, 0, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 2, 2, 3, 3},
     {2, 3, 2, 3, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0, 0, 0}},
    {"stereo with one side-chain channel", true, {"L", "R"}, {"S"}, "STEREO",
     {1, 2, 3, 0, 0, 0, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 2, 2, 3, 3},
     {2, 2, 2, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 0, 0}},
    {"mono with side-chain channels past the internal ones", true, {"M"}, numberedLabels("S", 9), "MONO",
     {1, 2, 3, 4, 5, 6, 7, 8}, {1, 0, 0, 0, 0, 0, 0, 0}, kNone,
     {1, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 1, 1, 1, 1, 1, 1}},
    // 12 + 12 labels are cut to 12 + 4: the arrays hold 16.
    {"more than 16 labels in all", true, numberedLabels("M", 12), numberedLabels("S", 12), "MULTI",
     {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, kNone, kIdentity, kNone},
};
// clang-format on

// The labels the names take: main then side-chain, 16 at most.
Texts usedLabels(const LayoutCase& c, const char* suffix = "")
{
    // Main labels go in first, so the limit cuts side-chain labels before main ones. The suffix is
    // added to each label kept, which gives the names expected after a rename.
    Texts out;
    for (const Texts* list : {&c.mainLabels, &c.sideLabels})
        for (const std::string& label : *list)
            if (out.size() < 16)
                out.push_back(label + suffix);
    return out;
}

// Keeps the number of labels, so the layout arrays must not move. The mark added here has to match
// the suffix the test passes to usedLabels.
Texts renamed(const Texts& labels)
{
    Texts out;
    for (const std::string& label : labels)
        out.push_back(label + "'");
    return out;
}

// Each layout is checked twice: after the host's call and after a rename that comes in through
// updateRouting. The second pass fails if the wrapper writes a layout that it does not itself
// accept.
TEST_F(AutoRouting, HostLayoutsAreWrittenAndRecognisedAgain)
{
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.name);
        CTestWrapper* w = c.sideChainTree ? makeSideChainInstance() : makeInstance();
        ASSERT_NE(w, nullptr);
        // Starts after the instance exists, so the check at the end of the round covers the
        // routing calls and not the creation.
        LogCapture log;
        const Texts names = usedLabels(c);

        // Shared by both passes; only the names differ between them.
        auto expectLayout = [&](const Texts& expectedNames) {
            EXPECT_EQ(texts(*w, "in-channel-names", int(expectedNames.size())), expectedNames);
            // The product's 16 default names: never more elements.
            EXPECT_EQ(texts(*w, "in-channel-names").size(), 16u);
            Texts groups = kAutoGroups;
            groups[0] = c.firstGroup;
            EXPECT_EQ(texts(*w, "group-names"), groups);
            EXPECT_EQ(numbers(*w, "in-routing"), c.inRouting);
            EXPECT_EQ(numbers(*w, "out-routing"), c.outRouting);
            EXPECT_EQ(numbers(*w, "grouping"), c.grouping);
            if (c.sideChainTree) {
                EXPECT_EQ(numbers(*w, "sidechain"), c.sideChain);
                EXPECT_EQ(numbers(*w, "sidechain-mute"), c.sideChainMute);
            }
        };
        EXPECT_EQ(routeHost(*w, c.mainLabels, c.sideLabels), EAutoRoutingResult::rewritten);
        expectLayout(names);

        // The written layout is recognised: the registry's call rewrites it,
        // here with renamed labels, and nothing else moves.
        setLabels(*w, renamed(c.mainLabels), renamed(c.sideLabels));
        w->updateRouting(nullptr, nullptr);
        expectLayout(usedLabels(c, "'"));
        EXPECT_EQ(log.texts, std::vector<std::string>{});
    }
}

// --- recognition of a layout the wrapper would write

struct Edit {
    const char* param;
    int element;      // texts: the element set
    const char* text; // or null: `values` replace the group
    Numbers values;
};

// The edits are applied to the layout written for the labels L and R, so a case lists only what
// differs from that.
struct RecognitionCase {
    const char* name;
    std::vector<Edit> edits;
    bool accepted;
};

// The first group may carry its number in three spellings or one of the layout names, even one for
// another channel count, such as MONO over two channels. Later groups accept only their own
// number, and case matters. A number array is judged against the others: grouping {0, 0, 0, 0, 2,
// 2, 3, 3} would suit four routed channels but fails with two. The out-of-order case edits both
// routings alike, so the order itself is what gets refused.
const RecognitionCase kRecognition[] = {
    {"first group \"1\"", {{"group-names", 0, "1", {}}}, true},
    {"first group \"G1\"", {{"group-names", 0, "G1", {}}}, true},
    {"first group \"G-1\"", {{"group-names", 0, "G-1", {}}}, true},
    {"first group MONO", {{"group-names", 0, "MONO", {}}}, true},
    {"first group STEREO", {{"group-names", 0, "STEREO", {}}}, true},
    {"first group ALL CH", {{"group-names", 0, "ALL CH", {}}}, true},
    {"first group MULTI", {{"group-names", 0, "MULTI", {}}}, true},
    {"first group Drums", {{"group-names", 0, "Drums", {}}}, false},
    {"first group stereo in lower case", {{"group-names", 0, "stereo", {}}}, false},
    {"first group G-2", {{"group-names", 0, "G-2", {}}}, false},
    {"fourth group \"4\"", {{"group-names", 3, "4", {}}}, true},
    {"fourth group G4", {{"group-names", 3, "G4", {}}}, true},
    {"fourth group G-4", {{"group-names", 3, "G-4", {}}}, true},
    {"fourth group G-5", {{"group-names", 3, "G-5", {}}}, false},
    {"last group Drums", {{"group-names", 7, "Drums", {}}}, false},
    {"last group G8", {{"group-names", 7, "G8", {}}}, true},
    {"in-routing with a gap", {{"in-routing", 0, nullptr, {1, 0, 2, 0, 0, 0, 0, 0}}}, false},
    {"in-routing out of order",
     {{"in-routing", 0, nullptr, {2, 1, 0, 0, 0, 0, 0, 0}}, {"out-routing", 0, nullptr, {2, 1, 0, 0, 0, 0, 0, 0}}},
     false},
    {"out-routing not following in-routing", {{"out-routing", 0, nullptr, {1, 0, 0, 0, 0, 0, 0, 0}}}, false},
    {"grouping not pairs after the routed channels", {{"grouping", 0, nullptr, {0, 0, 0, 0, 2, 2, 3, 3}}}, false},
    {"three channels routed",
     {{"in-routing", 0, nullptr, {1, 2, 3, 0, 0, 0, 0, 0}},
      {"out-routing", 0, nullptr, {1, 2, 3, 0, 0, 0, 0, 0}},
      {"grouping", 0, nullptr, {0, 0, 0, 1, 2, 2, 3, 3}}},
     true},
    {"every channel routed",
     {{"in-routing", 0, nullptr, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"out-routing", 0, nullptr, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"grouping", 0, nullptr, kNone}},
     true},
};

// The edits of a case go in together, with no updateRouting between them. The cases with three and
// eight channels need this, as they are consistent only once all three arrays are set.
void applyEdits(CAudioWrapper& w, const std::vector<Edit>& edits)
{
    for (const Edit& edit : edits) {
        if (edit.text != nullptr)
            setText(w, edit.param, edit.element, edit.text);
        else
            setNumbers(w, edit.param, edit.values);
    }
}

TEST_F(AutoRouting, OnlyAcceptedLayoutsAreRewritten)
{
    for (const RecognitionCase& c : kRecognition) {
        SCOPED_TRACE(c.name);
        CTestWrapper* w = makeInstance();
        ASSERT_NE(w, nullptr);
        // Writes the base layout and also arms the routing; without that the later updateRouting
        // would do nothing, whatever the edits.
        ASSERT_EQ(routeHost(*w, {"L", "R"}), EAutoRoutingResult::rewritten);
        applyEdits(*w, c.edits);
        // Read after the edits, so a refused layout is compared with its edited state and not with
        // the one first written.
        const Numbers inBefore = numbers(*w, "in-routing");
        const Numbers groupingBefore = numbers(*w, "grouping");
        LogCapture log;

        // One label in place of two makes a rewrite visible in each value checked: the name, the
        // first group and the number of routed channels.
        setLabels(*w, {"X"});
        w->updateRouting(nullptr, nullptr);
        if (c.accepted) {
            EXPECT_EQ(texts(*w, "in-channel-names", 1), Texts{"X"});
            // An accepted name is not kept: ALL CH, for one, is replaced by the name that fits the
            // new label count.
            EXPECT_EQ(texts(*w, "group-names", 1), Texts{"MONO"});
            EXPECT_EQ(numbers(*w, "in-routing"), (Numbers{1, 0, 0, 0, 0, 0, 0, 0}));
        } else {
            EXPECT_EQ(texts(*w, "in-channel-names", 2), (Texts{"L", "R"}));
            EXPECT_EQ(numbers(*w, "in-routing"), inBefore);
            EXPECT_EQ(numbers(*w, "grouping"), groupingBefore);
        }
        EXPECT_EQ(log.texts, std::vector<std::string>{});
    }
}

// Four routed channels, two of them side-chain, are written with the mutes {0, 0, 1, 1, 0, 0, 0,
// 0}. The first edit keeps two ones but splits them.
TEST_F(AutoRouting, SideChainMutesOutsideOneRunAreNotRecognised)
{
    CTestWrapper* w = makeSideChainInstance();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(routeHost(*w, {"L", "R"}, {"SL", "SR"}), EAutoRoutingResult::rewritten);
    const Numbers sideChain = numbers(*w, "sidechain");
    setNumbers(*w, "sidechain-mute", {0, 0, 1, 0, 1, 0, 0, 0});
    // Set once for the three updateRouting calls below, so the mute array alone decides which of
    // them rewrites.
    setLabels(*w, {"M"});
    w->updateRouting(nullptr, nullptr);
    EXPECT_EQ(texts(*w, "in-channel-names", 2), (Texts{"L", "R"}));
    EXPECT_EQ(numbers(*w, "sidechain"), sideChain);

    // A run that does not end where the routed channels end.
    setNumbers(*w, "sidechain-mute", {0, 1, 1, 0, 0, 0, 0, 0});
    // The run covers entries 1 and 2, but the last routed channel is entry 3.
    w->updateRouting(nullptr, nullptr);
    EXPECT_EQ(texts(*w, "in-channel-names", 2), (Texts{"L", "R"}));

    // The run as written: recognised again.
    setNumbers(*w, "sidechain-mute", {0, 0, 1, 1, 0, 0, 0, 0});
    w->updateRouting(nullptr, nullptr);
    EXPECT_EQ(texts(*w, "in-channel-names", 1), (Texts{"M"}));
    // The new labels have no side-chain part, so the sources go back to the values expected
    // without one.
    EXPECT_EQ(numbers(*w, "sidechain"), kIdentity);
}

TEST_F(AutoRouting, AnEditedGroupNameStopsRewritesUntilTheLayoutIsAcceptedAgain)
{
    CTestWrapper* w = makeInstance();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(routeHost(*w, {"L", "R"}), EAutoRoutingResult::rewritten);
    setText(*w, "group-names", 0, "Drums");

    // A forced call is held to the same recognition as updateRouting: it does not overwrite a
    // layout that was edited.
    EXPECT_EQ(routeHost(*w, {"M"}), EAutoRoutingResult::unchanged);
    w->updateRouting(nullptr, nullptr);
    EXPECT_EQ(texts(*w, "group-names", 1), Texts{"Drums"});
    EXPECT_EQ(numbers(*w, "in-routing"), (Numbers{1, 2, 0, 0, 0, 0, 0, 0}));

    setText(*w, "group-names", 0, "STEREO");
    // No label is set again here. The M given to the refused call is still the host's label and is
    // written as soon as the layout is accepted.
    w->updateRouting(nullptr, nullptr);
    EXPECT_EQ(texts(*w, "group-names", 1), Texts{"MONO"});
    EXPECT_EQ(numbers(*w, "in-routing"), (Numbers{1, 0, 0, 0, 0, 0, 0, 0}));
}

} // namespace
