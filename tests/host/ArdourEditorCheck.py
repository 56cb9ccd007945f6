#!/usr/bin/env python3
"""The plug-in's editor in Ardour's GUI (Debian's Ardour 7.3) on the X
display of DISPLAY (ctest runs it on an X server of its own), under a window manager
(openbox with its own settings: click to focus, Alt and a drag move a
window), as a user meets it:

1. A private home as for the headless check (ArdourHost.private_home: the
   bundle copied and scanned by Ardour's VST3 scanner), Ardour's own
   settings for a first start without questions (the dummy audio backend
   started at once, no welcome wizard, no memory warning), and a session
   made by ardour7-lua (ardour/EditorSession.lua): one stereo track with
   the plug-in. The session notes the plug-in's window as open, as Ardour
   saves it when a user leaves the window open, so Ardour opens the
   plug-in's editor when it loads the session. The plug-in's settings
   folder holds the bank list of a user who added 16 banks
   (tests/data/settings/16-user-banks).
2. openbox, then Ardour with the session; the plug-in's editor window
   appears in Ardour's plug-in window.
3. Each of the four knobs (Lo, Mid, Hi, OutGain) is dragged upwards with
   the pointer (XTEST through xdotool), each by a different distance.
   The editor's window, grabbed before and after (xwd), shows each knob
   and its read-out changed; both pictures are written to the work folder
   (editor-before.png, editor-after.png) to be looked at.
4. Ardour's main window brought to the front through the window manager
   (as a task bar does), Ctrl+S saves the session: it holds the four new
   values (above the defaults, each rise larger than the one before as the
   distances are), Ardour's own copy of the plug-in's parameters agrees,
   and the other parameters kept their defaults.
5. A click on the editor's background, then keys the editor does not use
   (a, space, Escape), which it hands on to Ardour: Ardour hands a key
   reaching its plug-in window down to the editor's window, and the editor
   must not send that one up again. Ardour's GUI thread wakes (its context
   switches) in the seconds after each key no more often than a sane bound,
   far below what a key going round costs. The same after Escape closes
   the Preset Manager.
6. A click on the Lo knob's read-out opens its edit box; "2.5" and Return
   typed at the keyboard, without Ardour's keyboard button, set Lo to
   2.5 dB (the box holds the X input focus while open, and gives it back
   when it closes); a second edit, "7" and Escape, changes nothing. Saved
   with Ctrl+S over the editor, the session holds 2.5 dB (editor-typed.png,
   editor-cancelled.png). Ardour's GUI thread is quiet afterwards.
7. The Preset Manager, opened from the title bar: a program of its session
   bank and a preset of its factory bank activated with a double click,
   each followed by Ctrl+S; the saved session holds the plug-in's state
   with that preset and the program Ardour took from the plug-in
   (ArdourPresetStep.py, which also says what Ardour names it).
8. The gear opens Settings; Alt and a drag move it 100 px to the right
   with the window manager; a click on "Lin-Phase" where the window now shows it
   switches the oversampling filters (settings-before.png,
   settings-lin-phase.png).
9. Ctrl+Q in Ardour's main window quits with the editor still open: Ardour
   exits with status 0 (it unloads the module, whose teardown must touch
   no memory it already gave back, whatever the open windows read).
10. Ardour started again on the saved session: the plug-in comes back with
   the preset of step 7, and Ardour with the program it stored (saved
   again with Ctrl+S; ArdourPresetStep.check_reopened); Ctrl+Q as in 9.
   Nothing was written to standard error by either run but Ardour's own
   lines (ALSA's and GTK's complaints about the machine, its own status
   lines).

usage: ArdourEditorCheck.py --work DIR (--bundle B.vst3 | --source SRC --release-build DIR)
With --source, the bundle comes from a release build of SRC made in DIR
first (see ArdourHost.build_release). Exits 77 (skipped) only when Ardour,
openbox, xdotool, xwininfo, xwd or xprop is not installed."""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import ArdourHost  # noqa: E402
import ArdourPresetStep  # noqa: E402
import XDesktop  # noqa: E402

