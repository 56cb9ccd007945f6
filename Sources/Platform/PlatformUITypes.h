#pragma once
// The plain types of the windowing interface (CPlatformUI.h): geometry in
// points, events, screens, window kinds and the file-dialog request.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zel {

enum class ViewHandle : uint64_t {};
inline constexpr ViewHandle kNoView{};

struct CUIPoint {
    double x = 0, y = 0;
    bool operator==(const CUIPoint&) const = default;
};

struct CUISize {
    double width = 0, height = 0;
    bool operator==(const CUISize&) const = default;
};

struct CUIRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const CUIRect&) const = default;
    bool empty() const { return !(width > 0 && height > 0); }
    bool contains(const CUIPoint& p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
    // The smallest rectangle holding both; an empty one adds nothing.
    CUIRect united(const CUIRect& other) const;
};

// Whole device pixels, for framebuffers and presented cells.
struct CUIPixelRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const CUIPixelRect&) const = default;
};

// Modifier bits. Control is the editor's "is-ctrl" (what the text calls the
// command key), Alt its "is-alt".
namespace ModifierKey {
inline constexpr uint32_t kShift = 1u << 0;
inline constexpr uint32_t kControl = 1u << 1;
inline constexpr uint32_t kAlt = 1u << 2;
inline constexpr uint32_t kSuper = 1u << 3;
} // namespace ModifierKey

// XButton2 and XButton1 are the side buttons (back and forward).
enum class PointerButton : uint8_t { Left = 0, Right = 1, Middle = 2, XButton2 = 3, XButton1 = 4 };

enum class PointerAction : uint8_t { Move, Press, Release, Drag, Wheel, Exit };

struct CPointerEvent {
    PointerAction action = PointerAction::Move;
    CUIPoint where;  // view points
    CUIPoint global; // global points
    PointerButton button = PointerButton::Left;
    // Presses in a row at one place; at least 1 in every backend.
    uint32_t clickCount = 1;
    uint32_t modifiers = 0;
    double wheelX = 0, wheelY = 0;
};

// "is-double-click": an even count of at least 2. A count of 0 (a synthetic
// event) is no double click.
constexpr bool isDoubleClick(uint32_t clickCount)
{
    return clickCount >= 2 && clickCount % 2 == 0;
}

struct CKeyEvent {
    enum class Action : uint8_t { Down, Up };
    Action action = Action::Down;
    // The character typed (UTF-32), or 0 for a key without one.
    char32_t character = 0;
    // The backend's private code of keys without a character (arrows, ...).
    uint32_t privateCode = 0;
    uint32_t modifiers = 0;
};

// Who moved a window of its own: the user (through a window manager), or
// the system on its own, as a window manager does when it places a window
// the program showed or moved (keeping it on the screen, say).
enum class MoveCause : uint8_t { User, System };

struct CScreenInfo {
    CUIRect frame;
    CUIRect visibleFrame; // without panels and menu bars
    double backingScale = 1.0;
};

enum class WindowKind : uint8_t {
    Main,     // an ordinary window
    Floating, // above the main windows
    Modal,    // above everything of the application while open
    Popup,    // menus and helpers: never takes the keyboard
};

struct CWindowOptions {
    WindowKind kind = WindowKind::Main;
    CUIRect frame;
    bool acceptsFileDrops = false;
    // The view embedded in a host whose content scale the window follows
    // (kNoView: the process-wide one).
    ViewHandle owner = kNoView;
    // A menu (of the Popup kind): while shown it holds the pointer, as a
    // desktop's menus do; a press outside the application's menus goes to
    // the newest menu's client as onPressOutside, and to nothing else.
    bool menu = false;
    // Takes the keyboard as it shows (as a window the user asked for). A
    // window that does not (a notice nobody asked for) shows without it, a
    // window manager asked not to give it, until the user presses in it.
    bool activates = true;
};

// What the desktop knows a window by (task lists, window menus): its title
// and the name of the application it groups the windows by, UTF-8.
struct CWindowNames {
    std::string title;
    std::string className;
};

// A cell of the window's bitmap to copy into the view (the platform's side of
// CLinearBitmapDC::drawToView): 4-byte pixels red, green, blue, unused.
struct CCellPresentation {
    enum class Mode : uint8_t {
        AtPoint, // copied unscaled, its top left at destination.x, destination.y
        Scaled,  // scaled into the destination rectangle
    };
    const uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0, stride = 0;
    CUIPixelRect source;      // cell pixels
    CUIPixelRect destination; // view points
    Mode mode = Mode::AtPoint;
};

struct CFileDialogRequest {
    enum class Kind : uint8_t { Open, Save, ChooseFolder };
    Kind kind = Kind::Open;
    std::string title;
    std::string folder;
    std::string fileName;
    std::vector<std::string> extensions; // without the dot; empty: any
    bool multiple = false;
    // The label of each extension's filter, in the order of `extensions`
    // (missing or empty: the extension itself).
    std::vector<std::string> descriptions;
    // The system id of the window the dialog belongs to (on X11 the window
    // id); 0: none.
    uint64_t parentWindow = 0;
    // A window of our own the dialog belongs to instead (the window that
    // asked for it); the backend takes its system id. kNoView: parentWindow.
    ViewHandle parentView = kNoView;
};

struct CFileDialogResult {
    bool cancelled = true;
    std::vector<std::string> paths;
    // Why no dialog could be shown at all (the result then counts as
    // cancelled); empty when one was.
    std::string notice;
};

using FileDialogDone = std::function<void(const CFileDialogResult&)>;

// How a web address handed to the desktop fared: opened (or handed to a
// program still running), no program to open links with, or that program
// said it could not open it (no browser set up).
enum class UrlOpenOutcome : uint8_t { Opened, NoOpener, Failed };
using UrlOpenDone = std::function<void(UrlOpenOutcome)>;

} // namespace zel
