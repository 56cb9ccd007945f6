"""A step of the editor check in Ardour's GUI (ArdourEditorCheck.py): presets
activated in the plug-in's Preset Manager, and what Ardour keeps of them.

The Preset Manager is opened from the editor's title bar; in its
"Session Bank" a double click on "Warm Low End" switches the plug-in to that
program, and in its "Factory ROM" a double click on "Gentle Polish" puts that
preset into the current program (which keeps its index and takes the
preset's name and values). After each, Ctrl+S in Ardour's main window saves
the session, which holds

- the plug-in's own state (the current program's preset, its name first),
- the program Ardour took from the plug-in's program parameter: the index in
  its last-preset-uri and the name in its last-preset-label, the text of its
  plug-in window's preset box (a picture of the window's header is written
  to the work folder after each activation: preset-box-session.png,
  preset-box-factory.png).

The plug-in tells the host each change of its program (the program
parameter's new value, then IUnitHandler::notifyProgramListChange), and
after the switch Ardour names the program right. After the factory preset,
Ardour keeps the program's index (right) but names it from the program names
it read when it first listed them: its list of names is refreshed for the
other instances of the plug-in, never for the one that announced the change
(Ardour 7.3), so its box shows the program's former name. The check prints
that name as Ardour's, not as a failure; it fails when the index or the
plug-in's own state is wrong, or when Ardour misnames a program switch.

Reopened (check_reopened, Ardour started again on the saved session), the
plug-in holds the factory preset again and Ardour the program's index; Ardour
lists the program names before it hands the plug-in its state, so it names
the program as before (printed, preset-box-reopened.png)."""
import base64
import os
import struct
import time
import zlib
from xml.etree import ElementTree

import ArdourHost
import XDesktop

# The Preset Manager in its window's points: the bank list's and the preset
# list's first rows, the rows' height, and a point on its title.
BANK_ROW_X = 50
PRESET_ROW_X = 260
FIRST_ROW_Y = 62
ROW_HEIGHT = 18
TITLE_Y = 12
SESSION_BANK_ROW = 0
FACTORY_BANK_ROW = 1
# The factory presets, in their order (the session bank starts as a copy).
FACTORY_PRESETS = ["Default", "Gentle Polish", "Warm Low End", "Vocal Presence", "Air and Sparkle", "Drum Punch",
                   "Dark Tape", "Radio Voice"]
SWITCHED_TO = "Warm Low End"
FACTORY_PRESET = "Gentle Polish"
REGISTRY_ID = "v03a"
ACTIVATION_WAIT_S = 1.5


def open_preset_manager(ardour, editor, scale, presets_button):
    """Clicks the editor's Presets button; returns the Preset Manager's window
    once it is shown and painted."""
    env = ardour.env
    known = {w.id for w in XDesktop.window_tree(env)}
    XDesktop.click(env, editor.x + round(presets_button[0] * scale), editor.y + round(presets_button[1] * scale))

    def preset_manager():
        return next((w for w in XDesktop.window_tree(env) if w.id not in known and "Preset Manager" in w.name), None)

    manager = ardour.wait_for("the Preset Manager window", preset_manager, 10)
    time.sleep(1.0)  # its first paint
    return manager


