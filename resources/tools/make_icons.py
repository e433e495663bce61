#!/usr/bin/env python3
"""Draws every image of the interface into resources/images/ and writes the catalogue order to
resources/images/catalogue.txt, which the build reads to embed them in that order.

All icons share one style: a 48 x 48 grid, strokes 4 units wide with round caps and joins,
solid fills for small marks. A control's idle state is grey (#8F99A6), its lit state green
(#2BE07D); the white and coloured variants say so in their names. Only what JUCE's SVG reader
draws faithfully is used: path, circle, rect and line elements with fill and stroke attributes,
no CSS, no text, no filters.

    python3 resources/tools/make_icons.py
"""

import math
import pathlib
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "images"

GREY = "#8F99A6"
GREEN = "#2BE07D"
WHITE = "#FFFFFF"
SOFT_WHITE = "#E5E5E6"
YELLOW = "#F7EF86"
STROKE = 4


# ---------------------------------------------------------------------------------------------
# SVG building blocks


def fmt(v):
    text = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def svg(body, w=48, h=48):
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n'
        + "".join(f"  {element}\n" for element in body)
        + "</svg>\n"
    )


def line_attrs(colour, width):
    return (
        f'fill="none" stroke="{colour}" stroke-width="{fmt(width)}" '
        'stroke-linecap="round" stroke-linejoin="round"'
    )


def stroke(d, colour, width=STROKE):
    return f'<path d="{d}" {line_attrs(colour, width)}/>'


def fill(d, colour):
    return f'<path d="{d}" fill="{colour}"/>'


def fill_rounded(d, colour, width=STROKE):
    """A filled shape whose corners are softened by a stroke of the same colour."""
    return (
        f'<path d="{d}" fill="{colour}" stroke="{colour}" stroke-width="{fmt(width)}" '
        'stroke-linejoin="round"/>'
    )


def circle(cx, cy, r, colour, width=STROKE):
    return f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r)}" {line_attrs(colour, width)}/>'


def dot(cx, cy, r, colour, opacity=None):
    extra = f' fill-opacity="{fmt(opacity)}"' if opacity is not None else ""
    return f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r)}" fill="{colour}"{extra}/>'


def rect(x, y, w, h, r, colour, width=STROKE):
    return (
        f'<rect x="{fmt(x)}" y="{fmt(y)}" width="{fmt(w)}" height="{fmt(h)}" rx="{fmt(r)}" '
        f'{line_attrs(colour, width)}/>'
    )


def solid_rect(x, y, w, h, r, colour, opacity=None):
    extra = f' fill-opacity="{fmt(opacity)}"' if opacity is not None else ""
    return (
        f'<rect x="{fmt(x)}" y="{fmt(y)}" width="{fmt(w)}" height="{fmt(h)}" rx="{fmt(r)}" '
        f'fill="{colour}"{extra}/>'
    )


def polar(cx, cy, r, degrees):
    a = math.radians(degrees)
    return cx + r * math.cos(a), cy + r * math.sin(a)


def arc_path(cx, cy, r, start, end):
    """Clockwise arc (screen coordinates, degrees from the positive x axis)."""
    x0, y0 = polar(cx, cy, r, start)
    x1, y1 = polar(cx, cy, r, end)
    large = 1 if (end - start) % 360 > 180 else 0
    return f"M{fmt(x0)} {fmt(y0)}A{fmt(r)} {fmt(r)} 0 {large} 1 {fmt(x1)} {fmt(y1)}"


def points_path(points, close=True):
    d = "M" + "L".join(f"{fmt(x)} {fmt(y)}" for x, y in points)
    return d + ("Z" if close else "")


# ---------------------------------------------------------------------------------------------
# Icons, each a function of its colour returning the SVG elements


def power(c):
    return [stroke(arc_path(24, 26, 14, -55, 235), c), stroke("M24 7V23", c)]


def dice(c):
    pips = [(16.5, 16.5), (31.5, 16.5), (24, 24), (16.5, 31.5), (31.5, 31.5)]
    return [rect(7, 7, 34, 34, 8, c)] + [dot(x, y, 3.2, c) for x, y in pips]


