#!/usr/bin/env python3
"""Draws the files the examples show, with nothing but Python's own library:

- examples/lesson.pdf: a three-page lesson (the board and courseware list);
- examples/photo.png: a small landscape picture (the courseware list);
- examples/res/: the application's pictures that libvogui reads from the
  application's resources (":/wbres/*.png", ":/pics/*.png": whiteboard tool
  bar, tool box, navigation and screenshot bars, courseware and user list
  marks, calendar arrows), listed in examples/res/examples.qrc;
- examples/examples.rcc: those pictures as a binary resource file (made with
  Qt's rcc), which the examples register with wexa.registerResource().

Usage: python3 scripts/make-example-files.py  (again after changing a drawing)
The two JPEG backgrounds are converted with gst-launch-1.0 (GStreamer).
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLES = os.path.join(ROOT, "examples")
RES = os.path.join(EXAMPLES, "res")

if sys.argv[1:2] in (["-h"], ["--help"]):
    print(__doc__.strip())
    sys.exit(0)

# ---- a small anti-aliased rasteriser --------------------------------------


def hexcolour(text, alpha=255):
    text = text.lstrip("#")
    return (int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16), alpha)


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length))
    cx, cy = ax + t * dx - px, ay + t * dy - py
    return math.sqrt(cx * cx + cy * cy)


def in_polygon(px, py, pts):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


class Shape:
    def __init__(self, colour, test, box):
        self.colour = colour
        self.test = test
        self.box = box  # x0, y0, x1, y1 in drawing units


class Canvas:
    """A picture of w x h pixels; shapes are given in units of a unit x unit
    design square (or w x h when unit is None), drawn in order."""

    SAMPLES = 4

    def __init__(self, w, h, unit=None, background=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.sx = w / unit if unit else 1.0
        self.sy = h / unit if unit else 1.0
        self.pixels = [list(background) for _ in range(w * h)]
        self.shapes = []

    # shapes
    def polyline(self, pts, width, colour, closed=False):
        segs = list(zip(pts, pts[1:] + (pts[:1] if closed else [])))
        r = width / 2.0
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        self.shapes.append(Shape(colour, lambda x, y: any(
            seg_dist(x, y, a[0], a[1], b[0], b[1]) <= r for a, b in segs),
            (min(xs) - r, min(ys) - r, max(xs) + r, max(ys) + r)))

    def line(self, x1, y1, x2, y2, width, colour):
        self.polyline([(x1, y1), (x2, y2)], width, colour)

    def polygon(self, pts, colour):
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        self.shapes.append(Shape(colour, lambda x, y: in_polygon(x, y, pts),
                                 (min(xs), min(ys), max(xs), max(ys))))

    def rect(self, x, y, w, h, colour, radius=0.0):
        def test(px, py):
            if not (x <= px <= x + w and y <= py <= y + h):
                return False
            if radius <= 0:
                return True
            cx = min(max(px, x + radius), x + w - radius)
            cy = min(max(py, y + radius), y + h - radius)
            return (px - cx) ** 2 + (py - cy) ** 2 <= radius * radius
        self.shapes.append(Shape(colour, test, (x, y, x + w, y + h)))

    def ellipse(self, cx, cy, rx, ry, colour, width=None):
        if width is None:
            test = lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0
        else:
            h = width / 2.0
            test = lambda x, y: (((x - cx) / (rx + h)) ** 2 + ((y - cy) / (ry + h)) ** 2 <= 1.0
                                 and ((x - cx) / (rx - h)) ** 2 + ((y - cy) / (ry - h)) ** 2 >= 1.0)
        m = (width or 0) / 2.0
        self.shapes.append(Shape(colour, test, (cx - rx - m, cy - ry - m, cx + rx + m, cy + ry + m)))

    def arc(self, cx, cy, r, start, end, width, colour, steps=24):
        pts = [(cx + r * math.cos(math.radians(start + (end - start) * i / steps)),
                cy - r * math.sin(math.radians(start + (end - start) * i / steps))) for i in range(steps + 1)]
        self.polyline(pts, width, colour)
        return pts

    # output
    def render(self):
        n = self.SAMPLES
        for s in self.shapes:
            x0 = max(0, int(s.box[0] * self.sx) - 1)
            y0 = max(0, int(s.box[1] * self.sy) - 1)
            x1 = min(self.w - 1, int(s.box[2] * self.sx) + 1)
            y1 = min(self.h - 1, int(s.box[3] * self.sy) + 1)
            for py in range(y0, y1 + 1):
                for px in range(x0, x1 + 1):
                    hits = 0
                    for j in range(n):
                        for i in range(n):
                            if s.test((px + (i + 0.5) / n) / self.sx, (py + (j + 0.5) / n) / self.sy):
                                hits += 1
                    if hits:
                        self.blend(px, py, s.colour, hits / (n * n))
        self.shapes = []
        return self

    def blend(self, x, y, colour, cover):
        dst = self.pixels[y * self.w + x]
        sa = colour[3] / 255.0 * cover
        da = dst[3] / 255.0
        oa = sa + da * (1 - sa)
        if oa <= 0:
            return
        for k in range(3):
            dst[k] = int(round((colour[k] * sa + dst[k] * da * (1 - sa)) / oa))
        dst[3] = int(round(oa * 255))

    def save(self, path):
        raw = b"".join(b"\0" + bytes(v for p in self.pixels[y * self.w:(y + 1) * self.w] for v in p)
                       for y in range(self.h))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
        with open(path, "wb") as f:
            f.write(png)


# ---- the pictures ------------------------------------------------------------

INK = hexcolour("#37474f")
BLUE = hexcolour("#1e6fd9")
RED = hexcolour("#d93025")
GREEN = hexcolour("#1e8e3e")
WHITE = hexcolour("#ffffff")
GREY = hexcolour("#9aa5ad")
W = 2.2  # stroke width in a 24-unit square


def icon(size=32):
    return Canvas(size, size, unit=24)


def arrow_head(c, tip, angle, length, colour, width=W):
    a = math.radians(angle)
    for d in (150, -150):
        b = a + math.radians(d)
        c.line(tip[0], tip[1], tip[0] + length * math.cos(b), tip[1] - length * math.sin(b), width, colour)


def magnifier(c, sign):
    c.ellipse(10, 10, 6.5, 6.5, INK, W)
    c.line(15, 15, 21, 21, 3, INK)
    c.line(7, 10, 13, 10, 2, INK)
    if sign == "+":
        c.line(10, 7, 10, 13, 2, INK)


def padlock(c, closed):
    """A padlock; open, its shackle swung up and to the right."""
    c.rect(5, 11, 14, 10, INK, radius=1.5)
    c.ellipse(12, 15.5, 1.6, 1.6, WHITE)
    if closed:
        c.arc(12, 9, 4.5, 0, 180, W, INK)
        c.line(7.5, 9, 7.5, 11.5, W, INK)
        c.line(16.5, 9, 16.5, 11.5, W, INK)
    else:
        c.arc(16.5, 7.5, 4.5, 0, 180, W, INK)
        c.line(12, 7.5, 12, 11.5, W, INK)
        c.line(21, 7.5, 21, 9, W, INK)


def pictures():
    out = {}

    def add(name, canvas):
        out[name] = canvas

    c = icon(); c.polygon([(6, 3), (6, 19), (10, 15), (13, 21.5), (15.5, 20.5), (12.5, 14), (18, 14)], INK); add("wbres/cursor.png", c)
    c = icon(); c.ellipse(12, 12, 8.5, 8.5, RED, 1.8); c.ellipse(12, 12, 3.5, 3.5, RED); add("wbres/laser.png", c)
    c = icon(); c.ellipse(12, 12, 10, 10, hexcolour("#d93025", 70)); c.ellipse(12, 12, 8.5, 8.5, RED, 1.8)
    c.ellipse(12, 12, 4.5, 4.5, RED); add("wbres/laser_on.png", c)
    c = Canvas(16, 16, unit=16); c.ellipse(8, 8, 7, 7, hexcolour("#ff3b30", 90)); c.ellipse(8, 8, 4, 4, hexcolour("#ff1a1a"))
    add("wbres/laser_red.png", c)
    c = icon(); c.polygon([(4, 20), (5, 15.5), (16, 4.5), (19.5, 8), (8.5, 19)], INK)
    c.polygon([(16, 4.5), (17.5, 3), (21, 6.5), (19.5, 8)], hexcolour("#e57373")); c.line(6, 16, 8, 18, 1, WHITE)
    add("wbres/pen.png", c)
    c = icon(); c.line(4, 20, 20, 4, W, INK); add("wbres/line.png", c)
    c = icon()
    for k in range(4):
        t0, t1 = k / 4.0, k / 4.0 + 0.14
        c.line(4 + 16 * t0, 20 - 16 * t0, 4 + 16 * t1, 20 - 16 * t1, W, INK)
    add("wbres/dash.png", c)
    c = icon(); c.line(4, 20, 19, 5, W, INK); arrow_head(c, (19.5, 4.5), 45, 7, INK); add("wbres/arrow.png", c)
    c = icon(); c.polyline([(4, 6), (20, 6), (20, 18), (4, 18)], W, INK, closed=True); add("wbres/rect.png", c)
    c = icon(); c.ellipse(12, 12, 8.5, 6, INK, W); add("wbres/ellipse.png", c)
    c = icon(); c.polyline([(12, 4), (20.5, 19), (3.5, 19)], W, INK, closed=True); add("wbres/itrian.png", c)
    c = icon(); c.polyline([(5, 4), (5, 19), (20, 19)], W, INK, closed=True); add("wbres/rtrian.png", c)
    c = icon()
    for (x, y, dx, dy) in ((3, 3, 1, 1), (21, 3, -1, 1), (3, 21, 1, -1), (21, 21, -1, -1)):
        c.polyline([(x, y + 5 * dy), (x, y), (x + 5 * dx, y)], W, INK)
    c.ellipse(12, 12, 3, 3, BLUE); add("wbres/screenshot.png", c)
    c = icon(); c.polyline([(3, 5), (21, 5), (21, 19), (3, 19)], 1.8, INK, closed=True)
    c.polygon([(5, 17.5), (10, 10), (14, 15), (16, 13), (19.5, 17.5)], GREEN); c.ellipse(16, 9, 1.8, 1.8, hexcolour("#f9a825"))
    add("wbres/image.png", c)
    c = icon(); c.line(5, 5, 19, 5, 3, INK); c.line(12, 5, 12, 20, 3, INK); c.line(9, 20, 15, 20, 2, INK); add("wbres/text.png", c)
    c = icon(); c.polygon([(3, 15), (12, 6), (20, 14), (11, 23)], hexcolour("#ef9a9a"))
    c.polygon([(3, 15), (7.5, 10.5), (15.5, 18.5), (11, 23)], hexcolour("#eceff1"))
    c.polyline([(3, 15), (12, 6), (20, 14), (11, 23)], 1.5, INK, closed=True); c.line(7.5, 10.5, 15.5, 18.5, 1.5, INK)
    add("wbres/erase.png", c)
    c = Canvas(24, 24, unit=24); c.polygon([(2, 18), (11, 9), (17, 15), (8, 24)], hexcolour("#ef9a9a"))
    c.polygon([(2, 18), (6, 14), (12, 20), (8, 24)], WHITE); c.polyline([(2, 18), (11, 9), (17, 15), (8, 24)], 1.2, INK, closed=True)
    add("wbres/erase_cur.png", c)
    c = icon(); c.line(4, 6, 20, 6, W, INK); c.polyline([(9.5, 6), (9.5, 3.5), (14.5, 3.5), (14.5, 6)], 1.6, INK)
    c.polyline([(6, 8), (7, 21), (17, 21), (18, 8)], W, INK); c.line(10, 10, 10.3, 18, 1.5, INK); c.line(14, 10, 13.7, 18, 1.5, INK)
    add("wbres/delete.png", c)
    c = icon(); c.polyline([(5, 3), (15, 3), (19, 7), (19, 21), (5, 21)], 1.8, INK, closed=True)
    c.line(9, 10, 15, 16, 2.2, RED); c.line(15, 10, 9, 16, 2.2, RED); add("wbres/clear.png", c)
    for name, colour in (("black", (0, 0, 0)), ("red", (200, 0, 0)), ("green", (0, 160, 0)), ("yellow", (250, 210, 0))):
        c = icon(); c.ellipse(12, 12, 8, 8, colour + (255,)); c.ellipse(12, 12, 8, 8, hexcolour("#ffffff", 200), 1.2)
        add("wbres/color_%s.png" % name, c)
    c = icon(); c.line(4, 6, 20, 6, 1, INK); c.line(4, 11, 20, 11, 2.5, INK); c.line(4, 17.5, 20, 17.5, 4.5, INK); add("wbres/thick.png", c)
    for i, width in enumerate((1.5, 3, 5, 8)):
        c = icon(); c.line(4, 12, 20, 12, width, INK); add("wbres/thick_%d.png" % (i + 1), c)
    c = icon()
    for (x, y) in ((4, 4), (13, 4), (4, 13)):
        c.rect(x, y, 7, 7, INK, radius=1.5)
    c.rect(13, 13, 7, 7, BLUE, radius=1.5); add("wbres/toolbox.png", c)
    c = icon(); c.arc(12, 13, 7, 160, -80, W, INK); arrow_head(c, (5.4, 10.6), -120, 5.5, INK); add("wbres/undo.png", c)
    c = icon(); c.arc(12, 13, 7, 20, 260, W, INK); arrow_head(c, (18.6, 10.6), -60, 5.5, INK); add("wbres/redo.png", c)
    c = icon()
    for (x, y, dx, dy) in ((3, 3, 1, 1), (21, 3, -1, 1), (3, 21, 1, -1), (21, 21, -1, -1)):
        c.line(x, y, x + 6 * dx, y + 6 * dy, W, INK)
        c.polyline([(x, y + 4.5 * dy), (x, y), (x + 4.5 * dx, y)], W, INK)
    add("wbres/zoomfit.png", c)
    c = icon(); magnifier(c, "+"); add("wbres/zoomin.png", c)
    c = icon(); magnifier(c, "-"); add("wbres/zoomout.png", c)
    c = icon(); padlock(c, True); add("wbres/lock.png", c)
    c = icon(); padlock(c, False); add("wbres/unlock.png", c)
    c = icon(); c.polyline([(15, 4), (8, 12), (15, 20)], 3, INK); add("wbres/larrow.png", c)
    c = icon(); c.polyline([(9, 4), (16, 12), (9, 20)], 3, INK); add("wbres/rarrow.png", c)
    c = icon(); c.line(5, 5, 19, 19, 2.6, INK); c.line(19, 5, 5, 19, 2.6, INK); add("wbres/close.png", c)
    c = icon(); c.line(6, 5, 6, 19, 2.6, INK); c.polyline([(17, 5), (10, 12), (17, 19)], 2.6, INK); add("wbres/first_page.png", c)
    c = icon(); c.polyline([(15, 5), (8, 12), (15, 19)], 2.6, INK); add("wbres/prev_page.png", c)
    c = icon(); c.polyline([(9, 5), (16, 12), (9, 19)], 2.6, INK); add("wbres/next_page.png", c)
    c = icon(); c.line(18, 5, 18, 19, 2.6, INK); c.polyline([(7, 5), (14, 12), (7, 19)], 2.6, INK); add("wbres/last_page.png", c)
    c = icon()
    for y in (6, 12, 18):
        c.rect(3, y - 1.5, 3, 3, INK); c.line(9, y, 21, y, 2.2, INK)
    add("wbres/list_page.png", c)
    c = icon(); c.line(12, 3, 12, 14, 2.4, BLUE); c.polyline([(7, 10), (12, 15), (17, 10)], 2.4, BLUE)
    c.polyline([(4, 14), (4, 20), (20, 20), (20, 14)], 2.2, INK); add("wbres/sssave.png", c)
    c = icon(); c.line(6, 6, 18, 18, 2.8, RED); c.line(18, 6, 6, 18, 2.8, RED); add("wbres/sscancel.png", c)
    c = icon(); c.polyline([(4, 12.5), (10, 18), (20, 6)], 3, GREEN); add("wbres/ssfinish.png", c)
    # courseware list: a page placeholder, the delete and reload marks
    c = Canvas(132, 99, unit=None, background=hexcolour("#f1f3f4")); c.rect(46, 14, 40, 52, WHITE, radius=2)
    c.polyline([(46, 14), (78, 14), (86, 22), (86, 66), (46, 66)], 2, GREY, closed=True)
    for y in (30, 38, 46, 54):
        c.line(53, y, 79, y, 2, hexcolour("#c5ccd1"))
    add("wbres/dochold.png", c)
    c = Canvas(16, 16, unit=16); c.ellipse(8, 8, 7.5, 7.5, RED); c.line(5, 5, 11, 11, 1.8, WHITE); c.line(11, 5, 5, 11, 1.8, WHITE)
    add("wbres/delware.png", c)
    c = icon(); c.ellipse(12, 12, 11, 11, hexcolour("#ffffff", 230)); c.arc(12, 12, 7, 60, 330, 2.4, RED)
    arrow_head(c, (15.5, 5.9), 150, 5, RED, 2.4); add("wbres/reload.png", c)
    # user list: the default face, the flower and the raised hand
    c = Canvas(24, 24, unit=24); c.ellipse(12, 12, 12, 12, hexcolour("#cfd8dc")); c.ellipse(12, 9.5, 4.5, 4.5, hexcolour("#78909c"))
    c.ellipse(12, 22, 8, 6, hexcolour("#78909c")); add("pics/dface.png", c)
    c = Canvas(16, 16, unit=16)
    for k in range(5):
        a = math.radians(90 + 72 * k)
        c.ellipse(8 + 3.6 * math.cos(a), 8 - 3.6 * math.sin(a), 3.2, 3.2, hexcolour("#ec407a"))
    c.ellipse(8, 8, 2.4, 2.4, hexcolour("#fdd835")); add("pics/flower.png", c)
    c = Canvas(16, 16, unit=16); skin = hexcolour("#f2a93b")
    for x, top in ((4.2, 3.5), (6.7, 2), (9.2, 2.5), (11.7, 4.5)):
        c.rect(x - 1.1, top, 2.2, 8, skin, radius=1.1)
    c.polygon([(1.5, 8.5), (3.5, 7.5), (5.5, 10.5)], skin); c.rect(3, 8, 10, 7, skin, radius=2.5); add("pics/handup.png", c)
    for name, pts in (("left1", [[(9, 3), (5, 7), (9, 11)]]), ("left2", [[(7, 3), (3, 7), (7, 11)], [(11, 3), (7, 7), (11, 11)]]),
                      ("right1", [[(5, 3), (9, 7), (5, 11)]]), ("right2", [[(3, 3), (7, 7), (3, 11)], [(7, 3), (11, 7), (7, 11)]])):
        c = Canvas(14, 14, unit=14)
        for p in pts:
            c.polyline(p, 1.8, INK)
        add("pics/%s.png" % name, c)
    return out


def backgrounds():
    """The audio and video thumbnails' backgrounds (PNG here, JPEG later)."""
    audio = Canvas(132, 99, background=hexcolour("#37474f"))
    audio.ellipse(58, 66, 9, 7, WHITE); audio.ellipse(82, 60, 9, 7, WHITE)
    audio.line(66, 66, 66, 28, 3, WHITE); audio.line(90, 60, 90, 22, 3, WHITE); audio.polygon([(66, 28), (90, 22), (90, 30), (66, 36)], WHITE)
    video = Canvas(132, 99, background=hexcolour("#263238"))
    video.ellipse(66, 50, 22, 22, hexcolour("#ffffff", 60)); video.polygon([(58, 37), (58, 63), (80, 50)], WHITE)
    for x in range(6, 132, 16):
        video.rect(x, 4, 8, 6, hexcolour("#ffffff", 90)); video.rect(x, 89, 8, 6, hexcolour("#ffffff", 90))
    return {"wbres/audiobg.jpg": audio, "wbres/videobg.jpg": video}


