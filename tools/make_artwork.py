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
    """Grey level of the knob's top at (x, y) from its centre (y downwards) with the knob
    turned `angle` degrees clockwise from straight up. Light comes from the upper left, so
    the shading and the sheen stay put while the skirt's ridges turn with the knob."""
    r = math.hypot(x, y)
    theta = math.atan2(x, -y)                      # clockwise from straight up
    light = (-x * 0.6 - y * 0.8) / max(r, 1e-9)    # cosine to the light direction
    rot = math.radians(angle)

    if r > SKIRT_RADIUS:
        # Knurled skirt, darker towards its rim and on the side away from the light.
        ridge = math.cos(24 * (theta - rot))
        return 114 + 30 * light + 7 * ridge - 30 * max(0.0, r - 14.0)
    if r > CAP_RADIUS:
        # The cap's bevel: lit on the upper left, shaded on the lower right.
        return 150 + 70 * light
    # Spun-metal cap: a gentle dome with the machining's sheen across it.
    dome = 1.0 - (r / CAP_RADIUS) ** 2
    sheen = math.cos(theta + math.radians(45)) ** 12   # both ends of the upper-left diagonal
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
    # The rim blends into the face's grey around the knob rows (about 198 to 213).
    frames = [draw_knob_frame(KNOB_FIRST_ANGLE + KNOB_STEP_ANGLE * k, 205) for k in range(KNOB_FRAMES)]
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


def draw_labels(draw, labels, fnt):
    """Centres each label's ink horizontally in its inclusive box. Labels whose boxes share
    their rows share one baseline, placed so that the row's tallest letters and deepest
    descenders sit in the middle of the box."""
    rows = {}
    for text, box in labels:
        rows.setdefault((box[1], box[3]), []).append(draw.textbbox((0, 0), text, font=fnt, anchor="ls"))
    for text, (x0, y0, x1, y1) in labels:
        ascent = max(-ink[1] for ink in rows[(y0, y1)])
        descent = max(ink[3] for ink in rows[(y0, y1)])
        baseline = y0 + ((y1 - y0 + 1) - (ascent + descent)) // 2 + ascent
        l, _, r, _ = draw.textbbox((0, 0), text, font=fnt, anchor="ls")
        x = x0 + ((x1 - x0 + 1) - (r - l)) // 2 - l
        draw.text((x, baseline), text, font=fnt, fill=BLACK, anchor="ls")
        ink = draw.textbbox((x, baseline), text, font=fnt, anchor="ls")
        assert x0 <= ink[0] and ink[2] - 1 <= x1 and y0 <= ink[1] and ink[3] - 1 <= y1, (text, ink)


def panel_grey(y):
    """The light grey face, a little lighter at the top, as if lit from above."""
    t = (y - 22) / (176 - 22)
    return lerp(216, 194, min(max(t, 0.0), 1.0))


def shade(y, offset):
    """The face's grey at row y, lightened or darkened by `offset` levels."""
    v = clamp_byte(panel_grey(y) + offset)
    return (v, v, v)


def vertical_gradient(draw, rows, top_colour, bottom_colour):
    top, bottom = rows
    for y in range(top, bottom + 1):
        t = (y - top) / max(bottom - top, 1)
        draw.line([(0, y), (WIDTH - 1, y)], fill=tuple(clamp_byte(v) for v in mix(top_colour, bottom_colour, t)))


def spaced_text(draw, xy, text, fnt, fill, spacing):
    """Text with extra room between the letters, for the small capitals of the banner."""
    x, y = xy
    for ch in text:
        draw.text((x, y), ch, font=fnt, fill=fill)
        x += fnt.getlength(ch) + spacing
    return x


def spaced_width(text, fnt, spacing):
    return sum(fnt.getlength(ch) for ch in text) + spacing * (len(text) - 1)


def paint_strokes(img, strokes, colour, scale=4):
    """Antialiased polylines: drawn into a mask at `scale` times the size, then averaged
    down, and the colour painted through the mask."""
    mask = Image.new("L", (img.width * scale, img.height * scale), 0)
    draw = ImageDraw.Draw(mask)
    for points, width in strokes:
        draw.line([(x * scale, y * scale) for x, y in points], fill=255, width=max(1, round(width * scale)),
                  joint="curve")
    img.paste(colour, (0, 0, img.width, img.height), mask.reduce(scale))


def grain_motif(left, right, base, height):
    """Overlapping squared-cosine grains, the picture of what the voices do."""
    strokes = []
    grains = 5
    span = (right - left) / (grains + 1) * 2
    for g in range(grains):
        x0 = left + g * span / 2
        amp = height * (0.55 + 0.45 * math.sin(math.pi * (g + 0.5) / grains))
        points = []
        for i in range(41):
            t = i / 40
            points.append((x0 + t * span, base - amp * math.sin(math.pi * t) ** 2))
        strokes.append((points, 1.1))
    return strokes


