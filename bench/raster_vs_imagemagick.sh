#!/usr/bin/env bash
# oplotgif and oplotpcx end to end on a 100 x 100 grid surface at the default sizes, beside
# ImageMagick writing the same picture as GIF and as PCX from a raw pixel file; and the LZW
# stage alone on a 2048 x 2048 picture (oplotgif with width=2048,height=2048 less the same plot
# at 64 x 64) beside ImageMagick encoding a 2048 x 2048 GIF. Each keeps its best of several
# rounds; the ratios are ours / ImageMagick (below 1: we are faster).
# Usage: bench/raster_vs_imagemagick.sh [release build directory with the tests' tools] [rounds]
set -euo pipefail
build=${1:-build}
rounds=${2:-5}
bin="$build/orvex/bin"
plotgen="$build/tests/tools/plotgen"
for tool in "$bin/oplotgif" "$bin/oplotpcx" "$plotgen"; do
  [ -x "$tool" ] || { echo "no $tool: build a Release tree with the tests' tools first" >&2; exit 1; }
done
if ! command -v convert >/dev/null; then
  echo "installing imagemagick" >&2
  apt-get install -y imagemagick >/dev/null ||
    { apt-get update >/dev/null && apt-get install -y imagemagick >/dev/null; }
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
surface() {  # surface OPTIONS: the 100 x 100 surface with ZHUE colours
  awk -v n=100 -v options="$1" 'BEGIN {
    printf "header dim=3 options=\"%s\"\nplot box=0,1,0,1,-1,1 style=2\nframe box=0,1,0,1,-1,1\n", options
    printf "grid box=0,1,0,1,-1,1 m=%d n=%d colour=4 values=", n, n
    for (i = 0; i < n; i++) for (j = 0; j < n; j++)
      printf "%s%.6f", (i + j > 0 ? "," : ""), sin(3 * i / (n - 1)) * cos(3 * j / (n - 1))
    printf "\n"
  }'
}
surface "" | "$plotgen" /dev/stdin >"$work/surface.bin"
surface "width=2048,height=2048" | "$plotgen" /dev/stdin >"$work/large.bin"
surface "width=64,height=64" | "$plotgen" /dev/stdin >"$work/small.bin"
"$bin/oplotgif" 3 <"$work/surface.bin" >/dev/null 3>"$work/ours.gif"
"$bin/oplotgif" 3 <"$work/large.bin" >/dev/null 3>"$work/large.gif"
"$bin/oplotpcx" 3 <"$work/surface.bin" >/dev/null 3>"$work/ours.pcx"
convert "$work/ours.gif" -depth 8 "rgb:$work/surface.rgb"
convert "$work/ours.pcx" -depth 8 "rgb:$work/surface_pcx.rgb"
convert "$work/large.gif" -depth 8 "rgb:$work/large.rgb"

seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}
best() {  # best COMMAND...: the smallest of the rounds, in microseconds
  local b=0 t
  for _ in $(seq "$rounds"); do
    t=$(seconds "$@")
    if [ "$b" = 0 ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  echo "$b"
}
run_driver() { "$bin/$1" 3 <"$2" 3>/dev/null; }
gif=$(best run_driver oplotgif "$work/surface.bin")
pcx=$(best run_driver oplotpcx "$work/surface.bin")
im_gif=$(best convert -size 512x512 -depth 8 "rgb:$work/surface.rgb" "$work/im.gif")
im_pcx=$(best convert -size 640x400 -depth 8 "rgb:$work/surface_pcx.rgb" "$work/im.pcx")
large=$(best run_driver oplotgif "$work/large.bin")
small=$(best run_driver oplotgif "$work/small.bin")
im_large=$(best convert -size 2048x2048 -depth 8 "rgb:$work/large.rgb" "$work/im_large.gif")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "oplotgif surface: ${gif} us, ImageMagick GIF ${im_gif} us, ratio $(ratio "$gif" "$im_gif")"
echo "oplotpcx surface: ${pcx} us, ImageMagick PCX ${im_pcx} us, ratio $(ratio "$pcx" "$im_pcx")"
echo "2048 x 2048 raster and LZW: $((large - small)) us, ImageMagick GIF ${im_large} us, ratio $(ratio $((large - small)) "$im_large")"
