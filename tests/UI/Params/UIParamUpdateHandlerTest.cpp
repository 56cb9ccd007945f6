// The update handler in id mode: which registrations its parameters match,
// its activity and its owner view's disabled state under the three
// policies, and what it delivers while a counting parameter is inactive.

#include "support/EditorParamFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// Adds to the editor tree a second bridge, "ui.dead-bridge", which stays without a description,
// beside the described "ui.gain-bridge". A parameter bound to the first is registered but inactive
// and one bound to the second is active, so a test picks a parameter's state by naming its bridge.
class UIParamUpdateHandler : public EditorParamTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the new bridge needs ui as its parent.
        EditorParamTest::SetUp();
        // A bridge that never gets a description: the audio side knows no
        // such parameter.
        CObject* made = nullptr;
        ASSERT_OK(create(ui, "ui:param-bridge", "dead-bridge",
                         {{"interface-client", "ui.interface-client"}, {"param", "plugin.nowhere"}}, &made));
        dead = dynamic_cast<CParamBridge*>(made);
        // Pending messages are handled before the check, so that a description still on its way
        // cannot be mistaken for a missing one.
        drain();
        ASSERT_FALSE(dead->hasDescription());
    }

    CParamBridge* dead = nullptr;
};

// One gain change is sent past a new owner in each case, and the owner's activity, its disabled
// state and its log are compared with the row.
TEST_F(UIParamUpdateHandler, IdModeEdgeCases)
{
    // Parameters: name and whether its bridge has a description (the gain
    // of group 0) or never gets one.
    using Params = std::vector<std::pair<const char*, bool>>;
    // In "registrations" the entries are split by ";" and numbered from 0, and the digit after the
    // colon tells whether the entry counts for activity. So ".q:0;.p:0" gives q the id 0 and p the
    // id 1, and with no counting entry the owner is active although q is not.
    struct Case {
        const char* label;
        const char* tag;
        Attrs attrs;
        Params params;
        bool active;
        bool disabled;         // views only
        // The number after "#" is the registration id; an empty string means that no update at all
        // may be logged.
        const char* delivered; // the update a change of the gain brings, or ""
    } cases[] = {
        {"two registrations of one path: the lower id gets it, the other stays absent",
         "test:recording-handler",
         {{"registrations", ".p:1;.p:1"}},
         {{"p", true}},
         false,
         false,
         ""},
        {"... unless absent parameters are tolerated",
         "test:recording-handler",
         {{"registrations", ".p:1;.p:1"}, {"tolerate-absent", "true"}},
         {{"p", true}},
         true,
         false,
         "update #0 p 0 1"},
        {"a registration that does not count is not looked at, but hears its parameter",
         "test:recording-handler",
         {{"registrations", ".q:0;.p:0"}},
         {{"q", false}, {"p", true}},
         true,
         false,
         "update #1 p 0 1"},
        {"a view is disabled by an absent parameter by default",
         "test:recording-view",
         {{"registrations", ".p:1;.absent:1"}},
         {{"p", true}},
         false,
         true,
         ""},
        {"disable-when-absent cleared: an absent parameter leaves the view enabled",
         "test:recording-view",
         {{"registrations", ".p:1;.absent:1"}, {"disable-when-absent", "false"}},
         {{"p", true}},
         false,
         false,
         ""},
        {"... and an inactive present one disables it",
         "test:recording-view",
         {{"registrations", ".p:1;.q:1"}, {"disable-when-absent", "false"}},
         {{"p", true}, {"q", false}},
         false,
         true,
         ""},
        {"neither policy: nothing disables",
         "test:recording-view",
         {{"registrations", ".p:1;.q:1"}, {"disable-when-absent", "false"}, {"disable-when-inactive", "false"}},
         {{"p", true}, {"q", false}},
         false,
         false,
         ""},
        {"a view disabled by its own setting stays disabled",
         "test:recording-view",
         {{"registrations", ".p:1"}, {"is-disabled", "true"}},
         {{"p", true}},
         true,
         true,
         "update #0 p 0 1"},
        {"all present and active: enabled and delivered",
         "test:recording-view",
         {{"registrations", ".p:1;.q:1"}},
         {{"p", true}, {"q", true}},
         true,
         false,
         "update #0 p 0 1"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Owners of earlier cases are not destroyed, hence a name for each. The increment happens
        // here, so the value written below is 1.25 in the first case, 1.0 in the second, and so on
        // in turn.
        const std::string name = "owner" + std::to_string(index++);
        CRecordingUpdateHandler* handler = addHandler(name.c_str(), c.attrs, c.tag);
        ASSERT_NE(handler, nullptr);
        for (const auto& [paramName, described] : c.params)
            addUIParam(handler, paramName,
                       {{"bridge", described ? "ui.gain-bridge" : "ui.dead-bridge"}, {"group-selector", "0"}});
        // Registering the parameters may already have logged entries; what counts below is what
        // the gain change brings.
        handler->log.clear();
        // Another value each time: writing the held one is no change.
        bridge("gain-bridge")->setValue(0, 0, CUIParamValue::of(index % 2 == 0 ? 1.0 : 1.25));
        EXPECT_EQ(handler->isUIParamActive(), c.active);
        if (auto* view = dynamic_cast<CRecordingView*>(handler)) {
            EXPECT_EQ(view->disabled, c.disabled);
        }
        // The local change and the audio side's echo.
        if (c.delivered[0] == '\0') {
            EXPECT_TRUE(handler->entries("update").empty());
        } else {
            // Just the entries matching the expected text are compared. In the last row q hangs on
            // the same gain bridge, and its updates under id 1 do not disturb the result.
            EXPECT_EQ(handler->entries(c.delivered), (std::vector<std::string>{c.delivered, c.delivered}));
        }
    }
}

TEST_F(UIParamUpdateHandler, NothingIsDeliveredWhileACountingParameterIsInactiveAndActivityIsToldOnlyOnChange)
{
    CRecordingUpdateHandler* handler = addHandler("owner", {{"registrations", ".a:1;.b:1"}});
    CUIParam* a = addUIParam(handler, "a", {{"bridge", "ui.gain-bridge"}, {"group-selector", "0"}});
    CUIParam* b = addUIParam(handler, "b", {{"bridge", "ui.dead-bridge"}, {"group-selector", "0"}});
    EXPECT_EQ(handler->getRegisteredUIParam(0), a);
    EXPECT_EQ(handler->getRegisteredUIParam(1), b);
    EXPECT_TRUE(handler->log.empty()); // inactive from the start: no change to tell

    setAudioValues(audioParam(kGain), 0, {2.0});
    drain();
    EXPECT_TRUE(handler->log.empty());

    // b's bridge learns a parameter: the handler turns active first, then
    // hears b's updates, then a's.
    dead->setAttribute(CString("param"), CString(kPair));
    drain();
    setAudioValues(audioParam(kGain), 0, {1.5});
    drain();
    const std::vector<std::string>& log = handler->log;
    // front() and back() need a non-empty log, so a failure here has to end the test.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "activity 1");
    EXPECT_EQ(handler->entries("activity"), (std::vector<std::string>{"activity 1"}));
    EXPECT_EQ(log.back(), "update #0 a 0 1");
    EXPECT_FALSE(handler->entries("update #1 b").empty());

    // b loses it: inactive once, however many changes follow.
    dead->setAttribute(CString("param"), CString());
    bridge("gain-bridge")->setValue(0, 0, CUIParamValue::of(1.0));
    bridge("gain-bridge")->setValue(0, 0, CUIParamValue::of(1.2));
    EXPECT_EQ(handler->entries("activity"), (std::vector<std::string>{"activity 1", "activity 0"}));
    // The single entry is the one from the audio value 1.5; the two writes just above add none,
    // since b counts and is inactive.
    EXPECT_EQ(handler->entries("update #0").size(), 1u);
}

TEST_F(UIParamUpdateHandler, DirectModePassesEveryNotificationWithTheParameter)
{
    EXPECT_EQ(knob->log.front(), "registered ui-param");
    EXPECT_FALSE(knob->isIdMode());
    knob->log.clear();
    bridge("gain-bridge")->setValue(1, 2, CUIParamValue::of(1.0));
    // One write gives two entries, the local change and the echo; the first number is the element
    // written, here 2.
    EXPECT_EQ(knob->log, (std::vector<std::string>{"update ui-param 2 1", "update ui-param 2 1"}));
    knobParam->setAttribute(CString("element"), CString("2"));
    EXPECT_EQ(knob->log.back(), "update ui-param 0 0");
    // The switch to a bridge without a description is passed on as an update as well, and is told
    // once as a deactivation.
    knobParam->setAttribute(CString("bridge"), CString("ui.dead-bridge"));
    EXPECT_EQ(knob->log.back(), "update ui-param 0 0");
    EXPECT_EQ(knob->entries("deactivated"), (std::vector<std::string>{"deactivated ui-param"}));
}

TEST_F(UIParamUpdateHandler, ADestroyedParameterLeavesItsRegistration)
{
    // a is registered as not counting: with ".a:1" its destruction would leave a counting entry
    // absent, and b's update would be held back.
    CRecordingUpdateHandler* handler = addHandler("owner", {{"registrations", ".a:0;.b:1"}});
    CUIParam* a = addUIParam(handler, "a", {{"bridge", "ui.gain-bridge"}, {"group-selector", "0"}});
    CUIParam* b = addUIParam(handler, "b", {{"bridge", "ui.gain-bridge"}, {"group-selector", "0"}});
    ASSERT_EQ(handler->getRegisteredUIParam(0), a);
    CObject::destroy(a);
    EXPECT_EQ(handler->getRegisteredUIParam(0), nullptr);
    EXPECT_EQ(handler->getRegisteredUIParam(1), b);
    // The handler still delivers the changes of the one left.
    handler->log.clear();
    bridge("gain-bridge")->setValue(0, 0, CUIParamValue::of(1.0));
    EXPECT_FALSE(handler->entries("update #1 b").empty());
}

} // namespace
