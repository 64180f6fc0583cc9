#!/usr/bin/env python3
"""Checks a take of a track whose plug-in was sent one note every <every> seconds of the roll.

  kit_take.py <take.wav> <every>

Notes that come before the kit is uploaded are played late by the page (the plug-in hands
them on unvoiced; a page still busy loading plays them seconds late), so the check starts at
the first note the plug-in voiced itself with nothing late after it: quiet just before the
note, sound within a few milliseconds after it, quiet in the second half of the gap after
it. From there on the take must
sound at every note, on the notes' schedule, and be silent in the second half of every gap
between notes (the kit's samples are shorter than that).
Prints what it measured; exits non-zero with the reason when the take is not like that.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from take_onset import read_take  # noqa: E402

SOUND = 0.01     # a kit hit rises past this at once
LOUD = 0.05      # and peaks above this
SILENT = 0.001   # nothing but the kit plays on the track, so between notes it is this quiet
ON_TIME = 0.005  # seconds a later note may sit off the first one's schedule
SCHEDULE = 0.05  # seconds the first voiced note may sound after its place in the roll
BEFORE = 0.1     # seconds before a note where its sound is looked for, so quiet before the first


def frames_of(path):
    code, channels, rate, bits, samples = read_take(path)
    if not (code == 3 and bits == 32):
        if code == 1 and bits in (16, 32):
            fmt, scale = ("h" if bits == 16 else "i"), float(1 << (bits - 1))
        else:
            sys.exit("unsupported WAV encoding (format %d, %d bits)" % (code, bits))
    else:
        fmt, scale = "f", 1.0
    width = bits // 8
    n = len(samples) // (width * channels)
    values = struct.unpack("<%d%s" % (n * channels, fmt), samples[: n * width * channels])
    # The loudest channel at each frame.
    return rate, [max(abs(values[i * channels + c]) for c in range(channels)) / scale for i in range(n)]


def onset_in(level, start, end):
    return next((i for i in range(max(0, start), min(len(level), end)) if level[i] > SOUND), -1)


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    rate, level = frames_of(argv[1])
    period = float(argv[2]) * rate
    frames = len(level)
    ms = lambda n: n / rate * 1000  # noqa: E731
    print("the take: %d frames at %d Hz (%.2f s)" % (frames, rate, frames / rate))

    # The first note the plug-in voiced itself once the page's late notes are over: quiet just
    # before it, sound soon after it, and quiet again in the second half of the gap after it.
    first, k = -1, 0
    while first < 0 and k * period + 0.3 * rate < frames:
        at = int(round(k * period))
        onset = onset_in(level, at, at + int(SCHEDULE * rate))
        gap = level[at + int(period / 2): min(frames, at + int(period) - int(0.05 * rate))]
        if onset >= 0 and max(level[max(0, at - int(BEFORE * rate)): at], default=0.0) < SOUND and max(gap, default=1.0) <= SILENT:
            first = onset
        k += 1
    if first < 0:
        sys.exit("no note of the roll sounded on time")
    print("the first note voiced on time: note %d of the roll, sound %.1f ms after it, at %.4f s" % (k, ms(first - (k - 1) * period), first / rate))

    problems = []
    sounded = 0
    j = 0
    while True:
        at = first + int(round(j * period))
        if at + int(0.3 * rate) > frames:
            break
        onset = onset_in(level, at - int(BEFORE * rate), at + int(0.2 * rate))
        peak = max(level[max(0, at - int(BEFORE * rate)): at + int(0.2 * rate)])
        gap = level[at + int(period / 2): min(frames, at + int(period) - int(0.05 * rate))]
        quiet = max(gap, default=0.0)
        print("note at %.3f s: %s, peak %.3f; second half of the gap: %s" % (
            at / rate, "sound at %+.1f ms" % ms(onset - at) if onset >= 0 else "no sound", peak,
            "peak %.5f over %.2f s" % (quiet, len(gap) / rate) if gap else "past the take's end"))
        if onset < 0 or abs(onset - at) > ON_TIME * rate or peak < LOUD:
            problems.append("the note at %.3f s did not sound on time" % (at / rate))
        else:
            sounded += 1
        if gap and quiet > SILENT:
            problems.append("sound between the notes after %.3f s (peak %.4f)" % (at / rate, quiet))
        j += 1
    if sounded < 3:
        problems.append("only %d notes sounded; the check needs 3" % sounded)
    if problems:
        sys.exit("; ".join(problems))


if __name__ == "__main__":
    main(sys.argv)
