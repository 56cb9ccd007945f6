#!/usr/bin/env python3
"""What the plug-in's editor costs Ardour's GUI thread (Debian's Ardour 7.3)
while nothing changes: the wake-ups (voluntary and involuntary context
switches) a second of Ardour's GUI thread and of the editor's worker
threads, read from /proc, in three states of one session with the plug-in
on a track, the engine running on the dummy backend's silence:

  never_opened  the plug-in loaded, its editor never opened
  open_idle     the editor open in Ardour's plug-in window, the pointer off it
  hidden        that window iconified by the window manager, the view kept
  closed_signal the plug-in fed by the sine generator, its editor never
                opened
  open_signal   the editor open while Ardour's sine generator feeds the
                plug-in (its meters move every frame)

Run it on an X display with nothing else on it, as the Ardour editor check
does (under xvfb-run; the window manager is started here):

  xvfb-run -a -s "-screen 0 1600x1000x24" python3 bench/ArdourIdleCost.py \\
      --work /tmp/ardour-idle --bundle build/release/ZDR-330.vst3 [--seconds 10]

It prints one line per state. A figure is a measurement of this machine at
this moment: compare bundles in the same run of the same machine.

--fps N sets the editor's frame rate (the global setting "frames-per-second"
the settings window sets, stored as the plug-in stores it, with the
project's zel-block tool given by --zel-block); --states picks the states
(comma-separated)."""
import argparse
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "tests", "host"))
sys.dont_write_bytecode = True
import ArdourEditorCheck as Check  # noqa: E402
import ArdourHost  # noqa: E402
import XDesktop  # noqa: E402

SETTLE_S = 3.0


def switches(pid, tid):
    """Voluntary plus involuntary context switches of one thread so far."""
    total = 0
    with open("/proc/%d/task/%d/status" % (pid, tid)) as f:
        for line in f:
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                total += int(line.split()[1])
    return total


def worker_threads(pid):
    """The editor's worker threads of the process (by their names)."""
    out = []
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                if "worker" in f.read():
                    out.append(int(tid))
        except OSError:
            pass
    return out


def measure(pid, seconds):
    """(GUI thread, worker threads) wake-ups a second over `seconds`."""
    workers = worker_threads(pid)
    gui0 = switches(pid, pid)
    work0 = {t: switches(pid, t) for t in workers}
    time.sleep(seconds)
    gui1 = switches(pid, pid)
    work = 0
    for t, before in work0.items():
        try:
            work += switches(pid, t) - before
        except OSError:
            pass
    return (gui1 - gui0) / seconds, work / seconds, len(workers)


def store_frame_rate(args):
    """Writes the vendor's global record "frames-per-second": one stream
    string (its byte count, 32 bits little-endian, then the text) in a zlib
    block of the type "dstr"."""
    folder = os.path.join(args.env["XDG_CONFIG_HOME"], "Kestrelin")
    os.makedirs(folder, exist_ok=True)
    text = str(args.fps).encode()
    raw = os.path.join(args.work, "frames-per-second.raw")
    with open(raw, "wb") as f:
        f.write(len(text).to_bytes(4, "little") + text)
    subprocess.run([args.zel_block, "pack", "--id", "dstr", raw, os.path.join(folder, "frames-per-second")],
                   check=True)


def run_state(args, name, open_window, hide, signal=False):
    env = args.env
    session_dir = os.path.join(env["HOME"], "session-" + name)
    log = ArdourHost.step("the session script", ["ardour7-lua", Check.SESSION_SCRIPT, session_dir, Check.SESSION,
                                                 Check.PLUGIN, Check.TRACK] + (["signal"] if signal else []), env,
                          180)
    if "session done" not in log:
        raise ArdourHost.HostFailure("the session script did not finish\n" + log[-4000:])
    session_file = os.path.join(session_dir, Check.SESSION + ".ardour")
    if open_window:
        Check.open_plugin_window(session_file)
    with open(os.path.join(args.work, name + ".out"), "w") as out, \
         open(os.path.join(args.work, name + ".err"), "w") as err:
        process = subprocess.Popen([Check.ARDOUR, session_file], env=env, stdin=subprocess.DEVNULL, stdout=out,
                                   stderr=err)
        try:
            def main_window():
                main, toplevel, editor = Check.find_windows(env)
                return (main, toplevel, editor) if main is not None and (not open_window or editor) else None
            main, toplevel, editor = Check.wait_for("Ardour's windows", main_window, Check.WINDOW_WAIT_S, process)
            XDesktop.xdotool(env, "mousemove", 5, 5)
            time.sleep(SETTLE_S)
            if hide:
                XDesktop.xdotool(env, "windowminimize", "--sync", toplevel.id)
                time.sleep(SETTLE_S)
            gui, work, workers = measure(process.pid, args.seconds)
            print("%-13s gui_thread %7.1f /s   editor_workers %6.1f /s (%d threads)" % (name, gui, work, workers),
                  flush=True)
        finally:
            process.kill()
            process.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--work", required=True)
    ap.add_argument("--bundle", required=True)
    ap.add_argument("--seconds", type=float, default=10.0)
    ap.add_argument("--fps", type=int)
    ap.add_argument("--zel-block")
    ap.add_argument("--states", default="never_opened,open_idle,hidden")
    args = ap.parse_args()
    if Check.missing_tools() or not os.environ.get("DISPLAY"):
        print("needs Ardour, openbox, xdotool and an X display")
        return 1
    args.work = os.path.abspath(args.work)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    args.env = ArdourHost.private_home(args.bundle, os.path.join(args.work, "home"))
    Check.ardour_settings(args.env)
    if args.fps:
        store_frame_rate(args)
    wm = XDesktop.start_window_manager(args.env, os.path.join(args.work, "openbox.log"))
    try:
        states = {"never_opened": (False, False), "open_idle": (True, False), "hidden": (True, True),
                  "open_signal": (True, False, True), "closed_signal": (False, False, True)}
        for name in args.states.split(","):
            run_state(args, name, *states[name])
    finally:
        XDesktop.stop_window_manager(wm)
    return 0


if __name__ == "__main__":
    sys.exit(main())
