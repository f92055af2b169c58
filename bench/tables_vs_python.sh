#!/usr/bin/env bash
# Tables and the structural walkers through the orvex program: 10^6 table entries assigned and
# read back in a loop, beside the same loop over a Python dict (the ratio ours / Python, below 1:
# we are faster); subs and map over a sum of 65535 terms (the most one SUM holds) and indets of
# it, a tree of more than 10^5 nodes. Each runs several times and keeps its best figure.
# Usage: bench/tables_vs_python.sh [build directory configured with -DORVEX_BENCH=ON] [rounds]
set -euo pipefail
source "$(dirname "$0")/prologue.sh"
build=${1:-/work/build-bench}
rounds=${2:-3}
orvex="$build/orvex/bin/orvex"
require_built "$orvex"
bench_work

# The sum: s(k+1) = s(k) + s(k) with y replaced by y*x.k, so 2^k distinct terms; the last step
# leaves one term out, giving 2^16 - 1.
cat >"$work/tables.ov" <<'OV'
t0 := time(): T := table(): for i to 10^6 do T[i] := i od: s := 0: for i to 10^6 do s := s + T[i] od: t1 := time():
printf("table_loop_1000000 %.9f %.9f\n", t0, t1);
p := y: for k to 15 do p := p + subs(y = y*x.k, p) od: p := p + subs(y = y*x16, p - y):
printf("terms %d\n", nops(p));
t0 := time(): q := subs(x1 = z + 1, p): t1 := time():
printf("subs_65535 %.9f %.9f\n", t0, t1);
t0 := time(): q := map(f, p): t1 := time():
printf("map_65535 %.9f %.9f\n", t0, t1);
t0 := time(): q := indets(p): t1 := time():
printf("indets_65535 %.9f %.9f\n", t0, t1);
OV
run_orvex() {
  "$orvex" -q <"$work/tables.ov" | awk '/^terms/ { next } { printf "%s %.9f\n", $1, $3 - $2 }'
}

cat >"$work/dict.py" <<'PY'
import time
start = time.process_time()
t = {}
for i in range(1, 10**6 + 1):
    t[i] = i
s = 0
for i in range(1, 10**6 + 1):
    s = s + t[i]
print("table_loop_1000000 %.9f" % (time.process_time() - start))
PY

declare -A ours peer
for ((r = 0; r < rounds; ++r)); do
  while read -r name seconds; do
    if [ -z "${ours[$name]:-}" ] || awk "BEGIN { exit !($seconds < ${ours[$name]}) }"; then ours[$name]=$seconds; fi
  done < <(run_orvex)
  while read -r name seconds; do
    if [ -z "${peer[$name]:-}" ] || awk "BEGIN { exit !($seconds < ${peer[$name]}) }"; then peer[$name]=$seconds; fi
  done < <(python3 "$work/dict.py")
done
printf "%-22s %12s %12s %8s\n" benchmark orvex python ratio
for name in table_loop_1000000 subs_65535 map_65535 indets_65535; do
  if [ -n "${peer[$name]:-}" ]; then
    printf "%-22s %12.3f %12.3f %8.2f\n" "$name" "${ours[$name]}" "${peer[$name]}" \
      "$(awk "BEGIN { print ${ours[$name]} / ${peer[$name]} }")"
  else
    printf "%-22s %12.3f %12s %8s\n" "$name" "${ours[$name]}" - -
  fi
done
