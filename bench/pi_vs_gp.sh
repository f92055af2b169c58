#!/usr/bin/env bash
# Pi to 10000 digits, as evalf(Pi, 10^4) computes it (the library's evalf/constant/Pi, called
# directly so that evalf's remember table does not answer the later rounds), beside PARI/GP's
# Pi at \p 10000. Each figure is the processor time per evaluation, the best of several rounds;
# the ratio is ours / gp (below 1: we are faster). gp comes from Debian's pari-gp, installed
# here when it is missing.
# Usage: bench/pi_vs_gp.sh [build directory configured with -DORVEX_BENCH=ON] [rounds]
set -euo pipefail
source "$(dirname "$0")/prologue.sh"
source "$(dirname "$0")/peer_table.sh"
build=${1:-/work/build-bench}
rounds=${2:-3}
orvex="$build/orvex/bin/orvex"
require_built "$orvex"
require_gp
bench_work

digits=10000
repetitions=10

cat >"$work/pi.ov" <<OV
p := evalf(Pi, $digits):
Digits := $digits: t0 := time(): for i to $repetitions do p := \`evalf/constant/Pi\`() od: t1 := time():
printf("pi_$digits %.9f\n", (t1 - t0)/$repetitions);
OV

cat >"$work/pi.gp" <<GP
\\\\ gp keeps Pi once computed: each call asks 64 digits more than the last (around $digits on average).
{
  my(t);
  gettime();
  for (k = 1, $repetitions, default(realprecision, $digits - 320 + 64 * k); Pi + 0.);
  t = gettime();
  printf("pi_$digits %.9f\n", t / $repetitions / 1000.);
}
quit;
GP

peer_rounds "$work" "$rounds" "$orvex" pi
