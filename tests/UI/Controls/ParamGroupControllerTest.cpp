// The parameter-group controllers over the real audio side: the undo titles
// of copies and resets with and without group names, what each sends (one
// undo step; single-group parameters skipped by a copy, reset in their one
// group), the copy and reset reaching the instance's values, and a
// controller taking over another's bridges whatever the order of their
// initialisation, with bridges made later.

#include "Audio/Converters/CAudioParamConverterGain.h"
#include "UI/Controls/HistoryFixture.h"

#include <string>
#include <vector>

namespace zel::test {
namespace {

double dB(double db)
{
    return CAudioParamConverterGain::dbToFactor(db);
}

class ParamGroupControllerTest : public HistoryGroupTest {
protected:
    CParamGroupController* controller(const char* name) { return object<CParamGroupController>(name); }
    CError* copyFrom(const char* name, const char* text)
    {
        CAttrMap args;
        if (text != nullptr)
            args.get("text").setText(CString(text));
        return controller(name)->runEvent(CString("copy-group-from"), args);
    }
    CError* reset(const char* name) { return controller(name)->runEvent(CString("reset-group")); }
    void selectGroup(int32_t group)
    {
        auto* selector = object<CParamGroupSelector>("groupsel");
        ASSERT_NE(selector, nullptr);
        ASSERT_OK(selector->setGroupIndex(group));
        ASSERT_EQ(selector->getGroupIndex(), group);
    }
};

using Lines = std::vector<std::string>;

// A copy of group index 1 into the current group 0: the title names the
// groups by the client's group names (or numbers counted from 1) and adds
// the controller's title; the gain goes as one change, the single-group
// names are skipped, a bridge that does not exist is passed over.
TEST_F(ParamGroupControllerTest, ACopyIsOneUndoStepTitledWithTheGroupNames)
{
    struct Case {
        const char* controller;
        const char* text;
        Lines sent;
    } cases[] = {
        {"eq-controller", "Bass;2",
         {"create-undo-data Group G1 to G0 copy (Equalizer)", "change-param g0 0+3", "submit-undo-data ''"}},
        {"eq-plain", "2", {"create-undo-data Group 2 to 1 copy (Equalizer)", "change-param g0 0+3",
                           "submit-undo-data ''"}},
        {"param-group-controller", "a;b;2",
         {"create-undo-data Group G1 to G0 copy", "change-param g0 0+3", "submit-undo-data ''"}},
        // The single-group names skipped; the pair's group 1 holds no
        // elements yet (all at their defaults): none are sent.
        {"uicolor-controller", "2",
         {"create-undo-data Group G1 to G0 copy (UI color)", "change-param g0 0+0", "submit-undo-data ''"}},
        // Nothing: the current group, no positive number, no text.
        {"eq-controller", "1", {}},
        {"eq-controller", "Bass;0", {}},
        {"eq-controller", "2;", {}},
        {"eq-controller", "x", {}},
        {"eq-controller", "-3", {}},
        {"eq-controller", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.controller) + " " + (c.text != nullptr ? c.text : "(none)"));
        clearSent();
        EXPECT_OK(copyFrom(c.controller, c.text));
        EXPECT_EQ(sent(), c.sent);
    }
}

// The copy reaches the instance: group 0 takes group 1's values, and the
// history has one entry more, titled as sent.
TEST_F(ParamGroupControllerTest, ACopyGivesTheCurrentGroupTheSourceGroupsValues)
{
    CParamBridge* gain = bridge("gain-bridge");
    for (int32_t e = 0; e < 3; ++e)
        gain->setValue(1, e, CUIParamValue::of(dB(4.0 + e)));
    drain();
    const int32_t entries = client->getUndoHistoryTitles().count();
    ASSERT_OK(copyFrom("eq-controller", "Bass;2"));
    drain();
    for (int32_t e = 0; e < 3; ++e)
        EXPECT_NEAR(audioValue(audioParam(kGain), 0, e), dB(4.0 + e), 1e-9) << e;
    ASSERT_EQ(client->getUndoHistoryTitles().count(), entries + 1);
    EXPECT_EQ(client->getUndoHistoryTitles()[entries], CString("Group G1 to G0 copy (Equalizer)"));
}

// A reset of the current group index 3: titled by the controller's title
// or "Group", every element of each parameter, a single-group parameter in
// its one group.
TEST_F(ParamGroupControllerTest, AResetIsOneUndoStepTitledWithTheGroupName)
{
    ASSERT_NO_FATAL_FAILURE(selectGroup(3));
    struct Case {
        const char* controller;
        Lines sent;
    } cases[] = {
        {"group-plain", {"create-undo-data Group 4 reset", "reset-param g3 e-1", "submit-undo-data ''"}},
        {"uicolor-plain", {"create-undo-data UI color (4) reset", "reset-param g0 e-1", "submit-undo-data ''"}},
        {"param-group-controller", {"create-undo-data Group G3 reset", "reset-param g3 e-1", "submit-undo-data ''"}},
        {"uicolor-controller",
         {"create-undo-data UI color (G3) reset", "reset-param g0 e-1", "reset-param g3 e-1", "submit-undo-data ''"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controller);
        clearSent();
        EXPECT_OK(reset(c.controller));
        EXPECT_EQ(sent(), c.sent);
    }
}

// The reset reaches the instance: group 3's gains are back at their
// defaults, the other groups keep theirs.
TEST_F(ParamGroupControllerTest, AResetBringsTheCurrentGroupBackToItsDefaults)
{
    ASSERT_NO_FATAL_FAILURE(selectGroup(3));
    CParamBridge* gain = bridge("gain-bridge");
    for (const int32_t group : {2, 3})
        for (int32_t e = 0; e < 3; ++e)
            gain->setValue(group, e, CUIParamValue::of(dB(7.0)));
    drain();
    ASSERT_OK(reset("param-group-controller"));
    drain();
    for (int32_t e = 0; e < 3; ++e) {
        EXPECT_NEAR(audioValue(audioParam(kGain), 3, e), dB(1.0 + e), 1e-9) << e;
        EXPECT_NEAR(audioValue(audioParam(kGain), 2, e), dB(7.0), 1e-9) << e;
    }
    EXPECT_EQ(client->getUndoHistoryTitles()[client->getUndoHistoryTitles().count() - 1],
              CString("Group G3 reset"));
}

// "eq-copy" is initialised before the controller whose bridges it takes
// over, and still copies and resets the same parameters; a bridge made
// after both is found by both once its parameter is known.
TEST_F(ParamGroupControllerTest, ATakenOverControllerActsOnTheSameBridgesWhateverTheOrder)
{
    const auto run = [&](const char* name, bool isCopy) {
        clearSent();
        EXPECT_OK(isCopy ? copyFrom(name, "2") : reset(name));
        Lines lines = sent();
        if (!lines.empty())
            lines.erase(lines.begin()); // the titles are equal: both are "Equalizer"
        return lines;
    };
    for (const bool isCopy : {true, false}) {
        SCOPED_TRACE(isCopy ? "copy" : "reset");
        EXPECT_EQ(run("eq-copy", isCopy), run("eq-controller", isCopy));
        EXPECT_EQ(run("eq-copy", isCopy).size(), isCopy ? 2u : 3u);
    }
    // The bridge the controller names, made now.
    CObject* made = nullptr;
    ASSERT_OK(create(ui, "ui:param-bridge", "late-bridge", {{"interface-client", "ui.interface-client"}, {"param", kPair}},
                     &made));
    // Until the audio side has described its parameter, it is passed over.
    ASSERT_FALSE(dynamic_cast<CParamBridge*>(made)->hasDescription());
    EXPECT_EQ(run("eq-copy", true), (Lines{"change-param g0 0+3", "submit-undo-data ''"}));
    drain();
    ASSERT_TRUE(dynamic_cast<CParamBridge*>(made)->hasDescription());
    EXPECT_EQ(run("eq-copy", true), (Lines{"change-param g0 0+3", "change-param g0 0+0", "submit-undo-data ''"}));
    EXPECT_EQ(run("eq-controller", true), run("eq-copy", true));
}

} // namespace
} // namespace zel::test
