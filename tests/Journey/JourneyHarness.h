#pragma once
// The product's editor driven as a host and a user drive it. The effect
// comes from the module's own factory (the module's code linked in, so that
// the test can stand the headless desktop in for X11 in the same process);
// its controller's createView("editor") is attached to a host window with a
// plug frame and run loop, as a Linux host does. A recording component
// handler keeps every edit the editor sends; the host side hands the edits
// (and its own automation) to the processor in process().
//
// Each program runs one pass, chosen by ZEL_JOURNEY_PASS: "x11" drives the
// X11 backend in an embedding window (pointer and keys through XTEST; run
// under xvfb-run), anything else the headless desktop (input through its
// scripted pointer and keys, on its virtual clock).
//
//   class MyJourney : public JourneyTest {};     // the editor opens once per suite
//   TEST_F(MyJourney, ...) {
//       journey().click(journey().centre("c.panels....readout"));
//       EXPECT_EQ(journey().host().takeEdits(), ...);
//   }

#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "Audio/VST/CVST3EditorWindowing.h"
#include "Platform/CPlatformUI.h"
#include "Platform/PlatformUITypes.h"
#include "UI/Views/CViewBasePlacement.h"
#include "UI/Windows/CWindowRenderer.h"
#include "Vst3Host.h"
#include "support/HeadlessDesktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zel::x11check {
class CProbe;
}

namespace zel::test::journey {

enum class Pass : uint8_t { Headless, X11 };
// The pass of this program run (ZEL_JOURNEY_PASS).
Pass currentPass();
const char* passName(Pass pass);

// One call the editor made on the host's component handler.
struct CHostEdit {
    enum class Kind : char { Begin = 'b', Perform = 'p', End = 'e' };
    Kind kind;
    uint32_t id;
    double value; // performEdit only
};
std::ostream& operator<<(std::ostream& out, const CHostEdit& edit);

// The gestures of one parameter in what the host received: each a begin,
// its performs and an end, in order, with nothing of another parameter.
struct CGestureSummary {
    int gestures = 0;        // complete begin ... end brackets of `id`
    int strayPerforms = 0;   // performs of `id` outside a bracket
    int otherIds = 0;        // calls for any other parameter
    bool unbalanced = false; // a begin without its end, or the reverse
    double first = -1.0;     // the first and last performed values
    double last = -1.0;
};
CGestureSummary summarise(const std::vector<CHostEdit>& edits, uint32_t id);

// The host side: the effect from the module's factory, its component
// handler, and process() with the edits and automation of the host.
class CJourneyHost {
public:
    CJourneyHost();
    ~CJourneyHost();
    CJourneyHost(const CJourneyHost&) = delete;
    CJourneyHost& operator=(const CJourneyHost&) = delete;

    // Creates, initialises and activates the effect; false (with `error`)
    // when the factory fails.
    bool open(std::string& error);
    void close();

    // The parameter's id from its title ("Lo", "Hi", ...); -1 when missing.
    int32_t paramId(const std::string& title) const;
    double normalized(uint32_t id) const;
    // The controller's text for `normalized` of `id`.
    std::string valueText(uint32_t id, double normalized) const;
    double defaultNormalized(uint32_t id) const;
    // Automation: the controller is told now (setParamNormalized) and the
    // processor gets the change in the next process().
    void automate(uint32_t id, double normalized);
    // The effect's state as the host saves it with a session, and loaded
    // back as the host does when it reloads one (setState, then the
    // controller's setComponentState); false when the effect refuses it.
    std::vector<char> saveState();
    bool loadState(const std::vector<char>& state);
    // One block of 256 frames with the performed edits since the last block
    // and the pending automation as parameter changes. The input is silence,
    // or the sine set by feedSine.
    void process();
    // The input of the following blocks: a sine of `frequency` Hz at
    // `amplitude` on both channels, continuing its phase from block to
    // block; an amplitude of 0 gives silence again.
    void feedSine(double frequency, double amplitude);
    // The edits received since the last call.
    std::vector<CHostEdit> takeEdits();
    std::vector<int32_t> takeRestarts();

    Steinberg::Vst::IEditController* controller() const { return instance_.controller; }

private:
    void fillInput(Steinberg::int32 frames);

