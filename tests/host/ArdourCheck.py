#!/usr/bin/env python3
"""The plug-in in a real host: headless Ardour 7 (see ArdourHost.py), at
48 kHz with impulses of amplitude 0.01 (the coloration stays near-linear).

1. "Bypass" 1: every wet sample equals the dry one within 1e-9, the impulses
   exactly; the reloaded session shows the same parameter values and plays
   the same audio within 1e-9.
2. "Lo" 0.75, "Mid" 0, "Hi" 0.5 against a run at 0.25, 0.25, 0.25 (0 dB):
   the difference of the wet/dry responses lies within 0.5 dB of the
   designed band curve (low shelf +6 dB at 126 Hz, peak -3 dB at 700 Hz,
   high shelf +3 dB at 4900 Hz, from the project's filter design through
   zel-filter) plus the input gain the fixed-AG filter derives from the band
   gains (-0.35 x 6 - 0.35 x -3 - 0.2 x 3 = -1.65 dB).
3. A user default preset with "Lo" at +1.3 dB in the plug-in's settings
   folder (the record "default-preset" that Set as Default writes, compiled
   from ardour/DefaultPresetLo13.cpf.xml by zel-presets): the new instance's
   parameters as Ardour shows them and as the saved session holds them are
   the preset's.

usage: ArdourCheck.py --work DIR (--bundle B.vst3 --filter ZEL_FILTER --presets ZEL_PRESETS
                                  | --source SRC --release-build DIR)
With --source, the bundle, zel-filter and zel-presets come from a release build of SRC
made in DIR first (a sanitizer build's module cannot run in the host: the
host does not start with the sanitizer's runtime preloaded). Exits 77
(skipped) only when Ardour is not installed."""
import argparse
import cmath
import math
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import ArdourHost  # noqa: E402

SKIP = 77
PLUGIN = "ZDR-330"
RATE = 48000
FREQS = [50, 126, 300, 700, 2000, 4900, 12000]
# (generator, frequency, gain dB, bandwidth) of the three bands at the test
# values; the gain converter maps 0..1 to -3..+9 dB.
BANDS = [("ls_rbj2", 126, 6.0, 1.15), ("peak_magnusB_fixed", 700, -3.0, 2.75), ("hs_rbj2", 4900, 3.0, 1.15)]
INPUT_GAIN_DB = -0.35 * 6 - 0.35 * -3 - 0.2 * 3
# The default preset's source, and where the plug-in's local settings store
# keeps the record; "Lo" (VST3 id 2) at +1.3 dB is (1.3 + 3) / 12.
DEFAULT_PRESET_SOURCE = os.path.join(ArdourHost.HERE, "ardour", "DefaultPresetLo13.cpf.xml")
DEFAULT_PRESET_RECORD = os.path.join("Kestrelin", "Audio Plug-Ins", "ZDR-330", "default-preset")
LO_ID, LO_AT_13 = 2, (1.3 + 3) / 12


def spectrum_at(samples, freq):
    """The DFT of the first second of `samples` at `freq` (Hz): the first
    impulse and the plug-in's answer to it, before the next impulse."""
    turn = cmath.exp(-2j * math.pi * freq / RATE)
    phasor, total = 1 + 0j, 0j
    for x in samples[:RATE]:
        total += x * phasor
        phasor *= turn
    return total


def responses_db(run):
    """{(channel, frequency): wet over dry in dB} of a run."""
    wet, dry = run.capture("wet"), run.capture("dry")
    result = {}
    for c in range(len(dry)):
        for f in FREQS:
            result[(c, f)] = 20 * math.log10(abs(spectrum_at(wet[c], f)) / abs(spectrum_at(dry[c], f)))
    return result


def designed_curve(zel_filter):
    total = {f: INPUT_GAIN_DB for f in FREQS}
    for gen, freq, gain, bw in BANDS:
        out = subprocess.run([zel_filter, gen, str(freq), str(gain), str(bw), str(RATE)] + [str(f) for f in FREQS],
                             stdout=subprocess.PIPE, text=True, check=True).stdout
        for f, db in re.findall(r"^([\d.]+) Hz: (\S+) dB$", out, re.M):
            total[round(float(f))] += float(db)
    return total


