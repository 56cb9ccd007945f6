// The key dispatch of the windows (the Ctrl shortcuts made editing
// commands, the keys delivered to the view with the key focus), the
// window's focus events, and the key focus of the window shared data.
#include "Platform/PrivateKeyCodes.h"
#include "UI/Windows/CWindowContentView.h"
#include "UI/Windows/InputFixture.h"

namespace zel {
namespace {

using namespace zel::test;

// Starts each test with the key focus on "ui.main.focus" and an empty event log, so that the
// expected lines hold just what the test itself causes.
class KeyDispatch : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        ASSERT_OK(shared->setKeyFocus(v("focus")));
        // Drops the focus event that the line above produced.
        events.take();
    }
    static CAttrMap keyArgs(int32_t code, bool ctrl, bool shift)
    {
        CAttrMap args;
        args.get("is-alt").setInt(0);
        args.get("is-ctrl").setInt(ctrl);
        args.get("is-shift").setInt(shift);
        args.get("keycode").setInt(code);
        return args;
    }
    // The line the recording view writes for a key, with the attributes in the order the log
    // prints them. For 'q' with Shift it is "focus/key-press is-alt=0 is-ctrl=0 is-shift=1
    // keycode=113".
    static std::string delivered(int32_t code, bool ctrl, bool shift, const char* event = "key-press")
    {
        return std::string("focus/") + event + " is-alt=0 is-ctrl=" + (ctrl ? "1" : "0") +
            " is-shift=" + (shift ? "1" : "0") + " keycode=" + std::to_string(code);
    }
};

