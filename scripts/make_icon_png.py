#!/usr/bin/env python3
"""Rasterises the application icon (the same shapes as packaging/icons/pagewright.svg)
into a 48x48 PNG with 4x4 supersampling, using only the standard library."""
import struct
import sys
import zlib

SIZE, SS = 48, 4


def in_round_rect(x, y, x0, y0, w, h, r):
    if not (x0 <= x <= x0 + w and y0 <= y <= y0 + h):
        return False
    cx = min(max(x, x0 + r), x0 + w - r)
    cy = min(max(y, y0 + r), y0 + h - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def near_segment(x, y, a, b, half_width):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx, ay + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= half_width ** 2


def colour_at(x, y):
    if not in_round_rect(x, y, 3, 3, 42, 42, 8):
        return None
    colour = (0x2C, 0x3E, 0x50)
    if y <= 12:
        colour = (0x00, 0x7A, 0xCC)
    strokes = [((19, 20), (11, 28)), ((11, 28), (19, 36)), ((29, 20), (37, 28)), ((37, 28), (29, 36))]
    if any(near_segment(x, y, a, b, 1.75) for a, b in strokes):
        colour = (0xFF, 0xFF, 0xFF)
    if near_segment(x, y, (26, 18), (22, 38), 1.5):
        colour = (0xCE, 0x91, 0x78)
    return colour


def render():
    rows = []
    for py in range(SIZE):
        row = bytearray([0])
        for px in range(SIZE):
            r = g = b = a = 0
            for sy in range(SS):
                for sx in range(SS):
                    c = colour_at(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
                    if c:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            row += bytes([r // a, g // a, b // a, 255 * a // (SS * SS)] if a else [0, 0, 0, 0])
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def main(path):
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(render(), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv[1])
