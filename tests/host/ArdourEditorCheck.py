#!/usr/bin/env python3
"""The plug-in's editor in Ardour's GUI (Debian's Ardour 7.3) on the X
display of DISPLAY (ctest runs it under xvfb-run), as a user meets it:

1. A private home as for the headless check (ArdourHost.private_home: the
   bundle copied and scanned by Ardour's VST3 scanner), Ardour's own
   settings for a first start without questions (the dummy audio backend
   started at once, no welcome wizard, no memory warning), and a session
   made by ardour7-lua (ardour/EditorSession.lua): one stereo track with
   the plug-in. The session notes the plug-in's window as open, as Ardour
   saves it when a user leaves the window open, so Ardour opens the
   plug-in's editor when it loads the session.
2. Ardour starts with the session; the plug-in's editor window appears in
   Ardour's plug-in window.
3. Each of the four knobs (Lo, Mid, Hi, OutGain) is dragged upwards with
   the pointer (XTEST through xdotool), each by a different distance.
   The editor's window, grabbed before and after (xwd), shows each knob
   and its read-out changed; both pictures are written to the work folder
   (editor-before.png, editor-after.png) to be looked at.
4. Ctrl+S saves the session: it holds the four new values (above the
   defaults, each rise larger than the one before as the distances are),
   Ardour's own copy of the plug-in's parameters agrees, and the other
   parameters kept their defaults.
5. A click on the Lo knob's read-out opens its edit box; "2.5" and Return
   typed at the keyboard (the editor has the keys in Ardour) set Lo to
   2.5 dB, which the session holds after a second Ctrl+S
   (editor-typed.png). Ctrl+Q quits with the editor still open: Ardour
   exits with status 0.
6. Nothing was written to standard error but Ardour's own lines (ALSA's
   and GTK's complaints about the machine, its own status lines).

usage: ArdourEditorCheck.py --work DIR (--bundle B.vst3 | --source SRC --release-build DIR)
With --source, the bundle comes from a release build of SRC made in DIR
first (see ArdourHost.build_release). Exits 77 (skipped) only when Ardour,
xdotool, xwininfo or xwd is not installed."""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree
import zlib

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import ArdourHost  # noqa: E402

SKIP = 77
PLUGIN = "ZDR-330"
TRACK = "wet"
SESSION = "editor-check"
SESSION_SCRIPT = os.path.join(ArdourHost.HERE, "ardour", "EditorSession.lua")
ARDOUR = "ardour"  # Debian's starter: sets Ardour's library paths, then runs it
# The editor's size in points, and the knobs' centres in it (the main
# window's layout at content scale 1) with the distance each is dragged up,
# in steps of 10 points.
EDITOR_POINTS = (542, 208)
KNOBS = [("Lo", 56, 104, 2), ("Mid", 162, 104, 3), ("Hi", 268, 104, 4), ("OutGain", 375, 104, 5)]
OTHER_PARAMETERS = ["Bypass", "Oversmp"]
# The read-outs sit this far below their knobs' centres; the value typed
# into the first one, and its normalized value (the band gains span -3 to
# +9 dB).
READOUT_BELOW = 62
TYPED = "2.5"
TYPED_NORMALIZED = (2.5 + 3.0) / 12.0
# What Ardour itself writes to standard error on a machine without sound
# hardware or a desktop; any other line is a failure.
ARDOUR_STDERR = [
    r"^$",
    r"^ALSA lib ",
    r"^Set cursor set to default$",
    r"^Butler drops pool trash$",
    r"^\(ardour-[^:]*:\d+\): (Gtk|Gdk|GLib|GLib-GObject|Pango)-",
]
WINDOW_WAIT_S = 90
SAVE_WAIT_S = 30
QUIT_WAIT_S = 60


def missing_tools():
    """The programs this check needs that are not installed, or []."""
    host = ArdourHost.missing_host()
    return ([host] if host else []) + [tool for tool in (ARDOUR, "xdotool", "xwininfo", "xwd") if shutil.which(tool) is None]


