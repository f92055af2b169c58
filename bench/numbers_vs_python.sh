#!/usr/bin/env bash
# Runs the integer benchmark and the same work in Python 3's integers, and prints each timing
# with the ratio ours / Python (below 1: we are faster). The two run in turn several times and
# each keeps its best figure, so that a busy machine favours neither.
# Usage: bench/numbers_vs_python.sh [build directory configured with -DORVEX_BENCH=ON] [rounds]
set -euo pipefail
build=${1:-/work/build-bench}
rounds=${2:-3}
bench="$build/bench/numbers_bench"
if [ ! -x "$bench" ]; then
  echo "no $bench: configure with -DCMAKE_BUILD_TYPE=Release -DORVEX_BENCH=ON and build numbers_bench" >&2
  exit 1
fi
ours=$(mktemp)
theirs=$(mktemp)
python_work=$(mktemp)
trap 'rm -f "$ours" "$theirs" "$ours.all" "$theirs.all" "$python_work"' EXIT
cat >"$python_work" <<'PY'
import math, random, sys, time
sys.set_int_max_str_digits(0)
random.seed(20240601)

def digits(n):
    return str(random.randint(1, 9)) + "".join(random.choice("0123456789") for _ in range(n - 1))

def per_call(f, min_seconds=0.1, batches=5):
    # As the C++ benchmark: the best of several batches of processor time, each a fixed number
    # of calls between two readings of the clock.
    f()
    calls = 1
    while True:
        start = time.process_time()
        for _ in range(calls):
            f()
        if time.process_time() - start >= min_seconds / 4:
            break
        calls *= 2
    best = float("inf")
    for _ in range(batches):
        start = time.process_time()
        for _ in range(calls):
            f()
        best = min(best, (time.process_time() - start) / calls)
    return best

def report(name, seconds):
    print(f"{name} {seconds:.9f}")

for n in (100, 1000, 10000, 100000):
    a, b = int(digits(n)), int(digits(n))
    report(f"mul_{n}", per_call(lambda: a * b))
a, b = int(digits(200000)), int(digits(100000))
report("divmod_200000_100000", per_call(lambda: divmod(a, b), 0.5, 3))
a, b = int(digits(10000)), int(digits(10000))
report("gcd_10000", per_call(lambda: math.gcd(a, b)))
report("factorial_20000", per_call(lambda: math.factorial(20000)))
text = digits(100000)
x = int(text)
report("from_decimal_100000", per_call(lambda: int(text)))
report("to_decimal_100000", per_call(lambda: str(x)))
PY
# Keeps the smallest time per name over all rounds, in the order of the first round.
best_of() { awk '!($1 in t) { order[++n] = $1; t[$1] = $2 } $2 < t[$1] { t[$1] = $2 } END { for (i = 1; i <= n; i++) print order[i], t[order[i]] }'; }
: >"$ours.all"
: >"$theirs.all"
for ((round = 0; round < rounds; round++)); do
  "$bench" >>"$ours.all"
  python3 "$python_work" >>"$theirs.all"
done
best_of <"$ours.all" >"$ours"
best_of <"$theirs.all" >"$theirs"
printf '%-24s %14s %14s %10s\n' operation "orvex s" "python s" ratio
while read -r name seconds; do
  other=$(awk -v n="$name" '$1 == n { print $2 }' "$theirs")
  if [ -n "$other" ]; then
    awk -v n="$name" -v a="$seconds" -v b="$other" 'BEGIN { printf "%-24s %14.4g %14.4g %10.3f\n", n, a, b, a / b }'
  else
    awk -v n="$name" -v a="$seconds" 'BEGIN { printf "%-24s %14.4g %14s %10s\n", n, a, "-", "-" }'
  fi
done <"$ours"