    vst3host::CHostApplication application_;
    vst3host::CComponentHandler handler_;
    vst3host::CInstance instance_;
    std::unique_ptr<vst3host::CBlock> block_;
    size_t taken_ = 0;   // edits handed out by takeEdits
    size_t applied_ = 0; // edits handed to the processor
    std::vector<std::pair<uint32_t, double>> automation_;
    double sineFrequency_ = 0.0;
    double sineAmplitude_ = 0.0;
    uint64_t sineFrames_ = 0; // frames of the sine fed so far
};

class CJourneyFrame; // JourneyInternal.h

// The editor view attached in a host window, and a user in front of it.
// Points are screen points (pixels at content scale 1), as the views'
// rectangles are, in whichever window of the editor they are.
class CJourneyEditor {
public:
    explicit CJourneyEditor(Pass pass);
    ~CJourneyEditor();
    CJourneyEditor(const CJourneyEditor&) = delete;
    CJourneyEditor& operator=(const CJourneyEditor&) = delete;

    // createView("editor"), the content scale (when not 1) and attached();
    // false with `error` when any step fails or no display is there (X11).
    bool open(CJourneyHost& host, double contentScale, std::string& error);
    // The same for a second instance in the same process as `first`'s (on
    // its desktop and its host's run loop, at its content scale), in a host
    // window of its own below `first`'s.
    bool openBeside(const CJourneyEditor& first, CJourneyHost& host, std::string& error);
    void close();
    bool isOpen() const { return view_ != nullptr; }
    Pass pass() const { return pass_; }
    double contentScale() const { return contentScale_; }
    // The host changes the content scale of the open editor
    // (setContentScaleFactor, as when its window moves to a screen of
    // another density); points and pictures follow the new scale, and on
    // X11 the host's window grows to the view's new size, as a host's does.
    // False when the view refuses it.
    bool changeContentScale(double scale);
    // Headless: whether the host's window stays at its device pixels through
    // a content-scale change, as it does on an X server (its place in points
    // changes, and the editor's windows keep their offset in points from the
    // editor); off, the headless default, it keeps its points. On X11 it
    // always does and this does nothing.
    void keepHostWindowPixels(bool on);

