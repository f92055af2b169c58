#!/usr/bin/env bash
# evalhf beside Python and PARI/GP: a procedure that sums sin(i) for i = 1..10^7, run in hardware
# floats, against the same loop in Python (math.sin on floats) and in gp (at 15 digits). Each
# figure is the processor time of the whole loop, the best of several rounds; the ratios are
# ours / gp and ours / Python (below 1: we are faster).
# Usage: bench/evalhf_vs_python.sh [build directory configured with -DORVEX_BENCH=ON] [rounds]
set -euo pipefail
source "$(dirname "$0")/prologue.sh"
source "$(dirname "$0")/peer_table.sh"
build=${1:-/work/build-bench}
rounds=${2:-3}
n=10000000
orvex="$build/orvex/bin/orvex"
require_built "$orvex"
require_gp
bench_work

cat >"$work/loop.ov" <<OV
p := proc(n) local i, s; s := 0; for i from 1 to n do s := s + sin(i) od; s end:
t0 := time(): r := evalhf(p($n)): t1 := time():
printf("evalhf_sin_loop %.9f\n", t1 - t0);
OV

cat >"$work/loop.py" <<PY
import math, time
def p(n):
    s = 0.0
    for i in range(1, n + 1):
        s = s + math.sin(i)
    return s
start = time.process_time()
p($n)
print(f"evalhf_sin_loop {time.process_time() - start:.9f}")
PY

cat >"$work/loop.gp" <<GP
default(realprecision, 15);
p(n) = { my(s = 0.); for (i = 1, n, s = s + sin(i)); s; }
gettime(); p($n); printf("evalhf_sin_loop %.9f\n", gettime() / 1000.);
quit;
GP

peer_rounds "$work" "$rounds" "$orvex" loop
