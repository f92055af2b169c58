"""Pixel checks of a bitmap and a button drawn by oxwtool show: objects_check.py MARGIN PLAIN SELECTED

PLAIN and SELECTED each name a screenshot (NAME.ppm) and the program's output (NAME.out) with
the test device's trace of the drawing in document coordinates. The bitmap holds the picture of
oxw_bitmap.py; in SELECTED it lies wholly inside the selection. Prints one line per failed check
and exits 1 when any failed.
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


def picture(x, y, w, h):
    border = x in (0, w - 1) or y in (0, h - 1)
    return (min(255, 6 * x), min(255, 8 * y), 255 if border else 0)


class Shot:
    def __init__(self, name):
        self.w, self.h, self.data = read_ppm(name + ".ppm")
        self.trace = [l[len("trace "):] for l in open(name + ".out").read().splitlines() if l.startswith("trace ")]

    def rgb(self, x, y):
        x += margin
        y += margin
        at = 3 * (y * self.w + x)
        return tuple(self.data[at:at + 3])

    def find(self, pattern):
        for line in self.trace:
            m = re.match(pattern, line)
            if m:
                return [int(v) for v in m.groups()]
        return None


def brightness(c):
    return sum(c)


for name, inverted in ((sys.argv[2], False), (sys.argv[3], True)):
    shot = Shot(name)
    box = shot.find(r"bitmap (-?\d+),(-?\d+) (\d+)x(\d+)")
    check(box is not None, f"{name}: no bitmap drawn")
    if box is None:
        continue
    bx, by, bw, bh = box
    check((bw, bh) == (40, 30), f"{name}: the bitmap is {bw}x{bh}, not 40x30")
    bad = []
    for y in range(bh):
        for x in range(bw):
            want = picture(x, y, bw, bh)
            if inverted:
                want = tuple(255 - c for c in want)
            got = shot.rgb(bx + x, by + y)
            if got != want:
                bad.append(f"{x},{y} {got} not {want}")
    check(not bad, f"{name}: {len(bad)} bitmap pixels differ, first {bad[:3]}")

    face = shot.find(r"fill (-?\d+),(-?\d+) (\d+)x(\d+) k1 p1")
    check(face is not None, f"{name}: no button face drawn")
    if face is None:
        continue
    fx, fy, fw, fh = face
    middle = fy + fh // 2
    light = shot.rgb(fx + 1, middle)          # the upper-left bevel's left edge
    top = shot.rgb(fx + fw // 2, fy + 1)      # and its top edge
    dark = shot.rgb(fx + fw - 2, middle)      # the lower-right bevel's right edge
    bottom = shot.rgb(fx + fw // 2, fy + fh - 2)
    plain = shot.rgb(fx + 5, middle)          # the face between the bevel and the label
    check(brightness(light) > brightness(plain) > brightness(dark),
          f"{name}: the bevel is not raised: light {light}, face {plain}, dark {dark}")
    check(top == light and bottom == dark, f"{name}: the bevels differ along the edges: {top} {bottom}")

for line in failures:
    print(line)
sys.exit(1 if failures else 0)
