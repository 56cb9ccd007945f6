#include "Checks.h"

#include "CPatternClient.h"
#include "CProbe.h"
#include "common/PngFile.h"

#include "Platform/CClipboard.h"
#include "Platform/CHeadlessPlatformUI.h"
#include "Platform/CMainLoop.h"
#include "Platform/CSelectLoopHost.h"
#include "Platform/X11/CX11Input.h"
#include "Platform/X11/CX11PlatformUI.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zel::x11check {

namespace {

constexpr CUISize kFixtureSize{300, 200};
constexpr int kWaitMs = 5000;
constexpr int kSliceMs = 10;
constexpr double kLargestScale = 2;

std::string format(const char* fmt, double a = 0, double b = 0, double c = 0, double d = 0)
{
    char text[256];
    std::snprintf(text, sizeof text, fmt, a, b, c, d);
    return text;
}

int openFdCount()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr)
            ++count;
        closedir(dir);
    }
    return count;
}

// A backend and a host window of the fixture's size at `scale`.
struct CSession {
    CSelectLoopHost host;
    std::vector<std::string> log;
    CX11PlatformUI ui;
    CProbe probe;
    uint32_t hostWindow = 0;

    CSession(const std::string& display, double scale, bool allowShm = true)
        : ui(host,
             CX11PlatformUI::COptions{display,
                                      [this](std::string_view l) {
                                          std::fprintf(stderr, "backend: %.*s\n", int(l.size()), l.data());
                                          log.emplace_back(l);
                                      },
                                      allowShm}),
          probe(display)
    {
        // Room for the view at the largest scale the checks set.
        if (probe.valid())
            hostWindow = probe.makeHostWindow(int32_t(kFixtureSize.width * kLargestScale),
                                              int32_t(kFixtureSize.height * kLargestScale));
        ui.setContentScale(scale);
    }
    // Runs the loop in short slices, so that conditions met by the probe's
    // connection (which the loop does not watch) are seen at once.
    bool waitFor(const std::function<bool()>& done, int timeoutMs = kWaitMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            host.runOnce(kSliceMs);
        }
        return true;
    }
};

// Opens the fixture in `session` and waits for its first paint.
ViewHandle openFixture(CRun& run, CSession& session, CPatternClient& client)
{
    ViewHandle view = session.ui.attachView(session.hostWindow, kFixtureSize, &client);
    client.setView(view);
    if (view == kNoView) {
        run.fail("attachView failed (host window " + std::to_string(session.hostWindow) + ")");
        return view;
    }
    int before = client.paints;
    if (!session.waitFor([&] { return client.paints > before; }))
        run.fail("the attached view was never painted");
    return view;
}

std::vector<uint8_t> rgbOf(const CHeadlessPlatformUI::CFramebuffer& fb)
{
    std::vector<uint8_t> rgb(size_t(fb.width) * size_t(fb.height) * 3);
    for (int32_t y = 0; y < fb.height; ++y)
        for (int32_t x = 0; x < fb.width; ++x)
            std::memcpy(&rgb[(size_t(y) * size_t(fb.width) + size_t(x)) * 3],
                        fb.pixels + size_t(y) * size_t(fb.stride) + size_t(x) * 4, 3);
    return rgb;
}

} // namespace

void CRun::fail(const std::string& what)
{
    std::fprintf(stderr, "FAIL: %s\n", what.c_str());
    failures.push_back(what);
}

