#!/usr/bin/env python3
"""Draws the maker's logo mark, a gold thimble with a fennel sprig, as a PNG.

Standard library only: shapes are tested per sub-pixel (4 x 4 supersampling)
and the image is written with zlib, so the bytes are the same on every run.

    python3 tools/make-logo.py [--out FILE]
"""
import argparse
import math
import os
import struct
import zlib

SIZE = 128
SS = 4
GOLD = (224, 164, 59)
GOLD_DARK = (150, 100, 28)
GREEN = (126, 176, 92)


def inside_thimble(x, y):
    # A dome over a slightly tapering body, in a 0..1 box.
    if y < 0.18 or y > 0.86:
        return False
    half = 0.27 + (y - 0.3) * 0.1 if y >= 0.3 else None
    if half is not None:
        return abs(x - 0.5) <= half
    # Dome: an ellipse whose lower edge meets the body at y = 0.3.
    return ((x - 0.5) / 0.27) ** 2 + ((y - 0.3) / 0.12) ** 2 <= 1.0


def in_rim(y):
    return 0.76 <= y <= 0.86


def in_dimple(x, y):
    # Staggered rows of dimples over the dome and body, not on the rim.
    if y > 0.72 or y < 0.22:
        return False
    row = round((y - 0.24) / 0.075)
    cy = 0.24 + row * 0.075
    off = 0.0375 if row % 2 else 0.0
    cx = 0.5 + off + round((x - 0.5 - off) / 0.075) * 0.075
    return (x - cx) ** 2 + (y - cy) ** 2 <= 0.018 ** 2


def in_sprig(x, y):
    # A fennel sprig: a curved stem with thin fronds, leaning out of the top.
    sx = 0.74 + 0.12 * math.sin((0.2 - y) * 4.0)
    if 0.02 <= y <= 0.24 and abs(x - sx) <= 0.012:
        return True
    for k in range(4):
        by = 0.05 + k * 0.05
        for side in (-1, 1):
            fx = 0.74 + 0.12 * math.sin((0.2 - by) * 4.0)
            dx, dy = x - fx, y - by
            # A frond runs up and out at 40 degrees from the stem.
            along = dx * side * math.cos(0.7) - dy * math.sin(0.7)
            across = dx * side * math.sin(0.7) + dy * math.cos(0.7)
            if 0.0 <= along <= 0.09 - k * 0.012 and abs(across) <= 0.008:
                return True
    return False


def shade(x, y):
    """Colour and coverage of one sub-pixel."""
    if in_sprig(x, y):
        return GREEN, 1.0
    if inside_thimble(x, y):
        if in_rim(y):
            return GOLD_DARK, 1.0
        if in_dimple(x, y):
            return GOLD_DARK, 1.0
        # A soft highlight down the left side gives the metal some roundness.
        lift = max(0.0, 1.0 - abs(x - 0.38) / 0.12) * 0.18
        return tuple(min(255, int(c + (255 - c) * lift)) for c in GOLD), 1.0
    return (0, 0, 0), 0.0


def render():
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter type: none
        for px in range(SIZE):
            r = g = b = a = 0.0
            for sy in range(SS):
                for sx in range(SS):
                    x = (px + (sx + 0.5) / SS) / SIZE
                    y = (py + (sy + 0.5) / SS) / SIZE
                    col, cov = shade(x, y)
                    r += col[0] * cov
                    g += col[1] * cov
                    b += col[2] * cov
                    a += cov
            n = SS * SS
            if a > 0:
                row += bytes((int(r / a), int(g / a), int(b / a), int(255 * a / n)))
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(tag, data):
    body = tag + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(raw):
    ihdr = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default=os.path.join(here, "..", "resources", "fennel-works-mark-BT_clZyH.png"))
    args = ap.parse_args()
    with open(args.out, "wb") as f:
        f.write(png(render()))
    print(args.out)


if __name__ == "__main__":
    main()
