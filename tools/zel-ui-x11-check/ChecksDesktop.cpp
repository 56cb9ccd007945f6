// The desktop checks: the clipboard, the backend's own windows and file
// drops.

#include "CSession.h"

#include "Platform/CClipboard.h"

#include <chrono>
#include <signal.h>
#include <sys/wait.h>

namespace zel::x11check {

// Walks the clipboard through its states on one connection: owned by us, owned by another process
// in three behaviours, and back to the process clipboard once the view is closed. The order
// matters, since each stage starts from the owner the one before it left.
void checkClipboard(CRun& run)
{
    CSession session(run.display, 1);
    if (!session.connected(run))
        return;
    CPatternClient client(session.ui, kFixtureSize);
    ViewHandle view = openFixture(run, session, client);
    if (view == kNoView)
        return;
    CClipboard& clipboard = CClipboard::instance();
    if (&clipboard == &session.ui.clipboard() && dynamic_cast<CProcessClipboard*>(&clipboard) != nullptr)
        run.fail("the X selection is not the clipboard while a connection is open");
    // Ours, as another client reads it.
    const std::string text = "Gain \u00B1 3 dB \u2013 ok";
    // The two non-ASCII characters make a read that loses or re-encodes UTF-8 bytes compare
    // unequal.
    clipboard.setText(text);
    std::string read;
    // The callback runs our own loop while the probe waits. Both ends live in this thread, so
    // without it nothing here would answer the probe's request.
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
        // Zero means no owner was started, so there is no process to signal or reap and the case
        // is skipped.
        pid_t owner = CProbe::serveClipboard(run.display, "from elsewhere", c.mode, 2);
        if (owner == 0) {
            run.fail("the clipboard's other owner did not start");
            continue;
        }
        session.host.runOnce(20); // the loss of the selection
        std::string got;
        auto start = std::chrono::steady_clock::now();
        bool ok = clipboard.getText(got);
        // Taken before the owner is stopped, so the time covers getText alone and not the
        // process's end.
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        kill(owner, SIGTERM);
        // Reaping leaves no zombie and makes sure this owner is gone before the next case starts
        // its own.
        waitpid(owner, nullptr, 0);
        // The text counts only when the read succeeded; for the INCR and silent owners a false
        // return is the expected result.
        if (ok != c.expected || (ok && got != "from elsewhere"))
            run.fail(std::string(c.what) + " read wrongly");
        // The limit holds for all three cases, so a read from the silent owner has to give up by
        // itself within 300 ms.
        if (ms > 300)
            run.fail(format("%s waited %g ms", 0, ms).replace(0, 2, c.what));
    }
    session.ui.close(view);
    // The session is still in scope here, so closing the view must be enough to bring the process
    // clipboard back.
    if (dynamic_cast<CProcessClipboard*>(&CClipboard::instance()) == nullptr)
        run.fail("the process clipboard did not come back after the connection closed");
}

void checkWindows(CRun& run)
{
    CSession session(run.display, 1);
    if (!session.connected(run))
        return;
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
        // A fresh client per case starts its paint count at zero; its window is closed at the end
        // of the same pass, while the client still exists.
        CPatternClient own(session.ui, {120, 80});
        ViewHandle window = session.ui.createWindow(CWindowOptions{c.kind, {200, 150, 120, 80}, false}, &own);
        own.setView(window);
        session.ui.show(window);
        session.waitFor([&] { return own.paints > 0; });
        uint32_t id = session.ui.windowId(window);
        std::string name = c.type != nullptr ? c.type : "popup";
        if (own.paints == 0)
            run.fail(name + ": never painted");
        // The parent of the host's top-level stands for the root window, so an equal parent means
        // a top-level too.
        if (probe.parentOf(id) != probe.parentOf(session.hostWindow))
            run.fail(name + ": not a top-level");
        if (probe.overrideRedirect(id) != (c.type == nullptr))
            run.fail(name + ": override-redirect wrong");
        // The popup skips these properties: they are hints to a window manager, which leaves
        // override-redirect windows alone.
        if (c.type != nullptr) {
            std::vector<uint32_t> type = probe.property32(id, "_NET_WM_WINDOW_TYPE");
            if (type.size() != 1 || type[0] != probe.atom(c.type))
                run.fail(name + ": wrong _NET_WM_WINDOW_TYPE");
            std::vector<uint32_t> state = probe.property32(id, "_NET_WM_STATE");
            // Only the first atom is looked at. A missing or empty state reads as not modal, which
            // is what the main and floating windows expect.
            bool modal = !state.empty() && state[0] == probe.atom("_NET_WM_STATE_MODAL");
            if (modal != c.modal)
                run.fail(name + ": _NET_WM_STATE_MODAL wrong");
            std::vector<uint32_t> transient = probe.property32(id, "WM_TRANSIENT_FOR");
            if (transient.size() != 1 || transient[0] != session.hostWindow)
                run.fail(name + ": not transient for the host's top-level");
            std::vector<uint32_t> motif = probe.property32(id, "_MOTIF_WM_HINTS");
            // The hints are five 32-bit words; the third holds the decorations, and 0 asks for
            // none.
            if (motif.size() != 5 || motif[2] != 0)
                run.fail(name + ": decorated");
        }
        CUIRect at = session.ui.rectOnScreen(window);
        if (at != CUIRect{200, 150, 120, 80})
            run.fail(name + format(": on screen at (%g, %g, %g, %g)", at.x, at.y, at.width, at.height));
        // Origin and size both change, and nothing is pumped before the read, so rectOnScreen must
        // give the new frame at once.
        session.ui.setFrame(window, {220, 160, 100, 60});
        at = session.ui.rectOnScreen(window);
        if (at != CUIRect{220, 160, 100, 60})
            run.fail(name + ": setFrame did not move and size it");
        session.ui.close(window);
    }
    std::vector<CScreenInfo> screens = session.ui.screens();
    const CUIRect root{0, 0, double(session.probe.rootWidth()), double(session.probe.rootHeight())};
    // The size test comes first so that an empty list never reaches screens[0].
    if (screens.size() != 1 || screens[0].frame != root)
        run.fail("the screen is not the root window's");
    // The screen is asked once, and again when the work area changes.
    const size_t asked = session.ui.roundTrips();
    session.ui.screens();
    if (session.ui.roundTrips() != asked)
        run.fail("the screen was asked of the server again without a change");
    // A strip of 30 is taken off the top: a root 1000 high leaves a work area of 970 starting at y
    // = 30.
    const CUIRect area{0, 30, root.width, root.height - 30};
    session.probe.setCardinals(session.probe.parentOf(session.hostWindow), "_NET_WORKAREA",
                               {0, 30, uint32_t(area.width), uint32_t(area.height)});
    session.waitFor([&] { return session.ui.screens()[0].visibleFrame == area; });
    if (session.ui.screens()[0].visibleFrame != area)
        run.fail("a new work area was not seen");
    // An empty list stands for no work area, and the visible frame must fall back to the whole
    // root. The root outlives this session, so this also keeps the strip from later checks.
    session.probe.setCardinals(session.probe.parentOf(session.hostWindow), "_NET_WORKAREA", {});
    session.waitFor([&] { return session.ui.screens()[0].visibleFrame == root; });
    if (session.ui.screens()[0].visibleFrame != root)
        run.fail("the work area's removal was not seen");
    session.ui.close(view);
}

