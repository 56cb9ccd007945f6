#!/usr/bin/env python3
"""The plug-in in a real host: headless Ardour 7 (ardour7-lua) through the
shared host scripts (rt_run.sh, response.py), at 48 kHz with impulses of
amplitude 0.01 (the coloration stays near-linear).

1. "Bypass" 1: every wet sample equals the dry one within 1e-9, the impulses
   exactly; the reloaded session shows the same parameter values and plays
   the same audio within 1e-9.
2. "Lo" 0.75, "Mid" 0, "Hi" 0.5 against a run at 0.25, 0.25, 0.25 (0 dB):
   the difference of the wet/dry responses lies within 0.5 dB of the
   designed band curve (low shelf +6 dB at 126 Hz, peak -3 dB at 700 Hz,
   high shelf +3 dB at 4900 Hz, from the project's filter design through
   zel-filter) plus the input gain the fixed-AG filter derives from the band
   gains (-0.35 x 6 - 0.35 x -3 - 0.2 x 3 = -1.65 dB).

usage: ArdourCheck.py --hosts DIR --work DIR (--bundle B.vst3 --filter ZEL_FILTER | --source SRC --release-build DIR)
With --source, the bundle and zel-filter come from a release build of SRC
made in DIR first (a sanitizer build's module cannot run in the host: the
host does not start with the sanitizer's runtime preloaded). Exits 77
(skipped) when Ardour or the host scripts are missing."""
import argparse, os, re, shutil, struct, subprocess, sys

SKIP = 77
FREQS = [50, 126, 300, 700, 2000, 4900, 12000]
# (generator, frequency, gain dB, bandwidth) of the three bands at the test
# values; the gain converter maps 0..1 to -3..+9 dB.
BANDS = [("ls_rbj2", 126, 6.0, 1.15), ("peak_magnusB_fixed", 700, -3.0, 2.75), ("hs_rbj2", 4900, 3.0, 1.15)]
INPUT_GAIN_DB = -0.35 * 6 - 0.35 * -3 - 0.2 * 3


def read_wav(path):
    data = open(path, "rb").read()
    pos = 12
    channels = 2
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            channels = struct.unpack_from("<HH", body)[1]
        elif cid == b"data":
            n = len(body) // 4
            s = struct.unpack("<%df" % n, body[:n * 4])
            return [s[c::channels] for c in range(channels)]
        pos += 8 + size + (size & 1)
    raise ValueError("no data chunk in " + path)


def run(args, name, settings):
    work = os.path.join(args.work, name)
    env = dict(os.environ, T_AMP="0.01", T_SECONDS="2", T_RATE="48000")
    cmd = [os.path.join(args.hosts, "rt_run.sh"), args.bundle, "ZDR-330", settings, work]
    p = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=240)
    log = p.stdout
    if p.returncode != 0 or "RT TEST DONE" not in log:
        print(log[-4000:])
        raise SystemExit("%s: rt_run.sh failed (exit %d)" % (name, p.returncode))
    params = {}
    for tag, label, value in re.findall(r'^(SET|RELOADED) "([^"]*)" (\S+)$', log, re.M):
        params.setdefault(tag, {})[label] = float(value)
    return work, params


def response(args, work):
    out = subprocess.run([sys.executable, os.path.join(args.hosts, "response.py"), os.path.join(work, "dry.wav"),
                          os.path.join(work, "wet.wav")] + [str(f) for f in FREQS],
                         stdout=subprocess.PIPE, text=True, check=True).stdout
    result = {}
    for ch, f, db in re.findall(r"^ch(\d+)\s+([\d.]+) Hz\s+(\S+) dB$", out, re.M):
        result[(int(ch), round(float(f)))] = float(db)
    return result


def designed_curve(args):
    total = {f: INPUT_GAIN_DB for f in FREQS}
    for gen, freq, gain, bw in BANDS:
        out = subprocess.run([args.filter, gen, str(freq), str(gain), str(bw), "48000"] + [str(f) for f in FREQS],
                             stdout=subprocess.PIPE, text=True, check=True).stdout
        for f, db in re.findall(r"^([\d.]+) Hz: (\S+) dB$", out, re.M):
            total[round(float(f))] += float(db)
    return total


def build_release(args):
    build = args.release_build
    for cmd in (["cmake", "-S", args.source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                 "-DZEL_BUILD_TESTS=OFF"],
                ["cmake", "--build", build, "--parallel", "2", "--target", "zdr330", "zel-filter"]):
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if p.returncode != 0:
            print(p.stdout[-4000:])
            raise SystemExit("the release build for the host check failed")
    args.bundle = os.path.join(build, "ZDR-330.vst3")
    args.filter = os.path.join(build, "tools", "zel-filter")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--hosts", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--bundle")
    ap.add_argument("--filter")
    ap.add_argument("--source")
    ap.add_argument("--release-build")
    args = ap.parse_args()
    if not os.path.isfile(os.path.join(args.hosts, "rt_run.sh")):
        print("SKIPPED: the host scripts are missing (%s)" % args.hosts)
        return SKIP
    if shutil.which("ardour7-lua") is None or not os.path.exists("/usr/lib/ardour7/ardour-vst3-scanner"):
        print("SKIPPED: Debian's ardour is not installed (scripts/setup installs it as root)")
        return SKIP
    if args.source:
        build_release(args)
    failures = []

    def expect(ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            failures.append(what)

    # 1. Bypass, and the reloaded session.
    work, params = run(args, "bypass", "Bypass=1")
    dry, wet = read_wav(os.path.join(work, "dry.wav")), read_wav(os.path.join(work, "wet.wav"))
    again = read_wav(os.path.join(work, "wet-reloaded.wav"))
    worst = max(abs(w - d) for c in range(2) for w, d in zip(wet[c], dry[c]))
    expect(worst <= 1e-9, "bypass: wet equals dry within 1e-9 (largest difference %.3g)" % worst)
    impulses = [(c, i) for c in range(2) for i, d in enumerate(dry[c]) if d != 0.0 and abs(d) >= 0.005]
    expect(impulses and all(wet[c][i] == dry[c][i] for c, i in impulses),
           "bypass: the %d impulses pass exactly" % len(impulses))
    expect(params.get("SET") == params.get("RELOADED") and params.get("SET"),
           "the reloaded session shows the same parameter values")
    worst = max(abs(a - w) for c in range(2) for a, w in zip(again[c], wet[c]))
    expect(worst <= 1e-9, "the reloaded session plays the same audio within 1e-9 (largest difference %.3g)" % worst)

    # 2. The band curve.
    work, _ = run(args, "bands", "Lo=0.75;Mid=0;Hi=0.5")
    shaped = response(args, work)
    work, _ = run(args, "flat", "Lo=0.25;Mid=0.25;Hi=0.25")
    flat = response(args, work)
    designed = designed_curve(args)
    for (ch, f), db in sorted(shaped.items()):
        measured = db - flat[(ch, f)]
        expect(abs(measured - designed[f]) <= 0.5,
               "ch%d %5d Hz: %+.3f dB, designed %+.3f dB" % (ch, f, measured, designed[f]))
    expect(len(shaped) == 2 * len(FREQS), "responses at every frequency on both channels")

    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
