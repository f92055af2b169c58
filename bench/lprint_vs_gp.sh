#!/usr/bin/env bash
# Linear output through the orvex program beside PARI/GP's print: the 1771 terms of
# expand((1+x+y+z)^20) printed 200 times to a file (not a terminal), processor time around the
# printing only. Each runs several times and keeps its best figure; the ratio is ours / gp.
# Usage: bench/lprint_vs_gp.sh [build directory configured with -DORVEX_BENCH=ON] [rounds]
set -euo pipefail
source "$(dirname "$0")/prologue.sh"
build=${1:-/work/build-bench}
rounds=${2:-3}
orvex="$build/orvex/bin/orvex"
require_built "$orvex"
require_gp
bench_work

cat >"$work/lprint.ov" <<OV
p := expand((1+x+y+z)^20): t0 := time(): for k to 200 do lprint(p) od: t1 := time():
fd := fopen("$work/ours.txt", WRITE): fprintf(fd, "%.9f\n", t1 - t0): fclose(fd):
OV
cat >"$work/lprint.gp" <<GP
p = (1+x+y+z)^20; t = getabstime(); for (k = 1, 200, print(p)); e = getabstime() - t;
write("$work/peer.txt", e / 1000.);
GP

best() { if [ -z "$1" ] || awk "BEGIN { exit !($2 < $1) }"; then echo "$2"; else echo "$1"; fi; }
ours="" peer=""
for ((r = 0; r < rounds; ++r)); do
  "$orvex" -q <"$work/lprint.ov" >"$work/out.txt"
  ours=$(best "$ours" "$(cat "$work/ours.txt")")
  rm -f "$work/peer.txt"
  gp -q -f <"$work/lprint.gp" >"$work/out.txt"
  peer=$(best "$peer" "$(cat "$work/peer.txt")")
done
printf "%-22s %12s %12s %8s\n" benchmark orvex gp ratio
printf "%-22s %12.3f %12.3f %8.2f\n" lprint_1771_terms_x200 "$ours" "$peer" \
  "$(awk "BEGIN { print $ours / $peer }")"
