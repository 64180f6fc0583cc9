#!/usr/bin/env python3
"""Checks a take of a track whose plug-in was sent one note every <every> seconds of the roll.

  kit_take.py <take.wav> <every>

Once sound comes (the kit may arrive a while into the roll), the take must sound at every
following note, on the notes' schedule, and be silent in the second half of every gap
between notes (the kit's samples are shorter than that) and before the first sound.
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
SCHEDULE = 0.05  # seconds the first sound may sit after a note of the roll (the notes start it)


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


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    rate, level = frames_of(argv[1])
    period = float(argv[2]) * rate
    frames = len(level)
    first = next((i for i, v in enumerate(level) if v > SOUND), -1)
    print("the take: %d frames at %d Hz (%.2f s)" % (frames, rate, frames / rate))
    if first < 0:
        sys.exit("the take is silent: no note sounded")

    problems = []
    off = first % period
    off = off - period if off > period / 2 else off
    print("first sound at %.4f s, %+.1f ms from note %d of the roll" % (first / rate, off / rate * 1000, round(first / period) + 1))
    if not 0 <= off / rate <= SCHEDULE:
        problems.append("the first sound is not at a note")
    before = max(level[: max(0, first - int(0.05 * rate))], default=0.0)
    if before > SILENT:
        problems.append("sound before the first note that sounded (peak %.4f)" % before)

    sounded = 0
    k = 0
    while True:
        at = first + int(round(k * period))
        if at + int(0.3 * rate) > frames:
            break
        window = level[max(0, at - int(0.1 * rate)): at + int(0.2 * rate)]
        onset = next((i for i, v in enumerate(window) if v > SOUND), -1)
        onset = onset + max(0, at - int(0.1 * rate)) if onset >= 0 else -1
        peak = max(window)
        gap = level[at + int(period / 2): min(frames, at + int(period) - int(0.05 * rate))]
        quiet = max(gap, default=0.0)
        print("note at %.3f s: %s, peak %.3f; second half of the gap: %s" % (
            at / rate, "sound at %+.1f ms" % ((onset - at) / rate * 1000) if onset >= 0 else "no sound", peak,
            "peak %.5f over %.2f s" % (quiet, len(gap) / rate) if gap else "past the take's end"))
        if onset < 0 or abs(onset - at) > ON_TIME * rate or peak < LOUD:
            problems.append("the note at %.3f s did not sound on time" % (at / rate))
        else:
            sounded += 1
        if gap and quiet > SILENT:
            problems.append("sound between the notes after %.3f s (peak %.4f)" % (at / rate, quiet))
        k += 1
    if sounded < 3:
        problems.append("only %d notes sounded; the check needs 3" % sounded)
    if problems:
        sys.exit("; ".join(problems))


if __name__ == "__main__":
    main(sys.argv)