def ardour_settings(env):
    """Ardour's settings in the private home for a start without questions:
    the dummy backend at 48 kHz started at once (no audio set-up dialog), the
    first-start wizard taken as done, no warning about locked memory, and a
    place for GTK's list of recent files."""
    folder = os.path.join(env["XDG_CONFIG_HOME"], "ardour7")
    os.makedirs(folder, exist_ok=True)
    os.makedirs(os.path.join(env["HOME"], ".local", "share"), exist_ok=True)
    open(os.path.join(folder, ".a7"), "w").close()
    with open(os.path.join(folder, "instant.xml"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<instant><no-memory-warning/></instant>\n')
    with open(os.path.join(folder, "config"), "w") as f:
        f.write('''<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device=""
               sample-rate="48000" buffer-size="256" n-periods="2" input-latency="0" output-latency="0"
               input-channels="0" output-channels="0" lm-input="" lm-output="" active="1"
               use-buffered-io="0" midi-option="None" lru="1"><MIDIDevices/></State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
''')


def plugin_processor(session_root):
    """(route, processor) elements of the plug-in on the check's track."""
    for route in session_root.iter("Route"):
        if route.get("name") == TRACK:
            for processor in route.iter("Processor"):
                if processor.get("type") == "vst3" and processor.get("name") == PLUGIN:
                    return route, processor
    raise ArdourHost.HostFailure("the session has no %s on the track %s" % (PLUGIN, TRACK))


def open_plugin_window(session_file):
    """Notes the plug-in's window as open in the session (the window state
    Ardour keeps under Extra/UI, one Window per processor, named after the
    route's and the processor's ids)."""
    tree = ElementTree.parse(session_file)
    root = tree.getroot()
    route, processor = plugin_processor(root)
    extra = root.find("Extra")
    if extra is None:
        extra = ElementTree.SubElement(root, "Extra")
    ui = extra.find("UI")
    if ui is None:
        ui = ElementTree.SubElement(extra, "UI")
    ElementTree.SubElement(ui, "Window", {"name": "P-%s-%s" % (route.get("id"), processor.get("id")),
                                          "visible": "1", "x-off": "50", "y-off": "50"})
    tree.write(session_file, encoding="UTF-8", xml_declaration=True)


def saved_values(session_file):
    """{title: value} of the plug-in's controls as the session holds them,
    and {parameter index: value} of Ardour's copy of the plug-in's state."""
    _, processor = plugin_processor(ElementTree.parse(session_file).getroot())
    controls = {c.get("name"): (int(c.get("parameter")), float(c.get("value")))
                for c in processor.findall("Controllable") if c.get("parameter") is not None}
    ports = {int(p.get("id")): float(p.get("value")) for p in processor.iter("Port")}
    return controls, ports


class XWindow:
    def __init__(self, depth, wid, name, width, height, x, y):
        self.depth, self.id, self.name = depth, wid, name
        self.width, self.height, self.x, self.y = width, height, x, y


def window_tree(env):
    """Every window under the root, in the order xwininfo lists them, with
    its depth, name, size and place on the root."""
    out = subprocess.run(["xwininfo", "-root", "-tree"], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, errors="replace", timeout=20).stdout
    windows = []
    for line in out.splitlines():
        m = re.match(r'^(\s*)(0x[0-9a-f]+) (.*?)\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$', line)
        if m:
            windows.append(XWindow(len(m.group(1)), m.group(2), m.group(3), int(m.group(4)), int(m.group(5)),
                                   int(m.group(6)), int(m.group(7))))
    return windows


def find_windows(env):
    """(Ardour's main window, its plug-in window "TRACK: PLUGIN ...", the
    plug-in's editor window, the innermost in the plug-in window); None for
    one not found."""
    windows = window_tree(env)
    main = next((w for w in windows if re.match(r'^"%s - Ardour"' % SESSION, w.name)), None)
    for i, w in enumerate(windows):
        if w.name.startswith('"%s: %s' % (TRACK, PLUGIN)):
            later = windows[i + 1:]
            inner = later[:next((k for k, c in enumerate(later) if c.depth <= w.depth), len(later))]
            return main, w, max(inner, key=lambda c: c.depth) if inner else None
    return main, None, None


def grab(env, window):
    """(width, height, rows of RGB bytes) of a window's pixels, from xwd's
    dump (a 32-bit TrueColor image after its header and colour map)."""
    data = subprocess.run(["xwd", "-silent", "-id", window], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, check=True, timeout=30).stdout
    fields = struct.unpack(">25I", data[:100])
    header, width, height, byte_order, bits, stride = fields[0], fields[4], fields[5], fields[7], fields[11], fields[12]
    masks, colours = fields[14:17], fields[19]
    if bits != 32:
        raise ArdourHost.HostFailure("xwd gave %d bits per pixel, not 32" % bits)
    order = "<" if byte_order == 0 else ">"
    shifts = [(m & -m).bit_length() - 1 for m in masks]
    rows, start = [], header + 12 * colours
    for y in range(height):
        pixels = struct.unpack_from("%s%dI" % (order, width), data, start + y * stride)
        rows.append(bytes(((p & m) >> k) & 0xFF for p in pixels for m, k in zip(masks, shifts)))
    return width, height, rows


def write_png(path, picture):
    width, height, rows = picture

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(b"".join(b"\0" + r for r in rows))) + chunk(b"IEND", b""))


