#!/usr/bin/env python3
"""Writes keyed.bmp: an 80 x 80, 24-bit test icon with blocks at and just beyond the icon colour key.

Blocks (x, y from the top-left, 20 x 20 each): (10, 10) magenta, (50, 10) magenta with green 2
(both keyed), (10, 50) green 3 and (50, 50) red 254 (both drawn). The rest is white-blue (200, 220, 240).
"""
import struct
import sys

SIZE = 80
BLOCKS = [((10, 10), (255, 0, 255)), ((50, 10), (255, 2, 255)),
          ((10, 50), (255, 3, 255)), ((50, 50), (254, 0, 255))]


def colour(x, y):
    for (bx, by), rgb in BLOCKS:
        if bx <= x < bx + 20 and by <= y < by + 20:
            return rgb
    return (200, 220, 240)


rows = []
for y in reversed(range(SIZE)):  # bottom-up
    row = b"".join(struct.pack("BBB", *reversed(colour(x, y))) for x in range(SIZE))
    rows.append(row)
pixels = b"".join(rows)
header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
with open(sys.argv[1] if len(sys.argv) > 1 else "keyed.bmp", "wb") as f:
    f.write(header + info + pixels)
