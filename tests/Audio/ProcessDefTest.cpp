// Process definitions: the name rule, the attributes every process kind
// reads, where grouped parameters land, the remappings a process registers
// and the kind createProcess makes.
#include "Audio/Processes/CAudioProcessMB.h"
#include "Audio/Processes/CAudioProcessStack.h"
#include "GraphTestKit.h"

#include <gtest/gtest.h>

using namespace zel;
using namespace zel::test;

namespace {

// Path resolution is tested directly on text. The other tests work through definitions in the
// GraphInstance fixture: some are created here from attributes, while "shifted", "banded",
// "stacked" and "grouped" are asked for by name and must already exist. From a definition a
// process is made, then its class, element index, input options or effect on the shared parameter
// collector is checked.
TEST(ProcessDefPaths, ResolvePathFollowsTheNameRule)
{
    struct Case {
        const char* name;
        const char* base;
        const char* expected;
    };
    // A name is appended to the base, with or without a leading dot. Each '^' first drops the last
    // segment of the base, so "^x" on "a.b.c" gives "a.b.x". Four carets outnumber the three
    // segments and leave an empty base, hence ".x". A leading '/' ignores the base.
    const Case cases[] = {
        {"x", "a.b.c", "a.b.c.x"},
        {".x", "a.b.c", "a.b.c.x"},
        {"^x", "a.b.c", "a.b.x"},
        {"^.x", "a.b.c", "a.b.x"},
        {"^^^^x", "a.b.c", ".x"},
        {"^", "a.b.c", "a.b"},
        {"", "a.b.c", "a.b.c"},
        {"/d.x", "a.b.c", "d.x"},
        {"^eq-params.band-count", "plugin.modMain.modZDR33.modFilter", "plugin.modMain.modZDR33.eq-params.band-count"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CAudioProcessDefBase::resolvePath(CString(c.name), CString(c.base)).toStdString(), c.expected)
            << c.name;
}

class ProcessDefs : public GraphInstance {};

TEST_F(ProcessDefs, CombineModeTakesOnlyTheExactTexts)
{
    struct Case {
        const char* text;
        ECombineMode mode;
    };
    // Matching is case-sensitive, and an unknown text is no error: "AVG", "mean" and a missing
    // attribute all end as Sum.
    const Case cases[] = {
        {"avg", ECombineMode::Average}, {"max", ECombineMode::Maximum}, {"AVG", ECombineMode::Sum},
        {"Max", ECombineMode::Sum},     {"mean", ECombineMode::Sum},    {nullptr, ECombineMode::Sum},
    };
    int n = 0;
    for (const Case& c : cases) {
        Attrs attrs;
        // A null text leaves the attribute out entirely, which is not the same as giving it an
        // empty value.
        if (c.text != nullptr)
            attrs.push_back({"input-combo-mode", c.text});
        CObject* made = nullptr;
        ASSERT_OK(create(graphs, "test:add", ("combo" + std::to_string(n++)).c_str(), attrs, &made));
        auto* definition = dynamic_cast<CAudioProcessDefBase*>(made);
        EXPECT_EQ(definition->getCombineMode(), c.mode) << (c.text ? c.text : "(none)");
        CAudioProcessBase* process = nullptr;
        const CString path("plugin.combo");
        ASSERT_OK(definition->createProcess(process, path, &context, 0, 0, &pool, {}));
        // The mode has to reach the input options of the process too, not just the definition.
        EXPECT_EQ(process->getInputOptions().combine, c.mode);
        // This process comes straight from createProcess instead of build, so the test deletes it
        // itself.
        delete process;
    }
}

TEST_F(ProcessDefs, NegativeStackIndexShiftFails)
{
    // The shift is refused while the definition is being created, before any process is made from
    // it.
    EXPECT_ERROR(create(graphs, "test:add", "neg", {{"stack-index-shift", "-1"}}),
                 "Invalid stack index shift value '-1' specified.");
}

TEST_F(ProcessDefs, StackIndexShiftMovesTheElementIndex)
{
    // Built for element 0 but reporting 2, so the shift of this definition is added to the
    // requested element.
    CAudioProcessBase* process = build("shifted", "plugin.shifted", 0, 0);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(process->getElementIndex(), 2u);
}

TEST_F(ProcessDefs, MultibandWinsOverStacked)
{
    CAudioProcessBase* process = build("banded", "plugin.banded");
    // dynamic_cast turns null into null, so this also fails if nothing was built.
    EXPECT_NE(dynamic_cast<CAudioProcessMB*>(process), nullptr);
    EXPECT_NE(dynamic_cast<CAudioProcessStack*>(build("stacked", "plugin.stacked")), nullptr);
}

TEST_F(ProcessDefs, GroupedParametersBindBelowTheirObject)
{
    const CAudioProcessDefBase* grouped = def("grouped");
    ASSERT_EQ(grouped->params().count(), 2);
    // The stored path is relative: under the base "a.b" it resolves to "a.b.e.f", the name looked
    // up below.
    EXPECT_EQ(grouped->params()[0]->path.toStdString(), ".e.f");
    build("grouped", "a.b");
    CAudioParam* bound = collector->getSharedParam(CString("a.b.e.f"));
    ASSERT_NE(bound->getDefinition(), nullptr);
    EXPECT_EQ(bound->audioValues().value(0, 0, 0), 4.0);
    // A parameter that is not global gets no runtime parameter here.
    EXPECT_EQ(collector->getSharedParam(CString("a.b.e.local"))->getDefinition(), nullptr);
}

TEST_F(ProcessDefs, EveryProcessRegistersTheRemappings)
{
    const CString name("a.b.x.gain");
    {
        CAudioProcessBase* first = build("grouped", "a.b");
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(collector->isRemapped(name));
        CAudioProcessBase* second = build("grouped", "a.b");
        ASSERT_NE(second, nullptr);
        // Use count 2: the first process going leaves the entry.
        delete made[0];
        // made[0] and made[1] are taken to be the two processes above, so an extra build before
        // them would shift the slots. Clearing the slot keeps a dangling pointer out of the list.
        made[0] = nullptr;
        EXPECT_TRUE(collector->isRemapped(name));
        delete made[1];
        made[1] = nullptr;
        // The last process using the entry is gone, so the remapping goes with it.
        EXPECT_FALSE(collector->isRemapped(name));
    }
}

} // namespace
