// The process switch: "process-list" parsing and its errors, the entry an
// index chooses, child names and elements (all-pass bank), rebuilds on every
// change of index or count, and the signal through the chosen children.

#include "Audio/Params/CAudioParamAllocDef.h"
#include "Audio/Processes/CModProcessSwitch.h"

#include "GraphTestKit.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

class ProcessSwitch : public GraphInstance {
protected:
    void SetUp() override
    {
        GraphInstance::SetUp();
        const CCreatorRecord kClasses[] = {
            {"audio:param-alloc", &CAudioParamAllocDef::create, &CObject::bindClass},
            // A tag of its own: under the product's tag every later test that
            // loads the product data would build its switches too.
            {"test:modProcessSwitch", &CModProcessSwitchDef::create, &CObject::bindClass},
        };
        registerMissingClasses(kClasses);
    }

    // A switch definition under "graphs" with children "a" (+1), "b" (+2),
    // "flt" (+4) and "bad" (fails), global "index" and "count" parameters;
    // the error of its initChilds.
    CError* makeSwitch(const char* name, Attrs attrs, const char* index = "0", const char* count = "1")
    {
        CObject* sw = nullptr;
        if (CError* err = graphs->addChild(&sw, CString("test:modProcessSwitch"), CString(name), false))
            return err;
        attrs.push_back({"bypass-state-id", "-1"});
        CAttrMap pending;
        for (const auto& [key, text] : attrs)
            pending.get(key).setText(text);
        sw->setPendingAttributes(&pending);
        CError* err = sw->init();
        sw->setPendingAttributes(nullptr);
        if (err != nullptr || (err = sw->postInit()) != nullptr)
            return err;
        const std::pair<const char*, const char*> kids[] = {{"a", "1"}, {"b", "2"}, {"flt", "4"}};
        for (const auto& [kid, add] : kids)
            EXPECT_OK(create(sw, "test:add", kid, {{"add", add}, {"bypass-state-id", "-1"}}));
        EXPECT_OK(create(sw, "test:add", "bad", {{"is-failing", "true"}, {"bypass-state-id", "-1"}}));
        const std::pair<const char*, const char*> params[] = {{"index", index}, {"count", count}};
        for (int k = 0; k < 2; ++k) {
            EXPECT_OK(create(sw, "audio:param", params[k].first,
                             {{"element-size", "1"}, {"converter", "shared::audio.paramcvt.real"},
                              {"min-values", "-100"}, {"max-values", "100"}, {"def-values", params[k].second},
                              {"is-global", "true"}, {"is-single-group", "true"}, {"is-single-element", "true"}}));
            const std::string slot = std::to_string(k);
            EXPECT_OK(create(sw, "audio:param-alloc", ("alloc" + slot).c_str(),
                             {{"param-name", params[k].first}, {"index", slot.c_str()}}));
        }
        return sw->initChilds();
    }
    CModProcessSwitch* buildSwitch(const char* name, uint32_t element = 0)
    {
        return dynamic_cast<CModProcessSwitch*>(build(name, "plugin.sw", 0, element));
    }
    // One block of the fed switch; the last sample of channel 0 (input 1).
    double runOnce(CModProcessSwitch* sw)
    {
        runBlock(sw);
        return sinks.back()->channel(0).back();
    }

    LogCapture log;
};

TEST_F(ProcessSwitch, ProcessListErrors)
{
    struct Case {
        const char* list;
        const char* message;
    } cases[] = {
        {".a", "No index delimiter ':' found in item #0."},
        {"x:.a", "Invalid index value 'x' in item #0."},
        {"-1:.a", "Invalid index value '-1' in item #0."},
        {"0:.a;0:.b", "Duplicate index value '0' used in item #1."},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        const std::string name = "err" + std::to_string(n++);
        CError* err = makeSwitch(name.c_str(), {{"process-list", c.list}});
        ASSERT_NE(err, nullptr);
        EXPECT_EQ(err->message().toStdString(), c.message);
        CError::release(err);
    }
    EXPECT_ANY_ERROR(makeSwitch("missing", {{"process-list", "0:.nowhere"}}));
    ASSERT_OK(makeSwitch("empty", {{"process-list", ";;"}}));
}

TEST_F(ProcessSwitch, IndexChoosesTheEntryOrTheDefault)
{
    ASSERT_OK(makeSwitch("band", {{"process-list", "0:.a;1:.b;9:.a;0x10:.flt"}, {"def-index", "1"}}));
    struct Case {
        double index;
        double output; // input 1 plus the child's constant
    } cases[] = {{0, 2}, {9, 2}, {1, 3}, {2, 3}, {3, 3}, {-4, 3}, {16, 5}, {8.6, 2}};
    CModProcessSwitch* sw = buildSwitch("band");
    feed(sw);
    sinkOf(sw);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        setParam("plugin.sw.index", c.index);
        EXPECT_EQ(runOnce(sw), c.output);
        ASSERT_EQ(sw->getChildCount(), 1);
        EXPECT_EQ(sw->getChildName().toStdString(), "plugin.sw");
    }
}

