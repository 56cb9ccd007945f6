#!/usr/bin/env python3
"""Checks how the journeys' X11 pass is cut into ctest entries: within each
pass (on the bare server, and under the window manager) no test runs in two
entries, and every test of the program runs in some entry (the long runs
left to their opt-in entry).

usage: check-x11-parts.py CTEST BUILD-DIR LONG-FILTER

Exit 0 when the parts are right, 1 with what is wrong, 77 (skipped) when
the build has no X11 entries (Xvfb or xauth missing).
"""
import collections
import json
import subprocess
import sys

ENTRY_PREFIX = "journey.X11"
PROGRAM_NAME = "test_journey"
WINDOW_MANAGER_SCRIPT = "run-under-openbox.sh"
SKIPPED = 77


def listed(program, gtest_filter):
    """Suite.Test names the program runs with the filter."""
    args = [program, "--gtest_list_tests"] + (["--gtest_filter=" + gtest_filter] if gtest_filter else [])
    names, suite = [], None
    for line in subprocess.check_output(args, text=True).splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            suite = line.split()[0]
        elif suite:
            names.append(suite + line.split()[0])
    return names


def main():
    ctest, build, long_filter = sys.argv[1:4]
    tests = json.loads(subprocess.check_output([ctest, "--test-dir", build, "--show-only=json-v1"]))["tests"]
    passes = collections.defaultdict(collections.Counter)
    entries = collections.defaultdict(list)
    program = None
    for test in tests:
        command = test.get("command") or []
        if not test["name"].startswith(ENTRY_PREFIX) or not any(a.endswith(PROGRAM_NAME) for a in command):
            continue
        program = next(a for a in command if a.endswith(PROGRAM_NAME))
        gtest_filter = next(a for a in command if a.startswith("--gtest_filter="))[len("--gtest_filter="):]
        under_manager = any(a.endswith(WINDOW_MANAGER_SCRIPT) for a in command)
        for name in listed(program, gtest_filter):
            passes[under_manager][name] += 1
            entries[(under_manager, name)].append(test["name"])
    if program is None:
        print("SKIPPED: no X11 journey entries in this build")
        return SKIPPED

    faults = []
    for under_manager, counts in passes.items():
        for name, count in sorted(counts.items()):
            if count > 1:
                faults.append("%s runs %d times in one pass: %s" % (name, count,
                                                                   ", ".join(entries[(under_manager, name)])))
    opt_in = set(listed(program, long_filter))
    for name in listed(program, None):
        if name not in opt_in and not any(name in counts for counts in passes.values()):
            faults.append("%s runs in no X11 entry" % name)
    for fault in faults:
        print(fault)
    print("%d tests on the bare server, %d under the window manager, %d fault(s)" %
          (sum(passes[False].values()), sum(passes[True].values()), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
