#!/usr/bin/python3
"""Generates the two map fonts of Trevanix.

    /usr/bin/python3 make_fonts.py OUTPUT_DIR

writes OUTPUT_DIR/TallorinSymbols.ttf (family "Tallorin Symbols", map symbols) and
OUTPUT_DIR/TallorinHatch.ttf (family "Tallorin Hatch Patterns", area fill patterns).

Every glyph is built as plane geometry (shapely): strokes, discs and polygons are
united and cut, so each outline is free of overlaps, then written as a TrueType glyph
with outer contours clockwise and holes counter-clockwise.

Metrics shared by both fonts: one em is the cell, 1024 units (a power of two, so
scaled advances stay whole pixels at every integer pixel size), ascent 1024, descent 0,
and every glyph advances 1024. A glyph drawn at pixel size P occupies a P x P cell whose
top is the ascent line and whose bottom is the baseline. Symbols have their ink box
centred in the cell; hatch patterns are periodic with the cell, so cells placed side by
side and row under row join without seams. Glyphs are designed on a 1000 x 1000 grid
and scaled to the em when written. See README.md beside this file for the tables.
"""

import math
import os
import random
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.misc.timeTools import timestampFromString
from fontTools.ttLib import newTable
from fontTools.ttLib.tables import ttProgram
from shapely import affinity
from shapely.geometry import LineString, MultiPolygon, Point, Polygon, box
from shapely.geometry.polygon import orient
from shapely.ops import unary_union

UPM = 1024             # font units per em = advance width = ascent + descent
ASCENT = 1024
DESCENT = 0
CELL = 1000            # the design grid of one cell, scaled to UPM when written
SCALE = UPM / CELL
VERSION = "Version 1.000"

SYMBOL_TABLE = "!\")*159:AIJEQ#$+,26;<BPKFR%&-.37=>CGLNS'(/048?@DHMOTopqrstuabcdek"
HATCH_LIST = "!" + "".join(chr(c) for c in range(34, 91) if chr(c) != "I")

CAP_ROUND, CAP_FLAT, CAP_SQUARE = 1, 2, 3
JOIN_ROUND, JOIN_MITRE, JOIN_BEVEL = 1, 2, 3

# ---------------------------------------------------------------------------
# Geometry helpers (design coordinates: the cell is 0..1000 in x and y, y up)
# ---------------------------------------------------------------------------

S = 80      # stroke width of symbols


def stroke(points, w=S, cap=CAP_ROUND, join=JOIN_ROUND):
    """An open polyline of width w."""
    return LineString(points).buffer(w / 2, resolution=16, cap_style=cap, join_style=join,
                                     mitre_limit=3.0)


def outline(points, w=S, join=JOIN_MITRE):
    """The closed outline of a polygon, stroked with width w centred on the edges."""
    ring = LineString(list(points) + [points[0]])
    return ring.buffer(w / 2, resolution=16, cap_style=CAP_FLAT, join_style=join, mitre_limit=2.2)


def poly(points):
    return Polygon(points)


def disc(cx, cy, r):
    return Point(cx, cy).buffer(r, resolution=24)


def ellipse(cx, cy, rx, ry):
    unit = Point(0, 0).buffer(1.0, resolution=24)
    return affinity.translate(affinity.scale(unit, rx, ry, origin=(0, 0)), cx, cy)


def half_ellipse_points(cx, cy, rx, ry, n=48):
    """The lower half of an ellipse, from left to right."""
    return [(cx + rx * math.cos(math.pi + math.pi * i / n), cy + ry * math.sin(math.pi + math.pi * i / n))
            for i in range(n + 1)]


def ring(cx, cy, r, w=S):
    return disc(cx, cy, r + w / 2).difference(disc(cx, cy, r - w / 2))


def ellipse_ring(cx, cy, rx, ry, w=S):
    return ellipse(cx, cy, rx + w / 2, ry + w / 2).difference(ellipse(cx, cy, rx - w / 2, ry - w / 2))


def arc_points(cx, cy, r, a0, a1, n=32):
    """Points of a circular arc from angle a0 to a1 (degrees, counter-clockwise)."""
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
             cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]


def arc(cx, cy, r, a0, a1, w=S, cap=CAP_ROUND):
    return stroke(arc_points(cx, cy, r, a0, a1), w, cap)


