#!/usr/bin/env python3
"""How far the host has got with a take it records, from the take's file alone.

  take_state.py <take.wav>   prints "<seconds of audio in the file> <ended: 1 or 0>"

While a take is being recorded the host leaves the WAV header's sizes at zero and only the
file grows; when the take ends it writes the real sizes. So the take has ended once the header
gives a data size that reaches the end of the file. Seconds count the audio written, the
session's own clock, however slowly the machine ran it. A file that is missing or has no
header yet prints "0 0".
"""
import os
import struct
import sys


def state(path):
    try:
        size = os.path.getsize(path)
        with open(path, "rb") as f:
            head = f.read(65536)
    except OSError:
        return 0.0, False
    if head[:4] not in (b"RIFF", b"RF64") or head[8:12] != b"WAVE":
        return 0.0, False
    pos, frame_bytes, rate = 12, 0, 0
    while pos + 8 <= len(head):
        tag, chunk = head[pos:pos + 4], struct.unpack("<I", head[pos + 4:pos + 8])[0]
        body = pos + 8
        if tag == b"fmt " and body + 16 <= len(head):
            _, channels, rate, _, frame_bytes, _ = struct.unpack("<HHIIHH", head[body:body + 16])
        elif tag == b"data":
            if frame_bytes <= 0 or rate <= 0:
                return 0.0, False
            seconds = (size - body) / frame_bytes / rate
            # RF64 keeps its sizes elsewhere: this reading never calls such a take ended.
            ended = head[:4] == b"RIFF" and 0 < chunk and body + chunk == size
            return max(0.0, seconds), ended
        pos = body + chunk + (chunk & 1)
    return 0.0, False


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    seconds, ended = state(argv[1])
    print("%.3f %d" % (seconds, 1 if ended else 0))


if __name__ == "__main__":
    main(sys.argv)
