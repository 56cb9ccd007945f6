// Automatic channel routing: while the routing parameters hold a layout the
// wrapper itself would write, they follow the host's channel layout (host
// labels set, a master reset); an edited layout is left alone. And the
// editor's import of the host's labels into the channel names.
//
// The product's instance has 8 internal channels and no side-chain; the
// side-chain cases switch "use-sidechain" on and declare the two side-chain
// routing parameters in the shared tree for the test.

#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndo.h"
#include "Core/CAttrValue.h"
#include "Core/CStringArray.h"
#include "Other/BaseMessageNames.h"
#include "Other/CParamInterfaceBaseConnector.h"
#include "Other/CParamMessageReader.h"
#include "Other/CParamMessageWriter.h"

#include "Audio/SystemHeapCounter.h"
#include "WrapperFixture.h"
#include "support/LogCapture.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

using Texts = std::vector<std::string>;
using Numbers = std::vector<int>;

CAudioParam* ioParam(CAudioWrapper& w, const std::string& name)
{
    std::string path = "plugin.modMain.io-params.";
    path += name;
    return w.getParamCollector()->getSharedParam(CString(path.c_str()));
}

// The first `count` texts of group 0 (all of them for -1).
Texts texts(CAudioWrapper& w, const std::string& name, int count = -1)
{
    CAudioParam* param = ioParam(w, name);
    CAudioParamLock guard;
    acquireParamLock(guard, param, nullptr);
    if (count < 0)
        count = param->currentValues().elementCount(0);
    Texts out;
    for (int i = 0; i < count; ++i)
        out.push_back(param->getString(0, i).toStdString());
    return out;
}

// Every value of group 0.
Numbers numbers(CAudioWrapper& w, const std::string& name)
{
    CAudioParam* param = ioParam(w, name);
    CAudioParamLock guard;
    acquireParamLock(guard, param, nullptr);
    Numbers out;
    for (int i = 0; i < param->currentValues().elementCount(0); ++i)
        out.push_back(int(param->currentValues().value(0, i, 0)));
    return out;
}

// The user's edits, as the editor makes them.
void setNumbers(CAudioWrapper& w, const std::string& name, const Numbers& values)
{
    CAudioParam* param = ioParam(w, name);
    std::vector<double> doubles(values.begin(), values.end());
    CAudioParamChange change;
    change.elementCount = int32_t(doubles.size());
    change.setCount = true;
    change.layout = param->currentValues().layout();
    change.values = doubles.data();
    param->setValues(change, nullptr, {});
}

void setText(CAudioWrapper& w, const std::string& name, int element, const std::string& text)
{
    ioParam(w, name)->setString(0, element, CString(text.c_str()), nullptr, nullptr, {});
}

CStringArray stringArray(const Texts& texts)
{
    CStringArray out;
    for (const std::string& text : texts)
        out.add(text.c_str());
    return out;
}

// As the binding does when it learns the layout: new labels and the forced
// routing under the wrapper mutex.
EAutoRoutingResult routeHost(CAudioWrapper& w, const Texts& mainLabels, const Texts& sideLabels = {},
                             CAudioParamChangeList* changes = nullptr)
{
    std::lock_guard<std::recursive_mutex> hold(w.mutex());
    w.setHostLabels(stringArray(mainLabels), stringArray(sideLabels));
    return w.applyAutoRouting(true, nullptr, changes);
}

// New labels without the forced routing (as before a reset or a preset).
void setLabels(CAudioWrapper& w, const Texts& mainLabels, const Texts& sideLabels = {})
{
    w.setHostLabels(stringArray(mainLabels), stringArray(sideLabels));
}

void undoLastStep(CAudioWrapper& w)
{
    CAudioParamUndo* undo = w.getParamRegistry()->getUndo();
    CStringArray titles;
    uint32_t position = 0;
    undo->getHistory(titles, position);
    undo->setHistoryPos(int32_t(position) - 1, true);
}

