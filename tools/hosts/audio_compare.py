#!/usr/bin/env python3
"""Compares what a host rendered with what vst2host rendered, sample for sample.

    audio_compare.py compare A.wav B.wav [--skip-a N] [--skip-b N] [--frames N]
    audio_compare.py pad IN.wav OUT.wav --frames N      (N silent frames before IN)
    audio_compare.py info FILE.wav

Reads RIFF WAV files in 16, 24 or 32-bit PCM or 32 or 64-bit float, with or without the
extensible header or extra chunks (broadcast WAV). Prints one "key: value" line per figure;
compare exits 0 when the compared frames are bit-identical and 1 when they are not.
Plain Python, so it runs on any machine that has python3 and nothing else.
"""
import argparse
import array
import math
import struct
import sys


class Audio:
    def __init__(self, rate, channels, frames, samples, description):
        self.rate = rate
        self.channels = channels
        self.frames = frames
        self.samples = samples  # interleaved floats
        self.description = description


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a RIFF WAV file")
    pos = 12
    fmt = None
    payload = None
    while pos + 8 <= len(data):
        chunk_id = data[pos:pos + 4]
        size = struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk_id == b"fmt ":
            fmt = body
        elif chunk_id == b"data":
            payload = body
        pos += 8 + size + (size & 1)
    if fmt is None or payload is None:
        sys.exit(f"{path}: no fmt or data chunk")
    tag, channels, rate = struct.unpack_from("<HHI", fmt, 0)
    bits = struct.unpack_from("<H", fmt, 14)[0]
    if tag == 0xFFFE:
        tag = struct.unpack_from("<H", fmt, 24)[0]
    width = bits // 8
    count = len(payload) // width
    if tag == 3 and bits == 32:
        samples = array.array("f", payload[:count * 4])
        kind = "32-bit float"
    elif tag == 3 and bits == 64:
        samples = array.array("d", payload[:count * 8])
        kind = "64-bit float"
    elif tag == 1 and bits in (16, 24, 32):
        scale = float(1 << (bits - 1))
        if bits == 16:
            ints = array.array("h", payload[:count * 2])
        elif bits == 32:
            ints = array.array("i", payload[:count * 4])
        else:
            ints = [int.from_bytes(payload[i:i + 3], "little", signed=True) for i in range(0, count * 3, 3)]
        samples = array.array("d", (v / scale for v in ints))
        kind = f"{bits}-bit PCM"
    else:
        sys.exit(f"{path}: unsupported sample format (tag {tag}, {bits} bits)")
    if sys.byteorder != "little":
        samples.byteswap()
    frames = count // channels
    return Audio(rate, channels, frames, samples, f"{kind}, {channels} ch, {rate} Hz, {frames} frames")


def write_float_wav(path, audio):
    payload = array.array("f", audio.samples).tobytes()
    fmt = struct.pack("<HHIIHH", 3, audio.channels, audio.rate, audio.rate * audio.channels * 4, audio.channels * 4, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(payload)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(payload)) + payload)


def db(value):
    return "-inf" if value <= 0 else f"{20 * math.log10(value):.1f}"


def peak(samples):
    return max((abs(s) for s in samples), default=0.0)


def compare(args):
    a, b = read_wav(args.a), read_wav(args.b)
    print(f"a: {args.a}: {a.description}")
    print(f"b: {args.b}: {b.description}")
    if a.channels != b.channels:
        print("identical: no (channel counts differ)")
        return 1
    ch = a.channels
    frames = min(a.frames - args.skip_a, b.frames - args.skip_b)
    if args.frames is not None:
        frames = min(frames, args.frames)
    sa = a.samples[args.skip_a * ch:(args.skip_a + frames) * ch]
    sb = b.samples[args.skip_b * ch:(args.skip_b + frames) * ch]
    differing = 0
    first = None
    worst = 0.0
    error_energy = 0.0
    for i, (x, y) in enumerate(zip(sa, sb)):
        if x != y:
            differing += 1
            if first is None:
                first = i // ch
            d = abs(x - y)
            worst = max(worst, d)
            error_energy += d * d
    level = peak(sa)
    print(f"compared: {frames} frames (a from {args.skip_a}, b from {args.skip_b})")
    print(f"peak a: {peak(sa):.6g} ({db(peak(sa))} dBFS), peak b: {peak(sb):.6g} ({db(peak(sb))} dBFS)")
    print(f"differing samples: {differing} of {len(sa)}")
    if differing:
        rms = math.sqrt(error_energy / len(sa))
        print(f"first differing frame: {first}")
        print(f"largest difference: {worst:.6g} ({db(worst)} dBFS; {db(worst / level) if level else '-inf'} dB below a's peak)")
        print(f"difference rms: {rms:.6g} ({db(rms)} dBFS)")
    if a.frames != b.frames:
        print(f"lengths: a {a.frames} frames, b {b.frames} frames")
    print(f"identical: {'yes' if differing == 0 else 'no'}")
    return 0 if differing == 0 else 1


def pad(args):
    audio = read_wav(args.input)
    silence = array.array("f", bytes(4 * args.frames * audio.channels))
    padded = Audio(audio.rate, audio.channels, audio.frames + args.frames, silence + array.array("f", audio.samples), "")
    write_float_wav(args.output, padded)
    return 0


def info(args):
    audio = read_wav(args.file)
    print(f"{args.file}: {audio.description}, peak {db(peak(audio.samples))} dBFS")
    if audio.channels == 2:
        same = all(audio.samples[i] == audio.samples[i + 1] for i in range(0, len(audio.samples), 2))
        print(f"channels equal: {'yes' if same else 'no'}")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    c = sub.add_parser("compare")
    c.add_argument("a")
    c.add_argument("b")
    c.add_argument("--skip-a", type=int, default=0)
    c.add_argument("--skip-b", type=int, default=0)
    c.add_argument("--frames", type=int)
    p = sub.add_parser("pad")
    p.add_argument("input")
    p.add_argument("output")
    p.add_argument("--frames", type=int, required=True)
    i = sub.add_parser("info")
    i.add_argument("file")
    args = parser.parse_args()
    return {"compare": compare, "pad": pad, "info": info}[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
