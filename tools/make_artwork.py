#!/usr/bin/python3
"""Draws the editor's bitmaps at every screen scale from one geometry: resources/background.bmp
and resources/knob_strip.bmp at 1x, and resources/scaled/{background,knob_strip}-S.bmpz for
each larger scale S (125, 150, 175, 200, 250, 300: hundredths).

Run with Debian's interpreter (python3-pil and fonts-liberation installed):
    /usr/bin/python3 tools/make_artwork.py [--out DIR]
The output is byte-for-byte the same on every run, so the committed files can be checked
against a fresh run (tests/resources does that).

Every picture is an 8-bit, 256-colour, uncompressed, bottom-up Windows bitmap, the form the
Windows resource compiler takes and the editor's bitmap loader reads on every platform. The
larger scales are packed (see packed()) (the editor inflates only the scale
it shows), so that seven scales cost the plug-in about what the 1x pair costs raw.
"""

import argparse
import concurrent.futures
import math
import os
import struct
import sys
import zlib

from PIL import Image, ImageDraw, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/liberation"
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)

# The editor's scales in hundredths; the editor lays itself out by the same rounding, R().
SCALES = (100, 125, 150, 175, 200, 250, 300)


def scaled(v, s):
    """A 1x coordinate at scale s, rounded half up (the editor's rounding, not Python's)."""
    return math.floor(v * s + 0.5)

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
KNOB_REPEAT_FRAMES = 50  # 135 degrees: nine periods of the skirt's 24 ridges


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


def bmp_bytes(width, height, palette, indices):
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
    return bytes(data)


# ---------------------------------------------------------------------------------------
# Knob strip

def knob_surface(x, y, angle):
    """Grey level of the knob's top at (x, y) from its centre (y downwards, 1x pixels) with
    the knob turned `angle` degrees clockwise from straight up. Light comes from the upper
    left, so the shading and the sheen stay put while the skirt's ridges turn with the knob."""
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


def draw_knob_frame(angle, edge_grey, s=1):
    """Returns (32 s)^2 grey levels; None marks the transparent pixels outside the disc. The
    shape is the 1x geometry at scale s, with edges a pixel wide at every scale."""
    size = scaled(KNOB_SIZE, s)
    half = size / 2
    n = SUPERSAMPLE
    out = []
    for py in range(size):
        for px in range(size):
            total, hits = 0.0, 0
            for sy in range(n):
                for sx in range(n):
                    x = px + (sx + 0.5) / n - half
                    y = py + (sy + 0.5) / n - half
                    if math.hypot(x, y) <= DISC_RADIUS * s:
                        total += knob_surface(x / s, y / s, angle)
                        hits += 1
            if hits == 0:
                out.append(None)
                continue
            cx, cy = px + 0.5 - half, py + 0.5 - half
            body = total / hits
            body = lerp(body, 0.0, capsule_cover(cx, cy, angle, POINTER_START * s, POINTER_END * s,
                                                 POINTER_HALF_WIDTH * s))
            # Partly covered rim pixels blend into the panel grey the knob sits on.
            out.append(clamp_byte(lerp(edge_grey, body, hits / (n * n))))
    return out


def knob_frame_task(args):
    frame, s = args
    # The rim blends into the face's grey around the knob rows (about 198 to 213).
    return draw_knob_frame(KNOB_FIRST_ANGLE + KNOB_STEP_ANGLE * frame, 205, s)


def make_knob_strip(s, pool):
    frames = pool.map(knob_frame_task, [(k, s) for k in range(KNOB_FRAMES)])
    greys = list(range(0, 256))
    palette = Palette(greys, [])
    indices = []
    for frame in frames:
        for c in frame:
            indices.append(palette.index(WHITE) if c is None else palette.index((c, c, c), allow_white=False))
    return palette, indices


# ---------------------------------------------------------------------------------------
# Background

def font(name, size, s=1):
    return ImageFont.truetype(os.path.join(FONT_DIR, name), scaled(size, s), layout_engine=ImageFont.Layout.BASIC)


