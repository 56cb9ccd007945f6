// A host that hands the keys reaching its window down to the plug-in's
// window (X11 pass, and once more under openbox): the host's side is a
// client of its own that, as some hosts do, re-sends (SendEvent) every key
// event arriving at its window to the editor's window, sent ones included.
// A key the editor does not use reaches the host once; what the host hands
// back is not sent up again, so the two do not pass a key back and forth.

#include "Journey/JourneyHarness.h"

#include "CProbe.h"
#include "Platform/X11/X11Send.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <string>

using namespace zel;
using namespace zel::test::journey;

namespace {

constexpr uint32_t kXkSpace = 0x20, kXkA = 0x61, kXkEscape = 0xFF1B;
constexpr uint8_t kSentBit = 0x80;
// The host's side is watched until it has handed down what it should
// (at most kArrival), then for kQuiet more, in which nothing more comes.
constexpr auto kArrival = std::chrono::milliseconds(5000);
constexpr auto kQuiet = std::chrono::milliseconds(1000);
// The most ticks a window gets to close.
constexpr int kCloseTicks = 50;

// The host's side: its own connection, the key events of its window
// selected, each one that arrives sent on to the plug-in's window.
class CKeyHandingHost {
public:
    CKeyHandingHost(uint32_t hostWindow, uint32_t pluginWindow)
        : connection_(xcb_connect(nullptr, nullptr)), hostWindow_(hostWindow), pluginWindow_(pluginWindow)
    {
        if (xcb_connection_has_error(connection_) != 0)
            return;
        const uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
        xcb_change_window_attributes(connection_, hostWindow_, XCB_CW_EVENT_MASK, &mask);
        sync();
    }
    ~CKeyHandingHost() { xcb_disconnect(connection_); } // the selection ends with the connection
    CKeyHandingHost(const CKeyHandingHost&) = delete;
    CKeyHandingHost& operator=(const CKeyHandingHost&) = delete;

    bool valid() const { return xcb_connection_has_error(connection_) == 0; }

    struct CHanded {
        int presses = 0;
        int releases = 0;
        int sentToHost = 0; // of those, events that came to the host sent
    };
    // Hands down the key events that reached the host's window since the
    // last call.
    CHanded handDown()
    {
        sync();
        CHanded handed;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const uint8_t type = event->response_type & uint8_t(~kSentBit);
            auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            if ((type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) && key->event == hostWindow_) {
                (type == XCB_KEY_PRESS ? handed.presses : handed.releases) += 1;
                handed.sentToHost += (event->response_type & kSentBit) != 0 ? 1 : 0;
                xcb_key_press_event_t down = *key;
                down.response_type = type;
                down.event = pluginWindow_;
                down.child = XCB_NONE;
                sendEvent(connection_, false, pluginWindow_,
                          type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE, down);
            }
            std::free(event);
        }
        sync();
        return handed;
    }

private:
    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    xcb_connection_t* connection_;
    uint32_t hostWindow_;
    uint32_t pluginWindow_;
};

// What the host handed down while the editor ran: until `expected` key
// events had come (or kArrival passed), then for kQuiet.
CKeyHandingHost::CHanded watch(CJourneyEditor& editor, CKeyHandingHost& host, int expected)
{
    CKeyHandingHost::CHanded all;
    const auto start = std::chrono::steady_clock::now();
    auto end = start + kArrival;
    bool arrived = false;
    while (std::chrono::steady_clock::now() < end) {
        editor.settle(1);
        const CKeyHandingHost::CHanded h = host.handDown();
        all.presses += h.presses;
        all.releases += h.releases;
        all.sentToHost += h.sentToHost;
        if (!arrived && all.presses + all.releases >= expected) {
            arrived = true;
            end = std::chrono::steady_clock::now() + kQuiet;
        }
    }
    return all;
}

class KeyFocusHandingHostJourney : public JourneyTest {
protected:
    void SetUp() override
    {
        if (currentPass() != Pass::X11)
            GTEST_SKIP() << "a host's X window hands keys on: the X11 pass runs it";
        JourneyTest::SetUp();
    }

    // A point on the editor's background, between the first two knobs.
    static CUIPoint background()
    {
        const CViewRect lo = editor().rect(paths::kEq + "column-lo");
        const CViewRect mid = editor().rect(paths::kEq + "column-mid");
        return CUIPoint{(lo.x + lo.width + mid.x) / 2.0, lo.y + 8.0};
    }
};

TEST_F(KeyFocusHandingHostJourney, AKeyTheEditorLeavesReachesTheHostOnceAndDoesNotComeRoundAgain)
{
    x11check::CProbe& probe = *editor().probe();
    const uint32_t window = editor().editorWindow();
    ASSERT_NE(window, 0u);
    CKeyHandingHost host(editor().hostWindow(), window);
    ASSERT_TRUE(host.valid());
    struct Row {
        const char* what;
        uint32_t keysym;
    } rows[] = {{"a", kXkA}, {"space", kXkSpace}, {"Escape", kXkEscape}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        editor().click(background());
        editor().settle(4);
        host.handDown();
        ASSERT_TRUE(probe.key(r.keysym));
        const CKeyHandingHost::CHanded handed = watch(editor(), host, 2);
        // The editor's window had the keyboard's key and handed it on: the
        // host saw the press and the release once, and handed them down
        // once; more is the key going round between the editor and the host.
        EXPECT_EQ(handed.presses, 1);
        EXPECT_EQ(handed.releases, 1);
        EXPECT_EQ(handed.sentToHost, 2);
    }
    EXPECT_TRUE(JourneyTest::host().takeEdits().empty());
    editor().savePicture("key-handing-host");
}

// Escape closes the Preset Manager; its release, which comes to the
// editor's main window or the host's, goes round no more than a plain key.
TEST_F(KeyFocusHandingHostJourney, EscapeClosingThePresetManagerStartsNoRoundOfKeys)
{
    const uint32_t window = editor().editorWindow();
    ASSERT_NE(window, 0u);
    CKeyHandingHost host(editor().hostWindow(), window);
    ASSERT_TRUE(host.valid());
    const std::string presets = editor().openWindow(kPresetsTitle, kPresetsButton);
    ASSERT_FALSE(presets.empty());
    editor().settle(8);
    editor().click(editor().centre(presets + kTitleArea));
    editor().settle(4);
    host.handDown();
    // The press closes the window; the release comes after, as a user's
    // does, to whichever window has the keyboard then.
    x11check::CProbe& probe = *editor().probe();
    ASSERT_TRUE(probe.keyDown(kXkEscape, true));
    EXPECT_TRUE(editor().settleUntil([] { return editor().windowTitled(kPresetsTitle).empty(); }, kCloseTicks))
        << "Escape left the Preset Manager open";
    ASSERT_TRUE(probe.keyDown(kXkEscape, false));
    const CKeyHandingHost::CHanded handed = watch(editor(), host, 1);
    editor().forgetClosedWindows();
    // The press was the Preset Manager's; the release went to the host
    // once at most (by way of the editor's window when the pointer is on
    // it); more is the release going round.
    EXPECT_EQ(handed.presses, 0);
    EXPECT_LE(handed.releases, 1);
}

} // namespace
