// The journeys' user: pointer, wheel and keys through the platform's input,
// on the headless desktop or through an X test client, and the waits that
// let the editor answer.

#include "Journey/JourneyHarness.h"
#include "Journey/JourneyInternal.h"

#include "Audio/VST/CVST3LoopHost.h"
#include "Platform/CMainLoop.h"
#include "Platform/PrivateKeyCodes.h"
#include "Platform/X11/CX11Input.h"
#include "Platform/X11/CX11PlatformUI.h"
#include "UI/CUpdateTimer.h"
#include "UI/Presets/CLibraryStoreQueue.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"
#include "support/LibraryWork.h"

#include "CProbe.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace zel::test::journey {

namespace {

constexpr int kX11TickMs = 20;
constexpr int kX11KeyFocusWaitMs = 1000;
// A settle on X11 ends early once the editor itself is idle (nothing to lay
// out or draw, no animation, no task posted) and the server has nothing
// more for it, after at least two of its timer runs, so that a change that
// reaches it without an X event (the host's automation, a parameter
// message) has gone through its update and render ticks; shorter settles
// and the settle's own length are fixed waits.
constexpr int kX11QuietMs = 100;
constexpr int kX11MinTimerRuns = 2;
// How often the quiet is looked at.
constexpr int kX11SliceMs = 5;
// The shortest pause between two steps of a user.
constexpr int kUserPauseMs = 300;

// X keysyms of the keys the journeys use.
constexpr uint32_t kXkReturn = 0xFF0D, kXkEscape = 0xFF1B, kXkBackSpace = 0xFF08, kXkTab = 0xFF09;
constexpr uint32_t kXkLeft = 0xFF51, kXkUp = 0xFF52, kXkRight = 0xFF53, kXkDown = 0xFF54;
constexpr uint32_t kXkHome = 0xFF50, kXkEnd = 0xFF57;
constexpr uint32_t kXkShiftL = 0xFFE1, kXkControlL = 0xFFE3, kXkAltL = 0xFFE9;

uint8_t xButton(PointerButton button)
{
    return button == PointerButton::Right ? 3 : button == PointerButton::Middle ? 2 : 1;
}

} // namespace

CUIPoint CJourneyEditor::toGlobal(const CUIPoint& p) const
{
    // X: root pixels.
    return pass_ == Pass::Headless ? p : CUIPoint{p.x * contentScale_, p.y * contentScale_};
}

void CJourneyEditor::pumpFor(int milliseconds)
{
    // By the clock: a poll returns early whenever a descriptor is ready.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        if (frame_->pollOnce(int(std::max<int64_t>(left, 1))) == 0 && frame_->handlers.empty())
            std::this_thread::sleep_for(end - now);
    }
}

void CJourneyEditor::moveTo(const CUIPoint& p)
{
    const CUIPoint g = toGlobal(p);
    if (pass_ == Pass::Headless) {
        desktop_->ui.movePointer(g);
        desktop_->pump();
    } else {
        probe_->moveTo(int32_t(g.x), int32_t(g.y));
        pumpFor(kX11InputMs);
    }
}

void CJourneyEditor::press(PointerButton button)
{
    if (pass_ == Pass::Headless) {
        desktop_->ui.press(button);
        desktop_->pump();
    } else {
        // A new gesture, not the second click of the previous one: the
        // editor counts presses of one button within its interval and
        // distance as one double-click; a press elsewhere or of another
        // button needs no wait.
        int32_t x = 0, y = 0;
        probe_->pointer(x, y);
        const bool inReach = button == lastX11Button_ && std::abs(x - lastX11PressX_) <= CX11ClickCounter::kDistance &&
            std::abs(y - lastX11PressY_) <= CX11ClickCounter::kDistance;
        const auto since = std::chrono::steady_clock::now() - lastX11Press_;
        const auto interval = std::chrono::milliseconds(CX11ClickCounter::kIntervalMs + 50);
        if (inReach && since < interval)
            pumpFor(int(std::chrono::duration_cast<std::chrono::milliseconds>(interval - since).count()));
        probePress(xButton(button));
        lastX11PressX_ = x;
        lastX11PressY_ = y;
        lastX11Button_ = button;
        pumpFor(kX11InputMs);
    }
}