def photo():
    """A 200 x 150 landscape: sky, sun, hills."""
    c = Canvas(200, 150)
    for y in range(150):
        for x in range(200):
            t = y / 150.0
            c.pixels[y * 200 + x] = [int(120 + 100 * t), int(180 + 50 * t), 250, 255]
    c.ellipse(150, 40, 18, 18, hexcolour("#fdd835"))
    c.polygon([(0, 110), (40, 80), (90, 105), (140, 70), (200, 100), (200, 150), (0, 150)], hexcolour("#43a047"))
    c.polygon([(0, 130), (70, 112), (130, 128), (200, 118), (200, 150), (0, 150)], hexcolour("#2e7d32"))
    return c


# ---- the lesson PDF ------------------------------------------------------------

PAGES = [
    ("Lesson 1: Shapes", (0.89, 0.93, 0.99), ["Rectangles, lines and ellipses", "Draw one of each on the board",
                                              "Then compare them with your neighbour"]),
    ("Lesson 2: Colours", (0.99, 0.95, 0.86), ["Red, green and blue", "Mixing light adds colours",
                                               "Mixing paint takes them away"]),
    ("Lesson 3: Review", (0.90, 0.97, 0.91), ["What did we learn?", "Shapes and colours", "Questions for next week"]),
]


