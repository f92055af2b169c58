"""Pixel checks of screen_demo's scene: screen_check.py SHOT.xwd TRACE MARGIN

TRACE holds the test device's trace of the same scene, in document coordinates; MARGIN is the
device's left and top margin. Prints one line per failed check and exits 1 when any failed.
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "xvfb"))
from ppm import xwd_reader  # noqa: E402

colour = xwd_reader(sys.argv[1])
trace = open(sys.argv[2], encoding="latin-1").read().splitlines()
margin = int(sys.argv[3])
failures = []


def dark(x, y):
    c = colour(x, y)
    return int(c[0:2], 16) + int(c[2:4], 16) + int(c[4:6], 16) < 384


def ink(x0, y0, x1, y1):
    """The dark pixels of the area [x0, x1) x [y0, y1)."""
    return [(x, y) for y in range(y0, y1) for x in range(x0, x1) if dark(x, y)]


def check(ok, what):
    if not ok:
        failures.append(what)


def device(x, y):
    return x + margin, y + margin


# Text where the trace puts it: the document's texts, up to the end of its drawing.
texts = []
for line in trace:
    if line == "pop":
        break
    m = re.match(r'text (-?\d+),(-?\d+) "', line)
    if m:
        texts.append(device(int(m.group(1)), int(m.group(2))))
check(len(texts) == 2, "the trace holds %d document texts, expected 2" % len(texts))
for x, y in texts:
    found = ink(x - 4, y - 4, x + 60, y + 18)
    if not found:
        failures.append("no text at %d,%d" % (x, y))
        continue
    left = min(p[0] for p in found)
    top = min(p[1] for p in found)
    check(abs(left - x) <= 2 and y <= top <= y + 6, "text at %d,%d has its ink from %d,%d" % (x, y, left, top))

# The group's bracket where the trace puts it: every segment's middle is inked.
brackets = []
for line in trace:
    if line == "pop":
        break
    if line.startswith("polyline "):
        brackets.append([device(*map(int, p.split(","))) for p in re.findall(r"-?\d+,-?\d+", line)])
check(len(brackets) == 1, "the trace holds %d group brackets, expected 1" % len(brackets))
for points in brackets:
    for (x1, y1), (x2, y2) in zip(points, points[1:]):
        check(dark((x1 + x2) // 2, (y1 + y2) // 2), "no bracket at %d,%d" % ((x1 + x2) // 2, (y1 + y2) // 2))

# The inverted selection, cut off left of the document; the selection frame with its handles.
expect = {device(95, 106): "000000", device(-5, 106): "ffffff", device(100, 106): "ffffff",
          device(240, 105): "000000", device(240, 144): "000000", device(200, 115): "000000",
          device(279, 115): "000000", device(240, 125): "ffffff", device(203, 108): "000000",
          # Lines to points far outside, clamped: they reach the window's edges.
          (470, device(0, 155)[1]): "000000", (1, device(0, 160)[1]): "000000",
          (device(45, 160)): "ffffff",
          # Grey levels of the named colours, kind 5 the text colour, a value, a bitmap.
          device(15, 210): "808080", device(55, 210): "404040", device(95, 210): "c0c0c0",
          device(135, 210): "000000", device(175, 210): "000000", device(215, 210): "ff0000",
          device(260, 210): "ff0000"}
for (x, y), want in expect.items():
    got = colour(x, y)
    check(got == want, "pixel %d,%d is %s, expected %s" % (x, y, got, want))

# White text with contrast shows black; without it, nothing.
x, y = device(0, 170)
check(len(ink(x, y, x + 80, y + 22)) > 40, "white text with contrast drew no black")
x, y = device(150, 170)
check(not ink(x, y, x + 80, y + 22), "white text without contrast left ink on white")

# Show-invisible: the marked run differs from the plain one only by dots in its two blanks,
# halfway down the line.
mx, my = device(0, 60)
px, py = device(0, 80)
marked = {(a - mx, b - my) for a, b in ink(mx, my, mx + 40, my + 18)}
plain = {(a - px, b - py) for a, b in ink(px, py, px + 40, py + 18)}
dots = sorted(marked - plain)
check(not (plain - marked), "the marks took ink away")
columns = sorted({d[0] for d in dots})
groups = sum(1 for i, c in enumerate(columns) if i == 0 or c != columns[i - 1] + 1)
check(groups == 2, "%d marks in \"x x x\", expected 2" % groups)
check(all(4 <= d[1] <= 12 for d in dots), "marks away from the middle of the line: %s" % dots[:6])

# A control character is boxed in its cell and a line end gets the return mark: beside the plain
# run's ink, marks inside the text and marks right of it.
mx, my = device(200, 60)
px, py = device(200, 80)
marked = {(a - mx, b - my) for a, b in ink(mx, my, mx + 90, my + 18)}
plain = {(a - px, b - py) for a, b in ink(px, py, px + 90, py + 18)}
extra = marked - plain
text_end = max((d[0] for d in plain), default=0)
check(any(d[0] < text_end for d in extra), "no box for the tab")
check(any(d[0] > text_end for d in extra), "no return mark right of the text")

# The 200-character run is drawn whole: it reaches the window's right edge, dots included.
x, y = device(0, 250)
check(ink(460, y, 480, y + 18), "the long run stops short of the window's edge")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
