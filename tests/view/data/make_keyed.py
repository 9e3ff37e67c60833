#!/usr/bin/env python3
"""Writes the test icons of the colour key beside this script: keyed.bmp, 80 x 80 and 24-bit as the
100 % set is stored, and keyed.png, the same at 160 x 160 as the 200 % set is stored (by the artwork
generator's own PNG writer, so it needs PIL: python3-pil).

Blocks (x, y from the top-left, 20 x 20 each at 100 %): (10, 10) magenta, (50, 10) magenta with
green 2 (both keyed), (10, 50) green 3 and (50, 50) red 254 (both drawn). The rest is white-blue
(200, 220, 240).
"""
import os
import struct
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "art"))
from make_art import write_png  # noqa: E402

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
with open(os.path.join(HERE, "keyed.bmp"), "wb") as f:
    f.write(header + info + pixels)

double = Image.new("RGB", (2 * SIZE, 2 * SIZE))
double.putdata([colour(x // 2, y // 2) for y in range(2 * SIZE) for x in range(2 * SIZE)])
write_png(os.path.join(HERE, "keyed.png"), double)
