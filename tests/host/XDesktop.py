"""The X desktop of the editor check in Ardour's GUI: a window manager
(openbox, as on a user's desktop), the window tree and the input focus
(xwininfo, xdotool), the user's pointer and keys (XTEST through xdotool) and
the windows' pictures (xwd, written as PNG files)."""
import os
import re
import struct
import subprocess
import time
import zlib

TOOLS = ("openbox", "xdotool", "xwininfo", "xwd", "xprop")
WM_WAIT_S = 20


class DesktopFailure(Exception):
    """The desktop could not be set up or asked."""


class XWindow:
    def __init__(self, depth, wid, name, width, height, x, y):
        self.depth, self.id, self.name = depth, wid, name
        self.width, self.height, self.x, self.y = width, height, x, y

    def centre(self):
        return self.x + self.width // 2, self.y + self.height // 2


def window_manager_running(env):
    """Whether a window manager announces itself on the root window
    (_NET_SUPPORTING_WM_CHECK, as EWMH asks of it)."""
    out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, timeout=20).stdout
    return re.search(r"window id # 0x[0-9a-f]+", out) is not None


def start_window_manager(env, log_path):
    """Starts openbox with its default configuration (click to focus, Alt and
    a drag moves a window) and waits until it manages the screen. Returns
    the process; the caller ends it with stop_window_manager."""
    log = open(log_path, "w")
    process = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdin=subprocess.DEVNULL, stdout=log,
                               stderr=subprocess.STDOUT)
    log.close()
    end = time.monotonic() + WM_WAIT_S
    while time.monotonic() < end:
        if window_manager_running(env):
            return process
        if process.poll() is not None:
            raise DesktopFailure("openbox ended (status %d) before managing the screen" % process.returncode)
        time.sleep(0.1)
    stop_window_manager(process)
    raise DesktopFailure("openbox did not manage the screen within %d s" % WM_WAIT_S)


def stop_window_manager(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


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


def input_focus(env):
    """The X input focus window's id (an int; 0 for none or PointerRoot)."""
    out = subprocess.run(["xdotool", "getwindowfocus", "-f"], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, timeout=20).stdout.strip()
    return int(out) if out.isdigit() else 0


def grab(env, window):
    """(width, height, rows of RGB bytes) of a window's pixels, from xwd's
    dump (a 32-bit TrueColor image after its header and colour map)."""
    data = subprocess.run(["xwd", "-silent", "-id", window], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, check=True, timeout=30).stdout
    fields = struct.unpack(">25I", data[:100])
    header, width, height, byte_order, bits, stride = fields[0], fields[4], fields[5], fields[7], fields[11], fields[12]
    masks, colours = fields[14:17], fields[19]
    if bits != 32:
        raise DesktopFailure("xwd gave %d bits per pixel, not 32" % bits)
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


def save_picture(folder, name, picture):
    write_png(os.path.join(folder, name + ".png"), picture)


def changed_pixels(a, b, x0, y0, x1, y1):
    """How many pixels differ between two pictures of one size in the
    rectangle [x0, x1) x [y0, y1)."""
    x0, y0, x1, y1 = max(x0, 0), max(y0, 0), min(x1, a[0]), min(y1, a[1])
    return sum(1 for y in range(y0, y1) for x in range(x0, x1)
               if a[2][y][3 * x:3 * x + 3] != b[2][y][3 * x:3 * x + 3])


def xdotool(env, *args):
    subprocess.run(["xdotool"] + [str(a) for a in args], env=env, check=True, timeout=30,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def click(env, x, y):
    xdotool(env, "mousemove", x, y)
    time.sleep(0.2)
    xdotool(env, "click", 1)


def double_click(env, x, y):
    xdotool(env, "mousemove", x, y)
    time.sleep(0.2)
    xdotool(env, "click", "--repeat", 2, "--delay", 80, 1)


def drag(env, x, y, dx, dy, steps, modifier=None):
    """Presses at (x, y) on the root (with `modifier` held, e.g. "alt"),
    moves by (dx, dy) in `steps` equal steps and releases, as a user drags."""
    xdotool(env, "mousemove", x, y)
    time.sleep(0.2)
    if modifier:
        xdotool(env, "keydown", modifier)
    xdotool(env, "mousedown", 1)
    time.sleep(0.1)
    for _ in range(steps):
        xdotool(env, "mousemove_relative", "--", dx // steps, dy // steps)
        time.sleep(0.05)
    xdotool(env, "mouseup", 1)
    if modifier:
        xdotool(env, "keyup", modifier)
    time.sleep(0.3)
