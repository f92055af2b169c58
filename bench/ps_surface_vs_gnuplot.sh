#!/usr/bin/env bash
# oplotps end to end on a 100 x 100 grid surface in patch style, beside gnuplot writing
# PostScript of the same grid as depth-ordered patches with their grid lines. The two run in
# turn several times and each keeps its best wall-clock figure; the ratio is ours / gnuplot
# (below 1: we are faster).
# Usage: bench/ps_surface_vs_gnuplot.sh [release build directory with the tests' tools] [rounds]
#   (cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release && ninja -C build; gnuplot from the
#   Debian package gnuplot-nox, installed here when it is missing)
set -euo pipefail
build=${1:-build}
rounds=${2:-5}
driver="$build/orvex/bin/oplotps"
plotgen="$build/tests/tools/plotgen"
for tool in "$driver" "$plotgen"; do
  if [ ! -x "$tool" ]; then
    echo "no $tool: build a Release tree with the tests' tools first" >&2
    exit 1
  fi
done
if ! command -v gnuplot >/dev/null; then
  echo "installing gnuplot-nox" >&2
  apt-get install -y gnuplot-nox >/dev/null ||
    { apt-get update >/dev/null && apt-get install -y gnuplot-nox >/dev/null; }
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
n=100

# The same surface for both: z = sin(3x) cos(3y) over the unit square.
awk -v n=$n -f "$(dirname "$0")/grid_surface.awk" >"$work/surface.plot"
"$plotgen" "$work/surface.plot" >"$work/surface.bin"
awk -v n=$n 'BEGIN {
  for (i = 0; i < n; i++) {
    for (j = 0; j < n; j++) {
      x = i / (n - 1); y = j / (n - 1)
      printf "%.6f %.6f %.6f\n", x, y, sin(3 * x) * cos(3 * y)
    }
    printf "\n"
  }
}' >"$work/surface.dat"
cat >"$work/surface.gp" <<EOF
set terminal postscript eps color
set output "$work/gnuplot.eps"
set pm3d depthorder border lc "black"
unset colorbox
splot "$work/surface.dat" with pm3d notitle
EOF

seconds() {  # seconds COMMAND...: wall-clock time of one run
  local start end
  start=$(date +%s%N)
  "$@"
  end=$(date +%s%N)
  echo "scale=4; ($end - $start) / 1000000000" | bc
}
ours() { ORVEX="$build/orvex" "$driver" 3 <"$work/surface.bin" 3>"$work/orvex.eps" >/dev/null; }
theirs() { gnuplot "$work/surface.gp"; }

best_ours=999999
best_theirs=999999
for _ in $(seq "$rounds"); do
  t=$(seconds ours)
  best_ours=$(echo "if ($t < $best_ours) $t else $best_ours" | bc)
  t=$(seconds theirs)
  best_theirs=$(echo "if ($t < $best_theirs) $t else $best_theirs" | bc)
done
echo "oplotps, $n x $n patch surface: ${best_ours} s ($(wc -c <"$work/orvex.eps") bytes)"
echo "gnuplot, the same surface:      ${best_theirs} s ($(wc -c <"$work/gnuplot.eps") bytes)"
echo "ratio ours / gnuplot: $(echo "scale=2; $best_ours / $best_theirs" | bc)"