def gear(c):
    teeth, outer, inner = 8, 19, 14
    pts = []
    for i in range(teeth):
        base = i * 360 / teeth
        for offset, radius in ((-13, inner), (-8, outer), (8, outer), (13, inner)):
            pts.append(polar(24, 24, radius, base + offset))
    return [stroke(points_path(pts), c, 3.5), circle(24, 24, 5.5, c, 3.5)]


def info(c):
    return [circle(24, 24, 18, c), dot(24, 15.5, 2.8, c), stroke("M24 22.5V33", c)]


def midi(c):
    pins = [polar(24, 24, 10, a) for a in (180, 225, 270, 315, 0)]
    return (
        [circle(24, 24, 18, c)]
        + [dot(x, y + 2, 2.6, c) for x, y in pins]
        + [stroke("M20.5 38.5H27.5", c, 3.5)]
    )


def undo(c):
    return [stroke("M12 19H29A9.5 9.5 0 0 1 29 38H19", c), stroke("M19 11L11 19L19 27", c)]


def redo(c):
    return [stroke("M36 19H19A9.5 9.5 0 0 0 19 38H29", c), stroke("M29 11L37 19L29 27", c)]


def save(c):
    return [
        stroke("M20 8H31L40 17V37A3 3 0 0 1 37 40H11A3 3 0 0 1 8 37V11A3 3 0 0 1 11 8Z", c),
        stroke("M16 8V16H29V8", c),
        stroke("M15 40V28H33V40", c),
    ]


def menu_dots(c):
    return [dot(x, 24, 4, c) for x in (10, 24, 38)]


def star(c, solid):
    pts = []
    for i in range(10):
        r = 19 if i % 2 == 0 else 8.2
        pts.append(polar(24, 26, r, -90 + i * 36))
    d = points_path(pts)
    return [fill_rounded(d, c, 3.5)] if solid else [stroke(d, c, 3.5)]


def chevron(c, direction, width=4.5):
    shapes = {
        "left": "M29 10L16 24L29 38",
        "right": "M19 10L32 24L19 38",
        "down": "M12 18L24 30L36 18",
    }
    return [stroke(shapes[direction], c, width)]


def triangle_arrow(c, direction):
    pts = [(31, 11), (14, 24), (31, 37)]
    if direction == "right":
        pts = [(48 - x, y) for x, y in pts]
    return [fill_rounded(points_path(pts), c)]


def play(c):
    return [fill_rounded(points_path([(15, 9), (38, 24), (15, 39)]), c)]


def stop(c):
    return [solid_rect(11, 11, 26, 26, 5, c)]


def lock(c):
    return [stroke("M15.5 22V15.5A8.5 8.5 0 0 1 32.5 15.5V22", c), solid_rect(9, 21, 30, 21, 5, c)]


def reset(c):
    # A loop running clockwise from the lower right round to the top, ending in an arrow corner.
    x0, y0 = polar(23, 25, 15, 35)
    x1, y1 = polar(23, 25, 15, -50)
    return [
        stroke(f"M{fmt(x0)} {fmt(y0)}A15 15 0 1 1 {fmt(x1)} {fmt(y1)}L40 20", c),
        stroke("M40 8V20H28", c),
    ]


def reset_sequence(c):
    bars = [(16.5, 8), (20.5, 12), (24.5, 6), (28.5, 10)]
    return reset(c) + [solid_rect(x - 1.3, 28 - h / 2, 2.6, h, 1.3, c) for x, h in bars]


def remix(c):
    return [
        stroke("M7 15H13C22 15 26 33 35 33H40", c),
        stroke("M7 33H13C22 33 26 15 35 15H40", c),
        stroke("M35 9L41 15L35 21", c),
        stroke("M35 27L41 33L35 39", c),
    ]


def bolt(c):
    return [fill_rounded(points_path([(28, 5), (12, 27), (23, 27), (20, 43), (36, 20), (25, 20)]), c, 3)]


def arrow(c, direction):
    if direction == "right":
        return [stroke("M8 24H38", c), stroke("M29 15L38 24L29 33", c)]
    return [stroke("M40 24H10", c), stroke("M19 15L10 24L19 33", c)]


