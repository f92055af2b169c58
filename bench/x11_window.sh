#!/usr/bin/env bash
# The X11 window under Xvfb: first draw of a 100 x 100 grid surface in patch style and the replay
# of an exposure of the whole canvas from the display lists, best of several rounds.
# Usage: bench/x11_window.sh [release build directory with -DORVEX_BENCH=ON] [rounds]
#   (cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVEX_BENCH=ON && ninja -C build)
set -euo pipefail
build=${1:-build}
rounds=${2:-5}
bench="$build/bench/x11_window"
plotgen="$build/tests/tools/plotgen"
for tool in "$bench" "$plotgen"; do
  if [ ! -x "$tool" ]; then
    echo "no $tool: build a Release tree with -DORVEX_BENCH=ON first" >&2
    exit 1
  fi
done
command -v Xvfb >/dev/null || { echo "no Xvfb (build.sh installs it)" >&2; exit 1; }

work=$(mktemp -d)
Xvfb -displayfd 5 -screen 0 640x600x24 -nolisten tcp 5>"$work/display" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")"

n=100
awk -v n=$n -f "$(dirname "$0")/grid_surface.awk" >"$work/surface.plot"
"$plotgen" "$work/surface.plot" >"$work/surface.bin"
for _ in $(seq "$rounds"); do "$bench" 3 <"$work/surface.bin" 3>/dev/null | tail -1; done |
  sort -t' ' -k3 -n | head -1
