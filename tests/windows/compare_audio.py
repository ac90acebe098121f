#!/usr/bin/env python3
"""Compares the sample data of two WAV files as 32-bit floats, ignoring header chunks.

Prints the largest difference in units in the last place (float steps) and exits 1 when it
exceeds --max-ulps, or when the formats or lengths differ. WAV writers differ in the chunks
they add (libsndfile writes PEAK), so only fmt and data are read.
"""
import argparse
import struct
import sys


def read_wav(path):
    with open(path, "rb") as f:
        blob = f.read()
    if blob[0:4] != b"RIFF" or blob[8:12] != b"WAVE":
        sys.exit(f"{path}: not a RIFF WAVE file")
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(blob):
        chunk, size = blob[pos:pos + 4], struct.unpack_from("<I", blob, pos + 4)[0]
        body = blob[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            tag, channels, rate = struct.unpack_from("<HHI", body, 0)
            bits = struct.unpack_from("<H", body, 14)[0]
            if tag == 0xFFFE:  # WAVE_FORMAT_EXTENSIBLE: the real tag opens the sub-format GUID
                tag = struct.unpack_from("<H", body, 24)[0]
            fmt = (tag, channels, rate, bits)
        elif chunk == b"data":
            data = body
        pos += 8 + size + (size & 1)
    if fmt is None or data is None:
        sys.exit(f"{path}: no fmt or data chunk")
    if fmt[0] != 3 or fmt[3] != 32:
        sys.exit(f"{path}: not 32-bit float (format tag {fmt[0]}, {fmt[3]} bits)")
    return fmt, data


def ordered(bits):
    # Float bit patterns mapped onto integers that count float steps across zero too.
    return bits if bits < 0x80000000 else 0x80000000 - bits


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("expected")
    parser.add_argument("actual")
    parser.add_argument("--max-ulps", type=int, default=0)
    args = parser.parse_args()
    (fmt_a, data_a), (fmt_b, data_b) = read_wav(args.expected), read_wav(args.actual)
    if fmt_a != fmt_b or len(data_a) != len(data_b):
        print(f"format or length differs: {fmt_a} {len(data_a)} bytes, {fmt_b} {len(data_b)} bytes")
        return 1
    count = len(data_a) // 4
    a = struct.unpack(f"<{count}I", data_a)
    b = struct.unpack(f"<{count}I", data_b)
    worst, differing, first = 0, 0, None
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            step = abs(ordered(x) - ordered(y))
            differing += 1
            first = i if first is None else first
            worst = max(worst, step)
    print(f"{count} samples, {differing} differ, largest difference {worst} float steps"
          + (f", first at sample {first}" if first is not None else ""))
    return 0 if worst <= args.max_ulps else 1


if __name__ == "__main__":
    sys.exit(main())