const Numbers kPairs = {0, 0, 1, 1, 2, 2, 3, 3};
const Numbers kIdentity = {0, 1, 2, 3, 4, 5, 6, 7};
const Numbers kNone = {0, 0, 0, 0, 0, 0, 0, 0};
const Texts kAutoGroups = {"STEREO", "G-2", "G-3", "G-4", "G-5", "G-6", "G-7", "G-8"};

class AutoRouting : public WrapperTest {
protected:
    void TearDown() override
    {
        WrapperTest::TearDown(); // the instances go first
        for (auto it = definitions_.rbegin(); it != definitions_.rend(); ++it)
            CObject::destroy(*it);
        definitions_.clear();
    }

    // An instance with "use-sidechain" on and the side-chain parameters
    // declared like the other routing parameters (sources: the channels
    // themselves; nothing muted).
    // With `sourcesAsText` the side-chain sources are declared as texts, a
    // kind the routing does not use.
    CTestWrapper* makeSideChainInstance(bool sourcesAsText = false)
    {
        setProjectAttr("use-sidechain", "true");
        declareRoutingParam("sidechain", "15", "0,1,2,3,4,5,6,7", sourcesAsText ? "string" : "");
        declareRoutingParam("sidechain-mute", "1", "0,0,0,0,0,0,0,0", "");
        return makeInstance();
    }

private:
    void declareRoutingParam(const char* name, const char* max, const char* defaults, const char* dataType)
    {
        CObject* io = CObject::getSharedObject()->findObject(CString("audio.modMain.io-params"));
        ASSERT_NE(io, nullptr);
        CObject* param = nullptr;
        ASSERT_OK(io->addChild(&param, CString("audio:param"), CString(name), false));
        definitions_.push_back(param);
        CAttrMap pending;
        const std::pair<const char*, const char*> attrs[] = {
            {"element-size", "1"},
            {"data-type", dataType},
            {"is-storable", "true"},
            {"min-values", "0"},
            {"max-values", max},
            {"def-values", defaults},
            {"is-single-group", "true"},
            {"is-single-element", "false"},
            {"converter", "shared::audio.paramcvt.enum"},
        };
        for (const auto& [key, text] : attrs)
            pending.get(CString(key)).setText(CString(text));
        param->setPendingAttributes(&pending);
        CError* e = param->init();
        param->setPendingAttributes(nullptr);
        e = e != nullptr ? e : param->postInit();
        e = e != nullptr ? e : param->initChilds();
        ASSERT_OK(e);
    }

    std::vector<CObject*> definitions_;
};

// --- the layouts written for each host

struct LayoutCase {
    const char* name;
    bool sideChainTree;
    Texts mainLabels;
    Texts sideLabels;
    const char* firstGroup;
    Numbers inRouting;
    Numbers outRouting;
    Numbers grouping;
    Numbers sideChain;     // side-chain tree only
    Numbers sideChainMute; // side-chain tree only
};

Texts numberedLabels(const char* prefix, int count)
{
    Texts out;
    for (int i = 1; i <= count; ++i)
        out.push_back(std::string(prefix).append(std::to_string(i)));
    return out;
}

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
    Texts out;
    for (const Texts* list : {&c.mainLabels, &c.sideLabels})
        for (const std::string& label : *list)
            if (out.size() < 16)
                out.push_back(label + suffix);
    return out;
}

Texts renamed(const Texts& labels)
{
    Texts out;
    for (const std::string& label : labels)
        out.push_back(label + "'");
    return out;
}

TEST_F(AutoRouting, HostLayoutsAreWrittenAndRecognisedAgain)
{
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.name);
        CTestWrapper* w = c.sideChainTree ? makeSideChainInstance() : makeInstance();
        ASSERT_NE(w, nullptr);
        LogCapture log;
        const Texts names = usedLabels(c);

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

