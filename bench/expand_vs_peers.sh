#!/usr/bin/env bash
# Expansion through the orvex program beside the fastest peer for each row: Fateman's product
# p*(p+1) with p = expand((1+x+y+z+t)^15) beside PARI/GP and Maxima's rat (also the peak memory
# of a run that does only that, beside gp's), expand((x+y+z)^50) beside GiNaC's ginsh,
# expand((1+x)^2000) beside Maxima, and divide(v^1000 - 1, v - 1, 'q') beside gp. Each round runs
# every program afresh; the best figure per row is kept.
# Usage: bench/expand_vs_peers.sh [build directory configured with -DORVEX_BENCH=ON] [rounds]
set -euo pipefail
source "$(dirname "$0")/prologue.sh"
source "$(dirname "$0")/peer_table.sh"
build=${1:-/work/build-bench}
rounds=${2:-3}
orvex="$build/orvex/bin/orvex"
require_built "$orvex"
require_gp
require_maxima
require_ginsh
bench_work

cat >"$work/fateman.ov" <<'OV'
p := expand((1+x+y+z+t)^15): t0 := time(): q := expand(p*(p+1)): t1 := time():
printf("fateman_15 %.9f\n", t1 - t0);
OV
cat >"$work/rows.ov" <<'OV'
t0 := time(): e := expand((x+y+z)^50): t1 := time(): printf("power_xyz_50 %.9f\n", t1 - t0);
t0 := time(): e := expand((1+x)^2000): t1 := time(): printf("power_1_plus_x_2000 %.9f\n", t1 - t0);
t0 := time(): for j to 20 do v := w.j: divide(v^1000 - 1, v - 1, 'q') od: t1 := time():
printf("divide_v1000_x20 %.9f\n", t1 - t0);
OV
cat >"$work/fateman.gp" <<'GP'
p = (1+x+y+z+t)^15; T0 = getabstime(); q = p*(p+1); printf("fateman_15 %.9f\n", (getabstime()-T0)/1000.);
quit
GP
cat >"$work/rows.gp" <<'GP'
T0 = getabstime(); for(j=1,20, v=varhigher(Str("w",j)); q=(v^1000-1)/(v-1)); printf("divide_v1000_x20 %.9f\n", (getabstime()-T0)/1000.);
quit
GP
cat >"$work/fateman.mac" <<'MAC'
p: rat((1+x+y+z+t)^15)$ t0: elapsed_run_time()$ q: p*(p+1)$ printf(true, "BENCH fateman_15 ~,9f~%", elapsed_run_time() - t0)$
MAC
cat >"$work/rows.mac" <<'MAC'
t0: elapsed_run_time()$ e: expand((1+x)^2000)$ printf(true, "BENCH power_1_plus_x_2000 ~,9f~%", elapsed_run_time() - t0)$
MAC
cat >"$work/rows.ginsh" <<'GINSH'
time(expand((x+y+z)^50));
quit;
GINSH

: >"$work/ours.all"; : >"$work/peers.all"; : >"$work/memory.all"
for ((r = 0; r < rounds; ++r)); do
  /usr/bin/time -f "fateman_15_peak_kb %M" -o "$work/mem" "$orvex" -q <"$work/fateman.ov" >>"$work/ours.all"
  sed 's/^/orvex /' "$work/mem" >>"$work/memory.all"
  "$orvex" -q <"$work/rows.ov" >>"$work/ours.all"
  /usr/bin/time -f "fateman_15_peak_kb %M" -o "$work/mem" gp -q -s 400000000 <"$work/fateman.gp" | sed 's/^/gp /' >>"$work/peers.all"
  sed 's/^/gp /' "$work/mem" >>"$work/memory.all"
  gp -q -s 400000000 <"$work/rows.gp" | sed 's/^/gp /' >>"$work/peers.all"
  maxima --very-quiet <"$work/fateman.mac" | sed -n 's/^BENCH /maxima_rat /p' >>"$work/peers.all"
  maxima --very-quiet <"$work/rows.mac" | sed -n 's/^BENCH /maxima /p' >>"$work/peers.all"
  ginsh <"$work/rows.ginsh" 2>/dev/null | awk '$1 ~ /^[0-9.e+-]+s$/ { sub(/s$/, "", $1); print "ginsh power_xyz_50", $1 }' >>"$work/peers.all"
done
best_of <"$work/ours.all" >"$work/ours"
printf '%-22s %12s %-11s %12s %9s\n' row "orvex" peer "peer" ratio
while read -r name seconds; do
  awk -v n="$name" -v a="$seconds" '$2 == n { if (!($1 in t) || $3 < t[$1]) t[$1] = $3 }
    END { for (p in t) printf "%-22s %12.4g %-11s %12.4g %9.3f\n", n, a, p, t[p], (t[p] > 0 ? a / t[p] : 0) }' "$work/peers.all"
done <"$work/ours"
awk '{ if (!($1 in m) || $3 < m[$1]) m[$1] = $3 } END { printf "%-22s %12d %-11s %12d %9.3f\n", "fateman_15_peak_kb", m["orvex"], "gp", m["gp"], (m["gp"] > 0 ? m["orvex"] / m["gp"] : 0) }' "$work/memory.all"