SKIP = 77
PLUGIN = "ZDR-330"
TRACK = "wet"
SESSION = "editor-check"
SESSION_SCRIPT = os.path.join(ArdourHost.HERE, "ardour", "EditorSession.lua")
# The settings folder's contents: the bank lists a user keeps.
USER_SETTINGS = os.path.join(ArdourHost.HERE, os.pardir, "data", "settings", "16-user-banks")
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
# The gear that opens Settings, in the editor's points; Settings' size, and
# its two oversampling filter buttons, in its points; how far the window
# manager moves it to the right (it opens at the screen's left edge, and
# the check grabs its pixels on the screen).
GEAR = (527, 14)
SETTINGS_POINTS = (680, 330)
MIN_PHASE = (533, 120)
LIN_PHASE = (602, 120)
SETTINGS_MOVE = 100
# A point of the editor's background (between the Lo and Mid knobs) and
# the title bar's Presets button, in the editor's points.
BACKGROUND = (110, 58)
PRESETS_BUTTON = (57, 14)
# Ardour's GUI thread (its main thread) wakes a few dozen to a few hundred
# times a second while nobody uses it; a key passed back and forth between
# the editor and Ardour woke it thousands of times a second. Counted over
# WAKE_WATCH_S after a key, once the key has had KEY_WAY_S to arrive.
WAKE_WATCH_S = 3.0
WAKE_BOUND = 1000
KEY_WAY_S = 0.5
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
    return ([host] if host else []) + [tool for tool in (ARDOUR,) + XDesktop.TOOLS if shutil.which(tool) is None]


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


def find_windows(env):
    """(Ardour's main window, its plug-in window "TRACK: PLUGIN ...", the
    plug-in's editor window, the innermost in the plug-in window); None for
    one not found."""
    windows = XDesktop.window_tree(env)
    main = next((w for w in windows if re.match(r'^"%s - Ardour"' % SESSION, w.name)), None)
    for i, w in enumerate(windows):
        if w.name.startswith('"%s: %s' % (TRACK, PLUGIN)):
            later = windows[i + 1:]
            inner = later[:next((k for k, c in enumerate(later) if c.depth <= w.depth), len(later))]
            return main, w, max(inner, key=lambda c: c.depth) if inner else None
    return main, None, None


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


class ArdourSession:
    """The running Ardour: its process, the session file and the desktop."""

    def __init__(self, args, process):
        self.args, self.env, self.process = args, args.env, process
        self.session_file = args.session_file

    def wait_for(self, what, predicate, seconds):
        return wait_for(what, predicate, seconds, self.process)

    def save(self):
        """Ctrl+S where the keys are now; waits for the session file."""
        saved_before = os.stat(self.session_file).st_mtime_ns
        XDesktop.xdotool(self.env, "key", "ctrl+s")
        self.wait_for("saved session after Ctrl+S",
                      lambda: os.stat(self.session_file).st_mtime_ns != saved_before, SAVE_WAIT_S)
        time.sleep(0.5)

    def activate(self, window):
        """Brings `window` to the front with the keys, through the window
        manager, as a task bar or Alt+Tab does (_NET_ACTIVE_WINDOW)."""
        XDesktop.xdotool(self.env, "windowactivate", "--sync", window.id)
        time.sleep(0.3)

    def gui_wakeups(self, seconds):
        """How often a second Ardour's GUI thread (its main thread; the
        starter execs Ardour) woke over the next `seconds`: its voluntary
        and involuntary context switches."""
        def switches():
            with open("/proc/%d/task/%d/status" % (self.process.pid, self.process.pid)) as f:
                return sum(int(n) for n in re.findall(r"^(?:non)?voluntary_ctxt_switches:\s+(\d+)$", f.read(), re.M))

        before = switches()
        time.sleep(seconds)
        return (switches() - before) / seconds

    def expect_quiet(self, after, idle, expect):
        """Ardour's GUI thread wakes less than WAKE_BOUND times a second."""
        rate = self.gui_wakeups(WAKE_WATCH_S)
        expect(rate < WAKE_BOUND, "after %s Ardour's GUI thread wakes %.0f times a second (at most %d; %.0f before "
               "any key)" % (after, rate, WAKE_BOUND, idle))

    def picture(self, window, name=None):
        picture = XDesktop.grab(self.env, window.id)
        if name:
            XDesktop.save_picture(self.args.work, name, picture)
        return picture