def ping_pong(c):
    return [
        stroke("M9 16H37", c),
        stroke("M31 10L37 16L31 22", c),
        stroke("M39 32H11", c),
        stroke("M17 26L11 32L17 38", c),
    ]


def bypass(c):
    # An open switch: the signal no longer runs through.
    return [
        stroke("M5 31H13M35 31H43", c),
        stroke("M16 29L33 15", c),
        dot(14, 31, 3.6, c),
        dot(34, 31, 3.6, c),
    ]


def infinity(c):
    return [
        stroke(
            "M24 24C19.5 17.5 16 15 12 15C7 15 4 19 4 24C4 29 7 33 12 33C16 33 19.5 30.5 24 24"
            "C28.5 17.5 32 15 36 15C41 15 44 19 44 24C44 29 41 33 36 33C32 33 28.5 30.5 24 24Z",
            c,
        )
    ]


def disintegrate(c):
    blocks = [(6, 6, 16, 1.0), (26, 8, 9, 0.85), (9, 26, 9, 0.85), (27, 26, 7, 0.7),
              (38, 17, 5, 0.55), (18, 38, 5, 0.55), (38, 37, 4, 0.4)]
    return [solid_rect(x, y, s, s, 1.5, c, None if o == 1.0 else o) for x, y, s, o in blocks]


def grow(c):
    return [
        stroke("M24 41V21", c),
        fill_rounded("M24 29C24 21 18 17 10 17C10 25 16 29 24 29Z", c, 2.5),
        fill_rounded("M24 22C24 13 30 8 39 8C39 17 33 22 24 22Z", c, 2.5),
        stroke("M12 41H36", c),
    ]


def sine(c, w=48):
    if w == 48:
        return [stroke("M5 24C10 5 19 5 24 24S38 43 43 24", c)]
    return [stroke("M6 24C12 6 22 6 27 24S42 42 48 24S63 6 69 24S84 42 90 24", c)]


def square_wave(c, w=48):
    if w == 48:
        return [stroke("M5 33H12V15H22V33H30V15H40V33H43", c)]
    return [stroke("M6 34H16V14H30V34H40V14H54V34H64V14H78V34H90", c)]


def filter_shape(c, kind):
    paths = {
        "LP": "M8 17H44C54 17 57 10 62 12C68 14 71 32 88 39",
        "HP": "M88 17H52C42 17 39 10 34 12C28 14 25 32 8 39",
        "BP": "M8 39C22 38 31 12 43 11C46 10.7 50 10.7 53 11C65 12 74 38 88 39",
    }
    return [stroke(paths[kind], c, 4)]


def close(c):
    return [stroke("M14 14L34 34M34 14L14 34", c, 4.5)]


def check(c):
    return [stroke("M9 25L19 35L39 13", c, 4.5)]


def pencil(c):
    return [stroke("M31 8L40 17L18 39H9V30Z", c), stroke("M26 13L35 22", c)]


def envelope(c):
    return [rect(6, 11, 36, 26, 4, c), stroke("M8 14L24 27L40 14", c)]


def forum(c):
    return [
        stroke("M19 8H30A3 3 0 0 1 33 11V24A3 3 0 0 1 30 27H16L9 33V27H8A3 3 0 0 1 5 24V11"
               "A3 3 0 0 1 8 8Z", c, 3.5),
        stroke("M38 17H40A3 3 0 0 1 43 20V33A3 3 0 0 1 40 36H39V42L32 36H22A3 3 0 0 1 19 33V32",
               c, 3.5),
    ]


def document(c):
    return [
        stroke("M20 5H28L37 14V40A3 3 0 0 1 34 43H13A3 3 0 0 1 10 40V8A3 3 0 0 1 13 5Z", c),
        stroke("M28 5V14H37", c),
        stroke("M16 23H31M16 29H31M16 35H25", c, 3),
    ]


def lifebuoy(c):
    spokes = "".join(
        f"M{fmt(polar(24, 24, 7, a)[0])} {fmt(polar(24, 24, 7, a)[1])}"
        f"L{fmt(polar(24, 24, 17, a)[0])} {fmt(polar(24, 24, 17, a)[1])}"
        for a in (45, 135, 225, 315)
    )
    return [circle(24, 24, 17, c), circle(24, 24, 7, c), stroke(spokes, c)]