def pdf_text(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def lesson_pdf(path):
    # 16:9 pages of 640 x 360 points, each a tinted page under a dark title band.
    objects = []

    def add(body):
        objects.append(body)
        return len(objects)

    font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    bold = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>")
    pages_id = len(objects) + 1 + 2 * len(PAGES)
    kids = []
    for n, (title, tint, lines) in enumerate(PAGES):
        ops = ["%.2f %.2f %.2f rg 0 0 640 360 re f" % tint,
               "0.12 0.31 0.61 rg 0 300 640 60 re f",
               "BT /F2 28 Tf 1 1 1 rg 32 320 Td (%s) Tj ET" % pdf_text(title)]
        for i, line in enumerate(lines):
            ops.append("0.16 0.20 0.24 rg 40 %d 8 8 re f" % (246 - 40 * i))
            ops.append("BT /F1 20 Tf 0.16 0.20 0.24 rg 60 %d Td (%s) Tj ET" % (243 - 40 * i, pdf_text(line)))
        ops.append("BT /F1 12 Tf 0.4 0.45 0.5 rg 590 16 Td (%d / %d) Tj ET" % (n + 1, len(PAGES)))
        stream = "\n".join(ops).encode("latin-1")
        content = add(b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream")
        kids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 640 360] /Contents %d 0 R "
                        b"/Resources << /Font << /F1 %d 0 R /F2 %d 0 R >> >> >>" % (pages_id, content, font, bold)))
    assert add(b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % k for k in kids), len(kids))) == pages_id
    catalog = add(b"<< /Type /Catalog /Pages %d 0 R >>" % pages_id)
    data = b"%PDF-1.4\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    data += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    data += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, catalog, xref)
    with open(path, "wb") as f:
        f.write(data)


