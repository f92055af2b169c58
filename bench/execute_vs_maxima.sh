#!/usr/bin/env bash
# Executes a worksheet of 200 groups against kserver with oxwtool execute (load, the server
# started behind two pipes, each group's statement sent and its result laid into the group, a
# full save), beside Maxima and the orvex terminal running the same statements from a file.
# Each figure is the best wall-clock time over the rounds of a whole run, start-up included;
# the same runs with 2000 statements give the cost of one statement without the start-up, as
# (time of 2000 - time of 200) / 1800 (with the growth of the after-output broadcast, which walks
# the whole worksheet after every result). Prints the timings with the ratios ours / Maxima and
# ours / orvex -t (below 1: we are faster). Maxima comes from Debian, installed here when it is
# missing.
# Usage: bench/execute_vs_maxima.sh [build directory configured with -DORVEX_BENCH=ON] [rounds]
set -euo pipefail
source "$(dirname "$0")/prologue.sh"
build=${1:-/work/build-bench}
rounds=${2:-5}
oxwtool="$build/tests/tools/oxwtool"
orvex="$build/orvex/bin/orvex"
require_built "$oxwtool" "$orvex" "$build/orvex/bin/kserver"
require_maxima
bench_work
groups=200
more=2000

# Group i: one statement that expands a cube, whose result is laid out as one line of text.
python3 - "$work" "$groups" "$more" <<'PY'
import sys
work = sys.argv[1]
head = ('{VERSION 3 0 "IBM INTEL LINUX" "3.0" }\n{USTYLETAB {PSTYLE "Normal" -1 0 1 {CSTYLE "" -1 -1 "" '
        '0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 }0 0 0 -1 -1 -1 0 0 0 0 0 0 -1 0 }}\n')
for n in map(int, sys.argv[2:]):
    statements = ["expand((x+%d)^3);" % i for i in range(1, n + 1)]
    groups = "".join('{EXCHG {PARA 0 "> " 0 "" {MPLTEXT 1 0 %d "%s" }}}\n' % (len(t), t) for t in statements)
    open("%s/groups%d.oxw" % (work, n), "w").write(head + "{SECT 0 " + groups + '{PARA 0 "" 0 "" {TEXT -1 3 "end" }}}\n')
    open("%s/statements%d.mac" % (work, n), "w").write("display2d:false$\n" + "\n".join(statements) + "\n")
    open("%s/statements%d.ov" % (work, n), "w").write("\n".join(statements) + "\n")
PY

# The wall-clock seconds of a command line (run by bash: redirections included).
seconds() {
  local start end
  start=$(date +%s.%N)
  bash -c "$1" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}
best() { sort -g | head -1; }

: >"$work/times"
for ((round = 0; round < rounds; round++)); do
  for n in $groups $more; do
    echo "ours_$n $(seconds "'$oxwtool' execute '$work/groups$n.oxw' '$work/out$n.oxw'")" >>"$work/times"
    echo "maxima_$n $(seconds "maxima --very-quiet -b '$work/statements$n.mac'")" >>"$work/times"
    echo "tty_$n $(seconds "'$orvex' -q -s <'$work/statements$n.ov'")" >>"$work/times"
  done
done
# Every group got its result: the last one's expansion is in the saved worksheet.
grep -q '8000000 *"' "$work/out$groups.oxw" || { echo "execute lost the last group's result" >&2; exit 1; }
grep -q '8000000000 *"' "$work/out$more.oxw" || { echo "execute lost the last group's result" >&2; exit 1; }

get() { awk -v n="$1" '$1 == n { print $2 }' "$work/times" | best; }
printf '%-30s %10s %10s %10s %9s %9s\n' operation "orvex s" "maxima s" "orvex -t s" "/maxima" "/orvex -t"
row() {
  awk -v n="$1" -v a="$2" -v m="$3" -v t="$4" 'function ratio(x, y) { return y > 0 && x > 0 ? sprintf("%.3f", x / y) : "-" }
    BEGIN { printf "%-30s %10.4g %10.4g %10.4g %9s %9s\n", n, a, m, t, ratio(a, m), ratio(a, t) }'
}
row "$groups statements, whole run" "$(get ours_$groups)" "$(get maxima_$groups)" "$(get tty_$groups)"
row "$more statements, whole run" "$(get ours_$more)" "$(get maxima_$more)" "$(get tty_$more)"
per() { awk -v a="$(get "$1_$more")" -v b="$(get "$1_$groups")" -v n=$((more - groups)) 'BEGIN { d = (a - b) / n; printf "%.6g\n", d }'; }
row "per statement" "$(per ours)" "$(per maxima)" "$(per tty)"