void checkFileDrops(CRun& run)
{
    CSession session(run.display, 1);
    if (!session.connected(run))
        return;
    CPatternClient client(session.ui, kFixtureSize);
    ViewHandle view = openFixture(run, session, client);
    CPatternClient target(session.ui, {120, 80});
    // The last option is true here and false in checkWindows; this window is expected to announce
    // XdndAware.
    ViewHandle window = session.ui.createWindow(CWindowOptions{WindowKind::Main, {300, 200, 120, 80}, true}, &target);
    target.setView(window);
    session.ui.show(window);
    session.waitFor([&] { return target.paints > 0; });
    CProbe& probe = session.probe;
    uint32_t id = session.ui.windowId(window);
    if (probe.property32(id, "XdndAware") != std::vector<uint32_t>{5})
        run.fail("the drop target is not XdndAware version 5");
    // Two of the four lines are files. The comment and the http address must be skipped, %20
    // becomes a space, and the localhost form loses its host: "/tmp/a b.txt" and "/tmp/c".
    const std::string uris =
        "# a comment\r\nfile:///tmp/a%20b.txt\r\nhttp://example.org/x\r\nfile://localhost/tmp/c\r\n";
    std::vector<CProbe::CXdndReply> replies;
    // Serves the drag source's side while waiting. Replies pile up across calls, so one that
    // arrives early is still found later; a second wait for the same message would return the old
    // one. On a timeout the type is 0, which no real atom has.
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
    // Owned before XdndEnter, because the target fetches the dragged data by converting this
    // selection.
    probe.ownSelection("XdndSelection");
    // The top byte carries the protocol version, 5; the clear low bit says the types fit in the
    // message itself.
    probe.sendXdnd(id, "XdndEnter", 5u << 24, probe.atom("text/uri-list"), 0, 0);
    // Root coordinates, x in the high half and y in the low: (310, 215) is (10, 15) inside the
    // window at (300, 200).
    probe.sendXdnd(id, "XdndPosition", 0, (310u << 16) | 215u, XCB_CURRENT_TIME, probe.atom("XdndActionCopy"));
    CProbe::CXdndReply status = pumpUntil("XdndStatus");
    // Bit 0 of the flags is the target's acceptance, here and in XdndFinished.
    if (status.type == 0 || (status.flags & 1) == 0 || status.action != probe.atom("XdndActionCopy"))
        run.fail("the drop target did not accept the files");
    probe.sendXdnd(id, "XdndDrop", 0, XCB_CURRENT_TIME, 0, 0);
    CProbe::CXdndReply finished = pumpUntil("XdndFinished");
    if (finished.type == 0 || (finished.flags & 1) == 0)
        run.fail("the drop did not finish as accepted");
    // Comparing whole vectors checks the order and that nothing extra arrived.
    if (target.drops != std::vector<std::string>{"/tmp/a b.txt", "/tmp/c"})
        run.fail("the dropped files arrived wrongly");
    session.ui.close(window);
    session.ui.close(view);
}

} // namespace zel::x11check
