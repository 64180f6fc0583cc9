#!/usr/bin/env python3
"""Where sound first appears in a take the host recorded.

  take_onset.py <take.wav> <threshold>   prints "<rate> <frames> <first frame above threshold>"
                                         (the last field is -1 for a silent take)

Reads 16/24/32-bit integer and 32-bit float WAV (plain or extensible), also a file whose
header sizes were never finalised: the data chunk is then read to the end of the file.
"""
import struct
import sys


def read_take(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] not in (b"RIFF", b"RF64") or data[8:12] != b"WAVE":
        sys.exit("%s is not a WAV file" % path)
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = pos + 8
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", data[body:body + 16])
        elif tag == b"data":
            end = len(data) if size in (0, 0xFFFFFFFF) or body + size > len(data) else body + size
            samples = data[body:end]
            break
        pos = body + size + (size & 1)
    if fmt is None or samples is None:
        sys.exit("%s has no format or no data" % path)
    code, channels, rate, _, _, bits = fmt
    if code == 0xFFFE:
        code = 3 if bits == 32 and b"\x03\x00\x00\x00\x00\x00\x10\x00" in data[:200] else 1
    return code, channels, rate, bits, samples


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    code, channels, rate, bits, samples = read_take(argv[1])
    threshold = float(argv[2])
    width = bits // 8
    frame_bytes = width * channels
    frames = len(samples) // frame_bytes
    if code == 3 and bits == 32:
        values = struct.unpack("<%df" % (frames * channels), samples[:frames * frame_bytes])
        scale = 1.0
    elif code == 1 and bits in (16, 32):
        values = struct.unpack("<%d%s" % (frames * channels, "h" if bits == 16 else "i"), samples[:frames * frame_bytes])
        scale = float(1 << (bits - 1))
    elif code == 1 and bits == 24:
        raw = samples[:frames * frame_bytes]
        values = [int.from_bytes(raw[i:i + 3], "little", signed=True) for i in range(0, len(raw), 3)]
        scale = float(1 << 23)
    else:
        sys.exit("unsupported WAV encoding (format %d, %d bits)" % (code, bits))
    limit = threshold * scale
    first = next((i // channels for i, v in enumerate(values) if abs(v) > limit), -1)
    print(rate, frames, first)


if __name__ == "__main__":
    main(sys.argv)