def star_points(cx, cy, r_out, r_in, n=5, start=90):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(start + i * 180 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def union(*shapes):
    return unary_union([s for s in shapes if s is not None and not s.is_empty])


def rect(x0, y0, x1, y1):
    return box(min(x0, x1), min(y0, y1), max(x0, x1), max(y0, y1))


def smooth(shape, r):
    """Rounds the convex corners of a shape by r."""
    return shape.buffer(-r, resolution=16).buffer(r, resolution=16)


# ---------------------------------------------------------------------------
# Symbols: one function per symbol, registered with its character.
# ---------------------------------------------------------------------------

SYMBOLS = {}      # character -> (glyph name, description, builder)


def symbol(char, name, description):
    def register(fn):
        assert char not in SYMBOLS, char
        SYMBOLS[char] = (name, description, fn)
        return fn
    return register


C = 500   # centre of the cell


# Column 1 of the picker: circles
@symbol("!", "circle", "Circle")
def _():
    return ring(C, C, 340)


@symbol("#", "circle_filled", "Filled circle")
def _():
    return disc(C, C, 380)


@symbol("%", "circle_dot", "Circle with centre dot (point of interest)")
def _():
    return union(ring(C, C, 340), disc(C, C, 110))


@symbol("'", "circle_cross", "Circle with cross (crossing, reference point)")
def _():
    return union(ring(C, C, 340), stroke([(C - 380, C), (C + 380, C)], cap=CAP_FLAT),
                 stroke([(C, C - 380), (C, C + 380)], cap=CAP_FLAT))


# Column 2: squares
SQ = [(160, 160), (840, 160), (840, 840), (160, 840)]


@symbol('"', "square", "Square")
def _():
    return outline(SQ)


@symbol("$", "square_filled", "Filled square")
def _():
    return rect(130, 130, 870, 870)


@symbol("&", "square_dot", "Square with centre dot")
def _():
    return union(outline(SQ), disc(C, C, 110))


@symbol("(", "square_x", "Square with diagonals (site, plot)")
def _():
    return union(outline(SQ), stroke([(160, 160), (840, 840)], cap=CAP_FLAT),
                 stroke([(160, 840), (840, 160)], cap=CAP_FLAT)).intersection(rect(120, 120, 880, 880))


# Column 3: triangles
TRI = [(500, 850), (110, 175), (890, 175)]


@symbol(")", "triangle", "Triangle")
def _():
    return outline(TRI)


@symbol("+", "triangle_filled", "Filled triangle")
def _():
    return poly([(500, 880), (90, 160), (910, 160)])


@symbol("-", "trig_point", "Trig point (triangle with centre dot)")
def _():
    return union(outline(TRI), disc(500, 400, 95))


@symbol("/", "triangle_down", "Inverted triangle")
def _():
    return outline([(500, 150), (890, 825), (110, 825)])


# Column 4: diamonds and stars
DIA = [(500, 110), (890, 500), (500, 890), (110, 500)]


@symbol("*", "diamond", "Diamond")
def _():
    return outline(DIA)


@symbol(",", "diamond_filled", "Filled diamond")
def _():
    return poly([(500, 90), (910, 500), (500, 910), (90, 500)])


@symbol(".", "star_filled", "Filled star")
def _():
    return poly(star_points(C, 470, 430, 175))


@symbol("0", "star", "Star")
def _():
    return outline(star_points(C, 470, 400, 175), w=65)


# Column 5: crosses, flag, north arrow
@symbol("1", "cross", "Cross (+)")
def _():
    return union(rect(150, 445, 850, 555), rect(445, 150, 555, 850))


@symbol("2", "cross_diagonal", "Diagonal cross (x)")
def _():
    return union(stroke([(190, 190), (810, 810)], w=110, cap=CAP_FLAT),
                 stroke([(190, 810), (810, 190)], w=110, cap=CAP_FLAT))


@symbol("3", "flag", "Flag")
def _():
    pole = rect(230, 110, 310, 890)
    cloth = poly([(310, 890), (820, 890), (700, 740), (820, 590), (310, 590)])
    return union(pole, cloth, rect(160, 110, 400, 160))


@symbol("4", "north_arrow", "North arrow")
def _():
    head = poly([(500, 900), (250, 470), (500, 560), (750, 470)])
    return union(head, rect(455, 100, 545, 560))


# Column 6: buildings and yards
HOUSE = [(210, 120), (790, 120), (790, 490), (880, 490), (500, 860), (120, 490), (210, 490)]


@symbol("5", "house", "House")
def _():
    door = rect(440, 120, 560, 340)
    chimney = rect(620, 600, 700, 800).difference(poly(HOUSE))
    return union(outline(HOUSE, w=75), door, chimney)


@symbol("6", "shed", "Shed (barn with braced doors)")
def _():
    barn = [(130, 150), (870, 150), (870, 560), (700, 760), (300, 760), (130, 560)]
    door = [(300, 150), (700, 150), (700, 480), (300, 480)]
    return union(outline(barn, w=75), outline(door, w=55),
                 stroke([(300, 150), (700, 480)], w=55, cap=CAP_FLAT),
                 stroke([(300, 480), (700, 150)], w=55, cap=CAP_FLAT)).intersection(poly(barn).buffer(40, join_style=2))


@symbol("7", "homestead", "Homestead (filled house)")
def _():
    body = poly([(200, 120), (800, 120), (800, 500), (890, 500), (500, 880), (110, 500), (200, 500)])
    chimney = rect(630, 600, 720, 820)
    door = rect(445, 120, 555, 350)
    window = rect(270, 300, 380, 410)
    return union(body, chimney).difference(door).difference(window)


@symbol("8", "stockyard", "Stockyard (pens and race)")
def _():
    w = 65
    return union(outline([(120, 200), (880, 200), (880, 800), (120, 800)], w=w),
                 stroke([(430, 200), (430, 800)], w=w, cap=CAP_FLAT),
                 stroke([(430, 500), (880, 500)], w=w, cap=CAP_FLAT),
                 stroke([(650, 500), (650, 800)], w=w, cap=CAP_FLAT),
                 stroke([(120, 420), (300, 420)], w=w, cap=CAP_FLAT))


# Column 7: water
@symbol("9", "tank", "Water tank")
def _():
    rx, ry = 300, 90
    top = ellipse_ring(C, 740, rx, ry, w=70)
    sides = union(rect(C - rx - 35, 230, C - rx + 35, 740), rect(C + rx - 35, 230, C + rx + 35, 740))
    # the lower rim and the corrugation bands are half ellipses like the front of the top
    bottom = stroke(half_ellipse_points(C, 230, rx, ry), w=70, cap=CAP_FLAT)
    bands = [stroke(half_ellipse_points(C, y, rx, ry), w=40, cap=CAP_FLAT) for y in (400, 560)]
    return union(top, sides, bottom, *bands)


@symbol(";", "trough", "Water trough")
def _():
    shell = [(130, 650), (230, 290), (770, 290), (870, 650)]
    water = poly([(175, 490), (825, 490), (770, 290), (230, 290)])
    legs = union(rect(255, 150, 325, 300), rect(675, 150, 745, 300))
    return union(outline(shell, w=70), water, legs)


@symbol("=", "dam", "Dam (water in a basin)")
def _():
    bank = stroke(arc_points(C, 640, 380, 195, 345, n=48), w=120, cap=CAP_ROUND)
    waves = []
    for y, x0, x1 in ((610, 260, 740), (460, 330, 670)):
        n = 3
        pts = []
        steps = 48
        for i in range(steps + 1):
            x = x0 + (x1 - x0) * i / steps
            pts.append((x, y + 45 * math.sin(2 * math.pi * n * i / steps)))
        waves.append(stroke(pts, w=55))
    return union(bank, *waves)


@symbol("?", "bore", "Bore (cased hole with headworks)")
def _():
    ground = rect(110, 390, 890, 450)
    casing = rect(435, 450, 565, 740)
    flange = rect(380, 740, 620, 810)
    outlet = stroke([(565, 640), (800, 640), (800, 500)], w=75, cap=CAP_FLAT, join=JOIN_MITRE)
    hole = [rect(465, y, 535, y + 80) for y in (130, 260)]
    return union(ground, casing, flange, outlet, *hole)


# Column 8: machinery and structures
@symbol(":", "windmill", "Windmill")
def _():
    hub = (C, 640)
    wheel = ring(hub[0], hub[1], 200, w=70)
    spokes = [stroke([hub, (hub[0] + 220 * math.cos(math.radians(a)), hub[1] + 220 * math.sin(math.radians(a)))],
                     w=50, cap=CAP_FLAT) for a in range(0, 360, 45)]
    legs = union(stroke([(290, 110), (465, 640)], w=70, cap=CAP_FLAT), stroke([(710, 110), (535, 640)], w=70, cap=CAP_FLAT))
    brace = stroke([(330, 260), (670, 260)], w=50, cap=CAP_FLAT)
    vane = union(stroke([hub, (900, 660)], w=45, cap=CAP_FLAT), poly([(830, 560), (900, 560), (900, 780), (830, 740)]))
    return union(wheel, *spokes, legs, brace, disc(hub[0], hub[1], 60), vane)


@symbol("<", "pump", "Pump")
def _():
    body = ring(C, 470, 270, w=70)
    outlet = rect(C, 705, 880, 775)
    flow = poly([(400, 350), (400, 590), (620, 470)])
    base = poly([(300, 130), (700, 130), (620, 250), (380, 250)])
    return union(body, outlet, flow, base)


@symbol(">", "silo", "Silo")
def _():
    w = 65
    body = [(330, 120), (670, 120), (670, 640), (330, 640)]
    dome = stroke(arc_points(C, 640, 170, 0, 180), w=w, cap=CAP_FLAT)
    bands = [stroke([(330, y), (670, y)], w=35, cap=CAP_FLAT) for y in (300, 470)]
    cap = rect(470, 800, 530, 880)
    return union(outline(body, w=w), dome, cap, *bands)


@symbol("@", "tower", "Tower (lattice mast)")
def _():
    legs = union(stroke([(300, 110), (455, 780)], w=55, cap=CAP_FLAT), stroke([(700, 110), (545, 780)], w=55, cap=CAP_FLAT))
    levels = [110, 340, 570, 780]
    parts = [legs, disc(C, 830, 70), rect(475, 780, 525, 830)]

    def x_at(y, side):
        t = (y - 110) / (780 - 110)
        return 300 + 155 * t if side < 0 else 700 - 155 * t

    for a, b in zip(levels, levels[1:]):
        parts.append(stroke([(x_at(a, -1), a), (x_at(b, 1), b)], w=30, cap=CAP_FLAT))
        parts.append(stroke([(x_at(a, 1), a), (x_at(b, -1), b)], w=30, cap=CAP_FLAT))
        parts.append(stroke([(x_at(b, -1), b), (x_at(b, 1), b)], w=35, cap=CAP_FLAT))
    parts.append(rect(230, 95, 770, 140))
    return union(*parts)


# Column 9: vegetation
@symbol("A", "tree", "Tree")
def _():
    canopy = union(disc(C, 610, 230), disc(360, 540, 150), disc(640, 540, 150), disc(430, 720, 150), disc(570, 720, 150))
    trunk = poly([(455, 110), (545, 110), (530, 420), (470, 420)])
    return union(canopy, trunk)


@symbol("B", "conifer", "Conifer (pine tree)")
def _():
    tiers = [poly([(C, 900), (340, 640), (660, 640)]),
             poly([(C, 750), (270, 450), (730, 450)]),
             poly([(C, 570), (200, 250), (800, 250)])]
    trunk = rect(455, 110, 545, 260)
    return union(trunk, *tiers)


@symbol("C", "shrub", "Shrub or scrub")
def _():
    lobes = union(disc(280, 420, 160), disc(500, 540, 190), disc(720, 420, 160))
    stems = [stroke([(x, 250), (x, 330)], w=50, cap=CAP_FLAT) for x in (280, 500, 720)]
    return union(lobes.intersection(rect(0, 330, 1000, 1000)), *stems, rect(120, 200, 880, 250))


@symbol("D", "swamp", "Swamp or grass tuft")
def _():
    base = rect(150, 180, 850, 250)
    blades = [stroke([(C, 250), (C, 820)], w=55, cap=CAP_FLAT),
              stroke([(460, 250), (300, 720)], w=55, cap=CAP_FLAT),
              stroke([(540, 250), (700, 720)], w=55, cap=CAP_FLAT),
              stroke([(420, 250), (160, 540)], w=55, cap=CAP_FLAT),
              stroke([(580, 250), (840, 540)], w=55, cap=CAP_FLAT)]
    return union(base, *blades)


# Column 10: fire, aircraft, helipad, fence
@symbol("I", "fire", "Fire")
def _():
    outer = [(500, 110)]
    # right side of the flame from the base up to the tip, then the left side back down
    right = [(640, 130), (740, 210), (790, 330), (780, 460), (720, 580), (680, 700), (700, 800), (640, 760), (590, 640),
             (560, 700), (560, 800), (520, 900), (440, 820), (380, 700), (350, 640), (330, 720), (300, 780), (250, 680),
             (210, 540), (210, 360), (250, 230), (360, 130)]
    flame = smooth(poly(outer + right), 25)
    inner = smooth(poly([(500, 190), (600, 240), (640, 340), (600, 460), (540, 560), (500, 640), (470, 560), (420, 480),
                         (370, 380), (390, 260)]), 20)
    return flame.difference(inner)


@symbol("P", "airstrip", "Airstrip (aircraft)")
def _():
    fuselage = stroke([(C, 140), (C, 860)], w=110, cap=CAP_ROUND)
    wings = poly([(470, 640), (530, 640), (900, 470), (900, 410), (530, 500), (470, 500), (100, 410), (100, 470)])
    tail = poly([(480, 250), (520, 250), (700, 150), (700, 110), (520, 160), (480, 160), (300, 110), (300, 150)])
    return union(fuselage, wings, tail)


@symbol("G", "helipad", "Helipad")
def _():
    h = union(rect(345, 300, 425, 700), rect(575, 300, 655, 700), rect(345, 460, 655, 540))
    return union(ring(C, C, 360, w=70), h)


@symbol("H", "fence_post", "Fence post (strainer with wires)")
def _():
    post = rect(430, 110, 570, 830)
    top = poly([(430, 830), (570, 830), (500, 900)])
    wires = [stroke([(110, y), (890, y)], w=40, cap=CAP_FLAT) for y in (300, 480, 660)]
    return union(post, top, *wires)


# Column 11: baiting, grids, gate
@symbol("J", "bait_point", "Bait point (pellets in a ring)")
def _():
    pellets = [disc(C + 150 * math.cos(math.radians(a)), C + 150 * math.sin(math.radians(a)), 85)
               for a in (90, 210, 330)]
    return union(ring(C, C, 360, w=70), *pellets)


@symbol("K", "cattle_grid", "Cattle grid")
def _():
    frame = outline([(130, 250), (870, 250), (870, 750), (130, 750)], w=70)
    bars = [rect(x - 25, 250, x + 25, 750) for x in (278, 426, 574, 722)]
    wings = [stroke([(130, 750), (130, 900)], w=70, cap=CAP_FLAT), stroke([(870, 750), (870, 900)], w=70, cap=CAP_FLAT),
             stroke([(130, 250), (130, 100)], w=70, cap=CAP_FLAT), stroke([(870, 250), (870, 100)], w=70, cap=CAP_FLAT)]
    return union(frame, *bars, *wings)


@symbol("L", "grid", "Grid")
def _():
    parts = [outline(SQ, w=65)]
    for v in (387, 613):
        parts.append(stroke([(v, 160), (v, 840)], w=50, cap=CAP_FLAT))
        parts.append(stroke([(160, v), (840, v)], w=50, cap=CAP_FLAT))
    return union(*parts)


@symbol("M", "gate", "Gate")
def _():
    posts = union(rect(110, 150, 210, 800), rect(790, 150, 890, 800))
    w = 55
    frame = outline([(210, 280), (790, 280), (790, 700), (210, 700)], w=w)
    rails = stroke([(210, 490), (790, 490)], w=40, cap=CAP_FLAT)
    brace = stroke([(210, 280), (790, 700)], w=45, cap=CAP_FLAT)
    return union(posts, frame.intersection(rect(210, 0, 790, 1000)), rails, brace.intersection(rect(210, 0, 790, 1000)))


# Column 12: water point, well, rock, bridge
@symbol("E", "water_point", "Water point or spring (drop)")
def _():
    drop = union(disc(C, 380, 270), poly([(C, 900), (C - 255, 465), (C + 255, 465)]))
    shine = arc(C, 380, 170, 200, 260, w=50).intersection(disc(C, 380, 230))
    return smooth(drop, 10).difference(shine)


@symbol("F", "well", "Well (windlass and roof)")
def _():
    wall = outline([(270, 130), (730, 130), (730, 360), (270, 360)], w=65)
    posts = union(rect(290, 360, 350, 700), rect(650, 360, 710, 700))
    roof = poly([(180, 680), (820, 680), (500, 890)])
    axle = stroke([(320, 560), (680, 560)], w=40, cap=CAP_FLAT)
    rope = stroke([(C, 560), (C, 430)], w=30, cap=CAP_FLAT)
    bucket = rect(450, 380, 550, 440)
    return union(wall, posts, roof, axle, rope, bucket)


@symbol("N", "rock", "Rock or outcrop")
def _():
    big = poly([(150, 200), (380, 160), (620, 190), (860, 260), (880, 470), (760, 700), (560, 820), (330, 780), (170, 620),
                (120, 400)])
    crack = stroke([(360, 170), (440, 400), (400, 560), (520, 760)], w=45, cap=CAP_ROUND)
    return smooth(big, 30).difference(crack)


@symbol("O", "bridge", "Bridge")
def _():
    w = 70
    top = stroke([(110, 860), (250, 680), (750, 680), (890, 860)], w=w, cap=CAP_FLAT, join=JOIN_MITRE)
    bottom = stroke([(110, 140), (250, 320), (750, 320), (890, 140)], w=w, cap=CAP_FLAT, join=JOIN_MITRE)
    return union(top, bottom)


# Column 13: camp, sign, cairn, survey mark
@symbol("Q", "camp", "Camp (tent)")
def _():
    tent = poly([(C, 800), (130, 160), (870, 160)])
    door = poly([(C, 560), (390, 160), (610, 160)])
    # the two poles cross at the ridge and stick out above it
    poles = union(stroke([(560, 680), (420, 900)], w=45, cap=CAP_FLAT), stroke([(440, 680), (580, 900)], w=45, cap=CAP_FLAT))
    return union(tent.difference(door), poles)


@symbol("R", "sign", "Sign post")
def _():
    post = rect(270, 110, 350, 880)
    board = poly([(350, 560), (760, 560), (890, 690), (760, 820), (350, 820)])
    return union(post, board)


@symbol("S", "cairn", "Cairn (stacked stones)")
def _():
    r = 125
    stones = [disc(250, 230, r), disc(500, 230, r), disc(750, 230, r), disc(375, 450, r), disc(625, 450, r),
              disc(500, 670, r)]
    return union(*[affinity.scale(s, 1.0, 0.85) for s in stones])


@symbol("T", "survey_mark", "Survey mark")
def _():
    ticks = [stroke([(C, 110), (C, 300)], w=60, cap=CAP_FLAT), stroke([(C, 700), (C, 890)], w=60, cap=CAP_FLAT),
             stroke([(110, C), (300, C)], w=60, cap=CAP_FLAT), stroke([(700, C), (890, C)], w=60, cap=CAP_FLAT)]
    return union(ring(C, C, 260, w=65), disc(C, C, 90), *ticks)


# Bottom row: arrows, points, utilities, markers
def arrow(angle):
    shaft = rect(130, 455, 560, 545)
    head = poly([(880, 500), (520, 760), (560, 500), (520, 240)])
    return affinity.rotate(union(shaft, head), angle, origin=(C, C))


@symbol("o", "arrow_right", "Arrow right")
def _():
    return arrow(0)


@symbol("p", "arrow_down", "Arrow down")
def _():
    return arrow(-90)


@symbol("q", "arrow_left", "Arrow left")
def _():
    return arrow(180)


@symbol("r", "arrow_both", "Double arrow (left and right)")
def _():
    shaft = rect(300, 455, 700, 545)
    right = poly([(900, 500), (620, 720), (660, 500), (620, 280)])
    left = affinity.rotate(right, 180, origin=(C, C))
    return union(shaft, right, left)


@symbol("s", "dot", "Small dot")
def _():
    return disc(C, C, 150)


@symbol("t", "target", "Target (bullseye)")
def _():
    return union(ring(C, C, 350, w=70), ring(C, C, 200, w=70), disc(C, C, 80))


@symbol("u", "double_circle", "Double circle")
def _():
    return union(ring(C, C, 355, w=60), ring(C, C, 235, w=60))


@symbol("a", "power_pole", "Power pole")
def _():
    pole = rect(460, 110, 540, 820)
    arm = rect(150, 690, 850, 750)
    insulators = [rect(x - 35, 750, x + 35, 850) for x in (210, 360, 640, 790)]
    braces = union(stroke([(500, 540), (300, 700)], w=40, cap=CAP_FLAT), stroke([(500, 540), (700, 700)], w=40, cap=CAP_FLAT))
    return union(pole, arm, braces, *insulators)


@symbol("b", "pylon", "Power pylon")
def _():
    legs = union(stroke([(280, 100), (450, 800)], w=50, cap=CAP_FLAT), stroke([(720, 100), (550, 800)], w=50, cap=CAP_FLAT))
    arms = union(poly([(110, 650), (890, 650), (820, 710), (180, 710)]), poly([(250, 820), (750, 820), (700, 870), (300, 870)]))
    parts = [legs, arms, rect(450, 780, 550, 900)]
    for y0, y1 in ((100, 380), (380, 650)):
        def x(y, side):
            t = (y - 100) / 700.0
            return 280 + 170 * t if side < 0 else 720 - 170 * t
        parts.append(stroke([(x(y0, -1), y0), (x(y1, 1), y1)], w=30, cap=CAP_FLAT))
        parts.append(stroke([(x(y0, 1), y0), (x(y1, -1), y1)], w=30, cap=CAP_FLAT))
    insulators = [rect(x - 20, 550, x + 20, 650) for x in (150, 850)]
    return union(*parts, *insulators)


@symbol("c", "valve", "Valve")
def _():
    body = union(poly([(130, 250), (130, 590), (500, 420)]), poly([(870, 250), (870, 590), (500, 420)]))
    stem = rect(465, 420, 535, 760)
    wheel = rect(300, 760, 700, 840)
    return union(body, stem, wheel)


@symbol("d", "tap", "Tap or standpipe")
def _():
    pipe = rect(200, 110, 290, 700)
    body = union(rect(200, 560, 700, 660), stroke([(650, 610), (760, 610), (760, 420)], w=100, cap=CAP_FLAT))
    handle = union(rect(430, 660, 480, 800), rect(330, 800, 580, 860))
    drops = union(disc(760, 290, 55), disc(760, 160, 45))
    return union(pipe, body, handle, drops, rect(130, 100, 360, 150))


@symbol("e", "grave", "Grave or cemetery (cross)")
def _():
    cross = union(rect(455, 300, 545, 900), rect(320, 650, 680, 740))
    mound = poly(arc_points(C, -100, 440, 20, 160, n=48)).intersection(rect(0, 110, 1000, 1000))
    return union(cross, mound)


@symbol("k", "warning", "Warning (danger)")
def _():
    tri = smooth(poly([(C, 900), (90, 150), (910, 150)]), 30)
    bar = poly([(460, 700), (540, 700), (525, 400), (475, 400)])
    point = disc(C, 290, 50)
    return tri.difference(bar).difference(point)


def fallback_symbol():
    """A map pin: the glyph of printable characters that have no symbol of their own."""
    head = ring(C, 640, 190, w=110)
    tip = poly([(C, 110), (C - 230, 560), (C + 230, 560)]).difference(disc(C, 640, 135))
    return union(head, tip)


# ---------------------------------------------------------------------------
# Hatch patterns: each builds the pattern of one cell; the shapes may reach past
# the cell, the periodic wrapper repeats them one cell over in every direction and
# cuts the result to the cell, so every pattern continues across cell edges.
# ---------------------------------------------------------------------------

HATCHES = {}      # character -> (glyph name, description, builder)


def hatch(char, name, description):
    def register(fn):
        assert char not in HATCHES, char
        HATCHES[char] = (name, description, fn)
        return fn
    return register


LW = 50      # line width of hatch patterns
BIG = 3000


def hlines(step, w=LW, offset=None):
    offset = step / 2 if offset is None else offset
    return [rect(-BIG, y - w / 2, BIG, y + w / 2) for y in frange(offset, CELL, step)]


def vlines(step, w=LW, offset=None):
    offset = step / 2 if offset is None else offset
    return [rect(x - w / 2, -BIG, x + w / 2, BIG) for x in frange(offset, CELL, step)]


def dlines(step, w=LW, rising=True, offset=None):
    """Diagonal lines at 45 degrees ("/" when rising) crossing the x axis every step units."""
    offset = step / 2 if offset is None else offset
    out = []
    for c in frange(offset, CELL, step):
        if rising:
            out.append(stroke([(c - BIG, -BIG), (c + BIG, BIG)], w, cap=CAP_FLAT))
        else:
            out.append(stroke([(c - BIG, BIG), (c + BIG, -BIG)], w, cap=CAP_FLAT))
    return out


def frange(start, stop, step):
    v = start
    out = []
    while v < stop - 1e-9 and len(out) < 1000:
        out.append(v)
        v += step
    return out


def lattice(step, stagger=False):
    """Centres of a square lattice (rows offset by half a step when staggered)."""
    out = []
    for j, y in enumerate(frange(step / 2, CELL, step)):
        for x in frange(step / 2, CELL, step):
            out.append((x + (step / 2 if stagger and j % 2 else 0), y))
    return out


def zigzag(y, amplitude, period, w=LW, vertical=False):
    """A zigzag line along y (along x = y when vertical)."""
    pts = []
    x = -period
    k = 0
    while x <= CELL + period and k < 100:
        pts.append((x, y + (amplitude if k % 2 else -amplitude)))
        x += period / 2
        k += 1
    s = stroke(pts, w, cap=CAP_FLAT, join=JOIN_MITRE)
    return affinity.rotate(s, 90, origin=(y, y)) if vertical else s


def wave(y, amplitude, period, w=LW, x0=None, x1=None):
    x0 = -period if x0 is None else x0
    x1 = CELL + period if x1 is None else x1
    n = max(8, int((x1 - x0) / period * 24))
    pts = [(x0 + (x1 - x0) * i / n, y + amplitude * math.sin(2 * math.pi * (x0 + (x1 - x0) * i / n) / period))
           for i in range(n + 1)]
    return stroke(pts, w, cap=CAP_FLAT if x0 < 0 else CAP_ROUND)


@hatch("!", "solid", "Solid fill")
def _():
    return [rect(0, 0, CELL, CELL)]


@hatch('"', "h250", "Horizontal lines")
def _():
    return hlines(250)


@hatch("#", "v250", "Vertical lines")
def _():
    return vlines(250)


@hatch("$", "d250", "Diagonal lines /")
def _():
    return dlines(250)


@hatch("%", "b250", "Diagonal lines \\")
def _():
    return dlines(250, rising=False)


@hatch("&", "grid250", "Grid")
def _():
    return hlines(250) + vlines(250)


@hatch("'", "dgrid250", "Diagonal grid")
def _():
    return dlines(250) + dlines(250, rising=False)


@hatch("(", "h500", "Horizontal lines, wide")
def _():
    return hlines(500)


@hatch(")", "v500", "Vertical lines, wide")
def _():
    return vlines(500)


@hatch("*", "d500", "Diagonal lines /, wide")
def _():
    return dlines(500)


@hatch("+", "b500", "Diagonal lines \\, wide")
def _():
    return dlines(500, rising=False)


@hatch(",", "grid500", "Grid, wide")
def _():
    return hlines(500) + vlines(500)


@hatch("-", "dgrid500", "Diagonal grid, wide")
def _():
    return dlines(500) + dlines(500, rising=False)


@hatch(".", "h125", "Horizontal lines, dense")
def _():
    return hlines(125, w=40)


@hatch("/", "v125", "Vertical lines, dense")
def _():
    return vlines(125, w=40)


@hatch("0", "d125", "Diagonal lines /, dense")
def _():
    return dlines(125, w=40)


@hatch("1", "b125", "Diagonal lines \\, dense")
def _():
    return dlines(125, w=40, rising=False)


@hatch("2", "grid125", "Mesh (dense grid)")
def _():
    return hlines(125, w=35) + vlines(125, w=35)


@hatch("3", "dots500", "Dots, sparse")
def _():
    return [disc(x, y, 70) for x, y in lattice(500)]


@hatch("4", "dots250", "Dots")
def _():
    return [disc(x, y, 50) for x, y in lattice(250)]


@hatch("5", "dots125", "Dots, dense")
def _():
    return [disc(x, y, 35) for x, y in lattice(125)]


@hatch("6", "dots250s", "Dots, staggered")
def _():
    return [disc(x, y, 50) for x, y in lattice(250, stagger=True)]


def bricks(course, length, w=LW):
    out = hlines(course, w, offset=0)
    for j, y in enumerate(frange(0, CELL, course)):
        shift = length / 2 if j % 2 else 0
        for x in frange(shift, CELL + length, length):
            out.append(rect(x - w / 2, y, x + w / 2, y + course))
    return out


@hatch("7", "bricks", "Bricks")
def _():
    return bricks(250, 500)


@hatch("8", "bricks_large", "Bricks, large")
def _():
    return bricks(500, 1000)


@hatch("9", "zigzag", "Zigzag")
def _():
    return [zigzag(y, 70, 250) for y in frange(125, CELL, 250)]


@hatch(":", "waves", "Waves")
def _():
    return [wave(y, 60, 500) for y in frange(125, CELL, 250)]


def stipple(count, r, seed, spacing):
    """Pseudo-random dots kept at least `spacing` apart, measured across cell edges too."""
    rnd = random.Random(seed)
    pts = []
    tries = 0
    while len(pts) < count and tries < 20000:
        tries += 1
        p = (rnd.uniform(0, CELL), rnd.uniform(0, CELL))
        ok = True
        for q in pts:
            dx = min(abs(p[0] - q[0]), CELL - abs(p[0] - q[0]))
            dy = min(abs(p[1] - q[1]), CELL - abs(p[1] - q[1]))
            if dx * dx + dy * dy < spacing * spacing:
                ok = False
                break
        if ok:
            pts.append(p)
    return [disc(x, y, r) for x, y in pts]


@hatch(";", "stipple", "Stipple")
def _():
    return stipple(28, 40, 7, 140)


def mark_plus(x, y, size, w):
    return union(rect(x - size, y - w / 2, x + size, y + w / 2), rect(x - w / 2, y - size, x + w / 2, y + size))


@hatch("<", "plus_marks", "Small crosses")
def _():
    return [mark_plus(x, y, 70, 40) for x, y in lattice(250, stagger=True)]


@hatch("=", "x_marks", "Small diagonal crosses")
def _():
    return [affinity.rotate(mark_plus(x, y, 70, 40), 45, origin=(x, y)) for x, y in lattice(250, stagger=True)]


@hatch(">", "dashes_h", "Dashed horizontal lines")
def _():
    out = []
    for j, y in enumerate(frange(125, CELL, 250)):
        shift = 125 if j % 2 else 0
        for x in frange(shift, CELL + 250, 250):
            out.append(rect(x - 75, y - LW / 2, x + 75, y + LW / 2))
    return out


@hatch("?", "double_h", "Double horizontal lines")
def _():
    return hlines(500, w=40, offset=200) + hlines(500, w=40, offset=300)


def checker(size):
    # squares a hair smaller than their place, so no two outlines meet in a single corner point
    g = 3
    return [rect(x + g, y + g, x + size - g, y + size - g) for x in frange(0, CELL, size) for y in frange(0, CELL, size)
            if (round(x / size) + round(y / size)) % 2 == 0]


@hatch("@", "checker250", "Checkerboard")
def _():
    return checker(125)


@hatch("A", "checker500", "Checkerboard, large")
def _():
    return checker(250)


@hatch("B", "hbands", "Horizontal bands")
def _():
    return hlines(250, w=110)


@hatch("C", "vbands", "Vertical bands")
def _():
    return vlines(250, w=110)


@hatch("D", "dbands", "Diagonal bands /")
def _():
    return dlines(250, w=90)


@hatch("E", "bbands", "Diagonal bands \\")
def _():
    return dlines(250, w=90, rising=False)


@hatch("F", "h1000", "Horizontal lines, very wide")
def _():
    return hlines(1000)


@hatch("G", "v1000", "Vertical lines, very wide")
def _():
    return vlines(1000)


@hatch("H", "grid1000", "Grid, very wide")
def _():
    return hlines(1000) + vlines(1000)


@hatch("J", "d1000", "Diagonal lines /, very wide")
def _():
    return dlines(1000)


@hatch("K", "b1000", "Diagonal lines \\, very wide")
def _():
    return dlines(1000, rising=False)


@hatch("L", "dgrid1000", "Diagonal grid, very wide")
def _():
    return dlines(1000) + dlines(1000, rising=False)


@hatch("M", "marsh", "Marsh")
def _():
    out = []
    for j, y in enumerate(frange(125, CELL, 250)):
        shift = 250 if j % 2 else 0
        for x in (shift + 125, shift + 625):
            out.append(rect(x - 110, y - 20, x + 110, y + 20))
            for dx, h in ((-45, 80), (0, 120), (45, 80)):
                out.append(rect(x + dx - 15, y, x + dx + 15, y + h))
    return out


@hatch("N", "grass", "Grass")
def _():
    out = []
    for x, y in lattice(250, stagger=True):
        out.append(stroke([(x - 60, y + 60), (x, y - 50), (x + 60, y + 60)], w=35, cap=CAP_ROUND, join=JOIN_ROUND))
    return out


@hatch("O", "rings", "Small circles (orchard)")
def _():
    return [ring(x, y, 70, w=40) for x, y in lattice(250, stagger=True)]


@hatch("P", "scallops", "Scallops")
def _():
    out = []
    for j, y in enumerate(frange(0, CELL, 250)):
        shift = 125 if j % 2 else 0
        for x in frange(shift - 250, CELL + 250, 250):
            out.append(arc(x, y + 125, 125, 180, 360, w=40, cap=CAP_FLAT))
    return out


@hatch("Q", "honeycomb", "Honeycomb")
def _():
    # Hexagons with flat tops, half width a, half height hy; columns 1.5a apart, every
    # other column half a row lower. a = 1000/6 puts four columns in a cell; hy = 1000/8
    # (a little flatter than a regular hexagon) puts four rows in it.
    a = CELL / 6.0
    hy = CELL / 8.0
    out = []
    for col in range(-2, 8):
        x = col * 1.5 * a
        dy = hy if col % 2 else 0
        for row in range(-2, 7):
            y = row * 2 * hy + dy
            pts = [(x + a, y), (x + a / 2, y + hy), (x - a / 2, y + hy), (x - a, y), (x - a / 2, y - hy), (x + a / 2, y - hy)]
            out.append(outline(pts, w=35, join=JOIN_ROUND))
    return out


@hatch("R", "rocks", "Rocks")
def _():
    rnd = random.Random(11)
    out = []
    for x, y in lattice(333.34, stagger=True):
        pts = []
        for k in range(6):
            a = math.radians(k * 60 + rnd.uniform(-15, 15))
            r = rnd.uniform(60, 95)
            pts.append((x + r * math.cos(a), y + 0.8 * r * math.sin(a)))
        out.append(outline(pts, w=35, join=JOIN_ROUND))
    return out


@hatch("S", "sand", "Sand (fine stipple)")
def _():
    return stipple(90, 22, 3, 75)


@hatch("T", "basket", "Basket weave")
def _():
    out = []
    for i, x in enumerate(frange(0, CELL, 250)):
        for j, y in enumerate(frange(0, CELL, 250)):
            if (i + j) % 2 == 0:
                for k in range(3):
                    yy = y + 250 * (k + 0.5) / 3
                    out.append(rect(x + 20, yy - 18, x + 230, yy + 18))
            else:
                for k in range(3):
                    xx = x + 250 * (k + 0.5) / 3
                    out.append(rect(xx - 18, y + 20, xx + 18, y + 230))
    return out


@hatch("U", "zigzag_v", "Vertical zigzag")
def _():
    return [zigzag(x, 70, 250, vertical=True) for x in frange(125, CELL, 250)]


@hatch("V", "dashes_v", "Dashed vertical lines")
def _():
    out = []
    for j, x in enumerate(frange(125, CELL, 250)):
        shift = 125 if j % 2 else 0
        for y in frange(shift, CELL + 250, 250):
            out.append(rect(x - LW / 2, y - 75, x + LW / 2, y + 75))
    return out


@hatch("W", "water", "Water (short waves)")
def _():
    out = []
    for j, y in enumerate(frange(125, CELL, 250)):
        shift = 250 if j % 2 else 0
        for x in (shift + 40, shift + 540):
            out.append(wave(y, 35, 140, w=35, x0=x, x1=x + 280))
    return out


@hatch("X", "triangles", "Small triangles")
def _():
    return [poly([(x, y + 70), (x - 70, y - 55), (x + 70, y - 55)]) for x, y in lattice(250, stagger=True)]


@hatch("Y", "herringbone", "Herringbone")
def _():
    # columns 250 wide whose short diagonal strokes lean alternately right and left
    out = []
    for i, x in enumerate(frange(0, CELL, 250)):
        column = rect(x, -BIG, x + 250, BIG)
        for y in frange(-250, CELL + 250, 125):
            pts = [(x, y), (x + 250, y + 250)] if i % 2 == 0 else [(x, y + 250), (x + 250, y)]
            out.append(stroke(pts, w=40, cap=CAP_FLAT).intersection(column))
    return out


@hatch("Z", "diamonds", "Small diamonds")
def _():
    return [poly([(x, y + 80), (x + 80, y), (x, y - 80), (x - 80, y)]) for x, y in lattice(250, stagger=True)]


# Characters outside the pattern list still get a pattern, so no text falls back to
# another font: lower-case letters draw their capital, a few signs the pattern they look like.
HATCH_ALIASES = {"\\": "%", "|": "#", "_": "F", "^": "9", "~": ":", "[": "H", "]": "H", "{": "H", "}": "H", "`": "$"}


@hatch("I", "dashed_grid", "Dashed grid")
def _():
    out = []
    for y in frange(125, CELL, 250):
        for x in frange(0, CELL, 250):
            out.append(rect(x + 50, y - 20, x + 200, y + 20))
    for x in frange(125, CELL, 250):
        for y in frange(0, CELL, 250):
            out.append(rect(x - 20, y + 50, x + 20, y + 200))
    return out


def periodic(shapes):
    """The shapes repeated one cell over in every direction, cut to the cell."""
    # simplified before the cut, so the points the cut makes on the cell edges stay exact
    base = unary_union(shapes).simplify(1.5, preserve_topology=True)
    tiles = [affinity.translate(base, dx, dy) for dx in (-CELL, 0, CELL) for dy in (-CELL, 0, CELL)]
    return unary_union(tiles).intersection(rect(0, 0, CELL, CELL))


# ---------------------------------------------------------------------------
# Writing glyphs
# ---------------------------------------------------------------------------

def polygons(geom):
    if geom.is_empty:
        return []
    if isinstance(geom, Polygon):
        return [geom]
    if isinstance(geom, MultiPolygon):
        return list(geom.geoms)
    if hasattr(geom, "geoms"):
        out = []
        for g in geom.geoms:
            out.extend(polygons(g))
        return out
    return []


def round_unit(v):
    """v rounded to a whole font unit; a point inside the cell never lands on its edge, so
    what lies on a cell edge is exactly what the cut put there."""
    r = int(round(v))
    if r == 0 and v > 0:
        return 1
    if r == UPM and v < UPM:
        return UPM - 1
    return r


def rounded_ring(coords):
    pts = []
    for x, y in coords:
        p = (round_unit(x), round_unit(y))
        if not pts or pts[-1] != p:
            pts.append(p)
    if len(pts) > 1 and pts[0] == pts[-1]:
        pts.pop()
    # drop points that lie on the straight line between their neighbours
    changed = True
    guard = 0
    while changed and len(pts) > 3 and guard < 10000:
        guard += 1
        changed = False
        for i in range(len(pts)):
            a, b, c = pts[i - 1], pts[i], pts[(i + 1) % len(pts)]
            if (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]) == 0:
                del pts[i]
                changed = True
                break
    return pts if len(pts) >= 3 else []