def engraved_line(draw, start, end):
    """A groove in the face: a dark line with a light one beside it, away from the light."""
    (x0, y0), (x1, y1) = start, end
    if y0 == y1:
        draw.line([start, end], fill=shade(y0, -44))
        draw.line([(x0, y0 + 1), (x1, y1 + 1)], fill=shade(y0 + 1, 22))
    else:
        for y in range(y0, y1 + 1):
            draw.point((x0, y), fill=shade(y, -44))
            draw.point((x0 + 1, y), fill=shade(y, 22))


def make_background():
    img = Image.new("RGB", (WIDTH, HEIGHT))
    draw = ImageDraw.Draw(img)
    for y in range(HEIGHT):
        draw.line([(0, y), (WIDTH - 1, y)], fill=shade(y, 0))

    # Title banner: the name on a slate band, a row of grains beside it, an amber edge.
    vertical_gradient(draw, BANNER_ROWS, (66, 76, 92), (30, 35, 44))
    bottom = BANNER_ROWS[1]
    draw.line([(0, bottom - 1), (WIDTH - 1, bottom - 1)], fill=(24, 27, 33))
    draw.line([(0, bottom), (WIDTH - 1, bottom)], fill=(222, 146, 52))
    title = font("LiberationSans-Bold.ttf", 19)
    draw.text((8, -1), "Veltrana", font=title, fill=(244, 245, 247))
    motif_left = 244
    paint_strokes(img, grain_motif(motif_left, 304, 16.5, 12.0), (232, 162, 70))
    sub = font("LiberationSans-Regular.ttf", 9)
    draw = ImageDraw.Draw(img)
    end = spaced_text(draw, (98, 7), "STEREO PITCH SHIFTER", sub, (170, 180, 196), 0.9)
    assert end < motif_left - 4

    # Lighting on the face: a highlight under the banner.
    draw.line([(0, 22), (WIDTH - 1, 22)], fill=shade(22, 26))

    # Left panel: a plate with a black edge, lit from the upper left.
    draw.rectangle(LEFT_PANEL, outline=BLACK)
    x0, y0, x1, y1 = LEFT_PANEL
    draw.line([(x0 + 1, y0 + 1), (x1 - 1, y0 + 1)], fill=shade(y0 + 1, 24))
    for y in range(y0 + 1, y1):
        draw.point((x0 + 1, y), fill=shade(y, 24))
        draw.point((x1 - 1, y), fill=shade(y, -20))
    draw.line([(x0 + 1, y1 - 1), (x1 - 1, y1 - 1)], fill=shade(y1 - 1, -20))
    engraved_line(draw, (10, 78), (106, 78))

    # Right side: grooves between the six knob places.
    engraved_line(draw, (118, 100), (307, 100))
    engraved_line(draw, (173, 46), (173, 171))
    engraved_line(draw, (240, 46), (240, 171))

    # Boxes under the menu and the displays.
    draw.rectangle(MENU_BOX, outline=BLACK, fill=(24, 24, 24))
    for box in DISPLAY_BOXES:
        draw.rectangle(box, outline=BLACK, fill=(24, 24, 24))

    draw_labels(draw, LABELS, font("LiberationSans-Bold.ttf", 14))

    # Footer: the vendor on a slate band across the bottom.
    vertical_gradient(draw, (FOOTER_ROWS[0], HEIGHT - 1), (52, 58, 70), (30, 35, 44))
    draw.line([(0, FOOTER_ROWS[0]), (WIDTH - 1, FOOTER_ROWS[0])], fill=(86, 96, 112))
    small = font("LiberationSans-Bold.ttf", 9)
    spaced_text(draw, (8, FOOTER_ROWS[0] + 1), "KELVARO", small, (226, 229, 234), 1.6)
    note = font("LiberationSans-Regular.ttf", 9)
    text = "audio software"
    draw.text((WIDTH - 8 - note.getlength(text), FOOTER_ROWS[0] + 1), text, font=note, fill=(150, 160, 176))

    px = img.load()
    for left, top, right, bottom in KNOB_RECTS:   # the knobs' corners show the face through
        assert all(px[x, y] == shade(y, 0) for y in range(top, bottom) for x in range(left, right))
    pixels = [px[x, y] for y in range(HEIGHT) for x in range(WIDTH)]
    greys = list(range(0, 150, 4)) + list(range(150, 256))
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