def drag_knobs(ardour, main, editor, scale, expect):
    """Step 3 and 4: the knobs dragged, the window's pictures, the session."""
    env = ardour.env
    before = ardour.picture(editor)
    for title, x, y, steps in KNOBS:
        XDesktop.drag(env, editor.x + round(x * scale), editor.y + round(y * scale), 0, -10 * steps, steps)
    # The editor reads its pointer events on its own X connection: time for
    # the last ones (and their paint) before Ardour reads the keys.
    time.sleep(1.0)
    after = ardour.picture(editor, "editor-after")
    XDesktop.save_picture(ardour.args.work, "editor-before", before)
    for title, x, y, _ in KNOBS:
        # The knob and its read-out below it.
        changed = XDesktop.changed_pixels(before, after, round((x - 40) * scale), round((y - 40) * scale),
                                          round((x + 40) * scale), round((y + 65) * scale))
        expect(changed > 100, "the window shows %s turned (%d pixels changed)" % (title, changed))
    ardour.activate(main)
    ardour.save()
    check_dragged(ardour.args, expect)


def type_into_readout(ardour, editor, scale, expect):
    """Step 6: a click on the Lo read-out opens its edit box under the window
    manager, and the keys typed reach it, Ardour's shortcuts for "." and
    Return included; Escape cancels a second edit; once the box is closed
    the X focus is Ardour's again."""
    env = ardour.env
    title, x, y, _ = KNOBS[0]
    readout = (editor.x + round(x * scale), editor.y + round((y + READOUT_BELOW) * scale))
    editor_id = int(editor.id, 16)

    XDesktop.click(env, *readout)
    # The box opens with the editor's next frame and asks for the keyboard;
    # on a busy machine Ardour's X server answers late: wait for the focus
    # as a user waits for the box before typing.
    focus_in_box = XDesktop.input_focus(env)
    for _ in range(50):
        if focus_in_box == editor_id:
            break
        time.sleep(0.1)
        focus_in_box = XDesktop.input_focus(env)
    XDesktop.xdotool(env, "type", "--delay", 100, TYPED)
    XDesktop.xdotool(env, "key", "Return")
    time.sleep(1.0)
    ardour.picture(editor, "editor-typed")
    focus_after = XDesktop.input_focus(env)
    expect(focus_in_box == editor_id, "the open edit box has the keyboard (X focus 0x%x, the editor's window %s)"
           % (focus_in_box, editor.id))
    expect(focus_after not in (0, editor_id), "the keyboard is the host's again once the box closed (X focus 0x%x)"
           % focus_after)

    # A second edit, cancelled: "7" and Escape leave the typed value.
    XDesktop.click(env, *readout)
    time.sleep(0.5)
    XDesktop.xdotool(env, "type", "7")
    XDesktop.xdotool(env, "key", "Escape")
    time.sleep(1.0)
    ardour.picture(editor, "editor-cancelled")
    focus_after = XDesktop.input_focus(env)
    expect(focus_after not in (0, editor_id), "the keyboard is the host's again once the cancelled box closed "
           "(X focus 0x%x)" % focus_after)

    # Saved with Ctrl+S over the plug-in's window: the keyboard is Ardour's
    # again, wherever the window manager left the X focus (with it on the
    # plug-in window's top-level itself, the editor's window under the
    # pointer gets the keys and hands them on).
    XDesktop.xdotool(env, "mousemove", *readout)
    ardour.save()
    value = saved_values(ardour.session_file)[0].get(title, (0, -1.0))[1]
    expect(abs(value - TYPED_NORMALIZED) < 1e-6,
           "%s: %.6f in the saved session after typing %s dB and Return, then 7 and Escape (%.6f)"
           % (title, value, TYPED, TYPED_NORMALIZED))


