// The keyboard of an open edit box in hosts that keep the keys for
// themselves.
//
// X11 pass (and once more under openbox): the host embeds through XEmbed
// and, as GTK does under a window manager, the window manager's focus for
// the host's top-level lands on a focus window of the toolkit's, beside the
// editor's window; that host hands on no key (its shortcuts take them). A click on a read-out opens
// the edit box, and what the user types reaches the box; once the box has
// closed, the keyboard is back where it was and the keys are the host's.
//
// Both passes: a host that hands keys to the view (onKeyDown / onKeyUp)
// hears kResultTrue for the keys an open box used, and kResultFalse for the
// keys the editor leaves to it.

#include "Journey/JourneyHarness.h"

#include "Audio/VST/VST3Keys.h"
#include "CProbe.h"

#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

constexpr uint32_t kEmbeddedNotify = 0, kWindowActivate = 1, kRequestFocus = 3;
constexpr uint32_t kXkReturn = 0xFF0D, kXkEscape = 0xFF1B, kXkNumLock = 0xFF7F;
constexpr uint32_t kXkKpEnter = 0xFF8D, kXkKpDecimal = 0xFFAE, kXkKp1 = 0xFFB1, kXkKp5 = 0xFFB5;
constexpr uint32_t kPointerRoot = 1;

std::string loReadout()
{
    return paths::bandGroup("column-lo") + ".readout";
}

class KeyFocusJourney : public JourneyTest {
protected:
    void TearDown() override
    {
        const uint32_t id = uint32_t(host().paramId("Lo"));
        host().automate(id, host().defaultNormalized(id));
        host().process();
        editor().settle(4);
        JourneyTest::TearDown();
    }
};