    // --- the product tree
    // The object at `path` under the main window ("" the window itself);
    // the editor's other windows open under it too.
    CObject* find(const std::string& path) const;
    // The name (a path) of the open window of the editor with that title;
    // empty when none is open.
    std::string windowTitled(const std::string& title) const;
    // The window titled `title`, opened with a click on the view at
    // `button` when it is not open; its path, empty when it did not open.
    std::string openWindow(const std::string& title, const std::string& button);
    // The same, then passPointerOver; its path, empty when it did not open.
    std::string openWindowPointedAt(const std::string& title, const std::string& button);
    // The pointer passes over the title of the window at `window` (a path)
    // and leaves it, as a user's does: a window the pointer never crossed
    // stores no place.
    void passPointerOver(const std::string& window);
    // Closes that window with the same button when it is open.
    void closeWindow(const std::string& title, const std::string& button);
    // Closes the window at `window` (a path) with its title bar's close
    // button, as a user does when the window covers the button that opened
    // it; false when it stays open.
    bool closeWithTitleBar(const std::string& window);
    // Closes the window at `window` (a path) as its close button does (its
    // "close-window"), wherever it lies, lets the editor settle and forgets
    // the closed windows; nothing when there is none.
    void closeAsCloseButton(const std::string& window);
    // The path of the open modal window (a question, an error), empty when
    // none is open or it is closing.
    std::string modalWindow() const;
    // The open popup window that the view at `opener` opened ("popup-N";
    // N counts up while the editor lives), or a path that finds nothing.
    std::string popupOpenedBy(const std::string& opener) const;
    // The screen point of row `index` of the list of the popup at `popup`.
    CUIPoint popupRow(const std::string& popup, int32_t index) const;
    // The screen point in row `index` of the text view at `list`, where the
    // row is drawn (the rows of a scrolled list move with it), and whether
    // the row lies whole inside the part of the list that is shown.
    CUIPoint listRow(const std::string& list, int32_t index) const;
    bool isRowShown(const std::string& list, int32_t index) const;
    // The texts of that list's rows.
    std::vector<std::string> popupItems(const std::string& popup) const;
    // Opens the drop-down list of the button at `button` with a press, as
    // a user does: the popup's path (one that finds nothing when none
    // opened).
    std::string openPopup(const std::string& button);
    // Clicks the row with the text `item` in the popup at `popup`; false
    // when the popup holds no such row.
    bool choosePopupItem(const std::string& popup, const std::string& item);
    // The window the view at `path` is in.
    CWindowRenderer* windowOf(const std::string& path) const;
    template<typename T> T* find(const std::string& path) const { return dynamic_cast<T*>(find(path)); }
    // The view's rectangle in screen points; x -1 when the view is missing.
    CViewRect rect(const std::string& path) const;
    CUIPoint centre(const std::string& path) const;
    CUIPoint at(const std::string& path, double dx, double dy) const;
    std::string attr(const std::string& path, const char* name) const;
    // The view's shown text ("title").
    std::string text(const std::string& path) const { return attr(path, "title"); }
    // The part of the view that is drawn (its rectangle cut by its
    // ancestors), in screen points.
    CViewRect shownRect(const std::string& path) const;
    // The pixels of a window at one moment, and how many of them differ
    // between two such pictures inside a rectangle in screen points. The
    // window is the one the view at `in` is in; "" the main window.
    struct CPicture {
        std::vector<uint8_t> rgb;
        int32_t width = 0, height = 0;
    };
    CPicture picture(const std::string& in = {}) const;
    int changedPixels(const CPicture& a, const CPicture& b, const CViewRect& screenRect,
                      const std::string& in = {}) const;
    // The pixel at a screen point as 0xRRGGBB, in the window the view at
    // `in` is in ("" the main window); -1 outside.
    int32_t pixel(const CUIPoint& p, const std::string& in = {}) const;
    // The window's pixels (device pixels, RGB rows); false when there are
    // none to read.
    bool capture(std::vector<uint8_t>& rgb, int32_t& width, int32_t& height, const std::string& in = {}) const;
    // Writes the window's pixels as <build>/journey-<pass>-<name>.png, to
    // look at what a row shows; the file's path, empty when none.
    std::string savePicture(const std::string& name, const std::string& in = {}) const;
    // The same for a picture taken earlier.
    std::string savePicture(const std::string& name, const CPicture& picture) const;
    // The screen as the user sees it, every window in its place, in device
    // pixels at the content scale; `origin` receives the screen point of
    // its top-left pixel. Empty when it cannot be read.
    CPicture screen(CUIPoint& origin) const;
    // Moves the host's window to put its top-left corner at `topLeft`
    // (screen points; the headless one opens at 100, 100); true once done.
    bool moveHostWindow(const CUIPoint& topLeft);