def close_with_escape(ardour, manager, scale):
    """A click on the Preset Manager's title, then Escape; True once it closed."""
    env = ardour.env
    XDesktop.click(env, manager.x + manager.width // 2, manager.y + round(TITLE_Y * scale))
    time.sleep(0.3)
    XDesktop.xdotool(env, "key", "Escape")
    return ardour.wait_for("the Preset Manager closed by Escape",
                           lambda: all(w.id != manager.id for w in XDesktop.window_tree(env)), 5)


def _row(manager, scale, x, row):
    return manager.x + round(x * scale), manager.y + round((FIRST_ROW_Y + row * ROW_HEIGHT) * scale)


def _activate(ardour, manager, scale, bank_row, preset_row):
    """Selects the bank, then double-clicks the preset's row, as a user does."""
    env = ardour.env
    XDesktop.click(env, *_row(manager, scale, BANK_ROW_X, bank_row))
    time.sleep(0.8)
    XDesktop.double_click(env, *_row(manager, scale, PRESET_ROW_X, preset_row))
    time.sleep(ACTIVATION_WAIT_S)


def _state_preset_name(chunk):
    """The name of the preset in the plug-in's state as Ardour stores it: a
    VST3 preset stream (header, chunk list) whose component chunk is the
    plug-in's "aprs" block (identifier, unpacked size, check, zlib stream)
    holding the preset, its name first. Raises HostFailure."""
    data = base64.b64decode(chunk)
    if data[:4] != b"VST3" or len(data) < 48:
        raise ArdourHost.HostFailure("the stored state is not a VST3 preset stream")
    list_at = struct.unpack_from("<q", data, 40)[0]
    if data[list_at:list_at + 4] != b"List":
        raise ArdourHost.HostFailure("the stored state has no chunk list")
    count = struct.unpack_from("<i", data, list_at + 4)[0]
    for i in range(count):
        name, at, size = struct.unpack_from("<4sqq", data, list_at + 8 + 20 * i)
        if name == b"Comp":
            block = data[at:at + size]
            if block[:4] != b"aprs":
                raise ArdourHost.HostFailure("the component state is not a preset block")
            payload = zlib.decompress(block[12:])
            length = struct.unpack_from("<I", payload, 0)[0]
            return payload[4:4 + length].decode("utf-8", errors="replace")
    raise ArdourHost.HostFailure("the stored state has no component chunk")


def saved_program(session_file, processor_of):
    """(index in Ardour's last-preset-uri or None, its last-preset-label, the
    preset name in the plug-in's state) of the saved session."""
    _, processor = processor_of(ElementTree.parse(session_file).getroot())
    plugin = processor.find("vst3")
    chunk = plugin.find("chunk") if plugin is not None else None
    if plugin is None or chunk is None or not (chunk.text or "").strip():
        raise ArdourHost.HostFailure("the saved session holds no state of the plug-in")
    uri = plugin.get("last-preset-uri", "")
    index = int(uri.rsplit(":", 1)[1]) if uri.startswith("VST3-P:") else None
    return index, plugin.get("last-preset-label", ""), _state_preset_name(chunk.text.strip())


def activate_presets(ardour, windows, scale, presets_button, processor_of, expect):
    """The step: a program switch and a factory preset from the Preset
    Manager, each saved and read back. `windows`: Ardour's main window, its
    plug-in window and the editor's window. Closes the manager at the end."""
    main, toplevel, editor = windows
    manager = open_preset_manager(ardour, editor, scale, presets_button)

    def saved_after(what, picture):
        ardour.picture(toplevel, picture)
        ardour.activate(main)
        ardour.save()
        index, label, state_name = saved_program(ardour.session_file, processor_of)
        print("     %s: Ardour stores program %s named %r; the plug-in's state holds %r"
              % (what, index, label, state_name), flush=True)
        return index, label, state_name

    program = FACTORY_PRESETS.index(SWITCHED_TO)
    _activate(ardour, manager, scale, SESSION_BANK_ROW, program)
    index, label, state_name = saved_after("program switch", "preset-box-session")
    expect(state_name == "%s:%s" % (REGISTRY_ID, SWITCHED_TO),
           "a double click on %r in the session bank loads it (the state holds %r)" % (SWITCHED_TO, state_name))
    expect((index, label) == (program, SWITCHED_TO),
           "Ardour takes the program switch made in the Preset Manager: program %s named %r (program %d, %r)"
           % (index, label, program, SWITCHED_TO))

    # Ardour's main window came to the front for the save: the manager is
    # raised again with a click on its title.
    XDesktop.click(ardour.env, manager.x + manager.width // 2, manager.y + round(TITLE_Y * scale))
    time.sleep(0.3)
    _activate(ardour, manager, scale, FACTORY_BANK_ROW, FACTORY_PRESETS.index(FACTORY_PRESET))
    index, label, state_name = saved_after("factory preset", "preset-box-factory")
    expect(state_name == "%s:%s" % (REGISTRY_ID, FACTORY_PRESET),
           "a double click on %r in the factory bank loads it into the current program (the state holds %r)"
           % (FACTORY_PRESET, state_name))
    expect(index == program, "Ardour keeps the program now loaded: program %s (the current program, %d)"
           % (index, program))
    if index is not None and label != FACTORY_PRESET:
        print("note Ardour names program %s %r, the name it read when it listed the programs, not %r: it "
              "refreshes its list of names only for the plug-in's other instances" % (index, label, FACTORY_PRESET),
              flush=True)
    expect(close_with_escape(ardour, manager, scale), "Escape closes the Preset Manager after the activations")


def check_reopened(ardour, windows, processor_of, expect):
    """The session saved after the activations, reopened: Ardour sets the
    program it stored before it hands the plug-in its state, and the plug-in
    comes back with the preset it held (saved again with Ctrl+S, as it
    was); Ardour keeps the program's index and the name it lists."""
    main, toplevel, _ = windows
    before = saved_program(ardour.session_file, processor_of)
    ardour.picture(toplevel, "preset-box-reopened")
    ardour.activate(main)
    ardour.save()
    index, label, state_name = saved_program(ardour.session_file, processor_of)
    print("     reopened: Ardour stores program %s named %r; the plug-in's state holds %r" % (index, label, state_name),
          flush=True)
    expect(state_name == before[2] == "%s:%s" % (REGISTRY_ID, FACTORY_PRESET),
           "the reopened session's plug-in holds the preset it was saved with (%r, saved with %r)"
           % (state_name, before[2]))
    expect(index == before[0], "Ardour keeps program %s of the session it reopened (%s)" % (index, before[0]))
    if index is not None and label != FACTORY_PRESET:
        print("note Ardour names program %s %r after the reopening: it lists the program names before it hands "
              "the plug-in its state" % (index, label), flush=True)