def globe(c):
    return [
        circle(24, 24, 18, c, 3.5),
        stroke("M24 6C15 12 15 36 24 42C33 36 33 12 24 6Z", c, 3),
        stroke("M6 24H42M9 15H39M9 33H39", c, 3),
    ]


def video(c):
    return [rect(5, 10, 38, 28, 8, c), fill_rounded(points_path([(20, 17), (30, 24), (20, 31)]), c, 2.5)]


def trash(c):
    return [
        stroke("M8 12H40", c),
        stroke("M18 12V8H30V12", c),
        stroke("M12 12L14 40A2.5 2.5 0 0 0 16.5 42H31.5A2.5 2.5 0 0 0 34 40L36 12", c),
        stroke("M21 19V34M27 19V34", c, 3),
    ]


def eraser(c):
    return [
        stroke(points_path([(20, 40), (7, 27), (26, 8), (42, 24), (26, 40)]), c),
        stroke("M14 20L30 36", c),
        stroke("M26 40H42", c),
    ]


def smooth(c):
    return [stroke("M4 33H9C15 33 14 15 20 15H28C34 15 33 33 39 33H44", c)]


def drop(c):
    return [stroke("M24 6C24 6 11 21 11 29A13 13 0 0 0 37 29C37 21 24 6 24 6Z", c),
            stroke("M18 30A6 6 0 0 0 24 36", c, 3)]


def warning(c):
    return [
        stroke("M24 6L44 41H4Z", c),
        stroke("M24 18V29", c, 4.5),
        dot(24, 35, 2.7, c),
    ]


def wave_icon(kind, c):
    return sine(c, 96) if kind == "sine" else square_wave(c, 96)


def switch(c, on):
    knob = (66, 24) if on else (30, 24)
    return [rect(6, 6, 84, 36, 18, c), dot(knob[0], knob[1], 11, c)]


def complexity_strip(c, on):
    """A ramp of bars: the track behind the complexity slider, stretched to its width."""
    body = []
    count, width, height = 40, 480, 32
    step = width / count
    for i in range(count):
        h = 8 + (height - 12) * i / (count - 1)
        x = i * step + step * 0.3
        body.append(solid_rect(x, (height - h) / 2, step * 0.4, h, step * 0.2, c,
                               None if on else 0.45))
    return body, width, height


# ---------------------------------------------------------------------------------------------
# Wordmarks, drawn as strokes on a grid of cap height 36 (y 6..42 including the stroke)