    // --- a window manager (JourneyWindowManager.cpp)
    // Moves the editor's window at `window` (a path) so that its top-left
    // corner is at `topLeft` (screen points), as a window manager does when
    // the user drags it: the headless desktop moves it and tells it; on
    // X11 the running window manager is asked, or, with none, the probe
    // does a reparenting manager's part (a frame, then a sent
    // ConfigureNotify in root coordinates).
    void moveWindowAsUser(const std::string& window, const CUIPoint& topLeft);
    // The user closes the editor's window at `window` (a path) through the
    // desktop, and the editor settles: headless the desktop asks the
    // window; on X11 either Alt+F4 to the running window manager, on the
    // window after a click on its title has made it the active one, or
    // _NET_CLOSE_WINDOW, what a task bar's Close and wmctrl -c send (with no
    // manager the probe does a manager's part). False when nothing was
    // sent: no such window, or Alt+F4 without a window manager or with the
    // keyboard not on the window.
    enum class DesktopClose : uint8_t { AltF4, CloseMessage };
    bool closeAsWindowManager(const std::string& window, DesktopClose how);
    // What the desktop knows a window by. Headless the X11-only parts stay
    // as they are.
    struct CDesktopNames {
        std::string name;      // WM_NAME
        std::string netName;   // _NET_WM_NAME
        std::string netNameType;
        std::string className; // WM_CLASS (X11: instance, zero, class, zero)
        bool transient = true; // WM_TRANSIENT_FOR is set
    };
    CDesktopNames windowNames(const std::string& window) const;
    // Whether a window manager runs (X11; never headless).
    bool underWindowManager() const;
    // Lets go of what the window manager's stand-in kept for closed windows.
    void forgetClosedWindows();
    // Stacking: headless, a window manager's part is switched on or off
    // (a press raises its window, transient windows stay above theirs); on
    // X11 the running one (or none) decides and this does nothing.
    void useWindowManagerStacking(bool on);
    // Where the window at `window` (a path; "" the main window, that is the
    // host's) stands among the screen's windows, bottom first; -1 when it is
    // not shown.
    int stackingIndex(const std::string& window) const;
    // Whether the window at `window` is transient for the top-level of the
    // window at `opener` ("" the main window: the host's window).
    bool isTransientFor(const std::string& window, const std::string& opener) const;
    // Puts the window at `window` in front, as the system would for another
    // reason than a click in it (no activation).
    void raiseWindow(const std::string& window);
    // Whether the window at `window` is shown on the screen.
    bool isWindowShown(const std::string& window) const;
    // Whether the window at `window` is a pop-up no window manager takes
    // in (X11: override-redirect; headless: of the pop-up kind), which
    // never takes the keyboard.
    bool isPopupKind(const std::string& window) const;
    // Where a press lands outside every window of the editor: on the
    // desktop, in the host's window beside the editor's view, on the host
    // window's title bar (a window manager's frame). Screen points; x -1
    // where there is no such place (no window manager, a host's window no
    // larger than the view).
    enum class Outside : uint8_t { Desktop, HostWindow, HostTitleBar };
    // Whether the keys go to the window at `window` (X11: it has the input
    // focus; headless: it captured them or is the key window).
    bool hasKeyboard(const std::string& window) const;
    // Whether the editor holds the pointer (a menu's grab).
    bool holdsPointer() const;
    CUIPoint outsidePoint(Outside where) const;
    // The host hides the window that holds the editor and keeps the view,
    // or shows it again. Iconified needs a window manager on X11 (false
    // without one); PlugUnmapped is an XEmbed embedder unmapping the
    // editor's own window in its socket (X11 only, false headless); true
    // once done.
    enum class HostWindowState : uint8_t { Shown, Unmapped, Iconified, PlugUnmapped };
    bool setHostWindowState(HostWindowState state);
    // The host closes the window that holds the editor, keeping the view,
    // and later shows the view in a window it makes anew (a new X window
    // at the same place), into which it moves the editor's window before
    // it shows it. X11 only (false headless); true once the editor shows.
    bool remakeHostWindow();