def to_jpeg(png, jpg):
    subprocess.run(["gst-launch-1.0", "-q", "filesrc", "location=" + png, "!", "pngdec", "!", "videoconvert", "!",
                    "jpegenc", "quality=85", "!", "filesink", "location=" + jpg], check=True)


def main():
    lesson_pdf(os.path.join(EXAMPLES, "lesson.pdf"))
    photo().render().save(os.path.join(EXAMPLES, "photo.png"))
    names = []
    for name, canvas in sorted(pictures().items()):
        path = os.path.join(RES, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        canvas.render().save(path)
        names.append(name)
    for name, canvas in sorted(backgrounds().items()):
        path = os.path.join(RES, name)
        canvas.render().save(path + ".png")
        to_jpeg(path + ".png", path)
        os.remove(path + ".png")
        names.append(name)
    # ":/wbres/..." and ":/pics/..." as the library names them.
    with open(os.path.join(RES, "examples.qrc"), "w") as f:
        f.write("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n")
        for name in sorted(names):
            f.write("    <file>%s</file>\n" % name)
        f.write("</qresource>\n</RCC>\n")
    rcc = shutil.which("rcc") or "/usr/lib/qt5/bin/rcc"
    subprocess.run([rcc, "--binary", "--no-compress", os.path.join(RES, "examples.qrc"),
                    "-o", os.path.join(EXAMPLES, "examples.rcc")], check=True)
    print("made %d pictures, lesson.pdf, photo.png and examples.rcc" % len(names))


if __name__ == "__main__":
    sys.exit(main())