void checkPictures(CRun& run, double scale, bool allowShm)
{
    // The headless backend's picture of the fixture.
    CHeadlessPlatformUI headless;
    headless.setScreens({CScreenInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, scale}});
    CPatternClient expectedClient(headless, kFixtureSize);
    ViewHandle expectedView = headless.attachView(
        headless.addHostWindow({0, 0, kFixtureSize.width, kFixtureSize.height}), kFixtureSize, &expectedClient);
    expectedClient.setView(expectedView);
    for (int i = 0; i < 10 && expectedClient.paints == 0; ++i)
        CMainLoop::instance().dispatch();
    std::vector<uint8_t> expected = rgbOf(headless.framebuffer(expectedView));
    CHeadlessPlatformUI::CFramebuffer fb = headless.framebuffer(expectedView);

    // Opened at 1; another scale is set by the host afterwards, as hosts do.
    CSession session(run.display, 1, allowShm);
    CPatternClient client(session.ui, kFixtureSize);
    ViewHandle view = openFixture(run, session, client);
    if (view == kNoView)
        return;
    if (scale != 1) {
        int paints = client.paints;
        session.ui.setContentScale(scale);
        session.waitFor([&] { return client.paints > paints; });
        if (client.scaleChanges != 1 || session.ui.backingScale(view) != scale)
            run.fail("the content scale's change did not reach the view");
    }
    session.ui.pointerPosition(); // a round trip: the server has drawn what was sent
    int32_t width = 0, height = 0;
    std::vector<uint8_t> grabbed;
    if (!session.probe.grab(session.ui.windowId(view), width, height, grabbed)) {
        run.fail("GetImage of the view failed");
        return;
    }
    std::string tag = format("%gx", scale) + (allowShm ? "" : "-putimage");
    if (!run.outDir.empty()) {
        png::writeRgbFile(run.outDir + "/x11-" + tag + ".png", grabbed.data(), uint32_t(width), uint32_t(height));
        png::writeRgbFile(run.outDir + "/headless-" + tag + ".png", expected.data(), uint32_t(fb.width),
                          uint32_t(fb.height));
    }
    if (width != fb.width || height != fb.height) {
        run.fail(format("picture at %gx: X window %g x %g, ", scale, width, height) +
                 format("headless %g x %g", fb.width, fb.height));
        return;
    }
    size_t differing = 0;
    for (size_t i = 0; i < grabbed.size(); i += 3)
        differing += std::memcmp(&grabbed[i], &expected[i], 3) != 0 ? 1 : 0;
    if (differing != 0)
        run.fail(format("picture at %gx: %g pixels differ from the headless backend", scale, double(differing)));
    session.ui.close(view);
}

