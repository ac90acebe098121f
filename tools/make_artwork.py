#!/usr/bin/python3
"""Draws the editor's two bitmaps: resources/background.bmp and resources/knob_strip.bmp.

Run with Debian's interpreter (python3-pil and fonts-liberation installed):
    /usr/bin/python3 tools/make_artwork.py [--out DIR]
The output is byte-for-byte the same on every run, so the committed files can be checked
against a fresh run (tests/resources does that).

Both files are 8-bit, 256-colour, uncompressed, bottom-up Windows bitmaps, the form the
Windows resource compiler takes and the editor's bitmap loader reads on every platform.
"""

import argparse
import math
import os
import struct
import sys

from PIL import Image, ImageDraw, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/liberation"
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)

# ---------------------------------------------------------------------------------------
# Editor geometry. Boxes are (x0, y0, x1, y1) with both ends included; knob rectangles are
# the editor's (left, top, right, bottom) with right and bottom excluded.

WIDTH, HEIGHT = 312, 192
BANNER_ROWS = (0, 21)
FOOTER_ROWS = (177, 188)
LEFT_PANEL = (4, 28, 112, 171)
MENU_BOX = (8, 48, 108, 64)
DISPLAY_BOXES = [
    (34, 142, 82, 158),                                              # GrainSize
    (124, 80, 171, 96), (183, 80, 231, 96), (251, 80, 299, 96),      # Coarse, FB, Dry/Wet
    (124, 155, 171, 171), (183, 155, 231, 171), (251, 155, 299, 171),  # Fine, Voices, Stereo
]
LABELS = [  # text, box; the upper row's boxes are taller to leave room for descenders
    ("Window:", (8, 33, 77, 43)),
    ("GrainSize", (11, 92, 103, 102)),
    ("Coarse", (117, 28, 177, 42)),
    ("FB", (197, 28, 216, 42)),
    ("Dry/Wet", (236, 28, 308, 42)),
    ("Fine", (129, 105, 168, 115)),
    ("Voices", (176, 105, 236, 115)),
    ("Stereo", (245, 105, 305, 115)),
]
KNOB_RECTS = [
    (192, 120, 224, 152), (42, 107, 74, 139), (132, 44, 164, 76), (132, 120, 164, 152),
    (192, 44, 224, 76), (260, 44, 292, 76), (260, 120, 292, 152),
]

# Knob strip: 101 frames of 32 x 32, the pointer turning clockwise from 135 degrees left
# of straight up in steps of 2.7 degrees.
KNOB_SIZE = 32
KNOB_FRAMES = 101
KNOB_FIRST_ANGLE = -135.0
KNOB_STEP_ANGLE = 2.7
DISC_RADIUS = 15.0       # pixels whose area the disc touches are knob, all others white
SKIRT_RADIUS = 10.8      # the knurled skirt lies outside this, the cap inside
CAP_RADIUS = 9.6         # the cap's bevel lies between this and the skirt
POINTER_START, POINTER_END, POINTER_HALF_WIDTH = 2.0, 13.0, 1.0
SUPERSAMPLE = 4          # samples per pixel along each axis


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c0, c1, t):
    return tuple(lerp(a, b, t) for a, b in zip(c0, c1))


def clamp_byte(v):
    return max(0, min(255, int(round(v))))


# ---------------------------------------------------------------------------------------
# Palette and file writing

class Palette:
    """A fixed set of neutral greys plus colours chosen by median cut from the picture's
    own tints. Greys are matched exactly, so outlines stay pure black and the transparent
    white is never produced by accident."""

    def __init__(self, greys, tints):
        self.entries = [(g, g, g) for g in greys] + list(tints)
        assert len(self.entries) <= 256
        self.entries += [BLACK] * (256 - len(self.entries))
        self.grey_levels = sorted(greys)
        self.grey_index = {g: i for i, g in enumerate(greys)}
        self.tint_base = len(greys)
        self.used = len(greys) + len(tints)
        self.cache = {}

    def nearest_grey(self, level, allow_white):
        best = None
        for g in self.grey_levels:
            if g == 255 and not allow_white:
                continue
            if best is None or abs(g - level) < abs(best - level):
                best = g
        return self.grey_index[best]

    def index(self, rgb, allow_white=True):
        key = (rgb, allow_white)
        if key in self.cache:
            return self.cache[key]
        r, g, b = rgb
        if r == g == b:
            found = self.nearest_grey(r, allow_white)
        else:
            found, best = 0, None
            for i, (pr, pg, pb) in enumerate(self.entries[:self.used]):
                if (pr, pg, pb) == WHITE and not allow_white:
                    continue
                # Weighted distance: the eye is most sensitive to green, least to blue.
                d = 3 * (r - pr) ** 2 + 4 * (g - pg) ** 2 + 2 * (b - pb) ** 2
                if best is None or d < best:
                    found, best = i, d
        self.cache[key] = found
        return found

    @classmethod
    def build(cls, greys, pixels, tint_slots):
        tinted = {}
        for p in pixels:
            if not p[0] == p[1] == p[2]:
                tinted[p] = tinted.get(p, 0) + 1
        tints = median_cut(tinted, tint_slots)
        return cls(greys, tints)


