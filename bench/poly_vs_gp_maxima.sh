#!/usr/bin/env bash
# Polynomial arithmetic through the orvex program beside PARI/GP and Maxima: the expanded product
# of two 20-term sums (100 products), divide(x^1000 - 1, x - 1, 'q') (20 divisions), and the
# loops add(i, i = 1..10^6) and add(x^i, i = 1..65535), which must stay linear. Every product and
# division has inputs of its own (coefficients or variable names change), so no remember table
# answers. Each round runs every program afresh; the best figure per operation is kept.
# Usage: bench/poly_vs_gp_maxima.sh [build directory configured with -DORVEX_BENCH=ON] [rounds]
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

cat >"$work/poly.ov" <<'OV'
t0 := time(): for j to 100 do e := expand(add((i + j)*x^i, i = 0..19)*add((i + 2*j)*y^i, i = 0..19)) od: t1 := time():
printf("product_20x20_x100 %.9f\n", t1 - t0);
t0 := time(): for j to 20 do v := x.j: divide(v^1000 - 1, v - 1, 'q') od: t1 := time():
printf("divide_x1000_x20 %.9f\n", t1 - t0);
t0 := time(): s := add(i, i = 1..10^6): t1 := time():
printf("add_integers_1000000 %.9f\n", t1 - t0);
t0 := time(): s := add(x^i, i = 1..65535): t1 := time():
printf("add_powers_65535 %.9f\n", t1 - t0);
OV

cat >"$work/poly.gp" <<'GP'
t=getabstime(); for(j=1,100, e=sum(i=0,19,(i+j)*x^i)*sum(i=0,19,(i+2*j)*y^i)); printf("product_20x20_x100 %.9f\n", (getabstime()-t)/1000.);
t=getabstime(); for(j=1,20, v=varhigher(Str("x",j)); q=(v^1000-1)/(v-1)); printf("divide_x1000_x20 %.9f\n", (getabstime()-t)/1000.);
t=getabstime(); s=sum(i=1,10^6,i); printf("add_integers_1000000 %.9f\n", (getabstime()-t)/1000.);
t=getabstime(); s=sum(i=1,65535,x^i); printf("add_powers_65535 %.9f\n", (getabstime()-t)/1000.);
quit
GP

cat >"$work/poly.mac" <<'MAC'
t0: elapsed_run_time()$ for j thru 100 do e: expand(sum((i + j)*x^i, i, 0, 19)*sum((i + 2*j)*y^i, i, 0, 19))$ printf(true, "BENCH product_20x20_x100 ~,9f~%", elapsed_run_time() - t0)$
t0: elapsed_run_time()$ for j thru 20 do (v: concat(x, j), q: divide(v^1000 - 1, v - 1))$ printf(true, "BENCH divide_x1000_x20 ~,9f~%", elapsed_run_time() - t0)$
t0: elapsed_run_time()$ s: sum(i, i, 1, 10^6)$ printf(true, "BENCH add_integers_1000000 ~,9f~%", elapsed_run_time() - t0)$
t0: elapsed_run_time()$ s: sum(x^i, i, 1, 65535)$ printf(true, "BENCH add_powers_65535 ~,9f~%", elapsed_run_time() - t0)$
MAC

touch "$work/gp.all" "$work/maxima.all"
for ((r = 0; r < rounds; ++r)); do
  "$orvex" -q <"$work/poly.ov" >>"$work/ours.all"
  # A peer's sum of 65535 powers can be quadratic: what it has not finished in 300 s shows as "-".
  timeout 300 gp -q -s 200000000 <"$work/poly.gp" >>"$work/gp.all" || true
  (timeout 300 maxima --very-quiet <"$work/poly.mac" || true) | sed -n 's/^BENCH //p' >>"$work/maxima.all"
done
for who in ours gp maxima; do best_of <"$work/$who.all" >"$work/$who"; done
printf '%-24s %10s %10s %10s %9s %9s\n' operation "orvex s" "gp s" "maxima s" "/gp" "/maxima"
while read -r name seconds; do
  g=$(awk -v n="$name" '$1 == n { print $2 }' "$work/gp")
  m=$(awk -v n="$name" '$1 == n { print $2 }' "$work/maxima")
  awk -v n="$name" -v a="$seconds" -v g="${g:--}" -v m="${m:--}" 'BEGIN {
    rg = (g == "-" || g == 0) ? "-" : sprintf("%.2f", a / g)
    rm = (m == "-" || m == 0) ? "-" : sprintf("%.2f", a / m)
    printf "%-24s %10.4f %10s %10s %9s %9s\n", n, a, g, m, rg, rm }'
done <"$work/ours"
