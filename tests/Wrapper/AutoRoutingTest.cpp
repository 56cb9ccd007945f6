// Automatic channel routing, the operations: arming by the first forced
// call, the rewrite inside a master reset's undo step, one change record per
// parameter, nothing done (and nothing reported) without labels or
// parameters, the audio thread's rewrite without heap calls or waiting; and
// the editor's import of the host's labels into the channel names.

#include "Audio/Interface/CAudioInterfaceBase.h"
#include "Other/BaseMessageNames.h"
#include "Other/CParamInterfaceBaseConnector.h"
#include "Other/CParamMessageReader.h"
#include "Other/CParamMessageWriter.h"

#include "support/SystemHeapCounter.h"
#include "AutoRoutingFixture.h"
#include "support/LogCapture.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// --- arming, the master reset, the change records

TEST_F(AutoRouting, UnforcedCallsBeforeTheFirstForcedOneDoNothing)
{
    // The three calls below are the unforced ways into the routing: a direct call, updateRouting
    // and a master reset. The label M is present throughout, so only the missing forced call can
    // hold them back.
    CTestWrapper* w = makeInstance();
    ASSERT_NE(w, nullptr);
    setLabels(*w, {"M"});
    EXPECT_EQ(w->applyAutoRouting(false, nullptr, nullptr), EAutoRoutingResult::unchanged);
    w->updateRouting(nullptr, nullptr);
    w->getParamRegistry()->activateDefaultPreset();
    EXPECT_EQ(texts(*w, "in-channel-names", 2), (Texts{"L", "R"}));
    EXPECT_EQ(numbers(*w, "in-routing"), (Numbers{1, 2, 0, 0, 0, 0, 0, 0}));

    // The first argument forces the call. The same label that was ignored so far is now written.
    EXPECT_EQ(w->applyAutoRouting(true, nullptr, nullptr), EAutoRoutingResult::rewritten);
    EXPECT_EQ(texts(*w, "in-channel-names", 1), Texts{"M"});
}

TEST_F(AutoRouting, MasterResetRewritesInsideItsUndoStep)
{
    CTestWrapper* w = makeInstance();
    ASSERT_NE(w, nullptr);
    // Arms the routing, without which the master reset would leave the label unused, and gives the
    // undo at the end names that differ from the defaults.
    ASSERT_EQ(routeHost(*w, {"Left", "Right"}), EAutoRoutingResult::rewritten);
    CAudioParam* gain = w->getParamCollector()->getSharedParam(CString("plugin.modMain.modZDR33.outgain"));
    const double defaultGain = gain->currentValues().value(0, 0, 0);
    // Moves a parameter outside the routing, so the test can tell the reset itself from the
    // rewrite. This works only while the default is not zero, as doubling zero changes nothing.
    gain->setValue(0, defaultGain * 2.0, nullptr, nullptr);
    setLabels(*w, {"Mono"});
    // The history is read as text: a number, then names, each after a bar. One new step raises the
    // number by one and adds a name at the end, so "1|A" would become "2|A|Master reset". A text
    // without a bar would make the substr below throw.
    const std::string before = undoHistory(*w);

    w->getParamRegistry()->activateDefaultPreset();
    EXPECT_EQ(undoHistory(*w),
              std::to_string(std::stoi(before) + 1) + before.substr(before.find('|')) + "|Master reset");
    EXPECT_EQ(gain->currentValues().value(0, 0, 0), defaultGain);
    // The reset's defaults, then the label over the first.
    EXPECT_EQ(texts(*w, "in-channel-names", 3), (Texts{"Mono", "R", "IN3"}));
    EXPECT_EQ(texts(*w, "group-names", 1), Texts{"MONO"});
    EXPECT_EQ(numbers(*w, "in-routing"), (Numbers{1, 0, 0, 0, 0, 0, 0, 0}));

    // One step undoes the reset and the rewrite.
    undoLastStep(*w);
    // The gain shows that the reset was undone; the names and in-routing below show that the
    // rewrite went with it.
    EXPECT_EQ(gain->currentValues().value(0, 0, 0), defaultGain * 2.0);
    EXPECT_EQ(texts(*w, "in-channel-names", 2), (Texts{"Left", "Right"}));
    EXPECT_EQ(texts(*w, "group-names", 1), Texts{"STEREO"});
    EXPECT_EQ(numbers(*w, "in-routing"), (Numbers{1, 2, 0, 0, 0, 0, 0, 0}));
}