void checkTranslation(CRun& run)
{
    struct CKeyCase {
        uint32_t keysym;
        char32_t character;
        uint32_t privateCode;
    };
    const CKeyCase keys[] = {
        {0xFF08, 0, 0xE004},
        {0xFF09, 0, 0xE005},
        {0xFE20, 0, 0xE005},
        {0xFF0D, 0, 0xE006},
        {0xFF8D, 0, 0xE006},
        {0xFF1B, 0, 0xE001},
        {0xFFFF, 0, 0xE003},
        {0xFF9F, 0, 0xE003},
        {0xFF63, 0, 0xE002},
        {0xFF50, 0, 0xE007},
        {0xFF57, 0, 0xE008},
        {0xFF55, 0, 0xE009},
        {0xFF56, 0, 0xE00A},
        {0xFF51, 0, 0xE00B},
        {0xFF53, 0, 0xE00C},
        {0xFF52, 0, 0xE00D},
        {0xFF54, 0, 0xE00E},
        {'a', U'a', 0},
        {'A', U'A', 0},
        {0xE9, U'\u00E9', 0},
        {0x10020AC, U'\u20AC', 0},
        {0x101F600, U'\U0001F600', 0},
        {0xFFE1, 0, 0},    // Shift_L: no character
        {0xFFBE, 0, 0},    // F1
        {0x100D800, 0, 0}, // a surrogate is no character
    };
    for (const CKeyCase& k : keys) {
        CX11Input::CKey got = CX11Input::key(k.keysym);
        if (got.character != k.character || got.privateCode != k.privateCode)
            run.fail(
                format("keysym %g became character %g, code %g", k.keysym, double(got.character), got.privateCode));
    }
    using Kind = CX11Input::CButton::Kind;
    struct CButtonCase {
        uint8_t detail;
        Kind kind;
        PointerButton button;
        double wheel;
    };
    const CButtonCase buttons[] = {
        {1, Kind::Button, PointerButton::Left, 0},     {2, Kind::Button, PointerButton::Middle, 0},
        {3, Kind::Button, PointerButton::Right, 0},    {4, Kind::Wheel, PointerButton::Left, 1},
        {5, Kind::Wheel, PointerButton::Left, -1},     {6, Kind::Ignored, PointerButton::Left, 0},
        {7, Kind::Ignored, PointerButton::Left, 0},    {8, Kind::Button, PointerButton::XButton2, 0},
        {9, Kind::Button, PointerButton::XButton1, 0}, {10, Kind::Ignored, PointerButton::Left, 0},
    };
    for (const CButtonCase& b : buttons) {
        CX11Input::CButton got = CX11Input::button(b.detail);
        if (got.kind != b.kind || (b.kind == Kind::Button && got.button != b.button) || got.wheelY != b.wheel)
            run.fail(format("X button %g translated wrongly", b.detail));
    }
    if (CX11Input::modifiers(1 | 4 | 8 | 16) != (ModifierKey::kShift | ModifierKey::kControl | ModifierKey::kAlt))
        run.fail("Shift, Control and Mod1 are not shift, is-ctrl and is-alt");

    // Click counts: the same button within 400 ms and 4 pixels counts up.
    struct CClick {
        PointerButton button;
        uint32_t timeMs;
        int32_t x, y;
        uint32_t count;
    };
    const CClick clicks[] = {
        {PointerButton::Left, 1000, 10, 10, 1},       {PointerButton::Left, 1400, 14, 6, 2},
        {PointerButton::Left, 1800, 14, 6, 3},        {PointerButton::Left, 2201, 14, 6, 1},
        {PointerButton::Left, 2300, 19, 6, 1},        {PointerButton::Right, 2350, 19, 6, 1},
        {PointerButton::Left, 2400, 19, 6, 1},        {PointerButton::Left, 0xFFFFFF00u, 19, 6, 1},
        {PointerButton::Left, 0x00000010u, 19, 6, 2}, // the X clock wrapped
    };
    CX11ClickCounter counter;
    for (const CClick& c : clicks)
        if (uint32_t got = counter.press(c.button, c.timeMs, c.x, c.y); got != c.count)
            run.fail(format("the press at %g ms counted %g, expected %g", c.timeMs, got, c.count));
}

void checkInput(CRun& run)
{
    const double scale = 2;
    CSession session(run.display, scale);
    CPatternClient client(session.ui, kFixtureSize);
    ViewHandle view = openFixture(run, session, client);
    if (view == kNoView)
        return;
    auto presses = [&] {
        std::vector<CPointerEvent> out;
        for (const CPointerEvent& e : client.pointer)
            if (e.action == PointerAction::Press)
                out.push_back(e);
        return out;
    };
    auto clickAt = [&](double x, double y) {
        size_t before = client.pointer.size();
        session.probe.moveTo(int32_t(x * scale), int32_t(y * scale));
        session.probe.button(1, true);
        session.probe.button(1, false);
        session.waitFor([&] {
            for (size_t i = before; i < client.pointer.size(); ++i)
                if (client.pointer[i].action == PointerAction::Release)
                    return true;
            return false;
        });
    };

    // A click: press and release at the view's coordinates.
    clickAt(40, 30);
    std::vector<CPointerEvent> got = presses();
    if (got.size() != 1 || got[0].where != CUIPoint{40, 30} || got[0].button != PointerButton::Left)
        run.fail("a click at (40, 30) did not press there");
    bool released = false;
    for (const CPointerEvent& e : client.pointer)
        released = released || (e.action == PointerAction::Release && e.where == CUIPoint{40, 30});
    if (!released)
        run.fail("a click at (40, 30) did not release there");

    // A double click 100 ms apart, then a press 500 ms later.
    client.pointer.clear();
    clickAt(150, 100);
    session.waitFor([] { return false; }, 100);
    clickAt(150, 100);
    session.waitFor([] { return false; }, 500);
    clickAt(150, 100);
    got = presses();
    if (got.size() != 3)
        run.fail(format("three clicks raised %g presses", double(got.size())));
    else if (isDoubleClick(got[0].clickCount) || !isDoubleClick(got[1].clickCount) || got[2].clickCount != 1)
        run.fail(format("click counts %g, %g, %g (expected 1, 2, 1)", got[0].clickCount, got[1].clickCount,
                        got[2].clickCount));

    // Typing into the view that holds the keys.
    session.ui.captureKeys(view);
    session.probe.sync();
    client.keys.clear();
    session.probe.key('a');
    session.probe.key(0xFF0D); // Return
    session.waitFor([&] { return client.keys.size() >= 4; });
    std::vector<CKeyEvent> downs;
    for (const CKeyEvent& k : client.keys)
        if (k.action == CKeyEvent::Action::Down)
            downs.push_back(k);
    if (downs.size() != 2 || downs[0].character != U'a' || downs[1].privateCode != 0xE006)
        run.fail("typing \"a\" and Return did not arrive as 0x61 and E006");

    // The keys go back to the host's top-level when released.
    if (session.probe.inputFocus() != session.ui.windowId(view))
        run.fail("the captured view does not have the X input focus");
    session.ui.captureKeys(kNoView);
    session.probe.sync();
    if (session.probe.inputFocus() != session.hostWindow)
        run.fail("releasing the keys did not give the focus back to the host's top-level");

    // Warps and the pointer, in global points.
    session.ui.warpPointer({70, 45});
    if (session.ui.pointerPosition() != CUIPoint{70, 45}) // also a round trip: the warp is done
        run.fail("pointerPosition after a warp");
    int32_t px = 0, py = 0;
    session.probe.pointer(px, py);
    if (px != 140 || py != 90)
        run.fail(format("warpPointer to (70, 45) points put the pointer at (%g, %g) pixels", px, py));
    session.probe.moveTo(100, 60);
    CUIPoint at = session.ui.pointerPosition();
    if (at != CUIPoint{50, 30})
        run.fail(format("pointerPosition (%g, %g), expected (50, 30)", at.x, at.y));
    session.ui.close(view);
}