def keys_left_to_ardour(ardour, editor, scale, expect):
    """Step 5: keys the editor does not use, typed on its background and
    after Escape closed the Preset Manager, leave Ardour's GUI thread as
    quiet as before. Returns its idle rate (wake-ups a second)."""
    env = ardour.env
    idle = ardour.gui_wakeups(WAKE_WATCH_S)
    expect(idle < WAKE_BOUND, "Ardour's GUI thread wakes %.0f times a second before any key (at most %d)"
           % (idle, WAKE_BOUND))
    XDesktop.click(env, editor.x + round(BACKGROUND[0] * scale), editor.y + round(BACKGROUND[1] * scale))
    for key in ("a", "space", "Escape"):
        XDesktop.xdotool(env, "key", key)
        time.sleep(KEY_WAY_S)
        ardour.expect_quiet("%s typed on the editor's background" % key, idle, expect)

    presets = ArdourPresetStep.open_preset_manager(ardour, editor, scale, PRESETS_BUTTON)
    # The user clicks into it (on its title) and strikes Escape.
    expect(ArdourPresetStep.close_with_escape(ardour, presets, scale), "Escape closes the Preset Manager")
    time.sleep(KEY_WAY_S)
    ardour.expect_quiet("Escape closed the Preset Manager", idle, expect)
    return idle


def move_settings(ardour, editor, scale, expect):
    """Step 8: Settings, opened with the gear, moved with the window manager
    (Alt and a drag, openbox's binding) and then a click on its Lin-Phase
    where the window now shows it: the choice changes there (both buttons
    change their looks)."""
    env = ardour.env
    known = {w.id for w in XDesktop.window_tree(env)}
    size = (round(SETTINGS_POINTS[0] * scale), round(SETTINGS_POINTS[1] * scale))
    XDesktop.click(env, editor.x + round(GEAR[0] * scale), editor.y + round(GEAR[1] * scale))

    def settings_window(moved_from=None):
        for w in XDesktop.window_tree(env):
            if (w.id not in known or w.id == moved_from) and (w.width, w.height) == size:
                return w
        return None

    settings = ardour.wait_for("the Settings window (%dx%d)" % size, settings_window, 10)
    XDesktop.xdotool(env, "mousemove", editor.x, editor.y + editor.height + 40)  # off the window
    time.sleep(1.0)  # its first paint
    before = ardour.picture(settings, "settings-before")
    XDesktop.drag(env, settings.x + settings.width // 2, settings.y + round(12 * scale), SETTINGS_MOVE, 0, 5,
                  modifier="alt")
    moved = ardour.wait_for("the Settings window moved", lambda: (lambda w: w if w and w.x != settings.x else None)(
        settings_window(settings.id)), 5)
    expect(moved.x == settings.x + SETTINGS_MOVE and moved.y == settings.y,
           "the window manager moved Settings from %d,%d to %d,%d" % (settings.x, settings.y, moved.x, moved.y))
    lin = (moved.x + round(LIN_PHASE[0] * scale), moved.y + round(LIN_PHASE[1] * scale))
    XDesktop.click(env, *lin)
    XDesktop.xdotool(env, "mousemove", editor.x, editor.y + editor.height + 40)
    time.sleep(1.0)
    after = ardour.picture(moved, "settings-lin-phase")
    for name, (x, y) in (("Lin-Phase", LIN_PHASE), ("Min-Phase", MIN_PHASE)):
        changed = XDesktop.changed_pixels(before, after, round((x - 28) * scale), round((y - 8) * scale),
                                          round((x + 28) * scale), round((y + 8) * scale))
        expect(changed > 100, "a click on Lin-Phase at %d,%d in the moved window switches %s (%d pixels changed)"
               % (lin[0], lin[1], name, changed))


def editor_steps(ardour, windows, scale, expect):
    """Steps 3 to 8 in Ardour's windows."""
    main, _, editor = windows
    drag_knobs(ardour, main, editor, scale, expect)
    idle = keys_left_to_ardour(ardour, editor, scale, expect)
    type_into_readout(ardour, editor, scale, expect)
    ardour.expect_quiet("the edit boxes and Ctrl+S over the editor", idle, expect)
    ArdourPresetStep.activate_presets(ardour, windows, scale, PRESETS_BUTTON, plugin_processor, expect)
    move_settings(ardour, editor, scale, expect)


