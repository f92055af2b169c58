"""Pixel checks of inline plots drawn by oxwtool show: plots_check.py MARGIN SHOWN REOPENED GIF...

SHOWN and REOPENED each name a screenshot as PPM (NAME.ppm); SHOWN.out is the program's standard
output, whose "trace" lines are the test device's trace of the same drawing in document
coordinates. The worksheet holds a diagonal curve, four points of symbol POINT and a surface of
two squares, the upper one hiding part of the lower, each plot 200 x 150. Each GIF names the HTML
export's picture of one plot, in order, as PPM (NAME.ppm): the pixels of its plot area in SHOWN.
Prints one line per failed check and exits 1 when any failed.
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "xvfb"))
from ppm import read_ppm  # noqa: E402

margin = int(sys.argv[1])
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


class Shot:
    def __init__(self, name):
        self.w, self.h, self.data = read_ppm(name + ".ppm")

    def rgb(self, x, y):
        at = 3 * (y * self.w + x)
        return tuple(self.data[at:at + 3])

    def white(self, x, y):
        return self.rgb(x, y) == (255, 255, 255)

    def dark(self, x, y):
        return sum(self.rgb(x, y)) < 384


def device(x, y):
    return int(x) + margin, int(y) + margin


def points_of(text):
    return [device(*p.split(",")) for p in re.findall(r"-?\d+,-?\d+", text)]


shown = Shot(sys.argv[2])
reopened = Shot(sys.argv[3])
trace = [line[len("trace "):] for line in open(sys.argv[2] + ".out", encoding="latin-1").read().splitlines()
         if line.startswith("trace ")]

# Every plot area is its 200 x 150 element less 7 pixels on each side.
areas = []
for line in trace:
    m = re.match(r"clip (-?\d+),(-?\d+) (\d+)x(\d+)", line)
    if m:
        x, y = device(m.group(1), m.group(2))
        areas.append((x, y, int(m.group(3)), int(m.group(4))))
check(len(areas) == 3, "%d plot areas in the trace, expected 3" % len(areas))
check(all(a[2:] == (186, 136) for a in areas), "plot areas %s, expected 186x136 each" % [a[2:] for a in areas])


def inside(area, x, y):
    ax, ay, aw, ah = area
    return ax <= x < ax + aw and ay <= y < ay + ah




clips = [i for i, line in enumerate(trace) if line.startswith("clip ")]
ends = [i for i, line in enumerate(trace) if line == "noclip"]
scenes = [trace[c + 1:min(e for e in ends if e > c)] for c in clips]

if len(areas) == 3 and len(scenes) == 3:
    # The diagonal: ink along the traced line, white everywhere else in the plot area.
    curve, points, surface = scenes
    lines = [points_of(line) for line in curve if line.startswith("polyline ") or line.startswith("line ")]
    check(len(lines) == 1 and len(lines[0]) == 2, "the curve is traced as %s" % curve)
    if len(lines) == 1 and len(lines[0]) == 2:
        (x1, y1), (x2, y2) = lines[0]
        check(x1 < x2 and y1 > y2, "the diagonal does not rise to the right")
        near = set()
        n = max(abs(x2 - x1), abs(y2 - y1))
        for t in range(n + 1):
            px, py = x1 + (x2 - x1) * t // n, y1 + (y2 - y1) * t // n
            check(shown.dark(px, py) or any(shown.dark(px + dx, py + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)),
                  "no ink near the diagonal at %d,%d" % (px, py))
            near |= {(px + dx, py + dy) for dx in (-2, -1, 0, 1, 2) for dy in (-2, -1, 0, 1, 2)}
        ax, ay, aw, ah = areas[0]
        stray = [(x, y) for y in range(ay, ay + ah) for x in range(ax, ax + aw)
                 if (x, y) not in near and not shown.white(x, y)]
        check(not stray, "%d stray pixels in the curve's area, e.g. %s" % (len(stray), stray[:3]))

    # Symbol POINT: single pixels, nothing around them.
    pixels = [points_of(line)[0] for line in points if line.startswith("pixel ")]
    check(len(pixels) == 4, "%d point pixels traced, expected 4" % len(pixels))
    ax, ay, aw, ah = areas[1]
    inked = {(x, y) for y in range(ay, ay + ah) for x in range(ax, ax + aw) if not shown.white(x, y)}
    check(inked == set(pixels), "the points' area holds %s, the trace %s" % (sorted(inked)[:6], sorted(pixels)))

    # The surface: each visible piece in its colour at its centre; the lower square's colour
    # nowhere above its visible pieces (the part the upper square hides is not drawn).
    pieces = []
    for line in surface:
        m = re.match(r"polygon \d+:(.*) ([0-9a-f]{6})/0$", line)
        if m:
            pieces.append((points_of(m.group(1)), tuple(int(m.group(2)[k:k + 2], 16) for k in (0, 2, 4))))
    check(len(pieces) >= 2, "the surface is traced as %s" % surface)
    colours = {colour for _, colour in pieces}
    check(len(colours) == 2, "the surface's pieces have colours %s, expected two" % colours)
    for corners, colour in pieces:
        xs = [p[0] for p in corners]
        ys = [p[1] for p in corners]
        if max(xs) - min(xs) < 12 or max(ys) - min(ys) < 12:
            continue
        cx, cy = sum(xs) // len(xs), sum(ys) // len(ys)
        check(shown.rgb(cx, cy) == colour, "the piece %s shows %s at its centre %d,%d"
              % (corners, shown.rgb(cx, cy), cx, cy))
    if len(colours) == 2:
        lower = max(colours, key=lambda c: min(p[1] for corners, col in pieces if col == c for p in corners))
        top = min(p[1] for corners, col in pieces if col == lower for p in corners)
        ax, ay, aw, ah = areas[2]
        above = [(x, y) for y in range(ay, top - 1) for x in range(ax, ax + aw) if shown.rgb(x, y) == lower]
        check(not above, "%d pixels of the hidden part drawn, e.g. %s" % (len(above), above[:3]))

# Saved and reopened, the window is the same.
differ = sum(1 for y in range(shown.h) for x in range(shown.w) if shown.rgb(x, y) != reopened.rgb(x, y))
check(shown.w == reopened.w and shown.h == reopened.h and differ == 0,
      "the reopened worksheet differs in %d pixels" % differ)

# The HTML pictures: each the plot area as the window shows it.
for k, name in enumerate(sys.argv[4:]):
    if k >= len(areas):
        break
    gw, gh, gdata = read_ppm(name + ".ppm")
    ax, ay, aw, ah = areas[k]
    check((gw, gh) == (aw, ah), "%s is %dx%d, the plot area %dx%d" % (name, gw, gh, aw, ah))
    if (gw, gh) == (aw, ah):
        differ = sum(1 for y in range(gh) for x in range(gw)
                     if tuple(gdata[3 * (y * gw + x):3 * (y * gw + x) + 3]) != shown.rgb(ax + x, ay + y))
        check(differ == 0, "%s differs from the window's plot area in %d pixels" % (name, differ))

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
