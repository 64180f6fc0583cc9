#!/usr/bin/env python3
"""Takes made here, with a known story, that kit_take.py must pass or fail.

  kit_take_cases.py    exits non-zero naming every case that came out wrong

The kit check in the host is slow and depends on the machine's load; these cases pin down what
its analysis accepts, so that a take it rejects in the host is the plug-in's fault, not the
analysis's.
"""
import math
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 8000
EVERY = 4.0


def hit(level, at, peak=0.6, length=0.25):
    """A kit sample: full at once, fading out well before the middle of the gap."""
    n = int(length * RATE)
    for i in range(n):
        if 0 <= at + i < len(level):
            level[at + i] += peak * math.exp(-6.0 * i / n) * (1 if i % 2 == 0 else -1)


def take(seconds, hits):
    level = [0.0] * int(seconds * RATE)
    for t in hits:
        at, length = t if isinstance(t, tuple) else (t, 0.25)
        hit(level, int(round(at * RATE)), length=length)
    return level


def write_wav(path, level):
    # Stereo 32-bit float, as the host records.
    frames = b"".join(struct.pack("<ff", v, v) for v in level)
    fmt = struct.pack("<HHIIHH", 3, 2, RATE, RATE * 8, 8, 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(frames)) + frames
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


VOICED = [8.0 + 4.0 * k for k in range(5)]  # the plug-in voices every note from the third on

# name | hits in the take (seconds, or seconds and length) | seconds between notes given to the
# check | passes
CASES = [
    ("every note from the third sounds on time", VOICED, EVERY, True),
    ("notes the page played late come before the first voiced note",
     [1.3, 5.9] + VOICED, EVERY, True),
    ("the end of a note the page played late falls just before the first voiced note",
     [(7.88, 0.06)] + VOICED, EVERY, True),
    ("a note after the first voiced one stays silent", [t for t in VOICED if t != 16.0], EVERY, False),
    ("a note sounds late after the first voiced one", [t if t != 16.0 else 16.03 for t in VOICED], EVERY, False),
    ("sound in the second half of a gap", VOICED + [14.5], EVERY, False),
    ("the notes came at another spacing than the check's", VOICED, 3.0, False),
    ("nothing sounded", [], EVERY, False),
]


def main():
    wrong = []
    with tempfile.TemporaryDirectory() as tmp:
        for name, hits, every, passes in CASES:
            path = os.path.join(tmp, "take.wav")
            write_wav(path, take(28.0, hits))
            run = subprocess.run([sys.executable, os.path.join(HERE, "kit_take.py"), path, str(every)],
                                 capture_output=True, text=True)
            passed = run.returncode == 0
            print("%s: %s" % (name, "passes" if passed else "fails (%s)" % run.stderr.strip()))
            if passed != passes:
                wrong.append(name)
    if wrong:
        sys.exit("came out wrong: " + "; ".join(wrong))


if __name__ == "__main__":
    main()