def median_cut(counts, slots):
    """Splits the colour set into at most `slots` boxes, always the box with the largest
    spread times population, at its weighted median; each box gives its weighted mean."""
    if not counts or slots <= 0:
        return []
    boxes = [sorted(counts.items())]

    def score(box):
        spread = max(max(c[0][k] for c in box) - min(c[0][k] for c in box) for k in range(3))
        return spread * sum(n for _, n in box) if len(box) > 1 else -1

    while len(boxes) < slots:
        scores = [score(b) for b in boxes]
        worst = max(range(len(boxes)), key=lambda i: (scores[i], -i))
        if scores[worst] <= 0:
            break
        box = boxes.pop(worst)
        axis = max(range(3), key=lambda k: (max(c[0][k] for c in box) - min(c[0][k] for c in box), -k))
        box.sort(key=lambda c: (c[0][axis], c[0]))
        total, run, cut = sum(n for _, n in box), 0, 1
        for i, (_, n) in enumerate(box):
            run += n
            if run * 2 >= total:
                cut = min(max(i + 1, 1), len(box) - 1)
                break
        boxes[worst:worst] = [box[:cut], box[cut:]]
    result = []
    for box in boxes:
        total = sum(n for _, n in box)
        result.append(tuple(clamp_byte(sum(c[k] * n for c, n in box) / total) for k in range(3)))
    return result


def write_bmp(path, width, height, palette, indices):
    """8 bits per pixel, BI_RGB, bottom-up rows, 256 palette entries."""
    stride = (width + 3) & ~3
    image_size = stride * height
    offset = 14 + 40 + 256 * 4
    data = bytearray()
    data += struct.pack("<2sIHHI", b"BM", offset + image_size, 0, 0, offset)
    data += struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, image_size, 2835, 2835, 256, 0)
    for r, g, b in palette.entries:
        data += bytes((b, g, r, 0))
    for y in range(height - 1, -1, -1):
        row = indices[y * width:(y + 1) * width]
        data += bytes(row) + bytes(stride - width)
    with open(path, "wb") as f:
        f.write(data)


# ---------------------------------------------------------------------------------------
# Knob strip

def knob_surface(x, y, angle):
    """Colour of the knob's top at (x, y) from its centre (y downwards) with the knob turned
    `angle` degrees clockwise from straight up. Light comes from the upper left, so the
    sheen stays put while the ridges and the tick turn."""
    r = math.hypot(x, y)
    theta = math.atan2(x, -y)                      # clockwise from straight up
    light = (-x * 0.6 - y * 0.8) / max(r, 1e-9)    # cosine to the light direction
    rot = math.radians(angle)

    if r > SKIRT_RADIUS:
        # Knurled charcoal skirt, darker towards its rim and on the side away from the light.
        ridge = math.cos(20 * (theta - rot))
        return 122 + 26 * light + 8 * ridge - 12 * max(0.0, r - 13.8)
    if r > CAP_RADIUS:
        # The cap's bevel: lit on the upper left, shaded on the lower right.
        return 150 + 70 * light
    # Spun-metal cap: a gentle dome with the machining's sheen across it.
    dome = 1.0 - (r / CAP_RADIUS) ** 2
    sheen = math.cos(theta - math.radians(-45)) ** 2
    sheen = sheen ** 6
    return 178 + 14 * dome + 18 * light * (1 - dome) + 26 * sheen


def capsule_cover(x, y, angle, start, end, half_width):
    """Share of the pixel around (x, y) covered by a line with round ends from radius
    `start` to `end` along the pointer's direction: a one-pixel ramp across its edge."""
    a = math.radians(angle)
    dx, dy = math.sin(a), -math.cos(a)
    along = min(max(x * dx + y * dy, start), end)
    distance = math.hypot(x - along * dx, y - along * dy)
    return min(max(half_width + 0.5 - distance, 0.0), 1.0)


def draw_knob_frame(angle, edge_grey):
    """Returns 32 x 32 grey levels; None marks the transparent pixels outside the disc."""
    half = KNOB_SIZE / 2
    n = SUPERSAMPLE
    out = []
    for py in range(KNOB_SIZE):
        for px in range(KNOB_SIZE):
            total, hits = 0.0, 0
            for sy in range(n):
                for sx in range(n):
                    x = px + (sx + 0.5) / n - half
                    y = py + (sy + 0.5) / n - half
                    if math.hypot(x, y) <= DISC_RADIUS:
                        total += knob_surface(x, y, angle)
                        hits += 1
            if hits == 0:
                out.append(None)
                continue
            cx, cy = px + 0.5 - half, py + 0.5 - half
            body = total / hits
            body = lerp(body, 0.0, capsule_cover(cx, cy, angle, POINTER_START, POINTER_END, POINTER_HALF_WIDTH))
            # Partly covered rim pixels blend into the panel grey the knob sits on.
            out.append(clamp_byte(lerp(edge_grey, body, hits / (n * n))))
    return out