struct RecognitionCase {
    const char* name;
    std::vector<Edit> edits;
    bool accepted;
};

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
        ASSERT_EQ(routeHost(*w, {"L", "R"}), EAutoRoutingResult::rewritten);
        applyEdits(*w, c.edits);
        const Numbers inBefore = numbers(*w, "in-routing");
        const Numbers groupingBefore = numbers(*w, "grouping");
        LogCapture log;

        setLabels(*w, {"X"});
        w->updateRouting(nullptr, nullptr);
        if (c.accepted) {
            EXPECT_EQ(texts(*w, "in-channel-names", 1), Texts{"X"});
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

TEST_F(AutoRouting, SideChainMutesOutsideOneRunAreNotRecognised)
{
    CTestWrapper* w = makeSideChainInstance();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(routeHost(*w, {"L", "R"}, {"SL", "SR"}), EAutoRoutingResult::rewritten);
    const Numbers sideChain = numbers(*w, "sidechain");
    setNumbers(*w, "sidechain-mute", {0, 0, 1, 0, 1, 0, 0, 0});
    setLabels(*w, {"M"});
    w->updateRouting(nullptr, nullptr);
    EXPECT_EQ(texts(*w, "in-channel-names", 2), (Texts{"L", "R"}));
    EXPECT_EQ(numbers(*w, "sidechain"), sideChain);

    // A run that does not end where the routed channels end.
    setNumbers(*w, "sidechain-mute", {0, 1, 1, 0, 0, 0, 0, 0});
    w->updateRouting(nullptr, nullptr);
    EXPECT_EQ(texts(*w, "in-channel-names", 2), (Texts{"L", "R"}));

    // The run as written: recognised again.
    setNumbers(*w, "sidechain-mute", {0, 0, 1, 1, 0, 0, 0, 0});
    w->updateRouting(nullptr, nullptr);
    EXPECT_EQ(texts(*w, "in-channel-names", 1), (Texts{"M"}));
    EXPECT_EQ(numbers(*w, "sidechain"), kIdentity);
}

TEST_F(AutoRouting, AnEditedGroupNameStopsRewritesUntilTheLayoutIsAcceptedAgain)
{
    CTestWrapper* w = makeInstance();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(routeHost(*w, {"L", "R"}), EAutoRoutingResult::rewritten);
    setText(*w, "group-names", 0, "Drums");

    EXPECT_EQ(routeHost(*w, {"M"}), EAutoRoutingResult::unchanged);
    w->updateRouting(nullptr, nullptr);
    EXPECT_EQ(texts(*w, "group-names", 1), Texts{"Drums"});
    EXPECT_EQ(numbers(*w, "in-routing"), (Numbers{1, 2, 0, 0, 0, 0, 0, 0}));

    setText(*w, "group-names", 0, "STEREO");
    w->updateRouting(nullptr, nullptr);
    EXPECT_EQ(texts(*w, "group-names", 1), Texts{"MONO"});
    EXPECT_EQ(numbers(*w, "in-routing"), (Numbers{1, 0, 0, 0, 0, 0, 0, 0}));
}

// --- arming, the master reset, the change records

TEST_F(AutoRouting, UnforcedCallsBeforeTheFirstForcedOneDoNothing)
{
    CTestWrapper* w = makeInstance();
    ASSERT_NE(w, nullptr);
    setLabels(*w, {"M"});
    EXPECT_EQ(w->applyAutoRouting(false, nullptr, nullptr), EAutoRoutingResult::unchanged);
    w->updateRouting(nullptr, nullptr);
    w->getParamRegistry()->activateDefaultPreset();
    EXPECT_EQ(texts(*w, "in-channel-names", 2), (Texts{"L", "R"}));
    EXPECT_EQ(numbers(*w, "in-routing"), (Numbers{1, 2, 0, 0, 0, 0, 0, 0}));

    EXPECT_EQ(w->applyAutoRouting(true, nullptr, nullptr), EAutoRoutingResult::rewritten);
    EXPECT_EQ(texts(*w, "in-channel-names", 1), Texts{"M"});
}

TEST_F(AutoRouting, MasterResetRewritesInsideItsUndoStep)
{
    CTestWrapper* w = makeInstance();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(routeHost(*w, {"Left", "Right"}), EAutoRoutingResult::rewritten);
    CAudioParam* gain = w->getParamCollector()->getSharedParam(CString("plugin.modMain.modZDR33.outgain"));
    const double defaultGain = gain->currentValues().value(0, 0, 0);
    gain->setValue(0, defaultGain * 2.0, nullptr, nullptr);
    setLabels(*w, {"Mono"});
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
    EXPECT_EQ(gain->currentValues().value(0, 0, 0), defaultGain * 2.0);
    EXPECT_EQ(texts(*w, "in-channel-names", 2), (Texts{"Left", "Right"}));
    EXPECT_EQ(texts(*w, "group-names", 1), Texts{"STEREO"});
    EXPECT_EQ(numbers(*w, "in-routing"), (Numbers{1, 2, 0, 0, 0, 0, 0, 0}));
}

TEST_F(AutoRouting, EachParameterIsOneChangeRecordInOrder)
{
    CTestWrapper* w = makeSideChainInstance();
    ASSERT_NE(w, nullptr);
    CAudioParamChangeList changes;
    ASSERT_EQ(routeHost(*w, {"L", "R"}, {"SL", "SR"}, &changes), EAutoRoutingResult::rewritten);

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
        EXPECT_EQ(node->change.originator, static_cast<const void*>(static_cast<CAudioWrapper*>(w)));
        std::string name = node->param->getName().toStdString();
        seen.emplace_back(name.substr(name.rfind('.') + 1), node->change.elementCount);
    }
    EXPECT_EQ(seen, expected);
}

