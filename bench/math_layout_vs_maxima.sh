#!/usr/bin/env bash
# Lays out a 2,000-term result in a math output region on the test device, and again after the
# width changes, against Maxima's 2-D display of the same sum at the same line widths; prints
# each time and the ratios ours / Maxima (below 1: we are faster).
# The result comes from kserver through oxwtool launch, as a launched text's result does. Ours
# are processor times of whole oxwtool runs: load and save alone (roundtrip), with the layout
# (edit, empty script) and with a second layout at another width (edit, "width"); the layout
# is the second less the first, the new width the third less the second.
# Usage: bench/math_layout_vs_maxima.sh [build directory configured with -DORVEX_BENCH=ON] [rounds]
set -euo pipefail
source "$(dirname "$0")/prologue.sh"
build=${1:-/work/build-bench}
rounds=${2:-5}
oxwtool="$build/tests/tools/oxwtool"
require_built "$oxwtool"
require_maxima
bench_work

terms=2000
# The test device is 600 units wide at 6 a character: 100 characters; the new width 150.
first_width=600
second_width=900
printf '{VERSION 3 0 "IBM INTEL LINUX" "3.0" }\n{SECT 0 }\n' >"$work/empty.oxw"
"$oxwtool" launch "$work/empty.oxw" "add(a[i]*x^i, i = 1 .. $terms);" "$work/big.oxw" >/dev/null
grep -q XPPMATH "$work/big.oxw" || { echo "the launched sum gave no math output" >&2; exit 1; }
: >"$work/empty.script"
echo "width $second_width" >"$work/width.script"

best() {  # best COMMAND...: the best processor time of the rounds, in seconds
  local best_time="" t
  for _ in $(seq "$rounds"); do
    t=$( { TIMEFORMAT='%3U %3S'; time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ print $1 + $2 }')
    if [ -z "$best_time" ] || [ "$(echo "$t < $best_time" | bc -l)" = 1 ]; then best_time=$t; fi
  done
  echo "$best_time"
}

load=$(best "$oxwtool" roundtrip "$work/big.oxw" "$work/a.oxw")
laid=$(best "$oxwtool" edit "$work/big.oxw" "$work/empty.script" "$work/b.oxw")
wider=$(best "$oxwtool" edit "$work/big.oxw" "$work/width.script" "$work/c.oxw")
ours_layout=$(echo "$laid - $load" | bc -l)
ours_width=$(echo "$wider - $laid" | bc -l)

# Maxima: the display of the sum at 100 and then 150 characters, each repeated for its clock.
repeats=10
cat >"$work/peer.mac" <<EOF
e: sum(a[i]*x^i, i, 1, $terms)\$
display2d: true\$
best1: 1000\$ best2: 1000\$
for r thru $rounds do (
  linel: 100,
  t0: elapsed_run_time(),
  for k thru $repeats do with_stdout("$work/m1.txt", print(e)),
  t1: elapsed_run_time(),
  linel: 150,
  for k thru $repeats do with_stdout("$work/m2.txt", print(e)),
  t2: elapsed_run_time(),
  best1: min(best1, (t1 - t0) / $repeats), best2: min(best2, (t2 - t1) / $repeats))\$
printf(true, "peer ~,6f ~,6f~%", best1, best2)\$
EOF
read -r peer_layout peer_width < <(maxima --very-quiet --batch="$work/peer.mac" 2>/dev/null | awk '/^peer/ { print $2, $3 }')

printf "a %d-term sum in one math output region\n" "$terms"
printf "%-36s %10.4f s\n" "oxwtool load+save" "$load" "oxwtool layout at $first_width units" "$ours_layout" \
  "oxwtool layout again at $second_width units" "$ours_width" "maxima display at 100 characters" "$peer_layout" \
  "maxima display at 150 characters" "$peer_width"
printf "ratio layout / maxima                %.3f\n" "$(echo "$ours_layout / $peer_layout" | bc -l)"
printf "ratio new width / maxima             %.3f\n" "$(echo "$ours_width / $peer_width" | bc -l)"
