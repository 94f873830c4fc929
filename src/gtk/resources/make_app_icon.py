#!/usr/bin/python3
"""Draws the client's default application icon, a magnifying glass over a blue disc, and
writes it as pictures/app_icon.ico: one 48 x 48 image of 32 bits per pixel in the
classic BMP form of the Windows icon layout. The build stores it in the executable's
resource table (group icon 14/1, icon 3/1). Run it after changing the drawing and commit
the result; it needs nothing beyond Python."""
import math
import pathlib
import struct

SIZE = 48


def coverage(inside, x, y, samples=4):
    """The share of the pixel (x, y) that `inside` covers, for smooth edges."""
    hits = 0
    for i in range(samples):
        for j in range(samples):
            if inside(x + (i + 0.5) / samples, y + (j + 0.5) / samples):
                hits += 1
    return hits / (samples * samples)


def disc(px, py):
    return math.hypot(px - 24, py - 24) <= 22


def lens_ring(px, py):
    d = math.hypot(px - 21, py - 21)
    return 8.5 <= d <= 12.5


def handle(px, py):
    # A thick bar from the lens towards the lower right.
    t = ((px - 29) + (py - 29)) / 2
    off = abs((px - 29) - (py - 29)) / math.sqrt(2)
    return 0 <= t <= 8 and off <= 3


def blend(under, over, alpha):
    return tuple(round(u * (1 - alpha) + o * alpha) for u, o in zip(under, over))


rows = []
for y in range(SIZE):
    row = []
    for x in range(SIZE):
        a = coverage(disc, x, y)
        shade = y / SIZE
        blue = (round(0x42 + (0x15 - 0x42) * shade), round(0xa5 + (0x65 - 0xa5) * shade),
                round(0xf5 + (0xc0 - 0xf5) * shade))
        white = max(coverage(lens_ring, x, y), coverage(handle, x, y))
        r, g, b = blend(blue, (255, 255, 255), white)
        row.append((b, g, r, round(255 * a)))
    rows.append(row)

# BMP: header with the doubled height (image and mask), rows bottom up, then the AND
# mask (all zero: the alpha channel decides), each mask row padded to 4 bytes.
pixels = b"".join(bytes(v for px in row for v in px) for row in reversed(rows))
mask = bytes(((SIZE + 31) // 32) * 4 * SIZE)
info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(pixels) + len(mask),
                   0, 0, 0, 0)
image = info + pixels + mask
icon = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32,
                                                   len(image), 22) + image
out = pathlib.Path(__file__).resolve().parent / "pictures" / "app_icon.ico"
out.write_bytes(icon)