// A listener that walks the change list meets each parameter once, so a rewrite must not split an
// array over several records. The side-chain tree is used because it adds two parameters to the
// list.
TEST_F(AutoRouting, EachParameterIsOneChangeRecordInOrder)
{
    CTestWrapper* w = makeSideChainInstance();
    ASSERT_NE(w, nullptr);
    CAudioParamChangeList changes;
    ASSERT_EQ(routeHost(*w, {"L", "R"}, {"SL", "SR"}, &changes), EAutoRoutingResult::rewritten);

    // The names record covers only the 2 + 2 labels written, not the sixteen names; the others
    // cover their whole arrays of eight. The order is compared too.
    const std::vector<std::pair<std::string, int>> expected = {
        {"in-channel-names", 4}, {"group-names", 8}, {"in-routing", 8}, {"sidechain", 8},
        {"sidechain-mute", 8},   {"out-routing", 8}, {"grouping", 8},
    };
    std::vector<std::pair<std::string, int>> seen;
    for (const CAudioParamChangeList::CNode* node = changes.first(); node != nullptr; node = node->next) {
        SCOPED_TRACE(node->param->getName().toStdString());
        EXPECT_EQ(node->change.group, 0);
        EXPECT_EQ(node->change.firstElement, 0);
        EXPECT_FALSE(node->change.setCount);
        // The wrapper is cast to its base before it becomes a plain pointer, because a base part
        // may lie at another address than the whole object, and the originator is compared by
        // address.
        EXPECT_EQ(node->change.originator, static_cast<const void*>(static_cast<CAudioWrapper*>(w)));
        std::string name = node->param->getName().toStdString();
        // Keeps what follows the last dot of the full name. Without a dot, rfind gives npos, and
        // npos + 1 wraps to 0, which keeps the whole name.
        seen.emplace_back(name.substr(name.rfind('.') + 1), node->change.elementCount);
    }
    EXPECT_EQ(seen, expected);
}

// --- nothing to do, nothing reported

