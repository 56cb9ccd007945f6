#pragma once
// Main thread only.
//
// The keys a secondary window of the editor (Settings, the preset manager,
// the message, question and error windows) answers itself when no view of
// it that reads keys (a text view) has the key focus:
//   - Tab and Shift+Tab move the key focus to the next or previous button
//     of the window that can take it, wrapping at both ends;
//   - Return (and the keypad's Enter) presses the focused button, else the
//     window's default button (its "key-focus-path", which takes the focus
//     as the window opens); Space presses the focused button;
//   - Escape closes the window, as its close button does: in a question
//     window that is the answer "No";
//   - in a modal window a letter presses the one button whose title begins
//     with it ("y" Yes, "n" No, "o" OK).
// The main window (the editor inside the host), popups and helper windows
// keep their keys: the host's shortcuts and the lists' own keys stay theirs.

#include <cstdint>
#include <vector>

namespace zel {

class CAttrMap;
class CError;
class CView;
class CWindowRenderer;

class CWindowKeyboard {
public:
    enum class Outcome : uint8_t { NotMine, Handled };

    explicit CWindowKeyboard(CWindowRenderer& window) : window_(window) {}

    // A key press `code` (after the key mapping) with Shift held or not,
    // while `focus` has the key focus (null: none). Handled only when the
    // key did something here: a key the window has no use for (Space with
    // no button focused) stays the host's.
    CError* press(int32_t code, bool shift, bool ctrl, CView* focus, Outcome& outcome);

    // Whether the window answers keys itself.
    bool isKeyboardWindow() const;

private:
    // The focused view when it is a button of this window (a focusable
    // view pressed by keys).
    CView* focusedButton(CView* focus) const;
    // The window's default button: the view at its "key-focus-path".
    CView* defaultButton() const;
    CError* moveFocus(const std::vector<CView*>& buttons, CView* from, int32_t step);
    CError* pressButton(CView& button);
    // The one button whose title begins with the letter; null for none or
    // several.
    CView* buttonByLetter(int32_t code) const;
    CError* passOn(CError* err) const;

    CWindowRenderer& window_;
};

} // namespace zel