void CJourneyEditor::release(PointerButton button)
{
    if (pass_ == Pass::Headless) {
        desktop_->ui.release(button);
        desktop_->pump();
    } else {
        probe_->button(xButton(button), false);
        pumpFor(kX11InputMs);
    }
}

void CJourneyEditor::click(const CUIPoint& p)
{
    moveTo(p);
    press();
    release();
    settle(2);
}

void CJourneyEditor::doubleClick(const CUIPoint& p)
{
    moveTo(p);
    if (pass_ == Pass::Headless) {
        desktop_->ui.press(PointerButton::Left, 1);
        desktop_->ui.release(PointerButton::Left, 1);
        desktop_->ui.press(PointerButton::Left, 2);
        desktop_->ui.release(PointerButton::Left, 2);
        desktop_->pump();
    } else {
        // Within the double-click time: no pumping between the clicks'
        // events beyond what the server needs.
        press();
        probe_->button(1, false);
        probePress(1);
        probe_->button(1, false);
        pumpFor(kX11InputMs * 2);
    }
    settle(2);
}

bool CJourneyEditor::doubleClickSeeingTheFirst(const CUIPoint& p, const std::function<bool()>& shown)
{
    moveTo(p);
    bool counted = true;
    if (pass_ == Pass::Headless) {
        desktop_->ui.press(PointerButton::Left, 1);
        desktop_->ui.release(PointerButton::Left, 1);
        desktop_->pump();
        settleUntil(shown, 8);
        desktop_->ui.press(PointerButton::Left, 2);
        desktop_->ui.release(PointerButton::Left, 2);
        desktop_->pump();
    } else {
        press();
        probe_->button(1, false);
        const auto deadline = lastX11Press_ + std::chrono::milliseconds(CX11ClickCounter::kIntervalMs - 120);
        while (!shown() && std::chrono::steady_clock::now() < deadline)
            pumpFor(kX11InputMs);
        // Some time to draw what shows.
        if (std::chrono::steady_clock::now() < deadline)
            pumpFor(kX11InputMs);
        probePress(1);
        pumpFor(kX11InputMs);
        auto* x11 = dynamic_cast<CX11PlatformUI*>(&CPlatformUI::instance());
        counted = x11 != nullptr && isDoubleClick(x11->latestClickCount());
        if (!counted) {
            // A click of its own: released off every window, it activates
            // nothing.
            probe_->moveTo(0, 0);
            pumpFor(kX11InputMs);
        }
        probe_->button(1, false);
        pumpFor(kX11InputMs * 2);
    }
    settle(2);
    return counted;
}

void CJourneyEditor::probePress(uint8_t xbutton)
{
    probe_->button(xbutton, true);
    lastX11Press_ = std::chrono::steady_clock::now();
}

