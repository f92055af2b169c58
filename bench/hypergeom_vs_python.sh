#!/usr/bin/env bash
# The hypergeometric kernel's F([], [], 1) (the number e), and its general path with a float
# argument, F([], [], 7/3 as a float of Digits digits), at 1000 and 10000 digits beside Python
# decimal's exp and PARI/GP's exp of the same arguments. Each figure is the processor time per
# evaluation, the best of several rounds; the ratios are ours / gp and ours / Python (below 1:
# we are faster). gp comes from Debian's pari-gp, installed here when it is missing.
# Usage: bench/hypergeom_vs_python.sh [build directory configured with -DORVEX_BENCH=ON] [rounds]
set -euo pipefail
source "$(dirname "$0")/prologue.sh"
source "$(dirname "$0")/peer_table.sh"
build=${1:-/work/build-bench}
rounds=${2:-3}
orvex="$build/orvex/bin/orvex"
require_built "$orvex"
require_gp
bench_work

# digits and repetitions
cases="1000 20 10000 2"

{
  echo 'F := `evalf/hypergeom/kernel`:'
  set -- $cases
  while [ $# -gt 0 ]; do
    echo "Digits := $1: t0 := time(): for i to $2 do F([], [], 1) od: t1 := time():"
    echo "printf(\"exp1_$1 %.9f\\n\", (t1 - t0)/$2);"
    echo "u := evalf(7/3): t0 := time(): for i to $2 do F([], [], u) od: t1 := time():"
    echo "printf(\"exp_float_$1 %.9f\\n\", (t1 - t0)/$2);"
    shift 2
  done
} >"$work/hypergeom.ov"

cat >"$work/hypergeom.py" <<PY
import decimal, time
cases = "$cases".split()
for d, n in zip(cases[::2], cases[1::2]):
    d, n = int(d), int(n)
    ctx = decimal.Context(prec=d)
    ctx.exp(1)
    start = time.process_time()
    for _ in range(n):
        # A fresh context each time: decimal keeps no cache of e between contexts.
        decimal.Context(prec=d).exp(1)
    print(f"exp1_{d} {(time.process_time() - start) / n:.9f}")
    u = ctx.divide(7, 3)
    start = time.process_time()
    for _ in range(n):
        ctx.exp(u)
    print(f"exp_float_{d} {(time.process_time() - start) / n:.9f}")
PY

cat >"$work/hypergeom.gp" <<GP
\\\\ gp keeps exp(1) once computed: an argument beyond the last digit makes each call compute anew.
per_call(d, n) = { my(t); default(realprecision, d); gettime(); for (k = 1, n, exp(1 + k * 10.^(-d - 10))); t = gettime(); t / n / 1000.; }
per_call_float(d, n) = { my(t, u); default(realprecision, d); u = 7/3.; gettime(); for (k = 1, n, exp(u)); t = gettime(); t / n / 1000.; }
{
  my(c = [$(echo $cases | tr ' ' ',')]);
  forstep (i = 1, #c, 2, printf("exp1_%d %.9f\n", c[i], per_call(c[i], c[i + 1]));
                        printf("exp_float_%d %.9f\n", c[i], per_call_float(c[i], c[i + 1])));
}
quit;
GP

peer_rounds "$work" "$rounds" "$orvex" hypergeom
