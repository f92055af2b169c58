#!/usr/bin/env bash
# Start-up to first paint under Xvfb: xorvex from the installation tree (HOME a scratch
# directory) until its untitled worksheet window is on the screen, against xedit (an Xaw editor)
# until its window is; best of several rounds each, and the ratio.
# Usage: bench/xorvex_startup_vs_xedit.sh [release build directory] [rounds]
#   (cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVEX_BENCH=ON && ninja -C build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/prologue.sh"
build=${1:-build}
rounds=${2:-5}
xorvex="$build/orvex/bin/xorvex"
require_built "$xorvex"
xorvex=$(cd "$(dirname "$xorvex")" && pwd)/xorvex
for tool in Xvfb xdotool xedit; do
  command -v "$tool" >/dev/null || { echo "no $tool (build.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
Xvfb -displayfd 5 -noreset -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")"
mkdir -p "$work/home"

# until_visible NAME COMMAND...: milliseconds from the start of COMMAND until a window NAME is
# viewable; the program is then ended.
until_visible() {
  local name=$1
  shift
  local start end pid
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name "$name" >/dev/null 2>&1; do sleep 0.005; done
  end=$(date +%s%N)
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null || true
  echo $(((end - start) / 1000000))
}

best() { sort -n | head -1; }
ours=$(for _ in $(seq "$rounds"); do
  (cd "$work" && HOME="$work/home" until_visible '^Untitled \(1\)' "$xorvex"); done | best)
peer=$(for _ in $(seq "$rounds"); do (cd "$work" && until_visible '^xedit' xedit); done | best)
echo "start-up to first paint: xorvex ${ours} ms, xedit ${peer} ms, ratio $(awk -v a="$ours" -v b="$peer" 'BEGIN {printf "%.2f", a / b}')"
