#!/usr/bin/env bash
# Times series(1/(1-x-x^2), x, N) for N = 500 and 2000, and the series to order 100 of
# exp(sin(x)), tan(x) and sin(x) exp(x)/(1+x^2), in the orvex program, in PARI/GP and in
# Maxima, and prints each timing with the ratios ours / gp and ours / Maxima (below 1: we are
# faster). Every repetition expands in a fresh variable, so no remember table answers it; each
# system keeps its best figure over the rounds. gp and maxima come from Debian, installed here
# when they are missing.
# Usage: bench/series_vs_maxima.sh [build directory configured with -DORVEX_BENCH=ON] [rounds]
set -euo pipefail
source "$(dirname "$0")/prologue.sh"
source "$(dirname "$0")/peer_table.sh"
build=${1:-/work/build-bench}
rounds=${2:-3}
orvex="$build/orvex/bin/orvex"
require_built "$orvex"
require_gp
require_maxima
bench_work
# Enough repetitions for gp's millisecond clock; Maxima is slow enough with fewer.
repeats=20
maxima_repeats=5
# name, order, and the expression in X in orvex, gp and Maxima syntax (one word each).
transcendental="exp_sin 100 exp(sin(X)) tan 100 tan(X) sin_exp_rational 100 sin(X)*exp(X)/(1+X^2)"

# The variable of each repetition is new: x.round.k.
ours() {
  local round=$1 n out=$work/ours.ov
  : >"$out"
  for n in 500 2000; do
    {
      echo "t0 := time():"
      for ((k = 0; k < repeats; k++)); do
        echo "series(1/(1-z${round}_${n}_$k-z${round}_${n}_$k^2), z${round}_${n}_$k, $n):"
      done
      echo "t1 := time(): printf(\"series_fibonacci_$n %.9f\\n\", (t1 - t0) / $repeats);"
    } >>"$out"
  done
  set -- $transcendental
  while [ $# -gt 0 ]; do
    {
      echo "t0 := time():"
      for ((k = 0; k < repeats; k++)); do
        echo "series(${3//X/z${round}_$1_$k}, z${round}_$1_$k, $2):"
      done
      echo "t1 := time(): printf(\"series_$1_$2 %.9f\\n\", (t1 - t0) / $repeats);"
    } >>"$out"
    shift 3
  done
  "$orvex" -q <"$out"
}

# The same rows for gp (the series variable x with its order term) and Maxima (taylor in y[k]).
peer_rows() {
  local who=$1
  set -- $transcendental
  while [ $# -gt 0 ]; do
    case $who in
      gp)
        echo "gettime(); for (k = 1, $repeats, my(s = ${3//X/(x + O(x^$2))}));"
        echo "printf(\"series_$1_$2 %.9f\\n\", gettime() / 1000. / $repeats);" ;;
      maxima)
        echo "block([t0, t1], t0: elapsed_run_time(),"
        echo "  for k thru $maxima_repeats do taylor(${3//X/y[k]}, y[k], 0, $(($2 - 1))),"
        echo "  t1: elapsed_run_time(), printf(true, \"series_$1_$2 ~,9f~%\", (t1 - t0) / $maxima_repeats))\$" ;;
    esac
    shift 3
  done
}

cat >"$work/work.gp" <<GP
default(parisizemax, 2000000000);
{
  foreach ([500, 2000], n,
    gettime();
    for (k = 1, $repeats, my(s = 1/(1 - x - x^2) + O(x^n)));
    printf("series_fibonacci_%d %.9f\n", n, gettime() / 1000. / $repeats));
}
GP
peer_rows gp >>"$work/work.gp"
echo "quit;" >>"$work/work.gp"

cat >"$work/work.mac" <<MAC
display2d: false\$
for n in [500, 2000] do block([t0, t1],
  t0: elapsed_run_time(),
  for k thru $maxima_repeats do taylor(1/(1 - y[k] - y[k]^2), y[k], 0, n - 1),
  t1: elapsed_run_time(),
  printf(true, "series_fibonacci_~d ~,9f~%", n, (t1 - t0) / $maxima_repeats))\$
MAC
peer_rows maxima >>"$work/work.mac"

: >"$work/ours.all"
: >"$work/gp.all"
: >"$work/python.all"
for ((round = 0; round < rounds; round++)); do
  ours "$round" | grep '^series_' >>"$work/ours.all"
  gp -q -f "$work/work.gp" 2>/dev/null >>"$work/gp.all"
  maxima --very-quiet --batch="$work/work.mac" 2>/dev/null | grep '^series_' >>"$work/python.all"
done
# The third column of the table is Maxima's.
peer_table "$work" | sed '1s/python s/maxima s/; 1s/\/python/\/maxima/'
