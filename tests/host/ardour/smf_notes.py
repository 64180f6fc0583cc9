#!/usr/bin/env python3
"""The notes of a Standard MIDI File, read without any MIDI library.

  smf_notes.py write <file.mid>          writes the groove the host checks use: four drum hits
  smf_notes.py notes <file.mid>          prints one line per note-on: channel, key, velocity and
                                         its time in quarter notes, in time order
"""
import struct
import sys

HITS = [(0, 36, 112), (480, 42, 70), (960, 38, 101), (1440, 42, 64)]  # tick, key, velocity at 960 per quarter


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def write(path):
    events, now = b"", 0
    for tick, key, velocity in HITS:
        events += vlq(tick - now) + bytes([0x99, key, velocity]) + vlq(120) + bytes([0x89, key, 0])
        now = tick + 120
    events += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 960) + b"MTrk" + struct.pack(">I", len(events)) + events)


def read_vlq(data, at):
    value = 0
    while True:
        byte = data[at]
        at += 1
        value = (value << 7) | (byte & 0x7F)
        if byte < 0x80:
            return value, at


def notes(path):
    data = open(path, "rb").read()
    if data[:4] != b"MThd":
        sys.exit("not a MIDI file")
    division = struct.unpack(">H", data[12:14])[0]
    found, at = [], 8 + struct.unpack(">I", data[4:8])[0]
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack(">I", data[at + 4:at + 8])[0]
        body, at = data[at + 8:at + 8 + size], at + 8 + size
        if kind != b"MTrk":
            continue
        pos, tick, status = 0, 0, 0
        while pos < len(body):
            delta, pos = read_vlq(body, pos)
            tick += delta
            if body[pos] & 0x80:
                status, pos = body[pos], pos + 1
            if status == 0xFF:
                pos += 1
                length, pos = read_vlq(body, pos)
                pos += length
            elif status in (0xF0, 0xF7):
                length, pos = read_vlq(body, pos)
                pos += length
            else:
                size = 1 if status & 0xF0 in (0xC0, 0xD0) else 2
                args, pos = body[pos:pos + size], pos + size
                if status & 0xF0 == 0x90 and args[1] > 0:
                    found.append((tick / division, status & 0x0F, args[0], args[1]))
    for when, channel, key, velocity in sorted(found):
        print("%d %d %d %.4f" % (channel + 1, key, velocity, when))


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("write", "notes"):
        sys.exit(__doc__)
    write(sys.argv[2]) if sys.argv[1] == "write" else notes(sys.argv[2])