void checkClipboard(CRun& run)
{
    CSession session(run.display, 1);
    CPatternClient client(session.ui, kFixtureSize);
    ViewHandle view = openFixture(run, session, client);
    if (view == kNoView)
        return;
    CClipboard& clipboard = CClipboard::instance();
    if (&clipboard == &session.ui.clipboard() && dynamic_cast<CProcessClipboard*>(&clipboard) != nullptr)
        run.fail("the X selection is not the clipboard while a connection is open");
    // Ours, as another client reads it.
    const std::string text = "Gain \u00B1 3 dB \u2013 ok";
    clipboard.setText(text);
    std::string read;
    if (!session.probe.readClipboard(read, [&] { session.host.runOnce(5); }) || read != text)
        run.fail("another client did not read our clipboard text");
    std::string own;
    if (!clipboard.getText(own) || own != text)
        run.fail("our own clipboard text did not read back");

    // Another client's, answered, as INCR, or never.
    struct CCase {
        CProbe::ServeMode mode;
        bool expected;
        const char* what;
    };
    const CCase cases[] = {
        {CProbe::ServeMode::Answer, true, "an answered read"},
        {CProbe::ServeMode::Incr, false, "an INCR transfer"},
        {CProbe::ServeMode::Silent, false, "an owner that never answers"},
    };
    for (const CCase& c : cases) {
        pid_t owner = CProbe::serveClipboard(run.display, "from elsewhere", c.mode, 2);
        if (owner == 0) {
            run.fail("the clipboard's other owner did not start");
            continue;
        }
        session.host.runOnce(20); // the loss of the selection
        std::string got;
        auto start = std::chrono::steady_clock::now();
        bool ok = clipboard.getText(got);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        kill(owner, SIGTERM);
        waitpid(owner, nullptr, 0);
        if (ok != c.expected || (ok && got != "from elsewhere"))
            run.fail(std::string(c.what) + " read wrongly");
        if (ms > 300)
            run.fail(format("%s waited %g ms", 0, ms).replace(0, 2, c.what));
    }
    session.ui.close(view);
    if (dynamic_cast<CProcessClipboard*>(&CClipboard::instance()) == nullptr)
        run.fail("the process clipboard did not come back after the connection closed");
}

