"""The plug-in in Debian's Ardour 7 (7.3), without a display: ardour7-lua,
Ardour's session interpreter, runs ardour/HostSession.lua on Ardour's dummy
audio backend, with the two Lua processors of ardour/scripts feeding and
recording the tracks.

Each run starts from an empty work folder that stands in for the user's
home: an XDG configuration folder holding the Lua processors, an XDG cache
folder for Ardour's plug-in scan cache, and a private VST3 folder with a
copy of the bundle. The session interpreter takes VST3 plug-ins only from
the scan cache, so Ardour's own VST3 scanner scans the copy first
(private_home; the editor check in Ardour's GUI starts from the same)."""
import os
import re
import shutil
import struct
import subprocess
import time
from xml.etree import ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
SESSION_SCRIPT = os.path.join(HERE, "ardour", "HostSession.lua")
PROCESSOR_SCRIPTS = os.path.join(HERE, "ardour", "scripts")
INTERPRETER = "ardour7-lua"
ARDOUR_LIBS = "/usr/lib/ardour7"
SCANNER = os.path.join(ARDOUR_LIBS, "ardour-vst3-scanner")
# The release tree's configuration: ./scripts/run's, shared with the valgrind checks.
RELEASE_TREE = os.path.join(HERE, "..", "..", "cmake", "ReleaseTree.cmake")


class HostFailure(Exception):
    """A step of a run failed; the message ends with the step's output."""


def missing_host():
    """The part of Ardour that is not installed, or None."""
    if shutil.which(INTERPRETER) is None:
        return INTERPRETER
    if not os.access(SCANNER, os.X_OK):
        return SCANNER
    return None


def read_float_wav(path):
    """(rate, [samples of each channel]) of a 32-bit float WAV with the
    header the format asks for: an 18-byte "fmt " chunk (format 3, extension
    size 0) and a "fact" chunk whose frame count matches the data. Raises
    ValueError on anything else."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("%s: not a RIFF WAVE file" % path)
    if struct.unpack_from("<I", data, 4)[0] != len(data) - 8:
        raise ValueError("%s: the RIFF size is not the file's" % path)
    chunks = {}
    pos = 12
    while pos + 8 <= len(data):
        name, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        chunks[name] = data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    fmt, fact, samples = chunks.get(b"fmt "), chunks.get(b"fact"), chunks.get(b"data")
    if fmt is None or len(fmt) != 18 or fact is None or len(fact) != 4 or samples is None:
        raise ValueError("%s: needs an 18-byte fmt chunk, a fact chunk and a data chunk" % path)
    tag, channels, rate, byte_rate, align, bits, extension = struct.unpack("<HHIIHHH", fmt)
    if (tag, bits, extension, align, byte_rate) != (3, 32, 0, 4 * channels, 4 * channels * rate):
        raise ValueError("%s: not 32-bit float (fmt %r)" % (path, (tag, channels, rate, byte_rate, align, bits)))
    frames = len(samples) // align
    if struct.unpack("<I", fact)[0] != frames or frames * align != len(samples):
        raise ValueError("%s: the fact chunk does not count the data's %d frames" % (path, frames))
    values = struct.unpack("<%df" % (frames * channels), samples)
    return rate, [values[c::channels] for c in range(channels)]


class HostRun:
    """What one session printed and wrote; `session_file` is the session as
    Ardour saved it."""

    def __init__(self, folder, log):
        self.folder = folder
        self.log = log
        # {phase: {title: normalized value}}, phases "default", "set", "reloaded"
        self.params = {}
        for phase, value, title in re.findall(r"^param (\w+) (\S+) (.*)$", log, re.M):
            self.params.setdefault(phase, {})[title] = float(value)

    def saved_port_values(self):
        """{VST3 parameter id: value} of the plug-in's controls in the saved
        session (its "Port" nodes; the other processors are Lua ones)."""
        root = ElementTree.parse(os.path.join(self.folder, "session", "host-check.ardour")).getroot()
        return {int(port.get("id")): float(port.get("value"))
                for processor in root.iter("Processor") if processor.get("type") == "vst3"
                for port in processor.iter("Port") if port.get("value") is not None}

    def capture(self, name):
        """The channels of wet, dry or wet-reloaded."""
        return read_float_wav(os.path.join(self.folder, name + ".wav"))[1]


def step(what, command, env, timeout):
    try:
        p = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, errors="replace", timeout=timeout)
    except subprocess.TimeoutExpired as e:
        out = e.stdout.decode(errors="replace") if isinstance(e.stdout, bytes) else (e.stdout or "")
        raise HostFailure("%s: no end after %d s\n%s" % (what, timeout, out[-4000:]))
    if p.returncode != 0:
        raise HostFailure("%s: exit status %d\n%s" % (what, p.returncode, p.stdout[-4000:]))
    return p.stdout


def _age(tree, seconds):
    """Dates every file and folder of `tree` back by `seconds`: Ardour takes a
    scan-cache entry only when the module is older than the entry by at
    least a second, and the module may have been built a moment ago."""
    when = time.time() - seconds
    for folder, _, files in os.walk(tree):
        for path in [folder] + [os.path.join(folder, f) for f in files]:
            os.utime(path, (when, when))


def private_home(bundle, folder):
    """Empties `folder` and makes it the user's home of an Ardour run: the
    configuration with the Lua processors, the scan cache, and a copy of
    `bundle` in a private VST3 folder, scanned. Returns the environment the
    run's Ardour programs get. Raises HostFailure."""
    folder = os.path.abspath(folder)  # the scan cache is keyed by the module's path
    shutil.rmtree(folder, ignore_errors=True)
    config = os.path.join(folder, "config")
    shutil.copytree(PROCESSOR_SCRIPTS, os.path.join(config, "ardour7", "scripts"))
    vst3 = os.path.join(folder, "vst3")
    copy = os.path.join(vst3, os.path.basename(os.path.normpath(bundle)))
    shutil.copytree(bundle, copy)
    _age(copy, 60)
    env = dict(os.environ, HOME=folder, XDG_CONFIG_HOME=config, XDG_CACHE_HOME=os.path.join(folder, "cache"),
               VST3_PATH=vst3)
    step("the VST3 scan", [SCANNER, copy], dict(env, LD_LIBRARY_PATH=ARDOUR_LIBS), 120)
    return env