def draw_geometry(geom, dy, name, simplify=True):
    """A TrueType glyph of the geometry (design units), scaled to font units and moved dy units up. Outer contours are written
    clockwise and holes counter-clockwise, as TrueType's non-zero fill expects. After the
    coordinates are rounded to whole units the outlines are checked again: no contour may
    cross itself or another, and no two filled areas may overlap."""
    pen = TTGlyphPen(None)
    if simplify:
        geom = geom.simplify(1.5, preserve_topology=True)
    geom = affinity.scale(geom, SCALE, SCALE, origin=(0, 0))
    written = []
    for p in polygons(geom):
        if p.area < 1.0:    # slivers only; pieces cut at a cell edge must stay, however small
            continue
        p = orient(p, sign=-1.0)
        shell = rounded_ring(p.exterior.coords)
        if not shell:
            continue
        holes = [h for h in (rounded_ring(r.coords) for r in p.interiors) if h]
        check = Polygon(shell, holes)
        if not check.is_valid:
            raise SystemExit(f"glyph {name}: outline not valid after rounding near {check.representative_point()}")
        for other in written:
            if check.intersection(other).area > 1.0:
                raise SystemExit(f"glyph {name}: two filled areas overlap")
        written.append(check)
        for pts in [shell] + holes:
            pen.moveTo((pts[0][0], pts[0][1] + dy))
            for x, y in pts[1:]:
                pen.lineTo((x, y + dy))
            pen.closePath()
    return pen.glyph()