def ardour_run(args, run, steps, expect):
    """Ardour on the session (`run` names the run and its output files):
    once the plug-in's editor shows, `steps(ardour, windows, scale,
    expect)` with Ardour's main window, its plug-in window and the editor's
    window; then Ctrl+S and Ctrl+Q with the editor open. Returns Ardour's
    standard error."""
    env = args.env
    with open(os.path.join(args.work, run + ".out"), "w") as out, \
         open(os.path.join(args.work, run + ".err"), "w") as err:
        process = subprocess.Popen([ARDOUR, args.session_file], env=env, stdin=subprocess.DEVNULL, stdout=out,
                                   stderr=err)
        ardour = ArdourSession(args, process)

        def both_windows():
            # The editor's window is mapped before it has its size.
            main, toplevel, editor = find_windows(env)
            sized = editor is not None and editor.width >= EDITOR_POINTS[0] and \
                editor.height * EDITOR_POINTS[0] == EDITOR_POINTS[1] * editor.width
            return (main, toplevel, editor) if main is not None and sized else None

        try:
            main, toplevel, editor = ardour.wait_for("plug-in editor window of 542x208 points in Ardour (%s)" % run,
                                                     both_windows, WINDOW_WAIT_S)
            scale = editor.width / EDITOR_POINTS[0]
            expect(True, "%s: Ardour shows the plug-in's editor (%dx%d at %d,%d, scale %g)"
                   % (run, editor.width, editor.height, editor.x, editor.y, scale))
            time.sleep(1.0)  # the first paint
            steps(ardour, (main, toplevel, editor), scale, expect)

            editor_now = find_windows(env)[2]
            expect(editor_now is not None, "%s: the editor is still open when Ardour quits" % run)
            # Saved first: a session changed since its last save makes
            # Ardour ask before it quits.
            ardour.activate(main)
            ardour.save()
            XDesktop.xdotool(env, "key", "ctrl+q")
            status = process.wait(QUIT_WAIT_S)
            expect(status == 0, "%s: Ardour quits with the editor open and exits with status 0 (status %d)"
                   % (run, status))
        except subprocess.TimeoutExpired:
            expect(False, "%s: Ardour did not quit within %d s of Ctrl+Q" % (run, QUIT_WAIT_S))
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
    with open(os.path.join(args.work, run + ".err"), errors="replace") as f:
        return f.read()


def run_checks(args, expect):
    args.env = ArdourHost.private_home(args.bundle, os.path.join(args.work, "home"))
    ardour_settings(args.env)
    shutil.copytree(USER_SETTINGS, args.env["XDG_CONFIG_HOME"], dirs_exist_ok=True)
    session_dir = os.path.join(args.env["HOME"], "session")
    log = ArdourHost.step("the session script", ["ardour7-lua", SESSION_SCRIPT, session_dir, SESSION, PLUGIN, TRACK],
                          args.env, 180)
    if not re.search(r"^session done$", log, re.M):
        raise ArdourHost.HostFailure("the session script did not finish\n" + log[-4000:])
    args.defaults = {title: float(value) for value, title in re.findall(r"^param default (\S+) (.*)$", log, re.M)}
    args.session_file = os.path.join(session_dir, SESSION + ".ardour")
    open_plugin_window(args.session_file)

    wm = XDesktop.start_window_manager(args.env, os.path.join(args.work, "openbox.log"))
    try:
        stderr = ardour_run(args, "ardour", editor_steps, expect)
        stderr += ardour_run(args, "ardour-reopened", lambda ardour, windows, scale, expect:
                             ArdourPresetStep.check_reopened(ardour, windows, plugin_processor, expect), expect)
    finally:
        XDesktop.stop_window_manager(wm)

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
        print("FAIL no X display (ctest runs this check on an X server of its own)")
        return 1
    if args.source:
        args.bundle, _ = ArdourHost.build_release(args.source, args.release_build)
    args.work = os.path.abspath(args.work)
    os.makedirs(args.work, exist_ok=True)
    return ArdourHost.run_expectations(
        lambda expect: run_checks(args, expect),
        (ArdourHost.HostFailure, XDesktop.DesktopFailure, ElementTree.ParseError, OSError, subprocess.SubprocessError))


if __name__ == "__main__":
    sys.exit(main())
