"""Pixel checks of oxwtool show: show_check.py MARGIN PLAIN SELECTED OUTLINED

Each of PLAIN, SELECTED and OUTLINED names a pair: the screenshot as PPM (NAME.ppm) and the
program's standard output (NAME.out), whose "trace" lines are the test device's trace of the same
drawing in document coordinates and whose "band" lines are the selection's highlighted bands.
PLAIN is the worksheet alone, SELECTED the same with a selection, OUTLINED the selection with
test mode on. Prints one line per failed check and exits 1 when any failed.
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
        self.lines = open(name + ".out", encoding="latin-1").read().splitlines()

    def rgb(self, x, y):
        at = 3 * (y * self.w + x)
        return tuple(self.data[at:at + 3])

    def dark(self, x, y):
        return sum(self.rgb(x, y)) < 384

    def inside(self, x, y):
        return 0 <= x < self.w and 0 <= y < self.h

    def trace(self, prefix):
        return [line[len("trace "):] for line in self.lines if line.startswith("trace " + prefix)]


def device(x, y):
    return int(x) + margin, int(y) + margin


def points_of(line):
    return [device(*p.split(",")) for p in re.findall(r"-?\d+,-?\d+", line)]


plain = Shot(sys.argv[2])
selected = Shot(sys.argv[3])
outlined = Shot(sys.argv[4])

# The three runs lay the worksheet out alike.
check(selected.trace("")[:len(plain.trace(""))] == plain.trace(""), "the selected run laid the worksheet out differently")

# Text where the trace puts it: ink starting at the anchor's column, its top within the line.
texts = [(m, line) for line in plain.trace("text ") for m in [re.match(r'text (-?\d+),(-?\d+) "(.*)"', line)] if m]
check(len(texts) >= 6, "the trace holds %d texts, expected the worksheet's 6 or more" % len(texts))
for m, line in texts:
    x, y = device(m.group(1), m.group(2))
    ink = [(a, b) for b in range(y - 1, y + 24) for a in range(x - 1, x + 40)
           if plain.inside(a, b) and plain.dark(a, b)]
    if not ink:
        failures.append("no ink for %s" % line)
        continue
    left, top = min(p[0] for p in ink), min(p[1] for p in ink)
    check(abs(left - x) <= 2 and y <= top <= y + 12, "%s: its ink starts at %d,%d" % (line, left, top))

# The styled run is red.
red_run = None
current = None
for line in plain.trace(""):
    if line.startswith("font "):
        current = line
    elif line.startswith("text ") and current == "font 256,0,-1":
        red_run = line
check(red_run is not None, "no text in the red character style")
if red_run:
    x, y = points_of(red_run)[0]
    ink = [plain.rgb(a, b) for b in range(y, y + 24) for a in range(x, x + 40) if plain.dark(a, b)]
    reds = [c for c in ink if c[0] > 150 and c[1] < 90 and c[2] < 90]
    check(len(reds) > len(ink) // 2, "the red run's ink is not red (%d of %d pixels)" % (len(reds), len(ink)))

# Section brackets, buttons and their signs: every line of the trace is drawn; a button's face
# is medium grey.
for line in plain.trace("line ") + plain.trace("polyline "):
    points = points_of(line)
    for (x1, y1), (x2, y2) in zip(points, points[1:]):
        mx, my = (x1 + x2) // 2, (y1 + y2) // 2
        check(plain.dark(mx, my), "%s: no ink at %d,%d" % (line, mx, my))
buttons = [points_of(line)[0] for line in plain.trace("fill ") if line.endswith("k1 p1")]
check(len(buttons) == 2, "%d section buttons in the trace, expected 2" % len(buttons))
for x, y in buttons:
    check(plain.rgb(x + 3, y + 3) == (128, 128, 128), "the button at %d,%d has no grey face" % (x, y))

# The selection: inside its bands exactly the plain window inverted, outside them unchanged.
bands = [tuple(map(int, re.findall(r"-?\d+", line))) for line in selected.lines if line.startswith("band ")]
check(len(bands) >= 2, "%d highlighted bands, expected the selection's" % len(bands))
inverted = set()
for bx, by, bw, bh in bands:
    x0, y0 = device(bx, by)
    for b in range(max(y0, 0), min(y0 + bh, selected.h)):
        for a in range(max(x0, 0), min(x0 + bw, selected.w)):
            inverted ^= {(a, b)}
wrong = 0
for b in range(selected.h):
    for a in range(selected.w):
        want = plain.rgb(a, b)
        if (a, b) in inverted:
            want = tuple(255 - c for c in want)
        wrong += selected.rgb(a, b) != want
check(wrong == 0, "%d pixels of the selected window differ from the inverted bands" % wrong)

# Test mode: the zones' outlines, and nothing else, are added by inversion.
outlines = outlined.trace("xor ")
check(len(outlines) == 3, "%d zone outlines in the trace, expected 3" % len(outlines))
# Where two outlines share an edge, the second inversion takes the first away.
on_outline = set()
for line in outlines:
    points = points_of(line)
    mine = set()
    for (x1, y1), (x2, y2) in zip(points, points[1:]):
        n = max(abs(x2 - x1), abs(y2 - y1)) or 1
        mine |= {(x1 + (x2 - x1) * t // n, y1 + (y2 - y1) * t // n) for t in range(n + 1)}
    on_outline ^= mine
on_outline = {p for p in on_outline if outlined.inside(*p)}
changed = {(a, b) for b in range(outlined.h) for a in range(outlined.w)
           if outlined.rgb(a, b) != selected.rgb(a, b)}
check(not (changed - on_outline), "%d changed pixels off the outlines, e.g. %s"
      % (len(changed - on_outline), sorted(changed - on_outline)[:4]))
check(len(changed) >= 0.9 * len(on_outline), "only %d of the outlines' %d pixels drawn"
      % (len(changed), len(on_outline)))
# The middle zone stops at the device's width less its margins.
check(max((p[0] for p in changed), default=0) <= plain.w - margin, "an outline runs into the right margin")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
