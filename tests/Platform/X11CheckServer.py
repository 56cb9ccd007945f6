#!/usr/bin/env python3
"""zel-ui-x11-check against X servers it does not choose: a screen of another
size than the usual one (its "own windows" check compares with the root
window), and a server that goes away in the middle of the run (the check
reports it and ends with a failure, never with a signal).

Usage: X11CheckServer.py ZEL_UI_X11_CHECK"""

import os
import subprocess
import sys
import time


def start_server(size):
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size + "x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 1)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        server.kill()
        sys.exit("Xvfb announced no display")
    return server, ":" + number.decode().strip()


def stop(server):
    if server.poll() is None:
        server.terminate()
        server.wait()


def own_windows_on_another_screen(check):
    server, display = start_server("1024x768")
    try:
        result = subprocess.run([check, "--display", display, "--only", "own windows"], capture_output=True,
                                text=True, timeout=60)
    finally:
        stop(server)
    if result.returncode != 0:
        return ["own windows on a 1024x768 screen failed (exit %d):\n%s" % (result.returncode, result.stderr)]
    return []


def server_going_away(check):
    server, display = start_server("1280x1024")
    run = subprocess.Popen([check, "--display", display], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        # Once the first checks that need the server have passed, it goes.
        for line in run.stdout:
            if line.startswith("pictures at 1x:"):
                break
        stop(server)
        out, err = run.communicate(timeout=90)
    except subprocess.TimeoutExpired:
        run.kill()
        run.communicate()
        return ["the check did not end after its server went away"]
    finally:
        stop(server)
    failures = []
    if run.returncode != 1:
        failures.append("exit %d after the server went away (1 expected):\n%s" % (run.returncode, err[-4000:]))
    if "the X server went away" not in err:
        failures.append("the lost server was not reported:\n%s" % err[-4000:])
    return failures


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    failures = own_windows_on_another_screen(sys.argv[1]) + server_going_away(sys.argv[1])
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print("both server cases passed")


if __name__ == "__main__":
    main()
