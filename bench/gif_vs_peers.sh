#!/usr/bin/env bash
# A 1024 x 1024 picture written as GIF: our encoder (octree palette of 254 colours beside black
# and white, pixel indices, LZW with the clear code at 4096) beside Pillow's GIF save (its
# adaptive palette and LZW) on the same pixels in memory, each the best processor time of
# several rounds; and beside ImageMagick's convert from the raw file as a whole process. Two
# pictures: a plot-like one (white ground, black axes, a few coloured curves and bands) and a
# shaded surface of some 60000 colours. Ratios are ours / peer (below 1: we are faster).
# Usage: bench/gif_vs_peers.sh [release build directory with -DORVEX_BENCH=ON] [rounds]
set -euo pipefail
source "$(dirname "$0")/prologue.sh"
build=${1:-build-bench}
rounds=${2:-5}
encoder="$build/bench/gif_encode"
require_built "$encoder"
py=/usr/bin/python3
if ! "$py" -c "import PIL" 2>/dev/null; then
  echo "installing python3-pil" >&2
  apt-get install -y python3-pil >/dev/null || { apt-get update >/dev/null && apt-get install -y python3-pil >/dev/null; }
fi
command -v convert >/dev/null || apt-get install -y imagemagick >/dev/null
bench_work

"$py" - "$work" <<'PY'
import math, sys
n = 1024
work = sys.argv[1]
plot = bytearray(b"\xff" * (3 * n * n))
def put(buf, x, y, c):
    if 0 <= x < n and 0 <= y < n:
        buf[3 * (y * n + x):3 * (y * n + x) + 3] = bytes(c)
for i in range(n):
    for t in range(2):
        put(plot, 80 + t, i, (0, 0, 0)); put(plot, i, n - 80 + t, (0, 0, 0))
colours = [(255, 0, 0), (0, 128, 0), (0, 0, 255), (200, 100, 0), (128, 0, 128), (0, 128, 128)]
for k, c in enumerate(colours):
    for x in range(80, n):
        y = int(n / 2 + (n / 3) * math.sin(x / (60.0 + 15 * k) + k))
        for t in range(3):
            put(plot, x, y + t, c)
for y in range(100, 300):
    for x in range(600, 900):
        put(plot, x, y, (180 + (x - 600) // 8, 200, 255 - (y - 100) // 4))
open(work + "/plot.rgb", "wb").write(plot)
shaded = bytearray(3 * n * n)
for y in range(n):
    for x in range(n):
        z = math.sin(x / 97.0) * math.cos(y / 71.0)
        i = 3 * (y * n + x)
        shaded[i:i + 3] = bytes((int(127 + 127 * z), (x * 255) // n, (y * 255) // n))
open(work + "/shaded.rgb", "wb").write(shaded)
PY

cat >"$work/pillow.py" <<'PY'
import io, sys, time
from PIL import Image
path, rounds = sys.argv[1], int(sys.argv[2])
image = Image.frombytes("RGB", (1024, 1024), open(path, "rb").read())
best = None
for _ in range(rounds):
    start = time.process_time()
    out = io.BytesIO()
    image.save(out, "GIF")
    spent = time.process_time() - start
    best = spent if best is None or spent < best else best
print("%.0f us %d bytes" % (best * 1e6, len(out.getvalue())))
PY
cat >"$work/convert.py" <<'PY'
import resource, subprocess, sys
path, out, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
best = None
for _ in range(rounds):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(["convert", "-size", "1024x1024", "-depth", "8", "rgb:" + path, out], check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    spent = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    best = spent if best is None or spent < best else best
import os
print("%.0f us %d bytes" % (best * 1e6, os.path.getsize(out)))
PY

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
for picture in plot shaded; do
  ours=$("$encoder" 1024 1024 "$work/$picture.rgb" "$work/$picture.gif")
  identify -format "%wx%h %n frame\n" "$work/$picture.gif" >/dev/null
  pillow=$("$py" "$work/pillow.py" "$work/$picture.rgb" "$rounds")
  magick=$("$py" "$work/convert.py" "$work/$picture.rgb" "$work/$picture.im.gif" "$rounds")
  echo "$picture: ours ${ours}; Pillow ${pillow}, ratio $(ratio "${ours%% *}" "${pillow%% *}");" \
       "ImageMagick convert ${magick}, ratio $(ratio "${ours%% *}" "${magick%% *}")"
done
