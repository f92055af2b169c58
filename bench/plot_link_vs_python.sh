#!/usr/bin/env bash
# Converts a CURVES plot of 10^6 points and sends it to a driver that discards it (plot_link with
# oplotdiscard), then has Python 3 write the same number of bytes through a pipe to a reader that
# discards them, in frames of the same size. Prints bytes per second of each and the ratio
# ours / Python (above 1: we move more bytes per second). Each runs several times and keeps its
# best figure.
# Usage: bench/plot_link_vs_python.sh [build directory configured with -DORVEX_BENCH=ON] [rounds]
set -euo pipefail
source "$(dirname "$0")/prologue.sh"
build=${1:-/work/build-bench}
rounds=${2:-3}
bench="$build/bench/plot_link"
driver="$build/bench/oplotdiscard"
require_built "$bench" "$driver"

ours_line=""
ours_best=""
for _ in $(seq "$rounds"); do
  line=$("$bench" "$driver")
  seconds=$(awk '{print $5}' <<<"$line")
  if [ -z "$ours_best" ] || awk -v a="$seconds" -v b="$ours_best" 'BEGIN{exit !(a < b)}'; then
    ours_best=$seconds
    ours_line=$line
  fi
done
bytes=$(awk '{print $3}' <<<"$ours_line")
ours_rate=$(awk '{print $7}' <<<"$ours_line")

python_rate=$(python3 - "$bytes" "$rounds" <<'PY'
import os, sys, time
total, rounds = int(sys.argv[1]), int(sys.argv[2])
frame = (1024).to_bytes(4, "little") + bytes(1024)
best = None
for _ in range(rounds):
    r, w = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(w)
        while os.read(r, 65536):
            pass
        os._exit(0)
    os.close(r)
    start = time.perf_counter()
    left = total
    while left > 0:
        chunk = frame if left >= len(frame) else frame[:left]
        os.write(w, chunk)
        left -= len(chunk)
    os.close(w)
    os.waitpid(pid, 0)
    seconds = time.perf_counter() - start
    best = seconds if best is None else min(best, seconds)
print("%.0f" % (total / best))
PY
)
echo "$ours_line"
echo "python_pipe_write bytes $bytes bytes_per_second $python_rate"
awk -v a="$ours_rate" -v b="$python_rate" 'BEGIN { printf "ratio ours/python %.3f\n", a / b }'
