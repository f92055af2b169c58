#!/usr/bin/env bash
# Large polynomial products through expand/bigprod beside PARI/GP and Maxima's rat (its fast
# form): with p = expand((1+x+y+z+t)^n), the expansion of p*(p+1) for n = 10, 12 and 15 (10626,
# 20475 and 46376 terms). Only the product is timed. Each round runs every program afresh; the
# best figure per operation is kept. A peer that has not finished in 1800 s shows as "-".
# Usage: bench/bigpoly_vs_gp_maxima.sh [build directory configured with -DORVEX_BENCH=ON] [rounds]
#        [sizes, default "10 12 15"]
set -euo pipefail
source "$(dirname "$0")/prologue.sh"
source "$(dirname "$0")/peer_table.sh"
build=${1:-/work/build-bench}
rounds=${2:-1}
orvex="$build/orvex/bin/orvex"
require_built "$orvex"
require_gp
require_maxima
bench_work

read -r -a sizes <<<"${3:-10 12 15}"
: >"$work/ours.all"
: >"$work/gp.all"
: >"$work/python.all"
for ((r = 0; r < rounds; ++r)); do
  for n in "${sizes[@]}"; do
    cat >"$work/poly.ov" <<OV
p := expand((1+x+y+z+t)^$n): t0 := time(): q := expand(p*(p+1)): t1 := time():
printf("fateman_product_$n %.9f %d\n", t1 - t0, nops(q));
OV
    cat >"$work/poly.gp" <<GP
p = (1+x+y+z+t)^$n; T0 = getabstime(); q = p*(p+1); printf("fateman_product_$n %.9f\n", (getabstime()-T0)/1000.);
quit
GP
    cat >"$work/poly.mac" <<MAC
p: rat((1+x+y+z+t)^$n)\$ t0: elapsed_run_time()\$ q: p*(p+1)\$ printf(true, "BENCH fateman_product_$n ~,9f~%", elapsed_run_time() - t0)\$
MAC
    "$orvex" -q <"$work/poly.ov" | awk '/^fateman_product_/ { print $1, $2 }' >>"$work/ours.all"
    timeout 1800 gp -q -s 400000000 <"$work/poly.gp" >>"$work/gp.all" || true
    # One size per run: what Maxima buffered is lost when the time-out ends it.
    (timeout 1800 maxima --very-quiet <"$work/poly.mac" || true) | sed -n 's/^BENCH //p' >>"$work/python.all"
  done
done
# The third column of the table is Maxima's.
peer_table "$work" | sed '1s/python s/maxima s/; 1s/\/python/\/maxima/'