// --- nothing to do, nothing reported

TEST_F(AutoRouting, MissingLabelsOrParametersLeaveTheRoutingAlone)
{
    {
        SCOPED_TRACE("routing off");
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
        EXPECT_EQ(routeHost(*w, {"M"}), EAutoRoutingResult::unchanged);
        EXPECT_EQ(texts(*w, "in-channel-names", 2), (Texts{"L", "R"}));
        EXPECT_EQ(numbers(*w, "in-routing"), (Numbers{1, 2, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(log.texts, std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("side-chain sources of text kind");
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
    EXPECT_OK(sendImport(*w));
    EXPECT_EQ(undoHistory(*w), initial);

    // Main then side-chain labels, one step; the routing stays.
    setLabels(*w, {"Kick", "Snare"}, {"Key"});
    EXPECT_OK(sendImport(*w));
    EXPECT_EQ(texts(*w, "in-channel-names", 4), (Texts{"Kick", "Snare", "Key", "IN4"}));
    EXPECT_EQ(numbers(*w, "in-routing"), (Numbers{1, 2, 0, 0, 0, 0, 0, 0}));
    const std::string imported = undoHistory(*w);
    EXPECT_EQ(imported,
              std::to_string(std::stoi(initial) + 1) + initial.substr(initial.find('|')) + "|Channel label import");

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
    setLabels(*w, numberedLabels("M", 10), numberedLabels("S", 10));
    w->importChannelLabels();
    Texts expected = numberedLabels("M", 10);
    for (const std::string& label : numberedLabels("S", 6))
        expected.push_back(label);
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
    constexpr int kWarmRounds = 6;
    int64_t heapCalls = 0;
    for (int round = 0; round < kRounds; ++round) {
        setLabels(*w, round % 2 == 0 ? Texts{"Left", "Right"} : Texts{"Mono"});
        EAutoRoutingResult result = EAutoRoutingResult::busy;
        std::thread audio([&] {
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
    std::lock_guard<std::recursive_mutex> hold(w->mutex()); // the binding, mid-update
    setLabels(*w, {"M"});
    EAutoRoutingResult result = EAutoRoutingResult::rewritten;
    std::thread audio([&] { result = w->applyAutoRouting(true, nullptr, nullptr, EAutoRoutingLocks::tryOnly); });
    audio.join();
    EXPECT_EQ(result, EAutoRoutingResult::busy);
    EXPECT_EQ(texts(*w, "in-channel-names", 2), (Texts{"L", "R"}));
}
