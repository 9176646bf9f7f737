#!/usr/bin/env python3
"""Draws the command and category icons of the Tools, Windows and Network
plug-ins (and of Duplicate and Relocate) in the flat style of the File
group's icons: a coloured shape with a white sign, pixel-sharp, 32 x 32
for the large icon ("il_", "icl_") and 16 x 16 for the small one ("is_",
"ics_"), written as 32-bit ICO files beside each plug-in (the category
icons in the group folder). Run it again after changing a drawing:

    scripts/draw-icons.py            (writes the files that are missing)
    scripts/draw-icons.py --force    (draws them all anew)

Every shape is given on a 32-unit grid; each pixel takes a colour when
more than half of it is covered, so both sizes come from one drawing.
"""
import math
import os
import struct
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
WHITE = (255, 255, 255)
CLEAR = None

# ---------------------------------------------------------------- shapes
# A shape is a function (x, y) -> bool on the 32-unit grid.


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, w):
    return lambda x, y: (r - w) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def poly(*pts):
    def inside(x, y):
        n, hit = len(pts), False
        for i in range(n):
            (ax, ay), (bx, by) = pts[i], pts[(i + 1) % n]
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                hit = not hit
        return hit
    return inside


def line(x0, y0, x1, y1, w=3):
    def inside(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = 0 if dx == dy == 0 else max(0, min(1, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return (x - x0 - t * dx) ** 2 + (y - y0 - t * dy) ** 2 <= (w / 2) ** 2
    return inside


def lines(*segments, w=3):
    parts = [line(*s, w=w) for s in segments]
    return lambda x, y: any(p(x, y) for p in parts)


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


def arc(cx, cy, r, a0, a1, w=3):
    """A stroke along the circle from angle a0 to a1 (degrees, 0 = east, counter-clockwise)."""
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > w / 2:
            return False
        a = math.degrees(math.atan2(cy - y, x - cx)) % 360
        lo, hi = a0 % 360, a1 % 360
        return lo <= a <= hi if lo <= hi else a >= lo or a <= hi
    return inside


# ---------------------------------------------------------------- bases
# The shape a group gives its commands; the sign goes in the middle.

PAGE = poly((7, 4), (21, 4), (26, 9), (26, 29), (7, 29))
FOLDER = union(rect(3, 6, 15, 9), rect(3, 9, 30, 29))
TILE = rounded(3, 3, 29, 29, 4)
DISC = disc(16, 16, 13.5)
WINDOW = union(rect(3, 5, 29, 28))
WINDOW_BAR = rect(5, 9, 27, 11)


def arrow(x, y0, y1, head=5, w=3):
    """A vertical arrow from y0 to y1 (the head at y1)."""
    d = 1 if y1 > y0 else -1
    return union(line(x, y0, x, y1 - d * 2, w),
                 poly((x - head, y1 - d * head), (x + head + 0.01, y1 - d * head), (x, y1 + d)))


def harrow(y, x0, x1, head=5, w=3):
    d = 1 if x1 > x0 else -1
    return union(line(x0, y, x1 - d * 2, y, w),
                 poly((x1 - d * head, y - head), (x1 - d * head, y + head + 0.01), (x1 + d, y)))


def envelope(x0, y0, x1, y1, w=2.5):
    return union(lines((x0, y0, x1, y0), (x1, y0, x1, y1), (x1, y1, x0, y1), (x0, y1, x0, y0), w=w),
                 lines((x0, y0, (x0 + x1) / 2, (y0 + y1) / 2 + 1), ((x0 + x1) / 2, (y0 + y1) / 2 + 1, x1, y0), w=w))


def drive(y0, y1):
    """A drive: a flat box with its light."""
    return minus(rounded(7, y0, 25, y1, 2), disc(21, (y0 + y1) / 2, 1.6))


# ---------------------------------------------------------------- icons
# name: (base, colour, sign); the sign is white on the base.

TOOLS, NETWORK, WINDOWS = "tools", "network", "windows"

ICONS = {
    # File group, drawn like its other commands
    "file/Duplicate/duplicate": (PAGE, (40, 140, 150),
                                 union(lines((10, 13, 18, 13), (18, 13, 18, 22), (18, 22, 10, 22), (10, 22, 10, 13), w=2.5),
                                       lines((14, 17, 23, 17), (23, 17, 23, 26), (23, 26, 14, 26), (14, 26, 14, 17), w=2.5))),
    "file/Relocate/relocate": (PAGE, (70, 90, 180), harrow(18, 9, 24, head=5)),
    # Tools
    "tools/AssignValue/assignvalue": (TILE, (60, 140, 70), lines((9, 12, 23, 12), (9, 20, 23, 20), w=3.5)),
    "tools/WindowPilot/windowpilot": (TILE, (90, 90, 160),
                                      union(*[rect(x, y, x + 4, y + 4) for y in (9, 15) for x in (7, 12, 17, 22)],
                                            rect(10, 21, 23, 25))),
    "tools/PackArchive/packarchive": (TILE, (150, 100, 45),
                                      union(minus(rect(7, 15, 25, 26), rect(10, 18, 22, 23)), arrow(16, 4, 15, head=4))),
    "tools/UnpackArchive/unpackarchive": (TILE, (170, 120, 40),
                                          union(minus(rect(7, 15, 25, 26), rect(10, 18, 22, 23)), arrow(16, 14, 4, head=4))),
    "tools/MarkupCase/markupcase": (TILE, (140, 60, 140),
                                    lines((13, 9, 7, 16), (7, 16, 13, 23), (19, 9, 25, 16), (25, 16, 19, 23), w=3)),
    "tools/JournalSift/journalsift": (TILE, (30, 130, 120), poly((7, 8), (25, 8), (18, 16), (18, 25), (14, 23), (14, 16))),
    "tools/CmdLaunch/shell": (TILE, (55, 55, 65), union(lines((8, 10, 14, 16), (14, 16, 8, 22), w=3), rect(16, 21, 24, 24))),
    "tools/ProcessStart/processstart": (TILE, (50, 150, 60), poly((11, 8), (24, 16), (11, 24))),
    "tools/Sleep/sleep": (TILE, (40, 60, 130),
                          union(poly((9, 7), (23, 7), (16, 16)), poly((16, 16), (23, 25), (9, 25)), rect(8, 6, 24, 8), rect(8, 24, 24, 26))),
    "tools/JournalNote/JournalNote": (TILE, (120, 120, 40),
                                      union(rect(7, 8, 25, 10), rect(7, 13, 25, 15), rect(7, 18, 18, 20),
                                            line(17, 25, 25, 17, w=3), poly((14, 27), (15, 23), (18, 26)))),
    "tools/DisplayIdle/displayidle": (WINDOW, (70, 80, 110),
                                      union(WINDOW_BAR, minus(disc(15, 19, 6), disc(18, 17, 5)))),
    # Network
    "network/RemoteFetch/remotefetch": (DISC, (40, 100, 170), union(arrow(16, 6, 21), rect(9, 23, 23, 25))),
    "network/RemotePut/remoteput": (DISC, (40, 130, 170), union(arrow(16, 21, 6), rect(9, 23, 23, 25))),
    "network/RemoteCatalog/remotecatalog": (DISC, (60, 90, 140),
                                            union(rect(9, 9, 12, 12), rect(14, 9, 23, 12), rect(9, 15, 12, 18),
                                                  rect(14, 15, 23, 18), rect(9, 21, 12, 24), rect(14, 21, 23, 24))),
    "network/RemoteErase/remoteerase": (DISC, (160, 60, 60), lines((10, 10, 22, 22), (22, 10, 10, 22), w=3.5)),
    "network/LetterSend/lettersend": (DISC, (200, 120, 30), union(envelope(7, 11, 20, 21), harrow(16, 19, 26, head=4))),
    "network/ClientPost/clientpost": (DISC, (190, 90, 40), envelope(8, 10, 24, 22)),
    "network/ClientInbox/clientinbox": (DISC, (170, 110, 50),
                                        union(lines((7, 17, 7, 24), (7, 24, 25, 24), (25, 24, 25, 17), w=3),
                                              lines((7, 17, 12, 17), (12, 17, 14, 20), (14, 20, 18, 20), (18, 20, 20, 17), (20, 17, 25, 17), w=2.5),
                                              arrow(16, 5, 15, head=4))),
    "network/ClockFetch/clockfetch": (DISC, (50, 140, 90), union(ring(16, 16, 10, 2.5), lines((16, 16, 16, 9), (16, 16, 21, 18), w=2.5))),
    "network/ShareMount/sharemount": (DISC, (80, 110, 130), union(drive(17, 24), arrow(16, 5, 14, head=4))),
    "network/ShareUnmount/shareunmount": (DISC, (110, 100, 120), union(drive(17, 24), arrow(16, 14, 5, head=4))),
    "network/LinkVisit/linkvisit": (DISC, (110, 70, 160),
                                    union(minus(rounded(6, 13, 17, 20, 3.5), rounded(8.5, 15.5, 14.5, 17.5, 1)),
                                          minus(rounded(15, 13, 26, 20, 3.5), rounded(17.5, 15.5, 23.5, 17.5, 1)))),
}

# Category icons: the group's shape in grey with the group's sign.
CATEGORIES = {
    "tools/tools": (TILE, (110, 110, 120), union(line(9, 23, 19, 13, w=4), minus(disc(21, 11, 6), union(disc(24, 8, 3), rect(22, 2, 30, 9))))),
    "tools/windows": (WINDOW, (110, 110, 120), union(WINDOW_BAR, rect(8, 14, 15, 21), rect(17, 14, 24, 24))),
    "network/network": (DISC, (110, 110, 120),
                        union(ring(16, 16, 9.5, 2.5), line(7, 16, 25, 16, w=2.5),
                              lambda x, y: abs(math.hypot((x - 16) * 2.2, y - 16) - 9) <= 1.3)),
}


def render(base, colour, sign, size):
    scale = 32 / size
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            def covered(shape):
                n = sum(shape((px + (i + 0.5) / 4) * scale, (py + (j + 0.5) / 4) * scale)
                        for i in range(4) for j in range(4))
                return n > 8
            if covered(sign) and covered(base):
                row.append(WHITE)
            elif covered(base):
                row.append(colour)
            else:
                row.append(CLEAR)
        pixels.append(row)
    return pixels


def ico(pixels):
    size = len(pixels)
    xor = b""
    mask = b""
    for row in reversed(pixels):
        bits = 0
        line_mask = bytearray((size + 31) // 32 * 4)
        for x, p in enumerate(row):
            if p is None:
                xor += b"\0\0\0\0"
                line_mask[x // 8] |= 0x80 >> (x % 8)
            else:
                xor += bytes((p[2], p[1], p[0], 255))
        mask += bytes(line_mask)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + xor + mask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 22) + image


def write(path, pixels, force):
    if os.path.exists(path) and not force:
        return
    with open(path, "wb") as f:
        f.write(ico(pixels))
    print("wrote", os.path.relpath(path, ROOT))


def main():
    force = "--force" in sys.argv[1:]
    plugins = os.path.join(ROOT, "plugins")
    for key, (base, colour, sign) in ICONS.items():
        folder, name = os.path.split(key)
        for prefix, size in (("il_", 32), ("is_", 16)):
            write(os.path.join(plugins, folder, prefix + name + ".ico"), render(base, colour, sign, size), force)
    for key, (base, colour, sign) in CATEGORIES.items():
        folder, name = os.path.split(key)
        for prefix, size in (("icl_", 32), ("ics_", 16)):
            write(os.path.join(plugins, folder, prefix + name + ".ico"), render(base, colour, sign, size), force)


if __name__ == "__main__":
    main()