class Canvas:
    """The background at scale s, drawn in 1x coordinates: a 1x pixel (x, y) covers the
    device pixels from R(x) to R(x + 1), so lines stay as thick as the scale makes them and
    boxes land where the editor puts its controls."""

    def __init__(self, s):
        self.s = s
        self.width, self.height = scaled(WIDTH, s), scaled(HEIGHT, s)
        self.img = Image.new("RGB", (self.width, self.height))
        self.draw = ImageDraw.Draw(self.img)

    def rows(self, y0, y1):
        """Device rows of the 1x rows y0 to y1 (both included), each with its 1x position:
        the middle of the device row, so that shading follows the device rows smoothly."""
        return [(y, (y + 0.5) / self.s - 0.5) for y in range(scaled(y0, self.s), scaled(y1 + 1, self.s))]

    def fill(self, box, colour):
        """Fills the 1x box (x0, y0, x1, y1), both ends included; colour may be a function
        of the 1x row."""
        x0, y0, x1, y1 = box
        left, right = scaled(x0, self.s), scaled(x1 + 1, self.s) - 1
        for y, row in self.rows(y0, y1):
            c = colour(row) if callable(colour) else colour
            self.draw.line([(left, y), (right, y)], fill=c)

    def outline(self, box, colour):
        x0, y0, x1, y1 = box
        self.fill((x0, y0, x1, y0), colour)
        self.fill((x0, y1, x1, y1), colour)
        self.fill((x0, y0, x0, y1), colour)
        self.fill((x1, y0, x1, y1), colour)

    def point(self, xy):
        return scaled(xy[0], self.s), scaled(xy[1], self.s)

    def box(self, box):
        """A 1x box with both ends included as a device box with both ends included."""
        x0, y0, x1, y1 = box
        return scaled(x0, self.s), scaled(y0, self.s), scaled(x1 + 1, self.s) - 1, scaled(y1 + 1, self.s) - 1


def draw_labels(canvas, labels, fnt):
    """Centres each label's ink horizontally in its inclusive box. Labels whose boxes share
    their rows share one baseline, placed so that the row's tallest letters and deepest
    descenders sit in the middle of the box."""
    draw = canvas.draw
    boxes = [(text, canvas.box(box)) for text, box in labels]
    rows = {}
    for text, box in boxes:
        rows.setdefault((box[1], box[3]), []).append(draw.textbbox((0, 0), text, font=fnt, anchor="ls"))
    for text, (x0, y0, x1, y1) in boxes:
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


def shade(offset):
    """The face's grey, lightened or darkened by `offset` levels, as a function of the row."""
    def at(y):
        v = clamp_byte(panel_grey(y) + offset)
        return (v, v, v)
    return at


def vertical_gradient(canvas, rows, top_colour, bottom_colour):
    top, bottom = rows

    def at(y):
        t = min(max((y - top) / max(bottom - top, 1), 0.0), 1.0)
        return tuple(clamp_byte(v) for v in mix(top_colour, bottom_colour, t))
    canvas.fill((0, top, WIDTH - 1, bottom), at)


def spaced_text(draw, xy, text, fnt, fill, spacing):
    """Text with extra room between the letters, for the small capitals of the banner."""
    x, y = xy
    for ch in text:
        draw.text((x, y), ch, font=fnt, fill=fill)
        x += fnt.getlength(ch) + spacing
    return x


def paint_strokes(img, strokes, colour, scale=4):
    """Antialiased polylines: drawn into a mask at `scale` times the size, then averaged
    down, and the colour painted through the mask."""
    mask = Image.new("L", (img.width * scale, img.height * scale), 0)
    draw = ImageDraw.Draw(mask)
    for points, width in strokes:
        draw.line([(x * scale, y * scale) for x, y in points], fill=255, width=max(1, round(width * scale)),
                  joint="curve")
    img.paste(colour, (0, 0, img.width, img.height), mask.reduce(scale))


def grain_motif(left, right, base, height, s):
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
            points.append(((x0 + t * span) * s, (base - amp * math.sin(math.pi * t) ** 2) * s))
        strokes.append((points, 1.1 * s))
    return strokes


def engraved_line(canvas, start, end):
    """A groove in the face: a dark line with a light one beside it, away from the light."""
    (x0, y0), (x1, y1) = start, end
    if y0 == y1:
        canvas.fill((x0, y0, x1, y0), shade(-44))
        canvas.fill((x0, y0 + 1, x1, y0 + 1), shade(22))
    else:
        canvas.fill((x0, y0, x0, y1), shade(-44))
        canvas.fill((x0 + 1, y0, x0 + 1, y1), shade(22))