void checkWindows(CRun& run)
{
    CSession session(run.display, 1);
    CPatternClient client(session.ui, kFixtureSize);
    ViewHandle view = openFixture(run, session, client);
    if (view == kNoView)
        return;
    CProbe& probe = session.probe;
    struct CCase {
        WindowKind kind;
        const char* type; // _NET_WM_WINDOW_TYPE; null: override-redirect
        bool modal;
    };
    const CCase cases[] = {
        {WindowKind::Main, "_NET_WM_WINDOW_TYPE_DIALOG", false},
        {WindowKind::Modal, "_NET_WM_WINDOW_TYPE_DIALOG", true},
        {WindowKind::Floating, "_NET_WM_WINDOW_TYPE_UTILITY", false},
        {WindowKind::Popup, nullptr, false},
    };
    for (const CCase& c : cases) {
        CPatternClient own(session.ui, {120, 80});
        ViewHandle window = session.ui.createWindow(CWindowOptions{c.kind, {200, 150, 120, 80}, false}, &own);
        own.setView(window);
        session.ui.show(window);
        session.waitFor([&] { return own.paints > 0; });
        uint32_t id = session.ui.windowId(window);
        std::string name = c.type != nullptr ? c.type : "popup";
        if (own.paints == 0)
            run.fail(name + ": never painted");
        if (probe.parentOf(id) != probe.parentOf(session.hostWindow))
            run.fail(name + ": not a top-level");
        if (probe.overrideRedirect(id) != (c.type == nullptr))
            run.fail(name + ": override-redirect wrong");
        if (c.type != nullptr) {
            std::vector<uint32_t> type = probe.property32(id, "_NET_WM_WINDOW_TYPE");
            if (type.size() != 1 || type[0] != probe.atom(c.type))
                run.fail(name + ": wrong _NET_WM_WINDOW_TYPE");
            std::vector<uint32_t> state = probe.property32(id, "_NET_WM_STATE");
            bool modal = !state.empty() && state[0] == probe.atom("_NET_WM_STATE_MODAL");
            if (modal != c.modal)
                run.fail(name + ": _NET_WM_STATE_MODAL wrong");
            std::vector<uint32_t> transient = probe.property32(id, "WM_TRANSIENT_FOR");
            if (transient.size() != 1 || transient[0] != session.hostWindow)
                run.fail(name + ": not transient for the host's top-level");
            std::vector<uint32_t> motif = probe.property32(id, "_MOTIF_WM_HINTS");
            if (motif.size() != 5 || motif[2] != 0)
                run.fail(name + ": decorated");
        }
        CUIRect at = session.ui.rectOnScreen(window);
        if (at != CUIRect{200, 150, 120, 80})
            run.fail(name + format(": on screen at (%g, %g, %g, %g)", at.x, at.y, at.width, at.height));
        session.ui.setFrame(window, {220, 160, 100, 60});
        at = session.ui.rectOnScreen(window);
        if (at != CUIRect{220, 160, 100, 60})
            run.fail(name + ": setFrame did not move and size it");
        session.ui.close(window);
    }
    std::vector<CScreenInfo> screens = session.ui.screens();
    if (screens.size() != 1 || screens[0].frame != CUIRect{0, 0, 1280, 1024})
        run.fail("the screen is not the root window's");
    session.ui.close(view);
}

