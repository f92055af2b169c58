#!/usr/bin/env bash
# evalhf_polynom, the root finder in hardware floats, at degree 100 and 1000 beside PARI/GP's
# polroots on the same real polynomial (gp at 15 digits, the nearest it comes to doubles). Each
# figure is the processor time per call, the best of several rounds, with the roots found; the
# ratio is ours / gp (below 1: we are faster). gp comes from Debian's pari-gp, installed here
# when it is missing; its polroots at degree 1000 takes minutes a call.
# Usage: bench/polynom_roots_vs_gp.sh [build directory configured with -DORVEX_BENCH=ON] [rounds]
set -euo pipefail
source "$(dirname "$0")/prologue.sh"
source "$(dirname "$0")/peer_table.sh"
build=${1:-/work/build-bench}
rounds=${2:-3}
orvex="$build/orvex/bin/orvex"
require_built "$orvex"
require_gp
bench_work

# degree and repetitions; coefficient k is ((37 k) mod 101) / 50 - 1, the leading one 1.
cases="100 5 1000 1"

{
  set -- $cases
  while [ $# -gt 0 ]; do
    echo "n := $1: C := array(0..2*n+1): for k from 0 to n-1 do C[2*k] := (37*k mod 101)/50 - 1; C[2*k+1] := 0 od:"
    echo "C[2*n] := 1: C[2*n+1] := 0: R := array(1..2*n): E := array(1..n):"
    echo "t0 := time(): for i to $2 do found := evalhf(evalhf_polynom(C, n, var(R), var(E))) od: t1 := time():"
    echo "printf(\"polroots_$1 %.9f\\n\", (t1 - t0)/$2); printf(\"# degree $1: %.0f roots stored\\n\", found);"
    shift 2
  done
} >"$work/roots.ov"

cat >"$work/roots.gp" <<GP
default(parisizemax, 2^30); default(realprecision, 15);
per_call(d, n) = { my(p, t); p = x^d + sum(k = 0, d - 1, (((37 * k) % 101) / 50 - 1.) * x^k); gettime(); for (i = 1, n, polroots(p)); t = gettime(); t / n / 1000.; }
{
  my(c = [$(echo $cases | tr ' ' ',')]);
  forstep (i = 1, #c, 2, printf("polroots_%d %.9f\n", c[i], per_call(c[i], c[i + 1])));
}
quit;
GP

: >"$work/ours.all"
: >"$work/gp.all"
: >"$work/python.all"
for ((round = 0; round < rounds; round++)); do
  "$orvex" -q <"$work/roots.ov" | tee "$work/ours.out" | grep -E '^[a-z_0-9]+ [0-9.e+-]+$' >>"$work/ours.all"
  gp -q -f "$work/roots.gp" 2>/dev/null >>"$work/gp.all"
done
grep '^# degree' "$work/ours.out" || true
peer_table "$work"