def empty_glyph():
    return TTGlyphPen(None).glyph()


def notdef_glyph(dy):
    return draw_geometry(outline([(150, 150), (850, 150), (850, 850), (150, 850)], w=60), dy, ".notdef")


def centre_symbol(name, geom):
    minx, miny, maxx, maxy = geom.bounds
    if minx < 40 or miny < 40 or maxx > CELL - 40 or maxy > CELL - 40:
        raise SystemExit(f"symbol {name} leaves its cell: {geom.bounds}")
    return affinity.translate(geom, C - (minx + maxx) / 2, C - (miny + maxy) / 2)


def build_font(path, family, glyphs, cmap):
    """glyphs: ordered {name: glyph}; cmap: {code: name}."""
    fb = FontBuilder(UPM, isTTF=True)
    order = list(glyphs)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    metrics = {}
    glyf = fb.font["glyf"]
    for name in order:
        g = glyf[name]
        if hasattr(g, "xMin") and g.numberOfContours != 0:
            metrics[name] = (UPM, g.xMin)
        else:
            metrics[name] = (UPM, 0)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=0)
    ps_name = family.replace(" ", "")
    fb.setupNameTable({
        "copyright": "Copyright Tallorin. Generated by data/fonts/make_fonts.py.",
        "familyName": family,
        "styleName": "Regular",
        "uniqueFontIdentifier": f"Tallorin: {family}: 1.000",
        "fullName": family,
        "version": VERSION,
        "psName": ps_name,
        "typographicFamily": family,
        "typographicSubfamily": "Regular",
    }, mac=False)
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
                usWinAscent=ASCENT, usWinDescent=DESCENT, achVendID="TLRN",
                fsSelection=(1 << 6) | (1 << 7),   # regular, use the typographic metrics
                ulCodePageRange1=1, usWeightClass=400, fsType=0, version=4,
                sxHeight=500, sCapHeight=700)
    fb.setupPost(keepGlyphNames=True)
    # A control-value program that only switches on dropout control, so thin strokes stay
    # visible in monochrome rendering at small sizes. Having one also keeps FreeType from
    # auto-hinting the glyphs, which would move their edges off the cell edges.
    prep = newTable("prep")
    prep.program = ttProgram.Program()
    prep.program.fromAssembly(["PUSHW[ ]", "511", "SCANCTRL[ ]", "PUSHB[ ]", "4", "SCANTYPE[ ]"])
    fb.font["prep"] = prep
    maxp = fb.font["maxp"]
    maxp.maxZones, maxp.maxStackElements = 1, 2
    head = fb.font["head"]
    head.fontRevision = 1.0
    # fixed dates, so the same script always writes the same bytes
    head.created = head.modified = timestampFromString("Mon Jan  1 00:00:00 2024")
    fb.font.recalcTimestamp = False
    fb.save(path)