def glyph(letter, x, s):
    """Path data and advance width of one capital; x is the left edge of the glyph's stroke."""
    h = s / 2  # the stroke's half width
    top, bottom, mid = 6 + h, 42 - h, 24
    g = x + h
    if letter == "O":
        r = 18 - h
        return f"M{fmt(g + r)} {fmt(mid)}m-{fmt(r)} 0a{fmt(r)} {fmt(r)} 0 1 0 {fmt(2 * r)} 0a{fmt(r)} {fmt(r)} 0 1 0 -{fmt(2 * r)} 0", 36
    if letter == "S":
        r = (bottom - top) / 4
        cx = g + r + 1
        x0, y0 = polar(cx, top + r, r, -20)
        x1, y1 = polar(cx, bottom - r, r, 160)
        return (f"M{fmt(x0)} {fmt(y0)}A{fmt(r)} {fmt(r)} 0 1 0 {fmt(cx)} {fmt(mid)}"
                f"A{fmt(r)} {fmt(r)} 0 1 1 {fmt(x1)} {fmt(y1)}"), 2 * r + 2 + s
    if letter == "T":
        return f"M{fmt(g)} {fmt(top)}H{fmt(g + 24)}M{fmt(g + 12)} {fmt(top)}V{fmt(bottom)}", 24 + s
    if letter == "I":
        return f"M{fmt(g)} {fmt(top)}V{fmt(bottom)}", s
    if letter == "N":
        return f"M{fmt(g)} {fmt(bottom)}V{fmt(top)}L{fmt(g + 24)} {fmt(bottom)}V{fmt(top)}", 24 + s
    if letter == "E":
        return (f"M{fmt(g + 20)} {fmt(top)}H{fmt(g)}V{fmt(bottom)}H{fmt(g + 20)}"
                f"M{fmt(g)} {fmt(mid)}H{fmt(g + 16)}"), 20 + s
    if letter == "L":
        return f"M{fmt(g)} {fmt(top)}V{fmt(bottom)}H{fmt(g + 19)}", 19 + s
    if letter == "K":
        return (f"M{fmt(g)} {fmt(top)}V{fmt(bottom)}M{fmt(g + 21)} {fmt(top)}L{fmt(g + 2)} {fmt(mid)}"
                f"L{fmt(g + 21)} {fmt(bottom)}"), 21 + s
    if letter == "R":
        r = (mid - top) / 2
        return (f"M{fmt(g)} {fmt(bottom)}V{fmt(top)}H{fmt(g + 12)}A{fmt(r)} {fmt(r)} 0 0 1 {fmt(g + 12)} {fmt(mid)}"
                f"H{fmt(g)}M{fmt(g + 11)} {fmt(mid)}L{fmt(g + 21)} {fmt(bottom)}"), 12 + r + s
    if letter == "W":
        return (f"M{fmt(g)} {fmt(top)}L{fmt(g + 8)} {fmt(bottom)}L{fmt(g + 17)} {fmt(top + 6)}"
                f"L{fmt(g + 26)} {fmt(bottom)}L{fmt(g + 34)} {fmt(top)}"), 34 + s
    if letter == "A":
        return (f"M{fmt(g)} {fmt(bottom)}L{fmt(g + 14)} {fmt(top)}L{fmt(g + 28)} {fmt(bottom)}"
                f"M{fmt(g + 6)} {fmt(top + 20)}H{fmt(g + 22)}"), 28 + s
    raise ValueError(letter)


def wordmark(text, colour, s, gap, x0=0):
    d, x = "", x0
    for letter in text:
        path, advance = glyph(letter, x, s)
        d += path
        x += advance + gap
    return stroke(d, colour, s), x - gap


def gate_mark(x0, colour):
    """The product's mark: the bars of a gate pattern in a rounded square."""
    heights = [30, 14, 22, 30, 8]
    body = [rect(x0 + 2, 2, 44, 44, 11, colour, 4)]
    for i, h in enumerate(heights):
        body.append(solid_rect(x0 + 10.5 + i * 6, 24 - h / 2 + 0, 3.6, h, 1.8, colour))
    return body


def logo(with_text):
    mark = gate_mark(0, GREEN)
    if not with_text:
        return svg(mark)
    text, right = wordmark("OSTINEL", SOFT_WHITE, 5.5, 7, x0=62)
    return svg(mark + [text], w=math.ceil(right + 2), h=48)


def maker_logo(colour):
    text, right = wordmark("KERROWAN", colour, 4.5, 9, x0=2)
    return svg([text], w=math.ceil(right + 2), h=48)


# ---------------------------------------------------------------------------------------------
# Plain PNG placeholders (4:3, a single colour)


def plain_png(width, height, rgb):
    row = b"\x00" + bytes(rgb) * width
    raw = row * height

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


# ---------------------------------------------------------------------------------------------
# The catalogue, in embedding order: (source file name, content)


