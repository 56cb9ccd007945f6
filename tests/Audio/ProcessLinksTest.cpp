// Links, link states and bypass states: their attribute grammar and messages,
// the range syntax and the values the container's state records compute.
#include "GraphTestKit.h"

#include <gtest/gtest.h>

using namespace zel;
using namespace zel::test;

namespace {

using CRange = CAudioProcessBypassStateDef::CRange;

// Definitions are created from attribute text, and either the exact error message or the parsed
// result is compared. Links go through the helper below, which returns the creation error and, on
// request, the new link. The range tests need no graph: they call parseRange and holds directly.
// The value-state test then asks whole bypass states through isOnFor, where a main condition and
// an optional second one are combined.
class ProcessLinks : public GraphInstance {
protected:
    // The caller gets the error to check. Since made starts as null, *out becomes null when
    // creation yields no link, replacing the pointer from an earlier call.
    CError* link(const Attrs& attrs, CAudioProcessLinkDef** out = nullptr)
    {
        CObject* made = nullptr;
        // The counter goes up on failed attempts too, so no two links of one test share a name.
        CError* err = create(graphs, "audio:process-link", ("link" + std::to_string(count_++)).c_str(), attrs, &made);
        if (out != nullptr)
            *out = dynamic_cast<CAudioProcessLinkDef*>(made);
        return err;
    }

private:
    int count_ = 0;
};

TEST_F(ProcessLinks, AttributeErrorsNameTheirAttribute)
{
    struct Case {
        Attrs attrs;
        const char* message;
    };
    // The order of checks shows in the messages. With both ends missing, 'src' is reported first.
    // "/x" has an empty process and a bad port, and the port is the one named, so it is parsed
    // before the process is checked. "x/" fails because a port must follow the slash, while a bare
    // "x" is accepted.
    const Case cases[] = {
        {{}, "No 'src' attribute defined."},
        {{{"dst", "a"}}, "No 'src' attribute defined."},
        {{{"src", "a"}}, "No 'dst' attribute defined."},
        {{{"src", "/1"}, {"dst", "a"}}, "Invalid process in the 'src' attribute value '/1' specified."},
        {{{"src", "/x"}, {"dst", "a"}}, "Invalid port in the 'src' attribute value '/x' specified."},
        {{{"src", "x/"}, {"dst", "a"}}, "Invalid port in the 'src' attribute value 'x/' specified."},
        {{{"src", "x/y"}, {"dst", "a"}}, "Invalid port in the 'src' attribute value 'x/y' specified."},
        {{{"src", "x"}, {"dst", "a/-1"}}, "Invalid port in the 'dst' attribute value 'a/-1' specified."},
        {{{"src", "x"}, {"dst", "/2"}}, "Invalid process in the 'dst' attribute value '/2' specified."},
        {{{"src", "x"}, {"dst", "a"}, {"state-id", "-2"}}, "Invalid state identifier '-2' specified."},
    };
    for (const Case& c : cases)
        EXPECT_ERROR(link(c.attrs), c.message);
}

TEST_F(ProcessLinks, EndsPortsAndStates)
{
    CAudioProcessLinkDef* l = nullptr;
    // One link covers several rules: a hexadecimal port, a destination without a port, which gets
    // port 0, and a bypass list with unusable items.
    ASSERT_OK(link({{"src", "a/0x2"}, {"dst", "*"}, {"state-id", "3"}, {"bypass-state-id", "2 x  -1 5"}}, &l));
    EXPECT_EQ(l->getSource().toStdString(), "a");
    EXPECT_EQ(l->getSourcePort(), 2);
    EXPECT_EQ(l->getDestination().toStdString(), "*");
    EXPECT_EQ(l->getDestinationPort(), 0);
    EXPECT_EQ(l->getStateId(), 3);
    // In "2 x  -1 5" the word and the negative number are skipped without an error, and the double
    // space adds no item, which leaves 2 and 5.
    ASSERT_EQ(l->getBypassStateIds().count(), 2);
    EXPECT_EQ(l->getBypassStateIds()[0], 2);
    EXPECT_EQ(l->getBypassStateIds()[1], 5);
    // Both -1 and a text that is not a number give state -1, whereas -2 is rejected as an error in
    // the test above.
    for (const char* text : {"-1", "many"}) {
        ASSERT_OK(link({{"src", "a"}, {"dst", "b"}, {"state-id", text}}, &l));
        EXPECT_EQ(l->getStateId(), -1) << text;
    }
}

TEST_F(ProcessLinks, StateDefinitionsNeedTheirParameter)
{
    EXPECT_ERROR(create(graphs, "audio:process-link-state", "ls", {}), "Invalid parameter name specified.");
    EXPECT_ERROR(create(graphs, "audio:process-bypass-state", "bs", {}), "Invalid parameter name specified.");
    EXPECT_ERROR(create(graphs, "audio:process-bypass-state", "bs", {{"param", "p"}, {"range", "[1;0]"}}),
                 "Invalid 'range' attribute value '[1;0]' specified.");
    // The second range is checked even though no "and-param" is given.
    EXPECT_ERROR(create(graphs, "audio:process-bypass-state", "bs", {{"param", "p"}, {"and-range", "[0;1;0]"}}),
                 "Invalid 'and-range' attribute value '[0;1;0]' specified.");
}

TEST(ProcessRanges, ValuesHoldOnTheStepGrid)
{
    struct Case {
        const char* range;
        double x;
        bool holds;
    };
    // Values are rounded to the step before they meet the bounds. Ranges without a step behave as
    // on a 0.01 grid: 1.004 becomes 1.00 and holds, 1.006 becomes 1.01 and does not. With step
    // 0.5, 1.2 rounds to 1.0 and holds, but 1.3 rounds to 1.5. For the open bound in "(0;*]",
    // 0.005 rounds up to 0.01 and passes, while 0.004 falls onto the excluded 0.
    const Case cases[] = {
        {"[0;1]", 0.004, true},  {"[0;1]", -0.004, true}, {"[0;1]", 1.004, true},   {"[0;1]", 1.006, false},
        {"[0;1]", -0.006, false}, {"(0;*]", 0.005, true}, {"(0;*]", 0.004, false}, {"[*;*]", -1e9, true},
        {"[0;1;0.5]", 1.2, true}, {"[0;1;0.5]", 1.3, false}, {"[0;;1]", 1.004, true}, {"(0;1)", 1.0, false},
    };
    for (const Case& c : cases) {
        CRange range;
        ASSERT_TRUE(CAudioProcessBypassStateDef::parseRange(range, CString(c.range))) << c.range;
        EXPECT_EQ(CAudioProcessBypassStateDef::holds({range, 0.0}, c.x), c.holds) << c.range << " " << c.x;
    }
}

TEST(ProcessRanges, MalformedRangesFail)
{
    // Covers reversed bounds, a missing or wrong bracket, one or four items, a zero or negative
    // step and items that are not numbers.
    for (const char* text : {"[1;0]", "[0;1", "{0;1}", "[0]", "[0;1;2;3]", "[0;1;0]", "[0;1;-1]", "[a;1]", "(0;x)"}) {
        CRange range;
        EXPECT_FALSE(CAudioProcessBypassStateDef::parseRange(range, CString(text))) << text;
        EXPECT_FALSE(range.valid) << text;
    }
    // An empty item is dropped instead of keeping its place, so "[0;;1]" means low 0 and high 1,
    // not a step of 1.
    CRange same, plain;
    ASSERT_TRUE(CAudioProcessBypassStateDef::parseRange(same, CString("[0;;1]")));
    ASSERT_TRUE(CAudioProcessBypassStateDef::parseRange(plain, CString("[0;1]")));
    EXPECT_EQ(same.low, plain.low);
    EXPECT_EQ(same.high, plain.high);
    EXPECT_EQ(same.step, plain.step);
}

TEST_F(ProcessLinks, ValueStatesHoldWithinOneTenth)
{
    CObject* made = nullptr;
    ASSERT_OK(create(graphs, "audio:process-bypass-state", "plain", {{"param", "p"}, {"value", "1"}}, &made));
    const auto* plain = dynamic_cast<CAudioProcessBypassStateDef*>(made);
    ASSERT_OK(create(graphs, "audio:process-bypass-state", "inv",
                     {{"param", "p"}, {"value", "1"}, {"is-inverted", "true"}}, &made));
    const auto* inverted = dynamic_cast<CAudioProcessBypassStateDef*>(made);
    ASSERT_OK(create(graphs, "audio:process-bypass-state", "two",
                     {{"param", "p"}, {"range", "[0;1]"}, {"and-param", "q"}, {"and-value", "3"}}, &made));
    const auto* two = dynamic_cast<CAudioProcessBypassStateDef*>(made);
    // 0.95 and 1.05 lie 0.05 from the value 1 and count as equal; 1.2 is 0.2 away and does not.
    // Neither state has a second parameter, hence the false and 0.0.
    for (const auto& [x, on] : std::vector<std::pair<double, bool>>{{0.95, true}, {1.05, true}, {1.2, false}}) {
        EXPECT_EQ(plain->isOnFor(x, false, 0.0), on) << x;
        EXPECT_EQ(inverted->isOnFor(x, false, 0.0), !on) << x;
    }
    // Both conditions must hold: 3.05 is close enough to 3, 3.2 is not, and in the last check 1.5
    // is outside [0;1] although the second value matches exactly.
    EXPECT_TRUE(two->isOnFor(0.5, true, 3.05));
    EXPECT_FALSE(two->isOnFor(0.5, true, 3.2));
    EXPECT_FALSE(two->isOnFor(1.5, true, 3.0));
}

TEST(ProcessRanges, NearestHalvesGoAwayFromZero)
{
    // Rounding half to even would give 2 and -2 for the first two.
    EXPECT_EQ(nearestInt(2.5), 3);
    EXPECT_EQ(nearestInt(-2.5), -3);
    EXPECT_EQ(nearestInt(2.4), 2);
}

} // namespace