def make_symbols(path):
    dy = -DESCENT
    glyphs = {".notdef": notdef_glyph(dy), "space": empty_glyph()}
    cmap = {32: "space"}
    for char in SYMBOL_TABLE:
        name, _desc, fn = SYMBOLS[char]
        glyphs[name] = draw_geometry(centre_symbol(name, fn()), dy, name)
        cmap[ord(char)] = name
    glyphs["pin"] = draw_geometry(centre_symbol("pin", fallback_symbol()), dy, "pin")
    for code in range(33, 127):
        cmap.setdefault(code, "pin")
    build_font(path, "Tallorin Symbols", glyphs, cmap)


def make_hatch(path):
    dy = -DESCENT
    glyphs = {".notdef": notdef_glyph(dy), "space": empty_glyph()}
    cmap = {32: "space"}
    names = {}
    for char in HATCH_LIST + "I":
        name, _desc, fn = HATCHES[char]
        glyphs["hatch_" + name] = draw_geometry(periodic(fn()), dy, name, simplify=False)
        cmap[ord(char)] = "hatch_" + name
        names[char] = "hatch_" + name
    for code in range(ord("a"), ord("z") + 1):
        cmap[code] = names[chr(code).upper()]
    for char, target in HATCH_ALIASES.items():
        cmap[ord(char)] = names[target]
    missing = [chr(c) for c in range(33, 127) if c not in cmap]
    if missing:
        raise SystemExit(f"hatch font: no glyph for {''.join(missing)}")
    build_font(path, "Tallorin Hatch Patterns", glyphs, cmap)