def catalogue():
    s = lambda body: svg(body)  # noqa: E731
    wide = lambda body: svg(body, 96, 48)  # noqa: E731
    strip_off, w, h = complexity_strip(GREY, False)
    strip_on, _, _ = complexity_strip(GREEN, True)
    return [
        ("Kerrowan Logo 8f99a6 .svg", maker_logo(GREY)),
        ("Kerrowan Logo White.svg", maker_logo(WHITE)),
        ("BP-OFF.svg", wide(filter_shape(GREY, "BP"))),
        ("BP-ON.svg", wide(filter_shape(GREEN, "BP"))),
        ("HP-OFF.svg", wide(filter_shape(GREY, "HP"))),
        ("HP-ON.svg", wide(filter_shape(GREEN, "HP"))),
        ("LP-OFF.svg", wide(filter_shape(GREY, "LP"))),
        ("LP-ON.svg", wide(filter_shape(GREEN, "LP"))),
        ("Flow_Pulse_wave.svg", wide(wave_icon("pulse", GREEN))),
        ("Flow_Pulse_waveOff.svg", wide(wave_icon("pulse", GREY))),
        ("Flow_Sine_Wave.svg", wide(wave_icon("sine", GREEN))),
        ("Flow_Sine_WaveOff.svg", wide(wave_icon("sine", GREY))),
        ("Ostinel_complexity_slider_background_off.svg", svg(strip_off, w, h)),
        ("Ostinel_complexity_slider_background_on.svg", svg(strip_on, w, h)),
        ("disintegrate.svg", s(disintegrate(GREY))),
        ("disintegrate_on.svg", s(disintegrate(GREEN))),
        ("grow.svg", s(grow(GREY))),
        ("grow_on.svg", s(grow(GREEN))),
        ("LeftArrow_OFF.svg", s(triangle_arrow(GREY, "left"))),
        ("LeftArrow_ON.svg", s(triangle_arrow(GREEN, "left"))),
        ("RightArrow_OFF.svg", s(triangle_arrow(GREY, "right"))),
        ("RightArrow_ON.svg", s(triangle_arrow(GREEN, "right"))),
        ("SINEOFF.svg", s(sine(GREY))),
        ("SINEON.svg", s(sine(GREEN))),
        ("SQUAREOFF.svg", s(square_wave(GREY))),
        ("SQUAREON.svg", s(square_wave(GREEN))),
        ("arrow_down_off.svg", s(chevron(GREY, "down"))),
        ("arrow_down_on.svg", s(chevron(GREEN, "down"))),
        ("backdef.svg", s(arrow(GREY, "left"))),
        ("backon.svg", s(arrow(GREEN, "left"))),
        ("bypassclicked.svg", s(bypass(GREEN))),
        ("bypassdef.svg", s(bypass(GREY))),
        ("check.svg", s(check(GREEN))),
        ("close.svg", s(close(GREY))),
        ("closeDown.svg", s(close(GREEN))),
        ("close_off.svg", s(close(GREY))),
        ("close_on.svg", s(close(GREEN))),
        ("densityonoffoff.svg", s(power(GREY))),
        ("densityonoffon.svg", s(power(GREEN))),
        ("densityrandomizeon.svg", s(dice(GREEN))),
        ("dicedef.svg", s(dice(GREY))),
        ("diceon.svg", s(dice(GREEN))),
        ("dice_off.svg", s(dice(GREY))),
        ("dice_on.svg", s(dice(GREEN))),
        ("OSTINEL-2-UI-002 (2).png", plain_png(256, 192, (0x3D, 0x3D, 0x49))),
        ("draft.png", plain_png(256, 192, (0x32, 0x32, 0x3C))),
        ("test.png", plain_png(256, 192, (0x47, 0x47, 0x55))),
        ("edit_off.svg", s(pencil(GREY))),
        ("edit_on.svg", s(pencil(GREEN))),
        ("emailoff.svg", s(envelope(GREY))),
        ("emailon.svg", s(envelope(GREEN))),
        ("fav_on.svg", s(star(GREEN, True))),
        ("favoritedefault51422188F99A6.svg", s(star(GREY, False))),
        ("favoriteon5142218FF7D84.svg", s(star(GREEN, True))),
        ("filteronoffon.svg", s(power(GREEN))),
        ("flowSwitchOFF.svg", wide(switch(GREY, False))),
        ("flowSwitchON.svg", wide(switch(GREEN, True))),
        ("forumoff.svg", s(forum(GREY))),
        ("forumon.svg", s(forum(GREEN))),
        ("forwarddef.svg", s(arrow(GREY, "right"))),
        ("forwardon.svg", s(arrow(GREEN, "right"))),
        ("geardef.svg", s(gear(GREY))),
        ("gearon.svg", s(gear(GREEN))),
        ("infinityoff.svg", s(infinity(GREY))),
        ("infinityon.svg", s(infinity(GREEN))),
        ("infodef.svg", s(info(GREY))),
        ("infoon.svg", s(info(GREEN))),
        ("instantclicked.svg", s(bolt(GREEN))),
        ("instantdef.svg", s(bolt(GREY))),
        ("library_clear_off.svg", s(eraser(GREY))),
        ("library_clear_on.svg", s(eraser(GREEN))),
        ("lockdef.svg", s(lock(GREY))),
        ("lockon.svg", s(lock(GREEN))),
        ("lockwhite.svg", s(lock(WHITE))),
        ("logo.svg", logo(True)),
        ("logo_notext.svg", logo(False)),
        ("menudotsdefault23037048F99A6.svg", s(menu_dots(GREY))),
        ("menu_on.svg", s(menu_dots(GREEN))),
        ("midiclicked.svg", s(midi(GREEN))),
        ("mididefault.svg", s(midi(GREY))),
        ("nounback15486778F99A61.svg", s(chevron(GREY, "right"))),
        ("nounback15486778F99A6.svg", s(chevron(GREY, "left"))),
        ("nounback1548677FFFFFF1.svg", s(chevron(WHITE, "right"))),
        ("nounback1548677FFFFFF.svg", s(chevron(WHITE, "left"))),
        ("nounmenudotson2303704FFFFFF.svg", s(menu_dots(WHITE))),
        ("nounstop4286312BE07D.svg", s(stop(GREEN))),
        ("pdfoff.svg", s(document(GREY))),
        ("pdfon.svg", s(document(GREEN))),
        ("pingpongdef.svg", s(ping_pong(GREY))),
        ("pingpongon.svg", s(ping_pong(GREEN))),
        ("playSYNC4286312BE07D.svg", s(play(GREEN))),
        ("pointer_down.svg", s(chevron(GREY, "down"))),
        ("pointer_left_on.svg", s(chevron(GREEN, "left"))),
        ("pointer_right_on.svg", s(chevron(GREEN, "right"))),
        ("redodef.svg", s(redo(GREY))),
        ("redo_on.svg", s(redo(GREEN))),
        ("remixdef.svg", s(remix(GREY))),
        ("remixon.svg", s(remix(GREEN))),
        ("resetclicked.svg", s(reset(GREEN))),
        ("resetdef.svg", s(reset(GREY))),
        ("reset_on.svg", s(reset(GREEN))),
        ("reset_sequence_on.svg", s(reset_sequence(GREEN))),
        ("save_default.svg", s(save(GREY))),
        ("saveclicked.svg", s(save(GREEN))),
        ("save_on.svg", s(save(GREEN))),
        ("smooth.svg", s(smooth(GREY))),
        ("support__off.svg", s(lifebuoy(GREY))),
        ("support_on.svg", s(lifebuoy(GREEN))),
        ("trash_off.svg", s(trash(GREY))),
        ("trash_on.svg", s(trash(GREEN))),
        ("undodefault.svg", s(undo(GREY))),
        ("undo_on.svg", s(undo(GREEN))),
        ("warning.svg", s(warning(YELLOW))),
        ("weboff.svg", s(globe(GREY))),
        ("webon.svg", s(globe(GREEN))),
        ("wet.svg", s(drop(GREY))),
        ("youtube__on.svg", s(video(GREEN))),
        ("youtubeoff.svg", s(video(GREY))),
    ]


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    entries = catalogue()
    names = [name for name, _ in entries]
    assert len(names) == len(set(names)) == 118, len(names)
    for old in OUT.iterdir():
        if old.suffix in (".svg", ".png") and old.name not in names:
            old.unlink()
    # Files whose content did not change are left alone, so the build does not embed them anew.
    outputs = entries + [("catalogue.txt", "\n".join(names) + "\n")]
    for name, content in outputs:
        data = content if isinstance(content, bytes) else content.encode("utf-8")
        target = OUT / name
        if not target.exists() or target.read_bytes() != data:
            target.write_bytes(data)
    print(f"wrote {len(entries)} images to {OUT}")


if __name__ == "__main__":
    main()
