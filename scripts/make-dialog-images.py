#!/usr/bin/env python3
"""Draws the pictures of the About and version-check dialogs (the program's own artwork) as
RGBA PNG files in ui/images/ and writes them as byte arrays into ui/Dialog_Images.cpp.
Standard library only: run it again after changing a drawing."""
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def png(width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x + 0.5, y + 0.5))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def cover(distance):
    """Anti-aliased coverage of a shape from its signed distance (negative inside)."""
    return max(0.0, min(1.0, 0.5 - distance))


def over(base, colour, alpha):
    r, g, b, a = base
    cr, cg, cb = colour
    out_a = alpha + a * (1 - alpha)
    if out_a <= 0:
        return (0, 0, 0, 0)
    mix = lambda c, d: (c * alpha + d * a * (1 - alpha)) / out_a
    return (mix(cr, r), mix(cg, g), mix(cb, b), out_a)


def segment_distance(px, py, ax, ay, bx, by, radius):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy) - radius


def finish(p):
    r, g, b, a = p
    return bytes((int(r + 0.5), int(g + 0.5), int(b + 0.5), int(a * 255 + 0.5)))


def logo(x, y):
    """A ringed planet over a telescope's arc of stars, 156 x 200."""
    p = (0, 0, 0, 0)
    # Night disc behind everything.
    p = over(p, (22, 30, 62), cover(math.hypot(x - 78, y - 92) - 72))
    for sx, sy, sr in ((40, 50, 2.0), (118, 44, 1.6), (52, 130, 1.4), (124, 120, 2.2),
                       (92, 36, 1.2), (30, 94, 1.5)):
        p = over(p, (250, 246, 220), cover(math.hypot(x - sx, y - sy) - sr))
    # Back half of the ring.
    ring = abs(math.hypot((x - 78) / 1.0, (y - 92) / 0.32) - 58) - 5
    if y < 92:
        p = over(p, (214, 170, 92), cover(ring))
    # The planet with a band.
    body = math.hypot(x - 78, y - 92) - 34
    shade = 0.75 + 0.25 * max(0.0, min(1.0, (110 - x - (y - 60) * 0.6) / 60))
    colour = (224 * shade, 150 * shade, 72 * shade)
    if abs(y - 88) < 5:
        colour = (190 * shade, 110 * shade, 60 * shade)
    p = over(p, colour, cover(body))
    if y >= 92:
        p = over(p, (236, 190, 110), cover(ring))
    # Name plate under the disc.
    p = over(p, (40, 88, 160), cover(max(abs(x - 78) - 60, abs(y - 182) - 12)))
    for i in range(5):
        p = over(p, (240, 240, 250), cover(math.hypot(x - (46 + i * 16), y - 182) - 3.2))
    return finish(p)


def tools(x, y):
    """A gear with a screwdriver and a spanner across it, 200 x 200."""
    p = (0, 0, 0, 0)
    cx, cy = 100, 100
    r = math.hypot(x - cx, y - cy)
    angle = math.atan2(y - cy, x - cx)
    teeth = 10
    tooth = abs(((angle * teeth / (2 * math.pi)) % 1.0) - 0.5) < 0.22
    outer = 78 if tooth else 64
    gear = max(r - outer, 30 - r)
    p = over(p, (110, 118, 130), cover(gear))
    p = over(p, (150, 158, 170), cover(max(r - 56, 36 - r)))
    # Screwdriver: yellow handle, steel shaft, from lower left to upper right.
    p = over(p, (200, 204, 210), cover(segment_distance(x, y, 70, 130, 160, 40, 4)))
    p = over(p, (230, 180, 30), cover(segment_distance(x, y, 30, 170, 72, 128, 11)))
    # Spanner: shaft from upper left to lower right with an open ring at each end.
    shaft = segment_distance(x, y, 52, 52, 148, 148, 8)
    head1 = abs(math.hypot(x - 44, y - 44) - 16) - 7
    head2 = abs(math.hypot(x - 156, y - 156) - 14) - 6
    jaw = (x - 44) + (y - 44) < -10 and abs((x - 44) - (y - 44)) < 12
    spanner = min(shaft, head1 if not jaw else 1.0, head2)
    p = over(p, (70, 96, 140), cover(spanner))
    return finish(p)


def byte_array(name, data):
    lines = [f"extern const unsigned char {name}[] = {{"]
    for i in range(0, len(data), 16):
        lines.append("    " + ", ".join(f"0x{b:02x}" for b in data[i:i + 16]) + ",")
    lines.append("};")
    lines.append(f"extern const size_t {name}_size = sizeof({name});")
    return "\n".join(lines)


def main():
    images = {"about_logo_png": ("about_logo.png", png(156, 200, logo)),
              "version_check_picture_png": ("version_check_picture.png", png(200, 200, tools))}
    parts = ["// The About logo and the version-check picture (ui/images/), compiled in as PNG",
             "// bytes. Written by scripts/make-dialog-images.py.", "",
             '#include "ui/Dialog_Images.h"', ""]
    for name, (file_name, data) in images.items():
        with open(os.path.join(ROOT, "ui", "images", file_name), "wb") as out:
            out.write(data)
        parts.append(byte_array(name, data))
        parts.append("")
    with open(os.path.join(ROOT, "ui", "Dialog_Images.cpp"), "w") as out:
        out.write("\n".join(parts))


if __name__ == "__main__":
    main()