def make_background(s):
    canvas = Canvas(s)
    img = canvas.img
    canvas.fill((0, 0, WIDTH - 1, HEIGHT - 1), shade(0))

    # Title banner: the name on a slate band, a row of grains beside it, an amber edge.
    vertical_gradient(canvas, BANNER_ROWS, (66, 76, 92), (30, 35, 44))
    bottom = BANNER_ROWS[1]
    canvas.fill((0, bottom - 1, WIDTH - 1, bottom - 1), (24, 27, 33))
    canvas.fill((0, bottom, WIDTH - 1, bottom), (222, 146, 52))
    title = font("LiberationSans-Bold.ttf", 19, s)
    canvas.draw.text(canvas.point((8, -1)), "Veltrana", font=title, fill=(244, 245, 247))
    motif_left = 244
    paint_strokes(img, grain_motif(motif_left, 304, 16.5, 12.0, s), (232, 162, 70))
    sub = font("LiberationSans-Regular.ttf", 9, s)
    canvas.draw = ImageDraw.Draw(img)
    end = spaced_text(canvas.draw, canvas.point((98, 7)), "STEREO PITCH SHIFTER", sub, (170, 180, 196), 0.9 * s)
    assert end < (motif_left - 4) * s

    # Lighting on the face: a highlight under the banner.
    canvas.fill((0, 22, WIDTH - 1, 22), shade(26))

    # Left panel: a plate with a black edge, lit from the upper left.
    canvas.outline(LEFT_PANEL, BLACK)
    x0, y0, x1, y1 = LEFT_PANEL
    canvas.fill((x0 + 1, y0 + 1, x1 - 1, y0 + 1), shade(24))
    canvas.fill((x0 + 1, y0 + 1, x0 + 1, y1 - 1), shade(24))
    canvas.fill((x1 - 1, y0 + 1, x1 - 1, y1 - 1), shade(-20))
    canvas.fill((x0 + 1, y1 - 1, x1 - 1, y1 - 1), shade(-20))
    engraved_line(canvas, (10, 78), (106, 78))

    # Right side: grooves between the six knob places.
    engraved_line(canvas, (118, 100), (307, 100))
    engraved_line(canvas, (173, 46), (173, 171))
    engraved_line(canvas, (240, 46), (240, 171))

    # Boxes under the menu and the displays.
    for box in [MENU_BOX] + DISPLAY_BOXES:
        canvas.fill(box, (24, 24, 24))
        canvas.outline(box, BLACK)

    draw_labels(canvas, LABELS, font("LiberationSans-Bold.ttf", 14, s))

    # Footer: the vendor on a slate band across the bottom.
    vertical_gradient(canvas, (FOOTER_ROWS[0], HEIGHT - 1), (52, 58, 70), (30, 35, 44))
    canvas.fill((0, FOOTER_ROWS[0], WIDTH - 1, FOOTER_ROWS[0]), (86, 96, 112))
    small = font("LiberationSans-Bold.ttf", 9, s)
    spaced_text(canvas.draw, canvas.point((8, FOOTER_ROWS[0] + 1)), "KELVARO", small, (226, 229, 234), 1.6 * s)
    note = font("LiberationSans-Regular.ttf", 9, s)
    text = "audio software"
    canvas.draw.text(((WIDTH - 8) * s - note.getlength(text), scaled(FOOTER_ROWS[0] + 1, s)), text, font=note,
                     fill=(150, 160, 176))

    px = img.load()
    face = shade(0)
    for left, top, right, bottom in KNOB_RECTS:   # the knobs' corners show the face through
        for y, row in canvas.rows(top, bottom - 1):
            assert all(px[x, y] == face(row) for x in range(scaled(left, s), scaled(right, s)))
    pixels = [px[x, y] for y in range(canvas.height) for x in range(canvas.width)]
    greys = list(range(0, 150, 4)) + list(range(150, 256))
    palette = Palette.build(greys, pixels, 256 - len(greys))
    indices = [palette.index(p) for p in pixels]
    return canvas.width, canvas.height, palette, indices


def scaled_name(base, hundredths):
    return "%s.bmp" % base if hundredths == 100 else os.path.join("scaled", "%s-%d.bmpz" % (base, hundredths))


def packed(bmp, distance):
    """A bitmap file as the editor stores its larger scales: the distance (4 bytes, little
    endian), then a zlib stream of the file in which every pixel byte from `distance` bytes
    into the pixel array on is stored as its difference (mod 256) from the byte that far
    before it. For the knob strip that distance is 50 frames: the skirt's ridges have turned
    by exactly nine of their periods there, so only the pointers differ and deflate, which
    cannot look back that far itself, finds long runs of zeros."""
    start = struct.unpack_from("<I", bmp, 10)[0] + distance
    body = bytearray(bmp)
    if distance:
        for i in range(len(body) - 1, start - 1, -1):
            body[i] = (bmp[i] - bmp[i - distance]) & 0xFF
    return struct.pack("<I", distance) + zlib.compress(bytes(body), 9)


def write_picture(out, base, hundredths, picture, repeat_rows=0):
    """1x as the plain file; larger scales packed, with rows repeat_rows apart differenced."""
    data = bmp_bytes(*picture)
    if hundredths != 100:
        stride = (picture[0] + 3) & ~3
        data = packed(data, stride * repeat_rows)
    path = os.path.join(out, scaled_name(base, hundredths))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--out", default=os.path.join(here, "..", "resources"))
    args = parser.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)

    with concurrent.futures.ProcessPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
        backgrounds = pool.map(make_background, [h / 100 for h in SCALES])
        for hundredths, picture in zip(SCALES, backgrounds):
            write_picture(args.out, "background", hundredths, picture)
        for hundredths in SCALES:
            s = hundredths / 100
            palette, indices = make_knob_strip(s, pool)
            size = scaled(KNOB_SIZE, s)
            write_picture(args.out, "knob_strip", hundredths, (size, size * KNOB_FRAMES, palette, indices),
                          size * KNOB_REPEAT_FRAMES)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