def run_checks(args, expect):
    def session(name, settings):
        return ArdourHost.run_session(args.bundle, PLUGIN, settings, os.path.join(args.work, name), rate=RATE)

    # 1. Bypass, and the reloaded session.
    run = session("bypass", [("Bypass", 1)])
    dry, wet, again = run.capture("dry"), run.capture("wet"), run.capture("wet-reloaded")
    worst = max(abs(w - d) for c in range(2) for w, d in zip(wet[c], dry[c]))
    expect(worst <= 1e-9, "bypass: wet equals dry within 1e-9 (largest difference %.3g)" % worst)
    impulses = [(c, i) for c in range(2) for i, d in enumerate(dry[c]) if abs(d) >= 0.005]
    expect(impulses and all(wet[c][i] == dry[c][i] for c, i in impulses),
           "bypass: the %d impulses pass exactly" % len(impulses))
    expect(run.params.get("set") and run.params.get("set") == run.params.get("reloaded"),
           "the reloaded session shows the same parameter values")
    worst = max(abs(a - w) for c in range(2) for a, w in zip(again[c], wet[c]))
    expect(worst <= 1e-9, "the reloaded session plays the same audio within 1e-9 (largest difference %.3g)" % worst)

    # 2. The band curve.
    shaped = responses_db(session("bands", [("Lo", 0.75), ("Mid", 0), ("Hi", 0.5)]))
    flat = responses_db(session("flat", [("Lo", 0.25), ("Mid", 0.25), ("Hi", 0.25)]))
    designed = designed_curve(args.filter)
    for (c, f), db in sorted(shaped.items()):
        measured = db - flat[(c, f)]
        expect(abs(measured - designed[f]) <= 0.5,
               "ch%d %5d Hz: %+.3f dB, designed %+.3f dB" % (c, f, measured, designed[f]))
    expect(len(shaped) == 2 * len(FREQS), "responses at every frequency on both channels")

    # 3. A new instance from the user's default preset.
    record = os.path.join(args.work, "default-preset.cpf")
    subprocess.run([args.presets, DEFAULT_PRESET_SOURCE, record], check=True)
    run = ArdourHost.run_session(args.bundle, PLUGIN, [], os.path.join(args.work, "default-preset"), rate=RATE,
                                 config_files={DEFAULT_PRESET_RECORD: record})
    for phase in ("default", "reloaded"):
        shown = run.params.get(phase, {}).get("Lo")
        expect(shown is not None and abs(shown - LO_AT_13) < 1e-4,
               "default preset: Ardour shows Lo at %s in the %s phase, the preset's %.6f" % (shown, phase, LO_AT_13))
    saved = run.saved_port_values().get(LO_ID)
    expect(saved is not None and abs(saved - LO_AT_13) < 1e-4,
           "default preset: the saved session holds Lo at %s, the preset's %.6f" % (saved, LO_AT_13))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--work", required=True)
    ap.add_argument("--bundle")
    ap.add_argument("--filter")
    ap.add_argument("--presets")
    ap.add_argument("--source")
    ap.add_argument("--release-build")
    args = ap.parse_args()
    missing = ArdourHost.missing_host()
    if missing:
        print("SKIPPED: Debian's ardour is not installed (no %s; scripts/setup installs it as root)" % missing)
        return SKIP
    if args.source:
        args.bundle, args.filter, args.presets = ArdourHost.build_release(args.source, args.release_build,
                                                                          ("zel-filter", "zel-presets"))
    # ValueError: a capture that is no float WAV; CalledProcessError: a record
    # that zel-presets does not compile
    return ArdourHost.run_expectations(lambda expect: run_checks(args, expect),
                                       (ArdourHost.HostFailure, ValueError, subprocess.CalledProcessError))


if __name__ == "__main__":
    sys.exit(main())
