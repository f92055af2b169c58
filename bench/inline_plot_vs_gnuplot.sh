#!/usr/bin/env bash
# An inline plot of a 50 x 50 surface in patch style: a new view's build and first paint on a
# window device under X, and a repaint (one copy of the back buffer), beside gnuplot drawing the
# same surface as depth-ordered pm3d patches into a 400 x 300 picture (pngcairo), the mean of
# twenty drawings in one gnuplot process. Wall-clock figures (the X server's drawing counts for
# us, cairo's for gnuplot); ratios are ours / gnuplot (below 1: we are faster).
# Usage: bench/inline_plot_vs_gnuplot.sh [release build directory with -DORVEX_BENCH=ON] [rounds]
#   (runs its own Xvfb when DISPLAY is not set; gnuplot from Debian's gnuplot-nox)
set -euo pipefail
source "$(dirname "$0")/prologue.sh"
build=${1:-build-bench}
rounds=${2:-5}
program="$build/bench/inline_plot"
require_built "$program"
if ! command -v gnuplot >/dev/null; then
  echo "installing gnuplot-nox" >&2
  apt-get install -y gnuplot-nox >/dev/null || { apt-get update >/dev/null && apt-get install -y gnuplot-nox >/dev/null; }
fi
bench_work
if [ -z "${DISPLAY:-}" ]; then
  Xvfb :91 -screen 0 800x600x24 >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
  export DISPLAY=:91
  sleep 1
fi

ours=$("$program" "$rounds")
first=$(echo "$ours" | awk '$1 == "first_paint_ms" { print $2 }')
repaint=$(echo "$ours" | awk '$1 == "repaint_ms" { print $2 }')

n=50
awk -v n=$n 'BEGIN {
  for (i = 0; i < n; i++) {
    for (j = 0; j < n; j++) {
      x = i / (n - 1); y = j / (n - 1)
      printf "%.4f %.4f %.4f\n", x, y, 1 + sin(3 * x) * cos(3 * y)
    }
    printf "\n"
  }
}' >"$work/surface.dat"
draws=20
{
  echo "set terminal pngcairo size 400,300"
  echo "set pm3d depthorder border lc 'black'"
  echo "unset colorbox"
  for k in $(seq 1 $draws); do
    echo "set output '$work/g$k.png'"
    echo "splot '$work/surface.dat' with pm3d notitle"
  done
} >"$work/surface.gp"
best=999999
for r in $(seq 1 "$rounds"); do
  start=$(date +%s%N)
  gnuplot "$work/surface.gp"
  end=$(date +%s%N)
  ms=$(echo "scale=3; ($end - $start) / 1000000 / $draws" | bc)
  best=$(echo "if ($ms < $best) $ms else $best" | bc)
done

printf 'inline build + first paint: %s ms   gnuplot: %s ms   ratio %.3f\n' "$first" "$best" \
  "$(echo "scale=4; $first / $best" | bc)"
printf 'inline repaint:             %s ms   gnuplot: %s ms   ratio %.4f\n' "$repaint" "$best" \
  "$(echo "scale=6; $repaint / $best" | bc)"