TEST_F(AutoRouting, MissingLabelsOrParametersLeaveTheRoutingAlone)
{
    {
        SCOPED_TRACE("routing off");
        // Set before the instance is made and put back at the end of the block, since the blocks
        // after it need the routing on.
        setProjectAttr("use-routing", "false");
        CTestWrapper* w = makeInstance();
        ASSERT_NE(w, nullptr);
        LogCapture log;
        EXPECT_EQ(routeHost(*w, {"M"}), EAutoRoutingResult::unchanged);
        EXPECT_EQ(texts(*w, "in-channel-names", 1), Texts{"L"});
        EXPECT_EQ(log.texts, std::vector<std::string>{});
        setProjectAttr("use-routing", "true");
    }
    {
        SCOPED_TRACE("no labels");
        CTestWrapper* w = makeInstance();
        ASSERT_NE(w, nullptr);
        LogCapture log;
        // A side-chain label alone is not enough: without a main label the call stops before it
        // writes anything.
        EXPECT_EQ(routeHost(*w, {}, {"S"}), EAutoRoutingResult::unchanged);
        EXPECT_EQ(texts(*w, "in-channel-names", 2), (Texts{"L", "R"}));
        EXPECT_EQ(log.texts, std::vector<std::string>{});
    }
    {
        // The product declares no side-chain parameters: they hold no values.
        SCOPED_TRACE("side-chain parameters without values");
        setProjectAttr("use-sidechain", "true");
        CTestWrapper* w = makeInstance();
        ASSERT_NE(w, nullptr);
        LogCapture log;
        // The missing side-chain values stop the whole rewrite. Names and in-routing, which do
        // exist, stay as they were, so no half-written layout is left.
        EXPECT_EQ(routeHost(*w, {"M"}), EAutoRoutingResult::unchanged);
        EXPECT_EQ(texts(*w, "in-channel-names", 2), (Texts{"L", "R"}));
        EXPECT_EQ(numbers(*w, "in-routing"), (Numbers{1, 2, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(log.texts, std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("side-chain sources of text kind");
        // Here the parameter exists but holds texts where the routing needs numbers. The outcome
        // must be the same as for missing values.
        CTestWrapper* w = makeSideChainInstance(true);
        ASSERT_NE(w, nullptr);
        LogCapture log;
        EXPECT_EQ(routeHost(*w, {"M"}), EAutoRoutingResult::unchanged);
        EXPECT_EQ(texts(*w, "in-channel-names", 2), (Texts{"L", "R"}));
        EXPECT_EQ(numbers(*w, "in-routing"), (Numbers{1, 2, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(log.texts, std::vector<std::string>{});
    }
}

// --- the import of the host's labels

CError* sendImport(CAudioWrapper& w)
{
    // The message carries the id alone; the labels come from the wrapper. It goes through the
    // connector as client data, so the tests also cover the dispatch of the message. The buffer
    // must live until processClientData returns, because the reader is given its bytes.
    CParamMessageWriter writer(basemsg::kImportChannelLabels);
    CBuffer message;
    writer.finish(message);
    const CParamMessageReader reader(message.data(), message.size());
    return w.getBaseConnector()->processClientData(reader);
}

TEST_F(AutoRouting, ImportingLabelsIsOneUndoStepUnlessTheyAreTheNamesAlready)
{
    CTestWrapper* w = makeInstance();
    ASSERT_NE(w, nullptr);
    LogCapture log;
    const std::string initial = undoHistory(*w);

    // No labels: nothing.
    EXPECT_OK(sendImport(*w));
    EXPECT_EQ(undoHistory(*w), initial);

    // Labels that are the names already: no step.
    setLabels(*w, {"L"}, {"R"});
    // The labels are compared as one list, main then side-chain, with the first names. That L
    // arrives as a main label and R as a side-chain one makes no difference.
    EXPECT_OK(sendImport(*w));
    EXPECT_EQ(undoHistory(*w), initial);

    // Main then side-chain labels, one step; the routing stays.
    setLabels(*w, {"Kick", "Snare"}, {"Key"});
    EXPECT_OK(sendImport(*w));
    // Three labels replace three names; the fourth keeps its default.
    EXPECT_EQ(texts(*w, "in-channel-names", 4), (Texts{"Kick", "Snare", "Key", "IN4"}));
    // Three labels came in, yet two channels stay routed: the import writes names and leaves the
    // layout to the routing calls.
    EXPECT_EQ(numbers(*w, "in-routing"), (Numbers{1, 2, 0, 0, 0, 0, 0, 0}));
    const std::string imported = undoHistory(*w);
    EXPECT_EQ(imported,
              std::to_string(std::stoi(initial) + 1) + initial.substr(initial.find('|')) + "|Channel label import");

    // The names now equal the labels, so repeating the import adds no second step.
    EXPECT_OK(sendImport(*w));
    EXPECT_EQ(undoHistory(*w), imported);

    undoLastStep(*w);
    EXPECT_EQ(texts(*w, "in-channel-names", 3), (Texts{"L", "R", "IN3"}));
    EXPECT_EQ(log.texts, std::vector<std::string>{});
}

TEST_F(AutoRouting, ImportCutsMoreThan16Labels)
{
    CTestWrapper* w = makeInstance();
    ASSERT_NE(w, nullptr);
    // Ten main labels leave 16 - 10 = 6 places for the side-chain ones, so the last four of those
    // are dropped.
    setLabels(*w, numberedLabels("M", 10), numberedLabels("S", 10));
    w->importChannelLabels();
    Texts expected = numberedLabels("M", 10);
    for (const std::string& label : numberedLabels("S", 6))
        expected.push_back(label);
    // Read without a count, so this also checks that the array still has 16 elements.
    EXPECT_EQ(texts(*w, "in-channel-names"), expected);
}

} // namespace

// --- the audio thread

TEST_F(AutoRouting, TheAudioThreadRewriteTouchesOnlyPooledStorage)
{
    if (!SystemHeapCounter::isAvailable())
        GTEST_SKIP() << "this build cannot count system-heap calls";
    CTestWrapper* w = makeInstance();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(routeHost(*w, {"L", "R"}), EAutoRoutingResult::rewritten);

    // The host switches between stereo and mono; the binding reacts inside
    // its process call. The first rounds fill the pools.
    constexpr int kRounds = 30;
    // Rounds 0 to 5 run uncounted and rounds 6 to 29 are counted. Both layouts occur in the
    // uncounted rounds, three times each.
    constexpr int kWarmRounds = 6;
    // Written by the audio threads and read here only after join, which orders the accesses, so a
    // plain integer is enough.
    int64_t heapCalls = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The labels alternate so that each round has something to rewrite. The last round, 29, is
        // odd, hence the name Mono at the end.
        setLabels(*w, round % 2 == 0 ? Texts{"Left", "Right"} : Texts{"Mono"});
        // Starts at a value the test does not accept, so the result must come from the call.
        EAutoRoutingResult result = EAutoRoutingResult::busy;
        std::thread audio([&] {
            // Counting begins and ends inside the thread, directly around the call, which leaves
            // the start of the thread and setLabels outside the counted span.
            const bool counted = round >= kWarmRounds;
            if (counted)
                SystemHeapCounter::begin();
            result = w->applyAutoRouting(true, nullptr, nullptr, EAutoRoutingLocks::tryOnly);
            if (counted)
                heapCalls += SystemHeapCounter::end();
        });
        audio.join();
        EXPECT_EQ(result, EAutoRoutingResult::rewritten);
        w->processSilentFrame(); // the audio side takes the changes
    }
    EXPECT_EQ(heapCalls, 0);
    EXPECT_EQ(texts(*w, "in-channel-names", 1), Texts{"Mono"});
}

TEST_F(AutoRouting, TheAudioThreadDoesNotWaitForTheWrapperMutex)
{
    CTestWrapper* w = makeInstance();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(routeHost(*w, {"L", "R"}), EAutoRoutingResult::rewritten);
    // Held by this thread until the test ends. If the call on the audio thread waited for it, the
    // join below would never return, so a failure can show as a hang.
    std::lock_guard<std::recursive_mutex> hold(w->mutex()); // the binding, mid-update
    setLabels(*w, {"M"});
    // Starts as rewritten so that busy can only come from the call.
    EAutoRoutingResult result = EAutoRoutingResult::rewritten;
    std::thread audio([&] { result = w->applyAutoRouting(true, nullptr, nullptr, EAutoRoutingLocks::tryOnly); });
    audio.join();
    EXPECT_EQ(result, EAutoRoutingResult::busy);
    // A busy call writes nothing, not even the names.
    EXPECT_EQ(texts(*w, "in-channel-names", 2), (Texts{"L", "R"}));
}