def make_knob_strip():
    frames = [draw_knob_frame(KNOB_FIRST_ANGLE + KNOB_STEP_ANGLE * k, 200) for k in range(KNOB_FRAMES)]
    greys = list(range(0, 256))
    palette = Palette(greys, [])
    indices = []
    for frame in frames:
        for c in frame:
            indices.append(palette.index(WHITE) if c is None else palette.index((c, c, c), allow_white=False))
    return palette, indices


# ---------------------------------------------------------------------------------------
# Background

def font(name, size):
    return ImageFont.truetype(os.path.join(FONT_DIR, name), size, layout_engine=ImageFont.Layout.BASIC)


def text_ink_box(draw, text, fnt):
    return draw.textbbox((0, 0), text, font=fnt)


def draw_centred(draw, text, fnt, box, fill, baseline=None):
    """Centres the text's ink horizontally in the inclusive box; vertically either centred
    or with its baseline on the given row."""
    x0, y0, x1, y1 = box
    l, t, r, b = text_ink_box(draw, text, fnt)
    x = x0 + ((x1 - x0 + 1) - (r - l)) // 2 - l
    if baseline is None:
        y = y0 + ((y1 - y0 + 1) - (b - t)) // 2 - t
    else:
        y = baseline - fnt.getmetrics()[0] + 1
    draw.text((x, y), text, font=fnt, fill=fill)
    ink = draw.textbbox((x, y), text, font=fnt)
    assert x0 <= ink[0] and ink[2] - 1 <= x1 and y0 <= ink[1] and ink[3] - 1 <= y1, (text, ink, box)


def panel_grey(y):
    """The light grey face, a little lighter at the top, as if lit from above."""
    t = (y - 22) / (176 - 22)
    return lerp(212, 192, min(max(t, 0.0), 1.0))


def make_background():
    img = Image.new("RGB", (WIDTH, HEIGHT))
    px = img.load()
    for y in range(HEIGHT):
        v = clamp_byte(panel_grey(y))
        for x in range(WIDTH):
            px[x, y] = (v, v, v)
    draw = ImageDraw.Draw(img)

    # Title banner.
    top, bottom = BANNER_ROWS
    for y in range(top, bottom + 1):
        t = (y - top) / (bottom - top)
        c = tuple(clamp_byte(v) for v in mix((58, 66, 80), (30, 34, 42), t))
        draw.line([(0, y), (WIDTH - 1, y)], fill=c)
    draw.line([(0, bottom), (WIDTH - 1, bottom)], fill=(214, 140, 48))
    title = font("LiberationSans-Bold.ttf", 19)
    draw.text((8, 0), "Veltrana", font=title, fill=(240, 242, 245))
    sub = font("LiberationSans-Regular.ttf", 9)
    draw.text((210, 6), "STEREO PITCH SHIFTER", font=sub, fill=(214, 160, 90))

    # Footer.
    top, bottom = FOOTER_ROWS
    for y in range(top, bottom + 1):
        t = (y - top) / (bottom - top)
        c = tuple(clamp_byte(v) for v in mix((50, 56, 66), (34, 38, 46), t))
        draw.line([(0, y), (WIDTH - 1, y)], fill=c)
    small = font("LiberationSans-Bold.ttf", 9)
    draw.text((8, top + 1), "Kelvaro", font=small, fill=(225, 228, 232))

    # Outlines.
    draw.rectangle(LEFT_PANEL, outline=BLACK)
    draw.rectangle(MENU_BOX, outline=BLACK, fill=(24, 24, 24))
    for box in DISPLAY_BOXES:
        draw.rectangle(box, outline=BLACK, fill=(24, 24, 24))

    label = font("LiberationSans-Bold.ttf", 14)
    for text, box in LABELS:
        draw_centred(draw, text, label, box, BLACK)

    pixels = [px[x, y] for y in range(HEIGHT) for x in range(WIDTH)]
    greys = list(range(0, 256, 2)) + [255]
    palette = Palette.build(greys, pixels, 256 - len(greys))
    indices = [palette.index(p) for p in pixels]
    return palette, indices


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--out", default=os.path.join(here, "..", "resources"))
    args = parser.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)

    palette, indices = make_background()
    write_bmp(os.path.join(args.out, "background.bmp"), WIDTH, HEIGHT, palette, indices)
    palette, indices = make_knob_strip()
    write_bmp(os.path.join(args.out, "knob_strip.bmp"), KNOB_SIZE, KNOB_SIZE * KNOB_FRAMES, palette, indices)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
