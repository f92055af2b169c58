#!/usr/bin/env python3
"""Simple pixel tests of an X11 plot window screenshot (a binary PPM).

x11_pixels.py IMAGE CHECK: prints nothing and exits 0 when the check holds, else prints why.
Checks:
  curve         black on white, only those two, the box at 5 % and 95 % of the canvas
  reverse       a white box on black (the curve itself is black: drawn but not seen)
  surface       red patches with a dark mesh on top; the blue polygon behind them is hidden
  colourful     many colours: the octree palette reaches the screen
  grey          every pixel grey, several levels
  mono          only black and white; red and blue patches stippled by their grey levels
  first_frame   red only, none of the blue and green of frames 2 and 3, and a status line
  green_frame   green only: the third frame of the animation
  colourful_patches  a tenth of the canvas or more in colour (not grey)
  zoomed        red and blue both fill large parts (the zoom at the corner of the red patches)
  box           the rotation preview: only black and white, a box and no patches
  grey_patches  coloured by grey levels: every pixel grey, and many of them neither black nor white
  points        a curve drawn as points: few dark pixels, none at the centre of the diagonal
x11_pixels.py IMAGE runs columns|rows GAP: prints the middles of the runs of columns (or rows)
that hold black pixels, runs apart by more than GAP, one a line: where the pictures of a bar
of buttons, the labels of a menu bar or the entries of a menu are.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "xvfb"))
from ppm import read_ppm  # noqa: E402


def below(limit):
    return bytes(1 if v < limit else 0 for v in range(256))


def above(limit):
    return bytes(1 if v > limit else 0 for v in range(256))


class Image:
    """Masks are bytes of 0 and 1 per pixel, combined as big integers so that a 500 x 500
    screenshot is classified at C speed."""

    def __init__(self, w, h, pixels):
        self.w, self.h, self.pixels = w, h, pixels
        self.channels = [pixels[k::3] for k in range(3)]

    def mask(self, tables):
        n = self.w * self.h
        value = (1 << (8 * n)) - 1
        for channel, table in zip(self.channels, tables):
            value &= int.from_bytes(channel.translate(table), "big")
        return value.to_bytes(n, "big")

    def dark(self):
        return self.mask([below(64)] * 3)

    def light(self):
        return self.mask([above(192)] * 3)

    def red(self):
        return self.mask([above(150), below(110), below(110)])

    def blue(self):
        return self.mask([below(110), below(110), above(150)])

    def colours(self):
        return {self.pixels[i:i + 3] for i in range(0, len(self.pixels), 3)}


def count(mask, w, x0, x1, y0, y1):
    return sum(mask[y * w + x0:y * w + x1].count(1) for y in range(y0, y1))


def fail(message):
    print(message)
    sys.exit(1)


def box_lines(img, line):
    """The outermost columns and rows that are mostly drawn in the line colour."""
    w, h = img.w, img.h
    cols = [x for x in range(w) if line[x::w].count(1) > 0.8 * h]
    rows = [y for y in range(h) if line[y * w:(y + 1) * w].count(1) > 0.8 * w]
    if not cols or not rows:
        fail("no box lines")
    for got, want, what in ((cols[0], 0.05 * w, "left"), (cols[-1], 0.95 * w, "right"),
                            (rows[0], 0.05 * h, "top"), (rows[-1], 0.95 * h, "bottom")):
        if abs(got - want) > 3:
            fail("%s box line at %d, expected about %d" % (what, got, want))


def check_two_colours(img, ink, paper, curve=True):
    n = img.w * img.h
    if ink.count(1) + paper.count(1) != n:
        fail("%d pixels neither ink nor paper" % (n - ink.count(1) - paper.count(1)))
    if paper.count(1) < 0.8 * n:
        fail("the paper is not the background")
    box_lines(img, ink)
    if not curve:
        return
    cx, cy = img.w // 2, img.h // 2
    if count(ink, img.w, cx - 2, cx + 3, cy - 2, cy + 3) == 0:
        fail("the curve does not pass the centre")


def check_surface(img):
    w = img.w
    reds, blues, darks = img.red(), img.blue(), img.dark()
    if reds.count(1) < 2000:
        fail("only %d red pixels" % reds.count(1))
    if blues.count(1) < 2000:
        fail("the visible part of the blue polygon is missing")
    red_rows = [y for y in range(img.h) if reds[y * w:(y + 1) * w].count(1)]
    red_cols = [x for x in range(w) if reds[x::w].count(1)]
    x0, x1, y0, y1 = red_cols[0] + 3, red_cols[-1] - 3, red_rows[0] + 3, red_rows[-1] - 3
    area = max(1, (x1 - x0) * (y1 - y0))
    hidden = count(blues, w, x0, x1, y0, y1)
    if hidden > 0.01 * area:
        fail("%d blue pixels show through the red patches" % hidden)
    mesh = count(darks, w, x0, x1, y0, y1)
    if mesh < 0.005 * area:
        fail("no mesh on top of the patches (%d dark pixels)" % mesh)


def main():
    img = Image(*read_ppm(sys.argv[1]))
    w, h = img.w, img.h
    check = sys.argv[2]
    if check == "curve":
        check_two_colours(img, img.dark(), img.light())
    elif check == "reverse":
        check_two_colours(img, img.light(), img.dark(), curve=False)
    elif check == "surface":
        check_surface(img)
    elif check == "colourful":
        colours = [c for c in img.colours() if max(c) - min(c) > 40]
        if len(colours) < 20:
            fail("only %d distinct colours" % len(colours))
    elif check == "grey":
        if not img.channels[0] == img.channels[1] == img.channels[2]:
            fail("a pixel is not grey")
        if len(img.colours()) < 4:  # paper, mesh, and the red and blue as greys
            fail("only %d grey levels" % len(img.colours()))
    elif check == "mono":
        if not img.colours() <= {b"\0\0\0", b"\xff\xff\xff"}:
            fail("a pixel is neither black nor white")
        # The red patches (top left) take stipple 12 of 16, the blue polygon stipple 15.
        darks = img.dark()
        for cx, cy, low, high, what in ((w * 11 // 40, h * 11 // 40, 0.65, 0.85, "red"),
                                        (w * 29 // 40, h * 29 // 40, 0.88, 0.99, "blue")):
            black = count(darks, w, cx - 40, cx + 40, cy - 40, cy + 40) / 6400
            if not low < black < high:
                fail("the %s region is %.2f black, expected %.2f to %.2f" % (what, black, low, high))
    elif check == "first_frame":
        green = img.mask([below(110), above(150), below(110)])
        if img.red().count(1) < 2000 or img.blue().count(1) or green.count(1):
            fail("red, blue, green pixels: %d %d %d" % (img.red().count(1), img.blue().count(1),
                                                        green.count(1)))
        if count(img.dark(), w, 0, 200, 0, 16) == 0:
            fail("no status line")
    elif check == "green_frame":
        green = img.mask([below(110), above(150), below(110)])
        if green.count(1) < 2000 or img.red().count(1) or img.blue().count(1):
            fail("green, red, blue pixels: %d %d %d" % (green.count(1), img.red().count(1),
                                                        img.blue().count(1)))
    elif check == "colourful_patches":
        r, g, b = (int.from_bytes(c, "big") for c in img.channels)
        coloured = w * h - ((r ^ g) | (g ^ b)).to_bytes(w * h, "big").count(0)
        if coloured < 0.1 * w * h:
            fail("only %d pixels in colour" % coloured)
    elif check == "zoomed":
        for what, mask in (("red", img.red()), ("blue", img.blue())):
            if mask.count(1) < 0.1 * w * h:
                fail("only %d %s pixels" % (mask.count(1), what))
    elif check == "box":
        if not img.colours() <= {b"\0\0\0", b"\xff\xff\xff"}:
            fail("a pixel is neither black nor white")
        if img.dark().count(1) < 4 * min(w, h) or img.dark().count(1) > 0.05 * w * h:
            fail("%d black pixels: no box outline" % img.dark().count(1))
    elif check == "grey_patches":
        if not img.channels[0] == img.channels[1] == img.channels[2]:
            fail("a pixel is not grey")
        middle = img.mask([above(64)] * 3)
        middle = bytes(a & (1 - b) for a, b in zip(middle, img.light()))
        if middle.count(1) < 0.3 * w * h:
            fail("only %d mid-grey pixels" % middle.count(1))
    elif check == "points":
        dark = img.dark()
        if dark.count(1) == 0:
            fail("nothing drawn")
        # The line through the centre is gone: only the two points at its ends and the box.
        cx, cy = w // 2, h // 2
        if count(dark, w, cx - 2, cx + 3, cy - 2, cy + 3):
            fail("the curve still passes the centre")
    elif check == "runs":
        # Runs of columns (or rows) that hold black pixels, apart by more than gap.
        axis, gap = sys.argv[3], int(sys.argv[4])
        black = img.mask([below(40)] * 3)
        if axis == "columns":
            lines = [x for x in range(w) if black[x::w].count(1)]
        else:
            lines = [y for y in range(h) if black[y * w:(y + 1) * w].count(1)]
        runs = []
        for k in lines:
            if runs and k - runs[-1][1] <= gap:
                runs[-1][1] = k
            else:
                runs.append([k, k])
        for first, last in runs:
            print((first + last) // 2)
    else:
        fail("unknown check " + check)


main()