def write_readme_tables():
    """Prints the character tables (used to keep README.md in step with this script)."""
    print("| Char | Picker row, column | Glyph | Symbol |\n|---|---|---|---|")
    for i, char in enumerate(SYMBOL_TABLE):
        name, desc, _fn = SYMBOLS[char]
        print(f"| `{char}` | {i // 13}, {i % 13} | {name} | {desc} |")
    print("\n| Char | Glyph | Pattern |\n|---|---|---|")
    for char in HATCH_LIST + "I":
        name, desc, _fn = HATCHES[char]
        print(f"| `{char}` | hatch_{name} | {desc} |")


def main(argv):
    if len(argv) == 2 and argv[1] == "--tables":
        write_readme_tables()
        return 0
    if len(argv) != 2:
        print("usage: make_fonts.py OUTPUT_DIR | --tables", file=sys.stderr)
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    assert len(SYMBOL_TABLE) == 65 and set(SYMBOL_TABLE) == set(SYMBOLS), "symbol table and symbols differ"
    assert len(HATCH_LIST) == 57 and set(HATCH_LIST + "I") == set(HATCHES), "hatch list and patterns differ"
    # write to temporary names first, so an interrupted run never leaves half a font behind
    for fn, name in ((make_symbols, "TallorinSymbols.ttf"), (make_hatch, "TallorinHatch.ttf")):
        tmp = os.path.join(out, name + ".tmp")
        fn(tmp)
        os.replace(tmp, os.path.join(out, name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