void checkFileDrops(CRun& run)
{
    CSession session(run.display, 1);
    CPatternClient client(session.ui, kFixtureSize);
    ViewHandle view = openFixture(run, session, client);
    CPatternClient target(session.ui, {120, 80});
    ViewHandle window = session.ui.createWindow(CWindowOptions{WindowKind::Main, {300, 200, 120, 80}, true}, &target);
    target.setView(window);
    session.ui.show(window);
    session.waitFor([&] { return target.paints > 0; });
    CProbe& probe = session.probe;
    uint32_t id = session.ui.windowId(window);
    if (probe.property32(id, "XdndAware") != std::vector<uint32_t>{5})
        run.fail("the drop target is not XdndAware version 5");
    const std::string uris =
        "# a comment\r\nfile:///tmp/a%20b.txt\r\nhttp://example.org/x\r\nfile://localhost/tmp/c\r\n";
    std::vector<CProbe::CXdndReply> replies;
    auto pumpUntil = [&](const char* message) {
        xcb_atom_t wanted = probe.atom(message);
        session.waitFor([&] {
            for (const CProbe::CXdndReply& r : probe.serveDrag(uris))
                replies.push_back(r);
            for (const CProbe::CXdndReply& r : replies)
                if (r.type == wanted)
                    return true;
            return false;
        });
        for (const CProbe::CXdndReply& r : replies)
            if (r.type == wanted)
                return r;
        return CProbe::CXdndReply{0, 0, 0};
    };
    probe.ownSelection("XdndSelection");
    probe.sendXdnd(id, "XdndEnter", 5u << 24, probe.atom("text/uri-list"), 0, 0);
    probe.sendXdnd(id, "XdndPosition", 0, (310u << 16) | 215u, XCB_CURRENT_TIME, probe.atom("XdndActionCopy"));
    CProbe::CXdndReply status = pumpUntil("XdndStatus");
    if (status.type == 0 || (status.flags & 1) == 0 || status.action != probe.atom("XdndActionCopy"))
        run.fail("the drop target did not accept the files");
    probe.sendXdnd(id, "XdndDrop", 0, XCB_CURRENT_TIME, 0, 0);
    CProbe::CXdndReply finished = pumpUntil("XdndFinished");
    if (finished.type == 0 || (finished.flags & 1) == 0)
        run.fail("the drop did not finish as accepted");
    if (target.drops != std::vector<std::string>{"/tmp/a b.txt", "/tmp/c"})
        run.fail("the dropped files arrived wrongly");
    session.ui.close(window);
    session.ui.close(view);
}

void checkAttachCycles(CRun& run)
{
    CSession session(run.display, 1);
    CPatternClient client(session.ui, kFixtureSize);
    // Warm-up: the first connection loads what stays loaded.
    session.ui.close(openFixture(run, session, client));
    const int fdsBefore = openFdCount();
    for (int i = 0; i < 10; ++i) {
        ViewHandle view = openFixture(run, session, client);
        if (view == kNoView)
            return;
        session.ui.close(view);
        session.probe.sync();
    }
    session.waitFor([] { return false; }, 50);
    if (int children = session.probe.childCount(session.hostWindow); children != 0)
        run.fail(format("after ten attach cycles the host window has %g children", children));
    if (int fds = openFdCount(); fds != fdsBefore)
        run.fail(format("after ten attach cycles %g descriptors are open, before %g", fds, fdsBefore));
    if (session.ui.watchCount() != 0 || session.host.watchCount() != 0)
        run.fail("after ten attach cycles descriptors are still watched");

    // Two editors in one run loop: two connections, one main-loop watch.
    CX11PlatformUI second(session.host, CX11PlatformUI::COptions{run.display, {}});
    CPatternClient secondClient(second, kFixtureSize);
    ViewHandle a = openFixture(run, session, client);
    ViewHandle b = second.attachView(session.hostWindow, kFixtureSize, &secondClient);
    if (session.host.watchCount() != 3)
        run.fail(format("two editors hold %g watches (expected 3)", double(session.host.watchCount())));
    session.ui.close(a);
    if (session.host.watchCount() != 2)
        run.fail("closing one editor did not leave its sibling's watches");
    bool ticked = false;
    CMainLoop::instance().post([&] { ticked = true; });
    session.waitFor([&] { return ticked; });
    if (!ticked)
        run.fail("the main loop stopped when one of two editors closed");
    second.close(b);
    if (session.host.watchCount() != 0)
        run.fail("descriptors still watched after both editors closed");
}

