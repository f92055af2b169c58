#!/usr/bin/env bash
# sort through the orvex program: a list of 10^5 random integers and one of 10^5 random strings
# beside Python's sorted() and PARI/GP's vecsort on the same data (ratios ours / peer), and a
# polynomial of 10^4 terms in two variables sorted in place by total degree (ours only). Each
# runs several times and keeps its best figure.
# Usage: bench/sort_vs_python.sh [build directory configured with -DORVEX_BENCH=ON] [rounds]
set -euo pipefail
source "$(dirname "$0")/prologue.sh"
build=${1:-/work/build-bench}
rounds=${2:-3}
orvex="$build/orvex/bin/orvex"
require_built "$orvex"
require_gp
bench_work

# The same data for every program, from a fixed seed.
python3 - "$work" <<'PY'
import random, sys
work = sys.argv[1]
rng = random.Random(20261217)
ints = [rng.randint(-10**9, 10**9) for _ in range(10**5)]
strs = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(4, 12))) for _ in range(10**5)]
terms = [(i, j) for i in range(100) for j in range(100)]
rng.shuffle(terms)
poly = " + ".join("%d*x^%d*y^%d" % (rng.randint(1, 99), i, j) for i, j in terms)
open(work + "/ints.txt", "w").write(", ".join(map(str, ints)))
open(work + "/strs.txt", "w").write(", ".join('"%s"' % s for s in strs))
open(work + "/poly.txt", "w").write(poly)
PY

{
  echo "L := [$(cat "$work/ints.txt")]:"
  echo "S := [$(cat "$work/strs.txt")]:"
  echo "p := $(cat "$work/poly.txt"):"
  cat <<'OV'
t0 := time(): M := sort(L): t1 := time():
printf("sort_integers_100000 %.9f %.9f\n", t0, t1);
t0 := time(): M := sort(S): t1 := time():
printf("sort_strings_100000 %.9f %.9f\n", t0, t1);
t0 := time(): q := sort(p, [x, y], tdeg): t1 := time():
printf("sort_poly_tdeg_10000 %.9f %.9f\n", t0, t1);
OV
} >"$work/sort.ov"
run_orvex() {
  "$orvex" -q <"$work/sort.ov" | awk '{ printf "%s %.9f\n", $1, $3 - $2 }'
}

{
  echo "L = [$(cat "$work/ints.txt")]"
  echo "S = [$(cat "$work/strs.txt")]"
  cat <<'PY'
import time
start = time.process_time(); M = sorted(L); print("sort_integers_100000 %.9f" % (time.process_time() - start))
start = time.process_time(); M = sorted(S); print("sort_strings_100000 %.9f" % (time.process_time() - start))
PY
} >"$work/sort.py"

{
  echo "L = [$(cat "$work/ints.txt")];"
  echo "S = [$(cat "$work/strs.txt")];"
  cat <<'GP'
gettime(); M = vecsort(L); print("sort_integers_100000 ", gettime() / 1000.);
gettime(); M = vecsort(S); print("sort_strings_100000 ", gettime() / 1000.);
GP
} >"$work/sort.gp"

declare -A ours python gp
keep_best() {
  local -n best=$1
  local name seconds
  while read -r name seconds; do
    if [ -z "${best[$name]:-}" ] || awk "BEGIN { exit !($seconds < ${best[$name]}) }"; then best[$name]=$seconds; fi
  done
}
for ((r = 0; r < rounds; ++r)); do
  keep_best ours < <(run_orvex)
  keep_best python < <(python3 "$work/sort.py")
  keep_best gp < <(gp -q -s 200000000 "$work/sort.gp" </dev/null)
done
printf "%-22s %10s %10s %10s %8s %8s\n" benchmark orvex python gp /python /gp
for name in sort_integers_100000 sort_strings_100000 sort_poly_tdeg_10000; do
  o=${ours[$name]}
  p=${python[$name]:--}
  g=${gp[$name]:--}
  rp=-; rg=-
  [ "$p" != - ] && rp=$(awk "BEGIN { printf \"%.2f\", $o / ($p > 0 ? $p : 1e-9) }")
  [ "$g" != - ] && rg=$(awk "BEGIN { printf \"%.2f\", $o / ($g > 0 ? $g : 1e-9) }")
  [ "$p" != - ] && p=$(awk "BEGIN { printf \"%.3f\", $p }")
  [ "$g" != - ] && g=$(awk "BEGIN { printf \"%.3f\", $g }")
  printf "%-22s %10.3f %10s %10s %8s %8s\n" "$name" "$o" "$p" "$g" "$rp" "$rg"
done
