#!/usr/bin/env bash
# 1000 trivial statements through kserver, driven by the scripted front end kslink; prints the
# best time, statements and round trips (a message out and its answer back) per second, and the
# ratio against the peer: the same statements through orvex -t, the kernel in the same process.
# Usage: bench/kserver_roundtrips.sh [build directory of a Release build] [rounds]
set -euo pipefail
build=${1:-build}
rounds=${2:-5}
bin="$build/orvex/bin"
kslink="$build/tests/tools/kslink"
for program in "$bin/kserver" "$bin/orvex" "$kslink"; do
  [ -x "$program" ] || { echo "no $program: build a Release tree with the tests first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
statements=1000
{
  echo "args kslink -s -t"
  echo "send 0 0;"  # start-up and the system initialisation, outside the timing
} >"$work/warm"
cp "$work/warm" "$work/script"
for ((i = 1; i <= statements; ++i)); do echo "send 1 $i+1;"; done >>"$work/script"
for ((i = 1; i <= statements; ++i)); do echo "$i+1;"; done >"$work/statements"
echo "0;" >"$work/warm_statements"

export ORVEX="$(cd "$bin/.." && pwd)" PATH="$bin:$PATH" HOME="$work"
best() {  # best COMMAND...: the best wall time in seconds over the rounds
  local best_time=
  for ((r = 0; r < rounds; ++r)); do
    local start end
    start=$(date +%s.%N)
    "$@" >"$work/out" 2>&1
    end=$(date +%s.%N)
    best_time=$(echo "$end $start $best_time" | awk '{ t = $1 - $2; if ($3 == "" || t < $3) t = t; else t = $3; print t }')
  done
  echo "$best_time"
}
warm=$(best "$kslink" "$work/warm")
server=$(best "$kslink" "$work/script")
messages=$(grep -c '^< ' "$work/out")
warm_messages=$("$kslink" "$work/warm" | grep -c '^< ')
peer_warm=$(best "$bin/orvex" -t -s "$work/warm_statements")
peer=$(best "$bin/orvex" -t -s "$work/statements")
awk -v n="$statements" -v w="$warm" -v s="$server" -v m="$messages" -v wm="$warm_messages" \
    -v pw="$peer_warm" -v p="$peer" 'BEGIN {
  t = s - w; pt = p - pw; if (pt <= 0) pt = 1e-6
  printf "kserver: %d statements in %.3f s: %.0f statements/s, %.0f round trips/s (%d messages)\n", n, t, n / t, (m - wm) / t, m - wm
  printf "orvex -t (peer): %.3f s: %.0f statements/s\n", pt, n / pt
  printf "ratio kserver / orvex -t: %.2f\n", t / pt
}'
