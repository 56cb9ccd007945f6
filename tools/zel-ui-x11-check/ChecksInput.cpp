// The input checks: the translation of X input, and synthetic input
// through XTEST into an attached view.

#include "CSession.h"

#include "Platform/X11/CX11Input.h"

namespace zel::x11check {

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
        {0xFF95, 0, 0xE007}, // the keypad's navigation keys (Num Lock off)
        {0xFF96, 0, 0xE00B},
        {0xFF9B, 0, 0xE00A},
        {0xFF9E, 0, 0xE002},
        {0xFFB0, U'0', 0}, // and its characters (Num Lock on)
        {0xFFB9, U'9', 0},
        {0xFFAE, U'.', 0},
        {0xFFAB, U'+', 0},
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
    // Which keysym of a key: Shift takes the second; on the keypad Num Lock
    // (Mod2) swaps them.
    struct CColumnCase {
        uint16_t state;
        uint32_t secondKeysym;
        int column;
    };
    const CColumnCase columns[] = {
        {0x00, 'A', 0},    {0x01, 'A', 1},    {0x10, 'A', 0},    {0x11, 'A', 1},
        {0x00, 0xFFB7, 0}, {0x01, 0xFFB7, 1}, {0x10, 0xFFB7, 1}, {0x11, 0xFFB7, 0},
    };
    for (const CColumnCase& c : columns) {
        const int got = CX11Input::keysymColumn(c.state, c.secondKeysym);
        if (got != c.column)
            run.fail(format("state %g with second keysym %g took column %g", c.state, c.secondKeysym, got));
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
    if (!session.connected(run))
        return;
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

    // A key the view refuses goes on to the host's window, press and release.
    session.probe.watchKeys(session.hostWindow);
    session.probe.sentKeyPresses(session.hostWindow);
    client.takeKeys = false;
    client.keys.clear();
    session.probe.key('b');
    session.waitFor([&] { return client.keys.size() >= 2; });
    session.waitFor([] { return false; }, 50);
    if (int sent = session.probe.sentKeyPresses(session.hostWindow); sent != 1)
        run.fail(format("a refused key reached the host's window %g times", sent));
    client.takeKeys = true;

    // The keys go back to the host's top-level when released.
    if (session.probe.inputFocus() != session.ui.windowId(view))
        run.fail("the captured view does not have the X input focus");
    session.ui.captureKeys(kNoView);
    session.probe.sync();
    if (session.probe.inputFocus() != session.hostWindow)
        run.fail("releasing the keys did not give the focus back to the host's top-level");

    // Warps and the pointer, in global points. Xvfb is no Wayland session's
    // server: it moves the pointer.
    if (!session.ui.canWarpPointer())
        run.fail("canWarpPointer is false on Xvfb");
    session.ui.warpPointer({70, 45});
    if (session.ui.pointerPosition() != CUIPoint{70, 45})
        run.fail("pointerPosition after a warp");
    // Nothing waited on our connection: the server takes the warp in its
    // own time among the probe's requests.
    int32_t px = 0, py = 0;
    session.waitFor([&] {
        session.probe.pointer(px, py);
        return px == 140 && py == 90;
    });
    if (px != 140 || py != 90)
        run.fail(format("warpPointer to (70, 45) points put the pointer at (%g, %g) pixels", px, py));
    // Within the view the position is the latest motion's: asking it costs
    // no round trip. Outside, the server is asked.
    const size_t asked = session.ui.roundTrips();
    session.probe.moveTo(100, 60);
    session.waitFor([&] { return session.ui.pointerPosition() == CUIPoint{50, 30}; });
    CUIPoint at = session.ui.pointerPosition();
    if (at != CUIPoint{50, 30})
        run.fail(format("pointerPosition (%g, %g), expected (50, 30)", at.x, at.y));
    if (session.ui.roundTrips() != asked)
        run.fail(format("the pointer in the view was asked of the server %g times",
                        double(session.ui.roundTrips() - asked)));
    session.probe.moveTo(1200, 900); // outside the view
    session.waitFor([&] { return session.ui.pointerPosition() == CUIPoint{600, 450}; });
    at = session.ui.pointerPosition();
    if (at != CUIPoint{600, 450})
        run.fail(format("pointerPosition (%g, %g) outside the view, expected (600, 450)", at.x, at.y));
    session.ui.close(view);
}

} // namespace zel::x11check