def changed_pixels(a, b, x0, y0, x1, y1):
    """How many pixels differ between two pictures of one size in the
    rectangle [x0, x1) x [y0, y1)."""
    x0, y0, x1, y1 = max(x0, 0), max(y0, 0), min(x1, a[0]), min(y1, a[1])
    return sum(1 for y in range(y0, y1) for x in range(x0, x1)
               if a[2][y][3 * x:3 * x + 3] != b[2][y][3 * x:3 * x + 3])


def xdotool(env, *args):
    subprocess.run(["xdotool"] + [str(a) for a in args], env=env, check=True, timeout=30,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def drag_up(env, x, y, steps):
    """Presses at (x, y) on the root, moves up by `steps` times 10 pixels
    and releases, as a user drags a knob."""
    xdotool(env, "mousemove", x, y)
    time.sleep(0.2)
    xdotool(env, "mousedown", 1)
    time.sleep(0.1)
    for _ in range(steps):
        xdotool(env, "mousemove_relative", "--", 0, -10)
        time.sleep(0.05)
    xdotool(env, "mouseup", 1)
    time.sleep(0.3)


def wait_for(what, predicate, seconds, process):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        result = predicate()
        if result:
            return result
        if process.poll() is not None:
            raise ArdourHost.HostFailure("Ardour ended (status %d) while waiting for %s" % (process.returncode, what))
        time.sleep(0.25)
    raise ArdourHost.HostFailure("no %s after %d s" % (what, seconds))


def check_dragged(args, expect):
    """The knobs' values in the saved session: each above its default by
    more than the one dragged a shorter way, and Ardour's copy of the
    plug-in's state agrees; the other parameters at their defaults."""
    controls, ports = saved_values(args.session_file)
    previous_rise = 0.0
    for title, _, _, steps in KNOBS:
        if title not in controls or title not in args.defaults:
            expect(False, "the session holds %s" % title)
            continue
        index, value = controls[title]
        rise = value - args.defaults[title]
        expect(rise > 0.02 and rise > previous_rise,
               "%s: %.4f in the saved session, dragged up %d points from %.4f" % (title, value, steps * 10,
                                                                                  args.defaults[title]))
        expect(abs(ports.get(index, -1.0) - value) < 1e-6, "%s: Ardour's copy of the plug-in's state agrees" % title)
        previous_rise = rise
    for title in OTHER_PARAMETERS:
        held = controls.get(title, (0, -1.0))[1]
        expect(abs(held - args.defaults.get(title, -2.0)) < 1e-6, "%s keeps its default (%.4f)" % (title, held))


def ardour_run(args, expect):
    """Steps 2 to 5 with the session made; returns Ardour's standard error."""
    env, session_file = args.env, args.session_file
    with open(os.path.join(args.work, "ardour.out"), "w") as out, \
         open(os.path.join(args.work, "ardour.err"), "w") as err:
        process = subprocess.Popen([ARDOUR, session_file], env=env, stdin=subprocess.DEVNULL, stdout=out,
                                   stderr=err)

        def save(main):
            # The keys go to Ardour's main window, the pointer away from the
            # plug-in's window.
            saved_before = os.stat(session_file).st_mtime_ns
            xdotool(env, "mousemove", main.x + main.width * 3 // 4, main.y + main.height * 2 // 3)
            xdotool(env, "windowfocus", main.id)
            xdotool(env, "key", "ctrl+s")
            wait_for("saved session", lambda: os.stat(session_file).st_mtime_ns != saved_before, SAVE_WAIT_S, process)
            time.sleep(0.5)

        def both_windows():
            # The editor's window is mapped before it has its size.
            main, toplevel, editor = find_windows(env)
            sized = editor is not None and editor.width >= EDITOR_POINTS[0] and \
                editor.height * EDITOR_POINTS[0] == EDITOR_POINTS[1] * editor.width
            return (main, toplevel, editor) if main is not None and sized else None

        try:
            main, toplevel, editor = wait_for("plug-in editor window of 542x208 points in Ardour", both_windows, WINDOW_WAIT_S,
                                    process)
            scale = editor.width / EDITOR_POINTS[0]
            expect(True, "Ardour shows the plug-in's editor (%dx%d at %d,%d, scale %g)"
                   % (editor.width, editor.height, editor.x, editor.y, scale))
            time.sleep(1.0)  # the first paint
            before = grab(env, editor.id)
            for title, x, y, steps in KNOBS:
                drag_up(env, editor.x + round(x * scale), editor.y + round(y * scale), steps)
            # The editor reads its pointer events on its own X connection:
            # time for the last ones (and their paint) before Ardour's reads
            # the keys.
            time.sleep(1.0)
            after = grab(env, editor.id)
            write_png(os.path.join(args.work, "editor-before.png"), before)
            write_png(os.path.join(args.work, "editor-after.png"), after)
            for title, x, y, _ in KNOBS:
                # The knob and its read-out below it.
                changed = changed_pixels(before, after, round((x - 40) * scale), round((y - 40) * scale),
                                         round((x + 40) * scale), round((y + 65) * scale))
                expect(changed > 100, "the window shows %s turned (%d pixels changed)" % (title, changed))
            save(main)
            check_dragged(args, expect)

            # A value typed into the first knob's read-out: the click gives
            # the editor the keys. There is no window manager: the check
            # gives the plug-in's window the X focus, as a click-to-focus
            # one does with the click.
            title, x, y, _ = KNOBS[0]
            xdotool(env, "mousemove", editor.x + round(x * scale), editor.y + round((y + READOUT_BELOW) * scale))
            time.sleep(0.2)
            xdotool(env, "windowfocus", toplevel.id)
            xdotool(env, "click", 1)
            time.sleep(0.5)
            xdotool(env, "type", "--delay", 100, TYPED)
            xdotool(env, "key", "Return")
            time.sleep(1.0)
            write_png(os.path.join(args.work, "editor-typed.png"), grab(env, editor.id))
            save(main)
            value = saved_values(session_file)[0].get(title, (0, -1.0))[1]
            expect(abs(value - TYPED_NORMALIZED) < 1e-6, "%s: %.6f in the saved session after typing %s dB (%.6f)"
                   % (title, value, TYPED, TYPED_NORMALIZED))

            editor_now = find_windows(env)[2]
            expect(editor_now is not None, "the editor is still open when Ardour quits")
            xdotool(env, "key", "ctrl+q")
            status = process.wait(QUIT_WAIT_S)
            expect(status == 0, "Ardour quits with the editor open and exits with status 0 (status %d)" % status)
        except subprocess.TimeoutExpired:
            expect(False, "Ardour did not quit within %d s of Ctrl+Q" % QUIT_WAIT_S)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
    with open(os.path.join(args.work, "ardour.err"), errors="replace") as f:
        return f.read()


def run_checks(args, expect):
    args.env = ArdourHost.private_home(args.bundle, os.path.join(args.work, "home"))
    ardour_settings(args.env)
    session_dir = os.path.join(args.env["HOME"], "session")
    log = ArdourHost.step("the session script", ["ardour7-lua", SESSION_SCRIPT, session_dir, SESSION, PLUGIN, TRACK],
                          args.env, 180)
    if not re.search(r"^session done$", log, re.M):
        raise ArdourHost.HostFailure("the session script did not finish\n" + log[-4000:])
    args.defaults = {title: float(value) for value, title in re.findall(r"^param default (\S+) (.*)$", log, re.M)}
    args.session_file = os.path.join(session_dir, SESSION + ".ardour")
    open_plugin_window(args.session_file)

    stderr = ardour_run(args, expect)

    foreign = [line for line in stderr.splitlines() if not any(re.search(p, line) for p in ARDOUR_STDERR)]
    expect(not foreign, "nothing on standard error but Ardour's own lines%s"
           % "".join("\n     | " + line for line in foreign[:20]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--work", required=True)
    ap.add_argument("--bundle")
    ap.add_argument("--source")
    ap.add_argument("--release-build")
    args = ap.parse_args()
    missing = missing_tools()
    if missing:
        print("SKIPPED: %s not installed (scripts/setup installs them as root)" % ", ".join(missing))
        return SKIP
    if not os.environ.get("DISPLAY"):
        print("FAIL no X display (ctest runs this check under xvfb-run)")
        return 1
    if args.source:
        args.bundle, _ = ArdourHost.build_release(args.source, args.release_build)
    args.work = os.path.abspath(args.work)
    os.makedirs(args.work, exist_ok=True)
    return ArdourHost.run_expectations(
        lambda expect: run_checks(args, expect),
        (ArdourHost.HostFailure, ElementTree.ParseError, OSError, subprocess.SubprocessError))


if __name__ == "__main__":
    sys.exit(main())