void CJourneyEditor::drag(const CUIPoint& from, const CUIPoint& to, int steps)
{
    moveTo(from);
    press();
    for (int i = 1; i <= steps; ++i) {
        const double t = double(i) / steps;
        moveTo(CUIPoint{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    release();
    settle(2);
}

void CJourneyEditor::wheel(const CUIPoint& p, int steps)
{
    moveTo(p);
    for (int i = 0; i < std::abs(steps); ++i) {
        if (pass_ == Pass::Headless) {
            desktop_->ui.wheel(0.0, steps > 0 ? 1.0 : -1.0);
            desktop_->pump();
        } else {
            const uint8_t button = steps > 0 ? 4 : 5;
            probe_->button(button, true);
            probe_->button(button, false);
            pumpFor(kX11InputMs);
        }
    }
    settle(2);
}

void CJourneyEditor::holdModifiers(uint32_t modifiers)
{
    if (pass_ == Pass::Headless) {
        desktop_->ui.setModifiers(modifiers);
    } else {
        const std::pair<uint32_t, uint32_t> keys[] = {
            {ModifierKey::kShift, kXkShiftL}, {ModifierKey::kControl, kXkControlL}, {ModifierKey::kAlt, kXkAltL}};
        for (const auto& [bit, keysym] : keys)
            if ((modifiers & bit) != (modifiers_ & bit))
                probe_->keyDown(keysym, (modifiers & bit) != 0);
        pumpFor(kX11InputMs);
    }
    modifiers_ = modifiers;
}

void CJourneyEditor::awaitX11KeyFocus()
{
    // The server moves the keyboard to the editor's window when a view takes
    // the key focus; keys sent before that land in the host's window.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kX11KeyFocusWaitMs);
    while (probe_->inputFocus() == uint32_t(hostWindow_) && std::chrono::steady_clock::now() < end)
        pumpFor(kX11InputMs);
}

void CJourneyEditor::type(const std::string& text)
{
    if (pass_ == Pass::X11)
        awaitX11KeyFocus();
    for (char c : text) {
        if (pass_ == Pass::Headless) {
            desktop_->ui.key(char32_t(uint8_t(c)));
            desktop_->pump();
        } else {
            // A capital letter or a shifted sign (US layout) is its key with
            // Shift held, as a user types it.
            const bool capital = c >= 'A' && c <= 'Z';
            const bool shifted = capital || (c != '\0' && std::strchr("~!@#$%^&*()_+{}|:\"<>?", c) != nullptr);
            if (shifted)
                probe_->keyDown(kXkShiftL, true);
            probe_->key(capital ? uint8_t(c - 'A' + 'a') : uint8_t(c));
            if (shifted)
                probe_->keyDown(kXkShiftL, false);
            pumpFor(kX11InputMs);
        }
    }
    settle(1);
}

void CJourneyEditor::typeHeld(char c, int heldMs)
{
    if (pass_ == Pass::Headless) {
        type(std::string(1, c));
        return;
    }
    awaitX11KeyFocus();
    probe_->keyDown(uint8_t(c), true);
    pumpFor(heldMs);
    probe_->keyDown(uint8_t(c), false);
    pumpFor(kX11InputMs);
    settle(1);
}

void CJourneyEditor::key(int32_t privateKey)
{
    if (pass_ == Pass::X11)
        awaitX11KeyFocus();
    if (pass_ == Pass::Headless) {
        desktop_->ui.key(0, uint32_t(privateKey));
        desktop_->pump();
    } else {
        const std::pair<int32_t, uint32_t> keysyms[] = {
                {PrivateKey::kEnter, kXkReturn}, {PrivateKey::kEscape, kXkEscape}, {PrivateKey::kUp, kXkUp},
                {PrivateKey::kDown, kXkDown},    {PrivateKey::kLeft, kXkLeft},     {PrivateKey::kRight, kXkRight},
                {PrivateKey::kTab, kXkTab},      {PrivateKey::kHome, kXkHome},     {PrivateKey::kEnd, kXkEnd}};
        uint32_t keysym = kXkBackSpace;
        for (const auto& [code, sym] : keysyms)
            if (code == privateKey)
                keysym = sym;
        probe_->key(keysym);
        pumpFor(kX11InputMs);
    }
    settle(2);
}

void CJourneyEditor::answerFileDialog(const std::string& path)
{
    if (pass_ == Pass::Headless)
        desktop_->ui.queueFileDialogAnswer({path});
    else
        installChooser("printf '%s\\n' '" + path + "'\n");
}

void CJourneyEditor::dismissFileDialog()
{
    if (pass_ == Pass::Headless)
        desktop_->ui.queueFileDialogCancel();
    else
        installChooser("exit 1\n");
}

void CJourneyEditor::holdChooserSearch()
{
    if (!chooserFolder_.empty())
        return; // held since this editor first opened
    const char* config = std::getenv("XDG_CONFIG_HOME");
    chooserFolder_ = std::string(config != nullptr ? config : "/tmp") + "/journey-chooser";
    // The configuration folder itself may not exist yet (nothing stored).
    std::error_code ignored;
    std::filesystem::create_directories(chooserFolder_, ignored);
    // Stand-ins an earlier suite left are gone.
    for (const char* program : {"zenity", "kdialog"})
        std::filesystem::remove(chooserFolder_ + "/" + program, ignored);
    // The folder is the whole search path: the editor finds the stand-in
    // installed there and nothing else, whichever choosers the machine has
    // (the stand-ins use only the shell's built-ins). No session bus, so no
    // desktop portal answers either.
    ::setenv("PATH", chooserFolder_.c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("XDG_RUNTIME_DIR");
}

void CJourneyEditor::holdFileDialog(const std::string& path)
{
    if (pass_ == Pass::Headless) {
        watchedDialogs_ = desktop_->ui.fileDialogRequests().size();
        desktop_->ui.queueFileDialogAnswer({path});
        desktop_->ui.holdFileDialogs();
        return;
    }
    // The stand-in notes its arguments, then waits for the release.
    installChooser("");
    for (const char* note : {"held-arguments", "release"})
        std::filesystem::remove(chooserFolder_ + "/" + note);
    installChooser("folder=\"${0%/*}\"\nprintf '%s\\n' \"$@\" > \"$folder/held-arguments.tmp\"\n"
                   "/bin/mv \"$folder/held-arguments.tmp\" \"$folder/held-arguments\"\n"
                   "while [ ! -e \"$folder/release\" ]; do /bin/sleep 0.02; done\nprintf '%s\\n' '" +
                   path + "'\n");
}

bool CJourneyEditor::isFileDialogOpen() const
{
    if (pass_ == Pass::Headless)
        return desktop_->ui.heldFileDialogs() > 0;
    return std::filesystem::exists(chooserFolder_ + "/held-arguments");
}

bool CJourneyEditor::anyFileDialogOpen() const
{
    if (pass_ == Pass::Headless)
        return desktop_->ui.heldFileDialogs() > 0;
    auto* x11 = dynamic_cast<CX11PlatformUI*>(&CPlatformUI::instance());
    return x11 != nullptr && x11->openFileDialogs() > 0;
}

std::string CJourneyEditor::heldDialogProposal() const
{
    if (pass_ == Pass::Headless) {
        const std::vector<CFileDialogRequest>& asked = desktop_->ui.fileDialogRequests();
        return asked.size() > watchedDialogs_ ? asked.back().fileName : std::string();
    }
    // zenity's "--filename=[FOLDER/]NAME".
    const std::string option = "--filename=";
    std::ifstream in(chooserFolder_ + "/held-arguments");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(option, 0) == 0) {
            const std::string path = line.substr(option.size());
            const size_t slash = path.find_last_of('/');
            return slash == std::string::npos ? path : path.substr(slash + 1);
        }
    return {};
}

void CJourneyEditor::releaseFileDialog()
{
    if (pass_ == Pass::Headless) {
        desktop_->ui.releaseFileDialogs();
        return;
    }
    std::ofstream(chooserFolder_ + "/release").close();
}

void CJourneyEditor::installChooser(const std::string& script, const char* name)
{
    holdChooserSearch();
    // One stand-in at a time (the editor takes zenity before kdialog).
    for (const char* other : {"zenity", "kdialog"})
        std::filesystem::remove(chooserFolder_ + "/" + other);
    const std::string program = chooserFolder_ + "/" + name;
    // Each stand-in answers the editor's look at its help as the real
    // program does, listing the options that give a dialog its parent.
    const bool zenity = std::string(name) == "zenity";
    const char* help = zenity ? "  --modal                 Set the modal hint\n"
                                "  --attach=WINDOW         Set the parent window to attach to\n"
                              : "  --attach <winid>          Makes the dialog transient for an X app specified by winid\n";
    std::ofstream out(program, std::ios::trunc);
    out << "#!/bin/sh\ncase \"$1\" in\n" << (zenity ? "--help-general | --help" : "--help")
        << ")\n  printf '%s' '" << help << "'\n  exit 0\n  ;;\nesac\n"
        << script;
    out.close();
    ::chmod(program.c_str(), 0755);
}

void CJourneyEditor::watchFileDialogParent()
{
    if (pass_ == Pass::Headless) {
        watchedDialogs_ = desktop_->ui.fileDialogRequests().size();
        desktop_->ui.queueFileDialogCancel();
        return;
    }
    // kdialog, which takes a parent: it notes its arguments and cancels.
    if (!chooserFolder_.empty())
        std::filesystem::remove(chooserFolder_ + "/kdialog-arguments");
    installChooser("printf '%s\\n' \"$@\" > \"${0%/*}/kdialog-arguments\"\nexit 1\n", "kdialog");
}

uint64_t CJourneyEditor::fileDialogParent() const
{
    if (pass_ == Pass::Headless) {
        const std::vector<CFileDialogRequest>& asked = desktop_->ui.fileDialogRequests();
        if (asked.size() <= watchedDialogs_)
            return 0;
        const CFileDialogRequest& r = asked[watchedDialogs_];
        return r.parentView != kNoView ? uint64_t(r.parentView) : r.parentWindow;
    }
    std::ifstream in(chooserFolder_ + "/kdialog-arguments");
    for (std::string line; std::getline(in, line);)
        if (line == "--attach" && std::getline(in, line))
            return std::strtoull(line.c_str(), nullptr, 10);
    return 0;
}

uint64_t CJourneyEditor::systemWindowOf(const std::string& window) const
{
    if (window.empty())
        return hostWindow_;
    CWindowRenderer* renderer = windowOf(window);
    if (renderer == nullptr)
        return 0;
    if (pass_ == Pass::Headless)
        return uint64_t(renderer->getContentView());
    auto* x11 = dynamic_cast<CX11PlatformUI*>(&CPlatformUI::instance());
    return x11 != nullptr ? x11->windowId(renderer->getContentView()) : 0;
}

void CJourneyEditor::settle(int ticks)
{
    // The library's stores made so far are on disk before the ticks run
    // their answers; work the ticks hand to the library's worker (a store,
    // a bank file read) is done and answered by further ticks. While a
    // test's gate holds the worker, the ticks alone run.
    if (CLibraryWorkerGate::anyClosed()) {
        settleTicks(ticks);
        return;
    }
    CLibraryStoreQueue::flush();
    settleTicks(ticks);
    finishLibraryWork([&] { settleTicks(ticks); });
}

void CJourneyEditor::pauseAsAUser()
{
    if (pass_ == Pass::Headless) {
        settle();
        return;
    }
    pumpFor(kUserPauseMs);
    settle();
}

void CJourneyEditor::settleTicks(int ticks)
{
    if (pass_ == Pass::Headless)
        desktop_->pumpTicks(ticks);
    else if (ticks * kX11TickMs <= kX11QuietMs)
        pumpFor(ticks * kX11TickMs); // too short to end early
    else
        settleX11(ticks * kX11TickMs);
}

void CJourneyEditor::readServer()
{
    if (pass_ != Pass::X11)
        return;
    probe_->sync();
    pumpX11(kX11SliceMs);
}

CJourneyEditor::CX11Pump CJourneyEditor::pumpX11(int timeoutMs)
{
    // The descriptors behind the host's one handler.
    std::vector<pollfd> fds;
    for (int fd : CVST3LoopHost::instance().watchedFds())
        fds.push_back(pollfd{fd, POLLIN, 0});
    CX11Pump ran;
    if (::poll(fds.data(), fds.size(), timeoutMs) <= 0)
        return ran;
    // The X connection is the editor's only socket; its timers come
    // through the main loop's other descriptors.
    for (const pollfd& p : fds) {
        struct stat st {};
        if (p.revents == 0 || ::fstat(p.fd, &st) != 0)
            continue;
        if (S_ISSOCK(st.st_mode))
            ran.fromServer = true;
        else
            ran.timers = true;
    }
    frame_->pollOnce(0);
    return ran;
}

void CJourneyEditor::settleX11(int mostMs)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(mostMs);
    // The server has handled the probe's input and sent the editor its
    // events.
    probe_->sync();
    // An editor that cannot be seen ticks slowly and draws nothing: there is
    // no frame to wait for.
    CWindowSharedData* shared = renderer() != nullptr ? renderer()->getSharedData() : nullptr;
    const int minTimerRuns = shared != nullptr && !shared->getHostFollow().isHostViewable() ? 0 : kX11MinTimerRuns;
    int timerRuns = 0;
    for (auto now = Clock::now(); now < end; now = Clock::now()) {
        if (timerRuns >= minTimerRuns && isQuiet()) {
            // What the editor sent has been through the server: idle unless
            // that brought anything.
            probe_->sync();
            const CX11Pump ran = pumpX11(0);
            if (!ran.fromServer && !ran.timers && isQuiet())
                return;
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        if (pumpX11(int(std::clamp<int64_t>(left, 1, kX11SliceMs))).timers)
            ++timerRuns;
    }
}

void CJourneyEditor::settleFrame()
{
    const CUpdateTimer* timer = renderer() != nullptr ? renderer()->getRenderTimer() : nullptr;
    const int milliseconds = timer != nullptr ? timer->getInterval() : 0;
    if (pass_ == Pass::Headless) {
        // No host loop sleeps on the virtual clock: every sleep is a wait
        // of the frame's work.
        rusage before{}, after{};
        ::getrusage(RUSAGE_THREAD, &before);
        desktop_->loop.advance(milliseconds / 1000.0);
        ::getrusage(RUSAGE_THREAD, &after);
        frameWaits_ += uint64_t(after.ru_nvcsw - before.ru_nvcsw);
    } else {
        pumpFor(milliseconds);
    }
}

int CJourneyEditor::wakeUpsOver(double seconds)
{
    if (pass_ == Pass::Headless) {
        // The virtual loop dispatches at every timer's own moments; the
        // Linux loop wakes on the shortest timer's grid only.
        const double grid = desktop_->loop.shortestInterval();
        desktop_->loop.advance(seconds);
        return grid > 0.0 ? int(std::lround(seconds / grid)) : 0;
    }
    // The main thread's voluntary context switches: each wait that slept
    // (a poll that found a descriptor ready at once is none).
    rusage before{}, after{};
    ::getrusage(RUSAGE_THREAD, &before);
    pumpFor(int(std::lround(seconds * 1000.0)));
    ::getrusage(RUSAGE_THREAD, &after);
    return int(after.ru_nvcsw - before.ru_nvcsw);
}

CJourneyEditor::CCost CJourneyEditor::cost() const
{
    CCost c;
    c.hostCalls = frame_ != nullptr ? frame_->handlerCalls : 0;
    c.waits = pass_ == Pass::Headless ? frameWaits_ : frame_ != nullptr ? frame_->handlerWaits : 0;
    // The process's voluntary context switches (those of threads that
    // ended too) but for this thread's.
    rusage process{}, thread{};
    ::getrusage(RUSAGE_SELF, &process);
    ::getrusage(RUSAGE_THREAD, &thread);
    c.otherThreadSleeps = uint64_t(process.ru_nvcsw - thread.ru_nvcsw);
    if (pass_ == Pass::Headless)
        c.pixels = desktop_->ui.presentedPixels();
    else if (auto* x11 = dynamic_cast<CX11PlatformUI*>(&CPlatformUI::instance()))
        c.pixels = x11->presentedPixels();
    CWindowSharedData* shared = renderer() != nullptr ? renderer()->getSharedData() : nullptr;
    if (shared == nullptr)
        return c;
    for (const CString& name : shared->getWindowList())
        if (auto* window = dynamic_cast<CWindowRenderer*>(shared->findObject(name)))
            c.paints += window->getPaintCount();
    return c;
}

bool CJourneyEditor::isQuiet() const
{
    CWindowSharedData* shared = renderer() != nullptr ? renderer()->getSharedData() : nullptr;
    if (shared == nullptr || CMainLoop::instance().nextDueNs() == 0 || CLibraryStoreQueue::pending() > 0)
        return false;
    for (const CString& name : shared->getWindowList()) {
        auto* window = dynamic_cast<CWindowRenderer*>(shared->findObject(name));
        if (window != nullptr && !window->isIdle())
            return false;
    }
    return true;
}

bool CJourneyEditor::settleUntil(const std::function<bool()>& done, int maxTicks)
{
    for (int i = 0; i < maxTicks; ++i) {
        if (done())
            return true;
        settle(1);
    }
    return done();
}

} // namespace zel::test::journey