TEST_F(KeyFocusJourney, AnOpenBoxTakesTheKeysFromAnEmbedderThatKeepsThemAndGivesThemBack)
{
    if (currentPass() != Pass::X11)
        GTEST_SKIP() << "the X input focus: the X11 pass runs it";
    x11check::CProbe& probe = *editor().probe();
    const uint32_t window = editor().editorWindow();
    ASSERT_NE(window, 0u);
    probe.sendXEmbed(window, kEmbeddedNotify, 0, editor().hostWindow(), 0);
    probe.sendXEmbed(window, kWindowActivate, 0, 0, 0);
    editor().settle(4);
    const uint32_t focusWindow = probe.makeFocusProxy(editor().hostWindow());
    // As a toolkit's socket, the host's window takes no keys itself; the
    // window above it does (a toolkit's top-level).
    probe.watchKeys(probe.parentOf(editor().hostWindow()));

    const std::string readout = loReadout();
    const std::string box = readout + ".temp-editbox";
    const uint32_t id = uint32_t(host().paramId("Lo"));
    struct Row {
        const char* what;
        std::vector<uint32_t> keysyms;
        const char* shown;
        int gestures;
        bool numLock; // typed with Num Lock on
    } rows[] = {
        {"2.5 and Return", {'2', '.', '5', kXkReturn}, "2.5", 1, false},
        {"the keypad's 1, decimal point, 5 and Enter", {kXkKp1, kXkKpDecimal, kXkKp5, kXkKpEnter}, "1.5", 1, true},
        {"7 and Escape", {'7', kXkEscape}, "1.5", 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The window manager gives the host's top-level the keyboard.
        probe.focus(focusWindow);
        if (r.numLock) {
            ASSERT_TRUE(probe.key(kXkNumLock));
        }
        probe.takeXEmbedMessages(editor().hostWindow());
        editor().click(editor().centre(readout));
        ASSERT_NE(editor().find(box), nullptr);
        EXPECT_EQ(probe.takeXEmbedMessages(editor().hostWindow()), (std::vector<uint32_t>{kRequestFocus}));
        EXPECT_EQ(probe.inputFocus(), window);
        probe.deliveredKeyPresses(focusWindow);
        for (uint32_t keysym : r.keysyms) {
            ASSERT_TRUE(probe.key(keysym)) << keysym;
            editor().settle(1);
        }
        editor().settle(4);
        EXPECT_EQ(probe.deliveredKeyPresses(focusWindow), 0);
        const std::vector<CHostEdit> edits = host().takeEdits();
        host().process();
        EXPECT_EQ(editor().find(box), nullptr);
        EXPECT_EQ(editor().text(readout), r.shown);
        EXPECT_EQ(summarise(edits, id).gestures, r.gestures) << ::testing::PrintToString(edits);
        EXPECT_EQ(summarise(edits, id).otherIds, 0);

        // The box closed: the keyboard is where it was (on the focus window,
        // or on the host's top-level where a window manager focused that for
        // the click), and the keys the user types are the host's: there, or
        // handed on by the editor's window under the pointer.
        const uint32_t focusAfter = probe.inputFocus();
        EXPECT_TRUE(focusAfter == focusWindow || focusAfter == editor().hostWindow()) << focusAfter;
        ASSERT_TRUE(probe.key('x'));
        editor().settle(1);
        EXPECT_EQ(focusAfter == focusWindow ? probe.deliveredKeyPresses(focusWindow)
                                            : probe.sentKeyPresses(editor().hostWindow()),
                  1);
        // The keyboard on the host's window itself (where a window manager
        // may put it), the pointer on the editor: the editor's window gets
        // the key and hands it on, up to where the host reads keys.
        probe.focus(editor().hostWindow());
        ASSERT_TRUE(probe.key('x'));
        editor().settle(1);
        EXPECT_EQ(probe.sentKeyPresses(editor().hostWindow()), 1);
        if (r.numLock) {
            ASSERT_TRUE(probe.key(kXkNumLock));
        }
    }
    editor().savePicture("key-focus-typed");
    probe.focus(kPointerRoot);
    probe.destroyWindow(focusWindow);
}

// A host that hands keys on through the view.
TEST_F(KeyFocusJourney, KeysHandedToTheViewReachAnOpenBoxAndOnlyItsKeysAreTaken)
{
    using namespace VST3Keys;
    CAudioWrapperVST3Editor* view = editor().view();
    ASSERT_NE(view, nullptr);
    const std::string readout = loReadout();
    const std::string box = readout + ".temp-editbox";
    const uint32_t id = uint32_t(host().paramId("Lo"));
    struct Key {
        char16_t character;
        int16_t code;
    };
    auto hand = [&](const Key& k) {
        const Steinberg::tresult down = view->onKeyDown(k.character, k.code, 0);
        const Steinberg::tresult up = view->onKeyUp(k.character, k.code, 0);
        editor().settle(1);
        return down == Steinberg::kResultTrue && up == Steinberg::kResultTrue;
    };

    // No box: the keys are the host's.
    EXPECT_EQ(view->onKeyDown(u'x', 0, 0), Steinberg::kResultFalse);
    EXPECT_EQ(view->onKeyUp(u'x', 0, 0), Steinberg::kResultFalse);
    EXPECT_EQ(view->onKeyDown(0, kReturn, 0), Steinberg::kResultFalse);

    struct Row {
        const char* what;
        std::vector<Key> keys;
        const char* shown;
        int gestures;
    } rows[] = {
        {"2.5 and Return", {{u'2', 0}, {u'.', 0}, {u'5', 0}, {u'\r', kReturn}}, "2.5", 1},
        {"the keypad's 3, decimal point, 5 and Enter",
         {{0, kNumpad0 + 3}, {0, kDecimal}, {0, kNumpad0 + 5}, {0, kEnter}},
         "3.5",
         1},
        {"7 and Escape", {{u'7', 0}, {0, kEscape}}, "3.5", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        editor().click(editor().centre(readout));
        ASSERT_NE(editor().find(box), nullptr);
        for (const Key& k : r.keys)
            EXPECT_TRUE(hand(k)) << int(k.character) << " " << k.code;
        editor().settle(4);
        const std::vector<CHostEdit> edits = host().takeEdits();
        host().process();
        EXPECT_EQ(editor().find(box), nullptr);
        EXPECT_EQ(editor().text(readout), r.shown);
        EXPECT_EQ(summarise(edits, id).gestures, r.gestures) << ::testing::PrintToString(edits);
        // The box closed: the host keeps the next key.
        EXPECT_EQ(view->onKeyDown(u'x', 0, 0), Steinberg::kResultFalse);
    }
}

} // namespace