    // --- the user: pointer, wheel and keys at window points
    void moveTo(const CUIPoint& p);
    void press(PointerButton button = PointerButton::Left);
    void release(PointerButton button = PointerButton::Left);
    void click(const CUIPoint& p);
    void doubleClick(const CUIPoint& p);
    // A double click as a user makes it, looking at what the first click
    // did: the editor runs after the first click until `shown` holds (on
    // X11 no longer than the double-click interval leaves room for), then
    // the second click comes, within the interval. False when the editor
    // counted the second press as a click of its own (on X11 a loaded
    // machine can let the server stamp it past the interval): that press is
    // then released away from `p`, so that it activates nothing.
    bool doubleClickSeeingTheFirst(const CUIPoint& p, const std::function<bool()>& shown);
    // Press at `from`, `steps` moves to `to`, release.
    void drag(const CUIPoint& from, const CUIPoint& to, int steps = 6);
    // Whole wheel steps at the pointer, away from the user (up) when positive.
    void wheel(const CUIPoint& p, int steps);
    // Held modifiers (ModifierKey bits) for the following input.
    void holdModifiers(uint32_t modifiers);
    // Types the characters of `text` (ASCII), one key each.
    void type(const std::string& text);
    // Types the lower-case letter `c` with its key held down for `heldMs`
    // milliseconds before it is let go, as a slow hand (or a loaded server)
    // holds it; the editor runs meanwhile. Headless it is one key.
    void typeHeld(char c, int heldMs);
    // A key without a character (PrivateKey::kEnter, kEscape, kTab,
    // kBackspace, the arrows).
    void key(int32_t privateKey);
    // The user's choice in the next file dialog the editor shows: `path`.
    // Headless the desktop answers with it; on X11, where no desktop portal
    // runs, the chooser program that the editor falls back on (zenity, a
    // stand-in on the search path) answers with it.
    void answerFileDialog(const std::string& path);
    // The user dismisses the next file dialog (on X11 the chooser program
    // exits without a path, as zenity does when its dialog is closed).
    void dismissFileDialog();
    // The next file dialog the editor shows is cancelled, and the system
    // window it was given as its parent noted: fileDialogParent() is 0
    // until it was asked for. On X11 the chooser program is a stand-in
    // that takes a parent (kdialog's --attach).
    void watchFileDialogParent();
    uint64_t fileDialogParent() const;
    // The next file dialog stays open, as while a user looks for a place,
    // until releaseFileDialog() chooses `path` in it; the editor and its
    // windows take input meanwhile. On X11 the chooser program waits.
    void holdFileDialog(const std::string& path);
    // Whether the held dialog is open now.
    bool isFileDialogOpen() const;
    // Whether any file dialog of the editor is open now, held or not (on
    // X11 a chooser program that has not ended yet).
    bool anyFileDialogOpen() const;
    // The name the held dialog proposed (save dialogs).
    std::string heldDialogProposal() const;
    void releaseFileDialog();
    // The system id of the window at `window` ("" the main window: the
    // host's window); headless its handle.
    uint64_t systemWindowOf(const std::string& window) const;
    // Lets the editor run: timers, layout, paint (a few render ticks
    // headless; on X11 the run loop until the editor is quiet, at most a
    // tick's 20 ms each), the library's work done first and its answers
    // run (not while a CLibraryWorkerGate holds the library's worker).
    void settle(int ticks = 4);
    // A user's pause between two steps (a few tenths of a second): on X11
    // the run loop runs for that long, so that what other programs do in
    // answer (a window manager moving windows the editor resized) is done
    // as it would be before a user's next step; headless, a settle.
    void pauseAsAUser();
    // Settles a tick at a time until `done` holds, at most `maxTicks`
    // (a file chooser program, a slow machine); returns whether it held.
    bool settleUntil(const std::function<bool()>& done, int maxTicks);
    // One frame of the editor (its render timer's interval): on the virtual
    // clock headless, by the clock on X11.
    void settleFrame();
    // X11: the editor reads what the server sent it so far, in one turn of
    // its run loop (no timer waited for).
    void readServer();
    // The times the editor's main loop wakes over `seconds` with no input:
    // headless, those the Linux loop makes (one per interval of its shortest
    // timer) while the virtual clock moves; on X11 the main thread's
    // voluntary context switches while the host's loop runs.
    int wakeUpsOver(double seconds);
    // Parks the pointer outside the window.
    void park();
    // What the editor has cost its host so far: the calls of the host's
    // run loop into the editor's handlers (X11; 0 headless, where no host
    // loop runs), the times the host's thread slept inside the editor's
    // work (waiting for another thread, a lock or the server: on X11 inside
    // those calls, headless inside the frames `settleFrame` runs), the
    // times the process's other threads slept (each after it was woken to
    // work: a render worker, the library's worker), the paints of the
    // editor's windows and the pixels they sent to the screen. Read on the
    // host's thread.
    struct CCost {
        uint64_t hostCalls = 0;
        uint64_t waits = 0;
        uint64_t otherThreadSleeps = 0;
        int64_t paints = 0;
        uint64_t pixels = 0;
    };
    CCost cost() const;
    // Whether the editor has nothing left to do: every window idle (nothing
    // to lay out or redraw, no animation; a window that cannot be seen has
    // nothing to draw) and no task posted to the main loop.
    bool isQuiet() const;

    CAudioWrapperVST3Editor* view() const { return view_; }
    // The sizes the editor asked the host's plug frame for (resizeView)
    // since it was opened.
    std::vector<Steinberg::ViewRect> plugFrameResizes() const;
    CWindowRenderer* renderer() const { return view_ != nullptr ? view_->getWindowRenderer() : nullptr; }

