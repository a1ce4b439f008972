#!/usr/bin/env python3
"""Draws the tray icon and writes it as a Windows .ico file.

An orange coin with a dark equals sign on a dark rounded square, at 16, 24,
32, 48 and 64 px, each stored as a 32-bit BMP entry with its AND mask (the
layout every .ico reader accepts). Standard library only.

Usage: tools/make_tray_icon.py [output]   (default: assets/tray_icon.ico)
"""

import math
import pathlib
import struct
import sys

SIZES = (16, 24, 32, 48, 64)
ORANGE = (0xE8, 0x77, 0x22)
DARK = (0x20, 0x20, 0x22)
SUPERSAMPLE = 4


def rounded_square_contains(x, y, radius):
    """Unit square [0,1]² with corners rounded by `radius`."""
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return 0 <= x <= 1 and 0 <= y <= 1 and (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def shade(x, y):
    """Colour and alpha of one point of the design, in unit coordinates."""
    if not rounded_square_contains(x, y, 0.22):
        return None
    d = math.hypot(x - 0.5, y - 0.5)
    if d <= 0.36:
        # Two bars of an equals sign cut out of the coin.
        in_bar_x = 0.32 <= x <= 0.68
        upper = 0.38 <= y <= 0.46
        lower = 0.54 <= y <= 0.62
        if in_bar_x and (upper or lower):
            return DARK
        return ORANGE
    return DARK


def render(size):
    """Rows of (b, g, r, a), top row first."""
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    colour = shade((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    if colour is not None:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 1
            covered = acc[3]
            if covered == 0:
                row.append((0, 0, 0, 0))
            else:
                r, g, b = (round(c / covered) for c in acc[:3])
                row.append((b, g, r, round(255 * covered / (n * n))))
        rows.append(row)
    return rows


def bmp_entry(size):
    rows = render(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes(channel for pixel in row for channel in pixel) for row in reversed(rows))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, pixel in enumerate(row):
            if pixel[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def make_ico():
    entries = [(size, bmp_entry(size)) for size in SIZES]
    directory = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    body = b""
    for size, data in entries:
        dim = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset + len(body))
        body += data
    return directory + body


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "assets" / "tray_icon.ico"
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_bytes(make_ico())
    print(f"wrote {out}")


if __name__ == "__main__":
    main()