TEST_F(KeyDispatch, CtrlShortcutsBecomeEditingCommandsAndUnusedCombinationsAreDropped)
{
    using namespace PrivateKey;
    struct Row {
        const char* label;
        int32_t code;
        bool ctrl, shift;
        int32_t expected; // 0: nothing arrives
    };
    // With Ctrl, a key is either turned into an editing command, passed on with its own code
    // (Left, Backspace) or dropped (Up, Enter, an unused letter). Upper and lower case letters
    // count alike, and redo has two shortcuts. Without Ctrl, 'Z' stays a plain character, while
    // Shift+Insert still pastes.
    const Row rows[] = {
        {"Ctrl+a", 'a', true, false, kSelectAll},
        {"Ctrl+A", 'A', true, false, kSelectAll},
        {"Ctrl+x", 'x', true, false, kCut},
        {"Ctrl+c", 'c', true, false, kCopy},
        {"Ctrl+v", 'v', true, false, kPaste},
        {"Ctrl+z", 'z', true, false, kUndo},
        {"Ctrl+Shift+z", 'Z', true, true, kRedo},
        {"Ctrl+y", 'y', true, false, kRedo},
        {"Ctrl+b", 'b', true, false, 0},
        {"Ctrl+1", '1', true, false, 0},
        {"Ctrl+[", '[', true, false, 0},
        {"Ctrl+Left", kLeft, true, false, kLeft},
        {"Ctrl+Backspace", kBackspace, true, false, kBackspace},
        {"Ctrl+Up", kUp, true, false, 0},
        {"Ctrl+Enter", kEnter, true, false, 0},
        {"Ctrl+Escape", kEscape, true, false, 0},
        {"Ctrl+Insert", kInsert, true, false, kCopy},
        {"Shift+Insert", kInsert, false, true, kPaste},
        {"Insert", kInsert, false, false, kInsert},
        {"Shift+Tab", kTab, false, true, kTab},
        {"reserved E00F", kReserved1, false, false, 0},
        {"reserved E010 with Shift", kReserved2, false, true, 0},
        {"a", 'a', false, false, 0x61},
        {"Shift+Z without Ctrl", 'Z', false, true, 'Z'},
        {"no code", 0, false, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Built anew for each row, so nothing one dispatch leaves in the arguments can reach the
        // next.
        CAttrMap args = keyArgs(row.code, row.ctrl, row.shift);
        ASSERT_OK(mainWindow->dispatchKey(args, CWindowRenderer::KeyAction::Press));
        // The modifiers are delivered unchanged even when the code is replaced: Ctrl+a arrives as
        // kSelectAll with is-ctrl=1. The whole list is compared, so a second event would fail the
        // row too.
        EXPECT_EQ(events.take(), row.expected == 0 ? Lines{} : Lines{delivered(row.expected, row.ctrl, row.shift)});
    }
}

TEST_F(KeyDispatch, TheWindowsKeyEventsReachTheFocusViewWhereverItIs)
{
    CAttrMap args = keyArgs('q', false, true);
    ASSERT_OK(mainWindow->runEvent(CString("key-press"), args));
    ASSERT_OK(mainWindow->runEvent(CString("key-release"), args));
    EXPECT_EQ(events.take(), (Lines{delivered('q', false, true), delivered('q', false, true, "key-release")}));
    // Besides delivering the key, the window stores its modifiers in the shared data.
    EXPECT_TRUE(shared->getHIDInfo().isShift);
    // The focus in another window: the keys still go to it.
    CWindowRenderer* other = openWindow(ui(), "test:window", "other", {{"window-x", "600"}, {"window-y", "400"}});
    ASSERT_NE(other, nullptr);
    ASSERT_OK(shared->setKeyFocus(v("ui.other.field")));
    // Drops the blur of the old view and the focus event of the new one.
    events.take();
    // Run on the main window on purpose, although the focus view lives in the other one.
    ASSERT_OK(mainWindow->runEvent(CString("key-press"), args));
    EXPECT_EQ(events.take(), Lines{"field/key-press is-alt=0 is-ctrl=0 is-shift=1 keycode=113"});
}

TEST_F(KeyDispatch, NothingArrivesWhenTheFocusCannotTakeIt)
{
    CAttrMap args = keyArgs('q', false, false);
    // A blocked window swallows the key; the modifiers are still read.
    CWindowRenderer* modal = openWindow(ui(), "test:modal", "dialog");
    ASSERT_NE(modal, nullptr);
    // Alt was 0 up to here, so finding it set below proves that the blocked window read the
    // modifiers before it swallowed the key.
    args.get("is-alt").setInt(1);
    ASSERT_OK(mainWindow->runEvent(CString("key-press"), args));
    EXPECT_TRUE(shared->getHIDInfo().isAlt);
    // Removing the dialog unblocks the main window. Without this the next two cases would pass
    // merely because the window is still blocked.
    CObject::destroy(modal->getRootView());
    ASSERT_FALSE(mainWindow->isBlocked());
    // A disabled ancestor.
    ASSERT_OK(rootOfMain()->setAttribute(CString("is-disabled"), CString("true")));
    ASSERT_OK(mainWindow->runEvent(CString("key-press"), args));
    ASSERT_OK(rootOfMain()->setAttribute(CString("is-disabled"), CString("false")));
    // No focus view.
    ASSERT_OK(shared->setKeyFocus(nullptr));
    ASSERT_OK(mainWindow->runEvent(CString("key-press"), args));
    // The single line comes from clearing the focus. None of the three key presses adds one, and
    // disabling the ancestor sends no blur either.
    EXPECT_EQ(events.take(), Lines{"focus/blur"});
}

TEST_F(KeyDispatch, FocusLostRightAfterTheFocusWasTakenForTheVirtualKeyboardKeepsIt)
{
    shared->setCurrentTime(10.0);
    // The guard ends at 10.2: the loss at 10.15 falls inside it and is ignored, the one at 10.25
    // comes after it and empties the focus.
    mainWindow->setFocusGuardTime(10.2);
    shared->setCurrentTime(10.15);
    ASSERT_OK(mainWindow->runEvent(CString("focus-lost")));
    EXPECT_EQ(shared->getKeyFocusView(), "ui.main.focus");
    shared->setCurrentTime(10.25);
    ASSERT_OK(mainWindow->runEvent(CString("focus-lost")));
    EXPECT_EQ(shared->getKeyFocusView(), "");
    EXPECT_EQ(events.take(), Lines{"focus/blur"});
}

TEST_F(KeyDispatch, ChangeKeyFocusNamesTheViewFromTheWindow)
{
    ASSERT_OK(shared->setKeyFocus(nullptr));
    events.take();
    CAttrMap args;
    // The path starts at the window renderer, "ui.main.window-renderer"; one step up is "ui.main",
    // so this names "ui.main.focus".
    args.get("key-focus-view").setText("^.focus");
    args.get("is-tab").setInt(1);
    ASSERT_OK(mainWindow->runEvent(CString("change-key-focus"), args));
    EXPECT_EQ(events.take(), Lines{"focus/focus is-tab=1"});
    // A path that finds no view empties the focus instead of leaving it where it was.
    args.get("key-focus-view").setText("^.nothing-here");
    ASSERT_OK(mainWindow->runEvent(CString("change-key-focus"), args));
    EXPECT_EQ(shared->getKeyFocusView(), "");
    EXPECT_EQ(events.take(), Lines{"focus/blur"});
}

using KeyFocus = KeyDispatch;

TEST_F(KeyFocus, MovingToAnotherWindowMovesTheKeyboard)
{
    // The starting state: the fixture's focus view has already given the main window the keyboard.
    ASSERT_EQ(CWindowContentView::getKeyCaptureWindow(), mainWindow->getContentViewEvents());
    CWindowRenderer* other = openWindow(ui(), "test:window", "other", {{"window-x", "600"}, {"window-y", "400"}});
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(other->isOpen());
    // Both values are tried because the flag is handed on to the view in its focus event.
    for (bool tab : {true, false}) {
        ASSERT_OK(shared->setKeyFocus(v("ui.other.field"), tab));
        EXPECT_EQ(events.take(), (Lines{"focus/blur", std::string("field/focus is-tab=") + (tab ? "1" : "0")}));
        // The key capture, the native key view and the stored window name must move together; the
        // three checks compare them one by one.
        EXPECT_EQ(CWindowContentView::getKeyCaptureWindow(), other->getContentViewEvents());
        EXPECT_EQ(desktop.ui.keyView(), other->getContentView());
        EXPECT_EQ(shared->getKeyFocusWindow(), "ui.other.window-renderer");
        // Offering the view that has it: nothing.
        ASSERT_OK(shared->setKeyFocus(v("ui.other.field"), !tab));
        // The flag is the opposite of the one used before, so a changed flag alone does not cause
        // another event.
        EXPECT_EQ(events.take(), Lines{});
        // Puts the focus back in the main window, so that the second pass starts from the same
        // state and expects the same blur.
        ASSERT_OK(shared->setKeyFocus(v("focus")));
        events.take();
    }
}

TEST_F(KeyFocus, AViewUnderADisabledParentOrNotFocusableEmptiesTheFocus)
{
    for (const char* path : {"disabled.knob", "panel.button"}) {
        SCOPED_TRACE(path);
        ASSERT_OK(shared->setKeyFocus(v("focus")));
        events.take();
        ASSERT_OK(shared->setKeyFocus(v(path)));
        EXPECT_EQ(events.take(), Lines{"focus/blur"});
        EXPECT_EQ(shared->getKeyFocusView(), "");
        // Just the view name is emptied; the window of the refused view stays recorded as the
        // focus window.
        EXPECT_EQ(shared->getKeyFocusWindow(), "ui.main.window-renderer");
    }
}

TEST_F(KeyFocus, AClosedFocusWindowGetsNoBlur)
{
    CWindowRenderer* other = openWindow(ui(), "test:window", "other", {{"window-x", "600"}, {"window-y", "400"}});
    ASSERT_NE(other, nullptr);
    ASSERT_OK(shared->setKeyFocus(v("ui.other.field")));
    events.take();
    // The window is taken off the shared data while its view still has the focus. The next change
    // then finds no registered window to send the blur to, so no "field/blur" shows up.
    ASSERT_OK(shared->unregisterWindow(other));
    ASSERT_OK(shared->setKeyFocus(v("focus")));
    EXPECT_EQ(events.take(), Lines{"focus/focus is-tab=0"});
}

TEST_F(KeyFocus, AnErrorOfTheBlurKeepsTheNewFocusAndSendsNoFocus)
{
    // Makes the recording view answer its blur with an error.
    events.failWith.insert("focus/blur");
    CError* err = shared->setKeyFocus(v("disabled.knob"));
    EXPECT_ERROR_PREFIX(err, "failed: focus/blur", "UI/Windows/CWindowSharedData");
    events.failWith.clear();
    // The old view is no longer the focus although its blur failed: the error is passed to the
    // caller, but the change is not rolled back.
    EXPECT_EQ(shared->getKeyFocusView(), "");
}

} // namespace
} // namespace zel
