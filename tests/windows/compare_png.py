#!/usr/bin/env python3
"""Compares two 8-bit RGB or RGBA PNG files pixel for pixel (colour channels only).

Prints the size and the number and bounding box of differing pixels; exits 1 when any
pixel differs, or the sizes do, unless they fall inside an --allow X0,Y0,X1,Y1 rectangle
(inclusive; may be given several times). Needs only the standard library.
"""
import argparse
import struct
import sys
import zlib


def read_png(path):
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(blob):
        length, kind = struct.unpack_from(">I4s", blob, pos)
        body = blob[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        sys.exit(f"{path}: only 8-bit RGB/RGBA PNGs without interlacing are read here")
    channels = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(idat), width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up, corner = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("expected")
    parser.add_argument("actual")
    parser.add_argument("--allow", action="append", default=[], help="X0,Y0,X1,Y1 where differences are expected")
    args = parser.parse_args()
    allowed = [tuple(int(v) for v in a.split(",")) for a in args.allow]
    (wa, ha, a), (wb, hb, b) = read_png(args.expected), read_png(args.actual)
    if (wa, ha) != (wb, hb):
        print(f"sizes differ: {wa}x{ha} and {wb}x{hb}")
        return 1
    differing = [(x, y) for y in range(ha) for x in range(wa) if a[y][x] != b[y][x]]
    outside = [(x, y) for x, y in differing
               if not any(x0 <= x <= x1 and y0 <= y <= y1 for x0, y0, x1, y1 in allowed)]
    box = ""
    if differing:
        xs, ys = [p[0] for p in differing], [p[1] for p in differing]
        box = f", within ({min(xs)},{min(ys)})-({max(xs)},{max(ys)})"
    print(f"{wa}x{ha}: {len(differing)} pixels differ{box}"
          + (f", {len(outside)} outside the allowed areas" if allowed else ""))
    return 1 if outside else 0


if __name__ == "__main__":
    sys.exit(main())