def build_release(source, build, tools=("zel-filter",)):
    """A release build of the bundle and `tools` from `source` in `build`
    (the host cannot run a sanitizer build's module: it does not start with
    the sanitizer's runtime preloaded). Returns the bundle followed by the
    tools' paths; exits with the build's output when it fails."""
    for cmd in (["cmake", "-C", RELEASE_TREE, "-S", source, "-B", build, "-G", "Ninja"],
                ["cmake", "--build", build, "--parallel", "2", "--target", "zdr330"] + list(tools)):
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if p.returncode != 0:
            print(p.stdout[-4000:])
            raise SystemExit("the release build for the host check failed")
    return (os.path.join(build, "ZDR-330.vst3"),) + tuple(os.path.join(build, "tools", t) for t in tools)


def run_session(bundle, plugin, settings, folder, rate=48000, seconds=2, level=0.01, config_files=None):
    """Runs HostSession.lua on a copy of `bundle` in the emptied `folder`.
    `settings`: [(parameter title, normalized value)]; `level`: the impulses'
    amplitude (one per second of transport time); `config_files`: {path in
    the user's configuration folder: file to copy there} (the plug-in's
    settings). Raises HostFailure."""
    env = private_home(bundle, folder)
    folder = env["HOME"]
    for target, source in (config_files or {}).items():
        path = os.path.join(env["XDG_CONFIG_HOME"], target)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.copyfile(source, path)
    command = [INTERPRETER, SESSION_SCRIPT, os.path.join(folder, "session"), folder, plugin, str(rate),
               str(int(rate * seconds)), repr(level)] + ["%s=%s" % setting for setting in settings]
    log = step("the session", command, env, 180)
    with open(os.path.join(folder, "session.log"), "w") as f:
        f.write(log)
    if not re.search(r"^session done$", log, re.M):
        raise HostFailure("the session did not finish\n" + log[-4000:])
    return HostRun(folder, log)


def run_expectations(checks, failures_of_steps):
    """Runs `checks(expect)`, printing each expectation as "ok" or "FAIL";
    an exception of the classes `failures_of_steps` counts as one more
    failure. Returns the exit status (1 on any failure)."""
    failures = []
    start = time.monotonic()

    def expect(ok, what):
        print(("ok   " if ok else "FAIL ") + what, flush=True)
        if not ok:
            failures.append(what)

    try:
        checks(expect)
    except failures_of_steps as e:
        expect(False, str(e))
    print("%d failure(s) in %.0f s" % (len(failures), time.monotonic() - start))
    return 1 if failures else 0