    // --- the X11 pass's host side: its X connection (null headless), the
    // host's window the editor is embedded in, and the X window of the
    // editor's main window (0 headless).
    x11check::CProbe* probe() const { return probe_.get(); }
    uint32_t hostWindow() const { return uint32_t(hostWindow_); }
    uint32_t editorWindow() const;

private:
    CWindowRenderer* rendererOf(const std::string& in) const { return in.empty() ? renderer() : windowOf(in); }
    CUIPoint toGlobal(const CUIPoint& p) const;
    void pumpFor(int milliseconds);
    // X11: waits at most `timeoutMs` for the run loop's descriptors and runs
    // the ready ones; says whether the server sent anything and whether
    // the editor's timers fired.
    struct CX11Pump {
        bool fromServer = false;
        bool timers = false;
    };
    CX11Pump pumpX11(int timeoutMs);
    // An X11 button press sent through the probe, its time kept for the
    // next press's wait.
    void probePress(uint8_t xbutton);
    // X11: the search path is the stand-in choosers' folder alone, empty,
    // and no session bus is known: a file dialog finds no chooser but the
    // journey's own (done as the editor first opens).
    void holdChooserSearch();
    // X11: the stand-in chooser program `name` on the search path runs
    // `script` (the only stand-in there; shell built-ins only).
    void installChooser(const std::string& script, const char* name = "zenity");
    void settleTicks(int ticks);
    void settleX11(int mostMs);
    void awaitX11KeyFocus();

    Pass pass_;
    double contentScale_ = 1.0;
    uint32_t modifiers_ = 0;
    std::shared_ptr<HeadlessDesktop> desktop_; // shared by the editors of one process
    std::unique_ptr<x11check::CProbe> probe_;
    std::shared_ptr<CJourneyFrame> frame_; // the plug frame and its run loop, shared by one process's editors
    uint64_t hostWindow_ = 0;
    int32_t x11HostWidth_ = 0, x11HostHeight_ = 0; // the X host window's size
    CAudioWrapperVST3Editor* view_ = nullptr;
    // The last X11 press: when, where on the root and with which button.
    std::chrono::steady_clock::time_point lastX11Press_;
    int32_t lastX11PressX_ = 0, lastX11PressY_ = 0;
    PointerButton lastX11Button_ = PointerButton::Left;
    std::string chooserFolder_; // X11: the stand-in chooser's folder
    size_t watchedDialogs_ = 0; // headless: the dialogs asked for before the watch
    uint64_t frameWaits_ = 0;   // headless: the main thread's sleeps inside settleFrame's frames
    const CJourneyEditor* beside_ = nullptr; // openBeside: the first instance's editor
};

// The suites: one editor on one effect for the whole suite, at the content
// scale of `scale()`. A row that leaves the editor changed puts it back
// itself.
class JourneyTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { openSuite(1.0); }
    static void TearDownTestSuite() { closeSuite(); }

protected:
    JourneyTest();
    ~JourneyTest() override;

    static void openSuite(double contentScale);
    static void closeSuite();
    // A new effect from the factory with a new editor, at the same content
    // scale, as when a host loads the plug-in again.
    static void reopenSuite();
    // The editor closed and a new one created on the same effect, as when
    // the user closes the plug-in's window and opens it again.
    static void reopenEditor();
    // The same at the content scale `scale`, which the host sets before it
    // attaches the view.
    static void reopenEditorAt(double scale);
    void SetUp() override;
    void TearDown() override;

    static CJourneyHost& host() { return *host_; }
    static CJourneyEditor& editor() { return *editor_; }

private:
    static inline CJourneyHost* host_ = nullptr;
    static inline CJourneyEditor* editor_ = nullptr;
    static inline std::string openError_;
};

// The product's main window paths.
namespace paths {
inline const std::string kEq = "c.panels.frame-simple-color.eq-knobs.";
inline const std::string kIo = "c.panels.frame-simple-color#1.";
// The knob group of a band ("column-lo", "column-mid", "column-hi") or of
// the output gain.
inline std::string bandGroup(const char* column) { return kEq + column + ".knob2"; }
inline const std::string kGainGroup = kIo + "column-gain.knob2";
} // namespace paths

// The windows the title bar opens: their titles and buttons.
inline constexpr char kInfoTitle[] = "Information and Settings";
inline constexpr char kInfoButton[] = "window-title.settings";
inline constexpr char kPresetsTitle[] = "Preset Manager";
inline constexpr char kPresetsButton[] = "window-title.button-popup-presets-main";
// A window's title area, below its root.
inline constexpr char kTitleArea[] = ".window-title.label";

} // namespace zel::test::journey