// A server of our own, to kill.
void checkLostConnection(CRun& run)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        run.fail("pipe failed");
        return;
    }
    std::string fdArg = std::to_string(pipeFds[1]);
    const char* argv[] = {"Xvfb",       "-displayfd", fdArg.c_str(), "-screen",  "0",
                          "640x480x24", "-nolisten",  "tcp",         "-noreset", nullptr};
    pid_t server = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
    int status = posix_spawnp(&server, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (status != 0) {
        ::close(pipeFds[0]);
        run.fail("cannot start Xvfb for the lost-connection check");
        return;
    }
    // The display number, one line, once the server listens.
    std::string number;
    char c = 0;
    while (number.size() < 16 && read(pipeFds[0], &c, 1) == 1 && c != '\n')
        number.push_back(c);
    ::close(pipeFds[0]);
    if (number.empty()) {
        run.fail("Xvfb announced no display");
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        return;
    }
    std::string display = ":" + number;
    {
        CSession session(display, 1);
        CPatternClient client(session.ui, kFixtureSize);
        ViewHandle view = openFixture(run, session, client);
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        server = 0;
        session.waitFor([&] { return !session.ui.connected(); });
        if (session.ui.connected())
            run.fail("the backend did not notice the lost connection");
        // The host goes on: redraws do nothing, the main loop still runs.
        session.ui.requestRedraw(view, {0, 0, 10, 10});
        bool ran = false;
        CMainLoop::instance().post([&] { ran = true; });
        session.waitFor([&] { return ran; });
        if (!ran)
            run.fail("the main loop stopped after the lost connection");
        size_t lost = 0;
        for (const std::string& line : session.log)
            lost += line.find("lost") != std::string::npos ? 1 : 0;
        if (lost != 1)
            run.fail(format("the lost connection was logged %g times", double(lost)));
        session.ui.close(view);
        if (session.host.watchCount() != 0)
            run.fail("descriptors still watched after closing on a lost connection");
    }
    if (server > 0) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
}

namespace {

// Milliseconds per full frame presented through the backend, from the
// redraw request to the server having drawn it.
double timeFullFrames(CRun& run, bool allowShm, bool& usedShm)
{
    using Clock = std::chrono::steady_clock;
    const CUISize size{1084, 416};
    CSelectLoopHost host;
    CX11PlatformUI ui(host, CX11PlatformUI::COptions{run.display, {}, allowShm});
    CProbe probe(run.display);
    uint32_t hostWindow = probe.makeHostWindow(int32_t(size.width), int32_t(size.height));
    CPatternClient client(ui, size);
    client.reusePattern = true;
    ViewHandle view = ui.attachView(hostWindow, size, &client);
    client.setView(view);
    host.runUntil([&] { return client.paints > 0; }, kWaitMs);
    usedShm = ui.presentsWithShm(view);
    constexpr int kFrames = 200;
    auto start = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
        int before = client.paints;
        ui.requestRedraw(view, {0, 0, size.width, size.height});
        host.runUntil([&] { return client.paints > before; }, kWaitMs);
        ui.pointerPosition(); // a round trip: the server has drawn it
    }
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kFrames;
    ui.close(view);
    probe.destroyWindow(hostWindow);
    return ms;
}

} // namespace

void runBench(CRun& run)
{
    using Clock = std::chrono::steady_clock;
    bool shm = false, put = false;
    double shmMs = timeFullFrames(run, true, shm);
    double putMs = timeFullFrames(run, false, put);
    // The plain reference: copying the frame once in memory.
    constexpr int kCopies = 200;
    std::vector<uint8_t> a(size_t(1084 * 416 * 4), 1), b(a.size());
    auto start = Clock::now();
    for (int i = 0; i < kCopies; ++i) {
        std::memcpy(b.data(), a.data(), a.size());
        a[size_t(i)] = b[size_t(i) + 1];
    }
    double copyMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kCopies;
    std::printf("full 1084 x 416 frame presented, %s: %.3f ms (%.1f x a memcpy of the frame, %.3f ms)\n",
                shm ? "MIT-SHM" : "PutImage (no MIT-SHM offered)", shmMs, shmMs / copyMs, copyMs);
    std::printf("full 1084 x 416 frame presented, PutImage: %.3f ms (%.1f x the memcpy)\n", putMs, putMs / copyMs);
}

} // namespace zel::x11check
