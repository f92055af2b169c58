#!/usr/bin/env bash
# Paging through a 2,000-paragraph worksheet in a document window under Xvfb: every page scrolled
# to and painted (to the server's reply) before the next, best of several rounds; beside it,
# xmore (the Athena text viewer) paged through the same 2,000 lines by Page Down keys until its
# window stops changing.
# Usage: bench/docwin_paging.sh [release build directory with -DORVEX_BENCH=ON] [rounds]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
rounds=${2:-5}
source "$here/prologue.sh"
demo="$build/tests/tools/docwin_demo"
require_built "$demo"
for tool in Xvfb xdotool xprop xmore; do command -v $tool >/dev/null || { echo "no $tool" >&2; exit 1; }; done
bench_work
Xvfb -displayfd 5 -noreset -screen 0 800x600x24 -nolisten tcp 5>"$work/display" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; kill "${demo_pid:-}" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")"

python3 - "$work/paging.oxw" "$work/paging.txt" <<'PY'
import sys
lines = ["Paragraph %d of the paging worksheet" % (i + 1) for i in range(2000)]
paras = "".join('{PARA 0 "" 0 "" {TEXT -1 %d "%s" }}' % (len(t), t) for t in lines)
open(sys.argv[1], "w").write('{VERSION 3 0 "IBM INTEL LINUX" "3.0" }\n{SECT 0 ' + paras + '}\n')
open(sys.argv[2], "w").write("\n".join(lines) + "\n")
PY

"$demo" "$work/paging.oxw" >"$work/out" 2>/dev/null &
demo_pid=$!
for _ in $(seq 400); do grep -q '^painted' "$work/out" 2>/dev/null && break; sleep 0.05; done
main=$(xdotool search --name '^Docwin Demo$' | head -1)
for round in $(seq "$rounds"); do
  xprop -id "$main" -f ORVEX_APP_EVENT 8s -set ORVEX_APP_EVENT $'page\n'
  for _ in $(seq 600); do [ "$(grep -c '^paged' "$work/out")" -ge "$round" ] && break; sleep 0.05; done
done
best=$(grep '^paged' "$work/out" | sort -t' ' -k5 -n | head -1)
pages=$(echo "$best" | awk '{print $2}')
ms=$(echo "$best" | awk '{print $5}')
kill "$demo_pid" 2>/dev/null || true

# The peer: a fresh xmore each round, paged by as many Page Down keys (through XTEST, to the
# window under the pointer); its time runs until two screenshots in a row are the same.
peer_best=
for _ in $(seq "$rounds"); do
  xmore -geometry 420x300 "$work/paging.txt" >/dev/null 2>&1 &
  peer=$!
  window=
  for _ in $(seq 400); do
    window=$(xdotool search --onlyvisible --class xmore 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.05
  done
  [ -n "$window" ] || { echo "xmore did not appear" >&2; exit 1; }
  xdotool mousemove --window "$window" 200 100
  xdotool windowfocus "$window" 2>/dev/null || true
  sleep 0.5
  start=$(date +%s%N)
  xdotool key --delay 0 $(for _ in $(seq "$pages"); do printf 'Next '; done)
  last=
  while :; do
    shot=$(xwd -silent -id "$window" | md5sum)
    end=$(date +%s%N)
    [ "$shot" = "$last" ] && break
    last=$shot
  done
  t=$(( (end - start) / 1000000 ))
  if [ -z "$peer_best" ] || [ "$t" -lt "$peer_best" ]; then peer_best=$t; fi
  kill "$peer" 2>/dev/null || true
  wait "$peer" 2>/dev/null || true
done
echo "docwin paging: $pages pages in $ms ms ($(awk -v m="$ms" -v p="$pages" 'BEGIN {printf "%.2f", m / p}') ms a page)"
echo "xmore by keys: $pages pages in $peer_best ms (until its window stops changing)"
awk -v a="$ms" -v b="$peer_best" 'BEGIN {printf "ratio docwin / xmore: %.2f\n", a / b}'