TEST_F(ProcessSwitch, ChildNames)
{
    ASSERT_OK(makeSwitch("named", {{"process-list", "2:.flt=inner;3:.flt"}, {"def-child-name", "mod"}}, "2"));
    CModProcessSwitch* sw = buildSwitch("named");
    feed(sw);
    sinkOf(sw);
    EXPECT_EQ(runOnce(sw), 5);
    EXPECT_EQ(sw->getChildName().toStdString(), "plugin.sw.inner");
    setParam("plugin.sw.index", 3);
    EXPECT_EQ(runOnce(sw), 5);
    EXPECT_EQ(sw->getChildName().toStdString(), "plugin.sw.mod");
}

TEST_F(ProcessSwitch, AChangeToTheSameEntryStillRebuilds)
{
    ASSERT_OK(makeSwitch("same", {{"process-list", "2:.flt;3:.flt"}}, "2"));
    CModProcessSwitch* sw = buildSwitch("same");
    feed(sw);
    sinkOf(sw);
    runOnce(sw);
    const CAudioProcessBase* before = sw->childAt(0);
    setParam("plugin.sw.index", 2.2); // rounds to the same index: nothing to do
    runOnce(sw);
    EXPECT_EQ(sw->childAt(0), before);
    setParam("plugin.sw.index", 3);
    EXPECT_EQ(runOnce(sw), 5);
    EXPECT_EQ(sw->getCurrentIndex(), 3);
    ASSERT_EQ(sw->getChildCount(), 1);
    EXPECT_NE(sw->childAt(0), nullptr);
    // A new object (the old one's address may be reused by the pool, so
    // check the rebuild by the count too).
    setParam("plugin.sw.count", 5);
    runOnce(sw);
    EXPECT_EQ(sw->getCurrentCount(), 5);
}

// A smooth switch whose children cannot fade their outputs (these add a
// constant; terminals and containers can) rebuilds at once, as without
// "is-smooth-update".
TEST_F(ProcessSwitch, SmoothSwitchOverChildrenThatCannotFadeRebuildsAtOnce)
{
    ASSERT_OK(makeSwitch("smooth", {{"process-list", "0:.a;1:.b"}, {"is-smooth-update", "true"},
                                    {"xfade-length", "0.015"}}));
    CModProcessSwitch* sw = buildSwitch("smooth");
    feed(sw);
    sinkOf(sw);
    EXPECT_EQ(runOnce(sw), 2);
    setParam("plugin.sw.index", 1);
    EXPECT_EQ(runOnce(sw), 3);
    EXPECT_FALSE(sw->isCrossfading());
    EXPECT_EQ(sw->getChildCount(), 1);
}

TEST_F(ProcessSwitch, AllpassBankBuildsAChainOfLaterElements)
{
    ASSERT_OK(makeSwitch("bank", {{"process-list", "0:.flt"}, {"is-allpass-bank", "true"}}, "0", "4"));
    struct Case {
        uint32_t element;
        std::vector<uint32_t> elements;
    } cases[] = {{0, {1, 2, 3}}, {1, {2, 3}}, {2, {3}}, {3, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        CModProcessSwitch* sw = buildSwitch("bank", c.element);
        feed(sw);
        sinkOf(sw);
        const double out = runOnce(sw);
        ASSERT_EQ(sw->getChildCount(), int32_t(c.elements.size()));
        for (size_t k = 0; k < c.elements.size(); ++k)
            EXPECT_EQ(sw->childAt(int32_t(k))->getElementIndex(), c.elements[k]);
        EXPECT_EQ(out, 1 + 4.0 * double(c.elements.size()));
    }
}

TEST_F(ProcessSwitch, ChildrenThatCannotBeCreatedAreLoggedAndSkipped)
{
    ASSERT_OK(makeSwitch("broken", {{"process-list", "0:.bad;1:.flt"}, {"is-allpass-bank", "true"}}, "0", "3"));
    CModProcessSwitch* sw = buildSwitch("broken");
    feed(sw);
    sinkOf(sw);
    runOnce(sw);
    ASSERT_EQ(sw->getChildCount(), 2);
    EXPECT_EQ(sw->childAt(0), nullptr);
    EXPECT_FALSE(log.texts.empty());
    setParam("plugin.sw.index", 1);
    EXPECT_EQ(runOnce(sw), 1 + 4 + 4);
}

} // namespace
